#include "platform/varix/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(Angles, ClampTo2PI) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {
      {0, 0},         {1, 1},
      {2 * kPi, 0},   {-kPi / 2, 1.5 * kPi},
      {5 * kPi, kPi}, {-7 * kPi / 2, kPi / 2},
      {-1e-300, 0},  // would round to exactly 2 pi
  };
  for (const Case& c : cases) {
    double r = Varix::aeClampTo2PI(c.in);
    EXPECT_NEAR(r, c.out, 1e-12) << c.in;
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 2 * kPi);
  }
  EXPECT_TRUE(std::isnan(Varix::aeClampTo2PI(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(Varix::aeClampTo2PI(std::nan(""))));
}

// Azimuth from +y turning toward +x: north 0, east pi/2, south pi, west 3pi/2.
TEST(Angles, AzimuthQuadrants) {
  struct Case {
    double dx, dy, azimuth;
  };
  const Case cases[] = {
      {0, 1, 0},    {1, 1, kPi / 4},       {1, 0, kPi / 2},      {1, -1, 3 * kPi / 4},
      {0, -1, kPi}, {-1, -1, 5 * kPi / 4}, {-1, 0, 3 * kPi / 2}, {-1, 1, 7 * kPi / 4},
      {0, 0, 0},  // coincident points
  };
  const Kartex::T_POINT2D from{10, -20};
  for (const Case& c : cases) {
    Kartex::T_POINT2D to{from.x + 3 * c.dx, from.y + 3 * c.dy};
    EXPECT_NEAR(Varix::aeCalcAzimut(from, to), c.azimuth, 1e-12) << c.dx << "," << c.dy;
    // The same direction as a mathematical angle gives the same azimuth.
    if (c.dx || c.dy) {
      EXPECT_NEAR(Varix::aeAngle2Azimuth(std::atan2(c.dy, c.dx)), c.azimuth, 1e-12);
    }
  }
  // The reverse segment points the opposite way.
  Kartex::T_POINT2D a{1, 2}, b{4, 6};
  EXPECT_NEAR(Varix::aeClampTo2PI(Varix::aeCalcAzimut(b, a) - Varix::aeCalcAzimut(a, b)), kPi,
              1e-12);
}

}  // namespace
