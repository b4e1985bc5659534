/*
 * Maps between source pixels and the plane with fitted polynomials, held as one coefficient
 * record. Coefficients are stored as given; HasTransform judges them, and storing new ones
 * unprepares the grid.
 */
#include "velumolib/rectification/rectification_grid2.h"

#include "velumolib/rectification/rectifier_types.h"

namespace VelumoLib {

int IVelumoRectificationGrid2Imp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoRectificationGrid2) {
    AddRef();
    *out = static_cast<IVelumoRectificationGrid2*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoRectificationGrid2Imp::GetTransformCoeffs(RM_RectifyEqCoeffs* coeffs) {
  if (!coeffs) return kRectBadArgument;
  *coeffs = coeffs_;
  return kRectOk;
}

unsigned IVelumoRectificationGrid2Imp::SetTransformCoeffs(const RM_RectifyEqCoeffs* coeffs) {
  if (!coeffs) return kRectBadArgument;
  coeffs_ = *coeffs;
  Unprepare();
  return kRectOk;
}

bool IVelumoRectificationGrid2Imp::HasTransform() const {
  // The order is tested here because SetTransformCoeffs accepts any values, and RM_Georef refuses
  // orders outside 1 to 3.
  return coeffs_.Valid != 0 && coeffs_.Order >= 1 && coeffs_.Order <= 3;
}

void IVelumoRectificationGrid2Imp::ClearTransform() {
  // Zeroes Valid and Order together, so HasTransform then answers false.
  coeffs_ = RM_RectifyEqCoeffs{};
}

// Points are packed: the answer is written whole, never through pointers
// to its doubles.
unsigned IVelumoRectificationGrid2Imp::SourceToPlane(T_POINT2D src, T_POINT2D* plane) const {
  double x = 0, y = 0;
  // Direction 1 picks the forward polynomials; a refusal becomes kRectNoData and plane is left
  // unwritten.
  if (RM_Georef(src.x, src.y, &x, &y, &coeffs_, 1)) return kRectNoData;
  *plane = {x, y};
  return kRectOk;
}

unsigned IVelumoRectificationGrid2Imp::PlaneToSource(T_POINT2D plane, T_POINT2D* src) const {
  double x = 0, y = 0;
  if (RM_Georef(plane.x, plane.y, &x, &y, &coeffs_, 0)) return kRectNoData;
  *src = {x, y};
  return kRectOk;
}

}  // namespace VelumoLib
