#pragma once
// Colour record of the graphics model: an index into the colour-index
// palette or a 32-bit RGB value (red in the lowest byte).
#include <cstddef>
#include <cstdint>

namespace Pixara {

#pragma pack(push, 1)

struct GfxColor {
  static constexpr uint32_t kIndexFlag = 0x1;
  static constexpr uint16_t kByBlock = 0;
  static constexpr uint16_t kByLayer = 256;
  static constexpr uint16_t kMixed = 0xFFFF;
  // RGB forms of by layer and by block.
  static constexpr uint32_t kRGBByLayer = 0x1000000;
  static constexpr uint32_t kRGBByBlock = 0x2000000;

  uint32_t Flags;
  uint32_t Value;

  bool IsIndex() const { return (Flags & kIndexFlag) != 0; }
  uint16_t Index() const { return static_cast<uint16_t>(Value & 0xFFFF); }

  // The setters keep the other flag bits; the index setters keep the high
  // half of the value. They answer the record.
  static GfxColor* SetIndex(GfxColor* c, uint16_t index);
  static GfxColor* SetRGB(GfxColor* c, uint32_t rgb);
  static GfxColor* SetByLayer(GfxColor* c) { return SetIndex(c, kByLayer); }
  static GfxColor* SetByBlock(GfxColor* c) { return SetIndex(c, kByBlock); }
  static GfxColor* SetMixed(GfxColor* c) { return SetIndex(c, kMixed); }
};

#pragma pack(pop)

static_assert(sizeof(GfxColor) == 8 && offsetof(GfxColor, Value) == 4);

inline constexpr uint32_t kPaletteSize = 257;

constexpr uint32_t MakeRGB(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// RGB of a palette index 0..256; any larger index gives entry 7 (white).
uint32_t MapACADColorToRGB(uint32_t index);

// The palette index nearest to an RGB value, 1 to 255: pure black and pure
// white give 7, otherwise the least squared distance, ties to the lower index.
uint16_t NearestACADColorIndex(uint32_t rgb);

}  // namespace Pixara
