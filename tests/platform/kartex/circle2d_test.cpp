/*
 * Checks circle and three-point arc geometry: construction, angles, length, extents and cuts with
 * lines, circles and other arcs. Arc cuts count just the circle's cut points that lie on the
 * sweep, so an arc can report one point where its circle has two. The order of the three points
 * matters: a circle is opened by two equal leading points, an arc by equal first and last points.
 */
#include "platform/kartex/circle2d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kartex {
namespace {

constexpr double kEps = 1e-9;
constexpr double kDeg = kPi / 180.0;

// Angles run counter-clockwise from the positive x axis. Values outside 0..360 work too, since
// cosine and sine repeat: -45 gives the same point as 315, up to rounding.
T_POINT2D Polar(const T_POINT2D& c, double r, double deg) {
  return {c.x + r * std::cos(deg * kDeg), c.y + r * std::sin(deg * kDeg)};
}

void ExpectPt(const T_POINT2D& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(Circle2D, ThroughThreePointsTable) {
  struct Case {
    const char* name;
    T_POINT2D p1, p2, p3;
    bool valid;
    T_POINT2D centre;
    double radius;
  };
  // At 2e6 the squared coordinates are about 4e12, where neighbouring doubles lie roughly 0.0005
  // apart, so a centre formula built on raw squares could not reach the 1e-9 demanded here. In the
  // opened case (1, 1) and (7, 9) are the ends of a diameter of length 10, hence centre (4, 5) and
  // radius 5.
  const Case cases[] = {
      {"unit", {1, 0}, {0, 1}, {-1, 0}, true, {0, 0}, 1.0},
      {"far from origin", {1e6 + 3, 2e6}, {1e6, 2e6 + 3}, {1e6 - 3, 2e6}, true, {1e6, 2e6}, 3.0},
      {"collinear", {0, 0}, {1, 1}, {2, 2}, false, {}, 0},
      // An opened circle's record: start == end, then the opposite point.
      {"opened circle", {1, 1}, {1, 1}, {7, 9}, true, {4, 5}, 5.0},
      {"first and last coincide", {1, 1}, {3, 1}, {1, 1}, false, {}, 0},
      {"last two coincide", {3, 1}, {1, 1}, {1, 1}, false, {}, 0},
      {"all three coincide", {1, 1}, {1, 1}, {1, 1}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const T_POINT2D pts[3] = {c.p1, c.p2, c.p3};
    const T_CIRCLE2D fromArray(pts);
    const T_CIRCLE2D fromSix(c.p1.x, c.p1.y, c.p2.x, c.p2.y, c.p3.x, c.p3.y);
    EXPECT_EQ(fromArray.IsValid(), c.valid);
    EXPECT_EQ(fromSix.IsValid(), c.valid);
    if (c.valid) {
      ExpectPt(fromArray.Centre(), c.centre.x, c.centre.y);
      EXPECT_NEAR(fromArray.Radius(), c.radius, 1e-9);
    }
  }
  // A radius must be positive and finite, and a NaN coordinate spoils both a circle and an arc.
  EXPECT_FALSE(T_CIRCLE2D(0, 0, 0).IsValid());
  EXPECT_FALSE(T_CIRCLE2D(0, 0, -1).IsValid());
  EXPECT_TRUE(T_CIRCLE2D(0, 0, 2).IsValid());
  EXPECT_FALSE(T_CIRCLE2D(std::nan(""), 0, 2).IsValid());
  EXPECT_FALSE(T_CIRCLE2D(0, 0, INFINITY).IsValid());
  EXPECT_FALSE(T_ARC3P2D({0, 0}, {1, std::nan("")}, {2, 0}).IsValid());
}

TEST(Circle2D, LineIntersectionTable) {
  const T_CIRCLE2D circle(0, 0, 5);
  struct Case {
    const char* name;
    T_POINT2D a, b;
    int code;
  };
  // The two points fix an infinite line: given from x 20 to 30 at y = 3, it still cuts the circle
  // at x = -4 and 4. Equal points give no direction, so there is no cut even though (0, 0) lies
  // inside the circle.
  const Case cases[] = {
      {"secant", {-10, 3}, {10, 3}, kLineCutTwo},
      {"secant outside the segment", {20, 3}, {30, 3}, kLineCutTwo},
      {"tangent", {-10, 5}, {10, 5}, kLineCutTouch},
      {"miss", {-10, 6}, {10, 6}, kCutNone},
      {"zero-length line", {0, 0}, {0, 0}, kCutNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D q[2] = {};
    ASSERT_EQ(circle.CalcLineIntersection(c.a, c.b, q), c.code);
    const int n = c.code == kLineCutTwo ? 2 : (c.code == kLineCutTouch ? 1 : 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::hypot(q[i].x, q[i].y), 5.0, 1e-9);
  }
  T_POINT2D q[2];
  ASSERT_EQ(circle.CalcLineIntersection({-10, 3}, {10, 3}, q), kLineCutTwo);
  ExpectPt(q[0], -4, 3);  // in the line's direction
  ExpectPt(q[1], 4, 3);
}

TEST(Circle2D, CircleIntersectionTable) {
  const T_CIRCLE2D base(0, 0, 5);
  struct Case {
    const char* name;
    T_CIRCLE2D other;
    int code;
  };
  // The centre distance decides: 8 = 5 + 3 touches from outside, 2 = 5 - 3 from inside, and 1 < 5
  // - 1 puts one circle within the other. An invalid circle shares its code with an identical one,
  // so that code alone does not prove a match.
  const Case cases[] = {
      {"two points", T_CIRCLE2D(8, 0, 5), kCircleCutTwo},
      {"touching outside", T_CIRCLE2D(8, 0, 3), kCircleCutTouch},
      {"touching inside", T_CIRCLE2D(2, 0, 3), kCircleCutTouch},
      {"apart", T_CIRCLE2D(20, 0, 3), kCutNone},
      {"contained", T_CIRCLE2D(1, 0, 1), kCutNone},
      {"concentric", T_CIRCLE2D(0, 0, 2), kCutNone},
      {"same circle", T_CIRCLE2D(0, 0, 5), kCutSame},
      {"invalid", T_CIRCLE2D(), kCutSame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D q[2] = {};
    ASSERT_EQ(base.CalcCircleIntersection(c.other, q), c.code);
    const int n = c.code == kCircleCutTwo ? 2 : (c.code == kCircleCutTouch ? 1 : 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(std::hypot(q[i].x, q[i].y), 5.0, 1e-9);
      EXPECT_NEAR(std::hypot(q[i].x - c.other.Centre().x, q[i].y - c.other.Centre().y),
                  c.other.Radius(), 1e-9);
    }
  }
}

TEST(Arc3P2D, AnglesAndDirection) {
  struct Case {
    const char* name;
    double sDeg, mDeg, eDeg;  // points on the circle (2, 3) r 4
    bool inverted;
    double a0Deg, a1Deg;
  };
  // StartAngle and EndAngle bound the sweep counter-clockwise whichever way the arc was drawn;
  // Inverted holds the drawn direction. The end is raised by a full turn where needed to stay
  // above the start: 300 to 40 becomes 300..400. For 0, 180, 90 the middle point forces the way
  // round through 270 and 180, a sweep of 270 degrees given as 90..360.
  const Case cases[] = {
      {"counter-clockwise", 10, 50, 100, false, 10, 100},
      {"clockwise", 100, 50, 10, true, 10, 100},
      {"across angle 0", 300, 350, 40, false, 300, 400},
      {"clockwise across 0", 40, 350, 300, true, 300, 400},
      {"major arc", 0, 180, 90, true, 90, 360},
  };
  const T_POINT2D c{2, 3};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const T_ARC3P2D arc(Polar(c, 4, k.sDeg), Polar(c, 4, k.mDeg), Polar(c, 4, k.eDeg));
    ASSERT_TRUE(arc.IsValid());
    EXPECT_EQ(arc.Inverted(), k.inverted);
    EXPECT_FALSE(arc.IsFullCircle());
    ExpectPt(arc.Centre(), 2, 3);
    EXPECT_NEAR(arc.Radius(), 4, kEps);
    EXPECT_NEAR(arc.StartAngle(), k.a0Deg * kDeg, kEps);
    EXPECT_NEAR(arc.EndAngle(), k.a1Deg * kDeg, kEps);
    EXPECT_NEAR(arc.CalcLength(), 4 * (k.a1Deg - k.a0Deg) * kDeg, 1e-9);
    EXPECT_NE(arc.IsPtOnArc(Polar(c, 4, k.mDeg)), 0);
    EXPECT_NE(arc.IsPtOnArc(Polar(c, 4, k.sDeg)), 0);  // ends belong to it
    EXPECT_NE(arc.IsPtOnArc(Polar(c, 4, k.eDeg)), 0);
    // Five degrees before the lower bound is off even the longest sweep here, 270 degrees.
    EXPECT_EQ(arc.IsPtOnArc(Polar(c, 4, k.a0Deg - 5)), 0);
    EXPECT_EQ(arc.IsPtOnArc(Polar(c, 4.1, k.mDeg)), 0);  // off the circle
  }
}

TEST(Arc3P2D, ExtentsIncludeTheQuadrantPointsPassed) {
  struct Case {
    const char* name;
    double sDeg, mDeg, eDeg;
    T_POINT2D lo, hi;
  };
  // Circle centre (0, 0), radius 2.
  const double c45 = 2 * std::cos(45 * kDeg);
  // The ends alone bound an arc that stays inside a quadrant. Passing 90 degrees adds y = 2, above
  // the ends' 1.414, and passing 0 adds x = 2. The major arc runs from (2, 0) through (0, -2) and
  // (-2, 0) to (0, 2), so it fills the whole circle's box.
  const Case cases[] = {
      {"within a quadrant",
       10,
       30,
       80,
       {2 * std::cos(80 * kDeg), 2 * std::sin(10 * kDeg)},
       {2 * std::cos(10 * kDeg), 2 * std::sin(80 * kDeg)}},
      {"over the top", 45, 90, 135, {-c45, c45}, {c45, 2}},
      {"across angle 0, clockwise", 45, 0, -45, {c45, -c45}, {2, c45}},
      {"major arc", 0, 180, 90, {-2, -2}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const T_ARC3P2D arc(Polar({0, 0}, 2, c.sDeg), Polar({0, 0}, 2, c.mDeg),
                        Polar({0, 0}, 2, c.eDeg));
    T_POINT2D lo{}, hi{};
    ASSERT_TRUE(arc.CalcExtents(&lo, &hi));
    ExpectPt(lo, c.lo.x, c.lo.y);
    ExpectPt(hi, c.hi.x, c.hi.y);
  }
  T_POINT2D lo{}, hi{};
  EXPECT_FALSE(T_ARC3P2D({0, 0}, {1, 1}, {2, 2}).CalcExtents(&lo, &hi));
  // A whole circle opened at a point covers the whole circle.
  ASSERT_TRUE(T_ARC3P2D({2, 0}, {-2, 0}, {2, 0}).CalcExtents(&lo, &hi));
  ExpectPt(lo, -2, -2);
  ExpectPt(hi, 2, 2);
}

TEST(Arc3P2D, DegenerateInputs) {
  // A middle point equal to an end leaves the circle undetermined; start equal to end is the
  // accepted exception.
  EXPECT_FALSE(T_ARC3P2D({0, 0}, {1, 1}, {2, 2}).IsValid());  // collinear
  EXPECT_FALSE(T_ARC3P2D({0, 0}, {0, 0}, {2, 2}).IsValid());  // start = middle
  EXPECT_FALSE(T_ARC3P2D({0, 0}, {0, 0}, {0, 0}).IsValid());  // one point
  EXPECT_FALSE(T_ARC3P2D({0, 0}, {2, 2}, {2, 2}).IsValid());  // middle = end
}

TEST(Arc3P2D, StartEqualToEndIsTheFullCircleOpenedThere) {
  // A circle cut at P: start P, end P, middle P turned by pi about the centre.
  const T_POINT2D p{5, 3}, opposite{-1, 3};
  // The arguments are start, middle, end, so the opposite point goes second here, though it comes
  // third in the circle's record.
  const T_ARC3P2D arc(p, opposite, p);
  ASSERT_TRUE(arc.IsValid());
  EXPECT_TRUE(arc.IsFullCircle());
  ExpectPt(arc.Centre(), 2, 3);
  EXPECT_NEAR(arc.Radius(), 3, kEps);
  EXPECT_NEAR(arc.StartAngle(), 0.0, kEps);
  EXPECT_NEAR(arc.EndAngle(), kTwoPi, kEps);
  EXPECT_NEAR(arc.CalcLength(), kTwoPi * 3, 1e-9);
  for (double deg : {0.0, 90.0, 200.0, 359.0}) {
    EXPECT_NE(arc.IsPtOnArc(Polar({2, 3}, 3, deg)), 0) << deg;
  }
  // Copying it gives its circle, so a second cut can find both points.
  const T_CIRCLE2D circle = arc;
  T_POINT2D q[2];
  // The cuts lie at 30 and 150 degrees on this circle. The full sweep holds both, so the arc must
  // report the same code as its circle.
  EXPECT_EQ(arc.CalcCircleIntersection(T_CIRCLE2D(2, 6, 3), q), kCircleCutTwo);
  EXPECT_EQ(circle.CalcCircleIntersection(T_CIRCLE2D(2, 6, 3), q), kCircleCutTwo);
}

TEST(Arc3P2D, PointAnglesStayWithinTheArcsRange) {
  // Arc from 300 to 400 degrees: a cut at angle 0 must give two pieces of
  // 60 and 40 degrees, measured from the start and to the end.
  const T_POINT2D c{0, 0};
  const T_ARC3P2D arc(Polar(c, 1, 300), Polar(c, 1, 330), Polar(c, 1, 40));
  ASSERT_TRUE(arc.IsValid());
  // The raw angle 0 is below the start, so a turn is added: 360 - 300 = 60 and 400 - 360 = 40.
  const double t = arc.CalcPtAngle(Polar(c, 1, 0));
  EXPECT_NEAR(t - arc.StartAngle(), 60 * kDeg, kEps);
  EXPECT_NEAR(arc.EndAngle() - t, 40 * kDeg, kEps);
  // Points off the arc are mapped into one turn from the start as well: 90 becomes 450, and 299
  // becomes 659, just short of the upper bound 660.
  for (double deg : {0.0, 90.0, 299.0, 300.0, 359.9}) {
    const double a = arc.CalcPtAngle(Polar(c, 1, deg));
    EXPECT_GE(a, arc.StartAngle() - kEps) << deg;
    EXPECT_LT(a, arc.StartAngle() + kTwoPi) << deg;
  }
}

TEST(Arc3P2D, LineIntersectionCodes) {
  // Upper half of the unit circle, counter-clockwise from 0 to 180 degrees.
  const T_ARC3P2D arc({1, 0}, {0, 1}, {-1, 0});
  struct Case {
    const char* name;
    T_POINT2D a, b;
    int code;
  };
  // A single point on the arc gives the same code whether the line is tangent or its other cut
  // falls off the arc.
  const Case cases[] = {
      {"both on the arc", {-2, 0.5}, {2, 0.5}, kArcLineCutTwo},
      {"one on the arc", {0.5, -2}, {0.5, 2}, kArcLineCutOne},
      {"tangent on the arc", {-2, 1}, {2, 1}, kArcLineCutOne},
      {"both off the arc", {-2, -0.5}, {2, -0.5}, kCutNone},
      {"tangent off the arc", {-2, -1}, {2, -1}, kCutNone},
      {"miss", {-2, 3}, {2, 3}, kCutNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D q[2] = {};
    ASSERT_EQ(arc.CalcLineIntersection(c.a, c.b, q), c.code);
    if (c.code != kCutNone) {
      EXPECT_NE(arc.IsPtOnArc(q[0]), 0);
    }
  }
  T_POINT2D q[2];
  // The line runs upward, so the circle's first cut is (0.5, -0.866), off the arc. The second one
  // has to end up in q[0], where a caller looks for a single result.
  ASSERT_EQ(arc.CalcLineIntersection({0.5, -2}, {0.5, 2}, q), kArcLineCutOne);
  ExpectPt(q[0], 0.5, std::sqrt(0.75));
}

TEST(Arc3P2D, CircleIntersectionCodes) {
  const T_ARC3P2D arc({1, 0}, {0, 1}, {-1, 0});
  struct Case {
    const char* name;
    T_CIRCLE2D circle;
    int code;
  };
  // Unlike with lines, a touch and one remaining cut of two have separate codes. The same-circle
  // answer comes back even though the arc covers half of that circle.
  const Case cases[] = {
      {"both on the arc", T_CIRCLE2D(0, 1, 1), kCircleCutTwo},
      {"one of two on the arc", T_CIRCLE2D(1, 0, 1), kArcCutOneOfTwo},
      {"both off the arc", T_CIRCLE2D(0, -1, 1), kCutNone},
      {"touching on the arc", T_CIRCLE2D(0, 2, 1), kCircleCutTouch},
      {"touching off the arc", T_CIRCLE2D(0, -2, 1), kCutNone},
      {"same circle", T_CIRCLE2D(0, 0, 1), kCutSame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D q[2] = {};
    ASSERT_EQ(arc.CalcCircleIntersection(c.circle, q), c.code);
  }
  T_POINT2D q[2];
  ASSERT_EQ(arc.CalcCircleIntersection(T_CIRCLE2D(1, 0, 1), q), kArcCutOneOfTwo);
  ExpectPt(q[0], 0.5, std::sqrt(0.75));
}

TEST(Arc3P2D, ArcIntersectionCodes) {
  const T_ARC3P2D upper({1, 0}, {0, 1}, {-1, 0});
  struct Case {
    const char* name;
    T_ARC3P2D other;
    int code;
  };
  // The middle points pick which half of the circle around (0, 1) is used: the lower half holds
  // both cuts, the right half holds (0.866, 0.5), and the upper half starts at y = 1 and holds
  // none. An invalid arc gives kCutNone here, whereas an invalid circle gives kCutSame.
  const Case cases[] = {
      // Circle (0, 1) r 1 meets the unit circle at (+-0.866, 0.5).
      {"both points on both", T_ARC3P2D({1, 1}, {0, 0}, {-1, 1}), kArcArcCutTwo},
      {"one point on both", T_ARC3P2D({0, 0}, {1, 1}, {0, 2}), kArcArcCutOne},
      {"points off the other", T_ARC3P2D({-1, 1}, {0, 2}, {1, 1}), kCutNone},
      {"disjoint circles", T_ARC3P2D({5, 0}, {6, 1}, {7, 0}), kCutNone},
      {"invalid arc", T_ARC3P2D({0, 0}, {1, 1}, {2, 2}), kCutNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D q[2] = {};
    ASSERT_EQ(upper.CalcArcIntersection(c.other, q), c.code);
    if (c.code != kCutNone) {
      EXPECT_NE(upper.IsPtOnArc(q[0]), 0);
      EXPECT_NE(c.other.IsPtOnArc(q[0]), 0);
    }
  }
}

TEST(Arc3P2D, AnglesAlongTheArcInItsOwnDirection) {
  // A cut point splits the sweep into the part from the start and the part
  // to the end, whichever way the arc runs and across angle 0.
  struct Case {
    const char* name;
    double sDeg, mDeg, eDeg, pDeg;
    double fromStart, toEnd;
  };
  // The two parts add up to the sweep: clockwise from 100 to 10, the point at 30 is 70 from the
  // start and 20 from the end. At the start itself the first part must be 0, and rounding must not
  // turn it into a full turn.
  const Case cases[] = {
      {"counter-clockwise", 10, 50, 100, 30, 20, 70},
      {"clockwise", 100, 50, 10, 30, 70, 20},
      {"across 0", 300, 330, 40, 0, 60, 40},
      {"clockwise across 0", 40, 330, 300, 0, 40, 60},
      {"at the start", 300, 330, 40, 300, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const T_ARC3P2D arc(Polar({0, 0}, 2, c.sDeg), Polar({0, 0}, 2, c.mDeg),
                        Polar({0, 0}, 2, c.eDeg));
    ASSERT_TRUE(arc.IsValid());
    const T_POINT2D p = Polar({0, 0}, 2, c.pDeg);
    EXPECT_NEAR(arc.CalcAngleFromStart(p), c.fromStart * kDeg, kEps);
    EXPECT_NEAR(arc.CalcAngleToEnd(p), c.toEnd * kDeg, kEps);
  }
}

}  // namespace
}  // namespace Kartex
