/*
 * Rectifies an image with polynomial equations that the caller supplies. The control points are
 * only stored and handed back; the warp is driven by the coefficients alone, so these must be set
 * before a grid is requested or Compute runs. SetupGridder and Compute build their grid through
 * the same helper, but Compute first resets the scaling factors to (1, 1).
 */
#include "velumolib/rectification/image_rectifier2.h"

#include <algorithm>
#include <new>

#include "velumolib/rectification/warp_mappers.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {

namespace {

// Replaces the default step of 5.0 in PassOptions.
constexpr double kControlPointProgressStep = 1.0;

}  // namespace

int IVelumoImageRectifier2Imp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoImageRectifier2) {
    AddRef();
    *out = static_cast<IVelumoImageRectifier2*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoImageRectifier2Imp::GetTransformCoeffs(RM_RectifyEqCoeffs* coeffs) {
  if (!coeffs) return kRectBadArgument;
  *coeffs = coeffs_;
  return kRectOk;
}

unsigned IVelumoImageRectifier2Imp::SetTransformCoeffs(const RM_RectifyEqCoeffs* coeffs) {
  if (!coeffs) return kRectBadArgument;
  coeffs_ = *coeffs;
  return kRectOk;
}

unsigned IVelumoImageRectifier2Imp::ClearControlPoints() {
  points_.Clear();
  return kRectOk;
}

unsigned IVelumoImageRectifier2Imp::AddControlPoint(const VelumoControlPoint* point,
                                                    uint32_t* index) {
  return points_.Add(point, index);
}

unsigned IVelumoImageRectifier2Imp::GetControlPoint(uint32_t index, VelumoControlPoint* point) {
  return points_.Get(index, point);
}

unsigned IVelumoImageRectifier2Imp::GetControlPointCount(uint32_t* count, uint32_t* capacity) {
  return points_.GetCount(count, capacity);
}

unsigned IVelumoImageRectifier2Imp::ComputeScalingFactors() {
  // Overwrites whatever SetScalingFactors stored, so such factors reach only a grid that
  // SetupGridder makes before this runs.
  scaleX_ = scaleY_ = 1.0;
  return kRectOk;
}

// Hands out the implementation class rather than the interface, because Compute reads the plane
// origin and pixel size from it.
unsigned IVelumoImageRectifier2Imp::SetupOwnGridder(
    Fondix::StdRef<IVelumoRectificationGrid2Imp>* out) {
  if (!source_) return kRectNoData;
  auto grid = Fondix::StdRef<IVelumoRectificationGrid2Imp>::Adopt(
      new (std::nothrow) IVelumoRectificationGrid2Imp());
  if (!grid) return kRectCreateFailed;
  // Has to come before SetupRectificationGrid, which prepares the grid from these equations.
  grid->SetTransformCoeffs(&coeffs_);
  if (unsigned r = SetupRectificationGrid(source_.get(), grid.get(), centre_, scaleX_, scaleY_,
                                          maxEnlargement_))
    return r;
  *out = std::move(grid);
  return kRectOk;
}

unsigned IVelumoImageRectifier2Imp::SetupGridder(IVelumoRectificationGrid2** out) {
  if (!out) return kRectBadArgument;
  Fondix::StdRef<IVelumoRectificationGrid2Imp> grid;
  if (unsigned r = SetupOwnGridder(&grid)) return r;
  *out = grid.detach();
  return kRectOk;
}

unsigned IVelumoImageRectifier2Imp::Compute(VelumoComputeProgressCB callback, void* user,
                                            T_POINT2D* trapezium) {
  // Cleared ahead of the first return, so a call that fails early does not leave old positions in
  // the caller's array.
  if (trapezium)
    for (int i = 0; i < 4; ++i) trapezium[i] = {0.0, 0.0};
  ComputeScalingFactors();
  if (!source_ || !destination_) return kRectNoData;
  Fondix::StdRef<IVelumoRectificationGrid2Imp> grid;
  if (unsigned r = SetupOwnGridder(&grid)) return r;
  // Origin and pixel size are valid only on a prepared grid, which the successful setup above
  // guarantees.
  const CPolynomialMapper mapper(grid->Coeffs(), grid->PlaneOrigin(), grid->PixelSize());
  // The pass is flipped because the equations count y against the row index: in an image of 100
  // rows, y = 0 is row 99.
  return RunRectification(source_.get(), destination_.get(), grid.get(), false,
                          PassOptions(callback, user, true, kControlPointProgressStep), trapezium,
                          [&](CWarpPass& pass) { return pass.Run(mapper); });
}

}  // namespace VelumoLib
