/*
 * Checks snapping helpers for squared distances, crossings, segment reversal and height
 * interpolation. Distances stay squared, so a limit passed in must be squared too. The three
 * crossing functions share one signature and run over the same table; they differ in whether their
 * inputs count as endless lines or bounded segments.
 */
#include "platform/kartex/snap_util.h"

#include <gtest/gtest.h>

namespace Kartex {
namespace {

TEST(SnapUtil, PointToSegmentTable) {
  struct Case {
    const char* name;
    T_POINT2D p, a, b;
    double dSeg, dA, dB;
  };
  // Where the foot falls outside the segment, the nearer end decides: (-3, 4) gives 9 + 16 = 25 to
  // a and 49 + 16 = 65 to b.
  const Case cases[] = {
      {"beside the middle", {2, 3}, {0, 0}, {4, 0}, 9, 13, 13},
      {"beyond a", {-3, 4}, {0, 0}, {4, 0}, 25, 25, 65},
      {"beyond b", {7, 4}, {0, 0}, {4, 0}, 25, 65, 25},
      {"on it", {1, 0}, {0, 0}, {4, 0}, 0, 1, 9},
      {"zero length", {3, 4}, {0, 0}, {0, 0}, 25, 25, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double dSeg = -1, dA = -1, dB = -1;
    EXPECT_TRUE(snapUtChkP2SegDist2(c.dSeg + 0.5, c.p, c.a, c.b, &dSeg, &dA, &dB));
    EXPECT_NEAR(dSeg, c.dSeg, 1e-12);
    EXPECT_NEAR(dA, c.dA, 1e-12);
    EXPECT_NEAR(dB, c.dB, 1e-12);
    // The limit itself is not within: an equally near later segment loses.
    EXPECT_FALSE(snapUtChkP2SegDist2(c.dSeg, c.p, c.a, c.b, &dSeg, &dA, &dB));
    EXPECT_NEAR(dSeg, c.dSeg, 1e-12);  // outputs written on refusal too
  }
  // The line goes on where the segment stops.
  EXPECT_NEAR(snapUtP2LinDist2({-3, 4}, {0, 0}, {4, 0}), 16, 1e-12);
  // With no direction to follow, the distance to the point itself is used: 2 * 2 + 3 * 3 = 13.
  EXPECT_NEAR(snapUtP2LinDist2({3, 4}, {1, 1}, {1, 1}), 13, 1e-12);
}

TEST(SnapUtil, CrossingTable) {
  using Fn = bool (*)(const T_POINT2D&, const T_POINT2D&, const T_POINT2D&, const T_POINT2D&,
                      T_POINT2D*, const T_POINT2D*, double*);
  struct Case {
    const char* name;
    T_POINT2D a1, a2, b1, b2;
    bool lnln, lnseg, segseg;
    T_POINT2D q;
  };
  // The line form needs no reach, the mixed form needs it from the second pair of points, and the
  // segment form from both pairs. A collinear overlap has no single crossing and is refused like
  // parallels.
  const Case cases[] = {
      {"segments cross", {0, 0}, {4, 4}, {0, 4}, {4, 0}, true, true, true, {2, 2}},
      {"touch at an end", {0, 0}, {2, 2}, {2, 2}, {4, 0}, true, true, true, {2, 2}},
      {"a too short", {0, 0}, {1, 1}, {0, 4}, {4, 0}, true, true, false, {2, 2}},
      {"b too short", {0, 0}, {4, 4}, {0, 4}, {1, 3}, true, false, false, {2, 2}},
      {"parallel", {0, 0}, {4, 0}, {0, 1}, {4, 1}, false, false, false, {}},
      {"collinear overlap", {0, 0}, {4, 0}, {2, 0}, {6, 0}, false, false, false, {}},
      {"zero length", {0, 0}, {0, 0}, {0, 4}, {4, 0}, false, false, false, {}},
  };
  const Fn fns[3] = {snapUtLnLnIntersect, snapUtLnSegIntersect, snapUtSegSegIntersect};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool want[3] = {c.lnln, c.lnseg, c.segseg};
    for (int f = 0; f < 3; ++f) {
      T_POINT2D q{-9, -9};
      const T_POINT2D ref{0, 0};
      double d2 = -1;
      ASSERT_EQ(fns[f](c.a1, c.a2, c.b1, c.b2, &q, &ref, &d2), want[f]) << f;
      if (want[f]) {
        EXPECT_NEAR(q.x, c.q.x, 1e-12);
        EXPECT_NEAR(q.y, c.q.y, 1e-12);
        // The reference is the origin, so the crossing (2, 2) gives a squared distance of 8.
        EXPECT_NEAR(d2, c.q.x * c.q.x + c.q.y * c.q.y, 1e-12);
      }
      // Outputs may be left out.
      EXPECT_EQ(fns[f](c.a1, c.a2, c.b1, c.b2, nullptr, nullptr, nullptr), want[f]);
    }
  }
}

TEST(SnapUtil, SegmentSwapTable) {
  // Segment from a to b; a moves to c.
  struct Case {
    const char* name;
    T_POINT2D c;
    unsigned flags;
    bool swaps;
  };
  const T_POINT2D a{0, 0}, b{10, 0};
  // A swap means the segment from c to b would run the other way: from 15 to 10 it points to
  // negative x. With flag 1, landing exactly on b counts as well.
  const Case cases[] = {
      {"beyond a", {-5, 0}, 1, false},      {"between", {5, 0}, 1, false},
      {"beyond b", {15, 0}, 1, true},       {"onto b, counted", {10, 0}, 1, true},
      {"onto b, plain", {10, 0}, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckSegSwaps(a, b, c.c, c.flags), c.swaps) << c.name;
}

TEST(SnapUtil, ZIsLinearInTheDistanceAlongTheSegment) {
  const T_POINT3D a{0, 0, 10}, b{8, 6, 30};                            // length 10
  EXPECT_NEAR(InterpolateZ(a, b, {4, 3}), 20, 1e-12);                  // halfway
  EXPECT_NEAR(InterpolateZ(a, b, {2.4, 1.8}), 16, 1e-12);              // 3 of 10
  // The step (-0.6, 0.8) is at right angles to the segment, so the foot stays 3 along: 10 + 0.3 *
  // 20 = 16.
  EXPECT_NEAR(InterpolateZ(a, b, {2.4 - 0.6, 1.8 + 0.8}), 16, 1e-12);  // beside it
  EXPECT_NEAR(InterpolateZ(a, {0, 0, 99}, {1, 1}), 10, 1e-12);         // zero length
}

}  // namespace
}  // namespace Kartex
