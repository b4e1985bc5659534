/*
 * Converts images between 1, 4, 8, 24 and 32 bits and the resampled form, and compares their
 * colours before and after. Colours are read through GetPixelSample, which gives R, G, B at any of
 * these depths, so images of different depths can be compared byte for byte. Small patterns with a
 * known number of colours must survive unchanged; an image with too many colours must stay within
 * an error bound. The last test covers the allocator and its limit.
 */
#include "platform/imarex/raster_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"

namespace Imarex {
namespace {

using Fondix::StdRef;

// Every pixel's R,G,B, row by row.
std::vector<uint8_t> Pixels(IRasterImage* image) {
  uint32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  std::vector<uint8_t> all;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t s[3];
      // Three samples come back whatever the depth, palette images included, so the result does
      // not depend on how the pixels are stored.
      EXPECT_EQ(image->GetPixelSample(x, y, s), kRasterOk);
      all.insert(all.end(), s, s + 3);
    }
  return all;
}

uint32_t Bits(IRasterImage* image) {
  uint32_t bits = 0;
  image->GetBitsPerPixel(&bits);
  return bits;
}

// A 7 x 5 image with `colours` distinct colours in a repeating pattern.
StdRef<IRasterImage> Pattern(uint32_t colours) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_EQ(image->Create(7, 5, 24), kRasterOk);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x) {
      // The image has 35 pixels, so with 35 colours k is different at each one. Red is k * 37
      // modulo 256, and as 37 is odd no two k below 256 share a red. Blue wraps as unsigned: k =
      // 20 gives 255 - 260, which masks to 251.
      const uint32_t k = (x + 7 * y) % colours;
      image->SetPixelColor(
          x, y, ((k * 37) & 0xFF) | ((k * 91) & 0xFF) << 8 | ((255 - k * 13) & 0xFF) << 16);
    }
  return image;
}

// A number of distinct colours and the depth to convert through. For an indexed depth the colours
// must not exceed its entries (2, 16 or 256), or the trip could not be lossless.
struct RoundTrip {
  uint32_t colours;
  uint32_t via;
};

class ConvertRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ConvertRoundTrip, ComesBackUnchanged) {
  const RoundTrip& c = GetParam();
  auto image = Pattern(c.colours);
  const auto before = Pixels(image.get());
  ASSERT_EQ(image->ConvertBitsPerPixel(c.via, 1), kRasterOk);
  // The resampled form holds its pixels as 24-bit colour and reports that depth, not its own
  // format number.
  EXPECT_EQ(Bits(image.get()), c.via == kFormatResampled ? 24u : c.via);
  EXPECT_EQ(Pixels(image.get()), before) << "via " << c.via;
  ASSERT_EQ(image->ConvertBitsPerPixel(24, 1), kRasterOk);
  EXPECT_EQ(Bits(image.get()), 24u);
  EXPECT_EQ(Pixels(image.get()), before) << "back from " << c.via;
}

// An image with no more colours than the indexed form holds keeps them all.
INSTANTIATE_TEST_SUITE_P(Depths, ConvertRoundTrip,
                         ::testing::Values(RoundTrip{2, 1}, RoundTrip{16, 4}, RoundTrip{35, 8},
                                           RoundTrip{35, 32}, RoundTrip{35, kFormatResampled}),
                         [](const auto& info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores. Three cases have 35 colours, so the depth is part of the
                           // name.
                           return std::to_string(info.param.colours) + "_colours_via_" +
                                  std::to_string(info.param.via) + "_bits";
                         });

TEST(ConvertBitsPerPixel, IndexedUpAndDownKeepsColours) {
  auto image = Pattern(12);
  ASSERT_EQ(image->ConvertBitsPerPixel(4, 0), kRasterOk);
  // The later steps are compared with this first 4-bit result and not with the source, so the test
  // claims nothing about the first reduction itself.
  const auto four = Pixels(image.get());
  ASSERT_EQ(image->ConvertBitsPerPixel(8, 0), kRasterOk);
  EXPECT_EQ(Pixels(image.get()), four);
  ASSERT_EQ(image->ConvertBitsPerPixel(4, 0), kRasterOk);
  EXPECT_EQ(Pixels(image.get()), four);
}

TEST(ConvertBitsPerPixel, ResampledImageGoesBackOntoItsReferencePalette) {
  // A grey 8-bit source, resampled into format 16: interpolated greys come
  // back to the indexes of the same grey entries.
  std::vector<uint32_t> grey(256);
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101;
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  ASSERT_EQ(image->Create(256, 1, kFormatResampled, grey), kRasterOk);
  // The ramp runs backwards, so the index differs from x: pixel 0 is grey 255 and must come back
  // as index 255. A palette built afresh in order of appearance would give it another index.
  for (uint32_t x = 0; x < 256; ++x) image->SetPixelColor(x, 0, (255 - x) * 0x010101);
  ASSERT_EQ(image->ConvertBitsPerPixel(8, 1), kRasterOk);
  auto row = image->Row(0);
  for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(row[x], 255 - x);
  uint32_t entry = 0;
  image->GetPaletteEntry(7, &entry);
  EXPECT_EQ(entry, 0x070707u);
}

TEST(ConvertBitsPerPixel, ManyColoursGetAMedianCutPalette) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  ASSERT_EQ(image->Create(64, 64, 24), kRasterOk);
  // Red and green step by 4 up to 252 and blue stays at 0x40, so each of the 4096 pixels has its
  // own colour.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) image->SetPixelColor(x, y, (x * 4) | (y * 4) << 8 | 0x400000);
  const auto before = Pixels(image.get());
  ASSERT_EQ(image->ConvertBitsPerPixel(8, 1), kRasterOk);
  const auto after = Pixels(image.get());
  // 4096 colours on a 64 x 64 grid of red and green: 256 boxes leave each
  // channel within a few steps of its value.
  double error = 0;
  int worst = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const int e = std::abs(before[i] - after[i]);
    error += e;
    worst = std::max(worst, e);
  }
  // With boxes of 4 x 4 colours, a channel spans 0, 4, 8, 12 around a mean of 6 and is off by 4 on
  // average. Blue is exact, so the mean over all samples is about 2.7, which leaves room below the
  // bound.
  EXPECT_LT(error / before.size(), 4.0);
  EXPECT_LE(worst, 16);
}

TEST(ConvertBitsPerPixel, LargeImagesGiveTheSameIndexes) {
  // 4 megapixels take the colour table instead of the map.
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  ASSERT_EQ(image->Create(2048, 2048, 24), kRasterOk);
  for (uint32_t y = 0; y < 2048; ++y) {
    auto row = image->Row(y);
    // Only red is written; green and blue stay at the zero that Create leaves. At most 200 colours
    // arise, which fit 256 entries, so the result must be exact.
    for (uint32_t x = 0; x < 2048; ++x) row[3 * x] = static_cast<uint8_t>((x ^ y) % 200);
  }
  ASSERT_EQ(image->ConvertBitsPerPixel(8, 1), kRasterOk);
  for (uint32_t y = 0; y < 2048; y += 97)
    for (uint32_t x = 0; x < 2048; x += 89) {
      uint8_t s[3];
      image->GetPixelSample(x, y, s);
      ASSERT_EQ(s[0], (x ^ y) % 200) << x << "," << y;
    }
}

TEST(ConvertBitsPerPixel, RefusesUnknownTargetsAndModes) {
  auto image = Pattern(3);
  EXPECT_EQ(image->ConvertBitsPerPixel(12, 1), kRasterBadArgument);
  EXPECT_EQ(image->ConvertBitsPerPixel(8, 2), kRasterBadArgument);
  auto empty = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_EQ(empty->ConvertBitsPerPixel(8, 1), kRasterNoData);
}

TEST(ConvertBitsPerPixel, ThirtyTwoBitsKeepAlphaOnlyWhenItHadIt) {
  auto image = Pattern(5);
  ASSERT_EQ(image->ConvertBitsPerPixel(32, 1), kRasterOk);
  // The source had 24 bits and so no alpha to keep; its pixels must come out opaque.
  EXPECT_EQ(image->Row(0)[3], 255);
}

TEST(RasterMemory, AllocationAboveTheLimitFailsWithoutThrowing) {
  // The limit follows the memory available, which other processes move:
  // ask for more than the machine has, which no limit ever grants.
  const uint64_t physical = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                            static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
  // The refusals below rest on this: if the limit is at most the physical memory, one byte more is
  // past it.
  ASSERT_LE(MaxRasterBytes(), physical);
  // Three bytes of 1 show both outcomes: a refused request leaves the buffer as it was, and a
  // granted one leaves none of the old values behind.
  std::vector<uint8_t> pixels(3, 1);
  for (uint64_t bytes : {physical + 1, UINT64_MAX}) {
    EXPECT_FALSE(AllocatePixels(bytes, pixels));
    EXPECT_EQ(pixels.size(), 3u);
  }
  EXPECT_TRUE(AllocatePixels(10, pixels));
  EXPECT_EQ(pixels, std::vector<uint8_t>(10, 0));
}

}  // namespace
}  // namespace Imarex
