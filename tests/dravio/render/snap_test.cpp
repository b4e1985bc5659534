/*
 * Checks point snapping by building small drawings, running searches through FindSnap and
 * comparing the results with answers worked out by hand. Request owns the buffers of one search,
 * and its Get ties them together, so a test fills a request, passes Get to the search and reads
 * the results back from the same object. A table of single-entity cases covers the geometry; the
 * tests after it cover ordering, filters, buffer limits, Z values and projection onto ortho
 * directions. The last fixture fills a random drawing and requires a search through the index to
 * match a walk over an explicit entity list, also after entities were edited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "dravio/render/snap_search.h"
#include "dravio/render/std_entity_snapper.h"
#include "platform/tabrex/tabrex.h"
#include "snap_fixture.h"

namespace Dravio::testing {
namespace {

constexpr double kPi = std::numbers::pi;
// Slack for coordinates that went through trigonometry or a projection. Values that are stored and
// handed back unchanged are compared with EXPECT_EQ instead.
constexpr double kEps = 1e-9;

// Takes the angle in degrees, counterclockwise from the x axis, about the origin: Polar(10, 45) is
// about (7.07, 7.07).
T_POINT2D Polar(double r, double deg) {
  return {r * std::cos(deg * kPi / 180), r * std::sin(deg * kPi / 180)};
}

// A request with its own buffers.
struct Request {
  // The position of a mode in this vector is what a result reports as ModeIndex.
  std::vector<CADSnapEnableEntry> entries;
  // Element 0 is the cursor, with its points left empty because the position travels in
  // elems.Cursor. The first reference added therefore has index 1, the value the tests expect in
  // KnownIndex.
  std::vector<CADSnapKnownElement> known{{CAD_SNAP_KE_CURSOR, {}, {}}};
  CADSnapEnableParms enable{};
  CADSnapKnownElems elems{};
  // Raw room for the results header followed by its array, both reached through Results(). It must
  // not be resized once a pointer into it has been handed out.
  std::vector<CADSnapResult> storage;
  CADFindSnapParms parms{};

  // The buffer gets one element more than the capacity, which leaves room for the header in front
  // of the results. Its elements start out zeroed, and Capacity is written into that buffer, so
  // storage has to be sized before the body runs. MaxResults and Capacity start equal; a test that
  // wants them to differ changes one afterwards.
  Request(std::vector<CADSnapEnableEntry> e, T_POINT2D cursor, double tol, uint32_t capacity = 8)
      : entries(std::move(e)), storage(capacity + 1) {
    elems.Cursor = cursor;
    enable.Tolerance = tol;
    parms.MaxResults = capacity;
    Results()->Capacity = capacity;
  }
  void RefPoint(T_POINT2D p) { known.push_back({CAD_SNAP_KE_REFPOINT, p, {}}); }
  void RefLine(T_POINT2D a, T_POINT2D b) { known.push_back({CAD_SNAP_KE_REFLINE, a, b}); }
  CADSnapResults* Results() { return reinterpret_cast<CADSnapResults*>(storage.data()); }
  CADSnapResult& At(unsigned i) { return Results()->Results[i]; }
  // Links the pointers and counts afresh on each call, so it must be called again after a
  // reference was added or the request was copied; a copy would otherwise still point into its
  // source. It also puts Size and EnableParms back if a test spoiled them. MaxResults,
  // OnlySelected, UseList, EntityList and the buffer's Capacity are left alone, so settings made
  // on them survive.
  CADFindSnapParms* Get() {
    enable.Count = static_cast<uint32_t>(entries.size());
    enable.Entries = entries.data();
    elems.Count = static_cast<uint32_t>(known.size());
    elems.Elements = known.data();
    parms.Size = sizeof parms;
    parms.KnownElems = &elems;
    parms.EnableParms = &enable;
    parms.Results = Results();
    return &parms;
  }
};

class SnapTest : public SnapDrawingTest {
 protected:
  EntityRef Make(unsigned short kind, const std::vector<T_POINT2D>& pts, bool closed = false,
                 const std::vector<unsigned char>& types = {}) {
    return Add(kind, pts, closed, types);
  }
};

// One entity, one mode: the point found and its info field.
struct SnapCase {
  // Becomes part of the generated test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  unsigned short kind;
  std::vector<T_POINT2D> pts;
  bool closed;
  // The one mode enabled for the search, and also the code expected in the result.
  uint32_t mode;
  T_POINT2D cursor;
  // For a middle this bounds the distance to the entity, not to the point found. In LineMiddle the
  // midpoint (5, 0) is about 1.118 from the cursor (4, 0.5), more than the tolerance of 1, yet it
  // is found because the line itself is 0.5 away.
  double tol;
  // When false, the test checks for an empty result and ignores the point and info fields.
  bool found;
  T_POINT2D point{};
  // In the rows below this is the vertex index for a node and the quadrant's number for a
  // quadrant; the other modes that find a point expect 0.
  int info = 0;
  // Adds ref as a reference point to the request. The perpendicular rows need it, since the foot
  // is dropped from that point and not from the cursor.
  bool hasRef = false;
  T_POINT2D ref{};
  std::vector<unsigned char> types{};  // of a complex polyline's vertices
};

// Found by googletest through the argument's namespace, so it must stay in the same one as
// SnapCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SnapCase& c, std::ostream* os) {
  *os << c.name;
}

class SnapCaseTest : public SnapTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapCaseTest, FindsThePointOfTheKindsRule) {
  const SnapCase& c = GetParam();
  EntityRef e = Make(c.kind, c.pts, c.closed, c.types);
  // Priority and options are both 0: with a single mode there is nothing to rank, and extension
  // crossings stay off.
  Request req({{c.mode, 0, 0}}, c.cursor, c.tol);
  if (c.hasRef) req.RefPoint(c.ref);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  // Nothing found is still a successful search: the return value is 0 and Count is 0. The checks
  // below would read a result that does not exist, hence the early return.
  if (!c.found) {
    EXPECT_EQ(req.Results()->Count, 0u);
    return;
  }
  // One entity gives one result even when several of its points qualify. In LineEndTie both ends
  // lie within the tolerance of 100.
  ASSERT_EQ(req.Results()->Count, 1u);
  const CADSnapResult& r = req.At(0);
  EXPECT_EQ(r.Code, c.mode);
  EXPECT_NEAR(r.Point.x, c.point.x, kEps);
  EXPECT_NEAR(r.Point.y, c.point.y, kEps);
  // Dist2 is the squared distance from the cursor to the point found, not to the entity. For
  // LineEndTie that is 5 * 5 + 0.5 * 0.5 = 25.25.
  const double dx = c.point.x - c.cursor.x, dy = c.point.y - c.cursor.y;
  EXPECT_NEAR(r.Dist2, dx * dx + dy * dy, kEps);
  EXPECT_EQ(r.Info, c.info);
  CADEntityRuntimeID_Dummy* id = nullptr;
  e->GetID(&id);
  EXPECT_EQ(r.EntityID, id);
  // A result found with a reference point names that element, which RefPoint placed right behind
  // the cursor element; otherwise the index stays 0.
  EXPECT_EQ(r.KnownIndex, c.hasRef ? 1u : 0u);
}

const std::vector<T_POINT2D> kLine{{0, 0}, {10, 0}};
// Corners run counterclockwise, and the side from (0, 10) back to (0, 0) is not stored. The open
// and closed polyline rows probe that side at (0.3, 5) to tell whether it exists.
const std::vector<T_POINT2D> kSq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// Centre, then a point on the circle, so the radius is 10. The centre can be found from less than
// half of that: a cursor 4 away finds it, while one exactly 5 away does not.
const std::vector<T_POINT2D> kCircle{{0, 0}, {10, 0}};
// Start, end, a point on it: a quarter circle about the origin.
const std::vector<T_POINT2D> kArc{{10, 0}, {0, 10}, Polar(10, 45)};
// An upper half circle about the origin (radius 5) from its left end
// through its top, then a straight side down.
const std::vector<T_POINT2D> kCpx{{-5, 0}, {0, 5}, {5, 0}, {5, -5}};
// One type per vertex of kCpx. The 1 marks the middle vertex of an arc, so vertices 0 to 2 form
// the half circle and vertices 2 and 3 the straight side.
const std::vector<unsigned char> kCpxTypes{0, 1, 0, 0};
// Control points on a line: the curve is that line.
const std::vector<T_POINT2D> kFlatSpline{{0, 0}, {5, 0}, {10, 0}};
// Its corner at (10, 0) tells control points from curve points: node and middle are expected on
// the control polygon, at (10, 0) and (10, 5).
const std::vector<T_POINT2D> kBentSpline{{0, 0}, {10, 0}, {10, 10}};
// A raster image of 100 x 100 pixels at the identity: corners 0 and 99.
const std::vector<T_POINT2D> kNoPoints{};

// Several rows come in pairs that pin a limit. The arc's centre, about 0.707 from the cursor, is
// found with a tolerance of 0.3 but not with 0.2, so its reach exceeds the tolerance yet depends
// on it. With the reference at the centre, a circle turns 33 degrees into 35, while an arc turns
// 37 into 30 and not 35, so the arc's step is coarser. In LinePerpendicularOutside the foot would
// be (20, 0), past the line's end at 10, so nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SnapCaseTest,
    ::testing::Values(
        // A cursor midway between the ends takes the second end.
        SnapCase{"LineEndTie",
                 CAD_ENTITY_LINE,
                 kLine,
                 false,
                 CAD_SNAP_END,
                 {5, 0.5},
                 100,
                 true,
                 {10, 0},
                 0},
        SnapCase{
            "LineNode", CAD_ENTITY_LINE, kLine, false, CAD_SNAP_NODE, {1, 0.5}, 4, true, {0, 0}, 0},
        SnapCase{"LineNodeSecond",
                 CAD_ENTITY_LINE,
                 kLine,
                 false,
                 CAD_SNAP_NODE,
                 {9, 0.5},
                 4,
                 true,
                 {10, 0},
                 1},
        SnapCase{"LineMiddle",
                 CAD_ENTITY_LINE,
                 kLine,
                 false,
                 CAD_SNAP_MIDDLE,
                 {4, 0.5},
                 1,
                 true,
                 {5, 0},
                 0},
        SnapCase{"LineNearest",
                 CAD_ENTITY_LINE,
                 kLine,
                 false,
                 CAD_SNAP_NEAREST,
                 {3, 0.5},
                 1,
                 true,
                 {3, 0},
                 0},
        SnapCase{"LineFar", CAD_ENTITY_LINE, kLine, false, CAD_SNAP_NEAREST, {3, 2}, 1, false},
        SnapCase{"LinePerpendicular",
                 CAD_ENTITY_LINE,
                 kLine,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {4.2, 0.3},
                 1,
                 true,
                 {4, 0},
                 0,
                 true,
                 {4, 7}},
        SnapCase{"LinePerpendicularOutside",
                 CAD_ENTITY_LINE,
                 kLine,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {9.5, 0.2},
                 1,
                 false,
                 {},
                 0,
                 true,
                 {20, 5}},
        SnapCase{
            "LineNoQuadrant", CAD_ENTITY_LINE, kLine, false, CAD_SNAP_QUADRANT, {0, 0}, 1, false},
        SnapCase{
            "TextEnd", CAD_ENTITY_TEXT, kLine, false, CAD_SNAP_END, {9, 0.5}, 4, true, {10, 0}, 0},
        SnapCase{"TextNoPerpendicular",
                 CAD_ENTITY_TEXT,
                 kLine,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {4.2, 0.3},
                 1,
                 false,
                 {},
                 0,
                 true,
                 {4, 7}},
        // The last side of an open polyline is also visited backwards.
        SnapCase{"OpenPolylineLastSideNode",
                 CAD_ENTITY_POLYLINE,
                 {{0, 0}, {10, 0}, {10, 10}},
                 false,
                 CAD_SNAP_NODE,
                 {10.2, 9},
                 2,
                 true,
                 {10, 10},
                 2},
        SnapCase{"ClosedPolylineClosingSide",
                 CAD_ENTITY_POLYLINE,
                 kSq,
                 true,
                 CAD_SNAP_NEAREST,
                 {0.3, 5},
                 1,
                 true,
                 {0, 5},
                 0},
        SnapCase{"OpenPolylineNoClosingSide",
                 CAD_ENTITY_POLYLINE,
                 kSq,
                 false,
                 CAD_SNAP_NEAREST,
                 {0.3, 5},
                 1,
                 false},
        SnapCase{"PolylinePerpendicular",
                 CAD_ENTITY_POLYLINE,
                 kSq,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {10.2, 3.1},
                 1,
                 true,
                 {10, 3},
                 0,
                 true,
                 {-5, 3}},
        SnapCase{"RectMiddle",
                 CAD_ENTITY_RECT,
                 kSq,
                 false,
                 CAD_SNAP_MIDDLE,
                 {10.5, 4},
                 1,
                 true,
                 {10, 5},
                 0},
        SnapCase{"RectNodeCorner",
                 CAD_ENTITY_RECT,
                 kSq,
                 false,
                 CAD_SNAP_NODE,
                 {9.8, 10.1},
                 1,
                 true,
                 {10, 10},
                 2},
        SnapCase{"SquareNodeLastSide",
                 CAD_ENTITY_SQUARE,
                 kSq,
                 false,
                 CAD_SNAP_NODE,
                 {0.1, 9.5},
                 1,
                 true,
                 {0, 10},
                 3},
        // Quadrant 0 is the bottom of a circle but the top of an arc.
        SnapCase{"CircleQuadrantBottom",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_QUADRANT,
                 {0.3, -9.8},
                 1,
                 true,
                 {0, -10},
                 0},
        SnapCase{"CircleQuadrantRight",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_QUADRANT,
                 {9.9, 0.3},
                 1,
                 true,
                 {10, 0},
                 3},
        // Half the radius away, whatever the tolerance.
        SnapCase{"CircleCentreWide",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_CENTRE,
                 {4, 0},
                 1e-6,
                 true,
                 {0, 0},
                 0},
        SnapCase{"CircleCentreTooFar",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_CENTRE,
                 {5, 0},
                 1e-6,
                 false},
        SnapCase{"CircleNearest",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_NEAREST,
                 {0, 10.5},
                 1,
                 true,
                 {0, 10},
                 0},
        SnapCase{"CirclePerpendicular",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {-9.9, 0.1},
                 1,
                 true,
                 {-10, 0},
                 0,
                 true,
                 {20, 0}},
        // From the centre: the cursor's direction in 5-degree steps.
        SnapCase{"CirclePerpendicularFromCentre",
                 CAD_ENTITY_CIRCLE,
                 kCircle,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 Polar(10, 33),
                 1,
                 true,
                 Polar(10, 35),
                 0,
                 true,
                 {0, 0}},
        SnapCase{"ArcQuadrantTop",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_QUADRANT,
                 {0.2, 9.9},
                 1,
                 true,
                 {0, 10},
                 0},
        SnapCase{"ArcQuadrantRight",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_QUADRANT,
                 {9.9, 0.2},
                 1,
                 true,
                 {10, 0},
                 3},
        SnapCase{"ArcCentre",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_CENTRE,
                 {0.5, 0.5},
                 0.3,
                 true,
                 {0, 0},
                 0},
        SnapCase{"ArcCentreNarrow",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_CENTRE,
                 {0.5, 0.5},
                 0.2,
                 false},
        SnapCase{"ArcEndStart",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_END,
                 {9.9, 1},
                 1,
                 true,
                 {10, 0},
                 0},
        SnapCase{"ArcMiddle",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_MIDDLE,
                 {7, 7.2},
                 1,
                 true,
                 Polar(10, 45),
                 0},
        SnapCase{"ArcNearestOutsideSweep",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_NEAREST,
                 {-10, 0.5},
                 1,
                 false},
        SnapCase{"ArcPerpendicularFromCentre",
                 CAD_ENTITY_ARC,
                 kArc,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 Polar(10, 37),
                 1,
                 true,
                 Polar(10, 30),
                 0,
                 true,
                 {0, 0}},
        SnapCase{"PointNode",
                 CAD_ENTITY_POINT,
                 {{5, 5}},
                 false,
                 CAD_SNAP_NODE,
                 {5.5, 5},
                 1,
                 true,
                 {5, 5},
                 0},
        SnapCase{"PointNearest",
                 CAD_ENTITY_POINT,
                 {{5, 5}},
                 false,
                 CAD_SNAP_NEAREST,
                 {5.5, 5},
                 1,
                 true,
                 {5, 5},
                 0},
        SnapCase{"PointNoPerpendicular",
                 CAD_ENTITY_POINT,
                 {{5, 5}},
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {5.5, 5},
                 1,
                 false,
                 {},
                 0,
                 true,
                 {0, 0}},
        SnapCase{"XLineFarAlong",
                 CAD_ENTITY_XLINE,
                 {{0, 0}, {1, 0}},
                 false,
                 CAD_SNAP_NEAREST,
                 {500, 0.5},
                 1,
                 true,
                 {500, 0},
                 0},
        SnapCase{"XLinePerpendicular",
                 CAD_ENTITY_XLINE,
                 {{0, 0}, {1, 0}},
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {-40, 0.5},
                 1,
                 true,
                 {-40, 0},
                 0,
                 true,
                 {-40, 9}},
        // Complex polylines: the arc's start, middle and end vertices.
        SnapCase{"CpxArcNodeMiddleVertex",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_NODE,
                 {0.2, 5.1},
                 1,
                 true,
                 {0, 5},
                 1,
                 false,
                 {},
                 kCpxTypes},
        SnapCase{"CpxArcEndNearestVertex",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_END,
                 {3.6, 3.4},
                 1,
                 true,
                 {5, 0},
                 0,
                 false,
                 {},
                 kCpxTypes},
        SnapCase{"CpxArcMiddleOfTheArc",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_MIDDLE,
                 {3.6, 3.4},
                 1,
                 true,
                 {0, 5},
                 0,
                 false,
                 {},
                 kCpxTypes},
        SnapCase{"CpxStraightSideNode",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_NODE,
                 {5.2, -4.5},
                 1,
                 true,
                 {5, -5},
                 3,
                 false,
                 {},
                 kCpxTypes},
        // Off the arc, near its chord: nothing.
        SnapCase{"CpxChordIsNoArc",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_END,
                 {-2.5, 2.5},
                 0.5,
                 false,
                 {},
                 0,
                 false,
                 {},
                 kCpxTypes},
        SnapCase{"CpxNoNearest",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_NEAREST,
                 {0, 5.1},
                 1,
                 false,
                 {},
                 0,
                 false,
                 {},
                 kCpxTypes},
        SnapCase{"CpxNoPerpendicular",
                 CAD_ENTITY_COMPLEX_PLINE,
                 kCpx,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {5.1, -2},
                 1,
                 false,
                 {},
                 0,
                 true,
                 {10, -2},
                 kCpxTypes},
        // Splines: nearest and perpendicular on the curve, the rest on the
        // control polygon.
        SnapCase{"SplineNearestOnCurve",
                 CAD_ENTITY_SPLINE,
                 kFlatSpline,
                 false,
                 CAD_SNAP_NEAREST,
                 {3.3, 0.4},
                 1,
                 true,
                 {3.3, 0},
                 0},
        SnapCase{"SplinePerpendicular",
                 CAD_ENTITY_SPLINE,
                 kFlatSpline,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {4.2, 0.3},
                 1,
                 true,
                 {4, 0},
                 0,
                 true,
                 {4, 7}},
        SnapCase{"SplineNodeIsAControlPoint",
                 CAD_ENTITY_SPLINE,
                 kBentSpline,
                 false,
                 CAD_SNAP_NODE,
                 {9.8, 0.3},
                 1,
                 true,
                 {10, 0},
                 1},
        SnapCase{"SplineMiddleOfControlSide",
                 CAD_ENTITY_SPLINE,
                 kBentSpline,
                 false,
                 CAD_SNAP_MIDDLE,
                 {10.3, 4},
                 1,
                 true,
                 {10, 5},
                 0},
        SnapCase{"SplineNoCentre",
                 CAD_ENTITY_SPLINE,
                 kBentSpline,
                 false,
                 CAD_SNAP_CENTRE,
                 {5, 5},
                 100,
                 false},
        // Hatches: the boundary path as a closed ring.
        SnapCase{"HatchNodeOfClosingSide",
                 CAD_ENTITY_HATCH,
                 kSq,
                 false,
                 CAD_SNAP_NODE,
                 {0.1, 9.5},
                 1,
                 true,
                 {0, 10},
                 3},
        SnapCase{"HatchMiddleOfClosingSide",
                 CAD_ENTITY_HATCH,
                 kSq,
                 false,
                 CAD_SNAP_MIDDLE,
                 {0.3, 4},
                 1,
                 true,
                 {0, 5},
                 0},
        SnapCase{"HatchNearest",
                 CAD_ENTITY_HATCH,
                 kSq,
                 false,
                 CAD_SNAP_NEAREST,
                 {6, 10.2},
                 1,
                 true,
                 {6, 10},
                 0},
        SnapCase{"HatchPerpendicular",
                 CAD_ENTITY_HATCH,
                 kSq,
                 false,
                 CAD_SNAP_PERPENDICULAR,
                 {10.2, 3.1},
                 1,
                 true,
                 {10, 3},
                 0,
                 true,
                 {-5, 3}},
        SnapCase{
            "HatchNoQuadrant", CAD_ENTITY_HATCH, kSq, false, CAD_SNAP_QUADRANT, {0, 0}, 100, false},
        // Raster images: corners and sides from the picture's placement.
        SnapCase{"ImageNodeCorner",
                 CAD_ENTITY_IMAGE,
                 kNoPoints,
                 false,
                 CAD_SNAP_NODE,
                 {98.5, 99.2},
                 1,
                 true,
                 {99, 99},
                 2},
        SnapCase{"ImageEndCorner",
                 CAD_ENTITY_IMAGE,
                 kNoPoints,
                 false,
                 CAD_SNAP_END,
                 {0.3, 1},
                 2,
                 true,
                 {0, 0},
                 0},
        SnapCase{"ImageNoMiddle",
                 CAD_ENTITY_IMAGE,
                 kNoPoints,
                 false,
                 CAD_SNAP_MIDDLE,
                 {50, 0.2},
                 1,
                 false},
        SnapCase{"ImageNoNearest",
                 CAD_ENTITY_IMAGE,
                 kNoPoints,
                 false,
                 CAD_SNAP_NEAREST,
                 {50, 0.2},
                 1,
                 false},
        SnapCase{"TriangleNoHandle",
                 CAD_ENTITY_TRIANGLE,
                 {{0, 0}, {10, 0}, {5, 5}},
                 false,
                 CAD_SNAP_HANDLE,
                 {0, 0},
                 1,
                 false},
        SnapCase{"TriangleNothing",
                 CAD_ENTITY_TRIANGLE,
                 {{0, 0}, {10, 0}, {5, 5}},
                 false,
                 CAD_SNAP_END,
                 {0, 0},
                 1,
                 false}),
    [](const ::testing::TestParamInfo<SnapCase>& i) { return std::string(i.param.name); });

// The expected grip number is looked up by position and not written down, so the test does not
// depend on the order in which a line numbers its grips.
TEST_F(SnapTest, HandleIsTheNearestGrip) {
  EntityRef e = Make(CAD_ENTITY_LINE, kLine);
  unsigned n = 0;
  ASSERT_EQ(e->GetNumHandles(&n), 0);
  int expected = -1;
  for (unsigned i = 0; i < n; ++i) {
    CADEntityHandleInfo h{};
    // The size is filled in before the call, as for the request's own parameter block.
    h.Size = sizeof h;
    ASSERT_EQ(e->GetHandleInfo(i, &h), 0);
    // Exact comparison works here because 10 and 0 are stored without rounding. Should two grips
    // share the spot, the later one would be expected.
    if (h.Pos.x == 10 && h.Pos.y == 0) expected = static_cast<int>(i);
    // Paired with each successful GetHandleInfo, once the position has been read.
    e->ReleaseHandleInfo(&h);
  }
  // Stops here if no grip sits on the line's end; otherwise -1 would be compared with the result's
  // Info below.
  ASSERT_GE(expected, 0);
  Request req({{CAD_SNAP_HANDLE, 0, 0}}, {9.8, 0.1}, 1);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 1u);
  EXPECT_EQ(req.At(0).Info, expected);
  EXPECT_EQ(double(req.At(0).Point.x), 10);
}

// Z along a segment of a polyline with Z per point grows with the distance.
TEST_F(SnapTest, PolylineZIsLinearInDistance) {
  EntityRef e = Make(CAD_ENTITY_POLYLINE, kLine);
  // Cleared before the points get their own heights, so that the polyline takes its Z from its
  // vertices.
  Rec(e.get())->Flags &= ~CADEF_ZALLOWED;
  ASSERT_EQ(e->SetPointZ(0, 0.0), 0);
  ASSERT_EQ(e->SetPointZ(1, 10.0), 0);
  // Written straight into the record, with a value that cannot be mistaken for an interpolated Z.
  // The result has to carry it unchanged beside the computed height.
  Rec(e.get())->ZElevation = 3;
  // The nearest point is (2.5, 0), a quarter of the way along a side of length 10 whose Z runs
  // from 0 to 10, which gives 2.5.
  Request req({{CAD_SNAP_NEAREST, 0, 0}}, {2.5, 0.2}, 1);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 1u);
  EXPECT_NEAR(req.At(0).Z, 2.5, kEps);
  EXPECT_EQ(req.At(0).ZElevation, 3);

  // The midpoint lies half way along the same side, so its Z is 5. This request is kept for a
  // second search below.
  Request mid({{CAD_SNAP_MIDDLE, 0, 0}}, {4, 0.2}, 1);
  ASSERT_EQ(drawing->FindSnap(mid.Get()), 0);
  EXPECT_NEAR(mid.At(0).Z, 5, kEps);
  // A vertex without its own Z leaves both fields 0.
  ASSERT_EQ(e->SetPointNoZ(1), 0);
  // The same buffer still holds Z 5 from the search before, so the zeros expected below must be
  // written by this search and not merely left in place.
  ASSERT_EQ(drawing->FindSnap(mid.Get()), 0);
  EXPECT_EQ(mid.At(0).Z, 0);
  EXPECT_EQ(mid.At(0).ZElevation, 0);
}

// Each step spoils one thing and restores the one before it, so that every 10 can be put down to a
// single cause.
TEST_F(SnapTest, MalformedRequestsAnswer10) {
  Request req({{CAD_SNAP_END, 0, 0}}, {0, 0}, 1);
  EXPECT_EQ(drawing->FindSnap(nullptr), 10);
  CADFindSnapParms* p = req.Get();
  p->Size = 32;
  EXPECT_EQ(drawing->FindSnap(p), 10);
  // Get writes the proper Size again, which leaves the zero capacity as the only fault in the next
  // call.
  p = req.Get();
  req.Results()->Capacity = 0;
  EXPECT_EQ(drawing->FindSnap(p), 10);
  req.Results()->Capacity = 8;
  // Get must not be called after this, since it would link EnableParms again. The capacity was put
  // back first for the same reason as above.
  p->EnableParms = nullptr;
  EXPECT_EQ(drawing->FindSnap(p), 10);
}

// Distances within a sixteenth of the aperture are a tie.
TEST_F(SnapTest, NearTieGoesToThePriority) {
  EntityRef line = Make(CAD_ENTITY_LINE, {{-1, 0}, {1, 0}});
  EntityRef point = Make(CAD_ENTITY_POINT, {{0.05, 0}});
  // With a tolerance of 2 a sixteenth is 0.125. The line's middle is at distance 0 and the point
  // at 0.05, so they tie, and priority 0 beats -1000: the larger number wins.
  Request req({{CAD_SNAP_MIDDLE, -1000, 0}, {CAD_SNAP_NODE, 0, 0}}, {0, 0}, 2);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 2u);
  EXPECT_EQ(req.At(0).Code, CAD_SNAP_NODE);
  EXPECT_EQ(req.At(0).ModeIndex, 1u);
  EXPECT_EQ(req.At(1).Code, CAD_SNAP_MIDDLE);
  // The tie affects the order alone; the distance reported stays the exact one.
  EXPECT_EQ(req.At(1).Dist2, 0);
}

// A centre found half a radius away is farther than the tolerance: the near
// point comes first.
TEST_F(SnapTest, FarResultsSortBehindNearOnes) {
  EntityRef circle = Make(CAD_ENTITY_CIRCLE, {{0, 0}, {10, 0}});
  EntityRef point = Make(CAD_ENTITY_POINT, {{4, 0.5}});
  // The centre is 4 from the cursor, within half the radius of 10 but outside the tolerance of 1.
  // The point is 0.5 away. The centre is listed first among the modes, so mode order cannot
  // explain the expected result.
  Request req({{CAD_SNAP_CENTRE, 0, 0}, {CAD_SNAP_NODE, 0, 0}}, {4, 0}, 1);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 2u);
  EXPECT_EQ(req.At(0).Code, CAD_SNAP_NODE);
  EXPECT_EQ(req.At(1).Code, CAD_SNAP_CENTRE);
}

// Whichever mode comes first, the point nearest the cursor is the entity's
// only result; a mode of higher priority does not win from farther away.
TEST_F(SnapTest, NearestModeIsTheEntitysOnlyResult) {
  EntityRef line = Make(CAD_ENTITY_LINE, kLine);
  // At (9.9, 0.1) the end is about 0.14 away and the middle about 4.9; at (5.1, 0.1) it is the
  // other way round. The third row gives the far end a priority of 500 and still expects the
  // middle. The second and fourth rows differ in the order of the modes, which may change
  // ModeIndex but not the point.
  const struct {
    std::vector<CADSnapEnableEntry> modes;
    T_POINT2D cursor;
    uint32_t code, modeIndex;
  } rows[] = {
      {{{CAD_SNAP_MIDDLE, 0, 0}, {CAD_SNAP_END, 0, 0}}, {9.9, 0.1}, CAD_SNAP_END, 1},
      {{{CAD_SNAP_END, 0, 0}, {CAD_SNAP_MIDDLE, 0, 0}}, {5.1, 0.1}, CAD_SNAP_MIDDLE, 1},
      {{{CAD_SNAP_END, 500, 0}, {CAD_SNAP_MIDDLE, 0, 0}}, {5.1, 0.1}, CAD_SNAP_MIDDLE, 1},
      {{{CAD_SNAP_MIDDLE, 0, 0}, {CAD_SNAP_END, 0, 0}}, {5.1, 0.1}, CAD_SNAP_MIDDLE, 0},
  };
  for (const auto& row : rows) {
    // A new request for each row, so no result of the row before can stand in for a missing one.
    Request req(row.modes, row.cursor, 1);
    ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
    ASSERT_EQ(req.Results()->Count, 1u);
    EXPECT_EQ(req.At(0).Code, row.code);
    EXPECT_EQ(req.At(0).ModeIndex, row.modeIndex);
  }
}

TEST_F(SnapTest, HiddenLayerAndSelectionFilter) {
  AddLayers(1);
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  CADLayerSettings off = NamedLayer(u"Off", 0);
  unsigned index = 0;
  ASSERT_EQ(layers->AddLayer(&off, &index), 0);
  // Lies exactly under the cursor and would come first if its layer were not hidden. The other
  // point, 0.1 away on a visible layer, has to be the single result.
  EntityRef a = Make(CAD_ENTITY_POINT, {{0, 0}});
  ASSERT_EQ(a->SetLayerIndex(index), 0);
  EntityRef b = Make(CAD_ENTITY_POINT, {{0.1, 0}});
  ASSERT_EQ(b->SetLayerIndex(0), 0);
  Request req({{CAD_SNAP_NODE, 0, 0}}, {0, 0}, 1);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 1u);
  EXPECT_EQ(double(req.At(0).Point.x), 0.1);
  // Get leaves this setting alone, so it holds for both searches that follow. Nothing is selected
  // yet, so the first must bring Count down from the 1 left in the buffer to 0; selecting the
  // visible point then brings it back.
  req.parms.OnlySelected = 1;
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  EXPECT_EQ(req.Results()->Count, 0u);
  ASSERT_EQ(b->Select(0, 1), 0);
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  EXPECT_EQ(req.Results()->Count, 1u);
}

TEST_F(SnapTest, UseListWalksOnlyTheGivenList) {
  EntityRef a = Make(CAD_ENTITY_POINT, {{0, 0}});
  Request req({{CAD_SNAP_NODE, 0, 0}}, {0, 0}, 1);
  // EntityList stays null, so there is nothing to walk. The point under the cursor must not be
  // found, which shows that the search does not fall back on the drawing.
  req.parms.UseList = 1;
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  EXPECT_EQ(req.Results()->Count, 0u);
}

// A MaxResults larger than the buffer never writes past it.
TEST_F(SnapTest, ResultsBoundedByCapacity) {
  for (int i = 0; i < 4; ++i) Make(CAD_ENTITY_POINT, {{0.1 * i, 0}});
  // Four points lie within the tolerance of 1, at 0, 0.1, 0.2 and 0.3, but there is room for two
  // results. The ortho mode and its reference point would ask for one more place in front.
  Request req({{CAD_SNAP_NODE, 0, 0}, {CAD_SNAP_ORTHO_90, 0, 0}}, {0, 0}, 1, 2);
  req.RefPoint({-5, 0});
  // Set after the constructor, which made it equal to the capacity. The smaller of the two limits
  // has to hold.
  req.parms.MaxResults = 10;
  // A marker in the spare last element of the three. It must still be there after the search, or a
  // result was written beyond the second.
  req.storage[2].Code = 0xDEAD;
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  EXPECT_EQ(req.Results()->Count, 2u);
  EXPECT_EQ(req.storage[2].Code, 0xDEADu);
  // Full: no ortho result in front.
  EXPECT_EQ(req.At(0).Code, CAD_SNAP_NODE);
}

TEST_F(SnapTest, OrthoAloneProjectsTheCursor) {
  // The direction from the origin to (10, 1) is about 5.7 degrees, which rounds to 0 in 90-degree
  // steps. Projecting the cursor onto that direction gives (10, 0).
  Request req({{CAD_SNAP_ORTHO_90, 0, 0}}, {10, 1}, 1);
  req.RefPoint({0, 0});
  // Planted so that the zero expected below proves the search writes Z even when no entity
  // supplies one.
  req.At(0).Z = 77;
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 1u);
  const CADSnapResult& r = req.At(0);
  EXPECT_EQ(r.Code, CAD_SNAP_ORTHO_90);
  // With no entity result to project, Info is -1 and the entity is null; the cursor itself was
  // projected.
  EXPECT_EQ(r.Info, -1);
  EXPECT_EQ(r.EntityID, nullptr);
  EXPECT_NEAR(r.Point.x, 10, kEps);
  EXPECT_NEAR(r.Point.y, 0, kEps);
  EXPECT_EQ(r.Z, 0);
  EXPECT_EQ(r.KnownIndex, 1u);
  // Measured from the reference point to the cursor before projection: about 10.05, not the 10 of
  // the projected point.
  EXPECT_NEAR(r.Ortho.RefDistance, std::hypot(10, 1), kEps);
  EXPECT_EQ(r.Ortho.SnapAngle, 0);
}

// 100 degrees over a 180-degree step rounds to 1: 90 + 180 degrees.
TEST_F(SnapTest, VerticalOrthoRoundsToTheNearestStep) {
  const T_POINT2D cursor = Polar(10, 100);
  Request req({{CAD_SNAP_ORTHO_V, 0, 0}}, cursor, 1);
  req.RefPoint({0, 0});
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  const CADSnapResult& r = req.At(0);
  // 270 degrees is reported as -90. The cursor lies opposite that direction, but it is projected
  // onto the whole line, not a half line, so the point stays above the origin at the cursor's
  // height, about 9.85.
  EXPECT_NEAR(r.Ortho.SnapAngle, -kPi / 2, kEps);
  EXPECT_NEAR(r.Point.x, 0, kEps);
  EXPECT_NEAR(r.Point.y, cursor.y, kEps);
}

// A cursor below the reference line's direction rounds down, not up.
TEST_F(SnapTest, OrthoBelowReferenceLineRoundsDown) {
  // The cursor is at 20 degrees and the line at 100, a difference of -80. Over 90 that is about
  // -0.89, which must round to -1; adding a half and cutting towards zero would give 0 and snap
  // along the line itself.
  Request req({{CAD_SNAP_ORTHO_90, 0, 0}}, Polar(10, 20), 1);
  req.RefLine({0, 0}, Polar(1, 100));
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  const CADSnapResult& r = req.At(0);
  // The chosen direction is 100 - 90 = 10 degrees. The cursor is 10 degrees off it, so its
  // projection lies 10 * cos(10 degrees) from the origin.
  const T_POINT2D expected = Polar(10 * std::cos(10 * kPi / 180), 10);
  EXPECT_NEAR(r.Point.x, expected.x, 1e-9);
  EXPECT_NEAR(r.Point.y, expected.y, 1e-9);
  // The base is the reference line's own direction, and SnapAngle is the turn relative to it, not
  // an absolute direction.
  EXPECT_NEAR(r.Ortho.BaseAngle, 100 * kPi / 180, kEps);
  EXPECT_NEAR(r.Ortho.SnapAngle, -kPi / 2, kEps);
}

TEST_F(SnapTest, OrthoInFrontProjectsTheBestEntityResult) {
  EntityRef line = Make(CAD_ENTITY_LINE, {{10, 0.5}, {20, 0.5}});
  ASSERT_EQ(line->SetZ(4), 0);
  // The line's start (10, 0.5) is 0.2 from the cursor. Seen from the origin it lies at about 2.9
  // degrees, which rounds to 0 in 45-degree steps, so its projection is (10, 0).
  Request req({{CAD_SNAP_END, 0, 0}, {CAD_SNAP_ORTHO_45, 0, 0}}, {10, 0.3}, 1);
  req.RefPoint({0, 0});
  ASSERT_EQ(drawing->FindSnap(req.Get()), 0);
  ASSERT_EQ(req.Results()->Count, 2u);
  EXPECT_EQ(req.At(0).Code, CAD_SNAP_ORTHO_45);
  // The place of the projected entity result, which moved back to index 1 when the ortho result
  // went in front. Its Z of 4 is passed on as well.
  EXPECT_EQ(req.At(0).Info, 1);
  EXPECT_NEAR(req.At(0).Point.x, 10, kEps);
  EXPECT_NEAR(req.At(0).Point.y, 0, kEps);
  EXPECT_EQ(req.At(0).Z, 4);
  EXPECT_EQ(req.At(1).Code, CAD_SNAP_END);
  EXPECT_EQ(double(req.At(1).Point.y), 0.5);
}

TEST(StdEntitySnapper, EnabledAndKnownLookups) {
  auto s = Fondix::StdRef<ICADStdEntitySnapperImp>::Adopt(new ICADStdEntitySnapperImp);
  const CADSnapEnableEntry e[] = {{CAD_SNAP_END, 0, 0}, {CAD_SNAP_ORTHO_H, 0, 0}};
  CADSnapEnableParms en{};
  en.Count = 2;
  en.Entries = e;
  uint32_t index = 0;
  // These lookups return 0 for a hit, 1 for a miss and 10 for a bad argument. The index is the
  // position in the caller's array.
  EXPECT_EQ(s->CheckSnapEnabled(CAD_SNAP_ORTHO_H, &en, &index), 0);
  EXPECT_EQ(index, 1u);
  // Exact codes only: plain 0xC00 is not 0xC01.
  EXPECT_EQ(s->CheckSnapEnabled(CAD_SNAP_ORTHO_90, &en, &index), 1);
  // A miss overwrites the 1 left by the hit before, so an old index cannot be taken for an answer.
  EXPECT_EQ(index, UINT32_MAX);
  EXPECT_EQ(s->CheckSnapEnabled(CAD_SNAP_END, nullptr, &index), 10);
  const CADSnapKnownElement k[] = {{CAD_SNAP_KE_CURSOR, {}, {}},
                                   {CAD_SNAP_KE_REFPOINT, {1, 2}, {}}};
  CADSnapKnownElems known{{0, 0}, 2, k};
  const CADSnapKnownElement* out = nullptr;
  EXPECT_EQ(s->GetKElent(&known, CAD_SNAP_KE_REFPOINT, &out, &index), 0);
  // The pointer refers to the caller's own array, not to a copy, so it is valid no longer than
  // that array.
  EXPECT_EQ(out, &k[1]);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(s->GetKElent(&known, CAD_SNAP_KE_REFLINE, &out, &index), 1);
  // On a miss the output is cleared, though it still held the element found by the call before.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(s->GetKElent(&known, CAD_SNAP_KE_REFLINE, nullptr, &index), 10);
}

}  // namespace
}  // namespace Dravio::testing

namespace Dravio::testing {
namespace {

// A random drawing of every kind that snaps, with the same entities in a
// list for a full walk.
class SnapIndexTest : public SnapTest {
 protected:
  // Goes through the kinds in turn, so a count of 480 gives 40 of each of the twelve. Each entity
  // goes into the drawing, keep and the list in the same order, which the comparison of result
  // order relies on.
  void MakeDrawing(int count) {
    const unsigned short kinds[] = {
        CAD_ENTITY_LINE,   CAD_ENTITY_POLYLINE,      CAD_ENTITY_CIRCLE, CAD_ENTITY_ARC,
        CAD_ENTITY_POINT,  CAD_ENTITY_RECT,          CAD_ENTITY_XLINE,  CAD_ENTITY_TEXT,
        CAD_ENTITY_SPLINE, CAD_ENTITY_COMPLEX_PLINE, CAD_ENTITY_HATCH,  CAD_ENTITY_SQUARE};
    constexpr int kKinds = sizeof kinds / sizeof kinds[0];
    for (int i = 0; i < count; ++i) {
      const unsigned short kind = kinds[i % kKinds];
      // Values in braces are evaluated left to right, so x is drawn before y and the sequence of
      // random numbers is well defined.
      const T_POINT2D p{at(rng), at(rng)};
      std::vector<T_POINT2D> pts;
      std::vector<unsigned char> types;
      switch (kind) {
        case CAD_ENTITY_POINT:
          pts = {p};
          break;
        case CAD_ENTITY_ARC:
          // Start, end and a point between them, all at radius 5 about p: the offset (3, 4) has
          // length 5.
          pts = {{p.x + 5, p.y}, {p.x, p.y + 5}, {p.x + 3, p.y + 4}};
          break;
        case CAD_ENTITY_RECT:
        case CAD_ENTITY_SQUARE:
        case CAD_ENTITY_HATCH:
          pts = {p, {p.x + 6, p.y}, {p.x + 6, p.y + 6}, {p.x, p.y + 6}};
          break;
        case CAD_ENTITY_COMPLEX_PLINE:
          // An arc (its middle vertex of type 1) between straight sides.
          pts = {p, {p.x + 4, p.y}, {p.x + 7, p.y + 3}, {p.x + 4, p.y + 6}, {p.x + 1, p.y + 8}};
          types = {0, 0, 1, 0, 0};
          break;
        case CAD_ENTITY_POLYLINE:
        case CAD_ENTITY_SPLINE:
          for (int k = 0; k < 5; ++k) pts.push_back({p.x + off(rng), p.y + off(rng)});
          break;
        default:
          // Adding 7 to an offset of at least -6 keeps the second point at least 1 to the right of
          // the first, so no line, circle, construction line or text has coinciding points.
          pts = {p, {p.x + off(rng) + 7, p.y + off(rng)}};
          break;
      }
      // Against the cycle of twelve kinds, every sixteenth entity is in turn a polyline, a
      // rectangle and a complex polyline, so the closed flag reaches these three kinds.
      keep.push_back(Make(kind, pts, i % 16 == 1, types));
      all->Append(keep.back().get());
    }
  }

  // Random cursors: the search through the index and a walk over every
  // entity give the same results in the same order.
  unsigned Compare(uint32_t options, int trials) {
    std::vector<CADSnapEnableEntry> modes;
    // The priorities, code % 3, run from 0 to 2, so ties between modes of equal and of different
    // priority can both occur.
    for (uint32_t code :
         {CAD_SNAP_INTERSECTION, CAD_SNAP_END, CAD_SNAP_MIDDLE, CAD_SNAP_CENTRE, CAD_SNAP_QUADRANT,
          CAD_SNAP_NODE, CAD_SNAP_HANDLE, CAD_SNAP_PERPENDICULAR, CAD_SNAP_NEAREST})
      modes.push_back({code, static_cast<int32_t>(code % 3), options});
    unsigned found = 0;
    for (int trial = 0; trial < trials; ++trial) {
      Request indexed(modes, {at(rng), at(rng)}, 9.0, 6);
      indexed.RefPoint({at(rng), at(rng)});
      indexed.known.push_back({CAD_SNAP_KE_ENTITYLIST, {}, {}});
      Tabrex::IPtrList* list = all.get();
      // The list's address travels in the bytes of the element's first point. Copying the bytes
      // avoids reading the point as a pointer type, and it has to happen after the push_back that
      // created the element.
      std::memcpy(&indexed.known.back().P1, &list, sizeof list);
      // Copied before Get was called on either request, so both share the same cursor, references
      // and modes, and each links to its own buffers later.
      Request walked = indexed;
      walked.parms.UseList = 1;
      walked.parms.EntityList = all.get();
      EXPECT_EQ(drawing->FindSnap(indexed.Get()), 0);
      EXPECT_EQ(drawing->FindSnap(walked.Get()), 0);
      EXPECT_EQ(indexed.Results()->Count, walked.Results()->Count) << "trial " << trial;
      // If the counts differ, which is already reported above, the loop stops at the shorter list
      // and reads no slot that was not filled.
      const unsigned n = std::min(indexed.Results()->Count, walked.Results()->Count);
      found += n;
      for (unsigned i = 0; i < n; ++i) {
        EXPECT_EQ(indexed.At(i).EntityID, walked.At(i).EntityID) << "trial " << trial;
        EXPECT_EQ(indexed.At(i).Code, walked.At(i).Code);
        // Exact equality is intended: both ways must arrive at the same point of the same entity,
        // and a tolerance would hide a difference in the choice.
        EXPECT_EQ(double(indexed.At(i).Point.x), double(walked.At(i).Point.x));
        EXPECT_EQ(double(indexed.At(i).Point.y), double(walked.At(i).Point.y));
        EXPECT_EQ(indexed.At(i).Info, walked.At(i).Info);
      }
    }
    return found;
  }

  // The fixed seed makes a failing trial repeatable. Drawing, cursors and edits share this
  // generator, so one more draw anywhere changes everything after it.
  std::mt19937 rng{3};
  // Positions spread over a 200 by 200 area, and offsets keep most shapes within a few units of
  // their first point.
  std::uniform_real_distribution<double> at{0, 200}, off{-6, 6};
  Fondix::StdRef<Tabrex::IPtrList> all =
      Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
  std::vector<EntityRef> keep;
};

// The index hands back the candidates a full walk over the same entities
// would find, in the same order: the results are identical.
TEST_F(SnapIndexTest, IndexGivesTheResultsOfAFullWalk) {
  MakeDrawing(480);
  // The drawing is dense enough for the comparison to mean something.
  EXPECT_GT(Compare(0, 300), 100u);
}

// With extension crossings the lines and polyline ends far from the cursor
// take part too.
TEST_F(SnapIndexTest, ExtensionsGiveTheResultsOfAFullWalk) {
  MakeDrawing(480);
  EXPECT_GT(Compare(1, 300), 100u);
}

// Entities edited after the index was built are still found where they are
// now, not where they were.
TEST_F(SnapIndexTest, EditedEntitiesFollowTheirChanges) {
  MakeDrawing(240);
  // Searches once before anything is edited, so that the index exists and the changes below have
  // to reach it.
  Compare(1, 20);
  std::uniform_int_distribution<size_t> which(0, keep.size() - 1);
  for (int round = 0; round < 10; ++round) {
    // The same entity may be picked more than once, so edits can also pile up on one between two
    // searches.
    for (int k = 0; k < 5; ++k) {
      ICADEntity* e = keep[which(rng)].get();
      if (e->GetPtCount() == 0) continue;
      T_POINT2D p{};
      ASSERT_EQ(e->GetPoint(0, &p), 0);
      // Moves the first point by up to 30 in each direction while the other points are not set, so
      // an entity's extent can change and not just its position. That is well beyond the search
      // tolerance of 9, so an outdated index entry is likely to show.
      p = {p.x + off(rng) * 5, p.y + off(rng) * 5};
      // A square keeps its shape: it may refuse a lone corner.
      e->SetPoint(0, &p);
    }
    EXPECT_GE(Compare(1, 30), 0u);
  }
}

}  // namespace
}  // namespace Dravio::testing
