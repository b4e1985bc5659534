/*
 * Checks how a drawing keeps its list of layers: the standard record, adding and reading records,
 * looking up by name, and deleting. The fixture takes the list from the drawing once, and the
 * tests fill it with AddLayers before reading results back through the list, the entity records
 * and the collected changes. Layers are addressed by position, so a deletion renumbers the ones
 * above it and both the entities and the current index must follow. The calls answer 0 on success,
 * 10 for a refused argument and 1 for a name that is not found.
 */
#include "dravio/model/layers.h"

#include <gtest/gtest.h>

#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

class LayersTest : public DrawingTest {
 protected:
  // Overriding SetUp replaces the base version, so it has to be called explicitly, and first,
  // because the next line already uses drawing.
  void SetUp() override {
    DrawingTest::SetUp();
    layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  }
  Fondix::StdRef<ICADLayers> layers;
};

// Needs no drawing, hence the plain TEST. Size 1068 and status 9 turn up again below as the
// accepted record size and as the status of a missing layer.
TEST(LayerSettings, StandardRecord) {
  const CADLayerSettings* s = CADGetStdLayerSettings();
  EXPECT_EQ(s->Size, 1068u);
  EXPECT_EQ(s->Name[0], u'\0');
  EXPECT_EQ(s->Status, 9u);
  EXPECT_EQ(s->Color.Index(), 7);
  EXPECT_TRUE(CADLineStyleIsNamed(s->LineStyle, u"continuous"));
  EXPECT_EQ(s->LineStyleSz, 2000);
  EXPECT_EQ(s->LineStyleScale, 1.0);
  EXPECT_EQ(s->PtSymbolID, 2);
  EXPECT_EQ(s->PtSymbolSz, 2000);
  EXPECT_EQ(s->PtLabelDef, 0x6002);
}

// Adding to an empty list selects layer 0 by itself. With two layers index 2 is already out of
// range, while CAD_NO_LAYER is a legal value that leaves no layer current.
TEST_F(LayersTest, FirstLayerBecomesCurrent) {
  EXPECT_EQ(layers->GetCurrentLayerIndex(), CAD_NO_LAYER);
  AddLayers(2);
  EXPECT_EQ(layers->GetCount(), 2u);
  EXPECT_EQ(layers->GetCurrentLayerIndex(), 0u);
  EXPECT_EQ(layers->SetCurrentLayerIndex(1), 0);
  EXPECT_EQ(layers->SetCurrentLayerIndex(2), 10);
  EXPECT_EQ(layers->SetCurrentLayerIndex(CAD_NO_LAYER), 0);
}

TEST_F(LayersTest, RecordsOfAnotherSizeAreRefused) {
  AddLayers(1);
  CADLayerSettings rec = *CADGetStdLayerSettings();
  rec.Size = 1000;
  // A marker value: if GetLayer wrote anything before checking Size, 77 would be gone.
  rec.Status = 77;
  EXPECT_EQ(layers->AddLayer(&rec, nullptr), 10);
  EXPECT_EQ(layers->GetLayer(0, &rec), 10);
  EXPECT_EQ(rec.Status, 77u);  // left alone
  EXPECT_EQ(layers->SetLayer(0, &rec), 10);
  EXPECT_EQ(layers->AddLayer(nullptr, nullptr), 10);
}

// Unlike a wrong size, a bad index does write to the record: it is cleared but keeps its Size, so
// the same record can be passed in again.
TEST_F(LayersTest, BadIndexClearsTheRecord) {
  AddLayers(1);
  CADLayerSettings rec = *CADGetStdLayerSettings();
  EXPECT_EQ(layers->GetLayer(5, &rec), 10);
  EXPECT_EQ(rec.Size, 1068u);
  EXPECT_EQ(rec.Status, 0u);
}

TEST_F(LayersTest, NameLookUpIgnoresCase) {
  AddLayers(3);
  unsigned index = 0;
  EXPECT_EQ(layers->LayerIndexByName(u"l2", &index), 0);
  EXPECT_EQ(index, 2u);
  // A miss overwrites the 2 found before, so a stale index cannot be mistaken for a hit.
  EXPECT_EQ(layers->LayerIndexByName(u"nope", &index), 1);
  EXPECT_EQ(index, CAD_NO_LAYER);
  EXPECT_EQ(layers->LayerIndexByName(nullptr, &index), 10);
}

// An index past the end is not an error here; only a null output pointer is.
TEST_F(LayersTest, StatusOfAMissingLayerIsTheDefault) {
  AddLayers(2);
  unsigned status = 0;
  EXPECT_EQ(layers->FastGetLayerStatus(99, &status), 0);
  EXPECT_EQ(status, 9u);
  EXPECT_EQ(layers->FastGetLayerStatus(0, nullptr), 10);
}

TEST_F(LayersTest, ChangesMarkTheDrawingModified) {
  drawing->SetModified(0);
  AddLayers(1);
  EXPECT_EQ(drawing->CheckModified(), 0);
}

// The before and after lists run in parallel, one entry per entity. The fields current and deleted
// use the numbering before the deletion, currentAfter the one after it.
struct DeleteCase {
  const char* name;
  unsigned layers;
  unsigned current;
  unsigned deleted;
  std::vector<unsigned> before;  // layer of each entity
  std::vector<unsigned> after;
  unsigned currentAfter;
};

class LayerDeletion : public DrawingTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(LayerDeletion, MovesEntitiesAndCurrentLayer) {
  const DeleteCase& c = GetParam();
  AddLayers(c.layers);
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  std::vector<EntityRef> entities;
  for (unsigned layer : c.before) {
    entities.push_back(New(CAD_ENTITY_POINT));
    entities.back()->SetLayerIndex(layer);
  }
  layers->SetCurrentLayerIndex(c.current);
  // Drops the reports caused by the setup, so that only those of DeleteLayer are counted.
  changes.clear();
  ASSERT_EQ(layers->DeleteLayer(c.deleted), 0);
  for (size_t i = 0; i < entities.size(); ++i)
    EXPECT_EQ(Rec(entities[i].get())->LayerIndex, c.after[i]) << "entity " << i;
  EXPECT_EQ(layers->GetCurrentLayerIndex(), c.currentAfter);
  size_t moved = 0;
  for (size_t i = 0; i < c.before.size(); ++i) moved += c.before[i] != c.after[i];
  // An entity whose index number stays the same is not reported, even if its layer was deleted. In
  // above_move_down only the entity going from 3 to 2 counts, so one change is expected.
  EXPECT_EQ(changes.size(), moved) << "every moved entity is reported";
}

// Indices above the deleted layer drop by one. Entities on the deleted layer keep their number and
// so land on the layer that slid into its place, or on the new last one if there is none. A
// deleted current layer hands over to layer 0, and with no layer left the entity still holds 0
// while the current index is CAD_NO_LAYER.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerDeletion,
    ::testing::Values(DeleteCase{"above_move_down", 4, 0, 1, {3, 1, 0}, {2, 1, 0}, 0},
                      DeleteCase{"current_deleted", 3, 1, 1, {2}, {1}, 0},
                      DeleteCase{"below_current", 3, 2, 0, {0, 2}, {0, 1}, 1},
                      DeleteCase{"last_layer_goes_to_new_last", 3, 0, 2, {2, 1}, {1, 1}, 0},
                      DeleteCase{"only_layer", 1, 0, 0, {0}, {0}, CAD_NO_LAYER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayersTest, DeleteEmptyLayersKeepsLayerZero) {
  AddLayers(3);
  EntityRef e = New(CAD_ENTITY_LINE);
  e->SetLayerIndex(2);
  // With 1 the call only reports how many layers it would delete; with 0 it deletes them. Layers 0
  // and 1 are both empty, but layer 0 stays, so the answer is 1 and the line's layer 2 becomes 1.
  EXPECT_EQ(drawing->DeleteEmptyLayers(1), 1u);
  EXPECT_EQ(layers->GetCount(), 3u);
  EXPECT_EQ(drawing->DeleteEmptyLayers(0), 1u);
  EXPECT_EQ(layers->GetCount(), 2u);
  EXPECT_EQ(Rec(e.get())->LayerIndex, 1u);
}

}  // namespace
}  // namespace Dravio::testing
