/*
 * Checks the hit rules of the entity selector for picks at a point and for windows. Pick and
 * Window build the request, a fake shape entity supplies the record, and SelectEntity answers 0
 * for a hit, 1 for a miss or another number for an error. The table runs without a draw target,
 * since its kinds are decided from their points alone. Text is different: its box depends on the
 * target's text height, so those cases use a real drawing and a recording target.
 */
#include "dravio/render/std_entity_selector.h"

#include <gtest/gtest.h>

#include "dravio/model/drawing_fixture.h"
#include "fake_entities.h"
#include "test_targets.h"

namespace Dravio::testing {
namespace {

// Builds a pick request at one point. Zero initialisation leaves the fields not set here, such as
// Pt2, at zero.
CADSelectParams Pick(double x, double y, double tol, ICADDrawTarget* target = nullptr) {
  CADSelectParams p{};
  // The selector compares this field with the size it expects and answers 10 on a mismatch, so it
  // has to be filled in for each request.
  p.Size = sizeof p;
  p.DrawTarget = target;
  p.Mode = CAD_SELECT_PICK;
  p.Select = 1;
  p.Pt1 = {x, y};
  p.Tolerance = tol;
  return p;
}

// Starts from a pick and replaces the mode and second corner. The corners may come in either
// order: PointInWindow passes (6,6) and then (4,4) and still encloses (5,5).
CADSelectParams Window(double x1, double y1, double x2, double y2, double tol = 0.0,
                       ICADDrawTarget* target = nullptr) {
  CADSelectParams p = Pick(x1, y1, tol, target);
  p.Mode = 1;
  p.Pt2 = {x2, y2};
  return p;
}

struct HitCase {
  const char* name;
  unsigned short type;
  std::vector<T_POINT2D> pts;
  std::vector<unsigned char> types;
  uint32_t flags;
  CADSelectParams request;
  // The full answer of SelectEntity, so an error such as 2 for the degenerate arc fits here as
  // well as kHit and kMiss.
  int expected;
};

class SelectorCaseTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(SelectorCaseTest, FollowsTheKindsRule) {
  const HitCase& c = GetParam();
  CFakeShapeEntity e(c.type, c.pts, c.types, c.flags);
  auto selector =
      Fondix::StdRef<ICADStdEntitySelectorImp>::Adopt(new ICADStdEntitySelectorImp(nullptr));
  // SelectEntity takes a pointer to a modifiable request, while the test parameter is const, hence
  // the copy.
  CADSelectParams p = c.request;
  EXPECT_EQ(selector->SelectEntity(e.Rec(), &p), c.expected);
}

constexpr int kHit = 0, kMiss = 1;
// Corners in drawing order, so neighbours in the list are the sides and the last corner joins the
// first.
const std::vector<T_POINT2D> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

INSTANTIATE_TEST_SUITE_P(
    Kinds, SelectorCaseTest,
    ::testing::Values(
        HitCase{"PointNear", CAD_ENTITY_POINT, {{5, 5}}, {}, 0, Pick(5.5, 5, 1), kHit},
        HitCase{"PointAtTolerance", CAD_ENTITY_POINT, {{5, 5}}, {}, 0, Pick(6, 5, 1), kMiss},
        HitCase{"PointInWindow", CAD_ENTITY_POINT, {{5, 5}}, {}, 0, Window(6, 6, 4, 4), kHit},
        HitCase{"LineNear", CAD_ENTITY_LINE, {{0, 0}, {10, 0}}, {}, 0, Pick(5, 0.5, 1), kHit},
        // Beyond the end the box grown by the tolerance rejects the pick.
        HitCase{
            "LineBeyondEnd", CAD_ENTITY_LINE, {{0, 0}, {10, 0}}, {}, 0, Pick(11.5, 0, 1), kMiss},
        HitCase{"LineWindowNeedsBothEnds",
                CAD_ENTITY_LINE,
                {{0, 0}, {10, 0}},
                {},
                0,
                Window(-1, -1, 5, 1),
                kMiss},
        HitCase{
            "XLineFarAlong", CAD_ENTITY_XLINE, {{0, 0}, {1, 0}}, {}, 0, Pick(500, 0.5, 1), kHit},
        HitCase{"XLineNeverInWindow",
                CAD_ENTITY_XLINE,
                {{0, 0}, {1, 0}},
                {},
                0,
                Window(-9, -9, 9, 9),
                kMiss},
        HitCase{"RectInsideAwayFromSides", CAD_ENTITY_RECT, kSquare, {}, 0, Pick(5, 5, 1), kMiss},
        HitCase{"RectOnSide", CAD_ENTITY_RECT, kSquare, {}, 0, Pick(10.5, 5, 1), kHit},
        HitCase{"SquareWindow", CAD_ENTITY_SQUARE, kSquare, {}, 0, Window(0, 0, 10, 10), kHit},
        HitCase{"ImageSide", CAD_ENTITY_IMAGE, kSquare, {}, 0, Pick(5, 9.5, 1), kHit},
        HitCase{"TriangleInside",
                CAD_ENTITY_TRIANGLE,
                {{0, 0}, {10, 0}, {0, 10}},
                {},
                0,
                Pick(2, 2, 0),
                kHit},
        HitCase{"TriangleOutside",
                CAD_ENTITY_TRIANGLE,
                {{0, 0}, {10, 0}, {0, 10}},
                {},
                0,
                Pick(6, 6, 5),
                kMiss},
        HitCase{"TriangleWindowGrownByTolerance",
                CAD_ENTITY_TRIANGLE,
                {{0, 0}, {10, 0}, {0, 10}},
                {},
                0,
                Window(0.5, 0.5, 10, 10, 1),
                kHit},
        HitCase{"PolylineOfOneVertex", CAD_ENTITY_POLYLINE, {{0, 0}}, {}, 0, Pick(0, 0, 1), kMiss},
        HitCase{"OpenPolylineClosingSide",
                CAD_ENTITY_POLYLINE,
                {{0, 0}, {10, 0}, {10, 10}},
                {},
                0,
                Pick(5, 5, 1),
                kMiss},
        HitCase{"ClosedPolylineClosingSide",
                CAD_ENTITY_POLYLINE,
                {{0, 0}, {10, 0}, {10, 10}},
                {},
                CADEF_CLOSED,
                Pick(5, 5, 1),
                kHit},
        HitCase{"PolylineWindow",
                CAD_ENTITY_POLYLINE,
                {{0, 0}, {10, 0}, {10, 10}},
                {},
                0,
                Window(0, 0, 10, 10),
                kHit},
        HitCase{"CircleRim", CAD_ENTITY_CIRCLE, {{0, 0}, {5, 0}}, {}, 0, Pick(0, -5.5, 1), kHit},
        HitCase{"CircleCentre", CAD_ENTITY_CIRCLE, {{0, 0}, {5, 0}}, {}, 0, Pick(0, 0, 1), kMiss},
        // The second point straight right of the centre: a box of zero height.
        HitCase{"CircleFlatWindowBox",
                CAD_ENTITY_CIRCLE,
                {{0, 0}, {5, 0}},
                {},
                0,
                Window(-5, -0.1, 5, 0.1),
                kHit},
        HitCase{"ArcOnItsSpan",
                CAD_ENTITY_ARC,
                {{-5, 0}, {5, 0}, {0, 5}},
                {},
                0,
                Pick(0, 5.2, 0.5),
                kHit},
        HitCase{"ArcOffItsSpan",
                CAD_ENTITY_ARC,
                {{-5, 0}, {5, 0}, {0, 5}},
                {},
                0,
                Pick(0, -5, 0.5),
                kMiss},
        HitCase{"ArcEndsInEitherOrder",
                CAD_ENTITY_ARC,
                {{5, 0}, {-5, 0}, {0, 5}},
                {},
                0,
                Pick(3, 4, 0.5),
                kHit},
        // The ends coincide: the arc is a full circle opened at that point.
        HitCase{"ArcFullCircle",
                CAD_ENTITY_ARC,
                {{5, 0}, {5, 0}, {-5, 0}},
                {},
                0,
                Pick(0, -5, 0.5),
                kHit},
        HitCase{
            "DegenerateArc", CAD_ENTITY_ARC, {{0, 0}, {2, 0}, {1, 0}}, {}, 0, Pick(1, 0, 0.5), 2},
        HitCase{"ArcWindow",
                CAD_ENTITY_ARC,
                {{-5, 0}, {5, 0}, {0, 5}},
                {},
                0,
                Window(-5, -5, 5, 5),
                kHit},
        // Only the drawn sweep of the arc is hit, not the rest of its circle.
        HitCase{"ComplexArcOffItsSweep",
                CAD_ENTITY_COMPLEX_PLINE,
                {{-5, 0}, {0, 5}, {5, 0}},
                {0, 1, 0},
                0,
                Pick(0, -5, 0.5),
                kMiss},
        HitCase{"ComplexArcOnItsSweep",
                CAD_ENTITY_COMPLEX_PLINE,
                {{-5, 0}, {0, 5}, {5, 0}},
                {0, 1, 0},
                0,
                Pick(0, 5.2, 0.5),
                kHit},
        HitCase{"ComplexArcNotTheChord",
                CAD_ENTITY_COMPLEX_PLINE,
                {{-5, 0}, {0, 5}, {5, 0}},
                {0, 1, 0},
                0,
                Pick(-2.5, 2.5, 0.5),
                kMiss},
        HitCase{"ComplexStraight",
                CAD_ENTITY_COMPLEX_PLINE,
                {{0, 0}, {10, 0}},
                {0, 0},
                0,
                Pick(5, 0.2, 0.5),
                kHit},
        HitCase{"SplineOf2", CAD_ENTITY_SPLINE, {{0, 0}, {10, 0}}, {}, 0, Pick(5, 0.2, 0.5), kHit},
        HitCase{"SplineSampled",
                CAD_ENTITY_SPLINE,
                {{0, 0}, {10, 0}, {10, 10}},
                {},
                0,
                Pick(10.2, 5, 0.5),
                kHit},
        HitCase{"UnknownKind", CAD_ENTITY_BLOCK, {{0, 0}}, {}, 0, Pick(0, 0, 1), kMiss}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// A null record, a null request and a wrong size share the answer 10, which keeps a malformed call
// apart from a plain miss.
TEST(SelectorTest, RefusesBadRequests) {
  auto selector =
      Fondix::StdRef<ICADStdEntitySelectorImp>::Adopt(new ICADStdEntitySelectorImp(nullptr));
  CFakeShapeEntity e(CAD_ENTITY_POINT, {{0, 0}});
  CADSelectParams p = Pick(0, 0, 1);
  EXPECT_EQ(selector->SelectEntity(nullptr, &p), 10);
  EXPECT_EQ(selector->SelectEntity(e.Rec(), nullptr), 10);
  // A structure that holds doubles cannot have an odd size, so 89 is sure to mismatch.
  p.Size = 88 + 1;
  EXPECT_EQ(selector->SelectEntity(e.Rec(), &p), 10);
}

// An error from evaluating the curve is handed back unchanged as 30 instead of being reported as a
// miss. Once the evaluation works, the same pick lies on the first segment and hits.
TEST(SelectorTest, FailingSplineEvaluationIsAnswered) {
  auto selector =
      Fondix::StdRef<ICADStdEntitySelectorImp>::Adopt(new ICADStdEntitySelectorImp(nullptr));
  CFakeShapeEntity e(CAD_ENTITY_SPLINE, {{0, 0}, {10, 0}, {10, 10}});
  e.sampleAnswer = 30;
  CADSelectParams p = Pick(5, 0, 1);
  EXPECT_EQ(selector->SelectEntity(e.Rec(), &p), 30);
  e.sampleAnswer = 0;
  EXPECT_EQ(selector->SelectEntity(e.Rec(), &p), 0);
  // The selector asks for 64 steps, twice the 32 the renderer uses for drawing, so the two counts
  // are checked separately.
  EXPECT_EQ(e.lastSampleCount, 64u);
}

// Text needs an entity with real text data and the drawing's own selector, which the fake shapes
// do not provide.
class TextSelectTest : public DrawingTest {};

TEST_F(TextSelectTest, TextBoxComesFromTheDrawTarget) {
  auto text = New(CAD_ENTITY_TEXT);
  SetPoints(text.get(), {{0, 0}, {10, 0}});
  auto target = Fondix::StdRef<CRecordingTarget>::Adopt(new CRecordingTarget);
  // With the baseline from (0,0) to (10,0), this height makes the box run from 0 to 10 across and
  // from 0 to 2 up.
  target->textHeight = 2.0;
  ICADEntitySelector* selector = nullptr;
  ASSERT_EQ(drawing->GetEntitySelector(&selector), 0);
  // Takes over the reference returned through the out parameter, so it is released even when an
  // expectation fails.
  auto held = Fondix::StdRef<ICADEntitySelector>::Adopt(selector);
  // With tolerance 0.5 the window (0.5,0.5)-(10,2) grows to (0,0)-(10.5,2.5) and just encloses the
  // box. The last window starts at x = 1 with no tolerance, so the box's left edge at 0 sticks out
  // and it misses.
  struct Case {
    CADSelectParams p;
    int expected;
  } cases[] = {
      {Pick(5, 1, 0, target.get()), 0},  // inside the box
      {Pick(5, 3, 0, target.get()), 1},  // above it
      {Pick(5, 1, 0, nullptr), 1},       // no target: never hit
      {Window(-1, -1, 11, 3, 0, target.get()), 0},
      {Window(0.5, 0.5, 10, 2, 0.5, target.get()), 0},  // grown by the tolerance
      {Window(1, 0, 10, 2, 0, target.get()), 1},
  };
  // Iterates by reference without const because the request is passed as a modifiable pointer.
  for (auto& c : cases) EXPECT_EQ(selector->SelectEntity(Rec(text.get()), &c.p), c.expected);
}

}  // namespace
}  // namespace Dravio::testing
