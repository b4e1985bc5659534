#include "velumolib/project/vector_wrapper_factory.h"

#include "velumolib/project/vector.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib {

IVelumoVectorImp* CreateVectorWrapper(IVelumoVectorsImp* set, VLS_VELUMOVECTOR* record) {
  // Splines, hatches and complex polylines get classes of their own here.
  return new IVelumoVectorImp(set, record);
}

}  // namespace VelumoLib
