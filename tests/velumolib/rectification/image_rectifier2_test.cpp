/*
 * Checks the rectifier that maps a photograph by transform equations, either fitted from a
 * synthetic scene or set to the identity. Source, destination and coefficients go in through
 * setters; Compute then writes the destination, while SetupGridder hands out the mapping that the
 * tests measure against. Rows need care: the equations count y upwards and the images downwards,
 * so positions are flipped on the way in and out. The answers tested are 0 for success, 1 for a
 * stop by the callback, 2 for a state that does not allow the request and 10 for a null argument.
 */
#include "velumolib/rectification/image_rectifier2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rectifier_test_support.h"
#include "synthetic_scene.h"

namespace {

using Kartex::T_POINT2D;
using namespace VelumoLib;
using namespace VelumoTest;

using Rectifier = Fondix::StdRef<IVelumoImageRectifier2Imp>;
using Grid = Fondix::StdRef<IVelumoRectificationGrid2>;

// The coefficients may be a temporary that is gone before Compute runs, so the tests work only if
// the rectifier keeps its own copy.
Rectifier MakeRectifier(Imarex::IRasterImage* src, Imarex::IRasterImage* dst,
                        const RM_RectifyEqCoeffs& coeffs) {
  auto r = Rectifier::Adopt(new IVelumoImageRectifier2Imp());
  r->SetSourceImage(src);
  r->SetDestinationImage(dst);
  r->SetTransformCoeffs(&coeffs);
  return r;
}

// Equations fitted from the scene's control points, in the rectifier's frame
// (y up the rows) on the source side and façade metres on the other.
RM_RectifyEqCoeffs FitFromScene(const CSyntheticScene& scene, uint32_t order) {
  const auto points = scene.ControlPoints();
  std::vector<double> sx, sy, dx, dy;
  for (const auto& p : points) {
    sx.push_back(p.pixel.x);
    // In a photograph 480 rows high, row 0 becomes y = 479 and row 479 becomes y = 0.
    sy.push_back(scene.Params().height - 1.0 - p.pixel.y);
    dx.push_back(p.facade.x);
    dy.push_back(p.facade.y);
  }
  // The set points into the four vectors, so they must neither grow nor go away before the fit has
  // run.
  RM_ControlPointsSet set{static_cast<uint32_t>(points.size()), sx.data(), sy.data(), dx.data(),
                          dy.data()};
  RM_RectifyEqCoeffs c{};
  // EXPECT, since ASSERT cannot be used in a function that returns a value; a failed fit is
  // reported and the test goes on.
  EXPECT_EQ(RM_ComputeGeorefEquations(&set, order, &c), 0u);
  return c;
}

// A camera turned about its axis only: the photograph is a similarity of
// the façade, which first-order equations hold exactly.
TEST(ImageRectifier2, WindowCornersLandWhereTheGroundTruthSays) {
  TSceneParams params;
  params.camera.kappa = 0.15;
  const CSyntheticScene scene(params);
  Image photo = scene.RenderPhoto();
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Image dst = NewImage();
    auto rectifier = MakeRectifier(photo.get(), dst.get(), FitFromScene(scene, 1));
    rectifier->SetOption(0, method);
    T_POINT2D trapezium[4];
    ASSERT_EQ(rectifier->Compute(nullptr, nullptr, trapezium), 0u);
    IVelumoRectificationGrid2* raw = nullptr;
    ASSERT_EQ(rectifier->SetupGridder(&raw), 0u);
    Grid grid = Grid::Adopt(raw);
    uint32_t h = 0;
    dst->GetSize(nullptr, &h);
    for (const auto& w : scene.Windows()) {
      // Grid frame -> destination rows.
      T_POINT2D truth[4];
      // Façade metres become a pixel of the photograph, are turned to y up for the grid, and come
      // back as a destination row: with h = 500, a grid y of 0 is row 499.
      for (int i = 0; i < 4; ++i) {
        const T_POINT2D p = scene.FacadeToIdealPixel(w.corners[i]);
        const T_POINT2D framed{p.x, params.height - 1.0 - p.y};
        ASSERT_EQ(grid->CalcSrc2Dst(&framed, &truth[i]), 0u);
        truth[i].y = h - 1.0 - truth[i].y;
      }
      EXPECT_NEAR(truth[0].y, truth[1].y, 1e-6);  // upright again
      // The search box starts 3 pixels before the first corner and ends 4 past the far one, as the
      // casts cut the fraction: corners at 100.7 and 150.7 give 97 and 154.
      const auto m = MeasureDarkRect(
          dst.get(), static_cast<int>(truth[0].x) - 3, static_cast<int>(truth[0].y) - 3,
          static_cast<int>(truth[2].x) + 4, static_cast<int>(truth[2].y) + 4, 180.0, 50.0);
      EXPECT_NEAR(m.centre.x - m.width / 2, truth[0].x, 1.0);
      EXPECT_NEAR(m.centre.y - m.height / 2, truth[0].y, 1.0);
      EXPECT_NEAR(m.centre.x + m.width / 2, truth[2].x, 1.0);
      EXPECT_NEAR(m.centre.y + m.height / 2, truth[2].y, 1.0);
    }
  }
}

TEST(ImageRectifier2, ProgressStepsByOnePoint) {
  Image src = MakeImage(1000, 8, 24, 72, [](uint32_t, uint32_t) { return 0x336699u; });
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), dst.get(), IdentityCoeffs());
  TProgressRecorder progress;
  ASSERT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, nullptr), 0u);
  uint32_t w = 0;
  dst->GetSize(&w, nullptr);
  EXPECT_EQ(progress.calls, ExpectedProgress(w, 1.0).calls);
  // Call 0 is the opening report. On 1000 columns the next two fall after columns 11 and 22, and
  // 1.1 and 2.2 percent round up to 2 and 3.
  EXPECT_EQ(progress.calls[1].second, 2u);
  EXPECT_EQ(progress.calls[2].second, 3u);
}

TEST(ImageRectifier2, StopAtTheFirstCall) {
  Image src = MakeImage(60, 8, 24, 72, [](uint32_t, uint32_t) { return 0x336699u; });
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), dst.get(), IdentityCoeffs());
  TProgressRecorder progress;
  progress.stopAt = 0;
  // Filled with threes so that the zeros found below must have been written by the stopped
  // Compute.
  T_POINT2D trapezium[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
  EXPECT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, trapezium), 1u);
  EXPECT_TRUE(AllBlack(dst.get()));
  EXPECT_TRUE(AllZero(trapezium));
}

// A stopped pass leaves a destination it has just made as Create left it,
// but for the pixels it reached (the walk's first row is the bottom one).
TEST(ImageRectifier2, AStopLeavesACreatedDestinationAsCreated) {
  Image src = MakeImage(300, 8, 24, 72, [](uint32_t, uint32_t) { return 0x336699u; });
  for (int stopAt : {0, 3}) {
    SCOPED_TRACE(stopAt);
    Image dst = NewMarkedImage();
    auto rectifier = MakeRectifier(src.get(), dst.get(), IdentityCoeffs());
    TProgressRecorder progress;
    progress.stopAt = stopAt;
    EXPECT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, nullptr), 1u);
    uint32_t w = 0, h = 0;
    dst->GetSize(&w, &h);
    // With h = 0 the unsigned h - 1 below would wrap round to a huge row.
    ASSERT_GT(h, 0u);
    EXPECT_EQ(WrongAfterStop(dst.get(), stopAt, 1.0, h - 1, 0x336699u, CMarkedImage::kUnwritten),
              0);
  }
}

TEST(ImageRectifier2, ScalingFactorsOnlyShapeADirectGrid) {
  Image src = MakeImage(80, 60, 24, 72, [](uint32_t, uint32_t) { return 0x336699u; });
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), dst.get(), IdentityCoeffs());
  rectifier->SetScalingFactors(2.0, 2.0);
  IVelumoRectificationGrid2* raw = nullptr;
  ASSERT_EQ(rectifier->SetupGridder(&raw), 0u);
  uint32_t gw = 0;
  Grid::Adopt(raw)->GetDestinationImageDims(&gw, nullptr);
  EXPECT_NEAR(gw, 160.0, 1.0);
  // Set again so that Compute starts from (2, 2) whatever SetupGridder did; a result 80 wide shows
  // that Compute does not apply them.
  rectifier->SetScalingFactors(2.0, 2.0);
  ASSERT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 0u);
  uint32_t w = 0;
  dst->GetSize(&w, nullptr);
  EXPECT_NEAR(w, 80.0, 1.0);
}

// Coefficients that cannot be evaluated answer 2 before any image is made.
TEST(ImageRectifier2, UnusableCoefficientsAnswer2) {
  // Valid at 0 is refused even with the usable order 1; orders 0 and 4 are refused with Valid set.
  for (const auto& [valid, order] : {std::pair{0u, 1u}, {1u, 0u}, {1u, 4u}}) {
    Image src = MakeImage(20, 10, 24, 72, [](uint32_t, uint32_t) { return 0u; });
    Image dst = NewImage();
    auto c = IdentityCoeffs();
    c.Valid = valid;
    c.Order = order;
    auto rectifier = MakeRectifier(src.get(), dst.get(), c);
    IVelumoRectificationGrid2* raw = nullptr;
    EXPECT_EQ(rectifier->SetupGridder(&raw), 2u);
    EXPECT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 2u);
    uint32_t w = 1;
    dst->GetSize(&w, nullptr);
    EXPECT_EQ(w, 0u);
  }
}

TEST(ImageRectifier2, ControlPointTableAndHolders) {
  auto r = Rectifier::Adopt(new IVelumoImageRectifier2Imp());
  VelumoControlPoint p{36, {}};
  uint32_t index = 0;
  for (uint32_t i = 0; i < kControlPointCapacity; ++i) {
    // The cast keeps the low byte, so entry 300 carries 300 - 256 = 44.
    p.Data[0] = static_cast<uint8_t>(i);
    ASSERT_EQ(r->AddControlPoint(&p, &index), 0u);
  }
  EXPECT_EQ(r->AddControlPoint(&p, &index), 2u);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  VelumoControlPoint out{36, {}};
  ASSERT_EQ(r->GetControlPoint(300, &out), 0u);
  EXPECT_EQ(out.Data[0], 300 % 256);
  uint32_t count = 0, capacity = 0;
  r->GetControlPointCount(&count, &capacity);
  EXPECT_EQ(count, 512u);
  EXPECT_EQ(capacity, 512u);
  r->ClearControlPoints();
  EXPECT_EQ(r->GetControlPoint(0, &out), 2u);
  // No image and no coefficients were set, which answers 2; a null argument answers 10.
  EXPECT_EQ(r->Compute(nullptr, nullptr, nullptr), 2u);
  EXPECT_EQ(r->SetTransformCoeffs(nullptr), 10u);
  EXPECT_EQ(r->SetupGridder(nullptr), 10u);
  int32_t v = 0;
  r->GetOption(1, &v);
  EXPECT_EQ(v, 4);
}

}  // namespace
