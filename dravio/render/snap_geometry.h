#pragma once
// Small helpers shared by the snap routines.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <vector>

#include "dravio/model/entity.h"
#include "dravio/render/entity_snapper.h"

namespace Dravio::SnapGeom {

inline constexpr double kPi = std::numbers::pi;

inline double Dist2(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Direction from c to p; straight up or down when dx is 0.
inline double Angle(const T_POINT2D& c, const T_POINT2D& p) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  if (dx == 0.0) return dy < 0.0 ? -kPi / 2 : kPi / 2;
  return std::atan2(dy, dx);
}

inline T_POINT2D OnCircle(const T_POINT2D& c, double r, double a) {
  return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

// An angle brought above the start lies within [start, end].
inline bool InSweep(double a, double start, double end) {
  if (a < start) a += 2 * kPi;
  return a >= start && a <= end;
}

// q inside the box spanned by a and b, bounds included.
// Coordinates are copied first: the points are packed, and std::min binds
// references.
inline bool InBox(const T_POINT2D& q, const T_POINT2D& a, const T_POINT2D& b) {
  const double qx = q.x, qy = q.y, ax = a.x, ay = a.y, bx = b.x, by = b.y;
  return qx >= std::min(ax, bx) && qx <= std::max(ax, bx) && qy >= std::min(ay, by) &&
         qy <= std::max(ay, by);
}

// The cursor lies within the tolerance of the circle; d2 gets its squared
// distance from it.
inline bool NearCircle(const T_POINT2D& cursor, const T_POINT2D& centre, double r, double tol,
                       double* d2 = nullptr) {
  const double d = std::fabs(std::sqrt(Dist2(cursor, centre)) - r);
  if (d2) *d2 = d * d;
  return d < std::sqrt(tol);
}

inline void Take(CADSnapResult* r, uint32_t mode, const T_POINT2D& p, double d2, int info = 0) {
  r->Code = mode;
  r->Point = p;
  r->Dist2 = d2;
  r->Info = info;
}

// The entity's first n points; false when one cannot be read.
inline bool ReadPoints(ICADEntity* e, unsigned n, std::vector<T_POINT2D>& pts) {
  pts.resize(n);
  for (unsigned i = 0; i < n; ++i)
    if (e->GetPoint(i, &pts[i]) != 0) return false;
  return true;
}

}  // namespace Dravio::SnapGeom
