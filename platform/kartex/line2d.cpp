/*
 * Holds an infinite line as origin, unit direction and equation, and measures, projects,
 * intersects and reshapes it. Building and reshaping end in SetFrom, which keeps the three forms
 * in step; the queries work from origin and direction and refuse a line that is not valid.
 */
#include "platform/kartex/line2d.h"

#include <cmath>

namespace Kartex {

void T_LINE2D::Clear() {
  *this = T_LINE2D();
}

// The direction must already have length 1, or distances come out scaled. Through (0,2) along
// (1,0) the equation is y - 2 = 0, so (5,3) lies at +1.
void T_LINE2D::SetFrom(const T_POINT2D& p, double ux, double uy) {
  origin_ = p;
  dir_ = {ux, uy};
  a_ = -uy;
  b_ = ux;
  c_ = -(a_ * p.x + b_ * p.y);
  valid_ = true;
}

bool T_LINE2D::FromPD(const T_POINT2D& p, const T_POINT2D& direction) {
  const double len = std::hypot(direction.x, direction.y);
  // Written as a negation so that a NaN length is refused too.
  if (!(len > 0.0) || !std::isfinite(len) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
    Clear();
    return false;
  }
  SetFrom(p, direction.x / len, direction.y / len);
  return true;
}

bool T_LINE2D::From2P(const T_POINT2D& p1, const T_POINT2D& p2) {
  return FromPD(p1, {p2.x - p1.x, p2.y - p1.y});
}

bool T_LINE2D::PtDistance(const T_POINT2D& p, unsigned flags, long double* d) const {
  if (!valid_ || !(flags & kLinePerpendicular) || d == nullptr) return false;
  // Measured from the line's own point keeps precision far from the origin.
  long double dist = static_cast<long double>(dir_.x) * (p.y - origin_.y) -
                     static_cast<long double>(dir_.y) * (p.x - origin_.x);
  // Absolute wins over signed when both are set, and with neither the sign is dropped as well.
  if ((flags & kLineAbsolute) || !(flags & kLineSigned)) dist = std::fabs(dist);
  *d = dist;
  return true;
}

bool T_LINE2D::PtDistance(const T_POINT2D& p, unsigned flags, double* d) const {
  long double ld = 0.0L;
  if (d == nullptr || !PtDistance(p, flags, &ld)) return false;
  *d = static_cast<double>(ld);
  return true;
}

int T_LINE2D::PointPos(const T_POINT2D& p) const {
  double d = 0.0;
  if (!PtDistance(p, kLinePerpendicular | kLineSigned, &d)) return 0;
  // Compares with exactly 0, without tolerance; an empty line also answers 0.
  return (d > 0.0) - (d < 0.0);
}

bool T_LINE2D::ProjectPoint(T_POINT2D* p, unsigned /*flags*/) const {
  if (!valid_ || p == nullptr) return false;
  const double t = (p->x - origin_.x) * dir_.x + (p->y - origin_.y) * dir_.y;
  *p = {origin_.x + t * dir_.x, origin_.y + t * dir_.y};
  return true;
}

int T_LINE2D::Intersect(const T_LINE2D& other, T_POINT2D* q) const {
  if (!valid_ || !other.valid_) return kLinesInvalid;
  // Both directions are unit vectors: den is the sine of the angle between.
  const double den = dir_.x * other.dir_.y - dir_.y * other.dir_.x;
  const double wx = other.origin_.x - origin_.x;
  const double wy = other.origin_.y - origin_.y;
  if (std::fabs(den) < 1e-12) {
    // Distance of the other line's origin from this line. Its limit grows with the gap between the
    // origins, since rounding errors do too.
    const double offset = std::fabs(dir_.x * wy - dir_.y * wx);
    const double scale = std::fmax(1.0, std::fmax(std::fabs(wx), std::fabs(wy)));
    return offset <= 1e-12 * scale ? kLinesCoincident : kLinesParallel;
  }
  // Distance along this line to the crossing. From (0,0) along (1,0), a line through (3,-2) along
  // (0,1) gives t = 3.
  const double t = (wx * other.dir_.y - wy * other.dir_.x) / den;
  if (q != nullptr) *q = {origin_.x + t * dir_.x, origin_.y + t * dir_.y};
  return kLinesCross;
}

int T_LINE2D::Intersect(const T_POINT2D& p1, const T_POINT2D& p2, T_POINT2D* q) const {
  return Intersect(T_LINE2D(p1, p2), q);
}

bool T_LINE2D::PerpendicularFromP(const T_POINT2D& p) {
  if (!valid_) return false;
  // The old direction is passed by value, so SetFrom can overwrite dir_ while using it.
  SetFrom(p, -dir_.y, dir_.x);
  return true;
}

bool T_LINE2D::AxisFrom2P(const T_POINT2D& a, const T_POINT2D& b) {
  const T_POINT2D mid{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
  // Coinciding points give a zero direction, which FromPD refuses, leaving the line empty.
  return FromPD(mid, {-(b.y - a.y), b.x - a.x});
}

bool T_LINE2D::ShiftToPt(const T_POINT2D& p) {
  if (!valid_) return false;
  SetFrom(p, dir_.x, dir_.y);
  return true;
}

bool T_LINE2D::PerpendicularAtDistFromPL(const T_POINT2D& p, const T_LINE2D& l, double d,
                                         T_POINT2D* q) {
  if (!l.valid_) return false;
  const T_POINT2D foot{p.x + d * l.dir_.x, p.y + d * l.dir_.y};
  // Foot and direction are copied before SetFrom, so l may be this very line. For l along (1,0), p
  // at (0,0) and d 3, the result passes through (3,0) along (0,-1).
  const T_POINT2D dir = l.dir_;
  SetFrom(foot, dir.y, -dir.x);
  if (q != nullptr) *q = foot;
  return true;
}

bool T_LINE2D::PtFromDelta(const T_POINT2D& p, double d, T_POINT2D* q) const {
  if (!valid_ || q == nullptr) return false;
  *q = {p.x + d * dir_.x, p.y + d * dir_.y};
  return true;
}

}  // namespace Kartex
