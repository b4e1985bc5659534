// Entities made apart from the drawing and inserted later: the same as the
// ones NewEntity makes and the same filling gives.
#include <string>
#include <thread>
#include <vector>

#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_text.h"
#include "drawing_fixture.h"
#include "platform/fondix/interface_cast.h"

namespace Dravio::testing {
namespace {

// Fills an entity through its interfaces as a program would, differently
// for each seed.
void Fill(ICADEntity* e, unsigned seed) {
  // The seed moves the coordinates by quarter units, a step a double holds exactly. A failed
  // ASSERT leaves only Fill, not the test that called it.
  const double d = seed * 0.25;
  // Slot 0 gets a number no other seed gives, 103 for seed 3; the lookups by type and app data
  // find the entity by it.
  ASSERT_EQ(e->SetAppData(0, reinterpret_cast<void*>(uintptr_t(100 + seed)), 0), 0);
  ASSERT_EQ(e->SetAppData(2, reinterpret_cast<void*>(uintptr_t(7)), 1), 0);
  // Codes run from "Ca" to "Cz" and start over: seed 3 gives "Cd", but seeds 0 and 26 both give
  // "Ca", so among many entities a code is not unique.
  std::u16string code = u"C";
  code += char16_t(u'a' + seed % 26);
  ASSERT_EQ(e->SetCode(code.c_str()), 0);
  const GfxColor color{0, 0x102030u + seed};
  ASSERT_EQ(e->SetColor(&color), 0);
  e->SetLineWidth(int(seed % 5));
  e->SetZ(1.5 + d);
  // Polylines and hatches have vertices added one by one; other entities have the points they
  // already report overwritten, none if GetPtCount is zero. A polyline with seed 5 gets 3 + 5 % 4
  // = 4 vertices and is closed.
  if (auto* pl = Fondix::InterfaceCast<ICADEntityPolyline>(e)) {
    for (unsigned i = 0; i < 3 + seed % 4; ++i) {
      const T_POINT2D p{d + i, 2.0 * i - d};
      ASSERT_EQ(pl->AddPoint(&p, nullptr), 0);
    }
    pl->SetClosed(int(seed % 2));
  } else if (auto* h = Fondix::InterfaceCast<ICADEntityHatch>(e)) {
    ASSERT_EQ(h->SetHatchName(u"ANSI31"), 0);
    // The two bits of i give the corners in the order (0,0), (1,0), (0,1), (1,1), each moved by d,
    // so the path crosses itself instead of going round a square.
    for (unsigned i = 0; i < 4; ++i) {
      CADEntityHatchPathVertex v{};
      v.Size = sizeof v;
      v.Pt = {d + (i & 1), d + (i >> 1)};
      ASSERT_EQ(h->AddPathVertex(&v, nullptr), 0);
    }
  } else {
    for (unsigned i = 0; i < e->GetPtCount(); ++i) {
      // These points lie on a falling parabola, so no three are in line: seed 4 gives (1, 1), (4,
      // 0), (7, -3).
      const T_POINT2D p{d + 3.0 * i, d - i * i};
      ASSERT_EQ(e->SetPoint(i, &p), 0);
    }
  }
  // Tested outside the chain above, so a text gets its points as well as its string.
  if (auto* t = Fondix::InterfaceCast<ICADEntityText>(e)) {
    ASSERT_EQ(t->SetText(u"label"), 0);
  }
  e->ChangeFlag(0x2, int(seed % 2), 0);
}

// What the drawing holds of an entity and finds of it.
std::string Shown(ICADDrawingImp* drawing, ICADEntity* e) {
  // All goes into one string, so a single EXPECT_EQ compares two entities and prints both on
  // failure. Helpers that return a value use EXPECT, as ASSERT needs a void function.
  std::string out;
  auto add = [&](auto value) { (out += ' ') += std::to_string(value); };
  CADEntityDataHdr* r = nullptr;
  EXPECT_EQ(e->GetEntityData(&r), 0);
  if (!r) return out;
  add(r->IntfID);
  add(r->AppID);
  for (uintptr_t word : r->AppData) add(word);
  add(r->Flags);
  add(r->LayerIndex);
  add(r->Color.Value);
  add(r->LineWidth);
  add(r->Z);
  for (unsigned i = 0; i < e->GetPtCount(); ++i) {
    T_POINT2D p{};
    // The result code is written too: the two entities must also fail alike.
    add(e->GetPoint(i, &p));
    add(p.x);
    add(p.y);
  }
  T_POINT2D lo{}, hi{};
  add(e->GetBBox2D(&lo, &hi));
  for (double v : {lo.x, lo.y, hi.x, hi.y}) add(v);
  if (auto* t = Fondix::InterfaceCast<ICADEntityText>(e)) {
    char16_t text[16] = {};
    t->GetText(text, 16, nullptr);
    out += ' ';
    // Each UTF-16 unit is narrowed to a char, which keeps plain ASCII such as "label" intact.
    out.append(text, text + std::char_traits<char16_t>::length(text));
  }
  if (auto* h = Fondix::InterfaceCast<ICADEntityHatch>(e)) {
    unsigned n = 0;
    h->GetPathVertexCount(&n);
    add(n);
  }
  // Starting at no position keeps a failed lookup from passing for index 0.
  unsigned index = CAD_POS_NONE;
  add(drawing->GetEntityIndex(e, &index));
  add(index);
  // A found entity comes with a reference, released after the comparison. Only found == e is
  // written, since the two drawings hold different objects, and the pointer is cleared so the
  // second lookup can't show the first one's find.
  ICADEntity* found = nullptr;
  add(drawing->GetEntityByTypeAndAppData(r->IntfID, r->AppID, 0,
                                         reinterpret_cast<void*>(r->AppData[0]), &found));
  add(found == e);
  if (found) found->Release();
  found = nullptr;
  add(drawing->FindEntityByCode(e->GetCode(), &found));
  add(found == e);
  if (found) found->Release();
  return out;
}

struct Kind {
  unsigned type;
  unsigned appId;
};

// The position in this table is also the fill seed in the first test; the threaded test walks the
// table round and round with i % 11.
constexpr Kind kKinds[] = {
    {CAD_ENTITY_LINE, 5003},  {CAD_ENTITY_POLYLINE, 5001},      {CAD_ENTITY_TEXT, 5000},
    {CAD_ENTITY_HATCH, 5000}, {CAD_ENTITY_POINT, 5001},         {CAD_ENTITY_ARC, 5000},
    {CAD_ENTITY_CIRCLE, 0},   {CAD_ENTITY_SPLINE, 0},           {CAD_ENTITY_XLINE, 0},
    {CAD_ENTITY_RECT, 2},     {CAD_ENTITY_COMPLEX_PLINE, 5000},
};

// Keeps two drawings side by side: `drawing` takes the prepared entities, `made` holds the ones to
// compare with. Both must be given the same layers, and entities in the same order, or layer and
// list indexes would differ for reasons unrelated to preparing.
class PreparedEntityTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    AddLayers(3);
    // Layer 2 rather than 0, so that a layer index left at zero shows up in the comparison.
    ASSERT_EQ(LayersOf(drawing.get())->SetCurrentLayerIndex(2), 0);
    made = DrawingRef::Adopt(new ICADDrawingImp);
    auto layers = LayersOf(made.get());
    for (unsigned i = 0; i < 3; ++i) {
      CADLayerSettings layer = NamedLayer(u"L");
      ASSERT_EQ(layers->AddLayer(&layer, nullptr), 0);
    }
    ASSERT_EQ(layers->SetCurrentLayerIndex(2), 0);
  }

  static Fondix::StdRef<ICADLayers> LayersOf(ICADDrawing* d) {
    return Fondix::StdRef<ICADLayers>::Adopt(d->GetLayers());
  }

  // The kind made and filled by NewEntity in `made`.
  EntityRef Made(const Kind& k, unsigned seed) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(made->NewEntity(k.type, k.appId, &e, 0), 0);
    Fill(e, seed);
    return EntityRef::Adopt(e);
  }

  // Inserting empties the prepared object and hands back a reference to the entity, which the
  // result takes over.
  EntityRef Insert(CADPreparedEntity& prepared, unsigned flags = 0) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->InsertPreparedEntity(prepared, &e, flags), 0);
    EXPECT_FALSE(prepared);
    return EntityRef::Adopt(e);
  }

  DrawingRef made;
};

TEST_F(PreparedEntityTest, InsertedEntitiesEqualTheOnesNewEntityMakes) {
  for (unsigned i = 0; i < std::size(kKinds); ++i) {
    SCOPED_TRACE(kKinds[i].type);
    const EntityRef expected = Made(kKinds[i], i);
    CADPreparedEntity prepared;
    ASSERT_EQ(drawing->PrepareEntity(kKinds[i].type, kKinds[i].appId, &prepared), 0);
    ASSERT_TRUE(prepared.Entity());
    Fill(prepared.Entity(), i);
    const unsigned before = drawing->GetEntityCount();
    ASSERT_EQ(before, i) << "nothing is in the drawing before the insert";
    // Cleared after the fill, so the list holds just what the insert reports.
    changes.clear();
    const EntityRef e = Insert(prepared);
    EXPECT_EQ(Shown(drawing.get(), e.get()), Shown(made.get(), expected.get()));
    CADEntityRuntimeID_Dummy* id = nullptr;
    EXPECT_EQ(e->GetID(&id), 0);
    EXPECT_EQ(Rec(e.get())->ID, id);
    EXPECT_EQ(Rec(At(i).get()), Rec(e.get()));
    // The changes made apart are reported once, as the drawing's.
    EXPECT_EQ(changes, std::vector<ICADEntity*>{e.get()});
    // Answers 0 for a modified drawing and 1 for an unmodified one, as the next test shows after
    // SetModified(0).
    EXPECT_EQ(drawing->CheckModified(), 0);
  }
  T_POINT2D lo{}, hi{}, madeLo{}, madeHi{};
  ASSERT_EQ(drawing->GetBBox2D(&lo, &hi), 0);
  ASSERT_EQ(made->GetBBox2D(&madeLo, &madeHi), 0);
  EXPECT_EQ(std::vector<double>({lo.x, lo.y, hi.x, hi.y}),
            std::vector<double>({madeLo.x, madeLo.y, madeHi.x, madeHi.y}));
}

TEST_F(PreparedEntityTest, AnEntityApartChangesNothingOfTheDrawing) {
  New(CAD_ENTITY_LINE);
  T_POINT2D lo{}, hi{};
  ASSERT_EQ(drawing->GetBBox2D(&lo, &hi), 0);
  // The line made above has already changed the drawing; start again from unmodified and with no
  // changes noted.
  drawing->SetModified(0);
  changes.clear();
  CADPreparedEntity prepared;
  ASSERT_EQ(drawing->PrepareEntity(CAD_ENTITY_POLYLINE, 1, &prepared), 0);
  // Seed 3 gives six vertices, the code "Cd" and app data 103, the values looked up below.
  Fill(prepared.Entity(), 3);
  ICADDrawing* owner = nullptr;
  EXPECT_EQ(prepared.Entity()->GetDrawing(&owner), 0);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(prepared.Entity()->Select(0, 1), 2) << "not selectable before it is in";
  EXPECT_EQ(drawing->GetEntityCount(), 1u);
  EXPECT_EQ(drawing->CheckModified(), 1);
  EXPECT_TRUE(changes.empty());
  ICADEntity* found = nullptr;
  EXPECT_NE(drawing->FindEntityByCode(u"Cd", &found), 0);
  EXPECT_NE(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POLYLINE, 1, 0,
                                               reinterpret_cast<void*>(uintptr_t(103)), &found),
            0);
  // Dropped without insert: the object held past it is cut loose.
  const EntityRef held = EntityRef::Share(prepared.Entity());
  prepared.Reset();
  EXPECT_FALSE(prepared);
  EXPECT_EQ(prepared.Entity(), nullptr);
  CADEntityDataHdr* record = nullptr;
  // The object outlives its record: reading the record is refused with 2, and `held` is the sole
  // reference left.
  EXPECT_EQ(held->GetEntityData(&record), 2);
  EXPECT_EQ(held->GetRefCount(), 1u);
  EXPECT_EQ(drawing->GetEntityCount(), 1u);
  EXPECT_EQ(drawing->CheckModified(), 1);
  T_POINT2D lo2{}, hi2{};
  ASSERT_EQ(drawing->GetBBox2D(&lo2, &hi2), 0);
  EXPECT_EQ(std::vector<double>({lo.x, lo.y, hi.x, hi.y}),
            std::vector<double>({lo2.x, lo2.y, hi2.x, hi2.y}));
  {
    // Going out of scope while still filled must leave the drawing as untouched as Reset does.
    CADPreparedEntity dropped;
    ASSERT_EQ(drawing->PrepareEntity(CAD_ENTITY_TEXT, 1, &dropped), 0);
    Fill(dropped.Entity(), 1);
  }
  EXPECT_EQ(drawing->GetEntityCount(), 1u);
}

TEST_F(PreparedEntityTest, RefusesWhatNewEntityRefusesAndOtherDrawings) {
  CADPreparedEntity prepared;
  EXPECT_EQ(drawing->PrepareEntity(999, 0, &prepared), 10);
  EXPECT_FALSE(prepared);
  EXPECT_EQ(drawing->PrepareEntity(CAD_ENTITY_LINE, 0, nullptr), 10);
  ICADEntity* e = nullptr;
  // The failed prepare left the object empty, and an empty one is refused.
  EXPECT_EQ(drawing->InsertPreparedEntity(prepared, &e, 0), 10);
  ASSERT_EQ(made->PrepareEntity(CAD_ENTITY_LINE, 0, &prepared), 0);
  EXPECT_EQ(drawing->InsertPreparedEntity(prepared, &e, 0), 10);
  EXPECT_TRUE(prepared) << "kept for its own drawing";
  EXPECT_EQ(drawing->InsertPreparedEntity(prepared, nullptr, 0), 10);
  EXPECT_EQ(made->InsertPreparedEntity(prepared, &e, 0), 0);
  // The temporary gives the caller's reference back at once; the entity stays in its drawing, as
  // the count below shows.
  EntityRef::Adopt(e);
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
  EXPECT_EQ(made->GetEntityCount(), 1u);
}

TEST_F(PreparedEntityTest, InsertsFirstAsNewEntityDoes) {
  New(CAD_ENTITY_LINE);
  CADPreparedEntity prepared;
  ASSERT_EQ(drawing->PrepareEntity(CAD_ENTITY_POINT, 0, &prepared), 0);
  const EntityRef e = Insert(prepared, CAD_NEW_FIRST);
  EXPECT_EQ(Rec(At(0).get()), Rec(e.get()));
  EXPECT_TRUE(changes.empty()) << "an entity not changed apart reports nothing";
}

TEST_F(PreparedEntityTest, EntitiesPreparedOnSeveralThreadsAtOnce) {
  constexpr unsigned kCount = 4000, kThreads = 8;
  // The vector has its full size before the threads start, and thread t writes just the slots t, t
  // + 8, t + 16 and so on. No slot is shared; what runs at the same time is PrepareEntity on one
  // drawing.
  std::vector<CADPreparedEntity> prepared(kCount);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (unsigned i = t; i < kCount; i += kThreads) {
        const Kind& k = kKinds[i % std::size(kKinds)];
        // A slot whose prepare fails stays empty and is caught by the ASSERT_TRUE after the join.
        if (drawing->PrepareEntity(k.type, k.appId, &prepared[i]) == 0)
          Fill(prepared[i].Entity(), i);
      }
    });
  for (std::thread& t : threads) t.join();
  // Every other one dropped, the rest inserted in order.
  std::vector<EntityRef> expected;
  for (unsigned i = 0; i < kCount; ++i) {
    ASSERT_TRUE(prepared[i]) << i;
    if (i % 2) {
      prepared[i].Reset();
      continue;
    }
    // Both drawings grow in step, so expected[j] comes from seed 2j and stands at index j in each:
    // j = 5 is the complex polyline of seed 10.
    expected.push_back(Made(kKinds[i % std::size(kKinds)], i));
    Insert(prepared[i]);
  }
  ASSERT_EQ(drawing->GetEntityCount(), made->GetEntityCount());
  // Compared after the last insert, because the lookups inside Shown depend on the whole list.
  for (unsigned i = 0; i < expected.size(); ++i)
    ASSERT_EQ(Shown(drawing.get(), At(i).get()), Shown(made.get(), expected[i].get())) << i;
}

}  // namespace
}  // namespace Dravio::testing
