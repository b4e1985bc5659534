// Offset of a vector: a parallel copy at a distance or through a point.
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib::VectorGeometry {

// Not built yet: no kind is offset.
unsigned ApplyOffset(VLS_VELUMOVECTOR&, const T_POINT2D*, const T_POINT2D*, const T_POINT2D*,
                     const T_POINT2D*, int, bool* changed) {
  *changed = false;
  return VectorResult::kNotImplemented;
}

}  // namespace VelumoLib::VectorGeometry
