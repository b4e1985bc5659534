#pragma once
// Camera orientation record and the photogrammetric transforms between photo
// coordinates and the rectified plane.
//
// A photo point (x, y) is relative to the principal point, in the unit of
// FocalDist, and stands for the ray (x, y, -f): the camera looks along -z.
// Rectified coordinates are where the rotated ray (Mtx transposed times the
// ray) meets the plane z = -f. Angles are radians.
#include <cstddef>
#include <cstdint>

#include "platform/kartex/types.h"

namespace VelumoLib {

#pragma pack(push, 1)
struct TVelumoMathCameraCalibration {
  uint32_t Size;      // self size; at least 112
  uint32_t MtxValid;  // 1 when Mtx was computed from Omega, Fi, Kappa
  double FocalDist;
  double Omega;
  double Fi;
  double Kappa;
  double Mtx[9];  // row-major rotation matrix
};
#pragma pack(pop)

inline constexpr uint32_t kCameraCalibrationSize = 112;

static_assert(sizeof(TVelumoMathCameraCalibration) == kCameraCalibrationSize);
static_assert(offsetof(TVelumoMathCameraCalibration, MtxValid) == 4);
static_assert(offsetof(TVelumoMathCameraCalibration, FocalDist) == 8);
static_assert(offsetof(TVelumoMathCameraCalibration, Omega) == 16);
static_assert(offsetof(TVelumoMathCameraCalibration, Fi) == 24);
static_assert(offsetof(TVelumoMathCameraCalibration, Kappa) == 32);
static_assert(offsetof(TVelumoMathCameraCalibration, Mtx) == 40);

// Result codes: 0 success, 2 no data or failed computation (a non-finite
// value on the way), 10 a record whose Size is below 112.

// Copies everything after the size field; the destination keeps its Size.
// 10 when the source is short or larger than the destination.
unsigned VelumoCopyCC(const TVelumoMathCameraCalibration& src, TVelumoMathCameraCalibration& dst);

// Mtx = Rz(Kappa) Ry(Fi) Rx(-Omega); MtxValid = 1. Angles that give a
// non-finite matrix answer 2 with MtxValid 0 and Mtx untouched.
unsigned VelumoCalcCameraMtx(TVelumoMathCameraCalibration& cc);

// Omega, Fi, Kappa back from Mtx, in that order. 2 when MtxValid is 0 or an
// angle comes out non-finite (the angles written before it stay).
unsigned VelumoCalcOmFiKaFromCameraMtx(TVelumoMathCameraCalibration& cc);

// The point functions read the input before writing the output, so both may
// be the same object. They use Mtx whatever MtxValid says. A point on the
// vanishing line (zero denominator) or a zero FocalDist gives a non-finite
// output with result 0: callers test the output with std::isfinite.

// Transpose of Mtx applied to the homogeneous point (x, y, 1).
unsigned VelumoPhoto2AbsTanDir(const Kartex::T_POINT2D& in, Kartex::T_POINT2D& out,
                               const TVelumoMathCameraCalibration& cc);
// Mtx applied to (x, y, 1); the inverse of VelumoPhoto2AbsTanDir.
unsigned VelumoAbs2PhotoTanDir(const Kartex::T_POINT2D& in, Kartex::T_POINT2D& out,
                               const TVelumoMathCameraCalibration& cc);
unsigned VelumoPhoto2Rectified(const Kartex::T_POINT2D& photo, Kartex::T_POINT2D& rectified,
                               const TVelumoMathCameraCalibration& cc);
unsigned VelumoRectified2Photo(const Kartex::T_POINT2D& rectified, Kartex::T_POINT2D& photo,
                               const TVelumoMathCameraCalibration& cc);

}  // namespace VelumoLib
