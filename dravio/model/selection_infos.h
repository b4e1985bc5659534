#pragma once
// The summary of the drawing's selection: shared attributes and counts.
#include <cstdint>

#include "dravio/model/entity_data.h"

namespace Dravio {

// Marks of a value not yet seen.
inline constexpr int32_t CAD_INFO_UNSEEN = 50000;
inline constexpr uint16_t CAD_INFO_NO_SYMBOL = 0xFFFF;

// Self-sized; Size must hold sizeof(CADSelectionInfos).
struct CADSelectionInfos {
  uint32_t Size;
  uint32_t Count;
  uint32_t Layer;
  int32_t SameLayer;
  GfxColor Color;
  int32_t SameColor;
  CADLineStyle LineStyle;
  int32_t SameLineStyle;
  int32_t LineWidth;
  int32_t SameLineWidth;
  uint32_t LineStyleSz;
  int32_t SameLineStyleSz;
  uint16_t PtSymbol;
  int32_t SamePtSymbol;
  uint16_t PtSymbolSz;
  int32_t SamePtSymbolSz;
  uint32_t CountPerType[CAD_ENTITY_LAST_STD];  // type codes 1 to 17
};

}  // namespace Dravio
