// A polygon, polyline, line or circle becoming a boundary path of a hatch.
#include "velumolib/project/vector_kinds.h"

namespace VelumoLib {

using namespace VectorResult;

unsigned IVelumoVectorImp::AddBoundaryToHatch(IVelumoVectorHatch* hatch) {
  if (!hatch) return kBadArg;
  const VLS_VELUMOVECTOR* rec = Record();
  if (!rec) return kNoData;
  size_t count = rec->Vertices.size();
  uint16_t element = kHatchPathPolygonal;
  switch (rec->Kind.Kind) {
    case VVK_POLYGON:
    case VVK_POLYLINE:
    case VVK_LINE:
      break;
    case VVK_CIRCLE:
      // Centre and a point on the circle; without both there is no circle.
      if (count < 2) return kNoData;
      count = 2;
      element = kHatchPathCircle;
      break;
    default:
      return kNotImplemented;
  }
  uint32_t path = 0;
  hatch->GetPathCount(&path);
  for (size_t i = 0; i < count; ++i) {
    const VLS_VELUMOVECTORVERTEX& v = rec->Vertices[i];
    VelumoHatchPathVertex p{};
    p.Size = sizeof p;
    p.ImagePt = v.ImagePt;
    p.WorldPt = v.WorldPt;
    p.Z = v.Z;
    p.PathIndex = path;
    p.ElementKind = element;
    hatch->AddPathVertex(&p, nullptr);
  }
  return kOk;
}

}  // namespace VelumoLib
