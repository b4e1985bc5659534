/*
 * Builds the colour palette at compile time and answers lookups in both directions from it, beside
 * the setters that switch a record between index and RGB. HueEntry computes the large middle
 * block, while the first ten entries, two exceptions, the greys and the last entry are set by
 * hand. Going from index to RGB is a table read; the way back is a linear search.
 */
#include "platform/pixara/gfx_color.h"

#include <array>

namespace Pixara {
namespace {

// Entries 10..249: hue in 15-degree steps, value and saturation by the last
// digit. Integer arithmetic keeps the "rounded down" exact.
constexpr uint32_t HueEntry(uint32_t index) {
  constexpr uint32_t kValues[10] = {255, 255, 204, 204, 152, 152, 127, 127, 76, 76};
  const uint32_t v = kValues[index % 10];
  // Odd entries raise the lowest component to half of v, which makes them paler. Index 30 has hue
  // 30, v 255 and m 0 and gives 255, 127, 0; index 31 has m 127 and gives 255, 191, 127.
  const uint32_t m = (index % 2) ? v / 2 : 0;
  const uint32_t hue = (index / 10 - 1) * 15;
  const uint32_t sector = hue / 60, pos = hue % 60;
  const uint32_t rising = m + (v - m) * pos / 60;
  const uint32_t falling = m + (v - m) * (60 - pos) / 60;
  switch (sector) {
    case 0:
      return MakeRGB(v, rising, m);
    case 1:
      return MakeRGB(falling, v, m);
    case 2:
      return MakeRGB(m, v, rising);
    case 3:
      return MakeRGB(m, falling, v);
    case 4:
      return MakeRGB(rising, m, v);
    // Only sector 5 gets here, as index 249 has the largest hue, 345.
    default:
      return MakeRGB(v, m, falling);
  }
}

constexpr std::array<uint32_t, kPaletteSize> BuildPalette() {
  std::array<uint32_t, kPaletteSize> p{};
  constexpr uint32_t kFirst[10] = {
      MakeRGB(0, 0, 0),       MakeRGB(255, 0, 0),    MakeRGB(255, 255, 0), MakeRGB(0, 255, 0),
      MakeRGB(0, 255, 255),   MakeRGB(0, 0, 255),    MakeRGB(255, 0, 255), MakeRGB(255, 255, 255),
      MakeRGB(128, 128, 128), MakeRGB(192, 192, 192)};
  for (uint32_t i = 0; i < 10; ++i) p[i] = kFirst[i];
  for (uint32_t i = 10; i < 250; ++i) p[i] = HueEntry(i);
  // Must follow the loop, which would overwrite both entries: HueEntry gives 38, 76, 47 and 204,
  // 0, 204 for them.
  p[109] = MakeRGB(38, 79, 47);
  p[212] = MakeRGB(204, 12, 204);
  constexpr uint32_t kGreys[6] = {51, 91, 132, 173, 214, 255};
  for (uint32_t i = 0; i < 6; ++i) p[250 + i] = MakeRGB(kGreys[i], kGreys[i], kGreys[i]);
  // This is the index kByLayer, so a by-layer colour looked up here comes out black.
  p[256] = MakeRGB(0, 0, 0);
  return p;
}

constexpr std::array<uint32_t, kPaletteSize> kPalette = BuildPalette();

}  // namespace

GfxColor* GfxColor::SetIndex(GfxColor* c, uint16_t index) {
  if (c != nullptr) {
    c->Flags |= kIndexFlag;
    c->Value = (c->Value & 0xFFFF0000u) | index;
  }
  return c;
}

GfxColor* GfxColor::SetRGB(GfxColor* c, uint32_t rgb) {
  if (c != nullptr) {
    c->Flags &= ~kIndexFlag;
    c->Value = rgb;
  }
  return c;
}

uint32_t MapACADColorToRGB(uint32_t index) {
  return kPalette[index < kPaletteSize ? index : 7];
}

uint16_t NearestACADColorIndex(uint32_t rgb) {
  // The search starts at 1 and so never sees the black of entry 0; without this test black would
  // get a dark shade.
  if (rgb == MakeRGB(255, 255, 255) || rgb == 0) return 7;
  uint16_t best = 7;
  // Far above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry tried
  // always replaces it.
  int32_t least = (1 << 27) - 1;
  const int32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  for (uint16_t i = 1; i <= 255; ++i) {
    const uint32_t p = kPalette[i];
    const int32_t dr = int32_t(p & 0xFF) - r, dg = int32_t((p >> 8) & 0xFF) - g,
                  db = int32_t((p >> 16) & 0xFF) - b;
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < least) {
      least = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace Pixara
