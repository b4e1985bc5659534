/*
 * Pins down the edge behaviour of a 3D bounding box and a 2D rectangle line clipper. The box is
 * emptied and then grown by points or heights, or filled at once from two corners, and its bounds
 * stay readable after it is marked invalid. In both the box meeting test and the clipper, touching
 * a border counts as contact.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/kartex/bbox3d.h"
#include "platform/kartex/clipper2d.h"

namespace Kartex {
namespace {

TEST(BBox3D, EmptyAddAndValid) {
  T_BBOX3D box;
  box.Empty();
  EXPECT_FALSE(box.IsValid());
  EXPECT_TRUE(box.IsEmpty());
  box.Add(T_POINT3D{1, 5, -2});
  box.Add(T_POINT3D{3, 2, 4});
  // Stretches the height range alone: z goes from -2..4 to -2..10, while x stays 1..3 and y stays
  // 2..5.
  box.AddZ(10.0, true);
  EXPECT_TRUE(box.IsValid());
  EXPECT_EQ(box.Min().x, 1);
  EXPECT_EQ(box.Min().y, 2);
  EXPECT_EQ(box.Min().z, -2);
  EXPECT_EQ(box.Max().x, 3);
  EXPECT_EQ(box.Max().y, 5);
  EXPECT_EQ(box.Max().z, 10);
  box.SetValid(false);
  EXPECT_FALSE(box.IsValid());
  EXPECT_EQ(box.Max().z, 10);  // stale, not cleared

  T_BBOX3D init;
  init.Init({4, 4, 4}, {1, 2, 3});  // corners in any order
  EXPECT_EQ(init.Min().x, 1);
  EXPECT_EQ(init.Max().x, 4);
  EXPECT_TRUE(init.IsValid());
}

TEST(BBox3D, WorksInsideAPackedRecordAtAnOddOffset) {
#pragma pack(push, 1)
  // The one-byte tag under pack(1) puts the box at offset 1, so its doubles are misaligned when
  // the box methods work on them.
  struct Record {
    unsigned char tag;
    T_BBOX3D box;
  };
#pragma pack(pop)
  Record rec{};
  rec.box.Empty();
  rec.box.Add(T_POINT3D{1, 2, 3});
  // The 2D overload takes the height separately, so the box now spans x -1..1, y 2..5 and z
  // 0.5..3.
  rec.box.Add(T_POINT2D{-1, 5}, 0.5);
  rec.box.SetValid(true);
  T_BBOX3D other;
  other.Init({0, 0, 0}, {1, 3, 1});
  EXPECT_TRUE(rec.box.IntersectsWith(other));
  // Copied out: the test may not bind references to misaligned doubles.
  const T_POINT3D lo = rec.box.Min(), hi = rec.box.Max();
  EXPECT_EQ(lo.x, -1);
  EXPECT_EQ(hi.y, 5);
  EXPECT_EQ(lo.z, 0.5);
}

// Height plays no part in the meeting test: boxes at z 0 and z 50 still meet when their x and y
// ranges do. Both orders are tried because the answer must be symmetric.
TEST(BBox3D, IntersectsWithTable) {
  auto box = [](double x0, double y0, double x1, double y1, double z) {
    T_BBOX3D b;
    b.Init({x0, y0, z}, {x1, y1, z});
    return b;
  };
  T_BBOX3D empty;
  empty.Empty();
  struct Case {
    const char* name;
    T_BBOX3D a, b;
    bool meet;
  };
  const Case cases[] = {
      {"overlap", box(0, 0, 2, 2, 0), box(1, 1, 3, 3, 0), true},
      {"touching edge", box(0, 0, 2, 2, 0), box(2, 0, 3, 2, 0), true},
      {"apart in x", box(0, 0, 2, 2, 0), box(2.5, 0, 3, 2, 0), false},
      {"apart in y", box(0, 0, 2, 2, 0), box(0, 3, 2, 4, 0), false},
      {"contained", box(0, 0, 10, 10, 0), box(4, 4, 5, 5, 0), true},
      {"other height", box(0, 0, 2, 2, 0), box(1, 1, 3, 3, 50), true},
      {"empty", box(0, 0, 2, 2, 0), empty, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.IntersectsWith(c.b), c.meet) << c.name;
    EXPECT_EQ(c.b.IntersectsWith(c.a), c.meet) << c.name;
  }
}

TEST(Clipper2D, ClipLineTable) {
  const T_CLIPPER2D clip({10, 10}, {0, 0});  // corners in any order
  struct Case {
    const char* name;
    T_POINT2D a, b;
    bool kept;
    T_POINT2D ca, cb;
  };
  // The line x + y = 21 passes outside the corner (10, 10), while x + y = 20 touches it and is
  // kept as a zero-length piece. Clipped ends stay in the input's order, as the reversed case
  // shows.
  const Case cases[] = {
      {"inside", {1, 1}, {9, 2}, true, {1, 1}, {9, 2}},
      {"crossing one edge", {5, 5}, {15, 5}, true, {5, 5}, {10, 5}},
      {"crossing two edges", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
      {"reversed", {15, 5}, {-5, 5}, true, {10, 5}, {0, 5}},
      {"diagonal through corners", {-1, -1}, {11, 11}, true, {0, 0}, {10, 10}},
      {"along the border", {-3, 10}, {4, 10}, true, {0, 10}, {4, 10}},
      {"outside", {11, 0}, {20, 5}, false, {}, {}},
      {"outside parallel", {-3, 11}, {4, 11}, false, {}, {}},
      {"missing the corner", {9, 12}, {12, 9}, false, {}, {}},
      {"touching the corner", {8, 12}, {12, 8}, true, {10, 10}, {10, 10}},
      {"zero length inside", {3, 3}, {3, 3}, true, {3, 3}, {3, 3}},
      {"zero length outside", {-3, 3}, {-3, 3}, false, {}, {}},
      {"not a number", {std::nan(""), 3}, {4, 4}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -99 lies outside the window, so a write to ca.x on refusal would show.
    T_POINT2D ca{-99, -99}, cb{-99, -99};
    ASSERT_EQ(clip.ClipLine(c.a, c.b, &ca, &cb), c.kept);
    if (c.kept) {
      EXPECT_NEAR(ca.x, c.ca.x, 1e-12);
      EXPECT_NEAR(ca.y, c.ca.y, 1e-12);
      EXPECT_NEAR(cb.x, c.cb.x, 1e-12);
      EXPECT_NEAR(cb.y, c.cb.y, 1e-12);
    } else {
      EXPECT_EQ(ca.x, -99);
    }
  }
}

}  // namespace
}  // namespace Kartex
