#include "velumolib/rectification/distortion_corrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rectifier_test_support.h"
#include "synthetic_scene.h"

namespace {

using Kartex::T_POINT2D;
using namespace VelumoLib;
using namespace VelumoTest;

using Corrector = Fondix::StdRef<IVelumoImageDistortionCorrectorImp>;

TVelumoDistortionDescriptor Descriptor(double r3, double r5, double r7, double r1) {
  return {sizeof(TVelumoDistortionDescriptor), 0, r3, r5, r7, r1};
}

Corrector MakeCorrector(Imarex::IRasterImage* src, Imarex::IRasterImage* dst,
                        const TVelumoDistortionDescriptor& d, T_POINT2D centre) {
  auto c = Corrector::Adopt(new IVelumoImageDistortionCorrectorImp());
  c->SetSourceImage(src);
  c->SetDestinationImage(dst);
  c->SetDistortionDescriptor(&d);
  c->SetImageCenter(&centre);
  return c;
}

uint32_t Pattern(uint32_t x, uint32_t y) {
  return ((x * 37 + y * 11) & 0xFF) | ((x ^ y) & 0xFF) << 8 | ((x * y) & 0xFF) << 16;
}

// Subpixel column where a row crosses from the surround into the lighter
// wall, between columns `from` and `to` (green channel half-way).
double EdgeColumn(Imarex::IRasterImage* img, uint32_t row, int from, int to) {
  const double level = ((kSceneSurroundColor >> 8 & 0xFF) + (kSceneWallColor >> 8 & 0xFF)) * 0.5;
  auto r = img->Row(row);
  for (int x = from; x < to; ++x) {
    const double a = r[x * 3 + 1], b = r[(x + 1) * 3 + 1];
    if ((a - level) * (b - level) <= 0.0 && a != b) return x + (level - a) / (b - a);
  }
  return -1.0;
}

// Largest distance of the crossings of the façade's left edge from the
// straight line through its two ends.
double LeftEdgeBow(Imarex::IRasterImage* img, const CSyntheticScene& scene, T_POINT2D top,
                   T_POINT2D bottom) {
  std::vector<T_POINT2D> pts;
  for (double y = top.y + 4; y < bottom.y - 4; y += 2) {
    const double t = (y - top.y) / (bottom.y - top.y);
    const double guess = top.x + t * (bottom.x - top.x);
    const double x = EdgeColumn(img, static_cast<uint32_t>(y), static_cast<int>(guess) - 12,
                                static_cast<int>(guess) + 12);
    if (x >= 0) pts.push_back({x, y});
  }
  EXPECT_GT(pts.size(), 50u);
  const T_POINT2D a = pts.front(), b = pts.back();
  double worst = 0.0;
  for (const auto& p : pts) {
    const double d = std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) /
                     std::hypot(b.x - a.x, b.y - a.y);
    worst = std::max(worst, d);
  }
  (void)scene;
  return worst;
}

// Barrel distortion bows the façade's edge by pixels; the corrector with
// the lens's own coefficients makes it straight again.
TEST(DistortionCorrector, StraightensTheMarkedEdges) {
  TSceneParams params;
  params.distortion.r3 = -4e-7;
  params.camera.opticalAxis = {325.0, 235.0};
  const CSyntheticScene scene(params);
  Image photo = scene.RenderPhoto();
  const auto corners = scene.FacadeCorners();  // bottom-left, ..., top-left
  const T_POINT2D bent[2] = {scene.FacadeToPixel(corners[3]), scene.FacadeToPixel(corners[0])};
  const double before = LeftEdgeBow(photo.get(), scene, bent[0], bent[1]);
  EXPECT_GT(before, 2.0);

  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Image dst = NewImage();
    const auto& d = params.distortion;
    // The corrector's centre is in the frame whose y runs up the rows.
    auto corrector = MakeCorrector(photo.get(), dst.get(), Descriptor(d.r3, d.r5, d.r7, d.r1),
                                   {scene.OpticalAxis().x, 479.0 - scene.OpticalAxis().y});
    corrector->SetOption(0, method);
    ASSERT_EQ(corrector->Compute(nullptr, nullptr), 0u);
    const T_POINT2D straight[2] = {scene.FacadeToIdealPixel(corners[3]),
                                   scene.FacadeToIdealPixel(corners[0])};
    // Nearest neighbour moves an edge by whole pixels only.
    EXPECT_LT(LeftEdgeBow(dst.get(), scene, straight[0], straight[1]), method == 0 ? 1.0 : 0.35);
    // And the edge stands where the camera without distortion puts it.
    const uint32_t mid = static_cast<uint32_t>((straight[0].y + straight[1].y) / 2);
    const double t = (mid - straight[0].y) / (straight[1].y - straight[0].y);
    const double x = straight[0].x + t * (straight[1].x - straight[0].x);
    EXPECT_NEAR(EdgeColumn(dst.get(), mid, static_cast<int>(x) - 5, static_cast<int>(x) + 5), x,
                0.5);
  }
}

TEST(DistortionCorrector, NeutralCoefficientsReproduceTheSource) {
  Image src = MakeImage(37, 23, 24, 96, Pattern);
  for (int method : {0, 1, 2}) {
    Image dst = NewImage();
    // A fresh corrector holds the neutral coefficients.
    auto c = Corrector::Adopt(new IVelumoImageDistortionCorrectorImp());
    c->SetSourceImage(src.get());
    c->SetDestinationImage(dst.get());
    c->SetOption(0, method);
    const T_POINT2D centre{18.0, 11.0};
    c->SetImageCenter(&centre);
    ASSERT_EQ(c->Compute(nullptr, nullptr), 0u);
    uint32_t dpi = 0;
    dst->GetResolutionX(&dpi);
    EXPECT_EQ(dpi, 96u);
    for (uint32_t y = 0; y < 23; ++y)
      for (uint32_t x = 0; x < 37; ++x)
        ASSERT_EQ(PixelColor(dst.get(), x, y), Pattern(x, y)) << method << " " << x << "," << y;
  }
}

TEST(DistortionCorrector, StartsNeutral) {
  auto c = Corrector::Adopt(new IVelumoImageDistortionCorrectorImp());
  auto d = Descriptor(5, 5, 5, 5);
  ASSERT_EQ(c->GetDistortionDescriptor(&d), 0u);
  EXPECT_EQ(double{d.R1Coeff}, 1.0);
  EXPECT_EQ(double{d.R3Coeff}, 0.0);
  EXPECT_EQ(double{d.R5Coeff}, 0.0);
  EXPECT_EQ(double{d.R7Coeff}, 0.0);
  int32_t method = 0;
  c->GetOption(0, &method);
  EXPECT_EQ(method, 2);
}

// Radii whose image is not positive sample the centre; positions beyond the
// source get the background.
TEST(DistortionCorrector, DegenerateRadiiAndOutsidePositions) {
  Image src = MakeImage(40, 30, 24, 72, Pattern);
  const T_POINT2D centre{20.0, 14.0};  // row 30 - 1 - 14 = 15
  Image dst = NewImage();
  // rd = r - r^3 / 100: zero at r = 10, negative beyond.
  auto c = MakeCorrector(src.get(), dst.get(), Descriptor(-0.01, 0, 0, 1), centre);
  c->SetOption(0, 0);
  ASSERT_EQ(c->Compute(nullptr, nullptr), 0u);
  EXPECT_EQ(PixelColor(dst.get(), 20, 15), Pattern(20, 15));
  EXPECT_EQ(PixelColor(dst.get(), 0, 0), Pattern(20, 15));
  Image barrel = NewImage();
  auto b = MakeCorrector(src.get(), barrel.get(), Descriptor(0.001, 0, 0, 1), centre);
  b->SetStdBkColor(0x123456);
  ASSERT_EQ(b->Compute(nullptr, nullptr), 0u);
  EXPECT_EQ(PixelColor(barrel.get(), 0, 0), 0x123456u);
  EXPECT_NE(PixelColor(barrel.get(), 20, 15), 0x123456u);
}

TEST(DistortionCorrector, ProgressAndStop) {
  Image src = MakeImage(300, 10, 24, 72, [](uint32_t, uint32_t) { return 0x808080u; });
  Image dst = NewImage();
  auto c = MakeCorrector(src.get(), dst.get(), Descriptor(0, 0, 0, 1), {150, 5});
  TProgressRecorder all;
  ASSERT_EQ(c->Compute(&TProgressRecorder::Callback, &all), 0u);
  EXPECT_EQ(all.calls, ExpectedProgress(300, 5.0).calls);

  Image stopped = NewImage();
  c->SetDestinationImage(stopped.get());
  TProgressRecorder second;
  second.stopAt = 1;
  ASSERT_EQ(c->Compute(&TProgressRecorder::Callback, &second), 1u);
  const uint32_t column = ExpectedProgress(300, 5.0).columns[0];
  // The first pixel of a column in the corrector's walk is the bottom row.
  for (uint32_t x = 0; x < 300; ++x)
    for (uint32_t y = 0; y < 10; ++y) {
      const bool written = x < column || (x == column && y == 9);
      ASSERT_EQ(PixelColor(stopped.get(), x, y), written ? 0x808080u : 0u) << x << "," << y;
    }
}

// A stopped pass leaves a destination it has just made as Create left it,
// but for the pixels it reached; one kept from an earlier result is cleared
// where the pass did not reach, so both read alike apart from the marks.
TEST(DistortionCorrector, AStopLeavesACreatedDestinationAsCreated) {
  Image src = MakeImage(300, 10, 24, 72, [](uint32_t, uint32_t) { return 0x808080u; });
  for (int stopAt : {0, 2}) {
    SCOPED_TRACE(stopAt);
    Image created = NewMarkedImage();
    auto c = MakeCorrector(src.get(), created.get(), Descriptor(0, 0, 0, 1), {150, 5});
    TProgressRecorder progress;
    progress.stopAt = stopAt;
    EXPECT_EQ(c->Compute(&TProgressRecorder::Callback, &progress), 1u);
    EXPECT_EQ(WrongAfterStop(created.get(), stopAt, 5.0, 9, 0x808080u, CMarkedImage::kUnwritten),
              0);
    Image kept = MakeImage(300, 10, 24, 72, [](uint32_t x, uint32_t y) { return Pattern(x, y); });
    c->SetDestinationImage(kept.get());
    TProgressRecorder again;
    again.stopAt = stopAt;
    EXPECT_EQ(c->Compute(&TProgressRecorder::Callback, &again), 1u);
    EXPECT_EQ(WrongAfterStop(kept.get(), stopAt, 5.0, 9, 0x808080u, 0u), 0);
  }
}

TEST(DistortionCorrector, BadArguments) {
  auto c = Corrector::Adopt(new IVelumoImageDistortionCorrectorImp());
  EXPECT_EQ(c->SetOption(1, 4), 10u);
  int32_t v = 9;
  EXPECT_EQ(c->GetOption(1, &v), 10u);
  EXPECT_EQ(v, 0);
  auto d = Descriptor(0, 0, 0, 1);
  d.Size = 39;
  EXPECT_EQ(c->SetDistortionDescriptor(&d), 10u);
  EXPECT_EQ(c->GetDistortionDescriptor(&d), 10u);
  EXPECT_EQ(c->SetDistortionDescriptor(nullptr), 10u);
  EXPECT_EQ(c->Compute(nullptr, nullptr), 2u);
  T_POINT2D centre{5, 5};
  c->GetImageCenter(&centre);
  EXPECT_EQ(centre.x, 0.0);
}

}  // namespace
