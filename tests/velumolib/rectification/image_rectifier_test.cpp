/*
 * Checks the rectifier that takes the perspective out of a photograph by the camera's calibration.
 * Source, calibration, image centre and destination go in through setters; Compute then works out
 * the scaling factors from the known measures, makes the destination and fills it column by
 * column, telling a callback how far it has come and returning where the source corners fell.
 * SetupGridder hands out the mapping between the two images with the factors set last, which is
 * why comparisons with a finished image ask for it after Compute. Plain grey sources make written
 * pixels easy to tell from untouched ones.
 */
#include "velumolib/rectification/image_rectifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "rectifier_test_support.h"
#include "synthetic_scene.h"

namespace {

using Kartex::T_POINT2D;
using namespace VelumoLib;
using namespace VelumoTest;

using Rectifier = Fondix::StdRef<IVelumoImageRectifierCCImp>;
using Grid = Fondix::StdRef<IVelumoRectificationGrid>;

// The same value in the three channels, and neither black, which an untouched destination reads
// as, nor the default white background.
constexpr uint32_t kGrey = 0x646464;

// A rectifier with a source, a calibration, the centre of the source and an
// empty destination.
Rectifier MakeRectifier(Imarex::IRasterImage* source, const TVelumoMathCameraCalibration& cc,
                        T_POINT2D centre, Imarex::IRasterImage* destination) {
  auto r = Rectifier::Adopt(new IVelumoImageRectifierCCImp());
  r->SetSourceImage(source);
  r->SetCameraCalibration(&cc);
  r->SetImageCenter(&centre);
  r->SetDestinationImage(destination);
  return r;
}

// With one colour throughout, blending neighbours gives the same grey again, so tests can compare
// exactly without minding the resampling method.
Image GreySource(uint32_t w, uint32_t h) {
  return MakeImage(w, h, 24, 100, [](uint32_t, uint32_t) { return kGrey; });
}

// The rectified photograph shows every window corner where the ground truth
// puts it, whatever the resampling.
TEST(ImageRectifierCC, WindowCornersLandWhereTheGroundTruthSays) {
  TSceneParams params;
  params.camera.omega = 0.12;
  params.camera.phi = -0.1;
  params.camera.kappa = 0.04;
  // Off the middle of the 640 x 480 photograph: taking the middle for the optical axis would shift
  // the corners.
  params.camera.opticalAxis = {330.0, 230.0};
  const CSyntheticScene scene(params);
  Image photo = scene.RenderPhoto();
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Image dst = NewImage();
    auto rectifier =
        MakeRectifier(photo.get(), scene.Calibration(), scene.OpticalAxis(), dst.get());
    rectifier->SetOption(0, method);
    T_POINT2D trapezium[4];
    ASSERT_EQ(rectifier->Compute(nullptr, nullptr, trapezium), 0u);
    IVelumoRectificationGrid* raw = nullptr;
    ASSERT_EQ(rectifier->SetupGridder(&raw), 0u);
    Grid grid = Grid::Adopt(raw);
    for (const auto& w : scene.Windows()) {
      T_POINT2D truth[4];
      for (int i = 0; i < 4; ++i) {
        // This grid takes photograph pixels with y down the rows and answers in destination rows,
        // so nothing is flipped here.
        const T_POINT2D ideal = scene.FacadeToIdealPixel(w.corners[i]);
        ASSERT_EQ(grid->CalcSrc2Dst(&ideal, &truth[i]), 0u);
      }
      // Perspective removed: the window is an upright rectangle.
      EXPECT_NEAR(truth[0].y, truth[1].y, 1e-6);
      EXPECT_NEAR(truth[0].x, truth[3].x, 1e-6);
      const auto m = MeasureDarkRect(
          dst.get(), static_cast<int>(truth[0].x) - 3, static_cast<int>(truth[0].y) - 3,
          static_cast<int>(truth[2].x) + 4, static_cast<int>(truth[2].y) + 4, 180.0, 50.0);
      // Same order as truth: top left, top right, bottom right, bottom left, from the measured
      // centre and half sizes.
      const T_POINT2D measured[4] = {{m.centre.x - m.width / 2, m.centre.y - m.height / 2},
                                     {m.centre.x + m.width / 2, m.centre.y - m.height / 2},
                                     {m.centre.x + m.width / 2, m.centre.y + m.height / 2},
                                     {m.centre.x - m.width / 2, m.centre.y + m.height / 2}};
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(measured[i].x, truth[i].x, 1.0);
        EXPECT_NEAR(measured[i].y, truth[i].y, 1.0);
      }
    }
    // The trapezium is the grid's image of the source corners.
    const T_POINT2D corner{639.0, 479.0};
    // Corner 2 is taken at the last pixel, (639, 479) in a 640 x 480 photograph, not at the outer
    // edge (640, 480).
    T_POINT2D mapped;
    grid->CalcSrc2Dst(&corner, &mapped);
    EXPECT_NEAR(trapezium[2].x, mapped.x, 1e-9);
    EXPECT_NEAR(trapezium[2].y, mapped.y, 1e-9);
  }
}

// The row kernels give what sampling pixel by pixel through the image's own
// interface and the grid gives, within one level of rounding, for every
// pixel form a photograph comes in.
class ImageRectifierCCForms : public ::testing::TestWithParam<uint32_t> {};

// Works the destination out again the slow way: each of its pixels goes back through the grid to a
// source position, which the photograph's own resampling reads, and the largest difference in a
// channel is kept. The turned and tilted camera leaves parts of the destination without source,
// and those must show the background colour.
TEST_P(ImageRectifierCCForms, PixelsMatchSamplingThroughTheInterfaces) {
  TSceneParams params;
  // 1 and 4 bits: the 24-bit photograph reduced onto a palette.
  params.bitsPerPixel = GetParam() < 8 ? 24 : GetParam();
  params.width = 200;
  params.height = 150;
  params.supersampling = 1;
  params.camera.omega = 0.2;
  params.camera.phi = 0.15;
  params.camera.kappa = -0.3;
  const CSyntheticScene scene(params);
  Image photo = scene.RenderPhoto();
  if (GetParam() < 8) {
    ASSERT_EQ(photo->ConvertBitsPerPixel(GetParam(), 0), 0);
  }
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Image dst = NewImage();
    auto rectifier =
        MakeRectifier(photo.get(), scene.Calibration(), scene.OpticalAxis(), dst.get());
    rectifier->SetOption(0, method);
    // As samples this is {255, 0, 0}: the low byte comes first, and expected below starts from it.
    rectifier->SetStdBkColor(0x0000FF);
    ASSERT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 0u);
    IVelumoRectificationGrid* raw = nullptr;
    ASSERT_EQ(rectifier->SetupGridder(&raw), 0u);
    Grid grid = Grid::Adopt(raw);
    uint32_t w = 0, h = 0;
    dst->GetSize(&w, &h);
    int worst = 0, backgrounds = 0;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const T_POINT2D d{static_cast<double>(x), static_cast<double>(y)};
        T_POINT2D s;
        grid->CalcDst2Src(&d, &s);
        uint8_t expected[3] = {255, 0, 0};
        // A position on the first column may come back as -1e-12; up to 1e-9 below 0 it counts as
        // inside and is pulled to 0. The upper ends are open: 199.9 is inside, 200 is background.
        if (s.x >= -1e-9 && s.x < 200 && s.y >= -1e-9 && s.y < 150)
          photo->GetResampledPixel(method, std::max(s.x, 0.0), std::max(s.y, 0.0), 0, expected);
        else
          ++backgrounds;
        uint8_t got[3];
        dst->GetPixelSample(x, y, got);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - expected[c]));
      }
    }
    // Method 0 must match exactly, while 1 and 2 may be one level off. The count proves that the
    // background branch was taken.
    EXPECT_LE(worst, method == 0 ? 0 : 1);
    EXPECT_GT(backgrounds, 0);
  }
}

// The rule the progress tests compare with, on a destination 1000 pixels
// wide: calls after columns 51, 102, 153 (5-point steps) or 11, 22, 33
// (1-point steps) with the percentages rounded up.

INSTANTIATE_TEST_SUITE_P(PixelForms, ImageRectifierCCForms,
                         ::testing::Values(24u, 32u, 8u, 4u, 1u));

TEST(ImageRectifierCC, ProgressRuleOnAThousandColumns) {
  const auto five = ExpectedProgress(1000, 5.0);
  const auto one = ExpectedProgress(1000, 1.0);
  ASSERT_GE(five.columns.size(), 3u);
  ASSERT_GE(one.columns.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(five.columns.begin(), five.columns.begin() + 3),
            (std::vector<uint32_t>{51, 102, 153}));
  // The opening call, (0, 0), has no entry in columns, so calls[3] belongs to columns[2]: column
  // 153 of 1000 is 15.3 percent, told as 16, and column 33 is 3.3 percent, told as 4.
  EXPECT_EQ(five.calls[3].second, 16u);
  EXPECT_EQ(std::vector<uint32_t>(one.columns.begin(), one.columns.begin() + 3),
            (std::vector<uint32_t>{11, 22, 33}));
  EXPECT_EQ(one.calls[3].second, 4u);
  EXPECT_EQ(five.calls.front(), std::make_pair(0u, 0u));
}

// With no rotation the destination comes out about as wide as the source, so the first reports
// after the opening one are near 5.1 percent, told as 6, and 10.2 percent, told as 11. The full
// list is compared for the width the destination really has.
TEST(ImageRectifierCC, ProgressFollowsTheColumnsBegun) {
  Image src = GreySource(1000, 20);
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {500, 10}, dst.get());
  TProgressRecorder progress;
  ASSERT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, nullptr), 0u);
  uint32_t w = 0;
  dst->GetSize(&w, nullptr);
  EXPECT_EQ(progress.calls, ExpectedProgress(w, 5.0).calls);
  EXPECT_EQ(progress.calls[1].second, 6u);
  EXPECT_EQ(progress.calls[2].second, 11u);
}

TEST(ImageRectifierCC, StopAtTheFirstCallWritesNothing) {
  Image src = GreySource(300, 40);
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {150, 20}, dst.get());
  TProgressRecorder progress;
  progress.stopAt = 0;
  T_POINT2D trapezium[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
  EXPECT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, trapezium), 1u);
  // The opening call is also the last one: after a stop the callback is not asked again.
  EXPECT_EQ(progress.calls.size(), 1u);
  EXPECT_TRUE(AllBlack(dst.get()));
  EXPECT_TRUE(AllZero(trapezium));
}

TEST(ImageRectifierCC, StopLaterKeepsTheColumnsBegun) {
  Image src = GreySource(300, 40);
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {150, 20}, dst.get());
  TProgressRecorder progress;
  progress.stopAt = 2;
  EXPECT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, nullptr), 1u);
  uint32_t w = 0, h = 0;
  dst->GetSize(&w, &h);
  // The third call, index 2, belongs to columns[1] because the opening call has no column.
  const uint32_t stopColumn = ExpectedProgress(w, 5.0).columns[1];
  ASSERT_EQ(progress.calls.size(), 3u);
  for (uint32_t x = 0; x < w; ++x) {
    for (uint32_t y = 0; y < h; ++y) {
      // The walk goes down a column before it moves right, and the stop takes effect once the
      // first pixel of the column is written, so that column keeps its row 0 alone.
      const bool written = x < stopColumn || (x == stopColumn && y == 0);
      ASSERT_EQ(PixelColor(dst.get(), x, y), written ? kGrey : 0u) << x << "," << y;
    }
  }
}

// A pass stopped by its callback writes nothing into a destination it has
// just made beyond the pixels it reached: the rest stays as Create left it.
TEST(ImageRectifierCC, AStopLeavesACreatedDestinationAsCreated) {
  Image src = GreySource(300, 40);
  for (int stopAt : {0, 2}) {
    SCOPED_TRACE(stopAt);
    Image dst = NewMarkedImage();
    auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {150, 20}, dst.get());
    TProgressRecorder progress;
    progress.stopAt = stopAt;
    EXPECT_EQ(rectifier->Compute(&TProgressRecorder::Callback, &progress, nullptr), 1u);
    uint32_t w = 0;
    dst->GetSize(&w, nullptr);
    ASSERT_GT(w, 0u);
    // The walk starts at row 0 here and reports in 5-point steps; pixels it did not reach must
    // still read kUnwritten.
    EXPECT_EQ(WrongAfterStop(dst.get(), stopAt, 5.0, 0, kGrey, CMarkedImage::kUnwritten), 0);
  }
}

// A destination kept from an earlier pass, of the same size, is not made
// again: what the pass leaves reads as it would in a fresh one, finished,
// stopped at once or stopped later.
TEST(ImageRectifierCC, AKeptDestinationReadsAsAFreshOne) {
  Image grey = GreySource(300, 40);
  // Neighbouring pixels differ, so remains of the first pass would stand out against the grey. The
  // product is taken before the mask: x = 1, y = 0 gives 37 * 0x010305 = 0x256FB9.
  Image pattern = MakeImage(300, 40, 24, 100, [](uint32_t x, uint32_t y) {
    return (x * 37 + y * 11) * 0x010305u & 0xFFFFFFu;
  });
  for (int stopAt : {-1, 0, 2}) {
    SCOPED_TRACE(stopAt);
    Image fresh = NewImage(), kept = NewImage();
    // Fills kept with the pattern first; the later pass into it has the same size and so meets
    // these pixels, not a new image.
    auto first = MakeRectifier(pattern.get(), Calibration(0, 0, 0, 0.05), {150, 20}, kept.get());
    ASSERT_EQ(first->Compute(nullptr, nullptr, nullptr), 0u);
    TProgressRecorder freshProgress, keptProgress;
    freshProgress.stopAt = keptProgress.stopAt = stopAt;
    const unsigned expected = stopAt < 0 ? 0u : 1u;
    auto a = MakeRectifier(grey.get(), Calibration(0, 0, 0, 0.05), {150, 20}, fresh.get());
    auto b = MakeRectifier(grey.get(), Calibration(0, 0, 0, 0.05), {150, 20}, kept.get());
    // The braces copy the holders, not the rectifiers, so the option reaches a and b themselves.
    for (auto& r : {a, b}) r->SetOption(0, 2);
    EXPECT_EQ(a->Compute(&TProgressRecorder::Callback, &freshProgress, nullptr), expected);
    EXPECT_EQ(b->Compute(&TProgressRecorder::Callback, &keptProgress, nullptr), expected);
    uint32_t w = 0, h = 0, kw = 0, kh = 0;
    fresh->GetSize(&w, &h);
    kept->GetSize(&kw, &kh);
    ASSERT_EQ(w, kw);
    ASSERT_EQ(h, kh);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(PixelColor(kept.get(), x, y), PixelColor(fresh.get(), x, y)) << x << "," << y;
  }
}

// A destination that cannot be made wider than `limit` pixels.
class CLimitedImage : public Imarex::IRfRasterImageImp {
 public:
  explicit CLimitedImage(uint32_t limit) : limit_(limit) {}
  using IRfRasterImageImp::Create;
  std::vector<std::pair<uint32_t, uint32_t>> attempts;
  // Notes the request before judging it, so that refused sizes are listed too and the last entry
  // is the size that was made. A width equal to limit_ still passes; the height does not count.
  int Create(uint32_t w, uint32_t h, uint32_t format, std::span<const uint32_t> pal) override {
    attempts.emplace_back(w, h);
    if (w > limit_) return Imarex::kRasterNoMemory;
    return IRfRasterImageImp::Create(w, h, format, pal);
  }

 private:
  uint32_t limit_;
};

// A smaller destination holds the whole plane, and the trapezium matches it.
TEST(ImageRectifierCC, ShrunkDestinationHoldsTheWholePlane) {
  Image src = GreySource(1000, 800);
  // dst owns the image; the plain pointer stays beside it to reach attempts, which the image
  // interface does not have, and is good for as long as dst holds the image.
  auto* limited = new CLimitedImage(600);
  auto dst = Image::Adopt(limited);
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0.2, 0.05), {500, 400}, dst.get());
  T_POINT2D trapezium[4];
  ASSERT_EQ(rectifier->Compute(nullptr, nullptr, trapezium), 0u);
  uint32_t w = 0, h = 0;
  dst->GetSize(&w, &h);
  EXPECT_LE(w, 600u);
  // The last refused width was at least 601, and 95 percent of that rounds to 571, so 550 leaves
  // some room.
  EXPECT_GE(w, 550u);
  // Each attempt is 95% as wide as the one before, with the same aspect.
  const auto& tries = limited->attempts;
  ASSERT_GE(tries.size(), 3u);
  EXPECT_EQ(tries.back(), std::make_pair(w, h));
  for (size_t i = 1; i < tries.size(); ++i) {
    // The aspect comes from the attempt just before, whose sides are already rounded. A width of
    // 1100 goes to 1045, then to 993 (992.75 rounded).
    const double aspect = static_cast<double>(tries[i - 1].first) / tries[i - 1].second;
    const auto width = static_cast<uint32_t>(std::floor(tries[i - 1].first * 0.95 + 0.5));
    EXPECT_EQ(tries[i].first, width);
    EXPECT_EQ(tries[i].second, static_cast<uint32_t>(std::floor(width / aspect + 0.5)));
  }
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const auto& p : trapezium) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Square pixels: one side spans the image, the other to within a pixel.
  EXPECT_NEAR(minX, 0.0, 1e-6);
  EXPECT_NEAR(minY, 0.0, 1e-6);
  EXPECT_LE(maxX, w + 1e-6);
  EXPECT_LE(maxY, h + 1e-6);
  EXPECT_NEAR(std::min(w - maxX, h - maxY), 0.0, 1e-6);
  EXPECT_LT(std::max(w - maxX, h - maxY), 1.0);
  // The source's right corner shows at the right edge, not cut away.
  const auto right = trapezium[1].x > trapezium[2].x ? trapezium[1] : trapezium[2];
  // right.y may reach h, one past the last row, hence the limit to h - 1. Which of corners 1 and 2
  // lies further right depends on the sense of the turn.
  EXPECT_EQ(PixelColor(dst.get(), w - 1, static_cast<uint32_t>(std::min(right.y, h - 1.0))), kGrey);
}

TEST(ImageRectifierCC, KnownMeasuresGiveTheScalingFactors) {
  struct Case {
    const char* name;
    double lengthAlongX, lengthAlongY;  // of 100-pixel segments
    double factorX, factorY;
  };
  // A segment of 100 pixels with length 200 counts 2 units a pixel, one with length 100 counts 1.
  // The axis with more units keeps factor 1 and the other shrinks by the ratio, 1 / 2 = 0.5, so
  // 200 x 160 becomes 200 x 80. In the last case the ratio is 0.001 / 100 = 0.00001, and both
  // factors fall back to 1.
  const Case cases[] = {
      {"x twice y", 200.0, 100.0, 1.0, 0.5},
      {"y twice x", 100.0, 200.0, 0.5, 1.0},
      {"ratio too small", 100.0, 0.001, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image src = GreySource(200, 160);
    Image dst = NewImage();
    auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {100, 80}, dst.get());
    VelumoImgRectifiedKMs along{56, {10, 10}, {110, 10}, c.lengthAlongX, 0.0, 0, {}};
    VelumoImgRectifiedKMs down{56, {10, 10}, {10, 110}, c.lengthAlongY, 0.0, 0, {}};
    ASSERT_EQ(rectifier->AddKnownMeasure(&along, nullptr), 0u);
    ASSERT_EQ(rectifier->AddKnownMeasure(&down, nullptr), 0u);
    ASSERT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 0u);
    double fx = 0, fy = 0;
    rectifier->GetScalingFactors(&fx, &fy);
    // Destination pixels are (W - 1) / W source pixels along each axis.
    EXPECT_NEAR(fx, c.factorX, 1e-2);
    EXPECT_NEAR(fy, c.factorY, 1e-2);
    uint32_t w = 0, h = 0;
    dst->GetSize(&w, &h);
    EXPECT_NEAR(w, 200 * c.factorX, 1.0);
    EXPECT_NEAR(h, 160 * c.factorY, 1.0);
  }
}

// Under the camera's own orientation the rectified façade is true to shape:
// a metre is as many pixels across as up, with no known length, with true
// lengths along one direction or along both.
TEST(ImageRectifierCC, FacadeComesOutTrueToShapeWhateverLengthsAreKnown) {
  TSceneParams params;
  params.camera.focalDist = 0.04;
  params.camera.omega = -0.155;
  params.camera.phi = -0.432;
  params.camera.dpi = 300;
  params.facadeWidth = 24.0;
  params.facadeHeight = 10.0;
  params.distance = 30.0;
  params.supersampling = 1;
  const CSyntheticScene scene(params);
  Image photo = scene.RenderPhoto();
  const auto corners = scene.FacadeCorners();  // bl, br, tr, tl
  // A known measure has its ends in photograph pixels and its length in façade metres. The length
  // comes from the true geometry, so it agrees with what the camera's orientation already gives
  // and the factors stay at 1.
  const auto measure = [&scene](T_POINT2D a, T_POINT2D b) {
    return VelumoImgRectifiedKMs{56,
                                 scene.FacadeToIdealPixel(a),
                                 scene.FacadeToIdealPixel(b),
                                 std::hypot(b.x - a.x, b.y - a.y),
                                 0.0,
                                 0,
                                 {}};
  };
  const VelumoImgRectifiedKMs bottom = measure(corners[0], corners[1]);
  const VelumoImgRectifiedKMs left = measure(corners[0], corners[3]);
  const VelumoImgRectifiedKMs right = measure(corners[1], corners[2]);
  const struct {
    const char* name;
    std::vector<VelumoImgRectifiedKMs> known;
  } cases[] = {
      {"no length", {}},
      {"one horizontal", {bottom}},
      {"one vertical", {left}},
      {"two verticals", {left, right}},
      {"a horizontal and a vertical", {bottom, left}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image dst = NewImage();
    auto rectifier =
        MakeRectifier(photo.get(), scene.Calibration(), scene.OpticalAxis(), dst.get());
    for (const auto& km : c.known) ASSERT_EQ(rectifier->AddKnownMeasure(&km, nullptr), 0u);
    ASSERT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 0u);
    IVelumoRectificationGrid* raw = nullptr;
    ASSERT_EQ(rectifier->SetupGridder(&raw), 0u);
    Grid grid = Grid::Adopt(raw);
    T_POINT2D at[4];
    for (int i = 0; i < 4; ++i) {
      const T_POINT2D ideal = scene.FacadeToIdealPixel(corners[i]);
      ASSERT_EQ(grid->CalcSrc2Dst(&ideal, &at[i]), 0u);
    }
    // Pixels to the metre: the façade is 24 metres wide and 10 high.
    const double across = std::hypot(at[1].x - at[0].x, at[1].y - at[0].y) / 24.0;
    const double up = std::hypot(at[3].x - at[0].x, at[3].y - at[0].y) / 10.0;
    EXPECT_NEAR(up / across, 1.0, 1e-6);
    double fx = 0, fy = 0;
    rectifier->GetScalingFactors(&fx, &fy);
    EXPECT_NEAR(fx, 1.0, 1e-6);
    EXPECT_NEAR(fy, 1.0, 1e-6);
  }
}

TEST(ImageRectifierCC, ScalingFactorsAndMaxEnlargementShapeTheGrid) {
  Image src = GreySource(100, 50);
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {50, 25}, nullptr);
  rectifier->SetScalingFactors(3.0, 3.0);
  // Factor 3 on a source 100 wide asks for 300. A limit of 4 lets it through; a limit of 2 does
  // not cut it to 200 but drops the enlargement, leaving 100.
  for (const auto& [enlargement, width] : {std::pair{4, 300.0}, {2, 100.0}}) {
    rectifier->SetOption(1, enlargement);
    IVelumoRectificationGrid* raw = nullptr;
    ASSERT_EQ(rectifier->SetupGridder(&raw), 0u);
    Grid grid = Grid::Adopt(raw);
    uint32_t w = 0;
    grid->GetDestinationImageDims(&w, nullptr);
    EXPECT_NEAR(w, width, 1.0);
  }
  // Compute recomputes the factors: no measures, (1, 1).
  Image dst = NewImage();
  rectifier->SetDestinationImage(dst.get());
  ASSERT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 0u);
  uint32_t w = 0;
  dst->GetSize(&w, nullptr);
  EXPECT_NEAR(w, 100.0, 1.0);
}

TEST(ImageRectifierCC, OptionsAndParameterHolders) {
  auto r = Rectifier::Adopt(new IVelumoImageRectifierCCImp());
  int32_t v = -1;
  // A refused value changes nothing: option 1 still reads its default, 4.
  EXPECT_EQ(r->SetOption(1, 0), 10u);
  EXPECT_EQ(r->GetOption(1, &v), 0u);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(r->SetOption(0, 7), 0u);
  EXPECT_EQ(r->GetOption(0, &v), 0u);
  EXPECT_EQ(v, 7);
  // An option that does not exist answers 10 and still sets the output to 0.
  EXPECT_EQ(r->GetOption(2, &v), 10u);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(r->SetOption(2, 1), 10u);
  T_POINT2D c;
  r->GetImageCenter(&c);
  EXPECT_EQ(c.x, -1.0);
  uint32_t bk = 0;
  r->GetStdBkColor(&bk);
  EXPECT_EQ(bk, 0xFFFFFFu);
  EXPECT_EQ(r->GetScalingFactors(nullptr, nullptr), 10u);
  // A pointer that is not null and is never followed, so the null read back must have been written
  // by GetSourceImage.
  Imarex::IRasterImage* img = reinterpret_cast<Imarex::IRasterImage*>(1);
  EXPECT_EQ(r->GetSourceImage(&img), 0u);
  EXPECT_EQ(img, nullptr);
  auto cc = Calibration(0, 0, 0, 0.05);
  TVelumoMathCameraCalibration big[2]{};
  big[0] = cc;
  big[0].Size = 200;
  EXPECT_EQ(r->SetCameraCalibration(&big[0]), 10u);
  EXPECT_EQ(r->SetCameraCalibration(&cc), 0u);
}

TEST(ImageRectifierCC, KnownMeasureTableIsBounded) {
  auto r = Rectifier::Adopt(new IVelumoImageRectifierCCImp());
  VelumoImgRectifiedKMs m{56, {0, 0}, {1, 1}, 1.0, 0.0, 1, {}};
  uint32_t index = 0;
  for (uint32_t i = 0; i < kKnownMeasureCapacity; ++i) {
    // Length doubles as the entry's number, so reading entry 7 back must give 7.0.
    m.Length = i;
    ASSERT_EQ(r->AddKnownMeasure(&m, &index), 0u);
    ASSERT_EQ(index, i);
  }
  EXPECT_EQ(r->AddKnownMeasure(&m, &index), 2u);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  VelumoImgRectifiedKMs out{};
  out.Size = 56;
  ASSERT_EQ(r->GetKnownMeasure(7, &out), 0u);
  // The braces make a temporary, as the macro takes its arguments by reference and would otherwise
  // bind to the field itself.
  EXPECT_EQ(double{out.Length}, 7.0);
  r->ClearMeasures();
  // Set to 5 so that the 0.0 below shows the failed read clearing the record.
  out.Length = 5;
  EXPECT_EQ(r->GetKnownMeasure(0, &out), 2u);
  EXPECT_EQ(double{out.Length}, 0.0);
  // Size is checked before the index: entry 0 is missing too, which alone would answer 2.
  out.Size = 55;
  EXPECT_EQ(r->GetKnownMeasure(0, &out), 10u);
  m.Size = 55;
  EXPECT_EQ(r->AddKnownMeasure(&m, nullptr), 10u);
  uint32_t count = 9, capacity = 0;
  r->GetKnowmMeasureCount(&count, &capacity);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(capacity, 512u);
}

TEST(ImageRectifierCC, MissingInputsAnswer2) {
  Image src = GreySource(50, 40);
  Image dst = NewImage();
  auto noDestination = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {25, 20}, nullptr);
  // With no measure there is nothing to work out, so the missing destination does not matter; a
  // measure added further down turns the same call into a 2.
  EXPECT_EQ(noDestination->ComputeScalingFactors(), 0u);
  T_POINT2D trapezium[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
  EXPECT_EQ(noDestination->Compute(nullptr, nullptr, trapezium), 2u);
  EXPECT_EQ(trapezium[0].x, 0.0);
  auto noMatrix = Calibration(0, 0, 0, 0.05);
  noMatrix.MtxValid = 0;
  EXPECT_EQ(
      MakeRectifier(src.get(), noMatrix, {25, 20}, dst.get())->Compute(nullptr, nullptr, nullptr),
      2u);
  // With a measure, the factors need the images and the matrix too.
  VelumoImgRectifiedKMs m{56, {0, 0}, {10, 0}, 1.0, 0.0, 0, {}};
  noDestination->AddKnownMeasure(&m, nullptr);
  EXPECT_EQ(noDestination->ComputeScalingFactors(), 2u);
  IVelumoRectificationGrid* raw = nullptr;
  EXPECT_EQ(Rectifier::Adopt(new IVelumoImageRectifierCCImp())->SetupGridder(&raw), 2u);
  EXPECT_EQ(noDestination->SetupGridder(nullptr), 10u);
}

// A calibration whose plane cannot be framed stops before any image is
// made, instead of handing out an unprepared grid.
TEST(ImageRectifierCC, UnpreparableGridIsAnswered) {
  Image src = GreySource(50, 40);
  Image dst = NewImage();
  // A last argument of 0.0 in place of the usual 0.05 is what makes the plane impossible to frame.
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.0), {25, 20}, dst.get());
  IVelumoRectificationGrid* raw = nullptr;
  EXPECT_EQ(rectifier->SetupGridder(&raw), 2u);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 2u);
  uint32_t w = 1;
  dst->GetSize(&w, nullptr);
  EXPECT_EQ(w, 0u);
}

TEST(ImageRectifierCC, IndexedSourceGivesAResampledDestination) {
  Image src = NewImage();
  std::vector<uint32_t> palette(256);
  // Entry 40 is 40 | 215 << 8 | 20 << 16 = 0x14D728. The low byte is the index itself, so no two
  // entries are alike.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i | (255 - i) << 8 | (i / 2) << 16;
  src->Create(64, 32, 8, palette);
  src->SetResolutionX(100);
  src->SetResolutionY(100);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) src->Row(y)[x] = static_cast<uint8_t>(x * 4);
  Image dst = NewImage();
  auto rectifier = MakeRectifier(src.get(), Calibration(0, 0, 0, 0.05), {32, 16}, dst.get());
  ASSERT_EQ(rectifier->Compute(nullptr, nullptr, nullptr), 0u);
  uint32_t bits = 0, entry = 0;
  dst->GetBitsPerPixel(&bits);
  EXPECT_EQ(bits, 24u);
  // The destination is 24 bits deep, yet carries the source's palette along.
  EXPECT_EQ(dst->GetPaletteEntry(255, &entry), 0);
  EXPECT_EQ(entry, palette[255]);
  // Nearest neighbour on the identity: every pixel one of the palette's.
  EXPECT_EQ(PixelColor(dst.get(), 10, 5), palette[40]);
}

}  // namespace
