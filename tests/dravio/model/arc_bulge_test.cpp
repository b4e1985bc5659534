// Arc, tangent and bulge conversions with their angle conventions.
#include "dravio/model/arc_bulge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/kartex/circle2d.h"

namespace Dravio {
namespace {

constexpr double kPi = Kartex::kPi;

// Both parameterised suites share this row type. When the answer is not 0 the fields from centre
// on are not read, so refusal rows leave them zero.
struct ArcCase {
  const char* name;
  T_POINT2D p1, p2;
  double param;  // tangent direction or bulge
  int answer;
  T_POINT2D centre;
  double radius, start, end;
};

// The caller must preset the outputs to -9, because a refusal is recognised by that value still
// standing. An answer of 0 is compared with the row instead.
void ExpectArc(int rc, const ArcCase& c, const T_POINT2D& centre, double radius, double start,
               double end) {
  EXPECT_EQ(rc, c.answer);
  if (c.answer != 0) {
    // Nothing is written on a refusal.
    EXPECT_EQ(centre.x, -9.0);
    EXPECT_EQ(radius, -9.0);
    EXPECT_EQ(start, -9.0);
    EXPECT_EQ(end, -9.0);
    return;
  }
  EXPECT_NEAR(centre.x, c.centre.x, 1e-12);
  EXPECT_NEAR(centre.y, c.centre.y, 1e-12);
  EXPECT_NEAR(radius, c.radius, 1e-12);
  // Angles compare round the circle: 0 and 2 pi are the same direction.
  EXPECT_NEAR(std::remainder(start - c.start, 2 * kPi), 0.0, 1e-12);
  EXPECT_NEAR(std::remainder(end - c.end, 2 * kPi), 0.0, 1e-12);
  // The comparison modulo 2 pi would also take -pi / 2 for 3 pi / 2, so the range [0, 2 pi) is
  // checked separately.
  EXPECT_GE(start, 0.0);
  EXPECT_LT(start, 2 * kPi);
  EXPECT_GE(end, 0.0);
  EXPECT_LT(end, 2 * kPi);
}

class TangentTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(TangentTest, ArcRunsCounterClockwise) {
  const ArcCase& c = GetParam();
  // No row expects -9: radii are not negative, angles start at 0 and the centres lie at the
  // chord's middle or near it.
  T_POINT2D centre{-9, -9};
  double r = -9, a0 = -9, a1 = -9;
  const int rc = TwoPtAndTanDir2Arc(&c.p1, &c.p2, c.param, &centre, &r, &a0, &a1);
  ExpectArc(rc, c, centre, r, a0, a1);
}

// QuarterUp by numbers: the centre lies square to the 45 degree tangent at p1 and above or below
// the chord's middle, which gives (1, -1) and radius sqrt(2). Seen from there p2 is at pi / 4 and
// p1 at 3 pi / 4, so start is p2's angle and end is p1's.
INSTANTIATE_TEST_SUITE_P(
    Cases, TangentTest,
    ::testing::Values(
        ArcCase{"Up", {0, 0}, {2, 0}, kPi / 2, 0, {1, 0}, 1, 0, kPi},
        ArcCase{
            "QuarterUp", {0, 0}, {2, 0}, kPi / 4, 0, {1, -1}, std::sqrt(2.0), kPi / 4, 3 * kPi / 4},
        // Leaving downwards the arc runs clockwise; the angles are exchanged.
        ArcCase{"Down", {0, 0}, {2, 0}, -kPi / 2, 0, {1, 0}, 1, kPi, 0},
        ArcCase{"AlongChord", {0, 0}, {2, 0}, 0, -2, {}, 0, 0, 0},
        ArcCase{"AgainstChord", {0, 0}, {2, 0}, kPi, -3, {}, 0, 0, 0},
        ArcCase{"SamePoints", {1, 1}, {1, 1}, 1, -1, {}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class BulgeTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(BulgeTest, ArcFromBulge) {
  const ArcCase& c = GetParam();
  T_POINT2D centre{-9, -9};
  double r = -9, a0 = -9, a1 = -9;
  const int rc = Bulge2Arc(&c.p1, &c.p2, c.param, &centre, &r, &a0, &a1);
  ExpectArc(rc, c, centre, r, a0, a1);
}

// Shallow by numbers: the half chord is 1 and the bulge 0.5, so the arc rises 0.5 from the chord.
// The radius is (1 + 0.25) / (2 * 0.5) = 1.25 and the centre stands 1.25 - 0.5 = 0.75 off the
// chord, opposite the arc. A negative bulge mirrors this across the chord.
INSTANTIATE_TEST_SUITE_P(Cases, BulgeTest,
                         ::testing::Values(
                             // The arc runs clockwise from startAngle to endAngle. Positive
                             // bulge: startAngle is p2's, endAngle p1's.
                             ArcCase{"HalfCircle", {0, 0}, {2, 0}, 1, 0, {1, 0}, 1, 0, kPi},
                             ArcCase{"Shallow",
                                     {0, 0},
                                     {2, 0},
                                     0.5,
                                     0,
                                     {1, 0.75},
                                     1.25,
                                     std::atan2(-0.75, 1) + 2 * kPi,
                                     std::atan2(-0.75, -1) + 2 * kPi},
                             // Negative bulge: startAngle is p1's.
                             ArcCase{"NegativeShallow",
                                     {0, 0},
                                     {2, 0},
                                     -0.5,
                                     0,
                                     {1, -0.75},
                                     1.25,
                                     std::atan2(0.75, -1),
                                     std::atan2(0.75, 1)},
                             ArcCase{"Straight", {0, 0}, {2, 0}, 0, 1, {}, 0, 0, 0},
                             ArcCase{"SamePoints", {1, 1}, {1, 1}, 1, -1, {}, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArcToBulgeTest, SignFollowsTheRunningDirection) {
  const T_POINT2D a{1, 0}, b{-1, 0}, top{0, 1}, bottom{0, -1}, mid{0, 0};
  double bulge = 0;
  EXPECT_EQ(Arc2Bulge(&a, &b, &top, &bulge), 0);
  EXPECT_NEAR(std::fabs(bulge), 1.0, 1e-12);
  const double ccw = bulge;
  // The same ends through the opposite point must flip the sign and keep the magnitude.
  EXPECT_EQ(Arc2Bulge(&a, &b, &bottom, &bulge), 0);
  EXPECT_NEAR(bulge, -ccw, 1e-12);
  // A quarter circle: tan(pi / 8).
  const T_POINT2D q{0, 1}, m{std::sqrt(0.5), std::sqrt(0.5)};
  EXPECT_EQ(Arc2Bulge(&a, &q, &m, &bulge), 0);
  // Compared with its sign: a quarter run counter-clockwise from (1, 0) to (0, 1) has a positive
  // bulge, about 0.414.
  EXPECT_NEAR(bulge, std::tan(kPi / 8), 1e-12);
  bulge = 7;
  // A between point on the chord defines no circle; the call answers -1 and leaves the 7 in place.
  EXPECT_EQ(Arc2Bulge(&a, &b, &mid, &bulge), -1);
  EXPECT_EQ(bulge, 7);
}

// A bulge turned into an arc and back gives the same magnitude.
TEST(ArcToBulgeTest, RoundTrip) {
  // Magnitudes above 1 stand for arcs longer than a half circle, so both the short and the long
  // way round are covered.
  for (double b : {0.25, 0.5, 1.0, 2.0, -0.3, -1.5}) {
    const T_POINT2D p1{2, 1}, p2{6, 4};
    T_POINT2D c;
    double r, a0, a1;
    ASSERT_EQ(Bulge2Arc(&p1, &p2, b, &c, &r, &a0, &a1), 0);
    // A point of the arc: halfway round from a0 to a1 clockwise.
    double sweep = a0 - a1;
    // A clockwise run through angle 0 has a0 below a1: from 0.5 to 6.0 the difference is -5.5, and
    // adding 2 pi gives the true sweep of about 0.78.
    if (sweep < 0) sweep += 2 * kPi;
    const double am = a0 - sweep / 2;
    const T_POINT2D on{c.x + r * std::cos(am), c.y + r * std::sin(am)};
    double back = 0;
    ASSERT_EQ(Arc2Bulge(&p1, &p2, &on, &back), 0);
    EXPECT_NEAR(std::fabs(back), std::fabs(b), 1e-9) << b;
  }
}

}  // namespace
}  // namespace Dravio
