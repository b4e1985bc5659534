#include "platform/pixara/text_font_settings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

using Pixara::GfxDrawTargetText2PFontSettings;

// Each accessor owns its bits: setting all ones touches only them.
TEST(TextFontSettings, BitGroupsAreSeparate) {
  struct Case {
    const char* name;
    void (*setAll)(GfxDrawTargetText2PFontSettings&);
    unsigned (*get)(const GfxDrawTargetText2PFontSettings&);
    uint16_t mask;
  };
  const Case cases[] = {
      {"unit", [](auto& f) { f.SetUnit(3); }, [](const auto& f) { return f.Unit(); }, 0x0003},
      {"bold", [](auto& f) { f.SetBold(true); }, [](const auto& f) { return unsigned{f.Bold()}; },
       0x0004},
      {"italic", [](auto& f) { f.SetItalic(true); },
       [](const auto& f) { return unsigned{f.Italic()}; }, 0x0008},
      {"style 4", [](auto& f) { f.SetStyle4(true); },
       [](const auto& f) { return unsigned{f.Style4()}; }, 0x0010},
      {"underline", [](auto& f) { f.SetUnderline(true); },
       [](const auto& f) { return unsigned{f.Underline()}; }, 0x0020},
      {"style 6", [](auto& f) { f.SetStyle6(true); },
       [](const auto& f) { return unsigned{f.Style6()}; }, 0x0040},
      {"align", [](auto& f) { f.SetAlign(3); }, [](const auto& f) { return f.Align(); }, 0x0180},
      {"group 9", [](auto& f) { f.SetGroup9(3); }, [](const auto& f) { return f.Group9(); },
       0x0600},
      {"bit 11", [](auto& f) { f.SetBit11(true); },
       [](const auto& f) { return unsigned{f.Bit11()}; }, 0x0800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxDrawTargetText2PFontSettings f{};
    c.setAll(f);
    EXPECT_EQ(f.Bits, c.mask);
    EXPECT_NE(c.get(f), 0u);
    // From all bits set, clearing the other groups leaves only this one.
    f.Bits = 0xFFFF;
    for (const Case& other : cases)
      if (&other != &c) f.Bits &= static_cast<uint16_t>(~other.mask);
    EXPECT_EQ(f.Bits & 0x0FFF, c.mask);
    EXPECT_EQ(c.get(f), c.mask >> std::countr_zero(c.mask));
  }
}

TEST(TextFontSettings, ValuesAreCutToTheirWidth) {
  GfxDrawTargetText2PFontSettings f{};
  f.SetAlign(6);  // 0b110: only the low two bits fit
  EXPECT_EQ(f.Align(), 2u);
  EXPECT_EQ(f.Bits, 2u << 7);
  f.SetUnit(2);
  f.SetAlign(1);
  EXPECT_EQ(f.Unit(), 2u);
  EXPECT_EQ(f.Align(), 1u);
}

// The record of a new text vector as the program builds it, read back as
// raw little-endian bytes at the offsets files use.
TEST(TextFontSettings, BytesLieWhereFilesExpectThem) {
  GfxDrawTargetText2PFontSettings f{};
  f.Size = Pixara::kText2PFontSettingsSize;
  const char16_t face[] = u"Arial";
  std::memcpy(f.Face, face, sizeof face);
  f.Size1 = -120;
  f.Size2 = 0x01020304;
  f.SetUnit(2);
  f.SetBold(true);
  f.SetAlign(1);
  unsigned char bytes[528];
  std::memcpy(bytes, &f, sizeof bytes);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 528);
  EXPECT_EQ(bytes[4], 'A');
  EXPECT_EQ(bytes[5], 0);
  EXPECT_EQ(bytes[6], 'r');
  int32_t size1;
  std::memcpy(&size1, bytes + 516, 4);
  EXPECT_EQ(size1, -120);
  EXPECT_EQ(bytes[520], 0x04);
  EXPECT_EQ(bytes[523], 0x01);
  EXPECT_EQ(bytes[524] | bytes[525] << 8, 2 | 4 | 1 << 7);
  EXPECT_EQ(bytes[526], 0);
  EXPECT_EQ(bytes[527], 0);
}

// Heights in device pixels by unit, zoom and resolution.
TEST(TextFontSettings, HeightInDevicePixels) {
  struct Case {
    unsigned unit;
    bool bit11;
    int32_t size;
    double zoom;
    uint32_t dpi;
    double pixels;
  };
  const Case cases[] = {
      {0, false, 50, 1, 254, 50},    // 5 mm at 254 dpi
      {0, false, 50, 1, 5, 1.9685},  // resolution raised to 10
      {0, true, 50, 2, 254, 10},     // tenths of a drawing unit
      {1, false, 2, 1.5, 96, 3},     // drawing units
      {2, false, 120, 2, 72, 24},    // 12 points at 72 dpi, zoom 2
      {2, false, 120, 1, 96, 16},    // 12 points at 96 dpi
      {2, true, 120, 1, 96, 12},     // tenths of a drawing unit
  };
  for (const Case& c : cases) {
    GfxDrawTargetText2PFontSettings f{};
    f.SetUnit(c.unit);
    f.SetBit11(c.bit11);
    f.Size1 = c.size;
    double v = -1;
    ASSERT_TRUE(f.HeightPixels(c.zoom, c.dpi, &v)) << c.unit << " " << c.size;
    EXPECT_NEAR(v, c.pixels, 1e-4) << c.unit << " " << c.size;
  }
  GfxDrawTargetText2PFontSettings none{};
  none.SetUnit(3);
  none.Size1 = 50;
  double v = -1;
  EXPECT_FALSE(none.HeightPixels(1, 96, &v));
}

}  // namespace
