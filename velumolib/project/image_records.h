#pragma once
// The self-sized records that cross the project's interfaces: image
// information, search parameters, the item records of the image lists and
// the tracing settings of rectified images.
#include <cstddef>
#include <cstdint>

#include "platform/kartex/types.h"

namespace VelumoLib {

using Kartex::T_POINT2D;

// Result codes of the project model.
namespace ProjectResult {
inline constexpr unsigned kOk = 0;
inline constexpr unsigned kNotFound = 1;  // code look-ups
inline constexpr unsigned kNoData = 2;    // missing, full, wrong kind, detached
inline constexpr unsigned kBadArg = 10;
inline constexpr unsigned kTextTooLong = 12;  // a save: a text does not fit its field
inline constexpr unsigned kNotImplemented = 21;
inline constexpr unsigned kNoMemory = 30;
}  // namespace ProjectResult

// "No image", "no item", "no index" in out-arguments; also "give me an ID".
inline constexpr uint32_t kNoID = 0xFFFFFFFF;

// Four characters in memory order.
inline constexpr uint32_t kCompKindRect = 0x74636552;  // "Rect"
inline constexpr uint32_t kCompKindMosa = 0x61736f4d;  // "Mosa"

inline constexpr size_t kFileNameChars = 256;
inline constexpr size_t kItemCodeChars = 64;

#pragma pack(push, 1)

struct VelumoRctfISearchParms {
  uint32_t Size;  // 104
  uint32_t Iterations;
  double FocalMin;
  double FocalMax;
  double FocalSpan;
  double FocalStep;
  double FocalPrec;
  double AnglePrec;
  double AngleStep;
  double OmegaRange;
  double FiRange;
  double KappaRange;
  double RangeFactor;
  double StepDivisor;
};

struct VelumoImageInfo {
  uint32_t Size;  // 2653
  char16_t Code[80];
  char16_t Subject[120];
  char16_t Description[1024];
  char16_t Author[80];
  uint16_t Year;  // 0xFFFF: not given (so are the other date and time fields)
  uint16_t Month;
  uint16_t Day;
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
  double FocalDistance;   // metres, -1: not given
  double ObjectDistance;  // metres, -1: not given
  uint32_t Extra1;        // kept, not interpreted
  double Extra2;
  uint32_t Extra3;
};

struct VelumoImageAppRuntimeInfo {
  uint32_t Size;  // 84
  uint8_t Data[80];
};

// Plumb line.
struct VelumoSrcCadente {
  uint32_t Size;  // 196
  uint32_t ID;
  char16_t Code[kItemCodeChars];
  T_POINT2D P1;
  T_POINT2D P2;
  double Angle;   // radians from the vertical
  double Length;  // metres
  double Weight;  // 0 to 1
  uint8_t Flags;  // bit 0 no angle, bit 1 no length, bit 2 kept
  uint8_t Reserved[3];
};

// Ground control point of a source image.
struct VelumoSrcGCPoint {
  uint32_t Size;  // 188
  uint32_t ID;
  char16_t Code[kItemCodeChars];
  T_POINT2D Position;
  double X;
  double Y;
  double Z;
  double Weight;
  uint8_t Flags;  // bit 0 not used, bit 1 not transferred, bit 2 no position, bits 3-4 kept
  uint8_t Reserved[3];
};

struct VelumoSrcDistortionMarker {
  uint32_t Size;  // 192
  uint32_t ID;
  char16_t Code[kItemCodeChars];
  uint32_t Kind;  // 0: three points
  T_POINT2D Points[3];
  uint8_t Flags;  // bit 0 kept
  uint8_t Reserved[3];
};

// Ground control point of a rectified image.
struct VelumoRctfdGCPoint {
  uint32_t Size;  // 180
  uint32_t ID;
  char16_t Code[kItemCodeChars];
  T_POINT2D ImagePt;
  double X;
  double Y;
  double Z;
  uint32_t Flags;  // bit 0 not used, bit 1 3D point, bit 2 unused point, bits 3-4 kept
};

// Known and computed measures share one layout.
struct VelumoRctfdMeasure {
  uint32_t Size;  // 180
  uint32_t ID;
  char16_t Code[kItemCodeChars];
  T_POINT2D P1;
  T_POINT2D P2;
  double Length;   // metres
  uint32_t Flags;  // bit 0 kept
};
struct VelumoRctfdKnownMeasure : VelumoRctfdMeasure {};
struct VelumoRctfdComputedMeasure : VelumoRctfdMeasure {};

inline constexpr size_t kPyruxPresets = 32;
inline constexpr size_t kPyruxValues = 64;

struct VelumoPyruxAcqValue {
  uint32_t Key;
  double Value;
};

struct VelumoPyruxAcqPreset {
  char16_t Name[64];
  uint32_t ValueCount;
  VelumoPyruxAcqValue Values[kPyruxValues];
};

struct VelumoPyruxAcqSettings {
  uint32_t Size;  // 28812
  uint32_t PresetCount;
  uint32_t CurrentPreset;
  VelumoPyruxAcqPreset Presets[kPyruxPresets];
};

#pragma pack(pop)

inline constexpr uint32_t kSearchParmsSize = 104;
inline constexpr uint32_t kImageInfoSize = 2653;
inline constexpr uint32_t kRuntimeInfoSize = 84;
inline constexpr uint32_t kPyruxAcqSettingsSize = 28812;

static_assert(sizeof(VelumoRctfISearchParms) == kSearchParmsSize);
static_assert(offsetof(VelumoRctfISearchParms, FocalMin) == 8);
static_assert(sizeof(VelumoImageInfo) == kImageInfoSize);
static_assert(offsetof(VelumoImageInfo, Year) == 2612 && offsetof(VelumoImageInfo, Hour) == 2618 &&
              offsetof(VelumoImageInfo, FocalDistance) == 2621 &&
              offsetof(VelumoImageInfo, Extra1) == 2637);
static_assert(sizeof(VelumoImageAppRuntimeInfo) == kRuntimeInfoSize);
static_assert(sizeof(VelumoSrcCadente) == 196 && offsetof(VelumoSrcCadente, P1) == 136 &&
              offsetof(VelumoSrcCadente, Flags) == 192);
static_assert(sizeof(VelumoSrcGCPoint) == 188 && offsetof(VelumoSrcGCPoint, X) == 152 &&
              offsetof(VelumoSrcGCPoint, Flags) == 184);
static_assert(sizeof(VelumoSrcDistortionMarker) == 192 &&
              offsetof(VelumoSrcDistortionMarker, Points) == 140 &&
              offsetof(VelumoSrcDistortionMarker, Flags) == 188);
static_assert(sizeof(VelumoRctfdGCPoint) == 180 && offsetof(VelumoRctfdGCPoint, Flags) == 176);
static_assert(sizeof(VelumoRctfdKnownMeasure) == 180 && sizeof(VelumoRctfdComputedMeasure) == 180 &&
              offsetof(VelumoRctfdMeasure, Length) == 168);
static_assert(sizeof(VelumoPyruxAcqPreset) == 900);
static_assert(sizeof(VelumoPyruxAcqSettings) == kPyruxAcqSettingsSize);

// The project's default search parameters.
const VelumoRctfISearchParms& DefaultRctfISearchParms();
// Image information as a new record carries it.
VelumoImageInfo DefaultImageInfo();
// The tracing presets every new rectified image starts with.
const VelumoPyruxAcqSettings& DefaultPyruxAcqSettings();

// Value of a key in a preset; 0.0 when the preset or the key is not there.
double GV(const VelumoPyruxAcqSettings* settings, uint32_t preset, uint32_t key);
// Replaces the value of a key already in a preset; adds nothing.
void SV(VelumoPyruxAcqSettings* settings, uint32_t preset, uint32_t key, double value);

}  // namespace VelumoLib
