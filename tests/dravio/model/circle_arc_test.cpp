// Circles and arcs: grips, boxes, offsets, values and cuts into arcs.
#include <cmath>

#include "curve_fixture.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/render/std_entity_selector.h"
#include "platform/kartex/circle2d.h"

namespace Dravio::testing {
namespace {

using ::testing::ElementsAre;

// The angle is in degrees, counter-clockwise from the x axis, and c shifts the centre: Polar(5,
// 135) is about (-3.54, 3.54).
T_POINT2D Polar(double r, double degrees, T_POINT2D c = {0, 0}) {
  const double a = degrees * Kartex::kPi / 180.0;
  return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

// Circle of radius 5 about the origin.
const Pts kCircle = {{0, 0}, {5, 0}};

class CircleArcTest : public CurveTest {
 protected:
  // Each arc piece: start, end, between; and its between point must lie
  // halfway along it.
  void ExpectHalfway(const Pts& arc) {
    // The check on the size comes first because arc[2] is read below. A failed ASSERT leaves only
    // this helper, and the calling test runs on.
    ASSERT_EQ(arc.size(), 3u);
    // Pieces hold start, end, between, but the constructor takes start, between, end; hence the
    // index order 0, 2, 1.
    Kartex::T_ARC3P2D a(arc[0], arc[2], arc[1]);
    ASSERT_TRUE(a.IsValid());
    // Halfway means that the angle run from the start to the between point equals the angle left
    // from there to the end.
    EXPECT_NEAR(a.CalcAngleFromStart(arc[2]), a.CalcAngleToEnd(arc[2]), 1e-9);
  }

  // Runs one pick at a point through a selector of its own and hands back its answer: 0 for a hit,
  // 1 for a miss, as the opened circle below shows. The curve may lie 0.01 away at most.
  int Pick(ICADEntity* e, T_POINT2D at) {
    auto selector =
        Fondix::StdRef<ICADStdEntitySelectorImp>::Adopt(new ICADStdEntitySelectorImp(nullptr));
    CADSelectParams p{};
    p.Size = sizeof p;
    p.Select = 1;
    p.Pt1 = at;
    p.Tolerance = 0.01;
    return selector->SelectEntity(Rec(e), &p);
  }
};

TEST_F(CircleArcTest, CircleGrips) {
  // The rim point is 3 and 4 away from the centre, so the radius is 5 and the grip at index 2
  // stands at (1 - 5, 1).
  EntityRef c = Kind(CAD_ENTITY_CIRCLE, {{1, 1}, {4, 5}});
  unsigned n = 0;
  EXPECT_EQ(c->GetNumHandles(&n), 0);
  EXPECT_EQ(n, 5u);
  CADEntityHandleInfo h{};
  h.Size = sizeof h;
  ASSERT_EQ(c->GetHandleInfo(2, &h), 0);
  EXPECT_THAT(h.Pos, NearPoint(-4, 1));
  EXPECT_EQ(h.Kind, 11u);
  EXPECT_EQ(h.Flags & (CADHF_NEXT1 | CADHF_NEXT2), 0);
  // Valid indices are 0 to 4; the first one past them answers 10.
  EXPECT_EQ(c->GetHandleInfo(5, &h), 10);
  // A rim grip sets the radius, the centre grip moves the circle.
  h.Pos = {1, 3};
  // h still describes the rim grip read at index 2. The dragged position itself becomes the stored
  // rim point, so the radius is now 2.
  EXPECT_EQ(c->HandleMoved(&h), 0);
  EXPECT_THAT(Points(c.get()), PointsAre({{1, 1}, {1, 3}}));
  ASSERT_EQ(c->GetHandleInfo(0, &h), 0);
  EXPECT_EQ(h.Kind, CAD_HANDLE_CENTRE);
  h.Pos = {11, 1};
  // Moving the centre by (10, 0) carries the rim point along, which keeps the radius of 2.
  EXPECT_EQ(c->HandleMoved(&h), 0);
  EXPECT_THAT(Points(c.get()), PointsAre({{11, 1}, {11, 3}}));
}

TEST_F(CircleArcTest, CircleStretchMovesOnlyAsAWhole) {
  EntityRef c = Kind(CAD_ENTITY_CIRCLE, kCircle);
  // The small window holds the centre but not the rim point (5, 0), so nothing moves, though the
  // answer is still 0. The big one holds both points and moves the circle, even though the outline
  // reaches out of it to x = -5.
  const T_POINT2D lo{-1, -1}, hi{1, 1}, d{3, 3}, big{10, 10};
  EXPECT_EQ(c->ApplyStretch(&lo, &hi, &d), 0);
  EXPECT_THAT(Points(c.get()), PointsAre(kCircle));
  EXPECT_EQ(c->ApplyStretch(&lo, &big, &d), 0);
  EXPECT_THAT(Points(c.get()), PointsAre({{3, 3}, {8, 3}}));
}

TEST_F(CircleArcTest, CircleOffset) {
  // With bySide 1, a carries the distance and b tells the side: 5 + 2 = 7 outside, 5 - 2 = 3
  // inside, and 5 - 7 = -2 past the centre. With bySide 0 the new rim passes through a and b is
  // left empty.
  struct Case {
    T_POINT2D a, b;
    int bySide;
    T_POINT2D rim;
  };
  const Case cases[] = {
      {{2, 0}, {9, 9}, 1, {7, 0}},
      {{2, 0}, {1, 0}, 1, {3, 0}},
      // Inside by more than the radius: the rim point passes the centre.
      {{7, 0}, {1, 0}, 1, {-2, 0}},
      {{0, 3}, {}, 0, {0, 3}},
  };
  for (const Case& k : cases) {
    EntityRef c = Kind(CAD_ENTITY_CIRCLE, kCircle);
    // Cleared after the circle is made, so that a change found below comes from ApplyOffset.
    changes.clear();
    EXPECT_EQ(c->ApplyOffset(&k.a, &k.b, k.bySide), 0);
    EXPECT_THAT(Points(c.get())[1], NearPoint(k.rim.x, k.rim.y));
    EXPECT_FALSE(changes.empty());
  }
}

TEST_F(CircleArcTest, CircleValuesAndBox) {
  EntityRef c = Kind(CAD_ENTITY_CIRCLE, {{0, 0}, {1, 0}});
  double v = 0;
  // Value 1 is the circumference and value 0 the area, here 2 pi and pi for radius 1.
  EXPECT_EQ(c->CalcValue(1, &v), 0);
  EXPECT_EQ(v, 6.283185307179586);
  EXPECT_EQ(c->CalcValue(0, &v), 0);
  EXPECT_DOUBLE_EQ(v, Kartex::kPi);
  EXPECT_EQ(c->CalcValue(3, &v), 10);
  // A refused kind also resets the output: v held pi from the call before.
  EXPECT_EQ(v, 0.0);
  EntityRef d = Kind(CAD_ENTITY_CIRCLE, {{2, 3}, {2, 5}});
  ASSERT_EQ(d->CalcBBox(), 0);
  const T_BBOX3D& box = Rec(d.get())->BBox;
  EXPECT_EQ(box.Min().x, 0);
  EXPECT_EQ(box.Max().x, 4);
  EXPECT_EQ(box.Min().y, 1);
  EXPECT_EQ(box.Max().y, 5);
  CADExtendOneEntityParms p{};
  EXPECT_EQ(d->Extend(&p), 0);
}

TEST_F(CircleArcTest, ArcBoxes) {
  // The between point picks the half. Both half circles have the same ends, yet one box reaches up
  // to y = 1 and the other down to y = -1. Three collinear points give the box of the segment.
  struct Case {
    Pts pts;
    T_POINT2D lo, hi;
  };
  const Case cases[] = {
      // Start, end, between.
      {{{1, 0}, {-1, 0}, {0, 1}}, {-1, 0}, {1, 1}},
      {{{1, 0}, {-1, 0}, {0, -1}}, {-1, -1}, {1, 0}},
      {{{0, 0}, {2, 0}, {1, 0}}, {0, 0}, {2, 0}},
      // A whole circle opened at (1, 0).
      {{{1, 0}, {1, 0}, {-1, 0}}, {-1, -1}, {1, 1}},
  };
  for (const Case& c : cases) {
    EntityRef a = Kind(CAD_ENTITY_ARC, c.pts);
    ASSERT_EQ(a->CalcBBox(), 0);
    T_POINT2D lo, hi;
    ASSERT_EQ(a->GetBBox2D(&lo, &hi), 0);
    EXPECT_THAT(lo, NearPoint(c.lo.x, c.lo.y));
    EXPECT_THAT(hi, NearPoint(c.hi.x, c.hi.y));
  }
}

TEST_F(CircleArcTest, ArcOffsetAndLength) {
  const Pts half = {{1, 0}, {-1, 0}, {0, 1}};
  const T_POINT2D grow{0.5, 0}, outside{3, 3}, inside{0, 0.2}, through{0, 2};
  EntityRef a = Kind(CAD_ENTITY_ARC, half);
  // The three offsets work on the same arc, each from the last one's result: radius 1 grows to
  // 1.5, shrinks back to 1, then goes through (0, 2) to 2. In the last call the inside point has
  // no effect, as bySide is 0.
  EXPECT_EQ(a->ApplyOffset(&grow, &outside, 1), 0);
  EXPECT_THAT(Points(a.get()), PointsAre({{1.5, 0}, {-1.5, 0}, {0, 1.5}}));
  EXPECT_EQ(a->ApplyOffset(&grow, &inside, 1), 0);
  EXPECT_THAT(Points(a.get()), PointsAre(half));
  EXPECT_EQ(a->ApplyOffset(&through, &inside, 0), 0);
  EXPECT_THAT(Points(a.get()), PointsAre({{2, 0}, {-2, 0}, {0, 2}}));
  EntityRef b = Kind(CAD_ENTITY_ARC, half);
  double v = 0;
  EXPECT_EQ(b->CalcValue(1, &v), 0);
  EXPECT_DOUBLE_EQ(v, Kartex::kPi);
  // An open arc has no area: the answer is 0 and so is the value.
  EXPECT_EQ(b->CalcValue(0, &v), 0);
  EXPECT_EQ(v, 0.0);
  // Collinear points: no circle to move to, the change is still sent.
  EntityRef flat = Kind(CAD_ENTITY_ARC, {{0, 0}, {2, 0}, {1, 0}});
  changes.clear();
  EXPECT_EQ(flat->ApplyOffset(&grow, &outside, 1), 0);
  EXPECT_THAT(Points(flat.get()), PointsAre({{0, 0}, {2, 0}, {1, 0}}));
  EXPECT_FALSE(changes.empty());
  CADExtendOneEntityParms p{};
  EXPECT_EQ(b->Extend(&p), 0);
  EXPECT_EQ(b->AddBoundaryToHatch(nullptr), 1);
}

TEST_F(CircleArcTest, ArcGrips) {
  EntityRef a = Kind(CAD_ENTITY_ARC, {{1, 0}, {-1, 0}, {0, 1}});
  CADEntityHandleInfo h{};
  h.Size = sizeof h;
  ASSERT_EQ(a->GetHandleInfo(1, &h), 0);
  EXPECT_EQ(h.Kind, 8u);
  // Grips are numbered like the stored points: 1 is the end, and its neighbours are the between
  // point at 2 and the start at 0.
  EXPECT_EQ(h.Next1Index, 2u);
  EXPECT_EQ(h.Next2Index, 0u);
  EXPECT_EQ(h.Next2Kind, 7u);
  h.Pos = {-1, 0.5};
  EXPECT_EQ(a->HandleMoved(&h), 0);
  EXPECT_THAT(Points(a.get())[1], NearPoint(-1, 0.5));
  // An arc has three points, so index 3 is refused with 10.
  h.Index = 3;
  EXPECT_EQ(a->HandleMoved(&h), 10);
}

// Circle cuts: the arcs each cut makes (start, end, between).
struct CircleCutCase {
  const char* name;
  // Result stays null in the table, because the list belongs to the fixture and exists only while
  // a test runs.
  CADShissorParms cut;
  int answer;
  std::vector<Pts> arcs;
};

// WithParamInterface adds the parameter to a fixture that already derives from a test class;
// TestWithParam would bring in a second one.
class CircleCutTest : public CircleArcTest, public ::testing::WithParamInterface<CircleCutCase> {};

TEST_P(CircleCutTest, MakesArcs) {
  const CircleCutCase& c = GetParam();
  EntityRef circle = Kind(CAD_ENTITY_CIRCLE, kCircle);
  // The parameter is const and shared, so the call gets a copy with the list filled in.
  CADShissorParms p = c.cut;
  p.Result = result.get();
  EXPECT_EQ(circle->ApplyShissor(&p), c.answer);
  const std::vector<Pts> arcs = Pieces(result.get());
  ASSERT_EQ(arcs.size(), c.arcs.size());
  for (size_t i = 0; i < arcs.size(); ++i) EXPECT_THAT(arcs[i], PointsAre(c.arcs[i])) << i;
  // A cut leaves its source circle as it was and adds the arcs beside it.
  EXPECT_THAT(Points(circle.get()), PointsAre(kCircle));
  // Only the circle and the final arcs stay in the drawing.
  EXPECT_EQ(drawing->GetEntityCount(), 1 + arcs.size());
}

// The points are read by mode: a alone for a point, a and b as the ends of a segment, a as centre
// and the length of b as radius for a circle, and start, end, between for an arc.
CADShissorParms Mode(uint32_t mode, T_POINT2D a, T_POINT2D b = {}, T_POINT2D c = {}) {
  return {mode, a, b, c, nullptr};
}

// A point cuts when it is within 0.001 of the rim, and the opened circle then passes through that
// point: radius 5.0009, not 5. One crossing gives a single arc whose start and end coincide, with
// the between point opposite. A segment cuts a circle only between its own ends, and one that
// merely touches it cuts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CircleCutTest,
    ::testing::Values(
        CircleCutCase{
            "PointOnRim", Mode(CAD_SHISSOR_POINT, {0, 5}), 1, {{{0, 5}, {0, 5}, {0, -5}}}},
        CircleCutCase{"PointWithinTolerance",
                      Mode(CAD_SHISSOR_POINT, {5.0009, 0}),
                      1,
                      {{{5.0009, 0}, {5.0009, 0}, {-5.0009, 0}}}},
        CircleCutCase{"PointBeyondTolerance", Mode(CAD_SHISSOR_POINT, {5.0011, 0}), 0, {}},
        CircleCutCase{"SegmentBeyondItsEnds", Mode(CAD_SHISSOR_SEGMENT, {-1, 0}, {1, 0}), 0, {}},
        CircleCutCase{"SegmentEndingInside",
                      Mode(CAD_SHISSOR_SEGMENT, {0, 0}, {10, 0}),
                      1,
                      {{{5, 0}, {5, 0}, {-5, 0}}}},
        // Through both crossings: the two halves, between points on the
        // diameter that bisects the crossings.
        CircleCutCase{"SegmentAcross",
                      Mode(CAD_SHISSOR_SEGMENT, {0, -10}, {0, 10}),
                      1,
                      {{{0, -5}, {0, 5}, {-5, 0}}, {{0, -5}, {0, 5}, {5, 0}}}},
        CircleCutCase{"TangentSegment", Mode(CAD_SHISSOR_SEGMENT, {-9, 5}, {9, 5}), 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A circle cut by another circle: cut at the first crossing, then the
// opened circle is cut at the second; two arcs remain.
TEST_F(CircleArcTest, CircleByCircleGivesTwoArcs) {
  EntityRef circle = Kind(CAD_ENTITY_CIRCLE, kCircle);
  // The cutter has its centre at (5, 5) and radius 5, so it meets the circle at (5, 0) and (0, 5).
  // A quarter and three quarters remain.
  CADShissorParms p = Cut(CAD_SHISSOR_CIRCLE, {5, 5}, {5, 0});
  EXPECT_EQ(circle->ApplyShissor(&p), 1);
  const std::vector<Pts> arcs = Pieces(result.get());
  ASSERT_EQ(arcs.size(), 2u);
  // The circle and two arcs: the opened circle made on the way is gone again.
  EXPECT_EQ(drawing->GetEntityCount(), 3u);
  for (const Pts& a : arcs) ExpectHalfway(a);
  // Their lengths add up to the circumference.
  double total = 0;
  for (unsigned i = 0; i < result->Count(); ++i) {
    void* id = nullptr;
    result->GetAt(i, &id);
    double len = 0;
    ById(id)->CalcValue(1, &len);
    total += len;
  }
  // Checks that the pieces neither overlap nor leave a gap: 2.5 pi + 7.5 pi = 10 pi.
  EXPECT_NEAR(total, Kartex::kTwoPi * 5, 1e-9);
}

TEST_F(CircleArcTest, OpenedCircleCanBeCutAgainAndPicked) {
  EntityRef circle = Kind(CAD_ENTITY_CIRCLE, kCircle);
  CADShissorParms p = Cut(CAD_SHISSOR_POINT, {5, 0});
  ASSERT_EQ(circle->ApplyShissor(&p), 1);
  void* id = nullptr;
  result->GetAt(0, &id);
  EntityRef opened = ById(id);
  // (0, 5) lies on the rim and is hit; (0, 4) is a full unit inside and is missed.
  EXPECT_EQ(Pick(opened.get(), {0, 5}), 0);
  EXPECT_EQ(Pick(opened.get(), {0, 4}), 1);
  double len = 0;
  opened->CalcValue(1, &len);
  // Equal start and end count as a whole turn here, not as an arc of length 0.
  EXPECT_NEAR(len, Kartex::kTwoPi * 5, 1e-9);
  // The opened circle runs counter-clockwise from (5, 0) round to it.
  result->RemoveAll(0);
  p = Cut(CAD_SHISSOR_POINT, {0, -5});
  ASSERT_EQ(opened->ApplyShissor(&p), 1);
  // The first piece runs 270 degrees from (5, 0), so its middle is at 135. The second covers the
  // remaining 90 up to 360, with its middle at 315, written as -45.
  EXPECT_THAT(Pieces(result.get()), ElementsAre(PointsAre({{5, 0}, {0, -5}, Polar(5, 135)}),
                                                PointsAre({{0, -5}, {5, 0}, Polar(5, -45)})));
}

TEST_F(CircleArcTest, CircleCutByEntities) {
  EntityRef circle = Kind(CAD_ENTITY_CIRCLE, kCircle);
  EntityRef point = New(CAD_ENTITY_POINT);
  const T_POINT2D at{-5, 0};
  point->SetPoint(0, &at);
  CADShissorParms p = CutBy(point.get());
  EXPECT_EQ(circle->ApplyShissor(&p), 1);
  // The call writes the mode it worked out from the cutting entity back into the parameters, so
  // they are built anew for each cut.
  EXPECT_EQ(p.Mode, CAD_SHISSOR_POINT);
  p = CutBy(circle.get());
  // A circle used as its own cutter gives no cut.
  EXPECT_EQ(circle->ApplyShissor(&p), 0);
  // A square around the centre crossing the rim eight times.
  EntityRef square = Poly({{-4, -4}, {4, -4}, {4, 4}, {-4, 4}}, true);
  result->RemoveAll(0);
  p = CutBy(square.get());
  EXPECT_EQ(circle->ApplyShissor(&p), 1);
  const std::vector<Pts> arcs = Pieces(result.get());
  EXPECT_EQ(arcs.size(), 8u);
  for (const Pts& a : arcs) ExpectHalfway(a);
  // The circle, the point, its opened arc, the square and the eight arcs.
  EXPECT_EQ(drawing->GetEntityCount(), 4u + 8u);
}

// Arc cuts at a point, across angle 0 in both running directions.
struct ArcPointCase {
  // The pieces are expected in running order, the first one starting at the arc's own start, and
  // both keep the arc's direction.
  const char* name;
  Pts arc;  // start, end, between
  T_POINT2D at;
  int answer;
  std::vector<Pts> pieces;
};

class ArcPointCutTest : public CircleArcTest, public ::testing::WithParamInterface<ArcPointCase> {};

TEST_P(ArcPointCutTest, TwoHalvesMeetAtThePoint) {
  const ArcPointCase& c = GetParam();
  EntityRef arc = Kind(CAD_ENTITY_ARC, c.arc);
  CADShissorParms p = Cut(CAD_SHISSOR_POINT, c.at);
  EXPECT_EQ(arc->ApplyShissor(&p), c.answer);
  const std::vector<Pts> pieces = Pieces(result.get());
  ASSERT_EQ(pieces.size(), c.pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_THAT(pieces[i], PointsAre(c.pieces[i])) << i;
    ExpectHalfway(pieces[i]);
  }
  // The source arc stays beside its pieces, and a cut that finds nothing adds no entity.
  EXPECT_EQ(drawing->GetEntityCount(), 1 + pieces.size());
}

// ClockwiseAcrossZero by numbers: from 60 down to 300 the arc sweeps 120 degrees. The cut at 30
// leaves 30 degrees with the middle at 45, and 90 degrees from 30 down to -60 with the middle at
// -15, which is 345. OffTheArc lies on the same circle but on the half the arc does not cover.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArcPointCutTest,
    ::testing::Values(ArcPointCase{"CounterClockwiseAcrossZero",
                                   {Polar(1, 300), Polar(1, 60), Polar(1, 0)},
                                   {1, 0},
                                   1,
                                   {{Polar(1, 300), {1, 0}, Polar(1, 330)},
                                    {{1, 0}, Polar(1, 60), Polar(1, 30)}}},
                      ArcPointCase{"ClockwiseAcrossZero",
                                   {Polar(1, 60), Polar(1, 300), Polar(1, 0)},
                                   Polar(1, 30),
                                   1,
                                   {{Polar(1, 60), Polar(1, 30), Polar(1, 45)},
                                    {Polar(1, 30), Polar(1, 300), Polar(1, 345)}}},
                      ArcPointCase{
                          "HalfCircleAtTop",
                          {{1, 0}, {-1, 0}, {0, 1}},
                          {0, 1},
                          1,
                          {{{1, 0}, {0, 1}, Polar(1, 45)}, {{0, 1}, {-1, 0}, Polar(1, 135)}}},
                      ArcPointCase{"OffTheArc", {{1, 0}, {-1, 0}, {0, 1}}, {0, -1}, 0, {}},
                      // An end cuts nothing: a piece would have no length.
                      ArcPointCase{"AtAnEnd", {{1, 0}, {-1, 0}, {0, 1}}, {1, 0}, 0, {}},
                      ArcPointCase{"CollinearArc", {{0, 0}, {2, 0}, {1, 0}}, {1, 0}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CircleArcTest, ArcCutsByLineArcAndCircle) {
  struct Case {
    CADShissorParms cut;
    size_t pieces;
  };
  const Pts upper = {{5, 0}, {-5, 0}, {0, 5}};
  // Unlike a circle, an arc is cut by the segment's whole line: y = 4 meets it at x = -3 and 3. A
  // cutting circle with b = (0, 0) has radius 0 and cuts nothing. The cutting arc's full circle
  // would meet the upper half twice, near (1.97, 4.60) and (-2.84, 4.12), but only the first point
  // lies on the arc itself, hence two pieces.
  const Case cases[] = {
      // The whole line cuts, not only the segment: two crossings.
      {Mode(CAD_SHISSOR_SEGMENT, {-1, 4}, {1, 4}), 3},
      {Mode(CAD_SHISSOR_SEGMENT, {0, -1}, {0, 1}), 2},
      {Mode(CAD_SHISSOR_SEGMENT, {-9, 9}, {9, 9}), 0},
      {Mode(CAD_SHISSOR_CIRCLE, {0, 5}, {2, 0}), 3},
      {Mode(CAD_SHISSOR_CIRCLE, {5, 0}, {2, 0}), 2},
      {Mode(CAD_SHISSOR_CIRCLE, {0, 5}, {0, 0}), 0},
      // Start, end, between: a vertical arc through the top.
      {Mode(CAD_SHISSOR_ARC, {1, 3}, {1, 7}, {2, 5}), 2},
  };
  for (const Case& c : cases) {
    result->RemoveAll(0);
    // Each case cuts a new arc, while earlier arcs and pieces stay in the drawing; the pieces are
    // therefore counted from the cleared result list.
    EntityRef arc = Kind(CAD_ENTITY_ARC, upper);
    CADShissorParms p = c.cut;
    p.Result = result.get();
    EXPECT_EQ(arc->ApplyShissor(&p), c.pieces ? 1 : 0) << c.cut.Mode;
    const std::vector<Pts> pieces = Pieces(result.get());
    EXPECT_EQ(pieces.size(), c.pieces) << c.cut.Mode;
    double total = 0;
    for (const Pts& a : pieces) {
      ExpectHalfway(a);
      total += Kartex::T_ARC3P2D(a[0], a[2], a[1]).CalcLength();
    }
    if (c.pieces) {
      // The pieces together must be as long as the half circle of radius 5. Without a cut there is
      // nothing to add up.
      EXPECT_NEAR(total, 5 * Kartex::kPi, 1e-9);
    }
  }
}

TEST_F(CircleArcTest, CutRefusals) {
  EntityRef circle = Kind(CAD_ENTITY_CIRCLE, kCircle);
  EntityRef arc = Kind(CAD_ENTITY_ARC, {{5, 0}, {-5, 0}, {0, 5}});
  for (ICADEntity* e : {circle.get(), arc.get()}) {
    // Answer 2 marks unusable parameters, as opposed to 0 for a cut that meets nothing.
    EXPECT_EQ(e->ApplyShissor(nullptr), 2);
    CADShissorParms p = Cut(7, {0, 5});
    EXPECT_EQ(e->ApplyShissor(&p), 2);
    // (0, 5) lies on both the circle and the arc, so this cut would succeed; only the null result
    // list makes it fail.
    p = Cut(CAD_SHISSOR_POINT, {0, 5});
    p.Result = nullptr;
    EXPECT_EQ(e->ApplyShissor(&p), 2);
  }
  // The refused calls left nothing behind: just the circle and the arc are in the drawing.
  EXPECT_EQ(drawing->GetEntityCount(), 2u);
}

}  // namespace
}  // namespace Dravio::testing
