/*
 * Turns three camera angles into a rotation matrix and back, and moves points between the photo
 * and the rectified plane with that matrix. The record passed in carries all the state, and its
 * Size must be set before any call. The point functions read only Mtx and, for the rectified pair,
 * FocalDist, so after a change of angle VelumoCalcCameraMtx has to run again before points are
 * projected.
 */
#include "velumolib/rectification/camera_calibration.h"

#include <array>
#include <cmath>
#include <cstring>

namespace VelumoLib {
namespace {

constexpr unsigned kOk = 0;
constexpr unsigned kNoData = 2;
constexpr unsigned kBadArgument = 10;

// Only a lower bound: a record that declares more than 112 bytes passes too.
bool SizeOk(const TVelumoMathCameraCalibration& cc) {
  return cc.Size >= kCameraCalibrationSize;
}

// The packed record may sit unaligned inside a larger record: the matrix is
// copied out rather than bound by reference.
std::array<double, 9> MatrixOf(const TVelumoMathCameraCalibration& cc) {
  std::array<double, 9> m;
  std::memcpy(m.data(), &cc.Mtx, sizeof(double) * 9);
  return m;
}

// Rows of m (or columns when transposed) applied to (x, y, 1), divided by
// the third component.
template <bool kTransposed>
Kartex::T_POINT2D Project(double x, double y, const double* m) {
  // With w as divisor, a common factor in the matrix cancels out.
  if constexpr (kTransposed) {
    const double w = x * m[2] + y * m[5] + m[8];
    return {(x * m[0] + y * m[3] + m[6]) / w, (x * m[1] + y * m[4] + m[7]) / w};
  } else {
    const double w = x * m[6] + y * m[7] + m[8];
    return {(x * m[0] + y * m[1] + m[2]) / w, (x * m[3] + y * m[4] + m[5]) / w};
  }
}

// Scales to tangent directions (division by -f first), projects, scales back.
template <bool kTransposed>
Kartex::T_POINT2D ProjectThroughFocal(const Kartex::T_POINT2D& in,
                                      const TVelumoMathCameraCalibration& cc) {
  // Dividing the ray (x, y, -f) by -f makes its third component 1, the form Project takes. With f
  // = 100, x = 50 becomes -0.5, and an identity matrix brings it back as -0.5 * -100 = 50.
  const double minusF = -cc.FocalDist;
  const Kartex::T_POINT2D t =
      Project<kTransposed>(in.x / minusF, in.y / minusF, MatrixOf(cc).data());
  return {t.x * minusF, t.y * minusF};
}

}  // namespace

unsigned VelumoCopyCC(const TVelumoMathCameraCalibration& src, TVelumoMathCameraCalibration& dst) {
  // With src at least 112 and dst no smaller, this one test also proves that dst has room.
  if (!SizeOk(src) || src.Size > dst.Size) return kBadArgument;
  constexpr size_t kAfterSize = offsetof(TVelumoMathCameraCalibration, MtxValid);
  // Moves the 108 bytes after Size, whatever larger Size src declares; memmove allows src and dst
  // to be the same record.
  std::memmove(reinterpret_cast<char*>(&dst) + kAfterSize,
               reinterpret_cast<const char*>(&src) + kAfterSize,
               kCameraCalibrationSize - kAfterSize);
  return kOk;
}

unsigned VelumoCalcCameraMtx(TVelumoMathCameraCalibration& cc) {
  if (!SizeOk(cc)) return kBadArgument;
  const double cw = std::cos(cc.Omega), sw = std::sin(cc.Omega);
  const double cp = std::cos(cc.Fi), sp = std::sin(cc.Fi);
  const double ck = std::cos(cc.Kappa), sk = std::sin(cc.Kappa);
  const double m[9] = {
      cp * ck,
      -cw * sk - sw * sp * ck,
      -sw * sk + cw * sp * ck,  //
      cp * sk,
      cw * ck - sw * sp * sk,
      sw * ck + cw * sp * sk,  //
      -sp,
      -sw * cp,
      cw * cp,
  };
  // Checked before the copy, so a NaN or infinite angle can't leave a half-written Mtx.
  for (double v : m) {
    if (!std::isfinite(v)) {
      cc.MtxValid = 0;
      return kNoData;
    }
  }
  std::memcpy(cc.Mtx, m, sizeof m);
  cc.MtxValid = 1;
  return kOk;
}

unsigned VelumoCalcOmFiKaFromCameraMtx(TVelumoMathCameraCalibration& cc) {
  if (!SizeOk(cc)) return kBadArgument;
  if (cc.MtxValid == 0) return kNoData;
  // Entries 7 and 8 share the factor cos(Fi), which atan2 cancels while it is positive. Beyond a
  // quarter turn an equivalent triple comes back: Fi = 2.0 returns as about 1.14, with Omega and
  // Kappa half a turn away.
  const double omega = std::atan2(-cc.Mtx[7], cc.Mtx[8]);
  if (!std::isfinite(omega)) return kNoData;
  cc.Omega = omega;
  // A matrix entry past +-1 (not a rotation) has no arcsine.
  const double fi = std::asin(-cc.Mtx[6]);
  if (!std::isfinite(fi)) return kNoData;
  cc.Fi = fi;
  const double kappa = std::atan2(cc.Mtx[3], cc.Mtx[0]);
  if (!std::isfinite(kappa)) return kNoData;
  cc.Kappa = kappa;
  return kOk;
}

unsigned VelumoPhoto2AbsTanDir(const Kartex::T_POINT2D& in, Kartex::T_POINT2D& out,
                               const TVelumoMathCameraCalibration& cc) {
  if (!SizeOk(cc)) return kBadArgument;
  out = Project<true>(in.x, in.y, MatrixOf(cc).data());
  return kOk;
}

unsigned VelumoAbs2PhotoTanDir(const Kartex::T_POINT2D& in, Kartex::T_POINT2D& out,
                               const TVelumoMathCameraCalibration& cc) {
  if (!SizeOk(cc)) return kBadArgument;
  out = Project<false>(in.x, in.y, MatrixOf(cc).data());
  return kOk;
}

unsigned VelumoPhoto2Rectified(const Kartex::T_POINT2D& photo, Kartex::T_POINT2D& rectified,
                               const TVelumoMathCameraCalibration& cc) {
  if (!SizeOk(cc)) return kBadArgument;
  // With Omega and Kappa 0, Fi = 0.1 and f = 100, the photo point (0, 0) lands at x = 100 *
  // tan(0.1), about 10.03.
  rectified = ProjectThroughFocal<true>(photo, cc);
  return kOk;
}

unsigned VelumoRectified2Photo(const Kartex::T_POINT2D& rectified, Kartex::T_POINT2D& photo,
                               const TVelumoMathCameraCalibration& cc) {
  if (!SizeOk(cc)) return kBadArgument;
  // Undoes VelumoPhoto2Rectified only while Mtx is a pure rotation, whose transpose is its
  // inverse.
  photo = ProjectThroughFocal<false>(rectified, cc);
  return kOk;
}

}  // namespace VelumoLib
