/*
 * Checks the point helpers for mirroring and rotating, which change the point in place. Results
 * are compared within 1e-12, since rounding can leave them slightly off.
 */
#include "dravio/model/geom_ops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Dravio {
namespace {

using Kartex::T_POINT2D;

TEST(GeomOps, MirrorAcrossLineTable) {
  struct Case {
    const char* name;
    T_POINT2D a, b, p, want;
  };
  const Case cases[] = {
      {"x axis", {0, 0}, {1, 0}, {3, 2}, {3, -2}},
      {"reversed axis", {1, 0}, {0, 0}, {3, 2}, {3, -2}},
      {"diagonal", {0, 0}, {1, 1}, {2, 0}, {0, 2}},
      {"offset line", {0, 1}, {4, 1}, {-2, 5}, {-2, -3}},
      {"on the line", {0, 0}, {1, 1}, {7, 7}, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_POINT2D p = c.p;
    ASSERT_EQ(MirrorPtAcrossLine(&c.a, &c.b, &p), 0);
    EXPECT_NEAR(p.x, c.want.x, 1e-12);
    EXPECT_NEAR(p.y, c.want.y, 1e-12);
  }
}

TEST(GeomOps, MirrorRefusesNoLine) {
  const T_POINT2D a{1, 1};
  T_POINT2D p{3, 4};
  // Two equal points give no direction to mirror across; the point must stay untouched.
  EXPECT_EQ(MirrorPtAcrossLine(&a, &a, &p), 2);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(MirrorPtAcrossLine(&a, nullptr, &p), 10);
}

TEST(GeomOps, RotateAboutCentre) {
  T_POINT2D p{2, 0};
  RotatePt(&p, {1, 0}, std::acos(-1.0));
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
}

}  // namespace
}  // namespace Dravio
