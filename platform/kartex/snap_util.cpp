/*
 * Measures squared distances from points to segments and lines, finds where two of them cross, and
 * interpolates height along a segment. The three public intersection functions differ only in
 * which side they declare bounded: each hands its arguments to Cross, which solves for a parameter
 * on both sides and range-checks the bounded ones. Limits passed in must be squared as well, since
 * no root is taken of a distance.
 */
#include "platform/kartex/snap_util.h"

#include <cmath>

namespace Kartex {
namespace {

double Dist2(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// Tolerance on the segment parameter, so that a crossing at a shared end
// computed with rounding still counts.
constexpr double kParamTol = 1e-12;

enum class Kind { kLine, kSegment };

// Solves a1 + t*r = b1 + u*s with cross products. For a from (0,0) to (4,0) and b from (1,-1) to
// (1,3), den is 16 and t and u are both 0.25, which gives (1,0). On false, q and d2 are left
// untouched.
bool Cross(Kind ka, const T_POINT2D& a1, const T_POINT2D& a2, Kind kb, const T_POINT2D& b1,
           const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2) {
  const double rx = a2.x - a1.x, ry = a2.y - a1.y;
  const double sx = b2.x - b1.x, sy = b2.y - b1.y;
  const double den = rx * sy - ry * sx;
  const double scale = std::sqrt((rx * rx + ry * ry) * (sx * sx + sy * sy));
  // den over scale is the sine of the angle between the directions, so the cut-off does not depend
  // on the lengths. The negated test also turns away a NaN scale.
  if (!(scale > 0.0) || std::fabs(den) <= 1e-12 * scale) return false;
  const double wx = b1.x - a1.x, wy = b1.y - a1.y;
  const double t = (wx * sy - wy * sx) / den;
  const double u = (wx * ry - wy * rx) / den;
  auto inside = [](double v) { return v >= -kParamTol && v <= 1.0 + kParamTol; };
  if (ka == Kind::kSegment && !inside(t)) return false;
  if (kb == Kind::kSegment && !inside(u)) return false;
  const T_POINT2D x{a1.x + t * rx, a1.y + t * ry};
  if (q != nullptr) *q = x;
  if (d2 != nullptr && ref != nullptr) *d2 = Dist2(x, *ref);
  return true;
}

}  // namespace

bool snapUtChkP2SegDist2(double limit, const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b,
                         double* dSeg, double* dA, double* dB) {
  const double da = Dist2(p, a), db = Dist2(p, b);
  const double len2 = Dist2(a, b);
  double ds = da;
  if (len2 > 0.0) {
    // t is p's foot as a fraction of ab; outside 0..1 the nearer end decides. With a (0,0), b
    // (4,0) and p (6,1), t is 1.5 and ds becomes db, 5.
    const double t = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (t >= 1.0) {
      ds = db;
    } else if (t > 0.0) {
      ds = Dist2(p, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  if (dSeg != nullptr) *dSeg = ds;
  if (dA != nullptr) *dA = da;
  if (dB != nullptr) *dB = db;
  return ds < limit;
}

double snapUtP2LinDist2(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  const double len2 = Dist2(a, b);
  if (!(len2 > 0.0)) return Dist2(p, a);
  // The cross product is ab's length times p's height over the line: 4 and 3 give 12, and 144 / 16
  // is 9.
  const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  return cross * cross / len2;
}

bool snapUtLnLnIntersect(const T_POINT2D& a1, const T_POINT2D& a2, const T_POINT2D& b1,
                         const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2) {
  return Cross(Kind::kLine, a1, a2, Kind::kLine, b1, b2, q, ref, d2);
}

bool snapUtLnSegIntersect(const T_POINT2D& a1, const T_POINT2D& a2, const T_POINT2D& b1,
                          const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2) {
  return Cross(Kind::kLine, a1, a2, Kind::kSegment, b1, b2, q, ref, d2);
}

bool snapUtSegSegIntersect(const T_POINT2D& a1, const T_POINT2D& a2, const T_POINT2D& b1,
                           const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2) {
  return Cross(Kind::kSegment, a1, a2, Kind::kSegment, b1, b2, q, ref, d2);
}

bool CheckSegSwaps(const T_POINT2D& a, const T_POINT2D& b, const T_POINT2D& c, unsigned flags) {
  // Zero when c falls on b or square to it, which is no swap unless the flag asks for the exact
  // collapse.
  const double dot = (a.x - b.x) * (c.x - b.x) + (a.y - b.y) * (c.y - b.y);
  if (dot < 0.0) return true;
  return (flags & kSwapCountCollapse) != 0 && Dist2(b, c) == 0.0;
}

double InterpolateZ(const T_POINT3D& a, const T_POINT3D& b, const T_POINT2D& p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (!(len2 > 0.0)) return a.z;
  // The foot's parameter is its distance from a over the length.
  const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  // t is not clamped, so a foot beyond an end extrapolates: z from 0 to 8 with t 1.25 gives 10.
  return a.z + t * (b.z - a.z);
}

}  // namespace Kartex
