/*
 * Picks the vector class from the record's kind number: splines, hatches and complex polylines get
 * their own class, while every other value, unknown ones included, falls back to the plain
 * IVelumoVectorImp.
 */
#include "velumolib/project/vector_wrapper_factory.h"

#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib {

IVelumoVectorImp* CreateVectorWrapper(IVelumoVectorsImp* set, VLS_VELUMOVECTOR* record) {
  switch (record->Kind.Kind) {
    case VVK_SPLINE:
      return new IVelumoVectorSplineImp(set, record);
    case VVK_HATCH:
      return new IVelumoVectorHatchImp(set, record);
    case VVK_COMPLEXPLINE:
      return new IVelumoVectorComplexPlineImp(set, record);
    default:
      return new IVelumoVectorImp(set, record);
  }
}

}  // namespace VelumoLib
