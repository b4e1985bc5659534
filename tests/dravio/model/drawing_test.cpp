/*
 * Checks the drawing through its interface, from enumeration, look-up and selection to reordering,
 * copying and deletion. Each test starts from the same six entities, so a position in the drawing
 * is also an index into kKinds until the test adds, moves or deletes something. Entity i has
 * application ID 100 + i, and each of the three layers holds two entities. Return codes are
 * compared as plain numbers: 0 is success, 10 answers a bad index or null argument, and 2 answers
 * an entity or ID that is no longer in the drawing.
 */
#include "dravio/model/drawing_imp.h"

#include <gtest/gtest.h>

#include "dravio/model/block_list.h"
#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

// Tests pick entities by position, such as At(1) for the line and At(5) for the xline, so
// reordering this table changes what they test.
constexpr unsigned kKinds[] = {CAD_ENTITY_POINT,  CAD_ENTITY_LINE,     CAD_ENTITY_RECT,
                               CAD_ENTITY_SQUARE, CAD_ENTITY_TRIANGLE, CAD_ENTITY_XLINE};

// One entity of every kind, kind i on layer i % 3.
class KindsDrawingTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    AddLayers(3);
    auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
    for (unsigned i = 0; i < std::size(kKinds); ++i) {
      layers->SetCurrentLayerIndex(i % 3);
      EntityRef e = New(kKinds[i], 100 + i);
      EXPECT_EQ(Rec(e.get())->LayerIndex, i % 3) << "takes the current layer";
    }
  }

  // The lambda captures nothing, so that it converts to a plain function pointer, and the vector
  // travels through the user argument. Returning 1 keeps the enumeration going.
  std::vector<unsigned> Types() {
    std::vector<unsigned> types;
    drawing->EnumEntities(
        0,
        [](ICADEntity* e, unsigned, void* user) {
          unsigned short t = 0;
          e->GetIntfID(&t);
          static_cast<std::vector<unsigned>*>(user)->push_back(t);
          return 1;
        },
        &types);
    return types;
  }
};

TEST_F(KindsDrawingTest, EnumeratesEveryKindInOrderWithCounts) {
  EXPECT_EQ(drawing->GetEntityCount(), std::size(kKinds));
  EXPECT_EQ(Types(), std::vector<unsigned>(std::begin(kKinds), std::end(kKinds)));
  unsigned count = 0;
  // Layer 1 holds entities 1 and 4.
  drawing->GetEntityCountOnLayer(1, &count);
  EXPECT_EQ(count, 2u);
  drawing->GetEntityCountByType(CAD_ENTITY_LINE, CAD_ANY_APPID, &count);
  EXPECT_EQ(count, 1u);
  // The line was made with application ID 101, so 5 matches nothing although CAD_ANY_APPID found
  // it.
  drawing->GetEntityCountByType(CAD_ENTITY_LINE, 5, &count);
  EXPECT_EQ(count, 0u);
  // A reference left over from the enumeration would push a count above the one that the record
  // holds.
  EXPECT_EQ(drawing->DebugCheckAllEntitiesHaveRefCountOne(), 0);
}

TEST_F(KindsDrawingTest, EnumerationSkipsSwitchedOffLayersAndStops) {
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  // Status 0 clears the on bit of L1, which hides entities 1 and 4 and leaves four of the six.
  CADLayerSettings off = NamedLayer(u"L1", 0);
  layers->SetLayer(1, &off);
  unsigned seen = 0;
  auto counter = [](ICADEntity*, unsigned, void* user) {
    ++*static_cast<unsigned*>(user);
    return 1;
  };
  EXPECT_EQ(drawing->EnumEntities(CAD_ENUM_VISIBLE_LAYERS, counter, &seen), 0);
  EXPECT_EQ(seen, 4u);
  unsigned visible = 0;
  drawing->GetVisibleEntityCount(&visible);
  EXPECT_EQ(visible, 4u);
  auto stopAtOnce = [](ICADEntity*, unsigned, void*) { return 0; };
  // The code tells how the walk ended: 1 when the procedure stopped it by returning 0, and 0 when
  // it ran through.
  EXPECT_EQ(drawing->EnumEntities(0, stopAtOnce, nullptr), 1);
  EXPECT_EQ(drawing->DebugCheckAllEntitiesHaveRefCountOne(), 0);
}

struct MoveCase {
  const char* name;
  unsigned from, to;
  int rc;
  std::vector<unsigned> order;  // indices into the starting order
  bool modified;
};

class ReorderTest : public KindsDrawingTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ReorderTest, MovesOneEntity) {
  const MoveCase& c = GetParam();
  // Clears the flag left by building the drawing, so that the check at the end speaks of the move
  // alone. CheckModified answers 0 for modified and 1 for unmodified.
  drawing->SetModified(0);
  EXPECT_EQ(drawing->MoveEntityToIndex(c.from, c.to), c.rc);
  std::vector<unsigned> expected;
  for (unsigned i : c.order) expected.push_back(kKinds[i]);
  EXPECT_EQ(Types(), expected);
  EXPECT_EQ(drawing->CheckModified(), c.modified ? 0 : 1);
}

// A target past the end means the last place, so moving entity 5 to 9 changes nothing and must
// leave the drawing unmodified. The target counts positions after the entity has been taken out:
// in "forward", removing 1 leaves 0, 2, 3, 4, 5, and inserting it at 4 gives 0, 2, 3, 4, 1, 5.
// Only a bad source index is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderTest,
    ::testing::Values(MoveCase{"first_to_end", 0, 50, 0, {1, 2, 3, 4, 5, 0}, true},
                      MoveCase{"same_place", 2, 2, 0, {0, 1, 2, 3, 4, 5}, false},
                      MoveCase{"last_to_end", 5, 9, 0, {0, 1, 2, 3, 4, 5}, false},
                      MoveCase{"forward", 1, 4, 0, {0, 2, 3, 4, 1, 5}, true},
                      MoveCase{"backward", 4, 0, 0, {4, 0, 1, 2, 3, 5}, true},
                      MoveCase{"bad_from", 6, 0, 10, {0, 1, 2, 3, 4, 5}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KindsDrawingTest, NewFirstGoesToTheFront) {
  EntityRef first = New(CAD_ENTITY_POINT, 0, CAD_NEW_FIRST);
  // Starts at a value that cannot be the answer, so a 0 must come from the call.
  unsigned index = 9;
  EXPECT_EQ(drawing->GetEntityIndex(first.get(), &index), 0);
  EXPECT_EQ(index, 0u);
}

TEST_F(KindsDrawingTest, StaleIdsAreRefused) {
  EntityRef line = At(1);
  CADEntityRuntimeID_Dummy* id = nullptr;
  line->GetID(&id);
  ICADEntity* byId = nullptr;
  ASSERT_EQ(drawing->GetEntityByID(id, &byId), 0);
  EXPECT_EQ(byId, line.get());
  byId->Release();

  ASSERT_EQ(drawing->DeleteEntityByID(id), 0);
  EXPECT_EQ(drawing->GetEntityByID(id, &byId), 2);
  EXPECT_EQ(byId, nullptr);
  EXPECT_EQ(drawing->DeleteEntityByID(id), 2);
  // New entities never take an old id.
  EntityRef fresh = New(CAD_ENTITY_LINE);
  CADEntityRuntimeID_Dummy* freshId = nullptr;
  fresh->GetID(&freshId);
  EXPECT_NE(freshId, id);
  // A value that was never handed out gets the same answer as a stale ID, so the drawing must
  // recognise an ID before following it as a pointer.
  EXPECT_EQ(drawing->GetEntityByID(reinterpret_cast<CADEntityRuntimeID_Dummy*>(0x1234), &byId), 2);
}

TEST_F(KindsDrawingTest, DeletingAHeldEntityDetachesIt) {
  EntityRef rect = At(2);
  EXPECT_EQ(rect->GetRefCount(), 2u);  // the record's and ours
  // Deletion gives up the record's reference, taking the count from 2 to 1. The object lives on
  // through rect, but the calls below that need its record answer 2.
  ASSERT_EQ(drawing->DeleteThisEntity(rect.get()), 0);
  EXPECT_EQ(rect->GetRefCount(), 1u) << "only the caller's reference is left";
  EXPECT_EQ(drawing->GetEntityCount(), std::size(kKinds) - 1);
  T_POINT2D p{1, 2};
  EXPECT_EQ(rect->SetPoint(0, &p), 2);
  EXPECT_EQ(rect->ApplyDelta(&p), 2);
  unsigned layer = 0;
  EXPECT_EQ(rect->GetLayerIndex(&layer), 2);
  EXPECT_EQ(rect->Select(0, 0), 2);
  EXPECT_EQ(drawing->DeleteThisEntity(rect.get()), 2) << "already gone";
  EXPECT_EQ(drawing->DebugCheckAllEntitiesHaveRefCountOne(), 0);
}

TEST_F(KindsDrawingTest, DeleteAllLeavesNothingBehind) {
  std::vector<EntityRef> held;
  // References are taken before anything is deleted, so that the counts can still be read
  // afterwards.
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) held.push_back(At(i));
  while (drawing->GetEntityCount() > 0) ASSERT_EQ(drawing->DeleteEntityAt(0), 0);
  for (auto& e : held) EXPECT_EQ(e->GetRefCount(), 1u);
  EXPECT_EQ(drawing->DeleteEntityAt(0), 10);
}

TEST_F(KindsDrawingTest, DrawingOutlivedByAHeldEntity) {
  EntityRef point = At(0);
  // Drops the fixture's reference to the drawing. The held entity remains a valid object and
  // answers 2, just like one that was deleted.
  drawing.reset();
  unsigned short type = 0;
  EXPECT_EQ(point->GetIntfID(&type), 2);
}

TEST_F(KindsDrawingTest, NotificationSeesEveryChange) {
  EntityRef line = At(1);
  // The notification is active from SetUp on, so earlier reports are dropped first.
  changes.clear();
  T_POINT2D d{1, 0};
  GfxColor red{};
  Pixara::GfxColor::SetIndex(&red, 1);
  CADEntityHandleInfo grip{};
  grip.Size = sizeof grip;
  line->GetHandleInfo(2, &grip);
  // Only the position is changed; the rest of the grip stays as the entity filled it in, ready for
  // HandleMoved.
  grip.Pos = {5, 5};
  line->ApplyDelta(&d);
  line->SetColor(&red);
  line->SetZ(3);
  line->SetLayerIndex(2);
  line->SetCode(u"C");
  line->SetRemark(u"r");
  line->HandleMoved(&grip);
  line->ChangeFlag(CADEF_DRAWHINT, 1, 0);
  // Eight changing calls were made, from ApplyDelta to ChangeFlag. More reports are accepted,
  // since a call may report more than once, but each must name the line.
  EXPECT_GE(changes.size(), 8u);
  for (ICADEntity* e : changes) EXPECT_EQ(e, line.get());

  EntityRef point = At(0);
  changes.clear();
  CADEntityHandleInfo pg{};
  pg.Size = sizeof pg;
  point->GetHandleInfo(0, &pg);
  pg.Pos = {7, 7};
  EXPECT_EQ(point->HandleMoved(&pg), 0);
  EXPECT_EQ(changes.size(), 1u) << "grip drags are reported too";
}

TEST_F(KindsDrawingTest, LookUpsByTypeAndApplicationData) {
  unsigned pos = CAD_POS_NONE;
  ICADEntity* e = nullptr;
  std::vector<unsigned> found;
  // pos carries the walk: CAD_POS_NONE starts at the front, and each hit leaves its index there
  // for the next call to go on from. The loop ends on the first nonzero code, and every hit must
  // be released.
  while (drawing->GetEntityByType(CAD_ENTITY_POINT, CAD_ANY_APPID, &e, &pos) == 0) {
    found.push_back(pos);
    e->Release();
  }
  // Appended behind the six existing entities, so it becomes index 6 in the second walk.
  EntityRef extra = New(CAD_ENTITY_POINT, 9);
  EXPECT_EQ(found, std::vector<unsigned>{0});
  pos = CAD_POS_NONE;
  found.clear();
  while (drawing->GetEntityByType(CAD_ENTITY_POINT, CAD_ANY_APPID, &e, &pos) == 0) {
    found.push_back(pos);
    e->Release();
  }
  EXPECT_EQ(found, (std::vector<unsigned>{0, 6}));

  auto* key = reinterpret_cast<void*>(uintptr_t{0xABC});
  extra->SetAppData(1, key, 0);
  ASSERT_EQ(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POINT, 9, 1, key, &e), 0);
  EXPECT_EQ(e, extra.get());
  e->Release();
  // The word matches but application ID 8 does not, which is a plain miss with 1. A word index of
  // 4 is refused with 10 instead.
  EXPECT_EQ(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POINT, 8, 1, key, &e), 1);
  EXPECT_EQ(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POINT, 9, 4, key, &e), 10);
  // A word written straight into the record is still found.
  Rec(At(0).get())->AppData[3] = 0x55;
  ASSERT_EQ(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POINT, CAD_ANY_APPID, 3,
                                               reinterpret_cast<void*>(uintptr_t{0x55}), &e),
            0);
  e->Release();
  // A changed word is no longer found under its old value.
  extra->SetAppData(1, nullptr, 0);
  // The same search succeeded above, so a remembered hit for this key must not outlive the change
  // of the word.
  EXPECT_EQ(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POINT, 9, 1, key, &e), 1);
}

// Application ID 5000 lies outside the 100 to 105 from SetUp and every word is used once, so word
// i has exactly one right answer, points[i - 1].
TEST_F(KindsDrawingTest, AppDataLookUpsInABigDrawing) {
  std::vector<EntityRef> points;
  for (uintptr_t i = 1; i <= 20000; ++i) {
    points.push_back(New(CAD_ENTITY_POINT, 5000));
    points.back()->SetAppData(0, reinterpret_cast<void*>(i), 0);
  }
  // Each look-up is a hash probe: 20000 of them in a 20000-entity drawing
  // would take minutes as walks.
  for (uintptr_t i = 1; i <= 20000; ++i) {
    ICADEntity* e = nullptr;
    ASSERT_EQ(drawing->GetEntityByTypeAndAppData(CAD_ENTITY_POINT, 5000, 0,
                                                 reinterpret_cast<void*>(i), &e),
              0);
    ASSERT_EQ(e, points[i - 1].get());
    e->Release();
  }
}

TEST_F(KindsDrawingTest, SelectionWalksByIndex) {
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) At(i)->Select(0, 0);
  unsigned count = 0;
  drawing->GetSelectedCount(&count);
  ASSERT_EQ(count, std::size(kKinds));
  for (unsigned i = 0; i < count; ++i) {
    ICADEntity* e = nullptr;
    ASSERT_EQ(drawing->GetSelectedEntity(i, &e), 0);
    unsigned short t = 0;
    e->GetIntfID(&t);
    EXPECT_EQ(t, kKinds[i]);
    e->Release();
  }
  // The end of the range is exclusive: selection positions 1 and 2 are dropped, leaving entities
  // 0, 3, 4 and 5. Position 1 is then entity 3, and deleting the selection leaves entities 1 and
  // 2.
  EXPECT_EQ(drawing->UnselectRange(1, 3), 0);
  drawing->GetSelectedCount(&count);
  EXPECT_EQ(count, std::size(kKinds) - 2);
  ICADEntity* e = nullptr;
  ASSERT_EQ(drawing->GetSelectedEntity(1, &e), 0);
  unsigned short t = 0;
  e->GetIntfID(&t);
  EXPECT_EQ(t, kKinds[3]);
  e->Release();
  EXPECT_EQ(drawing->DeleteSelectedEntities(), 0);
  EXPECT_EQ(drawing->GetEntityCount(), 2u);
  EXPECT_EQ(Types(), (std::vector<unsigned>{kKinds[1], kKinds[2]}));
}

TEST_F(KindsDrawingTest, SelectedAppKeysComeInSelectionOrderAsTheEntitiesTellThem) {
  // Selected last to first, each with its own word 0.
  for (unsigned i = drawing->GetEntityCount(); i-- > 0;) {
    EntityRef e = At(i);
    e->SetAppData(0, reinterpret_cast<void*>(uintptr_t{1000 + i}), 0);
    e->Select(0, 0);
  }
  // Has two slots more than there are entities, so that written has to give the number filled and
  // not the size of the buffer.
  std::vector<CADEntityAppKey> keys(std::size(kKinds) + 2);
  unsigned written = 99;
  ASSERT_EQ(drawing->GetSelectedAppKeys(keys.data(), unsigned(keys.size()), &written), 0);
  ASSERT_EQ(written, std::size(kKinds));
  // Each key is compared with what the entity at the same selection position says of itself. The
  // first one is entity 5, with word 1005.
  for (unsigned i = 0; i < written; ++i) {
    ICADEntity* e = nullptr;
    ASSERT_EQ(drawing->GetSelectedEntity(i, &e), 0);
    const EntityRef held = EntityRef::Adopt(e);
    unsigned short type = 0;
    unsigned app = 0;
    void* word = nullptr;
    // Joining the codes with a bitwise or gives 0 only if all three calls return 0.
    ASSERT_EQ(e->GetIntfID(&type) | e->GetAppID(&app) | e->GetAppData(0, &word), 0);
    EXPECT_EQ(keys[i].Type, type) << i;
    EXPECT_EQ(keys[i].AppID, app) << i;
    EXPECT_EQ(keys[i].Word0, reinterpret_cast<uintptr_t>(word)) << i;
  }
  ASSERT_EQ(drawing->GetSelectedAppKeys(keys.data(), 2, &written), 0);
  EXPECT_EQ(written, 2u) << "no more than asked";
  EXPECT_EQ(drawing->GetSelectedAppKeys(nullptr, 2, &written), 10);
}

TEST_F(KindsDrawingTest, SelectionRespectsHiddenNotSelectableAndLayers) {
  EntityRef hidden = At(0);
  hidden->ChangeFlag(CADEF_HIDDEN, 1, 0);
  // Select returns 0 even when it selects nothing, so the result has to be read from
  // CheckSelected, which answers 0 for selected and 1 for not selected.
  EXPECT_EQ(hidden->Select(0, 0), 0);
  EXPECT_EQ(hidden->CheckSelected(), 1) << "hidden: only with force";
  EXPECT_EQ(hidden->Select(0, 1), 0);
  EXPECT_EQ(hidden->CheckSelected(), 0);
  EntityRef fixed = At(1);
  fixed->ChangeFlag(CADEF_NOTSELECTABLE, 1, 0);
  EXPECT_EQ(fixed->Select(0, 1), 0);
  EXPECT_EQ(fixed->CheckSelected(), 1) << "not selectable: never";

  // Layer 2 blocks selection: select-all leaves its entities out.
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  CADLayerSettings blocked = NamedLayer(u"L2", CAD_LAYER_ON | CAD_LAYER_NOSEL1);
  layers->SetLayer(2, &blocked);
  // Also drops what was selected before: entity 0, selected by force above, is missing from the
  // count of 2.
  ASSERT_EQ(drawing->SelectAll(nullptr, nullptr), 0);
  unsigned count = 0;
  drawing->GetSelectedCount(&count);
  EXPECT_EQ(count, 2u) << "0 hidden, 1 not selectable, 2 and 5 on the blocking layer";
  EXPECT_EQ(At(3)->CheckSelected(), 0) << "selected";
  EXPECT_EQ(At(4)->CheckSelected(), 0) << "selected";

  // Invert flips every selectable entity, appending the new ones in list order.
  ASSERT_EQ(drawing->InvertSelection(nullptr, nullptr), 0);
  std::vector<unsigned> order;
  for (unsigned i = 0; drawing->GetSelectedCount(&count) == 0 && i < count; ++i) {
    ICADEntity* e = nullptr;
    drawing->GetSelectedEntity(i, &e);
    unsigned index = 0;
    drawing->GetEntityIndex(e, &index);
    order.push_back(index);
    e->Release();
  }
  // Entities 3 and 4 drop out, and 2 and 5 come in although select-all passed over their layer.
  // The hidden entity 0 and the unselectable entity 1 stay out.
  EXPECT_EQ(order, (std::vector<unsigned>{2, 5}));

  // Exclusive selection empties the chain first.
  At(3)->Select(1, 0);
  drawing->GetSelectedCount(&count);
  EXPECT_EQ(count, 1u);
}

TEST_F(KindsDrawingTest, EnumThenDeleteStopsWhereTheProcedureSays) {
  for (unsigned i = 0; i < 4; ++i) At(i)->Select(0, 0);
  // Deletes the first two selected entities, then stops at the third.
  int budget = 2;
  // The decrement comes after the test, so a budget of 2 yields 1, 1 and then 0 at the third
  // entity. That one and the fourth stay in the drawing and stay selected.
  auto deleteTwo = [](ICADEntity*, void* user) { return (*static_cast<int*>(user))-- > 0 ? 1 : 0; };
  EXPECT_EQ(drawing->EnumThenDeleteSelectedEntities(deleteTwo, &budget), 1);
  EXPECT_EQ(drawing->GetEntityCount(), std::size(kKinds) - 2);
  unsigned count = 0;
  drawing->GetSelectedCount(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Types().front(), kKinds[2]);
  EXPECT_EQ(drawing->DebugCheckAllEntitiesHaveRefCountOne(), 0);
}

TEST_F(KindsDrawingTest, BlocksArePlaceholders) {
  ICADEntityBlockList* blocks = nullptr;
  ASSERT_EQ(drawing->GetBlockList(&blocks), 0);
  EXPECT_EQ(blocks->GetCount(), 0u);
  EXPECT_EQ(blocks->GetBlockAt(0, nullptr), 21);
  EXPECT_EQ(blocks->PurgeUnusedBlocks(nullptr), 21);
  blocks->Release();
  // Starts as a non-null value that is never followed, to show that the call itself writes null
  // when nothing is selected. With a selection it returns 21 instead.
  ICADEntityBlock* block = reinterpret_cast<ICADEntityBlock*>(1);
  EXPECT_EQ(drawing->CreateBlockFromSelection(0, &block), 0);
  EXPECT_EQ(block, nullptr);
  At(0)->Select(0, 0);
  EXPECT_EQ(drawing->CreateBlockFromSelection(0, &block), 21);
}

TEST_F(KindsDrawingTest, DrawingBoxLeavesConstructionLinesOut) {
  T_POINT2D lo, hi;
  std::vector<T_POINT2D> tri{{2, 3}, {4, 5}, {3, 9}};
  SetPoints(At(4).get(), tri);
  std::vector<T_POINT2D> xl{{-100, -100}, {100, 100}};
  SetPoints(At(5).get(), xl);
  ASSERT_EQ(drawing->GetBBox2D(&lo, &hi), 0);
  EXPECT_THAT(lo, NearPoint(0, 0));
  // The upper corner joins x from (4, 5) with y from (3, 9) of the triangle. Had the xline
  // counted, the box would run from -100 to 100 on both axes.
  EXPECT_THAT(hi, NearPoint(4, 9));
}

TEST_F(KindsDrawingTest, CloneAndCopyAttributes) {
  EntityRef line = At(1);
  line->SetZ(2.5);
  line->SetRemark(u"r1");
  ICADEntity* clone = nullptr;
  ASSERT_EQ(drawing->CloneEntity(line.get(), &clone, CAD_NEW_FIRST), 0);
  unsigned index = 9;
  drawing->GetEntityIndex(clone, &index);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Points(clone)[1].x, 1.0);
  // The clone went in at the front and moved the others up by one, so index 1 is now the point and
  // no longer the line.
  EntityRef point = At(1);
  EXPECT_EQ(drawing->CopyAttributes(clone, point.get()), 0);
  EXPECT_EQ(Rec(point.get())->LayerIndex, Rec(clone)->LayerIndex);
  // The Z and the remark were set on the line before cloning, so they reach the point only if both
  // the clone and the attribute copy carry them.
  EXPECT_EQ(Rec(point.get())->Z, 2.5);
  EXPECT_EQ(std::u16string(point->GetRemark()), u"r1");
  clone->Release();
}

TEST_F(KindsDrawingTest, GroupMoveMovesEveryEntity) {
  T_POINT2D d{10, 0};
  ASSERT_EQ(drawing->ApplyDelta(&d), 0);
  // The line's second point moves from (1, 1) to (11, 1). The xline moves as well, although the
  // drawing's box leaves it out.
  EXPECT_THAT(Points(At(1).get())[1], NearPoint(11, 1));
  EXPECT_THAT(Points(At(5).get())[0], NearPoint(10, 0));
  EXPECT_EQ(drawing->ApplyDelta(nullptr), 10);
}

TEST_F(KindsDrawingTest, ClearEmptiesEntitiesAndLayers) {
  EntityRef held = At(0);
  EXPECT_EQ(drawing->Clear(), 0);
  EXPECT_EQ(drawing->GetEntityCount(), 0u);
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  EXPECT_EQ(layers->GetCount(), 0u);
  // The one reference left is the test's own, so Clear must have given up the record's.
  EXPECT_EQ(held->GetRefCount(), 1u);
}

}  // namespace
}  // namespace Dravio::testing
