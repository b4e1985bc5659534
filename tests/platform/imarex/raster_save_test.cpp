/*
 * Saves small images into memory streams and reads them back to check what was written. Checker
 * paints the test image, SaveToStream encodes it, Decode turns the bytes into a DecodedRaster, and
 * AdoptPixels hands that to a second image whose Samples are compared with the first. BMP, PNG and
 * TIFF must match sample for sample, JPEG by its dimensions. Refused saves must leave the stream
 * empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"

namespace Imarex {
namespace {

using Fondix::StdRef;

// The palette index is (x + 2 * y) % 3, so (0, 0) takes entry 0, (1, 0) entry 1 and (0, 1) entry
// 2, and a row shifted by one pixel shows. Thirteen pixels at 4 bits end a row inside a byte.
StdRef<IRasterImage> Checker(uint32_t format) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  const uint32_t palette[3] = {0x000000, 0x2080F0, 0xFFFFFF};
  EXPECT_EQ(image->Create(13, 7, format, palette), kRasterOk);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 13; ++x) image->SetPixelColor(x, y, palette[(x + 2 * y) % 3]);
  image->SetResolutionX(300);
  image->SetResolutionY(300);
  return image;
}

// Three bytes per pixel, row by row (13 * 7 * 3 = 273 here), so images stored at different depths
// can still be compared.
std::vector<uint8_t> Samples(IRasterImage* image) {
  std::vector<uint8_t> all;
  TRasterImageInfo info;
  image->GetInfo(&info);
  for (uint32_t y = 0; y < info.height; ++y)
    for (uint32_t x = 0; x < info.width; ++x) {
      uint8_t s[3];
      image->GetPixelSample(x, y, s);
      all.insert(all.end(), s, s + 3);
    }
  return all;
}

TEST(RasterSave, LosslessFormatsComeBackThroughTheDecoders) {
  for (int format : {kImgFormatBmp, kImgFormatPng, kImgFormatTiff})
    for (uint32_t depth : {4u, 8u, 24u, 32u}) {
      auto image = Checker(depth);
      auto stream = StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
      const uint8_t lead[5] = {1, 2, 3, 4, 5};  // the image goes at the stream's position
      ASSERT_EQ(stream->Write(lead, sizeof lead), Flumex::kFlxOk);
      uint64_t written = 0;
      ASSERT_EQ(image->SaveToStream(format, stream.get(), &written), kRasterOk)
          << format << "/" << depth;
      const auto bytes = stream->GetData();
      // The count covers the image alone, without the five lead bytes.
      ASSERT_EQ(bytes.size(), written + sizeof lead);
      DecodedRaster decoded;
      ASSERT_EQ(Decode(format, bytes.subspan(sizeof lead), decoded), kCodecOk);
      auto back = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
      ASSERT_EQ(back->AdoptPixels(std::move(decoded)), kRasterOk);
      EXPECT_EQ(Samples(back.get()), Samples(image.get())) << format << "/" << depth;
      // BMP and PNG store pixels per metre: 300 dpi becomes 11811, which converts back to 299.9994
      // and must be rounded, not truncated.
      uint32_t dpi = 0;
      back->GetResolutionX(&dpi);
      EXPECT_EQ(dpi, 300u) << format << "/" << depth;
    }
}

TEST(RasterSave, JpegKeepsTheSize) {
  auto image = Checker(24);
  auto stream = StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  uint64_t written = 0;
  ASSERT_EQ(image->SaveToStream(kImgFormatJpeg, stream.get(), &written), kRasterOk);
  EXPECT_GT(written, 0u);
  DecodedRaster decoded;
  ASSERT_EQ(Decode(kImgFormatJpeg, stream->GetData(), decoded), kCodecOk);
  EXPECT_EQ(decoded.width, 13u);
  EXPECT_EQ(decoded.height, 7u);
}

TEST(RasterSave, RefusesWithoutPixelsOrStream) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  auto stream = StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  // Starts nonzero so that the check below proves a refused save clears it.
  uint64_t written = 7;
  EXPECT_EQ(image->SaveToStream(kImgFormatBmp, stream.get(), &written), kRasterNoData);
  EXPECT_EQ(written, 0u);
  image = Checker(24);
  EXPECT_EQ(image->SaveToStream(kImgFormatBmp, nullptr, &written), kRasterBadArgument);
  EXPECT_NE(image->SaveToStream(999, stream.get(), &written), kRasterOk);
  EXPECT_TRUE(stream->GetData().empty());
}

}  // namespace
}  // namespace Imarex
