/*
 * Checks the offset operation of ApplyGeometricFx, by a distance and through a point, against
 * vertices computed by hand. For the table, Make builds the figure and clears its modified mark,
 * OffsetRequest fills the request, and the test then reads back every vertex in image and world
 * coordinates. The tests after it cover a request with only one point set, a through point
 * combined with a side point, and world points mirrored from the image. Result 0 is an accepted
 * request, 2 a figure that cannot be offset as asked, 21 a kind without this operation and 10 an
 * incomplete request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vector_kinds.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

// Vertices are made with world points = image points + (1000, 2000); the
// world request points are shifted alike, so every expected world point is
// the expected image point shifted.
constexpr XY kShift{1000, 2000};
// These values go straight into Offset.Mode.
constexpr int kThrough = 0;
constexpr int kDistance = 1;

struct OffsetCase {
  const char* name;
  uint32_t kind;
  bool closedSpline;
  std::vector<XY> points;
  int mode;
  // In distance mode x holds a length, not a coordinate, and therefore must not be shifted for the
  // world.
  XY a;  // through point, or (distance, unused)
  XY c;  // side point in distance mode
  unsigned result;
  // Empty both for refusals and for accepted requests that move nothing, such as a through point
  // already on the figure.
  std::vector<XY> expected;  // empty: unchanged
};

// The flags come from the caller, while all four points are filled in regardless, so a test can
// leave out a flag without changing anything else.
VelumoVectorGFx OffsetRequest(const OffsetCase& t, uint32_t flags) {
  VelumoVectorGFx fx{};
  fx.Size = sizeof fx;
  fx.Operation = VGFX_OFFSET;
  fx.Flags = flags;
  fx.Offset.Mode = t.mode;
  // A and C serve the image points, B and D the world points. A through point such as (5, -2)
  // becomes (1005, 1998) in B, but a distance of 1 stays 1: shifted, it would ask for an offset of
  // 1001. The side point is a position in both modes, so D is shifted every time.
  fx.Offset.A = {t.a.x, t.a.y};
  fx.Offset.B =
      t.mode == kThrough ? T_POINT2D{t.a.x + kShift.x, t.a.y + kShift.y} : T_POINT2D{t.a.x, t.a.y};
  fx.Offset.C = {t.c.x, t.c.y};
  fx.Offset.D = {t.c.x + kShift.x, t.c.y + kShift.y};
  return fx;
}

class VectorOffset : public ::testing::TestWithParam<OffsetCase> {
 protected:
  VectorsRef set = MakeSet();

  VectorRef Make(const OffsetCase& t) {
    auto v = AddVector(set.get(), t.kind, {});
    for (const XY& p : t.points) {
      const VelumoVectorVertex vv = Vtx(p.x, p.y);
      v->AddVtx(&vv, nullptr);
    }
    if (t.closedSpline) {
      // The query hands out a reference of its own, which the Release below gives back. Its result
      // is not looked at, so closedSpline may be set only on spline rows.
      void* s = nullptr;
      v->QueryInterface(IID_IVelumoVectorSpline, &s);
      static_cast<IVelumoVectorSpline*>(s)->SetIsClosed(1);
      static_cast<IVelumoVectorSpline*>(s)->Release();
    }
    // Adding vertices and closing the spline come before this, so a mark found later can only stem
    // from the offset.
    v->SetModified(0);
    return v;
  }
};

// CheckModified answers 0 for a marked vector, which is why the last check compares with 0.
// Acceptance alone does not mean a mark: the complex polyline and the arc on collinear points
// return 0 yet stay unmarked, whereas a polyline whose through point lies on it moves by nothing
// and is marked.
TEST_P(VectorOffset, GivesTheHandComputedVertices) {
  const OffsetCase& t = GetParam();
  auto v = Make(t);
  const auto fx = OffsetRequest(t, VGFX_IMAGEPTS | VGFX_WORLDPTS);
  EXPECT_EQ(v->ApplyGeometricFx(&fx), t.result);
  // With no expected list the original points are compared, so a refused request must also leave
  // the figure as it was.
  const std::vector<XY>& want = t.expected.empty() ? t.points : t.expected;
  uint32_t n = 0;
  v->GetVtxCount(&n);
  // Has to stop the test on a mismatch, since the loop uses n to index want.
  ASSERT_EQ(n, want.size());
  for (uint32_t i = 0; i < n; ++i) {
    VelumoVectorVertex p{sizeof p, {}, {}, 0};
    v->GetVtx(i, &p);
    EXPECT_NEAR(p.ImagePt.x, want[i].x, 1e-9) << "vertex " << i;
    EXPECT_NEAR(p.ImagePt.y, want[i].y, 1e-9) << "vertex " << i;
    EXPECT_NEAR(p.WorldPt.x, want[i].x + kShift.x, 1e-9) << "vertex " << i;
    EXPECT_NEAR(p.WorldPt.y, want[i].y + kShift.y, 1e-9) << "vertex " << i;
  }
  // A refused offset leaves the vector unmarked; an accepted one marks it,
  // also when the through point already lies on the figure.
  EXPECT_EQ(v->CheckModified() == 0, t.result == 0 && t.kind != VVK_COMPLEXPLINE &&
                                         !(t.kind == VVK_ARC3P && t.expected.empty()));
}

// Sides run along y = 0, x = 10, y = 10 and x = 0. As an open spline it lacks the last one, so its
// ends move at right angles to their segments, (0, 0) to (0, 1), instead of being mitred to (1,
// 1).
const std::vector<XY> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Worked rows: the polyline's segments move to y = 1 and x = 9 and meet in (9, 1). A circle's new
// rim point lies towards the side or through point: radius 5 + 2 towards (10, 0) gives (7, 0). An
// arc's points keep their directions, so (0, 5) at radius 4 becomes (0, 4); a through point off
// its sweep, (0, -7), still sets radius 7. A radius of zero is refused like a negative one: 5 - 5
// for the arc, 5 - 6 for the circle. The foot of (20, 5) is at x = 20, beyond the segment's end at
// 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorOffset,
    ::testing::Values(
        // Ends projected, the corner mitred.
        OffsetCase{"polyline_by_distance",
                   VVK_POLYLINE,
                   false,
                   {{0, 0}, {10, 0}, {10, 10}},
                   kDistance,
                   {1, 0},
                   {5, 1},
                   0,
                   {{0, 1}, {9, 1}, {9, 10}}},
        OffsetCase{"square_through_outside_point",
                   VVK_POLYGON,
                   false,
                   kSquare,
                   kThrough,
                   {5, -2},
                   {},
                   0,
                   {{-2, -2}, {12, -2}, {12, 12}, {-2, 12}}},
        OffsetCase{"square_out_by_distance",
                   VVK_POLYGON,
                   false,
                   kSquare,
                   kDistance,
                   {1, 0},
                   {5, -3},
                   0,
                   {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}},
        OffsetCase{"square_in_by_distance",
                   VVK_POLYGON,
                   false,
                   kSquare,
                   kDistance,
                   {1, 0},
                   {5, 5},
                   0,
                   {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        // The vertex between collinear segments goes to its foot on the
        // shared offset line.
        OffsetCase{"polyline_collinear_segments",
                   VVK_POLYLINE,
                   false,
                   {{0, 0}, {5, 0}, {10, 0}, {10, 10}},
                   kDistance,
                   {1, 0},
                   {5, 1},
                   0,
                   {{0, 1}, {5, 1}, {9, 1}, {9, 10}}},
        OffsetCase{"closed_polygon_collinear_start",
                   VVK_POLYGON,
                   false,
                   {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                   kDistance,
                   {1, 0},
                   {5, 5},
                   0,
                   {{5, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}},
        OffsetCase{"closed_spline_in",
                   VVK_SPLINE,
                   true,
                   kSquare,
                   kDistance,
                   {1, 0},
                   {5, 5},
                   0,
                   {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        OffsetCase{"open_spline_in",
                   VVK_SPLINE,
                   false,
                   kSquare,
                   kDistance,
                   {1, 0},
                   {5, 5},
                   0,
                   {{0, 1}, {9, 1}, {9, 9}, {0, 9}}},
        OffsetCase{"through_point_on_polyline",
                   VVK_POLYLINE,
                   false,
                   {{0, 0}, {10, 0}},
                   kThrough,
                   {4, 0},
                   {},
                   0,
                   {}},
        // No segment has the through point's foot on it: nothing to move by.
        OffsetCase{"through_point_beside_no_segment",
                   VVK_POLYLINE,
                   false,
                   {{0, 0}, {10, 0}},
                   kThrough,
                   {20, 5},
                   {},
                   2,
                   {}},
        OffsetCase{"polyline_of_one_vertex",
                   VVK_POLYLINE,
                   false,
                   {{0, 0}},
                   kDistance,
                   {1, 0},
                   {0, 1},
                   2,
                   {}},
        OffsetCase{"circle_out",
                   VVK_CIRCLE,
                   false,
                   {{0, 0}, {0, 5}},
                   kDistance,
                   {2, 0},
                   {10, 0},
                   0,
                   {{0, 0}, {7, 0}}},
        OffsetCase{"circle_in",
                   VVK_CIRCLE,
                   false,
                   {{0, 0}, {0, 5}},
                   kDistance,
                   {2, 0},
                   {1, 0},
                   0,
                   {{0, 0}, {3, 0}}},
        OffsetCase{"circle_in_past_centre",
                   VVK_CIRCLE,
                   false,
                   {{0, 0}, {0, 5}},
                   kDistance,
                   {6, 0},
                   {1, 0},
                   2,
                   {}},
        OffsetCase{"circle_through",
                   VVK_CIRCLE,
                   false,
                   {{0, 0}, {0, 5}},
                   kThrough,
                   {3, 4},
                   {},
                   0,
                   {{0, 0}, {3, 4}}},
        OffsetCase{"circle_without_rim", VVK_CIRCLE, false, {{0, 0}}, kThrough, {3, 4}, {}, 2, {}},
        OffsetCase{"arc_in",
                   VVK_ARC3P,
                   false,
                   {{5, 0}, {0, 5}, {-5, 0}},
                   kDistance,
                   {1, 0},
                   {0, 0},
                   0,
                   {{4, 0}, {0, 4}, {-4, 0}}},
        OffsetCase{"arc_through",
                   VVK_ARC3P,
                   false,
                   {{5, 0}, {0, 5}, {-5, 0}},
                   kThrough,
                   {0, -7},
                   {},
                   0,
                   {{7, 0}, {0, 7}, {-7, 0}}},
        OffsetCase{"arc_in_past_centre",
                   VVK_ARC3P,
                   false,
                   {{5, 0}, {0, 5}, {-5, 0}},
                   kDistance,
                   {5, 0},
                   {0, 0},
                   2,
                   {}},
        OffsetCase{"arc_collinear",
                   VVK_ARC3P,
                   false,
                   {{0, 0}, {1, 0}, {2, 0}},
                   kDistance,
                   {1, 0},
                   {0, 5},
                   0,
                   {}},
        OffsetCase{"arc_of_two_vertices",
                   VVK_ARC3P,
                   false,
                   {{5, 0}, {0, 5}},
                   kDistance,
                   {1, 0},
                   {0, 0},
                   2,
                   {}},
        OffsetCase{"line_through",
                   VVK_LINE,
                   false,
                   {{0, 0}, {10, 0}},
                   kThrough,
                   {3, 2},
                   {},
                   0,
                   {{0, 2}, {10, 2}}},
        OffsetCase{"line_by_distance_right",
                   VVK_LINE,
                   false,
                   {{0, 0}, {10, 0}},
                   kDistance,
                   {1, 0},
                   {3, -5},
                   0,
                   {{0, -1}, {10, -1}}},
        OffsetCase{"point_not_supported", VVK_POINT, false, {{1, 1}}, kThrough, {3, 2}, {}, 21, {}},
        OffsetCase{"complex_polyline_unchanged",
                   VVK_COMPLEXPLINE,
                   false,
                   {{0, 0}, {10, 0}},
                   kThrough,
                   {3, 2},
                   {},
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VectorOffsetRequest, NeedsBothPointSets) {
  auto set = MakeSet();
  auto v = AddVector(set.get(), VVK_LINE, {{0, 0}, {10, 0}});
  const OffsetCase t{"", VVK_LINE, false, {}, kThrough, {3, 2}, {}, 10, {}};
  // B and D are filled in here too, so the missing world flag alone causes the refusal.
  const auto fx = OffsetRequest(t, VGFX_IMAGEPTS);
  EXPECT_EQ(v->ApplyGeometricFx(&fx), 10u);
}

// Through a point with a side point across the figure: the through point's
// distance on the side point's side; with the side point beside the through
// point, through it.
TEST(VectorOffsetRequest, ThroughWithASidePoint) {
  // The through point (12, 5) is 2 away from the square's side x = 10. With the side point (5, 5)
  // inside, the square shrinks by 2 to (2, 2) - (8, 8); with (20, 5) outside, it grows by 2. For
  // the circle, 7 - 5 = 2 is taken off the radius, leaving 3, because (1, 0) lies inside; the arc
  // works the same way.
  const struct {
    const char* name;
    uint32_t kind;
    std::vector<XY> points;
    XY through, side;
    std::vector<XY> expected;
  } cases[] = {
      {"square, across",
       VVK_POLYGON,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       {12, 5},
       {5, 5},
       {{2, 2}, {8, 2}, {8, 8}, {2, 8}}},
      {"square, beside",
       VVK_POLYGON,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       {12, 5},
       {20, 5},
       {{-2, -2}, {12, -2}, {12, 12}, {-2, 12}}},
      {"line, across", VVK_LINE, {{0, 0}, {10, 0}}, {5, 2}, {5, -1}, {{0, -2}, {10, -2}}},
      {"line, beside", VVK_LINE, {{0, 0}, {10, 0}}, {5, 2}, {3, 9}, {{0, 2}, {10, 2}}},
      {"circle, across", VVK_CIRCLE, {{0, 0}, {5, 0}}, {7, 0}, {1, 0}, {{0, 0}, {3, 0}}},
      {"arc, across",
       VVK_ARC3P,
       {{5, 0}, {0, 5}, {-5, 0}},
       {0, 7},
       {0, 1},
       {{3, 0}, {0, 3}, {-3, 0}}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    auto set = MakeSet();
    auto v = AddVector(set.get(), t.kind, {});
    for (const XY& p : t.points) {
      const VelumoVectorVertex vv = Vtx(p.x, p.y);
      v->AddVtx(&vv, nullptr);
    }
    VelumoVectorGFx fx{};
    fx.Size = sizeof fx;
    fx.Operation = VGFX_OFFSET;
    // VGFX_OFFSETSIDE makes the side points count in through mode. The arc_through row sends the
    // side point (0, 0) without it and still gets radius 7, not 3.
    fx.Flags = VGFX_IMAGEPTS | VGFX_WORLDPTS | VGFX_OFFSETSIDE;
    fx.Offset.Mode = kThrough;
    fx.Offset.A = {t.through.x, t.through.y};
    fx.Offset.B = {t.through.x + kShift.x, t.through.y + kShift.y};
    fx.Offset.C = {t.side.x, t.side.y};
    fx.Offset.D = {t.side.x + kShift.x, t.side.y + kShift.y};
    // Ends the whole test at the first refusal, so later rows are not tried.
    ASSERT_EQ(v->ApplyGeometricFx(&fx), 0u);
    for (uint32_t i = 0; i < t.expected.size(); ++i) {
      VelumoVectorVertex p{sizeof p, {}, {}, 0};
      v->GetVtx(i, &p);
      EXPECT_NEAR(p.ImagePt.x, t.expected[i].x, 1e-9) << i;
      EXPECT_NEAR(p.ImagePt.y, t.expected[i].y, 1e-9) << i;
      EXPECT_NEAR(p.WorldPt.x, t.expected[i].x + kShift.x, 1e-9) << i;
      EXPECT_NEAR(p.WorldPt.y, t.expected[i].y + kShift.y, 1e-9) << i;
    }
  }
}

// World points mirrored from the image points (y turned over, as in a
// georeference whose y grows upwards): by a distance, each point set goes
// to the side its own side point lies on.
TEST(VectorOffsetRequest, ByDistanceEachPointSetTakesItsOwnSide) {
  for (const uint32_t kind : {VVK_LINE, VVK_POLYGON}) {
    SCOPED_TRACE(kind);
    auto set = MakeSet();
    auto v = AddVector(set.get(), kind, {});
    const std::vector<XY> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The line takes the first two corners, the segment from (0, 0) to (10, 0); the polygon takes
    // all four.
    const std::size_t n = kind == VVK_LINE ? 2 : 4;
    for (std::size_t i = 0; i < n; ++i) {
      // Written out instead of using Vtx, whose world points are shifted but not mirrored. Turning
      // y over also reverses the direction in which the polygon runs.
      const VelumoVectorVertex vv{
          sizeof(VelumoVectorVertex), {square[i].x, square[i].y}, {square[i].x, -square[i].y}, 0};
      v->AddVtx(&vv, nullptr);
    }
    // 2 units away, on the side of the point (5, -3), that is (5, 3) in the
    // world: away from the square in both.
    VelumoVectorGFx fx{};
    fx.Size = sizeof fx;
    fx.Operation = VGFX_OFFSET;
    fx.Flags = VGFX_IMAGEPTS | VGFX_WORLDPTS;
    fx.Offset.Mode = kDistance;
    // Mirroring keeps lengths, so the distance is the same for both point sets.
    fx.Offset.A = {2, 0};
    fx.Offset.B = {2, 0};
    // Seen along the first segment, (5, -3) is on the right in the image and (5, 3) on the left in
    // the world. A side worked out once from the image and reused would send the world points to y
    // = -2.
    fx.Offset.C = {5, -3};
    fx.Offset.D = {5, 3};
    ASSERT_EQ(v->ApplyGeometricFx(&fx), 0u);
    VelumoVectorVertex first{sizeof first, {}, {}, 0};
    v->GetVtx(0, &first);
    // The first vertex starts at y = 0 in both point sets, so the sign shows which way each one
    // went.
    EXPECT_NEAR(first.ImagePt.y, -2, 1e-9);
    EXPECT_NEAR(first.WorldPt.y, 2, 1e-9);
  }
}

}  // namespace
}  // namespace VelumoLib
