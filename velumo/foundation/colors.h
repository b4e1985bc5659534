#pragma once
// Colour-index palette conversions, the record-list factory and the
// initial state of the tool library's 96-byte point record.
#include <cstdint>

#include "platform/pixara/gfx_color.h"
#include "platform/tabrex/rec_list.h"

namespace velumo {

// RGB (red in the lowest byte) of a palette index; above 256 gives white.
std::uint32_t ColorIndexToRGB(std::uint32_t index);
// The nearest palette index (1 to 255; pure black and white give 7) as a
// colour record set by index. The last answer is remembered.
Pixara::GfxColor RGBToColorIndex(std::uint32_t rgb);
// Whether an RGB value (by-layer and by-block forms excluded) is shown as
// the palette index.
bool RGBShowsAsIndex(std::uint32_t rgb, std::uint32_t index);
// The RGB a palette index gives a colour that now holds rgb: rgb itself
// when it is shown as that index, so that choosing the entry a colour is
// shown as keeps it (black shows as index 7, whose entry is white).
std::uint32_t ColorIndexToRGBKeeping(std::uint32_t index, std::uint32_t rgb);

// A new record list for records of the given size, or null.
Tabrex::IRecList* AllocRecList(unsigned recordSize);

inline constexpr std::size_t kToolPointRecordSize = 96;
// Ids -1, five reals 0, flag bits 0 and 1 cleared, bytes 68-95 zero; the
// rest untouched. Answers the record.
void* InitVertexRecord(void* record);

}  // namespace velumo
