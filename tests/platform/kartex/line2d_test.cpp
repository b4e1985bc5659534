/*
 * Checks an infinite directed line through its signed distance equation: distances, feet,
 * parallels, perpendiculars and crossings. Points to the left of the direction are positive, and
 * the offset and mirror tests chain several calls that depend on that sign. A line built from
 * coincident or non-finite points is invalid, and the queries tried on such a line refuse.
 */
#include "platform/kartex/line2d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kartex {
namespace {

constexpr double kEps = 1e-12;

TEST(Line2D, CoefficientsAreTheSignedDistanceEquation) {
  T_LINE2D line({1.0, 1.0}, {4.0, 5.0});  // direction (0.6, 0.8)
  ASSERT_TRUE(line.IsValid());
  // The normal (-0.8, 0.6) is the direction turned a quarter to the left, which makes the left
  // side positive. The constant 0.2 brings the equation to zero at (1, 1).
  EXPECT_NEAR(line.a(), -0.8, kEps);
  EXPECT_NEAR(line.b(), 0.6, kEps);
  EXPECT_NEAR(line.c(), 0.8 - 0.6, kEps);
  // Any point on the line satisfies the equation.
  EXPECT_NEAR(line.a() * 7.0 + line.b() * 9.0 + line.c(), 0.0, kEps);
}

TEST(Line2D, CoincidentPointsMakeNoLineAndZeroCoefficients) {
  T_LINE2D line;
  EXPECT_FALSE(line.From2P({2.0, 3.0}, {2.0, 3.0}));
  EXPECT_FALSE(line.IsValid());
  EXPECT_EQ(line.a(), 0.0);
  EXPECT_EQ(line.b(), 0.0);
  EXPECT_EQ(line.c(), 0.0);
  double d = 0.0;
  T_POINT2D p{1.0, 1.0};
  EXPECT_FALSE(line.PtDistance(p, 3, &d));
  EXPECT_FALSE(line.ProjectPoint(&p, 3));
  EXPECT_EQ(line.Intersect(T_LINE2D({0, 0}, {1, 0}), nullptr), kLinesInvalid);
}

TEST(Line2D, NonFinitePointsMakeNoLine) {
  const double nan = std::nan(""), inf = INFINITY;
  T_LINE2D line;
  EXPECT_FALSE(line.From2P({nan, 0}, {1, 1}));
  EXPECT_FALSE(line.From2P({0, 0}, {inf, 1}));
  EXPECT_FALSE(line.IsValid());
}

TEST(Line2D, DistanceModes) {
  const T_LINE2D line({0.0, 0.0}, {10.0, 0.0});
  struct Case {
    T_POINT2D p;
    double signedDist;
  };
  // Here 3 goes with a signed result in a double and 11 with the magnitude in a long double. The
  // point at x = 20 is beyond the defining points and still at distance 0.
  const Case cases[] = {{{3.0, 2.0}, 2.0}, {{-5.0, -4.0}, -4.0}, {{20.0, 0.0}, 0.0}};
  for (const Case& c : cases) {
    double d = 99.0;
    ASSERT_TRUE(line.PtDistance(c.p, 3, &d));
    EXPECT_NEAR(d, c.signedDist, kEps);
    long double ld = 99.0L;
    ASSERT_TRUE(line.PtDistance(c.p, 11, &ld));
    EXPECT_NEAR(static_cast<double>(ld), std::fabs(c.signedDist), kEps);
    // The two comparisons combine to 1, -1 or 0, the side code that PointPos has to match.
    EXPECT_EQ(line.PointPos(c.p), (c.signedDist > 0) - (c.signedDist < 0));
  }
  // Reversing the line flips the side.
  double d = 0.0;
  ASSERT_TRUE(T_LINE2D({10.0, 0.0}, {0.0, 0.0}).PtDistance({3.0, 2.0}, 3, &d));
  EXPECT_NEAR(d, -2.0, kEps);
}

TEST(Line2D, ProjectPointGivesTheFoot) {
  const T_LINE2D line({0.0, 0.0}, {2.0, 2.0});
  T_POINT2D p{0.0, 4.0};
  // The point is overwritten by its foot, so a caller that still needs the original must copy it
  // first.
  ASSERT_TRUE(line.ProjectPoint(&p, 3));
  EXPECT_NEAR(p.x, 2.0, kEps);
  EXPECT_NEAR(p.y, 2.0, kEps);
  // Beyond the defining points the line goes on.
  T_POINT2D far{10.0, 12.0};
  ASSERT_TRUE(line.ProjectPoint(&far, 3));
  EXPECT_NEAR(far.x, 11.0, kEps);
  EXPECT_NEAR(far.y, 11.0, kEps);
}

TEST(Line2D, IntersectionTable) {
  struct Case {
    const char* name;
    T_POINT2D a1, a2, b1, b2;
    int code;
    T_POINT2D q;
  };
  // Point pairs that do not reach each other still cross as lines: the x axis meets x = 5 at (5,
  // 0). The coincident pair runs in opposite directions, which must not change the answer.
  const Case cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, kLinesCross, {1, 1}},
      {"crossing beyond points", {0, 0}, {1, 0}, {5, 1}, {5, 2}, kLinesCross, {5, 0}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, kLinesParallel, {}},
      {"coincident", {0, 0}, {1, 1}, {3, 3}, {-2, -2}, kLinesCoincident, {}},
      {"second empty", {0, 0}, {1, 1}, {3, 3}, {3, 3}, kLinesInvalid, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D q{-7, -7};
    EXPECT_EQ(T_LINE2D(c.a1, c.a2).Intersect(T_LINE2D(c.b1, c.b2), &q), c.code);
    T_POINT2D q2{-7, -7};
    EXPECT_EQ(T_LINE2D(c.a1, c.a2).Intersect(c.b1, c.b2, &q2), c.code);
    if (c.code == kLinesCross) {
      EXPECT_NEAR(q.x, c.q.x, 1e-9);
      EXPECT_NEAR(q.y, c.q.y, 1e-9);
      EXPECT_NEAR(q2.x, c.q.x, 1e-9);
    } else {
      EXPECT_EQ(q.x, -7.0);  // untouched
    }
  }
}

TEST(Line2D, MirrorThroughPerpendicularAndDelta) {
  // Foot, signed distance, then -d along the perpendicular through the foot
  // reflects the point: the perpendicular points to the positive side.
  const T_POINT2D pts[] = {{3.0, 5.0}, {-2.0, -1.0}, {0.5, 7.0}};
  for (const T_POINT2D& p : pts) {
    T_LINE2D line({0.0, 1.0}, {4.0, 3.0});
    double d = 0.0;
    // The distance is taken first because PerpendicularFromP below replaces the line. For (3, 5)
    // it is sqrt(5) and the foot is (4, 3), so the mirrored point is (5, 1).
    ASSERT_TRUE(line.PtDistance(p, 3, &d));
    T_POINT2D foot = p;
    ASSERT_TRUE(line.ProjectPoint(&foot, 3));
    ASSERT_TRUE(line.PerpendicularFromP(foot));
    T_POINT2D back{}, mirrored{};
    ASSERT_TRUE(line.PtFromDelta(foot, d, &back));
    ASSERT_TRUE(line.PtFromDelta(foot, -d, &mirrored));
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_NEAR(mirrored.x + p.x, 2 * foot.x, 1e-12);
    EXPECT_NEAR(mirrored.y + p.y, 2 * foot.y, 1e-12);
  }
}

TEST(Line2D, PerpendicularAtDistanceIsTheParallelThroughThePoint) {
  // The offset of a segment: the perpendicular N through the midpoint M,
  // then the perpendicular of N at the point's signed distance from M.
  const T_POINT2D p{1.0, 2.0}, q{5.0, -1.0}, through{2.0, 6.0};
  const T_LINE2D line(p, q);
  double d = 0.0;
  ASSERT_TRUE(line.PtDistance(through, 3, &d));
  const T_POINT2D m{(p.x + q.x) / 2, (p.y + q.y) / 2};
  T_LINE2D n = line;
  ASSERT_TRUE(n.PerpendicularFromP(m));
  T_LINE2D moved;
  T_POINT2D foot{};
  // N points to the line's positive side, so going d = 3.8 along it from M = (3, 0.5) gives the
  // foot (5.28, 3.54). The turn away from N has to be to the right: a second left turn would
  // reverse the line.
  ASSERT_TRUE(moved.PerpendicularAtDistFromPL(m, n, d, &foot));
  double onMoved = 1.0;
  ASSERT_TRUE(moved.PtDistance(through, 3, &onMoved));
  EXPECT_NEAR(onMoved, 0.0, 1e-12);
  // Same direction as the original line, so sides keep their sign.
  EXPECT_NEAR(moved.Direction().x, line.Direction().x, 1e-15);
  EXPECT_NEAR(moved.Direction().y, line.Direction().y, 1e-15);
  double dFoot = 0.0;
  ASSERT_TRUE(line.PtDistance(foot, 3, &dFoot));
  EXPECT_NEAR(dFoot, d, 1e-12);
}

TEST(Line2D, AxisShiftAndDelta) {
  T_LINE2D axis;
  // The axis is the perpendicular bisector, here x = 2; coincident points have none.
  ASSERT_TRUE(axis.AxisFrom2P({0.0, 0.0}, {4.0, 0.0}));
  double d = 0.0;
  ASSERT_TRUE(axis.PtDistance({2.0, 9.0}, 3, &d));
  EXPECT_NEAR(d, 0.0, kEps);
  EXPECT_FALSE(T_LINE2D().AxisFrom2P({1.0, 1.0}, {1.0, 1.0}));

  T_LINE2D line({0.0, 0.0}, {3.0, 4.0});
  // The line moves sideways and keeps its direction (0.6, 0.8), so (3, 9) is 5 units along it from
  // (0, 5).
  ASSERT_TRUE(line.ShiftToPt({0.0, 5.0}));
  ASSERT_TRUE(line.PtDistance({3.0, 9.0}, 3, &d));
  EXPECT_NEAR(d, 0.0, kEps);
  T_POINT2D q{};
  // A negative delta goes against the direction: (0 - 6, 5 - 8) = (-6, -3).
  ASSERT_TRUE(line.PtFromDelta({0.0, 5.0}, -10.0, &q));
  EXPECT_NEAR(q.x, -6.0, kEps);
  EXPECT_NEAR(q.y, -3.0, kEps);
}

}  // namespace
}  // namespace Kartex
