// Extending polyline ends by a length and up to boundaries.
#include "curve_fixture.h"

namespace Dravio::testing {
namespace {

const Pts kBar = {{0, 0}, {10, 0}};
// Has an inner vertex, which the two-point bar lacks, to show that only the ends may move.
const Pts kL = {{0, 0}, {10, 0}, {10, 5}};

// Boundary stays null through the value initialization, so the length alone decides the result.
// Extra flags are combined with CAD_EXTEND_BY_LENGTH.
CADExtendOneEntityParms ByLength(double length, uint32_t flags, T_POINT2D pick = {}) {
  CADExtendOneEntityParms p{};
  p.Length = length;
  p.Flags = CAD_EXTEND_BY_LENGTH | flags;
  p.PickPt = pick;
  return p;
}

struct LengthCase {
  const char* name;
  double length;
  uint32_t flags;
  T_POINT2D pick;
  unsigned index;
  T_POINT2D to;
};

class ExtendByLengthTest : public CurveTest, public ::testing::WithParamInterface<LengthCase> {};

// The new position is checked twice, as reported in the parameters and as stored in the polyline,
// since either could be right without the other.
TEST_P(ExtendByLengthTest, MovesOneEnd) {
  const LengthCase& c = GetParam();
  EntityRef e = Poly(kBar);
  CADExtendOneEntityParms p = ByLength(c.length, c.flags, c.pick);
  changes.clear();
  EXPECT_EQ(e->Extend(&p), 1);
  EXPECT_EQ(p.VertexIndex, c.index);
  EXPECT_THAT(p.NewPos, NearPoint(c.to.x, c.to.y));
  T_POINT2D q;
  e->GetPoint(c.index, &q);
  EXPECT_THAT(q, NearPoint(c.to.x, c.to.y));
  EXPECT_FALSE(changes.empty());
}

// The bar is 10 long. Length 15 puts its last end at x = 15, while as an increment it gives 10 +
// 15 = 25. Without a pick the last end moves; the pick at (1, 0) is nearer to vertex 0, which goes
// to 10 - 15 = -5. Asking for the present length still answers 1 and reports a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendByLengthTest,
    ::testing::Values(LengthCase{"NewLength", 15, 0, {}, 1, {15, 0}},
                      LengthCase{"Increment", 15, CAD_EXTEND_INCREMENT, {}, 1, {25, 0}},
                      LengthCase{"Shorter", 5, 0, {}, 1, {5, 0}},
                      LengthCase{"PickedFirstEnd", 15, CAD_EXTEND_BY_PICK, {1, 0}, 0, {-5, 0}},
                      LengthCase{"NoChangeStillMoves", 10, 0, {}, 1, {10, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Z continues the end segment's slope, linear in the distance.
TEST_F(CurveTest, ExtendedEndContinuesZ) {
  // Z rises from 0 to 10 over a length of 10, so at length 15 the slope of 1 gives 15.
  EntityRef e = PolyZ(kBar, {0, 10});
  CADExtendOneEntityParms p = ByLength(15, 0);
  ASSERT_EQ(e->Extend(&p), 1);
  double z = 0;
  EXPECT_EQ(e->GetPointZ(1, &z), 0);
  EXPECT_DOUBLE_EQ(z, 15.0);
}

// The fields index and to are read only when answer is 1.
struct BoundaryCase {
  const char* name;
  Pts pts;
  unsigned type;
  Pts boundary;
  int answer;
  unsigned index;
  T_POINT2D to;
};

class ExtendToBoundaryTest : public CurveTest,
                             public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(ExtendToBoundaryTest, MovesTheNearestEnd) {
  const BoundaryCase& c = GetParam();
  EntityRef e = Poly(c.pts);
  EntityRef b = c.type == CAD_ENTITY_POLYLINE ? Poly(c.boundary) : Kind(c.type, c.boundary);
  CADExtendOneEntityParms p{};
  p.Boundary = b.get();
  // A marker position: a refused extension must leave NewPos as the caller set it.
  p.NewPos = {-7, -7};
  EXPECT_EQ(e->Extend(&p), c.answer);
  // Starts from the original vertices and replaces just the moved one, so the final comparison
  // also catches a change to another vertex or to the vertex count.
  Pts expected = c.pts;
  if (c.answer == 1) {
    expected[c.index] = c.to;
    EXPECT_EQ(p.VertexIndex, c.index);
    EXPECT_THAT(p.NewPos, NearPoint(c.to.x, c.to.y));
  } else {
    EXPECT_THAT(p.NewPos, NearPoint(-7, -7));
  }
  EXPECT_THAT(Points(e.get()), PointsAre(expected));
}

// A line boundary counts only beyond an end, so one crossing the bar at x = 5 moves nothing. A
// point pulls the nearest end onto itself even off the bar's line, as with (15, 3). The circle has
// centre (20, 0) and radius 5 and meets the bar's line at 15 and 25; the nearer crossing is taken.
// With three vertices the first end may move onto the last one, because the inner vertex keeps the
// shape from collapsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendToBoundaryTest,
    ::testing::Values(
        BoundaryCase{"Line", kBar, CAD_ENTITY_LINE, {{20, -1}, {20, 1}}, 1, 1, {20, 0}},
        BoundaryCase{
            "LineBehindFirstEnd", kBar, CAD_ENTITY_LINE, {{-3, -1}, {-3, 1}}, 1, 0, {-3, 0}},
        // The first side's line meets x = 20 beyond vertex 1, which is not
        // an end; the last side is parallel.
        BoundaryCase{"LineNotBeyondAnEnd", kL, CAD_ENTITY_LINE, {{20, -1}, {20, 1}}, 0, 0, {}},
        BoundaryCase{"LineBetweenTheEnds", kBar, CAD_ENTITY_LINE, {{5, -1}, {5, 1}}, 0, 0, {}},
        BoundaryCase{
            "TwoPointPolyline", kBar, CAD_ENTITY_POLYLINE, {{20, -1}, {20, 1}}, 1, 1, {20, 0}},
        BoundaryCase{
            "Polyline", kBar, CAD_ENTITY_POLYLINE, {{30, -5}, {20, -5}, {20, 5}}, 1, 1, {20, 0}},
        BoundaryCase{"Point", kBar, CAD_ENTITY_POINT, {{15, 3}}, 1, 1, {15, 3}},
        // The last end touches the point: moving the first one onto it would
        // collapse the polyline.
        BoundaryCase{"PointCollapsing", kBar, CAD_ENTITY_POINT, {{10, 0}}, 0, 0, {}},
        BoundaryCase{"PointTouchingLastOfThree", kL, CAD_ENTITY_POINT, {{10, 5}}, 1, 0, {10, 5}},
        BoundaryCase{"Circle", kBar, CAD_ENTITY_CIRCLE, {{20, 0}, {25, 0}}, 1, 1, {15, 0}},
        BoundaryCase{"Arc", kBar, CAD_ENTITY_ARC, {{20, -5}, {20, 5}, {25, 0}}, 1, 1, {15, 0}},
        // The circle crosses the first side's line nearer to vertex 1, an
        // inner vertex: only ends move, so nothing does.
        BoundaryCase{"CircleNearInnerVertex", kL, CAD_ENTITY_CIRCLE, {{7, 0}, {8, 0}}, 0, 0, {}},
        BoundaryCase{"Text", kBar, CAD_ENTITY_TEXT, {}, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Seen {
  ICADEntity* entity = nullptr;
  // The bar has only vertices 0 and 1, so 99 left in place means that the callback never ran.
  unsigned index = 99;
  T_POINT2D from{}, to{};
};

// The user value carries the address of a Seen, which must outlive the Extend call. Extend goes on
// with the move after the 0 returned here.
int Watch(ICADEntity** e, uint32_t index, const T_POINT2D* from, const T_POINT2D* to,
          uintptr_t user) {
  auto* seen = reinterpret_cast<Seen*>(user);
  seen->entity = *e;
  seen->index = index;
  seen->from = *from;
  seen->to = *to;
  return 0;
}

TEST_F(CurveTest, CallbackAndPickPointSeeTheMove) {
  EntityRef e = Poly(kBar);
  EntityRef line = Kind(CAD_ENTITY_LINE, {{20, -1}, {20, 1}});
  Seen seen;
  CADExtendOneEntityParms p{};
  p.Boundary = line.get();
  p.Flags = CAD_EXTEND_BY_PICK;
  p.PickPt = {9, 0};
  p.Callback = &Watch;
  p.User = reinterpret_cast<uintptr_t>(&seen);
  ASSERT_EQ(e->Extend(&p), 1);
  // The callback receives the real entity, which need not be the same pointer as the one the test
  // holds, hence the cast before comparing.
  EXPECT_EQ(seen.entity, e->CastToRealEntity());
  EXPECT_EQ(seen.index, 1u);
  EXPECT_THAT(seen.from, NearPoint(10, 0));
  EXPECT_THAT(seen.to, NearPoint(20, 0));
  // Extend overwrites the pick point with the old position of the moved end, so a caller reusing
  // the parameters has to set it again, as is done below.
  EXPECT_THAT(p.PickPt, NearPoint(10, 0));
  // Picked near the first end, which the line cannot reach from there.
  EntityRef f = Poly(kBar);
  p.PickPt = {1, 0};
  EXPECT_EQ(f->Extend(&p), 0);
  EXPECT_THAT(Points(f.get()), PointsAre(kBar));
}

// Refusals answer 0 and change nothing: a closed polyline, a single vertex, null parameters,
// neither a boundary nor a length, the polyline as its own boundary, and two coinciding vertices,
// which give no direction to extend in.
TEST_F(CurveTest, ExtendRefusals) {
  EntityRef closed = Poly(kL, true);
  CADExtendOneEntityParms p = ByLength(15, 0);
  EXPECT_EQ(closed->Extend(&p), 0);
  EntityRef single = Poly({{1, 1}});
  EXPECT_EQ(single->Extend(&p), 0);
  EntityRef bar = Poly(kBar);
  EXPECT_EQ(bar->Extend(nullptr), 0);
  CADExtendOneEntityParms q{};
  EXPECT_EQ(bar->Extend(&q), 0);
  q.Boundary = bar.get();
  EXPECT_EQ(bar->Extend(&q), 0);
  EntityRef dot = Poly({{1, 1}, {1, 1}});
  EXPECT_EQ(dot->Extend(&p), 0);
  EXPECT_THAT(Points(bar.get()), PointsAre(kBar));
  EXPECT_THAT(Points(closed.get()), PointsAre(kL));
}

}  // namespace
}  // namespace Dravio::testing
