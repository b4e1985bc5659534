/*
 * Maps between source pixels and the rectified plane by a camera calibration held in one record.
 * Pixels become metres on the photo through the resolution and centre, then pass through the
 * projection; the reverse path undoes these steps. GetDst2SrcHomography folds the
 * destination-to-source path into a single matrix, which needs a prepared grid. Replacing the
 * calibration unprepares the grid.
 */
#include "velumolib/rectification/rectification_grid.h"

#include <cstring>

#include "velumolib/rectification/rectifier_types.h"

namespace VelumoLib {

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kInchesPerMetre = 39.37007874015748;

}  // namespace

IVelumoRectificationGridCCImp::IVelumoRectificationGridCCImp() {
  cc_.Size = kCameraCalibrationSize;
}

int IVelumoRectificationGridCCImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoRectificationGrid) {
    AddRef();
    *out = static_cast<IVelumoRectificationGrid*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

void IVelumoRectificationGridCCImp::ClearTransform() {
  cc_.Size = kCameraCalibrationSize;
  // HasTransform reads only this flag, so the remaining calibration fields may keep their old
  // values.
  cc_.MtxValid = 0;
}

unsigned IVelumoRectificationGridCCImp::GetCameraCalibration(
    TVelumoMathCameraCalibration* cc) const {
  if (!cc || cc->Size < kCameraCalibrationSize) return kRectBadArgument;
  Fondix::DSStructCopy(cc, &cc_);
  return kRectOk;
}

unsigned IVelumoRectificationGridCCImp::SetCameraCalibration(
    const TVelumoMathCameraCalibration* cc) {
  if (!cc || cc->Size < kCameraCalibrationSize) return kRectBadArgument;
  Fondix::DSStructCopy(&cc_, cc);
  Unprepare();
  return kRectOk;
}

unsigned IVelumoRectificationGridCCImp::SourceToPlane(T_POINT2D src, T_POINT2D* plane) const {
  // At 254 dpi a pixel is 0.0254 / 254 = 0.0001 m, so 100 pixels from the centre is 0.01 m.
  const T_POINT2D photo{(src.x - srcCentre_.x) * (kMetresPerInch / srcDpiX_),
                        (src.y - srcCentre_.y) * (kMetresPerInch / srcDpiY_)};
  return VelumoPhoto2Rectified(photo, *plane, cc_);
}

bool IVelumoRectificationGridCCImp::CornersSeeOnePlane() const {
  // The sign of the projection's denominator tells the side of the horizon.
  const double w = srcWidth_ - 1.0, h = srcHeight_ - 1.0;
  const T_POINT2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
  int positive = 0, negative = 0;
  for (const auto& c : corners) {
    const double x = (c.x - srcCentre_.x) * (kMetresPerInch / srcDpiX_);
    const double y = (c.y - srcCentre_.y) * (kMetresPerInch / srcDpiY_);
    // The denominator is linear in x and y, so one sign at all four corners holds across the whole
    // image; a corner exactly at 0 counts for neither side and fails the test.
    const double den = x * cc_.Mtx[2] + y * cc_.Mtx[5] - cc_.FocalDist * cc_.Mtx[8];
    positive += den > 0.0;
    negative += den < 0.0;
  }
  return positive == 4 || negative == 4;
}

unsigned IVelumoRectificationGridCCImp::PlaneToSource(T_POINT2D plane, T_POINT2D* src) const {
  T_POINT2D photo;
  // A failure code is passed on and src stays unwritten.
  if (unsigned r = VelumoRectified2Photo(plane, photo, cc_)) return r;
  *src = {srcDpiX_ * kInchesPerMetre * photo.x + srcCentre_.x,
          srcDpiY_ * kInchesPerMetre * photo.y + srcCentre_.y};
  return kRectOk;
}

unsigned IVelumoRectificationGridCCImp::GetDst2SrcHomography(double h[9]) const {
  if (!IsPrepared()) return kRectNoData;
  const double f = cc_.FocalDist;
  const T_POINT2D ps = PixelSize(), po = PlaneOrigin();
  // Destination pixel -> plane -> (u, v) = plane / -f.
  const double a[9] = {ps.x / -f, 0.0, po.x / -f, 0.0, ps.y / -f, po.y / -f, 0.0, 0.0, 1.0};
  // (u, v) -> photo direction by the camera matrix (VelumoAbs2PhotoTanDir).
  double m[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += cc_.Mtx[i * 3 + k] * a[k * 3 + j];
      m[i * 3 + j] = s;
    }
  // Photo direction * -f -> metres -> source pixels.
  const double kx = srcDpiX_ * kInchesPerMetre * -f, ky = srcDpiY_ * kInchesPerMetre * -f;
  for (int j = 0; j < 3; ++j) {
    // The pixel centre is added times the third row because the caller divides by that row's
    // result afterwards, which leaves the centre as a plain offset.
    h[j] = kx * m[j] + srcCentre_.x * m[6 + j];
    h[3 + j] = ky * m[3 + j] + srcCentre_.y * m[6 + j];
    h[6 + j] = m[6 + j];
  }
  return kRectOk;
}

}  // namespace VelumoLib
