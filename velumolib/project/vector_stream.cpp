// The stream form of a vector, carried by the clipboard and undo records.
#include "velumolib/project/vector.h"

namespace VelumoLib {

// Not built yet.
unsigned IVelumoVectorImp::LoadFromBasicStream(Flumex::IFlxBasicIStream* stream, int) {
  return stream ? VectorResult::kNotImplemented : VectorResult::kBadArg;
}

unsigned IVelumoVectorImp::SaveToBasicStream(Flumex::IFlxBasicOStream* stream, uint32_t) {
  return stream ? VectorResult::kNotImplemented : VectorResult::kBadArg;
}

}  // namespace VelumoLib
