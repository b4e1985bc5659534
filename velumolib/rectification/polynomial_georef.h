#pragma once
// Bivariate polynomials of order 1 to 3 relating two plane coordinate systems
// (source pixels and the object plane, say), fitted to control points in both
// directions. These functions answer codes of their own, see GeorefResult.
#include <cstddef>
#include <cstdint>

namespace VelumoLib {

enum GeorefResult : unsigned {
  kGeorefOk = 0,
  kGeorefTooFewPoints = 1,
  kGeorefSingular = 2,
  kGeorefOutOfMemory = 3,
  kGeorefBadArguments = 4,
};

// Point pairs, owned by the caller.
struct RM_ControlPointsSet {
  uint32_t Count;
  double* SrcX;
  double* SrcY;
  double* DstX;
  double* DstY;
};

// Coefficients of the terms 1, x, y, x^2, x y, y^2, x^3, x^2 y, x y^2, y^3;
// an order-k polynomial uses the first (k + 1)(k + 2) / 2, the rest are 0.
#pragma pack(push, 1)
struct RM_RectifyEqCoeffs {
  uint32_t Valid;   // 1 after a successful fit
  uint32_t Order;   // 1 to 3
  double FwdX[10];  // destination x from source (x, y)
  double FwdY[10];  // destination y from source (x, y)
  double InvX[10];  // source x from destination (x, y)
  double InvY[10];  // source y from destination (x, y)
};
#pragma pack(pop)

static_assert(sizeof(RM_RectifyEqCoeffs) == 328);
static_assert(offsetof(RM_RectifyEqCoeffs, Order) == 4);
static_assert(offsetof(RM_RectifyEqCoeffs, FwdX) == 8);
static_assert(offsetof(RM_RectifyEqCoeffs, FwdY) == 88);
static_assert(offsetof(RM_RectifyEqCoeffs, InvX) == 168);
static_assert(offsetof(RM_RectifyEqCoeffs, InvY) == 248);

// Fits both directions: exactly when the set holds as many points as terms,
// by least squares when it holds more. 4 for a null set or output, a null
// coordinate array, a non-finite coordinate or an order outside 1 to 3
// (nothing written); 1 when there are fewer points than terms; 2 when the
// points do not determine the polynomial (collinear points, for instance).
// On a failure Valid stays 0; the set is never written.
unsigned RM_ComputeGeorefEquations(const RM_ControlPointsSet* set, uint32_t order,
                                   RM_RectifyEqCoeffs* out);

// Evaluates the forward polynomials (source to destination) for a non-zero
// direction, the inverse ones for 0. 4 for a null pointer, coefficients not
// Valid or an order outside 1 to 3, the outputs then untouched.
unsigned RM_Georef(double x, double y, double* outX, double* outY, const RM_RectifyEqCoeffs* coeffs,
                   int32_t direction);

}  // namespace VelumoLib
