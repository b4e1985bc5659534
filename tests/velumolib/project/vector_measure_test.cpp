/*
 * Measures vectors of many kinds and compares area and length with values worked out by hand, then
 * checks the estimate that sums areas by cost layer. Build turns a table row into a vector, on
 * which GetArea and GetLength must give both the result code and the number. The estimating tests
 * share one set through their fixture: figures are added first, then Run executes the estimate and
 * hands back the filled record. Result 0 means success, 1 that a figure cannot be measured, 2 that
 * the main polygon is missing, and 10 a bad argument.
 */
#include "velumolib/project/vector_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

constexpr double kPi = std::numbers::pi;

struct MeasureCase {
  const char* name;
  uint32_t kind;
  std::vector<XY> world;
  bool closed;  // complex polylines
  // A refusal is 1 paired with -1. The outputs start at 0 in the test, so the call itself has to
  // write the -1.
  unsigned areaResult;
  double area;
  unsigned lengthResult;
  double length;
};

// Areas and lengths come from the world points; the image points are set
// elsewhere so that a mix-up shows.
VectorRef Build(IVelumoVectorsImp* set, const MeasureCase& c) {
  auto v = AddVector(set, c.kind, {});
  for (const XY& p : c.world) {
    // The 3-4-5 triangle gets image points (0, 0), (21, 0) and (21, -4); measured from those its
    // area would be 42, not 6.
    const VelumoVectorVertex vv{sizeof(VelumoVectorVertex), {p.x * 7, -p.y}, {p.x, p.y}, 0};
    v->AddVtx(&vv, nullptr);
  }
  if (c.closed) {
    VelumoVectorRuntimeID id = 0;
    v->GetRuntimeID(&id);
    // The closed bit is set in the record itself. std::get throws if the record holds another
    // kind's data, so only complex polyline rows may ask for it.
    std::get<VectorComplexPlineData>(set->RecordByRuntimeID(id)->KindData).Bits |= 1;
  }
  return v;
}

TEST(VectorMeasure, AreasAndLengthsOfKnownShapes) {
  // A circle is its centre and one rim point, so (0, 0) and (3, 4) give radius 5. A closed figure
  // of two vertices has a length, 5 there and 5 back, but no area.
  const std::vector<MeasureCase> cases = {
      {"square ccw", VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, 0, 100, 0, 40},
      {"square cw", VVK_POLYGON, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false, 0, 100, 0, 40},
      // An L of six vertices: 4 x 4 less its 2 x 2 corner.
      {"L shape",
       VVK_POLYGON,
       {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}},
       false,
       0,
       12,
       0,
       16},
      {"triangle 3-4-5", VVK_POLYGON, {{0, 0}, {3, 0}, {3, 4}}, false, 0, 6, 0, 12},
      {"two-vertex polygon", VVK_POLYGON, {{0, 0}, {3, 4}}, false, 1, -1, 0, 10},
      {"one-vertex polygon", VVK_POLYGON, {{0, 0}}, false, 1, -1, 1, -1},
      {"circle radius 1", VVK_CIRCLE, {{5, 5}, {5, 6}}, false, 0, kPi, 0, 2 * kPi},
      {"circle radius 5", VVK_CIRCLE, {{0, 0}, {3, 4}}, false, 0, 25 * kPi, 0, 10 * kPi},
      {"circle of three", VVK_CIRCLE, {{0, 0}, {0, 1}, {1, 1}}, false, 1, -1, 1, -1},
      {"polyline", VVK_POLYLINE, {{0, 0}, {3, 0}, {3, 4}}, false, 1, -1, 0, 7},
      {"open complex", VVK_COMPLEXPLINE, {{0, 0}, {3, 0}, {3, 4}}, false, 1, -1, 0, 7},
      {"closed complex", VVK_COMPLEXPLINE, {{0, 0}, {3, 0}, {3, 4}}, true, 0, 6, 0, 12},
      {"closed complex of two", VVK_COMPLEXPLINE, {{0, 0}, {3, 4}}, true, 1, -1, 0, 10},
      {"line", VVK_LINE, {{1, 1}, {4, 5}}, false, 1, -1, 0, 5},
      {"line of three", VVK_LINE, {{1, 1}, {4, 5}, {0, 0}}, false, 1, -1, 1, -1},
      // Half of the unit circle, from (1, 0) through (0, 1) to (-1, 0).
      {"half arc", VVK_ARC3P, {{1, 0}, {0, 1}, {-1, 0}}, false, 1, -1, 0, kPi},
      // Three quarters: from (1, 0) the long way through (0, -1) to (0, 1).
      {"three-quarter arc", VVK_ARC3P, {{1, 0}, {0, -1}, {0, 1}}, false, 1, -1, 0, 1.5 * kPi},
      {"text", VVK_TEXT, {{0, 0}, {1, 1}}, false, 1, -1, 1, -1},
      {"point", VVK_POINT, {{0, 0}}, false, 1, -1, 1, -1},
      {"hatch", VVK_HATCH, {{0, 0}, {1, 0}, {1, 1}}, false, 1, -1, 1, -1},
  };
  for (const MeasureCase& c : cases) {
    auto set = MakeSet();
    auto v = Build(set.get(), c);
    double area = 0, length = 0;
    EXPECT_EQ(v->GetArea(&area), c.areaResult) << c.name;
    EXPECT_NEAR(area, c.area, 1e-12) << c.name;
    EXPECT_EQ(v->GetLength(&length), c.lengthResult) << c.name;
    EXPECT_NEAR(length, c.length, 1e-12) << c.name;
  }
}

TEST(VectorMeasure, InternalRulesCheckTheirArguments) {
  auto set = MakeSet();
  auto v = AddVector(set.get(), VVK_POLYGON, {{0, 0}, {1, 0}, {1, 1}});
  const VLS_VELUMOVECTOR* r = set->RecordByIndex(0);
  double out = 0;
  EXPECT_EQ(InternalGetVectorArea(&r->Kind, r, nullptr), 10u);
  EXPECT_EQ(InternalGetVectorLength(&r->Kind, r, nullptr), 10u);
  EXPECT_EQ(InternalGetVectorArea(nullptr, r, &out), 10u);
  // The kind argument decides the rule.
  const VelumoVectorKind polyline{VVK_POLYLINE, 0};
  EXPECT_EQ(InternalGetVectorLength(&polyline, r, &out), 0u);
  // Two sides of 1 each; the polygon rule below adds the closing side, the square root of 2.
  EXPECT_EQ(out, 2.0);
  EXPECT_EQ(InternalGetVectorLength(&r->Kind, r, &out), 0u);
  EXPECT_NEAR(out, 2.0 + std::sqrt(2.0), 1e-15);
}

// A set with a main polygon of area 1000 and layers 0 (plain), 1 (cost),
// 2 (plain), 3 (cost).
class CostEstimating : public ::testing::Test {
 protected:
  void SetUp() override {
    // Layer 0 exists already, so these three become layers 1 to 3. A plain layer between the cost
    // layers makes layer index and cost layer index differ.
    for (uint32_t flags : {1u | VLF_COSTESTIMATING, 1u, 1u | VLF_COSTESTIMATING}) {
      const VelumoLayerSettings s = Layer(u"L", flags);
      set->LayersImp()->AddLayer(&s, nullptr);
    }
  }
  // A rectangle of the given area (w x 1) on the layer.
  void Rect(double area, uint32_t layer, uint32_t subType = 0) {
    keep.push_back(
        AddVector(set.get(), VVK_POLYGON, {{0, 0}, {area, 0}, {area, 1}, {0, 1}}, subType, layer));
  }
  NewComputoResult Run(unsigned expected) {
    auto result = std::make_unique<NewComputoResult>();
    result->Size = sizeof(NewComputoResult);
    EXPECT_EQ(set->ExecCostEstimating(result.get()), expected);
    return *result;
  }
  VectorsRef set = MakeSet();
  // Declared after the set, so the references are released before the set is.
  std::vector<VectorRef> keep;
};

TEST_F(CostEstimating, NeedsAMainPolygon) {
  Rect(5, 1);
  Run(2);
}

TEST_F(CostEstimating, MainPolygonWithoutCostLayers) {
  auto plain = MakeSet();
  // The trailing 1 is the sub-type that makes this 40 x 25 polygon the main one.
  auto main = AddVector(plain.get(), VVK_POLYGON, {{0, 0}, {40, 0}, {40, 25}, {0, 25}}, 1);
  auto result = std::make_unique<NewComputoResult>();
  result->Size = sizeof(NewComputoResult);
  ASSERT_EQ(plain->ExecCostEstimating(result.get()), 0u);
  EXPECT_EQ(result->LayerCount, 0u);
  EXPECT_EQ(result->MainArea, 1000.0);
}

TEST_F(CostEstimating, AreasAreSummedByCostLayer) {
  Rect(1000, 0, VVS_MAINPOLYGON);
  Rect(5, 1);
  Rect(7, 1);
  Rect(11, 2);  // a layer without the flag
  Rect(13, 3);
  keep.push_back(AddVector(set.get(), VVK_CIRCLE, {{0, 0}, {0, 2}}, 0, 3));
  // A polyline has no area and is passed over, so layer 1 stays at 5 + 7 = 12. The circle of
  // radius 2 adds 4 pi to the 13 on layer 3.
  keep.push_back(AddVector(set.get(), VVK_POLYLINE, {{0, 0}, {9, 0}, {9, 9}}, 0, 1));
  Rect(17, 8);  // a layer that does not exist counts nowhere
  const NewComputoResult r = Run(0);
  EXPECT_EQ(r.LayerCount, 2u);
  EXPECT_EQ(r.MainArea, 1000.0);
  EXPECT_EQ(r.Entries[0].LayerIndex, 1u);
  EXPECT_EQ(r.Entries[0].CostLayerIndex, 0u);
  EXPECT_EQ(r.Entries[0].Area, 12.0);
  EXPECT_EQ(r.Entries[1].LayerIndex, 3u);
  EXPECT_EQ(r.Entries[1].CostLayerIndex, 1u);
  EXPECT_NEAR(r.Entries[1].Area, 13.0 + 4 * kPi, 1e-12);
  EXPECT_EQ(r.Entries[2].Area, 0.0);
}

// Two vertices enclose no area. Unlike the polyline in the test above, a polygon that cannot be
// measured stops the whole estimate with 1.
TEST_F(CostEstimating, AnUnmeasurablePolygonOnACostLayerEndsIt) {
  Rect(1000, 0, VVS_MAINPOLYGON);
  keep.push_back(AddVector(set.get(), VVK_POLYGON, {{0, 0}, {1, 1}}, 0, 1));
  Run(1);
}

TEST_F(CostEstimating, RecordSizeIsChecked) {
  Rect(1000, 0, VVS_MAINPOLYGON);
  auto result = std::make_unique<NewComputoResult>();
  result->Size = sizeof(NewComputoResult) - 16;
  EXPECT_EQ(set->ExecCostEstimating(result.get()), 10u);
  EXPECT_EQ(set->ExecCostEstimating(nullptr), 10u);
}

}  // namespace
}  // namespace VelumoLib
