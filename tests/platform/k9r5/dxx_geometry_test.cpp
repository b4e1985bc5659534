// Arcs through three points as DXF wants them.
#include "platform/k9r5/dxx_geometry.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace K9R5
