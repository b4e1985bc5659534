// File variants our encoders never write but readers meet: 16-bit PNG and
// TIFF samples, 2-bit PNG, CMYK JPEG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "platform/imarex/codecs/codec.h"
#include "png_build.h"

using namespace Imarex;

namespace {

// The decoder returns 16-bit grey as 8-bit indexed pixels: the high byte becomes the index, and
// entry i of the palette is the opaque grey (i, i, i). The second pixel tells taking the high byte
// from scaling by 257, since 0xFF00 / 257 rounds to 254 and not 0xFF.
TEST(PngVariants, SixteenBitGreyNarrowsToItsHighByte) {
  // Two pixels: 0x1234 and 0xFF00, big-endian.
  const std::vector<uint8_t> png = codec_test::MakePng(2, 1, 16, 0, 0, {0x12, 0x34, 0xFF, 0x00});
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatPng, png, decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 8);
  EXPECT_EQ(decoded.pixels[0], 0x12);
  EXPECT_EQ(decoded.pixels[1], 0xFF);
  EXPECT_EQ(decoded.palette[0x12], (PaletteEntry{0x12, 0x12, 0x12, 255}));
}

TEST(PngVariants, TwoBitIndicesWidenToFourBits) {
  // Four pixels 0, 1, 2, 3 of a four-entry palette in one byte.
  const std::vector<uint8_t> png = codec_test::MakePng(4, 1, 2, 3, 4, {0x1B});
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatPng, png, decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 4);
  // 0x1B is 00 01 10 11 in binary, so the indices are 0, 1, 2, 3. Widened, two share a byte with
  // the left pixel in the high half: 0x01, then 0x23.
  EXPECT_EQ(decoded.pixels[0], 0x01);
  EXPECT_EQ(decoded.pixels[1], 0x23);
}

TEST(TiffVariants, SixteenBitRgbNarrowsToItsHighByte) {
  // The process id keeps test runs going on at the same time from writing over each other's file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tiff16_" + std::to_string(getpid()) + ".tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t pixel[3] = {0xAB00, 0x1234, 0xFFFF};
  ASSERT_GE(TIFFWriteScanline(tif, pixel, 0, 0), 0);
  // Closing writes the directory out; read before this, the file would not yet be a complete TIFF.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatTiff, bytes, decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 24);
  EXPECT_EQ(std::vector<uint8_t>(decoded.pixels.begin(), decoded.pixels.begin() + 3),
            (std::vector<uint8_t>{0xAB, 0x12, 0xFF}));
}

TEST(JpegVariants, AdobeCmykBecomesRgb) {
  // A flat 16 x 16 red in inverted CMYK (stored value = 255 - ink): no cyan,
  // full magenta and yellow, no black.
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  // The error manager has to be in place before jpeg_create_compress, which reports its own
  // failures through it.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults are chosen from in_color_space, so that is set first. For CMYK they also turn on
  // the Adobe marker.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), {255, 0, 0, 255});
  for (int y = 0; y < 16; ++y) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  // jpeg_mem_dest allocated the buffer and leaves it to the caller, so the bytes are copied out
  // before it is freed. Its final size is known once jpeg_finish_compress has run.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);

  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatJpeg, bytes, decoded), kCodecOk);
  ASSERT_EQ(decoded.bitsPerPixel, 24);
  // Pixel (8, 8), three bytes each. The margin of 3 allows for the loss of JPEG coding.
  const uint8_t* p = decoded.Row(8) + 8 * 3;
  EXPECT_NEAR(p[0], 255, 3);
  EXPECT_NEAR(p[1], 0, 3);
  EXPECT_NEAR(p[2], 0, 3);
}

}  // namespace
