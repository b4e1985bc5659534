/*
 * Checks the conversion between palette indices and RGB values in both directions, the packed
 * colour structure that holds either of them, and plane rotation. The structure's setters change
 * it in place, so its test is one chain in which each step starts from the bits the last one left.
 */
#include "platform/pixara/gfx_color.h"

#include <gtest/gtest.h>

#include "platform/kartex/circle2d.h"
#include "platform/pixara/gfx_util.h"

namespace Pixara {
namespace {

TEST(GfxColor, PaletteEntriesGivenByTheTable) {
  struct Case {
    uint32_t index, r, g, b;
  };
  const Case cases[] = {
      {0, 0, 0, 0},         {1, 255, 0, 0},          {2, 255, 255, 0},     {3, 0, 255, 0},
      {4, 0, 255, 255},     {5, 0, 0, 255},          {6, 255, 0, 255},     {7, 255, 255, 255},
      {8, 128, 128, 128},   {9, 192, 192, 192},      {10, 255, 0, 0},      {11, 255, 127, 127},
      {13, 204, 102, 102},  {240, 255, 0, 63},       {241, 255, 127, 159}, {109, 38, 79, 47},
      {212, 204, 12, 204},  {250, 51, 51, 51},       {255, 255, 255, 255}, {256, 0, 0, 0},
      {257, 255, 255, 255}, {0xFFFF, 255, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapACADColorToRGB(c.index), MakeRGB(c.r, c.g, c.b)) << c.index;
  }
}

// The hue is (index / 10 - 1) * 15 degrees, so 50 gives 60. For index 20, 255 * 15 / 60 = 63.75 is
// cut to 63.
TEST(GfxColor, HueRuleAtSectorBorders) {
  // Index 50: hue 60 degrees, V 255, m 0 -> yellow; 90: hue 120 -> green;
  // 170: hue 240 -> blue; 51: V 255, m 127 at 60 degrees.
  EXPECT_EQ(MapACADColorToRGB(50), MakeRGB(255, 255, 0));
  EXPECT_EQ(MapACADColorToRGB(90), MakeRGB(0, 255, 0));
  EXPECT_EQ(MapACADColorToRGB(170), MakeRGB(0, 0, 255));
  EXPECT_EQ(MapACADColorToRGB(51), MakeRGB(255, 255, 127));
  // Index 20: hue 15 degrees: green rises a quarter of the way.
  EXPECT_EQ(MapACADColorToRGB(20), MakeRGB(255, 63, 0));
}

// Red is both index 1 and index 10, and the lower one is returned. Black and white both give 7.
TEST(GfxColor, NearestIndexOfAnRGBValue) {
  struct Case {
    uint32_t rgb;
    uint16_t index;
  };
  const Case cases[] = {
      {MakeRGB(0, 0, 0), 7},        {MakeRGB(255, 255, 255), 7}, {MakeRGB(254, 254, 254), 7},
      {MakeRGB(255, 0, 0), 1},      {MakeRGB(128, 128, 128), 8}, {MakeRGB(1, 1, 1), 18},
      {MakeRGB(255, 127, 127), 11}, {MakeRGB(255, 0, 63), 240},  {MakeRGB(0, 0, 255), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestACADColorIndex(c.rgb), c.index) << std::hex << c.rgb;
}

// Bit 0 of Flags marks an index, kept in the low 16 bits of Value. SetIndex leaves the high half
// alone, whereas SetRGB clears the bit and replaces the whole value.
TEST(GfxColor, SettersKeepTheOtherBits) {
  GfxColor c{0xF0, 0xABCD1234};
  EXPECT_EQ(GfxColor::SetIndex(&c, 7), &c);
  EXPECT_EQ(c.Flags, 0xF1u);
  EXPECT_EQ(c.Value, 0xABCD0007u);
  GfxColor::SetRGB(&c, 0x00112233);
  EXPECT_EQ(c.Flags, 0xF0u);
  EXPECT_EQ(c.Value, 0x00112233u);
  EXPECT_FALSE(c.IsIndex());
  GfxColor::SetByLayer(&c);
  EXPECT_TRUE(c.IsIndex());
  EXPECT_EQ(c.Index(), 256);
  GfxColor::SetByBlock(&c);
  EXPECT_EQ(c.Index(), 0);
  GfxColor::SetMixed(&c);
  EXPECT_EQ(c.Index(), 0xFFFF);
  EXPECT_EQ(c.Value >> 16, 0x0011u);  // high half kept
  EXPECT_EQ(GfxColor::SetRGB(nullptr, 1), nullptr);
}

// Around (1, 1) the offset (2, 0) turns to (0, 2), giving (1, 3); positive angles run
// counterclockwise. Turning that back by a quarter about the origin gives (3, -1).
TEST(GfxUtil, SimpleRotation) {
  Kartex::T_POINT2D p{3, 1};
  gfxuSimpleRot(p, {1, 1}, Kartex::kPi / 2);
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 3, 1e-12);
  gfxuSimpleRot(p, -Kartex::kPi / 2);  // about the origin
  EXPECT_NEAR(p.x, 3, 1e-12);
  EXPECT_NEAR(p.y, -1, 1e-12);
}

}  // namespace
}  // namespace Pixara
