// The rectified image: accessors that do and do not mark the image, the
// georeferencing calculations (kept on failure) and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "project_fixture.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {
namespace {

// The base fixture supplies project_, src_ and rect_. The helpers below build control points and
// read results back through rect_, while changes are detected at the project.
class RectifiedImageTest : public SrcAndRectTest {
 protected:
  // A control point whose object point is the image point at 1 cm a pixel,
  // y upward.
  void AddPoint(double x, double y, uint32_t flags = 0, double z = 0) {
    auto p = Item<VelumoRctfdGCPoint>(u"G");
    p.ImagePt = {x, y};
    p.X = x * 0.01;
    // The sign is turned because image y runs down and object y runs up: image point (100, 50)
    // becomes object point (1.0, -0.5), the pair the transform test below expects back.
    p.Y = -y * 0.01;
    p.Z = z;
    p.Flags = flags;
    // A failing ASSERT leaves just this helper, so the calling test goes on without the point.
    ASSERT_EQ(rect_->AddGCPoint(&p, nullptr), 0u);
  }

  // The getter hands out a reference that the caller must release. Adopt takes it over without
  // adding another, which the reference count in the last test depends on.
  RotoRef Stored() {
    Pixara::IGfxRotoTrans* rt = nullptr;
    EXPECT_EQ(rect_->GetRotoTrans(&rt), 0u);
    return RotoRef::Adopt(rt);
  }

  Pixara::GfxRotoTransStreamableCoeffs Coeffs(Pixara::IGfxRotoTrans* rt) {
    Pixara::GfxRotoTransStreamableCoeffs c{};
    // The record states its own size, so this has to be set before GetCoeffs fills the rest.
    c.Size = sizeof c;
    EXPECT_EQ(rt->GetCoeffs(&c), 0);
    return c;
  }

  // CheckModified answers 0 for "modified" and 1 for "not modified". Asking the project rather
  // than the image also tests that the mark travels up from the image.
  bool Modified() { return project_->CheckModified() == 0; }
};

TEST_F(RectifiedImageTest, WhatMarksTheImage) {
  ASSERT_EQ(rect_->SetOmega(0.0), 0u);
  EXPECT_TRUE(Modified()) << "a setter marks even an unchanged value";
  // Cleared so that the check at the end of the next block sees the marks of that block alone.
  project_->SetModified(0);

  // From here down to EXPECT_FALSE no successful call may mark the project. One check covers the
  // trapezium, the background colours and the cleared georeferencing together, so a single marking
  // call among them fails it.
  const T_POINT2D corners[4] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
  ASSERT_EQ(rect_->SetTrapezium(corners), 0u);
  uint32_t n = 0, index = 0, colour = 0;
  ASSERT_EQ(rect_->PyruxGetNumBkColors(&n), 0u);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(rect_->PyruxGetBkColor(0, &colour), 0u);
  EXPECT_EQ(colour, 0xFFFFFFu);
  ASSERT_EQ(rect_->PyruxAddBkColor(0x123456, &index), 0u);
  EXPECT_EQ(index, 1u);
  ASSERT_EQ(rect_->PyruxSetBkColor(0, 7), 0u);
  // Colour 0 was just set to 7 and is now removed, so 0x123456 moves down from index 1 to 0. One
  // colour is left, which makes index 1 out of range in the check that follows.
  ASSERT_EQ(rect_->PyruxDelBkColor(0), 0u);
  ASSERT_EQ(rect_->PyruxGetBkColor(0, &colour), 0u);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_EQ(rect_->PyruxGetBkColor(1, &colour), 10u);
  EXPECT_EQ(rect_->PyruxDelBkColor(5), 10u);
  ASSERT_EQ(rect_->PyruxClrAllBkColors(), 0u);
  ASSERT_EQ(rect_->PyruxGetNumBkColors(&n), 0u);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(rect_->SetRotoTrans(nullptr), 0u);
  EXPECT_FALSE(Modified());

  T_POINT2D back[4];
  ASSERT_EQ(rect_->GetTrapezium(back), 0u);
  EXPECT_EQ(back[2].x, 9.0);
  EXPECT_EQ(rect_->SetTrapezium(nullptr), 10u);
}

TEST_F(RectifiedImageTest, TracingSettings) {
  auto s = std::make_unique<VelumoPyruxAcqSettings>();
  // One byte short is enough to be refused, for reading and for writing alike.
  s->Size = kPyruxAcqSettingsSize - 1;
  EXPECT_EQ(rect_->PyruxGetAcqSettings(s.get()), 10u);
  EXPECT_EQ(rect_->PyruxSetAcqSettings(s.get()), 10u);
  s->Size = kPyruxAcqSettingsSize;
  ASSERT_EQ(rect_->PyruxGetAcqSettings(s.get()), 0u);
  EXPECT_EQ(GV(s.get(), 1, 1), 20.0);
  SV(s.get(), 1, 1, 42.0);
  ASSERT_EQ(rect_->PyruxSetAcqSettings(s.get()), 0u);
  EXPECT_TRUE(Modified());
  // A second record is used for reading back, so the 42.0 must come from the image and not from
  // the caller's own buffer.
  auto back = std::make_unique<VelumoPyruxAcqSettings>();
  back->Size = kPyruxAcqSettingsSize;
  ASSERT_EQ(rect_->PyruxGetAcqSettings(back.get()), 0u);
  EXPECT_EQ(GV(back.get(), 1, 1), 42.0);
}

TEST_F(RectifiedImageTest, GeoreferencingByPointsIsInstalledOnSuccess) {
  // Three points that do not lie on one line. The next test shows that both methods refuse to work
  // with two.
  AddPoint(0, 0);
  AddPoint(100, 0);
  AddPoint(100, 50);
  for (uint32_t method : {0u, 1u}) {
    project_->SetModified(0);
    Pixara::IGfxRotoTrans* out = nullptr;
    ASSERT_EQ(rect_->CalcRotoTrans(method, &out), 0u) << method;
    RotoRef rt = RotoRef::Adopt(out);
    // The image keeps the very object it hands out, not an equal copy, so both pointers must
    // match.
    EXPECT_EQ(Stored().get(), rt.get());
    EXPECT_TRUE(Modified()) << "a new georeferencing is a change to save";
    // The owner is the project, not the image the georeferencing was calculated for.
    EXPECT_EQ(rt->GetOwner(), static_cast<Fondix::IStdDataInterface*>(project_.get()));
    const T_POINT2D p{100, 50};
    T_POINT2D w{};
    ASSERT_EQ(rt->MapDrawingToSpace(&p, &w), 0);
    EXPECT_NEAR(w.x, 1.0, 1e-9);
    EXPECT_NEAR(w.y, -0.5, 1e-9);
  }
}

// Every failing calculation keeps the georeferencing the image had.
TEST_F(RectifiedImageTest, AFailedCalculationKeepsTheOldGeoreferencing) {
  AddPoint(0, 0);
  AddPoint(100, 0);
  AddPoint(100, 50);
  ASSERT_EQ(rect_->CalcRotoTrans(0, nullptr), 0u);
  // Holding this reference keeps the old object alive, so a new one cannot be given the same
  // address and the pointer comparisons below stay meaningful.
  const RotoRef old = Stored();
  ASSERT_TRUE(old);
  // From now on only two points are usable: one is not to be used, a
  // fourth is an unused point.
  auto p = Item<VelumoRctfdGCPoint>();
  // The point is read, changed and written back whole, so its coordinates stay as they were and
  // just the flags differ.
  ASSERT_EQ(rect_->GetGCPoint(2, &p), 0u);
  p.Flags = 0x01;
  ASSERT_EQ(rect_->SetGCPoint(2, &p), 0u);
  AddPoint(0, 50, 0x04);
  struct Case {
    uint32_t method;
    unsigned result;
  };
  // Methods 0 and 1 lack a third usable point and method 3 has no known measure to work from, so
  // all three answer 2. Method 2 answers 21, and 7 is not a method, which makes it a bad argument,
  // 10.
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 21}, Case{3, 2}, Case{7, 10}}) {
    project_->SetModified(0);
    // The pointer starts as a non-null dummy that is never followed. Finding null afterwards
    // proves that a failing call writes its output rather than leaving it alone.
    Pixara::IGfxRotoTrans* out = reinterpret_cast<Pixara::IGfxRotoTrans*>(1);
    EXPECT_EQ(rect_->CalcRotoTrans(c.method, &out), c.result) << c.method;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Stored().get(), old.get()) << c.method;
    EXPECT_FALSE(Modified()) << c.method;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A zero focal distance, a negative object distance and a NaN are each refused. NaN needs its
  // own case because a test such as "x <= 0" is false for it and would let it through. The first
  // pair fixes the element type for the braced ones after it.
  for (const auto& [focal, object] : {std::pair{0.0, 1.0}, {1.0, -1.0}, {nan, 1.0}}) {
    EXPECT_EQ(rect_->CalcRotoTransByDFocDObj(focal, object, 0, 0, nullptr), 10u);
    EXPECT_EQ(Stored().get(), old.get());
  }
}

TEST_F(RectifiedImageTest, ScaleFromKnownMeasures) {
  auto m = Item<VelumoRctfdKnownMeasure>(u"K");
  m.P1 = {0, 0};
  m.P2 = {200, 0};
  m.Length = 4.0;
  ASSERT_EQ(rect_->AddKnownMeasure(&m, nullptr), 0u);
  // The same record serves for the second measure: P1 stays at the origin, and P2 now lies on the
  // other axis.
  m.P2 = {0, 100};
  m.Length = 2.0;
  ASSERT_EQ(rect_->AddKnownMeasure(&m, nullptr), 0u);
  ASSERT_EQ(rect_->CalcRotoTrans(3, nullptr), 0u);
  const auto c = Coeffs(Stored().get());
  // Both measures give the same scale, 4.0 / 200 = 0.02 along x and 2.0 / 100 = 0.02 along y. The
  // sign of ScaleY depends on the direction of the y axis, so its size alone is compared.
  EXPECT_NEAR(c.ScaleX, 0.02, 1e-12);
  EXPECT_NEAR(std::abs(c.ScaleY), 0.02, 1e-12);
}

TEST_F(RectifiedImageTest, ScaleFromFocalAndObjectDistance) {
  Pixara::IGfxRotoTrans* out = nullptr;
  // The object 100 times as far as the focal distance; 0 dpi counts as 100.
  ASSERT_EQ(rect_->CalcRotoTransByDFocDObj(0.05, 5.0, 0, 0, &out), 0u);
  RotoRef rt = RotoRef::Adopt(out);
  uint32_t observations = 0;
  ASSERT_EQ(rt->GetObservationCount(&observations), 0);
  EXPECT_EQ(observations, 2u);
  // 100 dpi is 3937 pixels a metre of the photograph, standing for 100 m.
  const auto c = Coeffs(rt.get());
  // The ratio of the distances is 5.0 / 0.05 = 100, and 100 / 3937.007874 gives 0.0254 for one
  // pixel, the same value that is written out for ScaleY.
  EXPECT_NEAR(c.ScaleX, 100.0 / (100 * 39.37007874015748), 1e-12);
  EXPECT_NEAR(std::abs(c.ScaleY), 0.0254, 1e-12);
  EXPECT_TRUE(Modified());
}

TEST_F(RectifiedImageTest, ThreeDimensionalRotoTranslation) {
  Pixara::IGfxRotoTrans3D* out = reinterpret_cast<Pixara::IGfxRotoTrans3D*>(1);
  EXPECT_EQ(rect_->CalcRotoTrans3D(&out), 2u) << "needs a georeferencing";
  EXPECT_EQ(out, nullptr);
  // There is still no georeferencing at this point, yet the answer is 10 and not 2: the null
  // argument is checked first.
  EXPECT_EQ(rect_->CalcRotoTrans3D(nullptr), 10u);
  AddPoint(0, 0, 0x02, 5);
  AddPoint(100, 0, 0x02 | 0x01, 5);  // "not used" does not matter here
  AddPoint(100, 50, 0x02, 5);
  AddPoint(0, 50, 0x02 | 0x04, 5);  // unused points take no part
  AddPoint(50, 50, 0, 5);           // not a 3D point
  // The plane calculation leaves out the second and fourth points because of their flags. That
  // leaves (0, 0), (100, 50) and (50, 50), which do not lie on one line. Without the last point
  // two would remain and this call would fail with 2.
  ASSERT_EQ(rect_->CalcRotoTrans(1, nullptr), 0u);
  // Clears the mark left by the plane calculation, so the final check speaks for the 3D one alone.
  project_->SetModified(0);
  ASSERT_EQ(rect_->CalcRotoTrans3D(&out), 0u);
  Fondix::StdRef<Pixara::IGfxRotoTrans3D> rt3 = Fondix::StdRef<Pixara::IGfxRotoTrans3D>::Adopt(out);
  uint32_t pairs = 0;
  ASSERT_EQ(rt3->GetPointPairCount(&pairs), 0);
  // The first three points form the pairs.
  EXPECT_EQ(pairs, 3u);
  // A point at height 0 must come out at 5, the Z given to all the control points.
  const Kartex::T_POINT3D from{1.0, -0.5, 0}, expect{1.0, -0.5, 5};
  Kartex::T_POINT3D to{};
  ASSERT_EQ(rt3->MapPoint(&from, &to), 0);
  EXPECT_NEAR(to.z, expect.z, 1e-9);
  // Unlike CalcRotoTrans, this calculation leaves the project unmarked.
  EXPECT_FALSE(Modified());
}

TEST_F(RectifiedImageTest, MovesKeepUnusedPointsInPlace) {
  AddPoint(10, 10);
  AddPoint(20, 20, 0x04);
  auto m = Item<VelumoRctfdKnownMeasure>(u"K");
  m.P2 = {1, 0};
  // The length is deliberately not the distance between the points, so the check at the end would
  // notice if a move worked it out again.
  m.Length = 7;
  ASSERT_EQ(rect_->AddKnownMeasure(&m, nullptr), 0u);
  VelumoVectorGFx move{};
  move.Size = kVectorGFxSize;
  move.Operation = VGFX_MOVE;
  move.Flags = VGFX_IMAGEPTS | VGFX_WORLDPTS;
  move.Move.ImageDelta = {5, 5};
  move.Move.WorldDelta = {1, 1};
  ASSERT_EQ(rect_->ApplyGeometricFx(&move), 0u);
  auto used = Item<VelumoRctfdGCPoint>(), unused = Item<VelumoRctfdGCPoint>();
  ASSERT_EQ(rect_->GetGCPoint(0, &used), 0u);
  ASSERT_EQ(rect_->GetGCPoint(1, &unused), 0u);
  // The used point goes from 10 to 10 + 5 = 15, while the unused one keeps its image position of
  // 20. Its object point still moves, from 0.2 to 1.2.
  EXPECT_EQ(used.ImagePt.x, 15.0);
  EXPECT_EQ(unused.ImagePt.x, 20.0);
  EXPECT_NEAR(unused.X, 0.2 + 1, 1e-12) << "object points move with the world";
  ASSERT_EQ(rect_->GetKnownMeasure(0, &m), 0u);
  // The end point moves with the image from 1 to 6, but the known length stays as it was entered.
  EXPECT_EQ(m.P2.x, 6.0);
  EXPECT_EQ(m.Length, 7.0);
}

TEST_F(RectifiedImageTest, OtherRequestsLeaveThePointsButReachTheVectors) {
  AddPoint(10, 10);
  const T_POINT2D trapezium[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  ASSERT_EQ(rect_->SetTrapezium(trapezium), 0u);
  auto vector = AddPointVector(rect_.get(), {10, 10}, {10, 10});

  VelumoVectorGFx scale{};
  scale.Size = kVectorGFxSize;
  scale.Operation = VGFX_SCALE;
  scale.Flags = VGFX_IMAGEPTS | VGFX_WORLDPTS;
  // Both centres are zero from the initialisation, so the factor takes the vector's image point
  // from 10 to 20. The control point at 10 and the trapezium corner at 2 must not follow.
  scale.Scale.Factors = {2, 2};
  ASSERT_EQ(rect_->ApplyGeometricFx(&scale), 0u);
  auto p = Item<VelumoRctfdGCPoint>();
  ASSERT_EQ(rect_->GetGCPoint(0, &p), 0u);
  EXPECT_EQ(p.ImagePt.x, 10.0);
  T_POINT2D back[4];
  ASSERT_EQ(rect_->GetTrapezium(back), 0u);
  EXPECT_EQ(back[1].x, 2.0);
  EXPECT_EQ(ImagePointOf(vector.get()).x, 20.0);

  VelumoVectorGFx unknown = scale;
  unknown.Operation = 9;
  EXPECT_EQ(rect_->ApplyGeometricFx(&unknown), 10u);
}

TEST_F(RectifiedImageTest, AGeoreferencingHandedOutOutlivesItsImage) {
  AddPoint(0, 0);
  AddPoint(100, 0);
  AddPoint(100, 50);
  ASSERT_EQ(rect_->CalcRotoTrans(0, nullptr), 0u);
  // This is the second reference beside the image's own. Removing the image releases the other one
  // and clears the owner, so a count of 1 remains and nothing points back to an owner.
  RotoRef rt = Stored();
  ASSERT_EQ(src_->RemoveComputedImage(0, 0), 0u);
  EXPECT_EQ(rt->GetOwner(), nullptr);
  EXPECT_EQ(rt->GetRefCount(), 1u);
  Pixara::IGfxRotoTrans* none = nullptr;
  // The test still holds the image object, but its data is gone. Calls on it answer 2 instead of
  // failing in some other way.
  EXPECT_EQ(rect_->GetRotoTrans(&none), 2u);
  EXPECT_EQ(rect_->CalcRotoTrans(0, nullptr), 2u);
}

}  // namespace
}  // namespace VelumoLib::testing
