// A JPEG turned by its blocks is the decoded picture turned, pixel for
// pixel, and four quarter turns give back the picture it was; an edge that
// does not fill its blocks is left out only when asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "platform/joltra/jpeg_blocks.h"
#include "support/coded_jpeg.h"
#include "support/colour_picture.h"
#include "support/even_jpeg_decode.h"

namespace Joltra {
namespace {

// A colour picture coded with the library's usual 2 x 2 chroma blocks
// (16 x 16 pixel blocks).
std::vector<uint8_t> ColourJpeg(uint32_t w, uint32_t h) {
  return velumo::testing::ColourPicture(Imarex::kImgFormatJpeg, w, h);
}

using velumo::testing::CodedBlocks;
using velumo::testing::CodedJpeg;
using velumo::testing::EvenDecode;
using velumo::testing::TCodedBlocks;
using velumo::testing::TEvenPixels;
using velumo::testing::TJpegCoding;
using velumo::testing::TurnedCw;

// The header the library reads of a file (its blocks read after).
template <class Read>
void Header(const std::vector<uint8_t>& jpeg, Read&& read) {
  ASSERT_TRUE(velumo::testing::detail::ReadJpeg(jpeg, [&](jpeg_decompress_struct& info) {
    read(info);
    jpeg_read_coefficients(&info);
  }));
}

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

// Every sampling of the chroma turns by its blocks: 4:1:1 and 4:1:0 as
// 4:2:2, 4:4:0 and 4:2:0 do; the turned blocks are the old ones moved and
// transposed, and the new frame's blocks are the old ones' the other way
// round.
TEST(JpegBlocksTest, EveryChromaSamplingTurnsByItsBlocks) {
  const struct {
    const char* name;
    int h, v;
  } rows[] = {{"4:1:1", 4, 1}, {"4:1:0", 4, 2}, {"4:2:2", 2, 1},
              {"4:4:0", 1, 2}, {"4:2:0", 2, 2}, {"4:4:4", 1, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TJpegCoding coding;
    coding.lumaH = r.h;
    coding.lumaV = r.v;
    const std::vector<uint8_t> jpeg = CodedJpeg(128, 64, coding);
    TJpegFrame frame;
    ASSERT_TRUE(ReadFrame(jpeg, &frame));
    EXPECT_EQ(frame.blockW, 8u * r.h);
    EXPECT_EQ(frame.blockH, 8u * r.v);
    std::vector<uint8_t> turned;
    ASSERT_EQ(TransformBlocks(jpeg, TBlockOp::kTurnCw, nullptr, false, &turned), kBlocksOk);
    TJpegFrame after;
    ASSERT_TRUE(ReadFrame(turned, &after));
    EXPECT_EQ(after.width, 64u);
    EXPECT_EQ(after.height, 128u);
    EXPECT_EQ(after.blockW, frame.blockH);
    EXPECT_EQ(after.blockH, frame.blockW);
    EXPECT_TRUE(CodedBlocks(turned) == TurnedCw(CodedBlocks(jpeg)));
  }
}

// A crop's corner lies on the blocks along each side by that side's own
// block length: 16 across and 8 along for 4:2:2, the other way round once
// a quarter turn has moved them.
TEST(JpegBlocksTest, ACropCornerIsOnTheBlocksAlongEachSideByItsOwnLength) {
  TJpegCoding coding;
  coding.lumaH = 2;
  coding.lumaV = 1;
  const std::vector<uint8_t> jpeg = CodedJpeg(128, 64, coding);
  const TEvenPixels whole = EvenDecode(jpeg);
  std::vector<uint8_t> turnedWhole;
  ASSERT_EQ(TransformBlocks(jpeg, TBlockOp::kTurnCw, nullptr, false, &turnedWhole), kBlocksOk);
  const TEvenPixels turnedPixels = EvenDecode(turnedWhole);
  const struct {
    TBlockOp op;
    TBlockRect rect;
    int rc;
  } rows[] = {
      {TBlockOp::kNone, {16, 8, 64, 32}, kBlocksOk},
      {TBlockOp::kNone, {8, 8, 64, 32}, kBlocksRefused},
      {TBlockOp::kNone, {16, 4, 64, 32}, kBlocksRefused},
      {TBlockOp::kTurnCw, {8, 16, 32, 64}, kBlocksOk},
      {TBlockOp::kTurnCw, {16, 8, 32, 64}, kBlocksRefused},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << int(r.op) << " " << r.rect.left << "," << r.rect.top);
    std::vector<uint8_t> out;
    ASSERT_EQ(TransformBlocks(jpeg, r.op, &r.rect, false, &out), r.rc);
    if (r.rc != kBlocksOk) continue;
    const TEvenPixels& from = r.op == TBlockOp::kNone ? whole : turnedPixels;
    const TEvenPixels cut = EvenDecode(out);
    ASSERT_EQ(cut.width, r.rect.width);
    ASSERT_EQ(cut.height, r.rect.height);
    uint64_t differing = 0;
    for (uint32_t y = 0; y < cut.height; ++y)
      for (uint32_t x = 0; x < cut.width * 3; ++x)
        differing += cut.rgb[std::size_t(y) * cut.width * 3 + x] !=
                     from.rgb[std::size_t(y + r.rect.top) * from.width * 3 + r.rect.left * 3 + x];
    EXPECT_EQ(differing, 0u);
  }
}

// A file with Huffman tables made for its own blocks and restart markers
// keeps both through four turns: the blocks come back, the file does not
// grow, the interval stays; its density across and along follows each
// turn.
TEST(JpegBlocksTest, OwnTablesRestartsAndDensityFollowTheTurns) {
  TJpegCoding coding;
  coding.optimise = true;
  coding.restartInterval = 3;
  coding.dpiX = 100;
  coding.dpiY = 200;
  const std::vector<uint8_t> jpeg = CodedJpeg(256, 192, coding);
  std::vector<uint8_t> file = jpeg;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> next;
    ASSERT_EQ(TransformBlocks(file, TBlockOp::kTurnCw, nullptr, false, &next), kBlocksOk);
    file.swap(next);
    Header(file, [&](const jpeg_decompress_struct& info) {
      EXPECT_EQ(info.restart_interval, 3u);
      EXPECT_EQ(info.X_density, i % 2 ? 100 : 200);
      EXPECT_EQ(info.Y_density, i % 2 ? 200 : 100);
    });
  }
  EXPECT_TRUE(CodedBlocks(file) == CodedBlocks(jpeg));
  EXPECT_LE(file.size(), jpeg.size() + jpeg.size() / 100);
}

}  // namespace
}  // namespace Joltra
