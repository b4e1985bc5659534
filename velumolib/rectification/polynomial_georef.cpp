/*
 * Fits polynomials between two planes from control points and evaluates them. Each direction is a
 * separate fit: coordinates are scaled, a square linear system is built and solved, and the
 * coefficients are converted back to raw coordinates, so evaluation needs no scales. The inverse
 * is fitted from swapped points, not derived from the forward polynomials, so a round trip need
 * not return exactly to its start. Valid is set only once both fits succeed, and evaluation
 * refuses coefficients without it.
 */
#include "velumolib/rectification/polynomial_georef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace VelumoLib {
namespace {

constexpr int kMaxTerms = 10;

// Powers of x and y of each term, in coefficient order.
constexpr int kPowX[kMaxTerms] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0};
constexpr int kPowY[kMaxTerms] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};

// A pivot this small relative to the largest matrix entry means the points do
// not determine the polynomial; solving on would give rounding noise.
constexpr double kSingularTolerance = 1e-13;

// Orders 1, 2 and 3 give 3, 6 and 10 terms; a higher order would overrun the kMaxTerms arrays, so
// the public functions check the order first.
int TermCount(uint32_t order) {
  return static_cast<int>((order + 1) * (order + 2) / 2);
}

// Fills all ten terms whatever the order; their sequence must match kPowX and kPowY, which Unscale
// relies on.
void Terms(double x, double y, double (&t)[kMaxTerms]) {
  t[0] = 1.0;
  t[1] = x;
  t[2] = y;
  t[3] = x * x;
  t[4] = x * y;
  t[5] = y * y;
  t[6] = x * x * x;
  t[7] = x * x * y;
  t[8] = x * y * y;
  t[9] = y * y * y;
}

double Evaluate(double x, double y, const double (&coeffs)[kMaxTerms], int n) {
  double t[kMaxTerms];
  Terms(x, y, t);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += coeffs[i] * t[i];
  return sum;
}

// Maps one coordinate onto [-1, 1]: powers of raw pixel or map coordinates
// (x^6 of a 5000-pixel image in the normal equations) would leave the
// system without a significant digit.
struct AxisScale {
  double centre = 0.0;
  double scale = 1.0;

  // Coordinates from 100 to 300 give centre 200 and scale 100, so 250 becomes 0.5. The count must
  // not be 0, since both extremes are dereferenced.
  AxisScale(const double* v, uint32_t count) {
    const auto [lo, hi] = std::minmax_element(v, v + count);
    centre = 0.5 * (*lo + *hi);
    const double half = 0.5 * (*hi - *lo);
    // Equal coordinates keep scale 1, avoiding a division by zero; their scaled values are all 0
    // and the solver then reports a singular system.
    if (half > 0.0 && std::isfinite(half)) scale = half;
  }
  double operator()(double v) const { return (v - centre) / scale; }
};

struct System {
  int n = 0;
  double a[kMaxTerms][kMaxTerms] = {};
  double bx[kMaxTerms] = {};
  double by[kMaxTerms] = {};
};

struct Direction {
  const double* x;
  const double* y;
  const double* toX;
  const double* toY;
  uint32_t count;
};

// As many points as terms: one equation per point.
void RM_FitExact(const Direction& d, const AxisScale& sx, const AxisScale& sy, System& sys) {
  for (int i = 0; i < sys.n; ++i) {
    double t[kMaxTerms];
    Terms(sx(d.x[i]), sy(d.y[i]), t);
    std::copy_n(t, sys.n, sys.a[i]);
    sys.bx[i] = d.toX[i];
    sys.by[i] = d.toY[i];
  }
}

// More points than terms: the normal equations.
void RM_FitLeastSquares(const Direction& d, const AxisScale& sx, const AxisScale& sy, System& sys) {
  for (uint32_t p = 0; p < d.count; ++p) {
    double t[kMaxTerms];
    Terms(sx(d.x[p]), sy(d.y[p]), t);
    for (int r = 0; r < sys.n; ++r) {
      // Only the upper triangle is summed, as the matrix is symmetric; the loop after the points
      // mirrors it.
      for (int c = r; c < sys.n; ++c) sys.a[r][c] += t[r] * t[c];
      sys.bx[r] += t[r] * d.toX[p];
      sys.by[r] += t[r] * d.toY[p];
    }
  }
  for (int r = 1; r < sys.n; ++r)
    for (int c = 0; c < r; ++c) sys.a[r][c] = sys.a[c][r];
}

// Gauss-Jordan elimination with partial pivoting, both right-hand sides at once.
unsigned RM_SolveGaussPivot(System& sys, double (&qx)[kMaxTerms], double (&qy)[kMaxTerms]) {
  const int n = sys.n;
  double largest = 0.0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) largest = std::max(largest, std::fabs(sys.a[r][c]));
  const double tolerance = largest * kSingularTolerance;

  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(sys.a[i][k]) > std::fabs(sys.a[p][k])) p = i;
    // Negated so that a NaN pivot fails too, as does a matrix of zeros, whose tolerance is 0.
    if (!(std::fabs(sys.a[p][k]) > tolerance)) return kGeorefSingular;
    if (p != k) {
      std::swap(sys.a[p], sys.a[k]);
      std::swap(sys.bx[p], sys.bx[k]);
      std::swap(sys.by[p], sys.by[k]);
    }
    const double pivot = sys.a[k][k];
    // Rows above the pivot are cleared as well as those below, so the matrix ends diagonal and no
    // back substitution is needed.
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = sys.a[i][k] / pivot;
      for (int j = k; j < n; ++j) sys.a[i][j] -= f * sys.a[k][j];
      sys.bx[i] -= f * sys.bx[k];
      sys.by[i] -= f * sys.by[k];
    }
  }
  for (int i = 0; i < n; ++i) {
    qx[i] = sys.bx[i] / sys.a[i][i];
    qy[i] = sys.by[i] / sys.a[i][i];
  }
  return kGeorefOk;
}

// Coefficients over the scaled coordinates (s, t) become coefficients over
// (x, y), with s = (x - cx) / kx and t = (y - cy) / ky expanded binomially.
void Unscale(const double (&q)[kMaxTerms], int n, const AxisScale& sx, const AxisScale& sy,
             double* out) {
  static constexpr double kBinomial[4][4] = {
      {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  const double ax = 1.0 / sx.scale, bx = -sx.centre / sx.scale;
  const double ay = 1.0 / sy.scale, by = -sy.centre / sy.scale;
  std::fill_n(out, kMaxTerms, 0.0);
  // With centre 200 and scale 100, s = 0.01 x - 2, so a coefficient on s^2 spreads over x^2, x and
  // 1 as 0.0001, -0.04 and 4.
  for (int term = 0; term < n; ++term) {
    const int i = kPowX[term], j = kPowY[term];
    for (int u = 0; u <= i; ++u) {
      const double fx = kBinomial[i][u] * std::pow(ax, u) * std::pow(bx, i - u);
      for (int v = 0; v <= j; ++v) {
        const double fy = kBinomial[j][v] * std::pow(ay, v) * std::pow(by, j - v);
        const int degree = u + v;
        // Terms of one degree start at degree (degree + 1) / 2 and run by the power of y: x y^2
        // has degree 3 and v = 2, hence index 6 + 2 = 8.
        out[degree * (degree + 1) / 2 + v] += q[term] * fx * fy;
      }
    }
  }
}

unsigned RM_ComputeOneDirection(const Direction& d, uint32_t order, double* outX, double* outY) {
  System sys;
  sys.n = TermCount(order);
  // Checked before the scales are made, which need at least one point.
  if (static_cast<uint32_t>(sys.n) > d.count) return kGeorefTooFewPoints;
  const AxisScale sx(d.x, d.count), sy(d.y, d.count);
  if (d.count == static_cast<uint32_t>(sys.n))
    RM_FitExact(d, sx, sy, sys);
  else
    RM_FitLeastSquares(d, sx, sy, sys);
  double qx[kMaxTerms] = {}, qy[kMaxTerms] = {};
  if (unsigned r = RM_SolveGaussPivot(sys, qx, qy); r != kGeorefOk) return r;
  double cx[kMaxTerms], cy[kMaxTerms];
  Unscale(qx, sys.n, sx, sy, cx);
  Unscale(qy, sys.n, sx, sy, cy);
  // Undoing the scaling can overflow even when the solved values are finite; the outputs are
  // written only after this test.
  for (int i = 0; i < kMaxTerms; ++i)
    if (!std::isfinite(cx[i]) || !std::isfinite(cy[i])) return kGeorefSingular;
  std::copy_n(cx, kMaxTerms, outX);
  std::copy_n(cy, kMaxTerms, outY);
  return kGeorefOk;
}

bool AllFinite(const double* v, uint32_t count) {
  return std::all_of(v, v + count, [](double x) { return std::isfinite(x); });
}

bool SetUsable(const RM_ControlPointsSet* set) {
  if (!set) return false;
  // An empty set passes without its arrays being looked at, and the fit then answers
  // kGeorefTooFewPoints.
  if (set->Count == 0) return true;
  for (const double* v : {set->SrcX, set->SrcY, set->DstX, set->DstY})
    if (!v || !AllFinite(v, set->Count)) return false;
  return true;
}

}  // namespace

unsigned RM_ComputeGeorefEquations(const RM_ControlPointsSet* set, uint32_t order,
                                   RM_RectifyEqCoeffs* out) {
  if (!out || order < 1 || order > 3 || !SetUsable(set)) return kGeorefBadArguments;
  std::memset(out, 0, sizeof *out);
  out->Order = order;

  const Direction forward{set->SrcX, set->SrcY, set->DstX, set->DstY, set->Count};
  if (unsigned r = RM_ComputeOneDirection(forward, order, out->FwdX, out->FwdY); r != kGeorefOk)
    return r;
  const Direction inverse{set->DstX, set->DstY, set->SrcX, set->SrcY, set->Count};
  // If only this fit fails, the forward coefficients are already in place but Valid is still 0.
  const unsigned r = RM_ComputeOneDirection(inverse, order, out->InvX, out->InvY);
  if (r == kGeorefOk) out->Valid = 1;
  return r;
}

unsigned RM_Georef(double x, double y, double* outX, double* outY, const RM_RectifyEqCoeffs* coeffs,
                   int32_t direction) {
  if (!outX || !outY || !coeffs || coeffs->Valid == 0) return kGeorefBadArguments;
  if (coeffs->Order < 1 || coeffs->Order > 3) return kGeorefBadArguments;
  const int n = TermCount(coeffs->Order);
  const bool forward = direction != 0;
  const double rx = Evaluate(x, y, forward ? coeffs->FwdX : coeffs->InvX, n);
  const double ry = Evaluate(x, y, forward ? coeffs->FwdY : coeffs->InvY, n);
  *outX = rx;
  *outY = ry;
  return kGeorefOk;
}

}  // namespace VelumoLib
