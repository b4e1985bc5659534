#include "platform/imarex/raster_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"

namespace Imarex {
namespace {

using Fondix::StdRef;

// 4 x 3 image whose red channel is the linear ramp 40 x + 10 y, green its
// complement 255 - red and blue a constant 7:
//   row 0:  0  40  80 120
//   row 1: 10  50  90 130
//   row 2: 20  60 100 140
StdRef<IRasterImage> Ramp(uint32_t format = 24) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_EQ(image->Create(4, 3, format), kRasterOk);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const uint8_t r = static_cast<uint8_t>(40 * x + 10 * y);
      const uint8_t rgb[3] = {r, static_cast<uint8_t>(255 - r), 7};
      EXPECT_EQ(image->SetPixelSample(x, y, rgb), kRasterOk);
    }
  return image;
}

struct SampleCase {
  const char* name;
  int method;
  double x, y;
  int red;  // derived by hand in the comment of each row
};

class ResampleTable : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ResampleTable, RedChannelMatchesHandValue) {
  const SampleCase& c = GetParam();
  for (uint32_t format : {24u, 32u}) {
    auto image = Ramp(format);
    uint8_t out[3] = {};
    ASSERT_EQ(image->GetResampledPixel(c.method, c.x, c.y, 0, out), kRasterOk) << c.name;
    EXPECT_EQ(out[0], c.red) << c.name << " format " << format;
    EXPECT_EQ(out[2], 7) << c.name;
  }
}

// Cubic weights at t = 0.25 are (-0.0703125, 0.8671875, 0.2265625,
// -0.0234375) and at t = 0.5 (-0.0625, 0.5625, 0.5625, -0.0625).
INSTANTIATE_TEST_SUITE_P(
    Hand, ResampleTable,
    ::testing::Values(
        // Nearest rounds to the closest centre; 3.9 rounds to 4, clamped to 3.
        SampleCase{"nearest_interior", 0, 1.49, 0.5, 50},
        SampleCase{"nearest_last_column", 0, 3.9, 1.2, 130},
        // Bilinear reproduces the ramp inside: 40 * 1.25 + 10 * 0.5.
        SampleCase{"bilinear_interior", 1, 1.25, 0.5, 55},
        // Past the last column the edge repeats: (130 + 140) / 2.
        SampleCase{"bilinear_last_column", 1, 3.5, 1.5, 135},
        // Past the last row: row 2 alone, 20 + 40 * 0.5.
        SampleCase{"bilinear_last_row", 1, 0.5, 2.75, 40},
        // Cubic reproduces a linear ramp inside: (50 + 90) / 2.
        SampleCase{"cubic_interior", 2, 1.5, 1.0, 70},
        // Taps 80,120,120,120 at t = 0.25: -5.625 + 1.0703125 * 120 = 122.8125.
        SampleCase{"cubic_last_column", 2, 3.25, 0.0, 123},
        // Column 0, taps 10,20,20,20 at t = 0.5: -0.625 + 22.5 - 1.25 = 20.625.
        SampleCase{"cubic_last_row", 2, 0.0, 2.5, 21},
        // First column and row: taps 0,0,40,80 at t = 0.5 give
        // 0.5625 * 40 - 0.0625 * 80 = 17.5, rounded up.
        SampleCase{"cubic_first_column", 2, 0.5, 0.0, 18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Resample, GreenFollowsItsOwnChannel) {
  auto image = Ramp();
  uint8_t out[3];
  ASSERT_EQ(image->GetResampledPixel(kResampleBilinear, 1.25, 0.5, 0, out), kRasterOk);
  EXPECT_EQ(out[1], 255 - 55);
}

TEST(Resample, RefusesPositionsOutside) {
  auto image = Ramp();
  uint8_t out[3] = {1, 2, 3};
  EXPECT_EQ(image->GetResampledPixel(1, -0.01, 0, 0, out), kRasterBadArgument);
  EXPECT_EQ(image->GetResampledPixel(1, 4.0, 0, 0, out), kRasterBadArgument);
  EXPECT_EQ(image->GetResampledPixel(1, 0, 3.0, 0, out), kRasterBadArgument);
  EXPECT_EQ(image->GetResampledPixel(1, std::nan(""), 0, 0, out), kRasterBadArgument);
  EXPECT_EQ(out[0], 1);
  // An unknown method samples as nearest, as the rectifiers' option does.
  ASSERT_EQ(image->GetResampledPixel(7, 1.4, 1.6, 0, out), kRasterOk);
  EXPECT_EQ(out[0], 60);  // pixel (1, 2)
  // The real position past the last centre, floor still inside, is sampled.
  EXPECT_EQ(image->GetResampledPixel(2, 3.999, 2.999, 0, out), kRasterOk);
}

TEST(Resample, IndexedImagesInterpolateTheirPaletteColours) {
  for (uint32_t bits : {1u, 4u, 8u}) {
    auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
    const uint32_t palette[2] = {0x000000, 0xFFFFFF};
    ASSERT_EQ(image->Create(2, 1, bits, palette), kRasterOk);
    const uint8_t white[3] = {255, 255, 255};
    ASSERT_EQ(image->SetPixelSample(1, 0, white), kRasterOk);
    uint8_t out[3];
    ASSERT_EQ(image->GetResampledPixel(kResampleBilinear, 0.5, 0, 0, out), kRasterOk);
    EXPECT_EQ(out[0], 128) << bits;  // 127.5 rounds up
  }
}

TEST(Resample, CubicWeightsSumToOneAndVanishOnCentres) {
  for (double t : {0.0, 0.1, 0.25, 0.5, 0.9}) {
    const auto w = CRasterSampler::CubicWeights(t);
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-15) << t;
  }
  const auto w0 = CRasterSampler::CubicWeights(0);
  EXPECT_EQ(w0[0], 0);
  EXPECT_EQ(w0[1], 1);
  EXPECT_EQ(w0[2], 0);
  EXPECT_EQ(w0[3], 0);
}

TEST(Resample, SamplerOverRowsAgreesWithTheImage) {
  auto image = Ramp();
  TRasterRows rows;
  ASSERT_EQ(image->GetRows(&rows), kRasterOk);
  CRasterSampler sampler(rows);
  for (int method : {0, 1, 2})
    for (double x = 0; x < 4; x += 0.37)
      for (double y = 0; y < 3; y += 0.41) {
        uint8_t a[3], b[3];
        ASSERT_EQ(image->GetResampledPixel(method, x, y, 0, a), kRasterOk);
        ASSERT_TRUE(sampler.Sample(method, x, y, b));
        EXPECT_EQ(0, std::memcmp(a, b, 3));
      }
}

}  // namespace
}  // namespace Imarex
