// A JPEG turned by its blocks is the decoded picture turned, pixel for
// pixel, and four quarter turns give back the picture it was; an edge that
// does not fill its blocks is left out only when asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "platform/joltra/jpeg_blocks.h"
#include "support/colour_picture.h"
#include "support/even_jpeg_decode.h"

namespace Joltra {
namespace {

// A colour picture coded with the library's usual 2 x 2 chroma blocks
// (16 x 16 pixel blocks).
std::vector<uint8_t> ColourJpeg(uint32_t w, uint32_t h) {
  return velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, w, h);
}

using velumo::testing::EvenDecode;
using velumo::testing::TEvenPixels;

// The pixel the op takes (x, y) of a w x h picture to.
void Moved(TBlockOp op, uint64_t w, uint64_t h, uint64_t x, uint64_t y, uint64_t* nx,
           uint64_t* ny) {
  const TBlockRect r = MapRect(op, uint32_t(w), uint32_t(h), {uint32_t(x), uint32_t(y), 1, 1});
  *nx = r.left;
  *ny = r.top;
}

TEST(JpegBlocksTest, ATurnByTheBlocksIsTheDecodedPictureTurnedExactly) {
  const std::vector<uint8_t> jpeg = ColourJpeg(96, 64);
  const TEvenPixels before = EvenDecode(jpeg);
  ASSERT_EQ(before.width, 96u);
  for (const TBlockOp op : {TBlockOp::kTurnCw, TBlockOp::kTurnCcw, TBlockOp::kHalfTurn,
                            TBlockOp::kMirrorAcross, TBlockOp::kTranspose}) {
    SCOPED_TRACE(int(op));
    std::vector<uint8_t> turned;
    ASSERT_EQ(TransformBlocks(jpeg, op, nullptr, false, &turned), kBlocksOk);
    const TEvenPixels after = EvenDecode(turned);
    ASSERT_EQ(after.width, Swaps(op) ? before.height : before.width);
    ASSERT_EQ(after.height, Swaps(op) ? before.width : before.height);
    uint64_t differing = 0;
    for (uint64_t y = 0; y < before.height; ++y)
      for (uint64_t x = 0; x < before.width; ++x) {
        uint64_t nx = 0, ny = 0;
        Moved(op, before.width, before.height, x, y, &nx, &ny);
        for (int c = 0; c < 3; ++c)
          differing += before.rgb[(y * before.width + x) * 3 + c] !=
                       after.rgb[(ny * after.width + nx) * 3 + c];
      }
    EXPECT_EQ(differing, 0u);
  }
}

TEST(JpegBlocksTest, TwentyQuarterTurnsGiveBackThePictureByteForByte) {
  const std::vector<uint8_t> jpeg = ColourJpeg(96, 64);
  std::vector<uint8_t> file = jpeg;
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> next;
    ASSERT_EQ(TransformBlocks(file, TBlockOp::kTurnCw, nullptr, false, &next), kBlocksOk);
    file.swap(next);
  }
  EXPECT_FALSE(EvenDecode(jpeg).rgb.empty());
  EXPECT_TRUE(EvenDecode(file) == EvenDecode(jpeg));
}

// 100 x 70 in 16 x 16 blocks: a clockwise turn cannot move the 6 bottom
// rows; trimmed, they are left out, else the turn is refused.
TEST(JpegBlocksTest, AnEdgeThatDoesNotFillItsBlocksIsLeftOutOnlyWhenAsked) {
  const std::vector<uint8_t> jpeg = ColourJpeg(100, 70);
  TJpegFrame frame;
  ASSERT_TRUE(ReadFrame(jpeg, &frame));
  EXPECT_EQ(CutEdge(TBlockOp::kTurnCw, frame).rows, 6u);
  EXPECT_EQ(CutEdge(TBlockOp::kTurnCw, frame).columns, 0u);
  std::vector<uint8_t> out;
  EXPECT_EQ(TransformBlocks(jpeg, TBlockOp::kTurnCw, nullptr, false, &out), kBlocksRefused);
  ASSERT_EQ(TransformBlocks(jpeg, TBlockOp::kTurnCw, nullptr, true, &out), kBlocksOk);
  const TEvenPixels after = EvenDecode(out);
  EXPECT_EQ(after.width, 64u);
  EXPECT_EQ(after.height, 100u);
  // The transpose moves every block whole.
  EXPECT_EQ(TransformBlocks(jpeg, TBlockOp::kTranspose, nullptr, false, &out), kBlocksOk);
}

// The orientation of a picture and a turn after it make one op.
TEST(JpegBlocksTest, AnOrientationThenATurnIsOneOp) {
  const struct {
    int orientation;
    TBlockOp turn, op;
  } rows[] = {
      {1, TBlockOp::kTurnCw, TBlockOp::kTurnCw},     {6, TBlockOp::kTurnCcw, TBlockOp::kNone},
      {6, TBlockOp::kTurnCw, TBlockOp::kHalfTurn},   {3, TBlockOp::kTurnCw, TBlockOp::kTurnCcw},
      {2, TBlockOp::kTurnCw, TBlockOp::kTransverse}, {8, TBlockOp::kTurnCw, TBlockOp::kNone},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.orientation);
    EXPECT_EQ(Then(UprightOp(r.orientation), r.turn), r.op);
  }
}

}  // namespace
}  // namespace Joltra
