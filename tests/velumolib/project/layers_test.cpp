/*
 * Checks a layer table by its answers and by what it holds afterwards: lookup, moves, deletion,
 * the current layer and the numbering of cost-estimating layers. Tests of the table alone build it
 * with TableOf, with no vector set behind it; those about vectors, modified marks and lifetime
 * start from MakeSet, whose table already holds one layer named 0. Names and Current reduce the
 * table to a string and a number that can be compared after each step. Operations answer 0 for
 * success, 10 for a bad argument, 1 for a name not found and 2 when the table is full or must keep
 * its last layer.
 */
#include "velumolib/project/layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

// A free-standing table holding the named layers; the first one is current.
Fondix::StdRef<IVelumoLayersImp> TableOf(std::initializer_list<const char16_t*> names) {
  // The null argument means that no vector set stands behind the table, so changes and deletions
  // have nobody to tell.
  auto table = Fondix::StdRef<IVelumoLayersImp>::Adopt(new IVelumoLayersImp(nullptr));
  for (const char16_t* name : names) {
    const VelumoLayerSettings s = Layer(name);
    table->AddLayer(&s, nullptr);
  }
  return table;
}

// Joins the names in index order without separators. One-letter names therefore read directly as
// the order, as in CAB; longer ones would run together.
std::u16string Names(IVelumoLayers* t) {
  uint32_t n = 0;
  t->GetCount(&n);
  std::u16string out;
  for (uint32_t i = 0; i < n; ++i) out += LayerName(t, i);
  return out;
}

// The index of the current layer, or 0xFFFFFFFF when there is none.
uint32_t Current(IVelumoLayers* t) {
  uint32_t c = 0;
  t->GetCurrentLayer(&c);
  return c;
}

TEST(LayerTable, NewVectorSetHasTheDefaultLayer) {
  auto set = MakeSet();
  IVelumoLayers* layers = nullptr;
  ASSERT_EQ(set->GetLayers(&layers), 0u);
  auto ref = Fondix::StdRef<IVelumoLayers>::Adopt(layers);
  VelumoLayerSettings s{};
  // Size must be filled in before the call, since GetLayer refuses a record that does not state
  // its exact size.
  s.Size = kLayerSettingsSize;
  ASSERT_EQ(layers->GetLayer(0, &s), 0u);
  EXPECT_EQ(Lintra::FieldText(s.Name, 256), u"0");
  EXPECT_EQ(s.Flags, 9u);
  EXPECT_EQ(Lintra::FieldText(s.LineStyleName, 128), u"CONTINUOUS");
  EXPECT_EQ(s.LineStyleScaleFactor, 1.0);
  EXPECT_EQ(Names(layers), u"0");
  EXPECT_EQ(Current(layers), 0u);
  // 1 means unmodified: creating the default layer does not count as a change.
  EXPECT_EQ(set->CheckModified(), 1);
}

TEST(LayerTable, RecordSizesAreChecked) {
  auto t = TableOf({u"A"});
  VelumoLayerSettings s = Layer(u"B");
  s.Size = kLayerSettingsSize + 4;  // a getter wants the exact size
  EXPECT_EQ(t->GetLayer(0, &s), 10u);
  s.Size = kLayerSettingsSize - 1;  // setters want at least it
  EXPECT_EQ(t->AddLayer(&s, nullptr), 10u);
  EXPECT_EQ(t->SetLayer(0, &s), 10u);
  EXPECT_EQ(t->AddLayer(nullptr, nullptr), 10u);
  // With the size right again, the two refusals that follow can only come from index 1, which is
  // past the single layer.
  s.Size = kLayerSettingsSize;
  EXPECT_EQ(t->GetLayer(1, &s), 10u);
  EXPECT_EQ(t->SetLayer(1, &s), 10u);
  EXPECT_EQ(Names(t.get()), u"A");
}

TEST(LayerTable, TheTableIsFullAt1024Layers) {
  auto t = TableOf({});
  const VelumoLayerSettings s = Layer(u"L");
  // One name serves for all 1024 layers, as the table does not ask for unique names.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(t->AddLayer(&s, nullptr), 0u);
  EXPECT_EQ(t->AddLayer(&s, nullptr), 2u);
  uint32_t n = 0;
  t->GetCount(&n);
  EXPECT_EQ(n, 1024u);
}

TEST(LayerTable, NamesAreFoundWhateverTheirCase) {
  auto t = TableOf({u"Walls", u"Ëaves", u"walls"});
  uint32_t index = 99;
  EXPECT_EQ(t->LayerIndexByName(u"WALLS", &index), 0u);
  EXPECT_EQ(index, 0u);  // the first of equal names
  EXPECT_EQ(t->LayerIndexByName(u"ëAVES", &index), 0u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(t->LayerIndexByName(u"Roof", &index), 1u);
  // A miss overwrites the index as well, so the 1 found before cannot be mistaken for a result.
  EXPECT_EQ(index, 0xFFFFFFFFu);
  EXPECT_EQ(t->LayerIndexByName(nullptr, &index), 10u);
}

TEST(LayerTable, MovesCarryTheCurrentLayer) {
  struct Case {
    uint32_t current, from, to;
    std::u16string names;
    uint32_t currentAfter;
  };
  // The current layer is followed as a layer, not as an index. With B current, moving 0 to 2 takes
  // A out, leaving B C, and puts it in at 2; B has slid from 1 to 0, and the current index with
  // it.
  const std::vector<Case> cases = {
      {2, 2, 0, u"CAB", 0},   // the current layer moves with itself
      {0, 0, 2, u"BCA", 2},   //
      {1, 0, 2, u"BCA", 0},   // B stays current as it moves down
      {0, 2, 0, u"CAB", 1},   // A stays current as it moves up
      {1, 1, 99, u"ACB", 2},  // past the end: to the end
      {2, 2, 99, u"ABC", 2},  // already last
      {1, 1, 1, u"ABC", 1},
  };
  for (const Case& c : cases) {
    auto t = TableOf({u"A", u"B", u"C"});
    // Made current before the move, since the first layer added would otherwise be the current one
    // in every case.
    t->SetCurrentLayer(c.current);
    ASSERT_EQ(t->MoveLayerToIndex(c.from, c.to), 0u);
    EXPECT_EQ(Names(t.get()), c.names) << c.from << "->" << c.to;
    EXPECT_EQ(Current(t.get()), c.currentAfter) << c.from << "->" << c.to;
  }
  auto t = TableOf({u"A", u"B", u"C"});
  EXPECT_EQ(t->MoveLayerToIndex(3, 0), 10u);
}

TEST(LayerTable, DeletionKeepsTheSameCurrentLayer) {
  struct Case {
    uint32_t current, deleted;
    std::u16string names;
    uint32_t currentAfter;
  };
  // Deleting below the current layer lowers its index by one, and deleting above leaves it.
  // Deleting the current layer keeps the index, now held by its successor, unless that would be
  // past the end: 2 of three layers becomes 1.
  const std::vector<Case> cases = {
      {2, 0, u"BC", 1},                    // C stays current
      {1, 0, u"BC", 0},                    // B stays current
      {0, 2, u"AB", 0}, {1, 1, u"AC", 1},  // the next layer takes the deleted one's place
      {2, 2, u"AB", 1},                    // the deleted last one: the new last
  };
  for (const Case& c : cases) {
    auto t = TableOf({u"A", u"B", u"C"});
    t->SetCurrentLayer(c.current);
    ASSERT_EQ(t->DeleteLayer(c.deleted), 0u);
    EXPECT_EQ(Names(t.get()), c.names);
    EXPECT_EQ(Current(t.get()), c.currentAfter)
        << "current " << c.current << " deleted " << c.deleted;
  }
  auto t = TableOf({u"A"});
  EXPECT_EQ(t->DeleteLayer(1), 10u);
  // A table without a vector set may lose its last layer, and then no layer is current.
  ASSERT_EQ(t->DeleteLayer(0), 0u);
  EXPECT_EQ(Current(t.get()), 0xFFFFFFFFu);
}

TEST(LayerTable, ClearLeavesNoCurrentLayer) {
  auto t = TableOf({u"A", u"B"});
  // Layer 1 is made current so that the check after Clear cannot pass on an index left from
  // before.
  t->SetCurrentLayer(1);
  t->Clear();
  EXPECT_EQ(Current(t.get()), 0xFFFFFFFFu);
  const VelumoLayerSettings s = Layer(u"N");
  uint32_t index = 99;
  t->AddLayer(&s, &index);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Current(t.get()), 0u);  // the first layer added becomes current
}

TEST(LayerTable, CurrentLayerMustExist) {
  auto t = TableOf({u"A", u"B"});
  EXPECT_EQ(t->SetCurrentLayer(2), 10u);
  // 0xFFFFFFFF is no index but is accepted as a request for no current layer.
  EXPECT_EQ(t->SetCurrentLayer(0xFFFFFFFF), 0u);
  EXPECT_EQ(Current(t.get()), 0xFFFFFFFFu);
  // Clears the mark left by the additions and the change above, so that the repeated call is
  // judged alone.
  t->SetModified(0);
  EXPECT_EQ(t->SetCurrentLayer(0xFFFFFFFF), 0u);
  EXPECT_EQ(t->CheckModified(), 1);  // unchanged: not modified
}

TEST(LayerTable, CostEstimatingNumbering) {
  auto t = TableOf({});
  // Layers 1 and 3 carry the flag, so cost-estimating index 0 stands for layer 1 and index 1 for
  // layer 3.
  for (uint32_t flags : {1u, 1u | VLF_COSTESTIMATING, 1u, 1u | VLF_COSTESTIMATING}) {
    const VelumoLayerSettings s = Layer(u"L", flags);
    t->AddLayer(&s, nullptr);
  }
  uint32_t n = 0;
  EXPECT_EQ(t->CountCostEstimatingLayers(&n), 0u);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(t->CountCostEstimatingLayers(nullptr), 10u);

  uint32_t out = 0;
  EXPECT_EQ(t->CostEstimatingIndexToAbsIndex(1, &out), 0u);
  EXPECT_EQ(out, 3u);
  EXPECT_EQ(t->CostEstimatingIndexToAbsIndex(2, &out), 10u);
  EXPECT_EQ(out, 0xFFFFFFFFu);
  EXPECT_EQ(t->CostEstimatingAbsIndexToIndex(3, &out), 0u);
  EXPECT_EQ(out, 1u);
  // Layer 2 exists but lacks the flag, so it has no number among the cost-estimating layers.
  EXPECT_EQ(t->CostEstimatingAbsIndexToIndex(2, &out), 10u);
  EXPECT_EQ(out, 0xFFFFFFFFu);

  // The new settings carry the flag again; without it layer 1 would drop out of the numbering and
  // index 0 would mean layer 3.
  VelumoLayerSettings s = Layer(u"Plaster", 1u | VLF_COSTESTIMATING);
  s.CostUnitPrice = 12.5;
  EXPECT_EQ(t->SetCostEstimatingLayerByIndex(0, &s), 0u);
  VelumoLayerSettings got{};
  got.Size = kLayerSettingsSize;
  uint32_t index = 0;
  EXPECT_EQ(t->GetCostEstimatingLayerByIndex(0, &got, &index), 0u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(got.CostUnitPrice, 12.5);
  EXPECT_EQ(Lintra::FieldText(got.Name, 256), u"Plaster");
  EXPECT_EQ(t->GetCostEstimatingLayerByIndex(5, nullptr, &index), 10u);
  // All four layers are counted here, not just the two cost-estimating ones.
  EXPECT_EQ(index, 4u);  // the count
  EXPECT_EQ(t->GetCostEstimatingLayerByIndex(0, nullptr, nullptr), 10u);
}

TEST(LayerTable, DeletingALayerMovesItsVectors) {
  // Layers 0, A, B, C; one vector on each.
  auto set = MakeSet();
  IVelumoLayersImp* t = set->LayersImp();
  for (const char16_t* name : {u"A", u"B", u"C"}) {
    const VelumoLayerSettings s = Layer(name);
    t->AddLayer(&s, nullptr);
  }
  // Vector i lies on layer i, so the subscripts below also name the layer each vector started on.
  std::vector<VectorRef> v;
  for (uint32_t layer = 0; layer < 4; ++layer)
    v.push_back(AddVector(set.get(), VVK_POINT, {{0, 0}}, 0, layer));
  auto layerOf = [](IVelumoVector* x) {
    uint32_t l = 0;
    x->GetLayerIndex(&l);
    return l;
  };

  ASSERT_EQ(t->DeleteLayer(2), 0u);  // B: its vector goes to C, which takes index 2
  EXPECT_EQ(Names(t), u"0AC");
  // The index stays 2 but now means C, while C's own vector has followed its layer from 3 down to
  // 2.
  EXPECT_EQ(layerOf(v[2].get()), 2u);
  EXPECT_EQ(layerOf(v[3].get()), 2u);
  EXPECT_EQ(layerOf(v[1].get()), 1u);
  uint32_t count = 0;
  set->GetCount(&count);
  EXPECT_EQ(count, 4u);  // no vector lost

  ASSERT_EQ(t->DeleteLayer(2), 0u);  // C, the last: its vectors go to the new last, A
  EXPECT_EQ(layerOf(v[2].get()), 1u);
  EXPECT_EQ(layerOf(v[3].get()), 1u);
  EXPECT_EQ(layerOf(v[0].get()), 0u);
}

TEST(LayerTable, TheLastLayerHoldingVectorsIsKept) {
  auto set = MakeSet();
  auto v = AddVector(set.get(), VVK_POINT, {{0, 0}});
  // No other layer is left to take the vector, so the deletion is refused and the layer stays.
  EXPECT_EQ(set->LayersImp()->DeleteLayer(0), 2u);
  uint32_t n = 0;
  set->LayersImp()->GetCount(&n);
  EXPECT_EQ(n, 1u);
  // detach gives the reference away with the call, so v does not release it again. With the vector
  // gone the same deletion succeeds.
  set->DeleteThisVector(v.detach());
  EXPECT_EQ(set->LayersImp()->DeleteLayer(0), 0u);
}

TEST(LayerTable, ChangesMarkTheVectorSetAndItsOwner) {
  auto owner = Fondix::StdRef<TestOwner>::Adopt(new TestOwner());
  auto set = MakeSet();
  set->SetOwner(owner.get());
  const VelumoLayerSettings s = Layer(u"A");
  set->LayersImp()->AddLayer(&s, nullptr);
  // 0 means modified: the addition marks the table's set, and the set passes the mark on to its
  // owner.
  EXPECT_EQ(set->CheckModified(), 0);
  EXPECT_EQ(owner->CheckModified(), 0);
  set->SetOwner(nullptr);
}

TEST(LayerTable, OutlivesItsVectorSet) {
  IVelumoLayers* layers = nullptr;
  {
    auto set = MakeSet();
    // GetLayers hands out a reference of its own, which keeps the table alive after the set goes
    // at the end of this block; it is released by hand at the end of the test.
    set->GetLayers(&layers);
  }
  uint32_t n = 0;
  EXPECT_EQ(layers->GetCount(&n), 0u);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(layers->DeleteLayer(0), 0u);  // no set to tell
  layers->Release();
}

}  // namespace
}  // namespace VelumoLib
