/*
 * Turns a photograph and its camera calibration into a rectified image by preparing a grid and
 * running a warp pass through it. Compute first derives the scaling factors from the known
 * measures, then builds a grid with them, and Fill chooses how the pass maps pixels. The factors
 * are shared state: whatever they hold when SetupGridder runs goes into the grid it makes.
 * Computing therefore involves two grids when there are measures, one at factors (1, 1) for
 * measuring and one for the image itself.
 */
#include "velumolib/rectification/image_rectifier.h"

#include <new>

#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "velumolib/rectification/warp_mappers.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {

namespace {

// A normalised factor below this ratio is discarded and becomes 1.0.
constexpr double kSmallestScaleRatio = 0.0001;

// The larger factor becomes 1.0, the other the ratio of the smaller to it.
void NormaliseScales(double* x, double* y) {
  // One zero factor resets both, which also keeps the divisions below off a zero divisor: (0, 3)
  // becomes (1, 1).
  if (*x == 0.0 || *y == 0.0) *x = *y = 1.0;
  // For example (2, 1) becomes (1, 0.5) and (1, 4) becomes (0.25, 1), while (1, 0.00005) falls
  // under the smallest ratio and ends as (1, 1).
  if (*x >= *y) {
    *y = *y / *x;
    *x = 1.0;
    if (*y < kSmallestScaleRatio) *y = 1.0;
  } else {
    *x = *x / *y;
    *y = 1.0;
    if (*x < kSmallestScaleRatio) *x = 1.0;
  }
}

}  // namespace

// The record carries its own size, so it is filled in before any getter or setter hands the record
// to VelumoCopyCC.
IVelumoImageRectifierCCImp::IVelumoImageRectifierCCImp() {
  cc_.Size = kCameraCalibrationSize;
}

int IVelumoImageRectifierCCImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoImageRectifierCC) {
    // This reference belongs to the caller, who has to release it.
    AddRef();
    *out = static_cast<IVelumoImageRectifierCC*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoImageRectifierCCImp::GetCameraCalibration(TVelumoMathCameraCalibration* cc) {
  if (!cc) return kRectBadArgument;
  return VelumoCopyCC(cc_, *cc);
}

unsigned IVelumoImageRectifierCCImp::SetCameraCalibration(const TVelumoMathCameraCalibration* cc) {
  if (!cc) return kRectBadArgument;
  return VelumoCopyCC(*cc, cc_);
}

unsigned IVelumoImageRectifierCCImp::ClearMeasures() {
  measures_.Clear();
  return kRectOk;
}

unsigned IVelumoImageRectifierCCImp::AddKnownMeasure(const VelumoImgRectifiedKMs* measure,
                                                     uint32_t* index) {
  return measures_.Add(measure, index);
}

unsigned IVelumoImageRectifierCCImp::GetKnownMeasure(uint32_t index,
                                                     VelumoImgRectifiedKMs* measure) {
  return measures_.Get(index, measure);
}

unsigned IVelumoImageRectifierCCImp::GetKnowmMeasureCount(uint32_t* count, uint32_t* capacity) {
  return measures_.GetCount(count, capacity);
}

unsigned IVelumoImageRectifierCCImp::ComputeScalingFactors() {
  // Reset before SetupGridder reads them, or the measures would be taken on a grid already
  // stretched by earlier factors. Every failure below also leaves (1, 1) behind, since the fitted
  // values are stored only at the end.
  scaleX_ = scaleY_ = 1.0;
  if (measures_.Count() == 0) return kRectOk;
  if (!Ready()) return kRectNoData;
  IVelumoRectificationGrid* rawGrid = nullptr;
  if (unsigned r = SetupGridder(&rawGrid)) return r;
  auto grid = Fondix::StdRef<IVelumoRectificationGrid>::Adopt(rawGrid);
  auto roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  if (!roto) return kRectCreateFailed;
  if (int r = roto->BeginCalc(0, Pixara::kRtKindScaleFromLengths)) return static_cast<unsigned>(r);
  for (uint32_t i = 0; i < measures_.Count(); ++i) {
    const VelumoImgRectifiedKMs& m = measures_[i];
    Pixara::GfxRotoTransObservation obs;
    obs.Size = sizeof obs;
    Fondix::DSStructInit(&obs);
    // Both ends of the measure go into destination pixels, so the fit compares the known length
    // with the distance on the uncorrected grid.
    grid->CalcSrc2Dst(&m.First, &obs.First);
    grid->CalcSrc2Dst(&m.Second, &obs.Second);
    obs.Length = m.Length;
    obs.Direction = m.Direction;
    // Only the bit that says a direction was given is passed on; other flags of the measure are
    // dropped.
    obs.Flags = m.Flags & kKnownMeasureDirectionGiven;
    if (int r = roto->AddObservation(&obs, 0)) return static_cast<unsigned>(r);
  }
  Pixara::GfxRotoTransStreamableCoeffs coeffs;
  coeffs.Size = sizeof coeffs;
  if (int r = roto->Calc(0)) return static_cast<unsigned>(r);
  if (int r = roto->GetCoeffs(&coeffs)) return static_cast<unsigned>(r);
  double x = coeffs.ScaleX, y = coeffs.ScaleY;
  NormaliseScales(&x, &y);
  scaleX_ = x;
  scaleY_ = y;
  return kRectOk;
}

unsigned IVelumoImageRectifierCCImp::SetupGridder(IVelumoRectificationGrid** out) {
  if (!out) return kRectBadArgument;
  // A destination is not needed here, so a caller can obtain the grid before creating the
  // destination image.
  if (!source_) return kRectNoData;
  auto grid = Fondix::StdRef<IVelumoRectificationGridCCImp>::Adopt(
      new (std::nothrow) IVelumoRectificationGridCCImp());
  if (!grid) return kRectCreateFailed;
  grid->SetCameraCalibration(&cc_);
  // On failure the StdRef releases the new grid and the caller's pointer stays untouched; on
  // success detach passes the single reference on.
  if (unsigned r = SetupRectificationGrid(source_.get(), grid.get(), centre_, scaleX_, scaleY_,
                                          maxEnlargement_))
    return r;
  *out = grid.detach();
  return kRectOk;
}

unsigned IVelumoImageRectifierCCImp::Compute(VelumoComputeProgressCB callback, void* user,
                                             T_POINT2D* trapezium) {
  if (trapezium)
    for (int i = 0; i < 4; ++i) trapezium[i] = {0.0, 0.0};
  if (unsigned r = ComputeScalingFactors()) return r;
  // Still needed after ComputeScalingFactors, which answers 0 without checking the images or the
  // calibration when there are no measures.
  if (!Ready()) return kRectNoData;
  IVelumoRectificationGrid* rawGrid = nullptr;
  if (unsigned r = SetupGridder(&rawGrid)) return r;
  auto grid = Fondix::StdRef<IVelumoRectificationGrid>::Adopt(rawGrid);
  return Fill(grid.get(), callback, user, trapezium);
}

unsigned IVelumoImageRectifierCCImp::Fill(IVelumoRectificationGrid* grid,
                                          VelumoComputeProgressCB callback, void* user,
                                          T_POINT2D* trapezium) {
  auto* own = dynamic_cast<IVelumoRectificationGridCCImp*>(grid);
  return RunRectification(source_.get(), destination_.get(), grid, true,
                          PassOptions(callback, user, false), trapezium, [&](CWarpPass& pass) {
                            CHomographyMapper homography;
                            // A grid that offers a homography is run through that one matrix; a
                            // grid of another class, or one that yields no homography, is asked
                            // for its mapping through CGridMapper instead.
                            if (own && own->GetDst2SrcHomography(homography.h) == 0)
                              return pass.Run(homography);
                            return pass.Run(CGridMapper{grid});
                          });
}

}  // namespace VelumoLib
