/*
 * Checks the image object itself: its layout arithmetic, creation, pixel and palette access,
 * direct rows, access counting and the taking over of decoded pixels. An image starts without
 * pixels and gets them from Create or AdoptPixels; until then pixel reads and fills give
 * kRasterNoData. Either call may be repeated on the same image, and a successful one replaces what
 * it held. A refused Create leaves the old pixels in place, and a refused AdoptPixels leaves the
 * decoded raster with its caller. Colours are packed with red in the lowest byte, while samples
 * are read as R, G, B.
 */
#include "platform/imarex/raster_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_convert.h"
#include "platform/imarex/raster_image_imp.h"

namespace Imarex {
namespace {

using Fondix::StdRef;

// The new object starts with one reference, which Adopt takes over. It has no size or pixels yet.
StdRef<IRasterImage> NewImage() {
  return StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
}

std::vector<uint8_t> Sample(IRasterImage* image, uint32_t x, uint32_t y) {
  std::vector<uint8_t> s(3);
  EXPECT_EQ(image->GetPixelSample(x, y, s.data()), kRasterOk);
  return s;
}

TEST(RasterImage, LayoutIsComputedIn64Bits) {
  uint64_t stride = 0, bytes = 0;
  // A row takes 32000 * 3 = 96,000 bytes and the whole 3,072,000,000, more than a signed 32-bit
  // number holds.
  ASSERT_TRUE(ComputeRasterLayout(32000, 32000, 24, &stride, &bytes));
  EXPECT_EQ(stride, 96000u);
  EXPECT_EQ(bytes, 3072000000u);
  // Rows are rounded up to whole bytes and no further: 9 pixels of 1 bit take 2 bytes, as do 3
  // pixels of 4 bits.
  ASSERT_TRUE(ComputeRasterLayout(9, 2, 1, &stride, &bytes));
  EXPECT_EQ(stride, 2u);
  ASSERT_TRUE(ComputeRasterLayout(3, 1, 4, &stride, &bytes));
  EXPECT_EQ(stride, 2u);
  // The product does not fit 64 bits and must be reported, not wrapped to a small size. The 16
  // below is refused too: Create accepts it as a format, but its pixels are stored with 24 bits.
  EXPECT_FALSE(ComputeRasterLayout(uint64_t{1} << 62, uint64_t{1} << 62, 24, &stride, &bytes));
  EXPECT_FALSE(ComputeRasterLayout(10, 10, 16, &stride, &bytes));
}

// A size and format that Create must refuse, with the code it must give. Malformed requests give
// kRasterBadArgument; well-formed ones that are too large give kRasterNoMemory.
struct HostileCase {
  const char* name;
  uint32_t width, height, format;
  int expected;
};

class HostileCreate : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCreate, IsRefusedAndTheImageKeepsItsPixels) {
  const HostileCase& c = GetParam();
  auto image = NewImage();
  // The image is given pixels first, so the test can show that a refused Create neither frees nor
  // resizes what is there.
  ASSERT_EQ(image->Create(2, 2, 24), kRasterOk);
  const uint8_t red[3] = {255, 0, 0};
  ASSERT_EQ(image->SetPixelSample(1, 1, red), kRasterOk);
  EXPECT_EQ(image->Create(c.width, c.height, c.format), c.expected) << c.name;
  uint32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(Sample(image.get(), 1, 1), std::vector<uint8_t>({255, 0, 0}));
}

// One past the dimension limit counts as too large, not as malformed, even though a single row of
// it would be small. The all-ones size times 4 bytes overflows 64 bits, so it also tests the
// layout check.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HostileCreate,
    ::testing::Values(HostileCase{"zero_width", 0, 10, 24, kRasterBadArgument},
                      HostileCase{"zero_height", 10, 0, 24, kRasterBadArgument},
                      HostileCase{"unknown_format", 10, 10, 7, kRasterBadArgument},
                      HostileCase{"width_past_limit", kMaxRasterDimension + 1, 1, 8,
                                  kRasterNoMemory},
                      HostileCase{"all_ones", 0xFFFFFFFF, 0xFFFFFFFF, 32, kRasterNoMemory},
                      // 4 TiB: more than any machine here holds.
                      HostileCase{"four_tebibytes", kMaxRasterDimension, kMaxRasterDimension, 32,
                                  kRasterNoMemory}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RasterImage, CreateTakesANullPalette) {
  auto image = NewImage();
  // Both nullptr and a plain 0 must compile as the palette argument as well as work.
  EXPECT_EQ(image->Create(4, 4, kFormatResampled, nullptr), kRasterOk);
  EXPECT_EQ(image->Create(4, 4, 8, 0), kRasterOk);  // a grey ramp
  uint32_t entry = 0;
  ASSERT_EQ(image->GetPaletteEntry(255, &entry), kRasterOk);
  EXPECT_EQ(entry, 0xFFFFFFu);
  // Called on the class and not the interface: overloads declared in a derived class hide those of
  // its base, so the null palette has to resolve here too.
  IRfRasterImageImp* imp = new IRfRasterImageImp();
  EXPECT_EQ(imp->Create(2, 2, 24, nullptr), kRasterOk);
  // This pointer is held by no StdRef, so its one reference is given back by hand.
  imp->Release();
}

// Made again at its own size, an image keeps its pages but not its pixels;
// at another size or form it is made anew, zero as well.
TEST(RasterImage, MadeAgainItIsZeroWhateverItHeld) {
  struct Case {
    uint32_t width, height, format;
  };
  // The first case repeats the size exactly. The last has another shape but the same 45 bytes (15
  // * 3 * 1 against 5 * 3 * 3), so a buffer reused by byte count alone would show its old values.
  const Case cases[] = {{5, 3, 24}, {5, 3, 32}, {7, 3, 24}, {5, 3, 8}, {15, 1, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.format);
    auto image = NewImage();
    ASSERT_EQ(image->Create(5, 3, 24), kRasterOk);
    const uint8_t grey[3] = {9, 8, 7};
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x) ASSERT_EQ(image->SetPixelSample(x, y, grey), kRasterOk);
    ASSERT_EQ(image->Create(c.width, c.height, c.format), kRasterOk);
    uint32_t w = 0, h = 0, bits = 0;
    image->GetSize(&w, &h);
    image->GetBitsPerPixel(&bits);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(bits, c.format);
    TRasterRows rows;
    ASSERT_EQ(image->BeginAccess(), kRasterOk);
    ASSERT_EQ(image->GetRows(&rows), kRasterOk);
    // Only the bytes that hold pixels are compared, not padding a row might have. At 32 bits this
    // includes alpha, so a new image is zero there too and not opaque.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w * bits / 8; ++x)
        ASSERT_EQ(rows.data[y * rows.stride + x], 0) << "byte " << x << " of row " << y;
    image->EndAccess();
  }
}

TEST(RasterImage, PaletteLargerThanTheFormatIsRefused) {
  auto image = NewImage();
  // Four bits address 16 entries, so 17 is one too many; the resampled form takes up to 256.
  std::vector<uint32_t> palette(17, 0x123456);
  EXPECT_EQ(image->Create(4, 4, 4, palette), kRasterBadArgument);
  std::vector<uint32_t> tooMany(257, 0);
  EXPECT_EQ(image->Create(4, 4, kFormatResampled, tooMany), kRasterBadArgument);
}

TEST(RasterImage, NewImageIsZeroAndReportsItsInfo) {
  auto image = NewImage();
  uint32_t bits = 99;
  TRasterImageInfo info{};
  // Asking an image without pixels for its info succeeds and gives zeros; only work on pixels is
  // refused.
  ASSERT_EQ(image->GetInfo(&info), kRasterOk);
  EXPECT_EQ(info.width, 0u);
  EXPECT_EQ(image->FillColor(0), kRasterNoData);
  uint8_t s[3];
  EXPECT_EQ(image->GetPixelSample(0, 0, s), kRasterNoData);

  ASSERT_EQ(image->Create(5, 3, 24), kRasterOk);
  image->SetResolutionX(300);
  image->SetResolutionY(150);
  ASSERT_EQ(image->GetInfo(&info), kRasterOk);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.height, 3u);
  EXPECT_EQ(info.bitsPerPixel, 24u);
  EXPECT_EQ(info.resolutionX, 300u);
  EXPECT_EQ(info.resolutionY, 150u);
  ASSERT_EQ(image->GetBitsPerPixel(&bits), kRasterOk);
  EXPECT_EQ(bits, 24u);
  EXPECT_EQ(Sample(image.get(), 4, 2), std::vector<uint8_t>({0, 0, 0}));
  // Coordinates count from 0, so in a 5 x 3 image x = 5 and y = 3 are the first ones outside.
  EXPECT_EQ(image->GetPixelSample(5, 0, s), kRasterBadArgument);
  EXPECT_EQ(image->SetPixelSample(0, 3, s), kRasterBadArgument);
}

TEST(RasterImage, ColoursAreRedInTheLowestByte) {
  auto image = NewImage();
  ASSERT_EQ(image->Create(2, 1, 32), kRasterOk);
  ASSERT_EQ(image->SetPixelColor(1, 0, 0x00332211), kRasterOk);
  EXPECT_EQ(Sample(image.get(), 1, 0), std::vector<uint8_t>({0x11, 0x22, 0x33}));
  // Pixel 1 starts at byte 4, so byte 7 is its alpha.
  EXPECT_EQ(image->Row(0)[7], 255);  // written pixels are opaque
  ASSERT_EQ(image->FillColor(0xFFFFFF), kRasterOk);
  EXPECT_EQ(Sample(image.get(), 0, 0), std::vector<uint8_t>({255, 255, 255}));
}

TEST(RasterImage, ResampledFormatHoldsColoursAndKeepsThePalette) {
  // An 8-bit source's palette, as the rectifiers pass it with format 16.
  std::vector<uint32_t> grey(256);
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101;
  auto image = NewImage();
  ASSERT_EQ(image->Create(3, 1, kFormatResampled, grey), kRasterOk);
  uint32_t bits = 0, entry = 0;
  image->GetBitsPerPixel(&bits);
  EXPECT_EQ(bits, 24u);
  ASSERT_EQ(image->GetPaletteEntry(200, &entry), kRasterOk);
  EXPECT_EQ(entry, 0xC8C8C8u);
  const uint8_t colour[3] = {10, 200, 30};
  // This colour is not in the grey palette, yet it must come back exactly: the palette is carried
  // along for a later conversion and does not limit the pixels.
  ASSERT_EQ(image->SetPixelSample(0, 0, colour), kRasterOk);
  EXPECT_EQ(Sample(image.get(), 0, 0), std::vector<uint8_t>({10, 200, 30}));
  EXPECT_EQ(image->GetPaletteEntry(256, &entry), kRasterBadArgument);
}

TEST(RasterImage, PackedPixelsKeepTheirNeighbours) {
  for (uint32_t bits : {1u, 4u}) {
    auto image = NewImage();
    ASSERT_EQ(image->Create(9, 2, bits), kRasterOk);  // grey ramp palette
    const uint8_t white[3] = {255, 255, 255};
    // At 4 bits, pixel 0 is the high half of its byte and pixel 3 the low half; pixel 8 starts a
    // new byte at both depths. A write that replaced the whole byte would change a neighbour.
    for (uint32_t x : {0u, 3u, 8u}) ASSERT_EQ(image->SetPixelSample(x, 1, white), kRasterOk);
    for (uint32_t x = 0; x < 9; ++x) {
      const uint8_t expected = (x == 0 || x == 3 || x == 8) ? 255 : 0;
      EXPECT_EQ(Sample(image.get(), x, 1)[0], expected) << bits << " bits, x " << x;
      EXPECT_EQ(Sample(image.get(), x, 0)[0], 0) << bits << " bits, x " << x;
    }
  }
}

TEST(RasterImage, FillColorOnIndexedTakesTheNearestEntry) {
  auto image = NewImage();
  ASSERT_EQ(image->Create(10, 3, 1), kRasterOk);
  ASSERT_EQ(image->FillColor(0xF0F0F0), kRasterOk);
  auto row = image->Row(2);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0], 0xFF);
  // Ten pixels fill one byte and the top two bits of the next. The other six bits belong to no
  // pixel, so they are masked out.
  EXPECT_EQ(row[1] & 0xC0, 0xC0);
}

TEST(RasterImage, AccessCountsAndRefusesAnUnmatchedEnd) {
  auto image = NewImage();
  EXPECT_EQ(image->EndAccess(), kRasterNoData);
  // Access can be nested and needs no pixels; each BeginAccess pays for one EndAccess, and the one
  // too many is refused.
  EXPECT_EQ(image->BeginAccess(), kRasterOk);
  EXPECT_EQ(image->BeginAccess(), kRasterOk);
  EXPECT_EQ(image->EndAccess(), kRasterOk);
  EXPECT_EQ(image->EndAccess(), kRasterOk);
  EXPECT_EQ(image->EndAccess(), kRasterNoData);
}

TEST(RasterImage, RowsGiveDirectAccess) {
  auto image = NewImage();
  ASSERT_EQ(image->Create(3, 2, 24), kRasterOk);
  TRasterRows rows;
  ASSERT_EQ(image->GetRows(&rows), kRasterOk);
  EXPECT_EQ(rows.stride, 9u);
  rows.Row(1)[3] = 77;  // pixel (1, 1), red
  EXPECT_EQ(Sample(image.get(), 1, 1)[0], 77);
  // The image has rows 0 and 1; a row past the end gives an empty span, not an error.
  EXPECT_TRUE(image->Row(2).empty());
}

TEST(RasterImage, QueryInterfaceGivesTheRasterInterface) {
  auto image = NewImage();
  void* out = nullptr;
  ASSERT_EQ(image->QueryInterface(IID_IRasterImage, &out), Fondix::kQIOk);
  EXPECT_EQ(out, image.get());
  // Drops the reference that QueryInterface added; the StdRef releases its own.
  image->Release();
}

TEST(RasterImage, AdoptsDecodedPixels) {
  DecodedRaster grey16;
  grey16.width = 2;
  grey16.height = 1;
  grey16.bitsPerPixel = 16;
  grey16.stride = 4;
  grey16.dpiX = 299.6;
  grey16.pixels.resize(4);
  const uint16_t values[2] = {0x1234, 0xFF00};
  // The samples are copied as the machine stores them, so 16-bit pixels in a DecodedRaster are in
  // native byte order, unlike those in a PNG file.
  std::memcpy(grey16.pixels.data(), values, 4);
  auto image = NewImage();
  ASSERT_EQ(image->AdoptPixels(std::move(grey16)), kRasterOk);
  TRasterImageInfo info;
  image->GetInfo(&info);
  EXPECT_EQ(info.bitsPerPixel, 8u);
  // The resolution is rounded to the nearest whole number, 299.6 to 300; the vertical one was not
  // set and stays 0.
  EXPECT_EQ(info.resolutionX, 300u);
  EXPECT_EQ(info.resolutionY, 0u);
  EXPECT_EQ(Sample(image.get(), 0, 0), std::vector<uint8_t>({0x12, 0x12, 0x12}));
  EXPECT_EQ(Sample(image.get(), 1, 0), std::vector<uint8_t>({0xFF, 0xFF, 0xFF}));

  DecodedRaster rgb;
  rgb.width = 2;
  rgb.height = 2;
  rgb.bitsPerPixel = 24;
  // Two 24-bit pixels need 6 bytes, so each row ends in 2 bytes of padding, and code that walks
  // the rows must use the stride and not the width.
  rgb.stride = 8;  // padded rows are kept as they are
  rgb.pixels.assign(16, 0);
  rgb.pixels[8 + 3] = 9;  // pixel (1, 1), red
  ASSERT_EQ(image->AdoptPixels(std::move(rgb)), kRasterOk);
  EXPECT_EQ(Sample(image.get(), 1, 1)[0], 9);
  EXPECT_EQ(image->View().stride, 8u);

  DecodedRaster indexed;  // no palette: a grey ramp
  indexed.width = 2;
  indexed.height = 1;
  indexed.bitsPerPixel = 1;
  indexed.stride = 1;
  // The leftmost pixel is the highest bit: 0x40 is 0100 0000, so pixel 0 has index 0 and pixel 1
  // index 1, black and white on the ramp.
  indexed.pixels = {0x40};
  ASSERT_EQ(image->AdoptPixels(std::move(indexed)), kRasterOk);
  EXPECT_EQ(Sample(image.get(), 0, 0)[0], 0);
  EXPECT_EQ(Sample(image.get(), 1, 0)[0], 255);
}

TEST(RasterImage, RefusesAnInconsistentDecodedRaster) {
  DecodedRaster bad;
  bad.width = 4;
  bad.height = 4;
  bad.bitsPerPixel = 24;
  bad.stride = 12;
  // Four rows of 12 bytes need 48.
  bad.pixels.resize(47);  // one byte short
  auto image = NewImage();
  EXPECT_EQ(image->AdoptPixels(std::move(bad)), kRasterBadArgument);
  // A refused raster is not moved from, although it was passed with std::move. The steps below
  // rely on that when they repair one field and try again.
  EXPECT_EQ(bad.pixels.size(), 47u);
  bad.pixels.resize(48);
  bad.stride = 11;  // shorter than a row
  EXPECT_EQ(image->AdoptPixels(std::move(bad)), kRasterBadArgument);
  bad.stride = 12;
  bad.bitsPerPixel = 4;
  // The stride and size are ample for 4 bits, so the palette is what gets this one refused: 17
  // entries where 16 fit.
  bad.palette.resize(17);
  EXPECT_EQ(image->AdoptPixels(std::move(bad)), kRasterBadArgument);
  uint32_t w = 1;
  // The height may be left out with a null pointer. The width starts at 1 to show that 0 is really
  // written, so none of the refused rasters left a size behind.
  image->GetSize(&w, nullptr);
  EXPECT_EQ(w, 0u);
}

}  // namespace
}  // namespace Imarex
