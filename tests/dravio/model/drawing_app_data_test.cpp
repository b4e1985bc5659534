// Look-ups by type and application data against a plain list of what the
// drawing holds, through random adds, deletes, moves and word changes.
#include <optional>
#include <random>
#include <vector>

#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

struct ModelEntity {
  CADEntityRuntimeID_Dummy* id;
  unsigned type;
  unsigned appId;
  uintptr_t word;
};

// The first entity in list order that matches, as the drawing must answer.
std::optional<CADEntityRuntimeID_Dummy*> FirstMatch(const std::vector<ModelEntity>& model,
                                                    unsigned type, unsigned appId, uintptr_t word) {
  for (const ModelEntity& m : model)
    if (m.type == type && (appId == CAD_ANY_APPID || m.appId == appId) && m.word == word)
      return m.id;
  return std::nullopt;
}

TEST_F(DrawingTest, LookUpByApplicationDataFollowsAPlainList) {
  std::mt19937 rng(23);
  std::vector<ModelEntity> model;
  const unsigned types[] = {CAD_ENTITY_LINE, CAD_ENTITY_POLYLINE};
  const auto word = [&] { return uintptr_t(1 + rng() % 12); };
  for (int step = 0; step < 6000; ++step) {
    const unsigned what = rng() % 10;
    if (what < 4 || model.empty()) {
      const unsigned type = types[rng() % 2], appId = 1 + rng() % 2;
      EntityRef e = New(type, appId, rng() % 4 == 0 ? CAD_NEW_FIRST : 0);
      const uintptr_t w = word();
      ASSERT_EQ(e->SetAppData(0, reinterpret_cast<void*>(w), 0), 0);
      CADEntityRuntimeID_Dummy* id = nullptr;
      e->GetID(&id);
      ModelEntity m{id, type, appId, w};
      if (Rec(e.get()) == Rec(At(0).get()))
        model.insert(model.begin(), m);
      else
        model.push_back(m);
    } else if (what < 6) {
      const unsigned at = rng() % model.size();
      ASSERT_EQ(drawing->DeleteEntityAt(at), 0);
      model.erase(model.begin() + at);
    } else if (what < 7) {
      const unsigned from = rng() % model.size(), to = rng() % model.size();
      ASSERT_EQ(drawing->MoveEntityToIndex(from, to), 0);
      const ModelEntity m = model[from];
      model.erase(model.begin() + from);
      model.insert(model.begin() + to, m);
    } else if (what < 9) {
      // A new word, through the interface or written into the record (a
      // word no other entity has: such a word is indexed when first sought).
      const unsigned at = rng() % model.size();
      EntityRef e = At(at);
      if (rng() % 4 == 0) {
        model[at].word = 1000 + step;
        Rec(e.get())->AppData[0] = model[at].word;
      } else {
        model[at].word = word();
        e->SetAppData(0, reinterpret_cast<void*>(model[at].word), 0);
      }
    } else {
      const unsigned type = types[rng() % 2];
      const unsigned appId = rng() % 3 == 0 ? CAD_ANY_APPID : 1 + rng() % 2;
      const uintptr_t w = rng() % 2 ? word() : model[rng() % model.size()].word;
      ICADEntity* found = nullptr;
      const int rc =
          drawing->GetEntityByTypeAndAppData(type, appId, 0, reinterpret_cast<void*>(w), &found);
      EntityRef held = EntityRef::Adopt(found);
      const auto expected = FirstMatch(model, type, appId, w);
      ASSERT_EQ(rc, expected ? 0 : 1) << "step " << step;
      if (expected) {
        CADEntityRuntimeID_Dummy* id = nullptr;
        found->GetID(&id);
        ASSERT_EQ(id, *expected) << "step " << step;
      }
    }
  }
  ASSERT_EQ(drawing->GetEntityCount(), model.size());
  for (unsigned i = 0; i < model.size(); ++i) {
    CADEntityRuntimeID_Dummy* id = nullptr;
    At(i)->GetID(&id);
    EXPECT_EQ(id, model[i].id) << "index " << i;
  }
}

}  // namespace
}  // namespace Dravio::testing
