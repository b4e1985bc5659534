#pragma once
// Areas and lengths of vectors, measured on their world points, and the
// areas summed by cost-estimating layer.
#include <cstddef>
#include <cstdint>

#include "velumolib/project/vector_types.h"

namespace VelumoLib {

struct VLS_VELUMOVECTOR;

#pragma pack(push, 1)

struct NewComputoEntry {
  uint32_t LayerIndex;      // absolute index in the layer table
  uint32_t CostLayerIndex;  // position among the cost-estimating layers
  double Area;
};

struct NewComputoResult {
  uint32_t Size;  // 16400
  uint32_t LayerCount;
  double MainArea;  // the main polygon's
  NewComputoEntry Entries[1024];
};

#pragma pack(pop)

inline constexpr uint32_t kNewComputoResultSize = 16400;
static_assert(sizeof(NewComputoEntry) == 16);
static_assert(sizeof(NewComputoResult) == kNewComputoResultSize &&
              offsetof(NewComputoResult, MainArea) == 8 &&
              offsetof(NewComputoResult, Entries) == 16);

// 0 and the area, 1 and -1.0 when the kind and vertex count have no area,
// 10 for null arguments. The kind argument decides the rule.
unsigned InternalGetVectorArea(const VelumoVectorKind* kind, const VLS_VELUMOVECTOR* record,
                               double* area);
// 0 and the length, 1 and -1.0 when there is none, 10 for null arguments.
unsigned InternalGetVectorLength(const VelumoVectorKind* kind, const VLS_VELUMOVECTOR* record,
                                 double* length);

}  // namespace VelumoLib
