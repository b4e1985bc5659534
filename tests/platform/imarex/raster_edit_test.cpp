/*
 * Checks the edits made on whole images: grey, black and white, brightness and contrast, and
 * pasting one image into another. Images are made with one flat colour at a chosen depth, edited,
 * and read back as packed colours with red in the lowest byte. Expected values come from fixed
 * numbers or from BrightnessContrastTable, which has its own test and then serves as the reference
 * for the image functions. Null images must give kRasterBadArgument and images without pixels
 * kRasterNoData, as shown for the grey, black-and-white and paste functions.
 */
#include "platform/imarex/raster_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"

namespace Imarex {
namespace {

using Fondix::StdRef;

// Filled with one colour; indexed images get that colour into their palette.
StdRef<IRasterImage> NewRaster(uint32_t w, uint32_t h, uint32_t bits, uint32_t fill) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  // Depths of 8 bits and less are filled at 24 bits and converted afterwards. Filling an indexed
  // image directly would only pick the nearest entry of the palette it already has, not the exact
  // colour.
  EXPECT_EQ(image->Create(w, h, bits > 8 ? bits : 24), kRasterOk);
  image->FillColor(fill);
  if (bits <= 8) {
    EXPECT_EQ(image->ConvertBitsPerPixel(bits, 0), kRasterOk);
  }
  return image;
}

uint32_t ColorAt(IRasterImage* image, uint32_t x, uint32_t y) {
  uint8_t s[3] = {};
  EXPECT_EQ(image->GetPixelSample(x, y, s), kRasterOk);
  // Packed the way FillColor and SetPixelColor take colours, so a value written can be compared
  // directly with the one read.
  return uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16;
}

uint32_t Bits(IRasterImage* image) {
  uint32_t bits = 0;
  image->GetBitsPerPixel(&bits);
  return bits;
}

TEST(ConvertToGrayScale, GivesEightBitLumaAndKeepsResolution) {
  struct Case {
    uint32_t bits;
    uint32_t colour;
    uint8_t grey;
  };
  // Luma weights 77, 150, 29 of 256.
  const Case cases[] = {{24, 0x0000FF, 77},  {24, 0x00FF00, 149}, {24, 0xFF0000, 29},
                        {32, 0xFFFFFF, 255}, {24, 0x000000, 0},   {8, 0x0000FF, 77}};
  // The weights add up to 256, so white stays 255. The result is rounded, not cut off: red gives
  // 77 * 255 / 256 = 76.7, so 77, and green gives 149.4, so 149.
  for (const Case& c : cases) {
    auto image = NewRaster(5, 3, c.bits, c.colour);
    image->SetResolutionX(150);
    image->SetResolutionY(300);
    ASSERT_EQ(ConvertToGrayScale(image.get()), kRasterOk) << c.bits;
    EXPECT_EQ(Bits(image.get()), 8u);
    const uint32_t g = c.grey;
    EXPECT_EQ(ColorAt(image.get(), 4, 2), g | g << 8 | g << 16) << std::hex << c.colour;
    uint32_t dpi = 0;
    image->GetResolutionY(&dpi);
    EXPECT_EQ(dpi, 300u);
  }
}

TEST(ConvertToGrayScale, RefusesAnEmptyImage) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_EQ(ConvertToGrayScale(image.get()), kRasterNoData);
  EXPECT_EQ(ConvertToGrayScale(nullptr), kRasterBadArgument);
}

TEST(ConvertToBlackAndWhite, EveryPixelFormByItsGreyLevel) {
  struct Case {
    uint32_t bits;
    uint32_t colour;
    uint32_t expected;
  };
  // Grey 127 is the last black, 128 the first white; red, green and blue
  // count by their luma.
  const Case cases[] = {{24, 0x7F7F7F, 0x000000}, {24, 0x808080, 0xFFFFFF},
                        {32, 0x0000FF, 0x000000}, {24, 0x00FF00, 0xFFFFFF},
                        {8, 0xFFFFFF, 0xFFFFFF},  {4, 0x101010, 0x000000},
                        {1, 0xEEF4F7, 0xFFFFFF},  {1, 0x607070, 0x000000}};
  // The 1-bit cases start with a palette that is neither black nor white. 0x607070 is red 112,
  // green 112, blue 96, a grey of about 110, and so turns black; 0xEEF4F7 comes to about 244 and
  // turns white.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, colour " << std::hex << c.colour);
    // A width that is no whole number of bytes.
    auto image = NewRaster(11, 3, c.bits, c.colour);
    image->SetResolutionX(150);
    image->SetResolutionY(300);
    ASSERT_EQ(ConvertToBlackAndWhite(image.get()), kRasterOk);
    EXPECT_EQ(Bits(image.get()), 1u);
    TRasterRows rows;
    ASSERT_EQ(image->GetRows(&rows), kRasterOk);
    ASSERT_EQ(rows.palette.size(), 2u);
    // Entry 0 must be black and entry 1 white whatever palette the source had, so a set bit means
    // white in the result.
    EXPECT_TRUE(rows.palette[0].r == 0 && rows.palette[0].g == 0 && rows.palette[0].b == 0);
    EXPECT_TRUE(rows.palette[1].r == 255 && rows.palette[1].g == 255 && rows.palette[1].b == 255);
    for (uint32_t x = 0; x < 11; ++x) EXPECT_EQ(ColorAt(image.get(), x, 2), c.expected) << x;
    uint32_t dpi = 0;
    image->GetResolutionX(&dpi);
    EXPECT_EQ(dpi, 150u);
  }
}

TEST(ConvertToBlackAndWhite, KeepsEachPixelInItsPlace) {
  auto image = NewRaster(13, 2, 24, 0xFFFFFF);
  const uint8_t dark[3] = {40, 40, 40};
  // These columns are the first and last bit of byte 0, the first bit of byte 1 and the last pixel
  // of the row, where a slip in bit order or row end would show. Row 0 stays white to reveal
  // mixed-up rows.
  for (uint32_t x : {0u, 7u, 8u, 12u}) image->SetPixelSample(x, 1, dark);
  ASSERT_EQ(ConvertToBlackAndWhite(image.get()), kRasterOk);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 13; ++x) {
      const bool black = y == 1 && (x == 0 || x == 7 || x == 8 || x == 12);
      EXPECT_EQ(ColorAt(image.get(), x, y), black ? 0u : 0xFFFFFFu) << x << "," << y;
    }
  auto empty = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_EQ(ConvertToBlackAndWhite(empty.get()), kRasterNoData);
  EXPECT_EQ(ConvertToBlackAndWhite(nullptr), kRasterBadArgument);
}

TEST(BrightnessContrastTable, RunsFromDarkerToBrighterAndFlatterToStronger) {
  uint8_t table[256];
  BrightnessContrastTable(0, 0, table);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(table[v], v);
  BrightnessContrastTable(40, 0, table);
  // Brightness moves each value by that percentage of 255: 40 adds 102, and the top is held at
  // 255.
  EXPECT_EQ(table[0], 102);
  EXPECT_EQ(table[255], 255);
  BrightnessContrastTable(-100, 0, table);
  EXPECT_EQ(table[255], 0);
  BrightnessContrastTable(0, -100, table);
  // The lowest contrast flattens everything to the middle grey 128; the highest, below, turns the
  // table into a step, with 120 at 0 and 135 at 255.
  EXPECT_EQ(table[0], 128);
  EXPECT_EQ(table[255], 128);
  BrightnessContrastTable(0, 100, table);
  EXPECT_EQ(table[120], 0);
  EXPECT_EQ(table[135], 255);
  BrightnessContrastTable(0, 50, table);
  // Contrast turns about the middle: values below it get darker and values above it brighter.
  EXPECT_LT(table[100], 100);
  EXPECT_GT(table[160], 160);
  // Out of range and non-finite values are clamped or ignored.
  uint8_t clamped[256];
  BrightnessContrastTable(500, std::nan(""), clamped);
  BrightnessContrastTable(100, 0, table);
  // Equal tables mean that 500 was taken as 100 and the non-finite contrast as 0.
  EXPECT_EQ(std::vector<uint8_t>(clamped, clamped + 256), std::vector<uint8_t>(table, table + 256));
}

TEST(AdjustBrightnessContrast, ChangesColourSamplesButNotAlphaOrIndexes) {
  uint8_t table[256];
  BrightnessContrastTable(20, 30, table);
  const uint32_t colour = 0x204080;
  // Red is the lowest byte, so 0x204080 has red 0x80, green 0x40 and blue 0x20, and each goes
  // through the same table.
  const uint32_t expected = table[0x80] | table[0x40] << 8 | table[0x20] << 16;
  for (uint32_t bits : {24u, 32u, 8u}) {
    auto image = NewRaster(40, 600, bits, colour);
    ASSERT_EQ(AdjustBrightnessContrast(image.get(), 20, 30), kRasterOk);
    EXPECT_EQ(Bits(image.get()), bits);
    // Every row band, first and last row included.
    for (uint32_t y : {0u, 299u, 599u}) EXPECT_EQ(ColorAt(image.get(), 39, y), expected) << bits;
    if (bits == 32) {
      TRasterRows rows;
      image->GetRows(&rows);
      // Byte 3 of the first row is the alpha of the first pixel.
      EXPECT_EQ(rows.data[3], 255);
    }
  }
}

TEST(AdjustBrightnessContrast, LargeImagesSplitOverCoresGiveTheSameResult) {
  // 1,200 x 1,000 x 3 bytes is past the one-thread size.
  auto image = NewRaster(1200, 1000, 24, 0);
  // These rows are fetched once, used to fill the image and read again after both adjustments, so
  // the test relies on 24-bit pixels being changed in place.
  TRasterRows rows;
  image->GetRows(&rows);
  for (uint32_t y = 0; y < 1000; ++y)
    for (uint32_t x = 0; x < 3600; ++x) rows.Row(y)[x] = uint8_t(x * 7 + y);
  // Two calls, so the expected value is c[b[v]], brightness first. Each step rounds and clamps to
  // a byte, so neither the other order nor one combined table need give the same numbers.
  ASSERT_EQ(AdjustBrightness(image.get(), -30), kRasterOk);
  ASSERT_EQ(AdjustContrast(image.get(), 60), kRasterOk);
  uint8_t b[256], c[256];
  BrightnessContrastTable(-30, 0, b);
  BrightnessContrastTable(0, 60, c);
  for (uint32_t y = 0; y < 1000; y += 37)
    for (uint32_t x = 0; x < 3600; x += 11)
      ASSERT_EQ(rows.Row(y)[x], c[b[uint8_t(x * 7 + y)]]) << x << "," << y;
}

TEST(PasteImage, CopiesARectangleShiftedAndClippedToTheDestination) {
  auto to = NewRaster(10, 8, 24, 0xFFFFFF);
  auto from = NewRaster(6, 6, 24, 0x0000FF);
  // The offset is added to source coordinates, so source (1, 1) with offset (6, 5) lands at (7,
  // 6). The right and bottom edges of the rectangle are exclusive: columns 1 to 3 are copied, not
  // 4. The green pixel shows which source pixel arrived.
  from->SetPixelColor(1, 1, 0x00FF00);
  // Source (1, 1)-(4, 4) lands at (7, 6): three columns and two rows fit.
  ASSERT_EQ(PasteImage(to.get(), from.get(), {1, 1, 4, 4}, 6, 5), kRasterOk);
  EXPECT_EQ(ColorAt(to.get(), 7, 6), 0x00FF00u);
  EXPECT_EQ(ColorAt(to.get(), 9, 7), 0x0000FFu);
  EXPECT_EQ(ColorAt(to.get(), 6, 6), 0xFFFFFFu);
  EXPECT_EQ(ColorAt(to.get(), 7, 5), 0xFFFFFFu);
  // Far outside, and past the source's own edges: nothing, no fault.
  EXPECT_EQ(PasteImage(to.get(), from.get(), {0, 0, 6, 6}, INT32_MIN, INT32_MAX), kRasterOk);
  // The rectangle is first cut to the source's columns and rows 0 to 5, which the offset moves to
  // -3 to 2. So (2, 2) is the last pixel changed and (3, 3) keeps its white.
  EXPECT_EQ(PasteImage(to.get(), from.get(), {-5, -5, 60, 60}, -3, -3), kRasterOk);
  EXPECT_EQ(ColorAt(to.get(), 0, 0), 0x0000FFu);
  EXPECT_EQ(ColorAt(to.get(), 2, 2), 0x0000FFu);
  EXPECT_EQ(ColorAt(to.get(), 3, 3), 0xFFFFFFu);
}

TEST(PasteImage, APolygonLimitsThePixelsThatChange) {
  auto to = NewRaster(20, 20, 24, 0xFFFFFF);
  auto from = NewRaster(20, 20, 24, 0x000000);
  // A triangle with its right angle at the top left, in destination pixels.
  const TClipVertex triangle[] = {{2, 2}, {12, 2}, {2, 12}};
  ASSERT_EQ(PasteImage(to.get(), from.get(), {0, 0, 20, 20}, 0, 0, triangle), kRasterOk);
  EXPECT_EQ(ColorAt(to.get(), 2, 2), 0u);
  // A pixel is inside by its centre, and the slanted edge is x + y = 14. Here 3.5 + 9.5 = 13 is
  // inside; one row down the sum is 14, on the edge, and the pixel is left alone.
  EXPECT_EQ(ColorAt(to.get(), 3, 9), 0u);
  EXPECT_EQ(ColorAt(to.get(), 3, 10), 0xFFFFFFu);  // centre on the edge
  EXPECT_EQ(ColorAt(to.get(), 10, 10), 0xFFFFFFu);
  EXPECT_EQ(ColorAt(to.get(), 1, 5), 0xFFFFFFu);
  int black = 0;
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) black += ColorAt(to.get(), x, y) == 0;
  EXPECT_EQ(black, 45);  // 9 + 8 + ... + 1 pixel centres strictly inside
  // Drawn the other way round the same pixels are inside.
  auto again = NewRaster(20, 20, 24, 0xFFFFFF);
  // The same corners listed in the opposite direction; the winding must not matter.
  const TClipVertex reversed[] = {{2, 12}, {12, 2}, {2, 2}};
  PasteImage(again.get(), from.get(), {0, 0, 20, 20}, 0, 0, reversed);
  int blackAgain = 0;
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) blackAgain += ColorAt(again.get(), x, y) == 0;
  EXPECT_EQ(blackAgain, black);
}

TEST(PasteImage, ConvertsBetweenPixelForms) {
  auto to = NewRaster(4, 4, 8, 0xFFFFFF);
  auto from = NewRaster(4, 4, 32, 0x000000);
  ASSERT_EQ(PasteImage(to.get(), from.get(), {0, 0, 2, 2}, 1, 1), kRasterOk);
  // The destination keeps its own depth; the 32-bit pixels are converted to it, and black must
  // still read back as exact black.
  EXPECT_EQ(Bits(to.get()), 8u);
  EXPECT_EQ(ColorAt(to.get(), 1, 1), 0u);
  EXPECT_EQ(ColorAt(to.get(), 3, 3), 0xFFFFFFu);
  auto empty = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  EXPECT_EQ(PasteImage(to.get(), empty.get(), {0, 0, 2, 2}, 0, 0), kRasterNoData);
  EXPECT_EQ(PasteImage(nullptr, from.get(), {0, 0, 2, 2}, 0, 0), kRasterBadArgument);
}

}  // namespace
}  // namespace Imarex
