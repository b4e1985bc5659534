/*
 * Checks the conversions between RGB values and palette indices, then the starting bytes of a
 * vertex record and the making of a record list. The palette lookups run both ways: from RGB to
 * the nearest index, from an index back to RGB, and in a keeping form that holds on to the present
 * colour when the chosen index is the one it already shows as.
 */
#include "velumo/foundation/colors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/fondix/std_ref.h"

namespace velumo {
namespace {

TEST(Colors, NearestIndexTable) {
  // The two ends of the grey scale behave differently: 254,254,254 joins white at 7, while 1,1,1
  // goes to 18 and not to 7 with black.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {Pixara::MakeRGB(255, 0, 0), 1},      {Pixara::MakeRGB(0, 0, 0), 7},
      {Pixara::MakeRGB(255, 255, 255), 7},  {Pixara::MakeRGB(254, 254, 254), 7},
      {Pixara::MakeRGB(128, 128, 128), 8},  {Pixara::MakeRGB(1, 1, 1), 18},
      {Pixara::MakeRGB(255, 127, 127), 11}, {Pixara::MakeRGB(255, 0, 63), 240},
  };
  for (auto [rgb, index] : cases) {
    Pixara::GfxColor c = RGBToColorIndex(rgb);
    EXPECT_TRUE(c.IsIndex());
    EXPECT_EQ(c.Flags, Pixara::GfxColor::kIndexFlag);
    EXPECT_EQ(c.Value, index) << std::hex << rgb;
  }
  // The same colour twice gives the same answer from the remembered pair.
  EXPECT_EQ(RGBToColorIndex(Pixara::MakeRGB(1, 1, 1)).Value, 18u);
  EXPECT_EQ(RGBToColorIndex(Pixara::MakeRGB(1, 1, 1)).Value, 18u);
}

TEST(Colors, IndexToRGBEnds) {
  // 256 and 257 lie just past the one-byte indices and still have an answer: black and white.
  EXPECT_EQ(ColorIndexToRGB(256), 0u);
  EXPECT_EQ(ColorIndexToRGB(257), Pixara::MakeRGB(255, 255, 255));
  EXPECT_EQ(ColorIndexToRGB(1), Pixara::MakeRGB(255, 0, 0));
}

struct TKeepCase {
  std::uint32_t index, rgb, expected;
};

TEST(Colors, ChoosingTheShownEntryKeepsTheColour) {
  const std::uint32_t white = Pixara::MakeRGB(255, 255, 255);
  const TKeepCase cases[] = {
      // Black and white both show as index 7; each stays what it is.
      {7, 0, 0},
      {7, white, white},
      {18, Pixara::MakeRGB(1, 1, 1), Pixara::MakeRGB(1, 1, 1)},
      {1, Pixara::MakeRGB(255, 0, 0), Pixara::MakeRGB(255, 0, 0)},
      // Another entry gives its palette colour.
      {7, Pixara::MakeRGB(0, 255, 0), white},
      {5, 0, Pixara::MakeRGB(0, 0, 255)},
      {18, 0, ColorIndexToRGB(18)},
      // By-layer and by-block values are no colour to keep.
      {7, 0x1000000, white},
      {7, 0x2000000, white},
  };
  for (const TKeepCase& c : cases)
    EXPECT_EQ(ColorIndexToRGBKeeping(c.index, c.rgb), c.expected)
        << c.index << " " << std::hex << c.rgb;
}

TEST(Colors, VertexRecordInitialState) {
  std::array<unsigned char, kToolPointRecordSize> rec;
  // The non-zero fill shows which bytes the initialiser writes and which it leaves alone.
  rec.fill(0xAB);
  InitVertexRecord(rec.data());
  std::int32_t id;
  std::memcpy(&id, rec.data(), 4);
  EXPECT_EQ(id, -1);
  std::memcpy(&id, rec.data() + 4, 4);
  EXPECT_EQ(id, -1);
  for (int k = 0; k < 5; ++k) {
    double d;
    std::memcpy(&d, rec.data() + 8 + 8 * k, 8);
    EXPECT_EQ(d, 0.0);
  }
  EXPECT_EQ(rec[48], 0xAB) << "bytes 48-63 are not the initialiser's";
  // Just the two lowest bits are cleared: 0xAB becomes 0xA8, and the other six keep what the
  // memory held.
  EXPECT_EQ(rec[64], 0xAB & ~0x03);
  EXPECT_EQ(rec[65], 0xAB);
  for (std::size_t i = 68; i < rec.size(); ++i) EXPECT_EQ(rec[i], 0) << i;
}

TEST(Colors, RecordListForTheGivenSize) {
  auto list = Fondix::StdRef<Tabrex::IRecList>::Adopt(AllocRecList(96));
  ASSERT_TRUE(list);
}

}  // namespace
}  // namespace velumo
