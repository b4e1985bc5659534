// Cutting polylines by points, segments, arcs, circles and entities.
#include "curve_fixture.h"

namespace Dravio::testing {
namespace {

using ::testing::ElementsAre;

const Pts kL = {{0, 0}, {10, 0}, {10, 10}};
const Pts kBox = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

struct TrimCase {
  const char* name;
  Pts pts;
  bool closed;
  CADShissorParms cut;  // Result is filled in by the test
  int answer;
  // In the order in which the cut hands them back, which the comparison relies on.
  std::vector<Pts> pieces;
};

class PolylineTrimTest : public CurveTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(PolylineTrimTest, MakesThePieces) {
  const TrimCase& c = GetParam();
  EntityRef e = Poly(c.pts, c.closed);
  // A copy, because the parameter is const and a cut may write to its parameters, as it does when
  // the cutter is an entity.
  CADShissorParms p = c.cut;
  p.Result = result.get();
  EXPECT_EQ(e->ApplyShissor(&p), c.answer);
  const std::vector<Pts> pieces = Pieces(result.get());
  // An assertion, since the loop below indexes the expected pieces by the actual count.
  ASSERT_EQ(pieces.size(), c.pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_THAT(pieces[i], PointsAre(c.pieces[i])) << i;
  for (unsigned i = 0; i < result->Count(); ++i) {
    void* id = nullptr;
    result->GetAt(i, &id);
    // CheckClosed answers 0 for open: pieces are open even when they come from a ring.
    EXPECT_EQ(P(ById(id).get())->CheckClosed(), 0);
  }
  // The cut polyline itself stays as it was.
  EXPECT_THAT(Points(e.get()), PointsAre(c.pts));
  EXPECT_EQ(P(e.get())->CheckClosed(), c.closed ? 1 : 0);
  // The cut polyline plus its pieces, so a leftover helper entity in the drawing would be noticed.
  EXPECT_EQ(drawing->GetEntityCount(), 1 + pieces.size());
}

// The points mean different things per mode. A segment uses a and b as its ends, a circle has its
// centre in a and its radius in b.x, and an arc takes start, end and a point between them.
CADShissorParms Mode(uint32_t mode, T_POINT2D a, T_POINT2D b = {}, T_POINT2D c = {}) {
  return {mode, a, b, c, nullptr};
}

// One cut splits an open chain in two but only opens a ring, giving a single piece that starts and
// ends at the cut. Two cuts split a ring into two pieces, the second running over the closing
// side. SegmentShort stops at y = 1 and 9, so it meets no side. A circle that merely touches a
// side does not cut it, and three collinear points make no arc. In ArcOnce the full circle would
// also cross at x = 3, but only 7 lies on the arc.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolylineTrimTest,
    ::testing::Values(
        TrimCase{"PointOpen",
                 kL,
                 false,
                 Mode(CAD_SHISSOR_POINT, {5, 0}),
                 1,
                 {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}, {10, 10}}}},
        TrimCase{"PointOff", kL, false, Mode(CAD_SHISSOR_POINT, {20, 20}), 0, {}},
        // Within the 0.001 tolerance the point itself is the cut point.
        TrimCase{"PointJustAbove",
                 kL,
                 false,
                 Mode(CAD_SHISSOR_POINT, {5, 0.0005}),
                 1,
                 {{{0, 0}, {5, 0.0005}}, {{5, 0.0005}, {10, 0}, {10, 10}}}},
        // At a vertex: no piece of zero length between the two cuts.
        TrimCase{"PointAtVertexOpen",
                 kL,
                 false,
                 Mode(CAD_SHISSOR_POINT, {10, 0}),
                 1,
                 {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}}},
        TrimCase{"PointAtVertexClosed",
                 kBox,
                 true,
                 Mode(CAD_SHISSOR_POINT, {10, 0}),
                 1,
                 {{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}}},
        TrimCase{"PointAtFirstVertexClosed",
                 kBox,
                 true,
                 Mode(CAD_SHISSOR_POINT, {0, 0}),
                 1,
                 {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
        TrimCase{"PointClosed",
                 kBox,
                 true,
                 Mode(CAD_SHISSOR_POINT, {5, 0}),
                 1,
                 {{{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}}}},
        // On the closing side the ring opens there too.
        TrimCase{"PointOnClosingSide",
                 kBox,
                 true,
                 Mode(CAD_SHISSOR_POINT, {0, 5}),
                 1,
                 {{{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}}},
        TrimCase{"SegmentClosedTwice",
                 kBox,
                 true,
                 Mode(CAD_SHISSOR_SEGMENT, {5, -5}, {5, 15}),
                 1,
                 {{{5, 0}, {10, 0}, {10, 10}, {5, 10}}, {{5, 10}, {0, 10}, {0, 0}, {5, 0}}}},
        TrimCase{"SegmentOpen",
                 kL,
                 false,
                 Mode(CAD_SHISSOR_SEGMENT, {5, 5}, {15, 5}),
                 1,
                 {{{0, 0}, {10, 0}, {10, 5}}, {{10, 5}, {10, 10}}}},
        TrimCase{"SegmentShort", kL, false, Mode(CAD_SHISSOR_SEGMENT, {5, 1}, {5, 9}), 0, {}},
        // The middle piece first, then the head and the tail.
        TrimCase{"CircleTwice",
                 {{0, 0}, {10, 0}},
                 false,
                 Mode(CAD_SHISSOR_CIRCLE, {5, 0}, {2, 0}),
                 1,
                 {{{3, 0}, {7, 0}}, {{0, 0}, {3, 0}}, {{7, 0}, {10, 0}}}},
        TrimCase{"CircleTangent", kL, false, Mode(CAD_SHISSOR_CIRCLE, {5, 2}, {2, 0}), 0, {}},
        TrimCase{
            "CircleTooSmall", kL, false, Mode(CAD_SHISSOR_CIRCLE, {5, 0}, {0.00005, 0}), 0, {}},
        // Start, end, between point: the right half of a circle about (5,0).
        TrimCase{"ArcOnce",
                 {{0, 0}, {10, 0}},
                 false,
                 Mode(CAD_SHISSOR_ARC, {5, -2}, {5, 2}, {7, 0}),
                 1,
                 {{{0, 0}, {7, 0}}, {{7, 0}, {10, 0}}}},
        TrimCase{"ArcCollinear", kL, false, Mode(CAD_SHISSOR_ARC, {0, 0}, {2, 0}, {1, 0}), 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Answer 2 means the request itself is unusable, as with null parameters or mode 5. Answer 0 means
// that nothing was cut, as with the polyline itself or a text as cutter.
TEST_F(CurveTest, TrimRefusals) {
  EntityRef e = Poly(kL);
  EXPECT_EQ(e->ApplyShissor(nullptr), 2);
  CADShissorParms p = Cut(5, {5, 0});
  EXPECT_EQ(e->ApplyShissor(&p), 2);
  p = CutBy(e.get());
  EXPECT_EQ(e->ApplyShissor(&p), 0);
  EntityRef text = New(CAD_ENTITY_TEXT);
  p = CutBy(text.get());
  EXPECT_EQ(e->ApplyShissor(&p), 0);
  EXPECT_EQ(result->Count(), 0u);
  // The polyline and the text: no refusal has left a piece in the drawing.
  EXPECT_EQ(drawing->GetEntityCount(), 2u);
}

TEST_F(CurveTest, PointCutterHandsOnAsPoint) {
  EntityRef e = Poly(kL);
  EntityRef point = New(CAD_ENTITY_POINT);
  const T_POINT2D at{10, 4};
  point->SetPoint(0, &at);
  CADShissorParms p = CutBy(point.get());
  EXPECT_EQ(e->ApplyShissor(&p), 1);
  // The cut rewrites the caller's parameters to the plain form of the cutter, here a point cut at
  // the point's position, so a parameter record should be built anew for each entity cutter.
  EXPECT_EQ(p.Mode, CAD_SHISSOR_POINT);
  EXPECT_THAT(p.Pt1, NearPoint(10, 4));
  EXPECT_THAT(Pieces(result.get()),
              ElementsAre(PointsAre({{0, 0}, {10, 0}, {10, 4}}), PointsAre({{10, 4}, {10, 10}})));
}

// Each cutter is turned into the matching geometric mode. The circle is given as its centre and a
// point on it, so (5, 0) and (7, 0) mean radius 2 and cuts at 3 and 7, which makes three pieces.
TEST_F(CurveTest, EntityCuttersOfEachKind) {
  struct Case {
    unsigned type;
    Pts pts;
    uint32_t mode;
    size_t pieces;
  };
  const Case cases[] = {
      {CAD_ENTITY_LINE, {{5, -1}, {5, 1}}, CAD_SHISSOR_SEGMENT, 2},
      {CAD_ENTITY_CIRCLE, {{5, 0}, {7, 0}}, CAD_SHISSOR_CIRCLE, 3},
      {CAD_ENTITY_ARC, {{5, -2}, {5, 2}, {7, 0}}, CAD_SHISSOR_ARC, 2},
  };
  for (const Case& c : cases) {
    EntityRef e = Poly({{0, 0}, {10, 0}});
    EntityRef cutter = Kind(c.type, c.pts);
    // The result list is shared by the cases and is emptied so that each count covers one cut
    // only.
    result->RemoveAll(0);
    CADShissorParms p = CutBy(cutter.get());
    EXPECT_EQ(e->ApplyShissor(&p), 1) << c.type;
    EXPECT_EQ(p.Mode, c.mode);
    EXPECT_EQ(result->Count(), c.pieces) << c.type;
  }
}

// A polyline cutter cuts segment by segment; pieces of one segment are
// cut by the later ones, and only the final pieces are handed back.
TEST_F(CurveTest, PolylineCutterCutsSegmentBySegment) {
  EntityRef e = Poly({{0, 0}, {10, 0}});
  EntityRef zigzag = Poly({{2, -1}, {3, 1}, {4, -1}});
  CADShissorParms p = CutBy(zigzag.get());
  // The first segment crosses y = 0 at x = 2.5 and leaves two pieces; the second crosses at 3.5
  // and splits the right one again, giving three.
  EXPECT_EQ(e->ApplyShissor(&p), 1);
  EXPECT_THAT(Pieces(result.get()),
              ElementsAre(PointsAre({{0, 0}, {2.5, 0}}), PointsAre({{2.5, 0}, {3.5, 0}}),
                          PointsAre({{3.5, 0}, {10, 0}})));
  // The two polylines and the three final pieces; the piece from 2.5 to 10, which was cut again,
  // must be gone.
  EXPECT_EQ(drawing->GetEntityCount(), 2u + 3u);
  EXPECT_THAT(Points(e.get()), PointsAre({{0, 0}, {10, 0}}));

  // A cutter that misses leaves no working copy behind.
  EntityRef far = Poly({{20, -1}, {21, 1}, {22, -1}});
  result->RemoveAll(0);
  p = CutBy(far.get());
  EXPECT_EQ(e->ApplyShissor(&p), 0);
  EXPECT_EQ(result->Count(), 0u);
  // The five entities from before plus the new cutter.
  EXPECT_EQ(drawing->GetEntityCount(), 6u);
}

// The cut at x = 2 lies a quarter of the way along the side, so its Z is 10 * 2 / 8 = 2.5, and the
// new end vertex holds it as a Z of its own.
TEST_F(CurveTest, CutPointsTakeInterpolatedZ) {
  EntityRef e = PolyZ({{0, 0}, {8, 0}}, {0, 10});
  CADShissorParms p = Cut(CAD_SHISSOR_POINT, {2, 0});
  ASSERT_EQ(e->ApplyShissor(&p), 1);
  void* id = nullptr;
  result->GetAt(0, &id);
  EntityRef head = ById(id);
  double z = -1;
  EXPECT_EQ(head->GetPointZ(1, &z), 0);
  EXPECT_DOUBLE_EQ(z, 2.5);
  EXPECT_EQ(head->PointHasZ(1), 0);
}

// The Z of a polyline held for the whole entity stays on every piece.
TEST_F(CurveTest, EntityZSurvivesTheCut) {
  EntityRef e = Poly(kL);
  e->SetZ(7.25);
  CADShissorParms p = Cut(CAD_SHISSOR_POINT, {5, 0});
  ASSERT_EQ(e->ApplyShissor(&p), 1);
  for (unsigned i = 0; i < result->Count(); ++i) {
    void* id = nullptr;
    result->GetAt(i, &id);
    EntityRef piece = ById(id);
    // HasZ answers 0 for yes, so this asks that the piece has a Z before its value is read.
    EXPECT_EQ(piece->HasZ(), 0);
    double z = 0;
    EXPECT_EQ(piece->GetZ(&z), 0);
    EXPECT_EQ(z, 7.25);
  }
}

}  // namespace
}  // namespace Dravio::testing
