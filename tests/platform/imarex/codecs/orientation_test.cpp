// Pictures whose EXIF Orientation says how their stored rows are seen:
// every orientation of every format that carries one decodes upright (the
// rows as stored on request), with the sides and resolutions swapped by a
// quarter turn; the tag is read where each format keeps it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "exif_build.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/exif_orientation.h"
#include "platform/imarex/raster_orient.h"
#include "support/temp_folder.h"

namespace {

using namespace Imarex;
using codec_test::ExifBlock;
using codec_test::WithJpegExif;
using codec_test::WithPngExif;

// An RGB TIFF of the raster with the Orientation tag, as cameras write one.
std::vector<uint8_t> TiffWithOrientation(const DecodedRaster& r, uint16_t orientation) {
  velumo::testing::TempFolder folder("orient");
  const std::string name = (folder.Path() / "o.tif").string();
  TIFF* t = TIFFOpen(name.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(r.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(r.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, float(r.dpiX));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, float(r.dpiY));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  for (uint32_t y = 0; y < r.height; ++y)
    TIFFWriteScanline(t, const_cast<uint8_t*>(r.Row(y)), y, 0);
  TIFFClose(t);
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct TPoint {
  int64_t x, y;
};

// Where the upright picture's top-left, top-right and bottom-left corners
// lie among the stored rows of w x h pixels, as the EXIF orientations
// define them (row 0 and column 0 are the sides the tag names).
struct TCorners {
  TPoint tl, tr, bl;
};
TCorners CornersOf(int orientation, int64_t w, int64_t h) {
  const int64_t r = w - 1, b = h - 1;
  switch (orientation) {
    case 2:  // row 0 top, column 0 right
      return {{r, 0}, {0, 0}, {r, b}};
    case 3:  // row 0 bottom, column 0 right
      return {{r, b}, {0, b}, {r, 0}};
    case 4:  // row 0 bottom, column 0 left
      return {{0, b}, {r, b}, {0, 0}};
    case 5:  // row 0 left, column 0 top
      return {{0, 0}, {0, b}, {r, 0}};
    case 6:  // row 0 right, column 0 top
      return {{0, b}, {0, 0}, {r, b}};
    case 7:  // row 0 right, column 0 bottom
      return {{r, b}, {r, 0}, {0, b}};
    case 8:  // row 0 left, column 0 bottom
      return {{r, 0}, {r, b}, {0, 0}};
    default:
      return {{0, 0}, {r, 0}, {0, b}};
  }
}

uint32_t PixelAt(const DecodedRaster& r, int64_t x, int64_t y) {
  const uint8_t* row = r.Row(uint64_t(y));
  const int bits = r.bitsPerPixel;
  if (bits == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
  uint32_t v = 0;
  std::memcpy(&v, row + x * (bits / 8), size_t(bits / 8));
  return v;
}

// Every upright pixel is the stored pixel the corners' frame puts there.
void ExpectUprightOf(const DecodedRaster& stored, const DecodedRaster& upright, int orientation) {
  const bool swap = orientation >= 5;
  ASSERT_EQ(upright.width, swap ? stored.height : stored.width);
  ASSERT_EQ(upright.height, swap ? stored.width : stored.height);
  EXPECT_EQ(upright.dpiX, swap ? stored.dpiY : stored.dpiX);
  EXPECT_EQ(upright.dpiY, swap ? stored.dpiX : stored.dpiY);
  const TCorners c = CornersOf(orientation, int64_t(stored.width), int64_t(stored.height));
  const int64_t w = int64_t(upright.width) - 1, h = int64_t(upright.height) - 1;
  int wrong = 0;
  for (int64_t y = 0; y <= h; ++y)
    for (int64_t x = 0; x <= w; ++x) {
      const int64_t sx = c.tl.x + (c.tr.x - c.tl.x) / w * x + (c.bl.x - c.tl.x) / h * y;
      const int64_t sy = c.tl.y + (c.tr.y - c.tl.y) / w * x + (c.bl.y - c.tl.y) / h * y;
      wrong += PixelAt(upright, x, y) != PixelAt(stored, sx, sy);
    }
  EXPECT_EQ(wrong, 0);
}

DecodedRaster DecodeAs(int format, const std::vector<uint8_t>& file, bool upright,
                       bool headerOnly = false) {
  DecodeLimits limits;
  limits.upright = upright;
  limits.headerOnly = headerOnly;
  DecodedRaster out;
  EXPECT_EQ(Decode(format, file, out, limits), kCodecOk);
  return out;
}

TEST(ExifOrientationTest, EveryOrientationOfEveryFormatDecodesUpright) {
  const DecodedRaster picture = codec_test::MakeRaster(7, 5, 24, 300);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    std::vector<uint8_t> png, jpeg;
    ASSERT_EQ(Encode(kImgFormatPng, ViewOf(picture), png), kCodecOk);
    ASSERT_EQ(Encode(kImgFormatJpeg, ViewOf(picture), jpeg), kCodecOk);
    const struct {
      const char* name;
      int format;
      std::vector<uint8_t> file;
      bool lossless;
    } files[] = {
        {"PNG", kImgFormatPng, WithPngExif(png, uint16_t(orientation)), true},
        {"JPEG", kImgFormatJpeg, WithJpegExif(jpeg, uint16_t(orientation)), false},
        {"TIFF", kImgFormatTiff, TiffWithOrientation(picture, uint16_t(orientation)), true},
    };
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(f.name) + " orientation " + std::to_string(orientation));
      const DecodedRaster stored = DecodeAs(f.format, f.file, false);
      const DecodedRaster upright = DecodeAs(f.format, f.file, true);
      EXPECT_EQ(stored.orientation, orientation);
      ASSERT_EQ(stored.width, 7u);
      if (f.lossless) {
        EXPECT_EQ(stored.pixels, picture.pixels) << "the rows as stored";
      }
      ExpectUprightOf(stored, upright, orientation);
      const DecodedRaster header = DecodeAs(f.format, f.file, true, true);
      EXPECT_EQ(header.width, upright.width);
      EXPECT_EQ(header.height, upright.height);
    }
  }
}

TEST(ExifOrientationTest, EveryPixelDepthTurnsAndMirrors) {
  for (int bits : {1, 4, 8, 24, 32}) {
    // Wider than a tile, so that tiles and their edges are crossed.
    const DecodedRaster stored = codec_test::MakeRaster(131, 70, bits, 200);
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(bits) + " bits, orientation " + std::to_string(orientation));
      DecodedRaster upright = stored;
      ASSERT_EQ(MakeUpright(upright, orientation), kCodecOk);
      EXPECT_EQ(upright.stride, RowBytes(upright.width, bits));
      ExpectUprightOf(stored, upright, orientation);
    }
  }
}

TEST(ExifOrientationTest, DamagedOrMissingTagsReadAsStored) {
  std::vector<uint8_t> jpeg;
  ASSERT_EQ(Encode(kImgFormatJpeg, ViewOf(codec_test::MakeGradient(8, 8)), jpeg), kCodecOk);
  std::vector<uint8_t> bad = WithJpegExif(jpeg, 9);
  EXPECT_EQ(JpegOrientation(bad), 1) << "no such orientation";
  EXPECT_EQ(JpegOrientation(jpeg), 1) << "no EXIF";
  std::vector<uint8_t> cut = WithJpegExif(jpeg, 6);
  EXPECT_EQ(JpegOrientation(cut), 6);
  cut[5] = 0xFF;  // the segment claims more than the file holds
  cut.resize(40);
  EXPECT_EQ(JpegOrientation(cut), 1);
  std::vector<uint8_t> block = ExifBlock(8, false);
  EXPECT_EQ(ExifBlockOrientation(block), 8);
  block[4] = 0xF0;  // directory past the end
  EXPECT_EQ(ExifBlockOrientation(block), 1);
  EXPECT_EQ(PngOrientation({}), 1);
}

}  // namespace
