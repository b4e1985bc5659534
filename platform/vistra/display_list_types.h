#pragma once
// Records shared by the display list and its renderers.
#include <cstddef>
#include <cstdint>

namespace Vistra {

struct DLPoint {
  double x = 0, y = 0;
};

// Font of a recorded text. Flags: bit 0 bold, bit 1 italic, bit 3 underline,
// bits 5-6 alignment (0 left at the first point, 1 centred, 2 right at the
// second point, 3 nothing drawn).
struct DLFontDef {
  char16_t Face[64] = {};
  std::int16_t Height = 0;  // pixels; negative = character height
  std::uint16_t Flags = 0;
};
static_assert(sizeof(DLFontDef) == 132 && offsetof(DLFontDef, Height) == 128);

inline constexpr std::uint16_t kFontBold = 1;
inline constexpr std::uint16_t kFontItalic = 2;
inline constexpr std::uint16_t kFontUnderline = 8;
inline constexpr unsigned FontAlignment(std::uint16_t flags) {
  return (flags >> 5) & 3u;
}

// A group's description; AppRef is the entity the group draws. During a
// replay the display list fills the box (pixels, offset applied).
struct TVistraOpInfo {
  std::uint32_t Size = sizeof(TVistraOpInfo);
  std::uintptr_t AppRef = 0;
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class IDisplayListRender;

inline constexpr std::uint8_t kExecuteTransform = 2;  // map each point through TransformPoint

struct TVistraExecuteParms {
  std::uint32_t Size = sizeof(TVistraExecuteParms);
  double ClipXMin = 0, ClipYMin = 0, ClipXMax = 0, ClipYMax = 0;
  DLPoint Offset;
  DLPoint Origin;
  double Scale = 1.0;
  IDisplayListRender* Render = nullptr;
  std::uint8_t Flags = 0;
};

// A group known to the display list: {slot index, generation}. A handle
// whose generation no longer matches its slot is refused.
struct GroupHandle {
  std::uint32_t Index = 0;
  std::uint32_t Generation = 0;  // 0 never names a live group
  bool operator==(const GroupHandle&) const = default;
};

// One answer of the pick query: the group and its entity.
struct TVistraGroupRef {
  GroupHandle Handle;
  std::uintptr_t AppRef = 0;
  std::int32_t Distance = 0;  // pixels from the group's box, 0 inside
};

}  // namespace Vistra
