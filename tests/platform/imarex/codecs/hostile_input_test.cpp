// Damaged and hostile image files answer clear error codes, without a
// crash and without allocating for sizes the input cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bmp_rle.h"
#include "codec_test_support.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/codec_internal.h"
#include "png_build.h"

using namespace Imarex;
using codec_test::MakeRaster;
using codec_test::MakeRleBmp;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes in the byte order of the host, which has to be little-endian to match the BMP and TIFF
// fields patched here. There is no bounds check: at + 2 must not pass the end of b.
void Set16(Bytes& b, size_t at, uint16_t v) {
  std::memcpy(b.data() + at, &v, 2);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// The temporary raster lives until the end of the full expression, so the view of it stays valid
// throughout the Encode call.
Bytes Encoded(int format, int bits, uint64_t w = 16, uint64_t h = 8) {
  Bytes out;
  EXPECT_EQ(Encode(format, ViewOf(MakeRaster(w, h, bits)), out), kCodecOk);
  return out;
}

// Takes a copy, so one encoded file can serve several cases. A keep beyond the size would append
// zeros instead of cutting.
Bytes Truncated(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

// BMP field offsets (file header, then BITMAPINFOHEADER).
constexpr size_t kBmpOffBits = 10, kBmpHeaderSize = 14, kBmpWidth = 18, kBmpHeight = 22,
                 kBmpPlanes = 26, kBmpBits = 28, kBmpCompression = 30, kBmpColoursUsed = 46;

// Overwrites four bytes, so it suits 32-bit fields only; the plane count and the depth are 16 bits
// wide and next to each other, and are set with Set16.
Bytes BmpWith(size_t at, uint32_t value, int bits = 8) {
  Bytes b = Encoded(kImgFormatBmp, bits);
  Set32(b, at, value);
  return b;
}

// An 8-bit indexed file of two colours whose pixels use index 5.
Bytes BmpBadIndex() {
  Bytes b = Encoded(kImgFormatBmp, 8);
  // Only indices 0 and 1 remain valid. The pattern is x * 3 + y * 5, so column 0 of row 1 holds 5.
  Set32(b, kBmpColoursUsed, 2);
  // The pixel data keeps its offset; index 5 appears in the pattern.
  return b;
}

// A palette PNG of 8 bits with the given palette size and one row of pixels.
Bytes MakePng(uint32_t width, uint32_t height, size_t paletteSize, const Bytes& row) {
  return codec_test::MakePng(width, height, 8, 3, paletteSize, row);
}

// Sets a tag of a classic little-endian TIFF's first directory to one LONG.
Bytes TiffWithTag(uint16_t tag, uint32_t value) {
  Bytes b = Encoded(kImgFormatTiff, 24);
  // Bytes 4 to 7 of a classic TIFF give the offset of the first directory: a 16-bit entry count,
  // then entries of 12 bytes with tag, type, count and value.
  uint32_t ifd = CodecDetail::Get32(b.data() + 4);
  uint16_t count = CodecDetail::Get16(b.data() + ifd);
  for (uint16_t i = 0; i < count; ++i) {
    size_t at = ifd + 2 + size_t{i} * 12;
    if (CodecDetail::Get16(b.data() + at) != tag) continue;
    // The type and count are rewritten along with the value, since the encoder may have stored the
    // tag as a SHORT. One LONG fits in the entry itself, so no offset is involved. If the tag is
    // absent the file comes back unchanged.
    Set16(b, at + 2, 4);  // LONG
    Set32(b, at + 4, 1);
    Set32(b, at + 8, value);
  }
  return b;
}

// Sets the frame size in a JPEG's first SOF0 segment.
Bytes JpegWithSize(uint16_t width, uint16_t height) {
  Bytes b = Encoded(kImgFormatJpeg, 24);
  // Starts after the two-byte start marker. From the FF C0 marker, two bytes of length and one of
  // precision come first, so the height is at i + 5 and the width at i + 7, both big-endian.
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = static_cast<uint8_t>(height >> 8), b[i + 6] = static_cast<uint8_t>(height);
      b[i + 7] = static_cast<uint8_t>(width >> 8), b[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return b;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct HostileCase {
  std::string name;
  int format;
  Bytes bytes;
  int expected;
};

std::vector<HostileCase> Cases() {
  Bytes bmp = Encoded(kImgFormatBmp, 24);
  Bytes jpeg = Encoded(kImgFormatJpeg, 24, 64, 64);
  Bytes png = Encoded(kImgFormatPng, 24);
  Bytes tiff = Encoded(kImgFormatTiff, 24);
  Bytes bmpOffset = bmp;
  Set32(bmpOffset, kBmpOffBits, static_cast<uint32_t>(bmp.size() + 100));
  Bytes bmpOffsetInHeader = bmp;
  // Byte 20 lies within the info header, which runs from 14 to 54.
  Set32(bmpOffsetInHeader, kBmpOffBits, 20);
  Bytes bmpHuge = bmp;
  // Rows of this size would need about 1.4e19 bytes, more than a signed 64-bit number holds.
  // Uncompressed pixels must be present in full, so the expected answer is truncation; the huge
  // run-length case expects kCodecTooLarge, as packed data may be short.
  Set32(bmpHuge, kBmpWidth, 0x7FFFFFFF);
  Set32(bmpHuge, kBmpHeight, 0x7FFFFFFF);
  Bytes bmpMinHeight = bmp;
  // This is -2^31 as a signed height, which marks a top-down file. Its magnitude does not fit in
  // 32 signed bits, so negating it at that width would overflow.
  Set32(bmpMinHeight, kBmpHeight, 0x80000000);
  Bytes bmpPlanes = bmp;
  Set16(bmpPlanes, kBmpPlanes, 0);
  Bytes bmpBits = bmp;
  Set16(bmpBits, kBmpBits, 7);
  Bytes bmpMask = BmpWith(kBmpCompression, 3, 32);
  // Compression 3 means that channel masks follow the 40-byte info header, at 14 + 40 = 54. The
  // mask sets bits 12 to 15 and 20 to 23 but not 16 to 19, so it describes no single channel.
  Set32(bmpMask, 54, 0x00F0F000);  // red mask with a gap
  return {
      {"BmpEmpty", kImgFormatBmp, {}, kCodecTruncated},
      {"BmpTruncatedPixels", kImgFormatBmp, Truncated(bmp, bmp.size() - 10), kCodecTruncated},
      {"BmpTruncatedHeader", kImgFormatBmp, Truncated(bmp, 30), kCodecTruncated},
      {"BmpHugeDimensions", kImgFormatBmp, bmpHuge, kCodecTruncated},
      {"BmpMostNegativeHeight", kImgFormatBmp, bmpMinHeight, kCodecTruncated},
      {"BmpOffsetPastEnd", kImgFormatBmp, bmpOffset, kCodecCorrupt},
      {"BmpOffsetInsideHeader", kImgFormatBmp, bmpOffsetInHeader, kCodecCorrupt},
      {"BmpHeaderSizeHuge", kImgFormatBmp, BmpWith(kBmpHeaderSize, 0xFFFFFFFF), kCodecCorrupt},
      {"BmpTooManyColours", kImgFormatBmp, BmpWith(kBmpColoursUsed, 257), kCodecCorrupt},
      {"BmpPaletteIndexPastPalette", kImgFormatBmp, BmpBadIndex(), kCodecCorrupt},
      {"BmpNoPlanes", kImgFormatBmp, bmpPlanes, kCodecCorrupt},
      {"BmpOddDepth", kImgFormatBmp, bmpBits, kCodecUnsupported},
      {"BmpRunLengthOnDeepImage", kImgFormatBmp, BmpWith(kBmpCompression, 1, 24),
       kCodecUnsupported},
      {"BmpRunLengthIndexPastPalette", kImgFormatBmp, MakeRleBmp(4, 1, 8, 2, {3, 1, 1, 5, 0, 1}),
       kCodecCorrupt},
      {"BmpRunLengthWithoutEnd", kImgFormatBmp, MakeRleBmp(4, 1, 8, 2, {3, 1, 0, 0}),
       kCodecTruncated},
      {"BmpRunLengthLiteralPastEnd", kImgFormatBmp, MakeRleBmp(4, 1, 8, 2, {0, 9, 1, 1}),
       kCodecTruncated},
      {"BmpRunLengthTopDown", kImgFormatBmp, MakeRleBmp(4, -1, 8, 2, {0, 1}), kCodecCorrupt},
      {"BmpRunLengthHuge", kImgFormatBmp, MakeRleBmp(1 << 20, 1 << 20, 8, 2, {0, 1}),
       kCodecTooLarge},
      {"BmpGappedMask", kImgFormatBmp, bmpMask, kCodecCorrupt},
      {"JpegTruncated", kImgFormatJpeg, Truncated(jpeg, jpeg.size() / 2), kCodecTruncated},
      {"JpegHeaderOnly", kImgFormatJpeg, Truncated(jpeg, 20), kCodecTruncated},
      {"JpegHugeDimensions", kImgFormatJpeg, JpegWithSize(65000, 65000), kCodecTooLarge},
      {"JpegGarbage", kImgFormatJpeg, Bytes(100, 0x42), kCodecCorrupt},
      {"PngTruncated", kImgFormatPng, Truncated(png, png.size() - 20), kCodecTruncated},
      {"PngBadSignature", kImgFormatPng, Bytes(100, 0x42), kCodecCorrupt},
      {"PngHugeDimensions", kImgFormatPng, MakePng(1000000, 1000000, 2, {0, 1}), kCodecTooLarge},
      // Rows wider than any limit: refused before libpng sizes its row buffers.
      {"PngHugeRows", kImgFormatPng, MakePng(0x2000000D, 7, 2, {0, 1}), kCodecTooLarge},
      {"PngPaletteIndexPastPalette", kImgFormatPng, MakePng(4, 1, 2, {0, 1, 5, 1}), kCodecCorrupt},
      {"TiffTruncated", kImgFormatTiff, Truncated(tiff, 8), kCodecCorrupt},
      {"TiffHugeDimensions", kImgFormatTiff, TiffWithTag(256, 1u << 20), kCodecTooLarge},
      {"TiffGarbage", kImgFormatTiff, Bytes(100, 0x42), kCodecCorrupt},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// bytes of the whole struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, AnswersItsErrorAndLeavesNothing) {
  const HostileCase& c = GetParam();
  DecodedRaster out;
  out.width = 5;  // stale content must not survive a failure
  EXPECT_EQ(Decode(c.format, c.bytes, out), c.expected);
  // A failed decode must clear the caller's raster, whichever stage it failed at.
  EXPECT_EQ(out.width, 0u);
  EXPECT_TRUE(out.pixels.empty());
}

// The generator turns each name into the suffix of its test, so a failure reads as BmpEmpty rather
// than as an index.
INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(HostileInput, DecodeLimitsAreHonoured) {
  Bytes png = Encoded(kImgFormatPng, 24, 64, 64);
  DecodedRaster out;
  DecodeLimits small;
  small.maxDimension = 32;
  EXPECT_EQ(Decode(kImgFormatPng, png, out, small), kCodecTooLarge);
  // Back to the defaults, so that the next refusal can only come from the byte limit.
  small = DecodeLimits{};
  // The picture needs 64 * 64 * 3 = 12288 bytes. A limit of 12287 refuses it and 12288 accepts it,
  // so the limit is inclusive.
  small.maxPixelBytes = 64 * 64 * 3 - 1;
  EXPECT_EQ(Decode(kImgFormatPng, png, out, small), kCodecTooLarge);
  small.maxPixelBytes = 64 * 64 * 3;
  EXPECT_EQ(Decode(kImgFormatPng, png, out, small), kCodecOk);
}

}  // namespace
