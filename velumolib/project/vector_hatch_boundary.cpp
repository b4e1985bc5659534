// A polygon, polyline, line or circle becoming a boundary path of a hatch.
#include "velumolib/project/vector.h"

namespace VelumoLib {

// Not built yet.
unsigned IVelumoVectorImp::AddBoundaryToHatch(IVelumoVectorHatch* hatch) {
  return hatch ? VectorResult::kNotImplemented : VectorResult::kBadArg;
}

}  // namespace VelumoLib
