#pragma once
// What the renderer, the selector and the snapper read of kinds whose shape
// is more than their points (GetPtCount/GetPoint) and header flags. A kind
// implements the interface on its entity class; the readers find it with
// dynamic_cast, so kinds added later plug in without touching them.
#include <vector>

#include "dravio/model/entity_data.h"

namespace Imarex {
class IRasterImage;
}
namespace Pixara {
struct GfxRotoTransStreamableCoeffs;
}

namespace Dravio {

// Complex polylines: the type byte of each vertex (1: middle of a
// three-point arc from the previous vertex to the next).
class ICADEntityVertexTypes {
 public:
  virtual int GetVtxType(unsigned index, unsigned char* type) = 0;

 protected:
  ~ICADEntityVertexTypes() = default;
};

// Curves evaluated from control points (splines): the curve as a point
// sequence of about `count` steps; the answer of the evaluation.
class ICADEntityCurveSampler {
 public:
  virtual int SampleCurve(unsigned count, std::vector<T_POINT2D>* out) = 0;

 protected:
  ~ICADEntityCurveSampler() = default;
};

// Raster images: the image (null when none is held) and its placement, for
// the renderer's Image primitive; the frame comes from GetPoint 0 to 3.
class ICADEntityRasterSource {
 public:
  virtual Imarex::IRasterImage* DisplayImage() = 0;
  virtual const Pixara::GfxRotoTransStreamableCoeffs* DisplayGeoRef() = 0;

 protected:
  ~ICADEntityRasterSource() = default;
};

}  // namespace Dravio
