#pragma once
// Types the rectifiers and the distortion corrector share with their callers.
#include <cstddef>
#include <cstdint>

#include "platform/kartex/types.h"

namespace VelumoLib {

// Progress of a long computation: non-zero to go on, 0 to stop.
using VelumoComputeProgressCB = int32_t (*)(uint32_t phase, uint32_t percent, void* user);

// Answers shared by the rectification objects.
inline constexpr unsigned kRectOk = 0;
inline constexpr unsigned kRectStopped = 1;
inline constexpr unsigned kRectNoData = 2;
inline constexpr unsigned kRectBadArgument = 10;
inline constexpr unsigned kRectCreateFailed = 30;

// Destination dimensions that ask a grid to choose them.
inline constexpr uint32_t kGridAutomaticSize = 0xFFFFFFFF;

#pragma pack(push, 1)

// A segment of the photograph whose length (and direction) on the plane is
// known.
struct VelumoImgRectifiedKMs {
  uint32_t Size;  // 56
  Kartex::T_POINT2D First;
  Kartex::T_POINT2D Second;
  double Length;
  double Direction;  // radians on the plane
  uint8_t Flags;     // bit 0: Direction is given
  uint8_t Reserved[3];
};

// A control point as the control-point rectifier keeps it; the 32 bytes
// after the size are the caller's.
struct VelumoControlPoint {
  uint32_t Size;  // 36
  uint8_t Data[32];
};

#pragma pack(pop)

static_assert(sizeof(VelumoImgRectifiedKMs) == 56);
static_assert(offsetof(VelumoImgRectifiedKMs, Length) == 36);
static_assert(offsetof(VelumoImgRectifiedKMs, Flags) == 52);
static_assert(sizeof(VelumoControlPoint) == 36);

inline constexpr uint8_t kKnownMeasureDirectionGiven = 1;

}  // namespace VelumoLib
