// Arcs through three points as DXF wants them, and points along them.
#include "platform/k9r5/dxx_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace K9R5 {
namespace {

TEST(DxxArcs, SweepAndBulgeThroughThreePoints) {
  struct Case {
    Kartex::T_POINT2D a, m, b;
    double bulge;
  };
  const Case cases[] = {
      {{1, 0}, {0, 1}, {-1, 0}, 1.0},    // half turn counter-clockwise
      {{-1, 0}, {0, 1}, {1, 0}, -1.0},   // the same arc the other way
      {{1, 0}, {0, -1}, {-1, 0}, -1.0},  // half turn clockwise below
      {{0, 0}, {1, 1}, {2, 2}, 0.0},     // straight
      {{1, 0}, {0.7071067811865476, 0.7071067811865476}, {0, 1}, 0.41421356237309503},
  };
  for (const Case& c : cases) EXPECT_NEAR(BulgeThrough(c.a, c.m, c.b), c.bulge, 1e-9);
}

// Points along arcs about the origin, radius 2: the three given points
// exactly, every other on the circle no more than a step from the one
// before, each Z going evenly with the angle on its side of the middle.
TEST(DxxArcs, PointsAlongAnArcKeepTheZOfItsThreePoints) {
  using Kartex::T_POINT3D;
  constexpr double kStep = 0.1;
  struct Case {
    const char* name;
    T_POINT3D a, m, b;
    double angleA, angleM, angleB;  // the angles as the arc runs
  };
  const double r = 2, q = std::sqrt(2.0);
  const Case cases[] = {
      {"a quarter, then a half, counter-clockwise",
       {r, 0, 1},
       {0, r, 3},
       {0, -r, -1},
       0,
       M_PI / 2,
       3 * M_PI / 2},
      {"across the negative x axis",
       {-q, q, 0},
       {-r, 0, 10},
       {0, -r, 4},
       3 * M_PI / 4,
       M_PI,
       3 * M_PI / 2},
      {"clockwise from above", {0, r, 5}, {q, q, 2}, {q, -q, 2}, M_PI / 2, M_PI / 4, -M_PI / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<T_POINT3D> pts = ArcPointsThrough(c.a, c.m, c.b, kStep);
    ASSERT_GE(pts.size(), 3u);
    auto same = [](const T_POINT3D& p, const T_POINT3D& w) {
      return p.x == w.x && p.y == w.y && p.z == w.z;
    };
    EXPECT_TRUE(same(pts.front(), c.a));
    EXPECT_TRUE(same(pts.back(), c.b));
    const auto mid = std::find_if(pts.begin(), pts.end(), [&](auto& p) { return same(p, c.m); });
    ASSERT_NE(mid, pts.end());
    const std::size_t atMid = mid - pts.begin();
    double before = c.angleA;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      SCOPED_TRACE(i);
      const T_POINT3D& p = pts[i];
      EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-12);
      // The angle, unwrapped next to the one before.
      double angle = std::atan2(p.y, p.x);
      angle += 2 * M_PI * std::round((before - angle) / (2 * M_PI));
      EXPECT_LE(std::fabs(angle - before), kStep + 1e-12);
      EXPECT_EQ(angle > before, c.angleB > c.angleA);
      const bool first = i <= atMid;
      const double a0 = first ? c.angleA : c.angleM, a1 = first ? c.angleM : c.angleB;
      const double z0 = first ? c.a.z : c.m.z, z1 = first ? c.m.z : c.b.z;
      EXPECT_NEAR(p.z, z0 + (z1 - z0) * (angle - a0) / (a1 - a0), 1e-9);
      before = angle;
    }
    EXPECT_NEAR(before, c.angleB, 1e-12);
  }
  // Three points on a line are just themselves.
  const std::vector<T_POINT3D> line = ArcPointsThrough({0, 0, 1}, {1, 1, 2}, {2, 2, 3}, kStep);
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[1].z, 2.0);
}

}  // namespace
}  // namespace K9R5
