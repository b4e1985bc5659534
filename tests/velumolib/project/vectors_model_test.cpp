#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/lintra/wide_text.h"
#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

const VelumoVectorKind kLine{VVK_LINE, 0};

// A vector as the model holds it.
struct TModelVector {
  VelumoVectorUniqueID id;
  std::u16string code;
};

// Codes that fold alike in several ways, numbered ones and the stand-in
// a replay gives a vector until its record is loaded.
const std::u16string kPool[] = {u"Sill",   u"SILL",   u"sill", u"Straße", u"STRASSE",
                                u"\u212A", u"k",      u"V1",   u"v1",     u"É2",
                                u"é2",     u"\u0001", u"Jamb", u"V10",    u"v100"};

struct TModelRun {
  const char* name;
  uint32_t start;  // vectors made first, with generated codes
  int steps;
  uint32_t seed;
};

class VectorSetModelTest : public ::testing::TestWithParam<TModelRun> {
 protected:
  // Every vector's place, ID and code, and for each code of the pool and
  // of the model the first vector in order that holds it.
  void ExpectSame(IVelumoVectorsImp* set, const std::vector<TModelVector>& model, int step) {
    uint32_t count = 0;
    set->GetCount(&count);
    ASSERT_EQ(count, model.size()) << "step " << step;
    for (uint32_t i = 0; i < count; ++i) {
      VelumoVectorUniqueID id = 0;
      ASSERT_EQ(set->UniqueIDByIndex(i, &id), 0u);
      ASSERT_EQ(id, model[i].id) << "index " << i << " step " << step;
      ASSERT_EQ(set->RecordByIndex(i)->Code, model[i].code) << "index " << i << " step " << step;
      uint32_t index = kNoIndex;
      VelumoVectorRuntimeID runtime = 0;
      ASSERT_EQ(set->RuntimeIDByIndex(i, &runtime), 0u);
      ASSERT_EQ(set->IndexByRuntimeID(runtime, &index), 0u);
      ASSERT_EQ(index, i) << "step " << step;
    }
    std::map<std::u16string, uint32_t> firstByFolded;
    for (uint32_t i = 0; i < model.size(); ++i)
      firstByFolded.emplace(Lintra::FoldCase(model[i].code), i);
    std::vector<std::u16string> asked(std::begin(kPool), std::end(kPool));
    for (size_t i = 0; i < model.size(); i += 7) asked.push_back(model[i].code);
    for (const std::u16string& code : asked) {
      const auto first = firstByFolded.find(Lintra::FoldCase(code));
      uint32_t index = kNoIndex;
      const unsigned rc = set->IndexOfVectorByCode(code.c_str(), &index);
      if (first == firstByFolded.end()) {
        ASSERT_EQ(rc, 1u) << "step " << step;
      } else {
        ASSERT_EQ(rc, 0u) << "step " << step;
        ASSERT_EQ(index, first->second) << "step " << step;
      }
    }
  }
};

// Random edits through the set's interface against a plain vector: new
// vectors with codes given or made, replays of deleted ones (a stand-in
// code, then their own, then their index), code changes that alter the
// case alone or more, moves and deletions anywhere.
TEST_P(VectorSetModelTest, OrderIdsAndCodeLookUpsFollowAPlainVector) {
  const TModelRun run = GetParam();
  auto set = MakeSet();
  std::vector<TModelVector> model;
  std::vector<TModelVector> gone;
  std::mt19937 random(run.seed);
  const auto pick = [&](size_t bound) {
    return bound == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, bound - 1)(random);
  };
  const auto add = [&](VelumoVectorUniqueID id, const char16_t* code) {
    IVelumoVector* raw = nullptr;
    EXPECT_EQ(set->NewVectorEx(&kLine, &raw, id, code, nullptr), 0u);
    VectorRef v = VectorRef::Adopt(raw);
    VelumoVectorUniqueID made = 0;
    v->GetUniqueID(&made);
    model.push_back({made, CodeOf(v.get())});
    return v;
  };
  for (uint32_t i = 0; i < run.start; ++i) add(kNoVectorUniqueID, nullptr);
  ExpectSame(set.get(), model, -1);
  for (int step = 0; step < run.steps; ++step) {
    const size_t n = model.size();
    switch (pick(10)) {
      case 0:
      case 8:
      case 9:  // a new one, with a code of the pool or one made
        add(kNoVectorUniqueID, pick(2) ? kPool[pick(std::size(kPool))].c_str() : nullptr);
        break;
      case 1:
        if (!gone.empty()) {  // a deleted one back, as a replay brings it
          const TModelVector back = gone.back();
          gone.pop_back();
          VectorRef v = add(back.id, u"\u0001");
          ASSERT_EQ(v->SetCode(back.code.c_str()), 0u);
          model.back().code = back.code;
          const uint32_t to = uint32_t(pick(n + 1));
          if (to != n) {
            ASSERT_EQ(set->MoveVectorToIndex(uint32_t(n), to), 0u);
            std::rotate(model.begin() + to, model.end() - 1, model.end());
          }
        }
        break;
      case 2:
        if (n) {  // a new code, the same but for case half the time
          const size_t at = pick(n);
          IVelumoVector* raw = nullptr;
          ASSERT_EQ(set->GetVectorByIndex(uint32_t(at), &raw), 0u);
          VectorRef v = VectorRef::Adopt(raw);
          std::u16string code = model[at].code;
          if (pick(2) || code.empty() || code[0] >= 0x80)
            code = kPool[pick(std::size(kPool))];
          else
            code[0] = char16_t(code[0] ^ 0x20);
          ASSERT_EQ(v->SetCode(code.c_str()), 0u);
          model[at].code = CodeOf(v.get());
        }
        break;
      case 3:
      case 4:
        if (n) {  // a move, often between the ends
          const uint32_t kind = uint32_t(pick(3));
          const size_t from = kind == 0 ? n - 1 : kind == 1 ? 0 : pick(n);
          const size_t to = kind == 0 ? 0 : kind == 1 ? n : pick(n + 1);
          ASSERT_EQ(set->MoveVectorToIndex(uint32_t(from), uint32_t(to)), 0u);
          const TModelVector v = model[from];
          model.erase(model.begin() + from);
          model.insert(model.begin() + std::min(to, n - 1), v);
        }
        break;
      default:    // 5 to 7
        if (n) {  // deleted, by index or ID, mostly from the front
          const size_t at = pick(3) ? 0 : pick(n);
          if (pick(2))
            ASSERT_EQ(set->DeleteVectorByIndex(uint32_t(at)), 0u);
          else
            ASSERT_EQ(set->DeleteVectorByUniqueID(model[at].id), 0u);
          gone.push_back(model[at]);
          model.erase(model.begin() + at);
        }
        break;
    }
    if (step % 157 == 0) ExpectSame(set.get(), model, step);
  }
  ExpectSame(set.get(), model, run.steps);
}

INSTANTIATE_TEST_SUITE_P(Runs, VectorSetModelTest,
                         ::testing::Values(TModelRun{"FromEmpty", 0, 3000, 21},
                                           TModelRun{"SeveralBlocks", 3000, 3000, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace VelumoLib
