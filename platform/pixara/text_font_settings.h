#pragma once
// The text font record handed to draw targets and kept with text entities
// and text vectors. The header stands alone: it includes nothing of ours and
// needs no library to link.
//
// 528 bytes, packed, little-endian; files and the clipboard carry it whole.
#include <cstddef>
#include <cstdint>

namespace Pixara {

#pragma pack(push, 1)

struct GfxDrawTargetText2PFontSettings {
  uint32_t Size;       // 528
  char16_t Face[256];  // font family, zero-terminated when shorter
  int32_t Size1;       // first size: the text height
  int32_t Size2;       // second size, kept and passed on
  uint16_t Bits;       // style groups, see the accessors
  uint16_t Fill;       // zero; read together with Bits as one 32-bit style word

  // Bits 0-1: unit of Size1 (0 tenths of a millimetre, 1 drawing units,
  // 2 tenths of a point).
  unsigned Unit() const { return Group(0, 2); }
  void SetUnit(unsigned v) { SetGroup(0, 2, v); }
  bool Bold() const { return Group(2, 1); }  // bit 2
  void SetBold(bool v) { SetGroup(2, 1, v); }
  bool Italic() const { return Group(3, 1); }  // bit 3
  void SetItalic(bool v) { SetGroup(3, 1, v); }
  bool Style4() const { return Group(4, 1); }  // bit 4: third style flag
  void SetStyle4(bool v) { SetGroup(4, 1, v); }
  bool Underline() const { return Group(5, 1); }  // bit 5
  void SetUnderline(bool v) { SetGroup(5, 1, v); }
  bool Style6() const { return Group(6, 1); }  // bit 6
  void SetStyle6(bool v) { SetGroup(6, 1, v); }
  // Bits 7-8: 0 left at the first point, 1 centred, 2 right at the second.
  unsigned Align() const { return Group(7, 2); }
  void SetAlign(unsigned v) { SetGroup(7, 2, v); }
  unsigned Group9() const { return Group(9, 2); }  // bits 9-10
  void SetGroup9(unsigned v) { SetGroup(9, 2, v); }
  // Bit 11: with units 0 and 2, Size1 is in tenths of a drawing unit.
  bool Bit11() const { return Group(11, 1); }
  void SetBit11(bool v) { SetGroup(11, 1, v); }

  // The text's height in device pixels at a zoom (device pixels per drawing
  // unit) on a raster of dpi dots per inch, taken as 10 below that; false
  // for unit 3, which gives none. At zoom 1 it is the height in drawing units.
  bool HeightPixels(double zoom, uint32_t dpi, double* out) const {
    const double h = Size1;
    const double res = dpi < 10 ? 10 : dpi;
    switch (Unit()) {
      case 0:
        *out = Bit11() ? h * 0.1 * zoom : h * 0.1 * (1 / 25.4) * zoom * res;
        return true;
      case 1:
        *out = h * zoom;
        return true;
      case 2:
        *out = Bit11() ? h * 0.1 * zoom : h * 0.1 * zoom * res * (1.0 / 72);
        return true;
      default:
        return false;
    }
  }

  // Any group by its first bit and width; values are cut to the width.
  unsigned Group(unsigned first, unsigned width) const {
    return (Bits >> first) & ((1u << width) - 1u);
  }
  void SetGroup(unsigned first, unsigned width, unsigned v) {
    const unsigned mask = ((1u << width) - 1u) << first;
    Bits = static_cast<uint16_t>((Bits & ~mask) | ((v << first) & mask));
  }
};

#pragma pack(pop)

inline constexpr uint32_t kText2PFontSettingsSize = 528;

static_assert(sizeof(GfxDrawTargetText2PFontSettings) == kText2PFontSettingsSize);
static_assert(offsetof(GfxDrawTargetText2PFontSettings, Face) == 4);
static_assert(offsetof(GfxDrawTargetText2PFontSettings, Size1) == 516);
static_assert(offsetof(GfxDrawTargetText2PFontSettings, Size2) == 520);
static_assert(offsetof(GfxDrawTargetText2PFontSettings, Bits) == 524);
static_assert(offsetof(GfxDrawTargetText2PFontSettings, Fill) == 526);

}  // namespace Pixara
