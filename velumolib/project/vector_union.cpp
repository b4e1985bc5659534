// Joining a polyline with another polyline or a line.
#include "velumolib/project/vector.h"

namespace VelumoLib {

// Not built yet.
unsigned IVelumoVectorImp::UnionWith(IVelumoVector* other, uint32_t) {
  if (!other) return VectorResult::kBadArg;
  return VectorResult::kNotImplemented;
}

}  // namespace VelumoLib
