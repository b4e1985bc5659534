/*
 * Runs geometric requests on vectors and compares the image and world points with coordinates
 * worked out by hand. Small builders fill a request record, a table pairs requests with expected
 * points, result and modified mark, and one loop plays each row on a vector in a new set. Image
 * and world points start at different places, so a request that touches the wrong set is noticed.
 * The later tests cover the request size, the walk over a whole set, the change of one vertex and
 * the calls for a single operation. The modified mark is cleared after building and before the
 * step under test, since building a vector may leave it set.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vector_gfx.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

constexpr double kHalfPi = std::numbers::pi / 2;
constexpr uint32_t kBoth = VGFX_IMAGEPTS | VGFX_WORLDPTS;

// Vectors start with world points = image points + (1000, 2000).
VectorRef AddShifted(IVelumoVectorsImp* set, uint32_t kind, const std::vector<XY>& image) {
  // AddVector would make the image and world points equal, so it gets no points and the loop adds
  // the shifted ones.
  auto v = AddVector(set, kind, {});
  for (const XY& p : image) {
    const VelumoVectorVertex vv = Vtx(p.x, p.y);
    v->AddVtx(&vv, nullptr);
  }
  return v;
}

VelumoVectorGFx Request(uint32_t op, uint32_t flags) {
  // Zeroed first, so the fields a builder does not fill are 0.
  VelumoVectorGFx fx{};
  fx.Size = sizeof fx;
  fx.Operation = op;
  fx.Flags = flags;
  return fx;
}

VelumoVectorGFx Move(uint32_t flags, XY image, XY world) {
  auto fx = Request(VGFX_MOVE, flags);
  fx.Move.ImageDelta = {image.x, image.y};
  fx.Move.WorldDelta = {world.x, world.y};
  return fx;
}

// Image and world have their own centres but share the factors.
VelumoVectorGFx Scale(uint32_t flags, XY image, XY world, XY factors) {
  auto fx = Request(VGFX_SCALE, flags);
  fx.Scale.ImageCentre = {image.x, image.y};
  fx.Scale.WorldCentre = {world.x, world.y};
  fx.Scale.Factors = {factors.x, factors.y};
  return fx;
}

VelumoVectorGFx Rotate(uint32_t flags, XY image, XY world, double angle) {
  auto fx = Request(VGFX_ROTATE, flags);
  fx.Rotate.ImageCentre = {image.x, image.y};
  fx.Rotate.WorldCentre = {world.x, world.y};
  fx.Rotate.Angle = angle;
  return fx;
}

VelumoVectorGFx Mirror(uint32_t flags, XY i1, XY i2, XY w1, XY w2) {
  auto fx = Request(VGFX_MIRROR, flags);
  fx.Mirror.ImageAxis[0] = {i1.x, i1.y};
  fx.Mirror.ImageAxis[1] = {i2.x, i2.y};
  fx.Mirror.WorldAxis[0] = {w1.x, w1.y};
  fx.Mirror.WorldAxis[1] = {w2.x, w2.y};
  return fx;
}

VelumoVectorGFx Stretch(uint32_t flags, XY c1, XY c2, XY imageDelta, XY worldDelta) {
  auto fx = Request(VGFX_STRETCH, flags);
  fx.Stretch.ImageCorner1 = {c1.x, c1.y};
  fx.Stretch.ImageCorner2 = {c2.x, c2.y};
  fx.Stretch.ImageDelta = {imageDelta.x, imageDelta.y};
  // The world window is required but never chooses vertices.
  fx.Stretch.WorldCorner1 = {-1, -1};
  fx.Stretch.WorldCorner2 = {-1, -1};
  fx.Stretch.WorldDelta = {worldDelta.x, worldDelta.y};
  return fx;
}

// One row of the table. A refused request lists its points unchanged, so the loop also proves that
// a failure alters nothing.
struct GeomCase {
  const char* name;
  uint32_t kind;
  std::vector<XY> image;
  VelumoVectorGFx fx;
  unsigned result;
  // Must have as many points as image, and so must worldAfter: the loop runs over the length of
  // imageAfter and indexes both lists with it.
  std::vector<XY> imageAfter;
  std::vector<XY> worldAfter;
  // Success does not imply a mark: a stretch that catches no vertex, or a mirror about an axis of
  // no length, answers 0 and leaves the vector unmarked.
  bool marked;
};

// Move and rotate work on one set of points alone. Scale, mirror and stretch need both flags and
// answer 10 with one. Scale example: (3, 3) about (1, 1) by (2, 0.5) gives 1 + 2 * 2 = 5 and 1 + 2
// * 0.5 = 2. Rotation example: world point (1001, 2000) turned by half a circle about (1000, 2001)
// lands on (999, 2002).
TEST(VectorGeometry, OperationsOnConcreteCoordinates) {
  // For stretch the image point decides whether a vertex moves, and its world point then follows
  // by its own delta: (10, 5) lies on the window's edge and counts as inside, so world (1010,
  // 2005) becomes (1013, 2009), while 10.001 is outside. The corners may come in either order. A
  // circle moves as a whole or not at all, so one point outside keeps both in place. A
  // construction line stays put even with both points inside.
  const std::vector<GeomCase> cases = {
      {"move image only",
       VVK_LINE,
       {{0, 0}, {1, 1}},
       Move(VGFX_IMAGEPTS, {2, 3}, {50, 50}),
       0,
       {{2, 3}, {3, 4}},
       {{1000, 2000}, {1001, 2001}},
       true},
      {"move both",
       VVK_LINE,
       {{0, 0}, {1, 1}},
       Move(kBoth, {2, 3}, {-1000, -2000}),
       0,
       {{2, 3}, {3, 4}},
       {{0, 0}, {1, 1}},
       true},
      {"move no set",
       VVK_LINE,
       {{0, 0}},
       Move(0, {2, 3}, {2, 3}),
       10,
       {{0, 0}},
       {{1000, 2000}},
       false},
      {"rotate a quarter",
       VVK_POINT,
       {{1, 0}},
       Rotate(VGFX_IMAGEPTS, {0, 0}, {0, 0}, kHalfPi),
       0,
       {{0, 1}},
       {{1001, 2000}},
       true},
      {"rotate world half",
       VVK_POINT,
       {{1, 0}},
       Rotate(VGFX_WORLDPTS, {0, 0}, {1000, 2001}, std::numbers::pi),
       0,
       {{1, 0}},
       {{999, 2002}},
       true},
      {"rotate no centre",
       VVK_POINT,
       {{1, 0}},
       Rotate(0, {0, 0}, {0, 0}, 1.0),
       10,
       {{1, 0}},
       {{1001, 2000}},
       false},
      {"scale",
       VVK_POINT,
       {{3, 3}},
       Scale(kBoth, {1, 1}, {1001, 2001}, {2, 0.5}),
       0,
       {{5, 2}},
       {{1005, 2002}},
       true},
      {"scale one set",
       VVK_POINT,
       {{3, 3}},
       Scale(VGFX_IMAGEPTS, {1, 1}, {0, 0}, {2, 0.5}),
       10,
       {{3, 3}},
       {{1003, 2003}},
       false},
      {"mirror diagonal",
       VVK_POLYLINE,
       {{2, 0}, {3, 3}},
       Mirror(kBoth, {0, 0}, {1, 1}, {1000, 2000}, {1001, 2001}),
       0,
       {{0, 2}, {3, 3}},
       {{1000, 2002}, {1003, 2003}},
       true},
      {"mirror vertical axis",
       VVK_POINT,
       {{-4, 7}},
       Mirror(kBoth, {1, 0}, {1, 5}, {0, 0}, {1, 0}),
       0,
       {{6, 7}},
       {{996, -2007}},
       true},
      {"mirror degenerate axis",
       VVK_POINT,
       {{2, 0}},
       Mirror(kBoth, {1, 1}, {1, 1}, {0, 0}, {1, 0}),
       0,
       {{2, 0}},
       {{1002, 2000}},
       false},
      {"mirror one set",
       VVK_POINT,
       {{2, 0}},
       Mirror(VGFX_IMAGEPTS, {0, 0}, {1, 1}, {}, {}),
       10,
       {{2, 0}},
       {{1002, 2000}},
       false},
      {"stretch edge inclusive",
       VVK_POLYLINE,
       {{10, 5}, {10.001, 5}},
       Stretch(kBoth, {10, 10}, {0, 0}, {1, 2}, {3, 4}),
       0,
       {{11, 7}, {10.001, 5}},
       {{1013, 2009}, {1010.001, 2005}},
       true},
      {"stretch nothing inside",
       VVK_POLYLINE,
       {{20, 5}},
       Stretch(kBoth, {0, 0}, {10, 10}, {1, 2}, {3, 4}),
       0,
       {{20, 5}},
       {{1020, 2005}},
       false},
      {"stretch circle half inside",
       VVK_CIRCLE,
       {{5, 5}, {15, 5}},
       Stretch(kBoth, {0, 0}, {10, 10}, {1, 2}, {3, 4}),
       0,
       {{5, 5}, {15, 5}},
       {{1005, 2005}, {1015, 2005}},
       false},
      {"stretch circle inside",
       VVK_CIRCLE,
       {{5, 5}, {8, 5}},
       Stretch(kBoth, {0, 0}, {10, 10}, {1, 2}, {3, 4}),
       0,
       {{6, 7}, {9, 7}},
       {{1008, 2009}, {1011, 2009}},
       true},
      {"stretch construction line",
       VVK_XLINE,
       {{5, 5}, {6, 6}},
       Stretch(kBoth, {0, 0}, {10, 10}, {1, 2}, {3, 4}),
       0,
       {{5, 5}, {6, 6}},
       {{1005, 2005}, {1006, 2006}},
       false},
      {"stretch one set",
       VVK_POLYLINE,
       {{5, 5}},
       Stretch(VGFX_IMAGEPTS, {0, 0}, {10, 10}, {1, 2}, {3, 4}),
       10,
       {{5, 5}},
       {{1005, 2005}},
       false},
      {"unknown operation",
       VVK_POINT,
       {{5, 5}},
       Request(9, kBoth),
       10,
       {{5, 5}},
       {{1005, 2005}},
       false},
  };
  for (const GeomCase& c : cases) {
    // A new set for each row, so no row depends on the one before.
    auto set = MakeSet();
    auto v = AddShifted(set.get(), c.kind, c.image);
    // The height is given to the vector and read back from each vertex below.
    v->SetZ(3.0);
    // Adding vertices and setting the height must not count as the request's mark.
    v->SetModified(0);
    EXPECT_EQ(v->ApplyGeometricFx(&c.fx), c.result) << c.name;
    EXPECT_EQ(v->CheckModified() == 0, c.marked) << c.name;
    for (size_t i = 0; i < c.imageAfter.size(); ++i) {
      VelumoVectorVertex p{};
      p.Size = sizeof p;
      ASSERT_EQ(v->GetVtx(static_cast<uint32_t>(i), &p), 0u);
      EXPECT_NEAR(p.ImagePt.x, c.imageAfter[i].x, 1e-12) << c.name << " vertex " << i;
      EXPECT_NEAR(p.ImagePt.y, c.imageAfter[i].y, 1e-12) << c.name << " vertex " << i;
      // The world tolerance is wider because doubles near 2000 are about 2e-13 apart, and a
      // rotation or mirror adds up several such roundings.
      EXPECT_NEAR(p.WorldPt.x, c.worldAfter[i].x, 1e-9) << c.name << " vertex " << i;
      EXPECT_NEAR(p.WorldPt.y, c.worldAfter[i].y, 1e-9) << c.name << " vertex " << i;
      EXPECT_EQ(p.Z, 3.0) << c.name;  // never touched
    }
  }
}

TEST(VectorGeometry, RequestSizeIsChecked) {
  auto set = MakeSet();
  auto v = AddShifted(set.get(), VVK_POINT, {{1, 1}});
  auto fx = Move(kBoth, {1, 1}, {1, 1});
  // A size too small for the request is refused by the vector and by the set, as is a null
  // request.
  fx.Size = 107;
  EXPECT_EQ(v->ApplyGeometricFx(&fx), 10u);
  EXPECT_EQ(set->ApplyGeometricFx(&fx), 10u);
  EXPECT_EQ(v->ApplyGeometricFx(nullptr), 10u);
  EXPECT_EQ(set->ApplyGeometricFx(nullptr), 10u);
  // A longer record is read as far as the operation's fields go.
  struct Longer {
    VelumoVectorGFx fx;
    uint8_t extra[20];
  } longer{Move(kBoth, {1, 1}, {1, 1}), {}};
  // The request is the first member, so its address is that of the longer record and the stated
  // size covers the extra bytes as well.
  longer.fx.Size = sizeof longer;
  EXPECT_EQ(v->ApplyGeometricFx(&longer.fx), 0u);
}

TEST(VectorGeometry, TheSetHandsTheRequestToEveryVector) {
  auto owner = Fondix::StdRef<TestOwner>::Adopt(new TestOwner());
  auto set = MakeSet();
  set->SetOwner(owner.get());
  auto a = AddShifted(set.get(), VVK_POINT, {{1, 1}});
  // The returned reference is dropped at once. The set keeps the vector, which is read by index
  // below.
  AddShifted(set.get(), VVK_LINE, {{2, 2}, {3, 3}});
  // The set and its owner were both marked by the additions, so each is cleared. The owner's later
  // mark can then have come up only from the move.
  set->SetModified(0);
  owner->SetModified(0);
  const auto fx = Move(VGFX_IMAGEPTS, {10, 0}, {0, 0});
  EXPECT_EQ(set->ApplyGeometricFx(&fx), 0u);
  // Both vectors moved by 10: the line's second point from 3 to 13, the point from 1 to 11.
  EXPECT_EQ(set->RecordByIndex(1)->Vertices[1].ImagePt.x, 13.0);
  EXPECT_EQ(set->RecordByIndex(0)->Vertices[0].ImagePt.x, 11.0);
  EXPECT_EQ(a->CheckModified(), 0);
  EXPECT_EQ(owner->CheckModified(), 0);
  // The first failure stops the walk.
  const auto bad = Scale(VGFX_IMAGEPTS, {0, 0}, {0, 0}, {2, 2});
  // A scale with the image flag alone is refused by a vector, and the set passes that result on.
  EXPECT_EQ(set->ApplyGeometricFx(&bad), 10u);
  EXPECT_EQ(MakeSet()->ApplyGeometricFx(&fx), 0u);  // nothing to move
  // The link to the owner is cut while both objects still exist.
  set->SetOwner(nullptr);
}

TEST(VectorGeometry, VertexChangeMovesTheImagePointOnly) {
  auto set = MakeSet();
  auto line = AddShifted(set.get(), VVK_LINE, {{0, 0}, {4, 4}});
  const T_POINT2D to{7, 8};
  line->SetModified(0);
  EXPECT_EQ(line->ApplyVertexChange(1, &to), 0u);
  EXPECT_EQ(line->CheckModified(), 0);
  const auto& vertex = set->RecordByIndex(0)->Vertices[1];
  EXPECT_EQ(vertex.ImagePt.x, 7.0);
  EXPECT_EQ(vertex.ImagePt.y, 8.0);
  // The world point stays at 4 + 1000 and 4 + 2000, so image and world no longer differ by the
  // usual shift.
  EXPECT_EQ(vertex.WorldPt.x, 1004.0);
  EXPECT_EQ(vertex.WorldPt.y, 2004.0);
  // A line of two vertices has the indices 0 and 1, so 2 is out of range.
  EXPECT_EQ(line->ApplyVertexChange(2, &to), 10u);
}

TEST(VectorGeometry, PerOperationFormsLeaveANullSetAlone) {
  auto set = MakeSet();
  const VelumoVectorKind kind{VVK_POINT, 0};
  IVelumoVector* raw = nullptr;
  set->NewVector(&kind, &raw, nullptr, nullptr);
  // The calls for a single operation are made through the implementation class, hence the cast.
  // Adopt takes over the reference that NewVector handed out.
  auto v = Fondix::StdRef<IVelumoVectorImp>::Adopt(dynamic_cast<IVelumoVectorImp*>(raw));
  const VelumoVectorVertex p = Vtx(1, 0);
  v->AddVtx(&p, nullptr);
  const T_POINT2D origin{0, 0};
  // A null image centre leaves the image points out. A quarter turn about the origin takes (x, y)
  // to (-y, x), so world (1001, 2000) becomes (-2000, 1001).
  EXPECT_EQ(v->ApplyRotation(nullptr, &origin, kHalfPi), 0u);
  const auto& vertex = set->RecordByIndex(0)->Vertices[0];
  EXPECT_EQ(vertex.ImagePt.x, 1.0);
  EXPECT_NEAR(vertex.WorldPt.x, -2000.0, 1e-9);
  EXPECT_NEAR(vertex.WorldPt.y, 1001.0, 1e-9);
  // With both deltas null there is nothing to work on, which is an error just like a request
  // without flags.
  EXPECT_EQ(v->ApplyDelta(nullptr, nullptr), 10u);
}

}  // namespace
}  // namespace VelumoLib
