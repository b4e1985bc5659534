/*
 * Synthetic rasters go through the image encoders and back through the decoders, and the result is
 * held against the source: byte for byte with BMP, PNG and TIFF, within a tolerance with JPEG.
 * Other BMP inputs are patched from an encoded file or written by hand, to reach further layouts
 * of the decoder. EncodeOrFail supplies most of the files and ExpectSamePixels judges the lossless
 * results. Encoding to a stream is compared with encoding to memory, and bad arguments must give
 * their own error codes. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "bmp_rle.h"
#include "codec_test_support.h"
#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/codec_internal.h"

using namespace Imarex;
using codec_test::MakeGradient;
using codec_test::MakeRaster;

namespace {

// A failed encode is only recorded, since ASSERT cannot be used in a function that returns a
// value; the caller goes on with whatever bytes there are.
std::vector<uint8_t> EncodeOrFail(int format, const DecodedRaster& r) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(Encode(format, ViewOf(r), bytes), kCodecOk);
  return bytes;
}

// The ASSERTs leave this helper only, not the calling test. Sizes and depth come first because the
// row loop reads both rasters with the measures of a.
void ExpectSamePixels(const DecodedRaster& a, const DecodedRaster& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.bitsPerPixel, b.bitsPerPixel);
  // Only the bytes that hold pixels are compared, row by row, so the two rasters may have
  // different strides.
  const uint64_t rowBytes = RowBytes(a.width, a.bitsPerPixel);
  for (uint64_t y = 0; y < a.height; ++y) {
    ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), rowBytes), 0) << "row " << y;
  }
  if (a.bitsPerPixel <= 8) {
    EXPECT_EQ(a.palette, b.palette);
  }
}

class LosslessRoundTrip : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(LosslessRoundTrip, PixelsPaletteAndResolutionSurvive) {
  auto [format, bits] = GetParam();
  // An odd width exercises the row padding and the partly used last byte.
  const DecodedRaster original = MakeRaster(37, 23, bits, 300);
  std::vector<uint8_t> bytes = EncodeOrFail(format, original);
  DecodedRaster decoded;
  ASSERT_EQ(Decode(format, bytes, decoded), kCodecOk);
  ExpectSamePixels(original, decoded);
  // BMP keeps whole pixels per metre: 300 dpi comes back within 0.02.
  EXPECT_NEAR(decoded.dpiX, 300, 0.02);
  // MakeRaster halves the vertical resolution, so swapped axes would show. 150 dpi is 5905.51
  // pixels per metre; the whole numbers on either side give 149.987 and 150.012.
  EXPECT_NEAR(decoded.dpiY, 150, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessRoundTrip,
                         ::testing::Combine(::testing::Values(kImgFormatBmp, kImgFormatPng,
                                                              kImgFormatTiff),
                                            ::testing::Values(1, 4, 8, 24, 32)));

// Walks both buffers by one index, so they must have the same size and stride, and a must not be
// empty, or the division is 0 by 0. The bytes are promoted to int before the subtraction, so a
// negative difference does not wrap.
double MeanAbsDifference(const DecodedRaster& a, const DecodedRaster& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

TEST(JpegCodec, ColourRoundTripStaysWithinTolerance) {
  const DecodedRaster original = MakeGradient(64, 48);
  DecodedRaster withDpi = original;
  withDpi.dpiX = 72;
  withDpi.dpiY = 96;
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatJpeg, EncodeOrFail(kImgFormatJpeg, withDpi), decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 24);
  ASSERT_EQ(decoded.width, 64u);
  ASSERT_EQ(decoded.height, 48u);
  EXPECT_LT(MeanAbsDifference(original, decoded), 2.0);
  // JFIF stores densities as whole numbers, so 72 and 96 can be compared exactly.
  EXPECT_EQ(decoded.dpiX, 72);
  EXPECT_EQ(decoded.dpiY, 96);
}

TEST(JpegCodec, GreyStaysGreyAndIndexedBecomesColour) {
  DecodedRaster grey = MakeRaster(40, 30, 8);
  grey.palette = CodecDetail::GreyPalette(8);
  // A ramp of 6 per column replaces the pattern: it peaks at 39 * 6 = 234, so no value wraps to
  // make a hard edge that JPEG would blur.
  for (uint64_t y = 0; y < grey.height; ++y)
    for (uint64_t x = 0; x < grey.width; ++x) grey.Row(y)[x] = static_cast<uint8_t>(x * 6);
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatJpeg, EncodeOrFail(kImgFormatJpeg, grey), decoded), kCodecOk);
  EXPECT_EQ(decoded.bitsPerPixel, 8);
  EXPECT_EQ(decoded.palette, grey.palette);
  EXPECT_LT(MeanAbsDifference(grey, decoded), 2.0);

  // A 1-bit image of two flat halves: each half keeps its palette colour.
  DecodedRaster mono = MakeRaster(32, 16, 1);
  // Four bytes are the 32 pixels of a row. Clearing them removes the pattern, then bytes 2 and 3
  // set pixels 16 to 31 to index 1.
  for (uint64_t y = 0; y < 16; ++y) {
    std::memset(mono.Row(y), 0, 4);
    mono.Row(y)[2] = mono.Row(y)[3] = 0xFF;
  }
  ASSERT_EQ(Decode(kImgFormatJpeg, EncodeOrFail(kImgFormatJpeg, mono), decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 24);
  // Columns 4 and 28 each lie 12 pixels from the border at column 16, clear of any ringing there.
  const uint8_t* left = decoded.Row(8) + 4 * 3;
  const uint8_t* right = decoded.Row(8) + 28 * 3;
  EXPECT_NEAR(left[0], mono.palette[0].r, 4);
  EXPECT_NEAR(left[1], mono.palette[0].g, 4);
  EXPECT_NEAR(right[1], mono.palette[1].g, 4);
  EXPECT_NEAR(right[2], mono.palette[1].b, 4);
}

TEST(BmpCodec, ReadsTopDownFilesAndHeaderlessThumbnails) {
  const DecodedRaster original = MakeRaster(5, 3, 24, 96);
  std::vector<uint8_t> file = EncodeOrFail(kImgFormatBmp, original);
  // Turn the bottom-up file into a top-down one: negative height, rows reversed.
  std::vector<uint8_t> topDown = file;
  // The file header keeps the offset of the pixel data at byte 10; the height patched below is at
  // byte 22.
  const uint32_t offset = CodecDetail::Get32(file.data() + 10);
  const int32_t negative = -3;
  std::memcpy(topDown.data() + 22, &negative, 4);
  const size_t stride = 16;  // 5 * 3 rounded up to 4 bytes
  // Rows are copied from the untouched file, not swapped in place, so no row is overwritten before
  // it is read: row 0 takes row 2, row 2 takes row 0.
  for (size_t y = 0; y < 3; ++y)
    std::memcpy(topDown.data() + offset + y * stride, file.data() + offset + (2 - y) * stride,
                stride);
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatBmp, topDown, decoded), kCodecOk);
  ExpectSamePixels(original, decoded);

  // The same bitmap without its 14-byte file header.
  std::vector<uint8_t> dib(file.begin() + 14, file.end());
  // With the file header gone there is no stored pixel offset, so the decoder has to work it out
  // from the info header.
  ASSERT_EQ(Decode(kImgFormatBmp, dib, decoded), kCodecOk);
  ExpectSamePixels(original, decoded);
}

TEST(BmpCodec, ReadsSixteenBitFilesAsTwentyFourBits) {
  // 2 x 1, 5-5-5: pure red and pure blue.
  std::vector<uint8_t> file = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0,    54,   0,    0,   0,  40,
                               0,   0,   0,  2, 0, 0, 0, 1, 0, 0,    0,    1,    0,   16, 0,
                               0,   0,   0,  0, 0, 0, 0, 0, 0, 0,    0,    0,    0,   0,  0,
                               0,   0,   0,  0, 0, 0, 0, 0, 0, 0x00, 0x7C, 0x1F, 0x00};
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatBmp, file, decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 24);
  // The two little-endian words are 0x7C00 and 0x001F. A full five-bit channel is 31 and must
  // widen to 255; a bare shift by three would give 248.
  const std::vector<uint8_t> expected = {255, 0, 0, 0, 0, 255};
  EXPECT_EQ(std::vector<uint8_t>(decoded.pixels.begin(), decoded.pixels.begin() + 6), expected);
}

TEST(TiffCodec, BigTiffRoundTrip) {
  const DecodedRaster original = MakeRaster(19, 7, 24, 200);
  std::vector<uint8_t> bytes;
  // Calls the TIFF encoder directly, because its last argument selects the BigTIFF layout.
  // Decoding then goes through the ordinary entry point, which has to recognise the layout itself.
  ASSERT_EQ(CodecDetail::EncodeTiff(ViewOf(original), bytes, true), kCodecOk);
  ASSERT_GE(bytes.size(), 4u);
  // The low byte of a little-endian version field; a classic TIFF has 42 here.
  EXPECT_EQ(bytes[2], 43);  // the BigTIFF version number
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatTiff, bytes, decoded), kCodecOk);
  ExpectSamePixels(original, decoded);
  EXPECT_NEAR(decoded.dpiX, 200, 1e-3);
}

TEST(Codecs, EncodeToAStreamReportsTheBytesWritten) {
  auto stream = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  // Four bytes are already in the stream, so the test can tell the count of this encode from the
  // stream's total size, and sees that the earlier content stays in front.
  ASSERT_EQ(stream->Write("head", 4), Flumex::kFlxOk);
  const DecodedRaster original = MakeRaster(8, 8, 8);
  uint64_t written = 0;
  ASSERT_EQ(Encode(kImgFormatPng, ViewOf(original), stream.get(), &written), kCodecOk);
  EXPECT_EQ(written + 4, stream->GetData().size());
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatPng, stream->GetData().subspan(4), decoded), kCodecOk);
  ExpectSamePixels(original, decoded);
}

// Bitmaps go to a stream a few megabytes at a time: the file is the one
// made in memory, whatever the depth, however many pieces it takes.
TEST(BmpCodec, StreamedFileIsTheFileMadeInMemory) {
  struct Case {
    uint64_t width, height;
    int bits;
  };
  // The two big cases hold about 6.3 and 5.6 million pixel bytes, the small ones a few thousand at
  // most. Width 1001 at 24 bits also needs padding: 3003 bytes become 3004.
  for (const auto& [width, height, bits] :
       {Case{37, 23, 1}, Case{37, 23, 4}, Case{37, 23, 8}, Case{1001, 2100, 24},
        Case{1999, 700, 32}, Case{1, 1, 24}}) {
    const DecodedRaster original = MakeRaster(width, height, bits, 300);
    auto stream = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
    uint64_t written = 0;
    ASSERT_EQ(Encode(kImgFormatBmp, ViewOf(original), stream.get(), &written), kCodecOk) << bits;
    const std::vector<uint8_t> whole = EncodeOrFail(kImgFormatBmp, original);
    EXPECT_EQ(written, whole.size()) << bits;
    const auto streamed = stream->GetData();
    // Must stop the test on a mismatch, as the memcmp below reads whole.size() bytes from both
    // buffers.
    ASSERT_EQ(streamed.size(), whole.size()) << bits;
    EXPECT_EQ(std::memcmp(streamed.data(), whole.data(), whole.size()), 0) << bits;
  }
}

TEST(BmpCodec, ARefusingSinkStopsTheStreamedFile) {
  const DecodedRaster original = MakeRaster(1500, 1500, 24);
  int calls = 0;
  // The sink accepts the first piece and refuses the second. Exactly two calls show that the 6.75
  // million pixel bytes were split and that nothing was offered after the refusal.
  EXPECT_EQ(
      CodecDetail::EncodeBmp(ViewOf(original), [&](const uint8_t*, size_t) { return ++calls < 2; }),
      kCodecWriteFailed);
  EXPECT_EQ(calls, 2);
}

TEST(Codecs, UnknownFormatsAndBadViewsAreRefused) {
  const DecodedRaster r = MakeRaster(4, 4, 24);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(Encode(99, ViewOf(r), bytes), kCodecUnknownFormat);
  DecodedRaster decoded;
  // Empty input with an unknown format must report the format, not a truncated file.
  EXPECT_EQ(Decode(99, std::span<const uint8_t>(), decoded), kCodecUnknownFormat);
  RasterView empty;
  EXPECT_EQ(Encode(kImgFormatBmp, empty, bytes), kCodecBadArgument);
  RasterView narrow = ViewOf(r);
  // Four pixels of 24 bits need 12 bytes a row, so a stride of 3 would make rows overlap.
  narrow.stride = 3;
  EXPECT_EQ(Encode(kImgFormatBmp, narrow, bytes), kCodecBadArgument);
  // Holds after three refused encodes into the same vector: none of them may leave partial output.
  EXPECT_TRUE(bytes.empty());
}

}  // namespace

namespace {

TEST(BmpCodec, HeaderlessDeepImageSkipsItsColourTable) {
  const DecodedRaster original = MakeRaster(3, 2, 24);
  std::vector<uint8_t> file = EncodeOrFail(kImgFormatBmp, original);
  // A DIB: the info header, a two-entry table announced in biClrUsed, the pixels.
  std::vector<uint8_t> dib(file.begin() + 14, file.begin() + 54);
  const uint32_t two = 2;
  // Byte 32 of the info header is byte 46 of the whole file. The pixels now start at 40 + 2 * 4 =
  // 48; a decoder that ignored the table would read the 0xEE filler as pixels.
  std::memcpy(dib.data() + 32, &two, 4);
  dib.insert(dib.end(), 8, 0xEE);
  dib.insert(dib.end(), file.begin() + 54, file.end());
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatBmp, dib, decoded), kCodecOk);
  ExpectSamePixels(original, decoded);
}

}  // namespace

namespace {

TEST(BmpCodec, ReadsRunLengthEncodedEightBits) {
  // Bottom row: a run of two 1s, three literals (the last past the width),
  // end of line. Top row: skip one pixel, a run of three 2s, end of bitmap.
  const std::vector<uint8_t> data = {2, 1, 0, 3, 2, 3, 0, 0, 0, 0, 0, 2, 1, 0, 3, 2, 0, 1};
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatBmp, codec_test::MakeRleBmp(4, 2, 8, 4, data), decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 8);
  // Row 0 is the top row though it is coded last. The skipped pixel was never written and reads as
  // index 0.
  EXPECT_EQ(std::vector<uint8_t>(decoded.Row(0), decoded.Row(0) + 4),
            (std::vector<uint8_t>{0, 2, 2, 2}));
  // The literals are 2, 3 and 0; the 0 falls on column 4 and is dropped. One more zero byte
  // follows them, because literal runs are padded to an even length.
  EXPECT_EQ(std::vector<uint8_t>(decoded.Row(1), decoded.Row(1) + 4),
            (std::vector<uint8_t>{1, 1, 2, 3}));
  EXPECT_EQ(decoded.palette[3], (PaletteEntry{3, 6, 9, 255}));
}

TEST(BmpCodec, ReadsRunLengthEncodedFourBits) {
  // A run alternating 1 and 2 over four pixels, three literal nibbles 3 4 5.
  const std::vector<uint8_t> data = {4, 0x12, 0, 3, 0x34, 0x50, 0, 1};
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatBmp, codec_test::MakeRleBmp(7, 1, 4, 16, data), decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 4);
  // Seven pixels fill three and a half bytes, so the low nibble of the last byte is spare and
  // stays 0. Three literal nibbles take two bytes, already even, so no padding follows them.
  EXPECT_EQ(std::vector<uint8_t>(decoded.Row(0), decoded.Row(0) + 4),
            (std::vector<uint8_t>{0x12, 0x12, 0x34, 0x50}));
}

}  // namespace
