// A JPEG picture coded again as the file it came from was coded: the same
// sampling of its colours and the same quantisation steps, so that a crop
// off its blocks keeps the detail it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "support/coded_jpeg.h"

namespace Imarex {
namespace {

TEST(JpegLikeTest, APictureCodedLikeItsFileKeepsItsSamplingStepsAndRestarts) {
  velumo::testing::TJpegCoding coding;
  coding.lumaH = coding.lumaV = 1;
  coding.quality = 97;
  coding.restartInterval = 4;
  const std::vector<uint8_t> like = velumo::testing::CodedJpeg(64, 48, coding);
  DecodedRaster raster;
  ASSERT_EQ(Decode(kImgFormatJpeg, like, raster), kCodecOk);
  std::vector<uint8_t> again;
  ASSERT_EQ(EncodeLike(kImgFormatJpeg, ViewOf(raster), like, again), kCodecOk);
  const velumo::testing::TJpegCodingRead was = velumo::testing::JpegCodingOf(like);
  ASSERT_EQ(was.sampling.size(), 3u);
  EXPECT_EQ(was.restart, 4u);
  EXPECT_TRUE(velumo::testing::JpegCodingOf(again) == was);
}

}  // namespace
}  // namespace Imarex
