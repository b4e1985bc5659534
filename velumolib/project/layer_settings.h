#pragma once
// One layer of an image's layer table, as callers and the project file see it.
#include <cstddef>
#include <cstdint>

namespace VelumoLib {

inline constexpr uint32_t VLF_VISIBLE = 1u << 0;
inline constexpr uint32_t VLF_LOCKED = 1u << 2;
inline constexpr uint32_t VLF_PRINTABLE = 1u << 3;
inline constexpr uint32_t VLF_COSTESTIMATING = 1u << 5;

#pragma pack(push, 1)

struct VelumoLayerSettings {
  uint32_t Size;  // 1880
  uint32_t Reserved1;
  char16_t Name[256];
  uint32_t Flags;
  uint32_t Color;  // taken by vectors whose colour follows the layer
  char16_t LineStyleName[128];
  double LineStyleScaleFactor;
  int32_t LineWidth;   // taken by vectors whose width follows the layer
  uint32_t Reserved2;  // kept in memory only
  char16_t CostDescription[512];
  char16_t CostText[16];
  char16_t CostUnit[8];
  double CostUnitPrice;
};

#pragma pack(pop)

inline constexpr uint32_t kLayerSettingsSize = 1880;
static_assert(sizeof(VelumoLayerSettings) == kLayerSettingsSize);
static_assert(offsetof(VelumoLayerSettings, Name) == 8 &&
              offsetof(VelumoLayerSettings, Flags) == 520 &&
              offsetof(VelumoLayerSettings, Color) == 524 &&
              offsetof(VelumoLayerSettings, LineStyleName) == 528 &&
              offsetof(VelumoLayerSettings, LineStyleScaleFactor) == 784 &&
              offsetof(VelumoLayerSettings, LineWidth) == 792 &&
              offsetof(VelumoLayerSettings, CostDescription) == 800 &&
              offsetof(VelumoLayerSettings, CostText) == 1824 &&
              offsetof(VelumoLayerSettings, CostUnit) == 1856 &&
              offsetof(VelumoLayerSettings, CostUnitPrice) == 1872);

}  // namespace VelumoLib
