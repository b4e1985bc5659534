/*
 * Builds circles and three-point arcs and intersects them with lines, circles and each other. A
 * From call sets the centre, radius and valid_ that the later queries read; the arc adds its
 * counter-clockwise sweep. The arc intersections let the circle versions find the points, then
 * drop those outside the sweep and translate the answer code. The arc's angle queries do not test
 * valid_ themselves, so they need an arc whose From3P succeeded.
 */
#include "platform/kartex/circle2d.h"

#include <algorithm>
#include <cmath>

namespace Kartex {
namespace {

// Relative tolerances: geometry comes from pixel and metre coordinates, and
// intersection points computed in double precision must test as on-curve.
constexpr double kRelTol = 1e-9;
// In radians, so along the arc it allows the same distance as kRelTol does along the radius.
constexpr double kAngleTol = 1e-9;

double Dist(const T_POINT2D& a, const T_POINT2D& b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// fmod keeps the sign, so -pi/2 becomes 3 pi/2 by adding a turn. A tiny negative angle can round
// up to exactly 2 pi there; it becomes 0 to keep the range half open.
double Angle0To2Pi(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  return a >= kTwoPi ? 0.0 : a;
}

double AngleOf(const T_POINT2D& c, const T_POINT2D& p) {
  return Angle0To2Pi(std::atan2(p.y - c.y, p.x - c.x));
}

bool Finite(const T_POINT2D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

bool T_CIRCLE2D::FromCR(const T_POINT2D& centre, double radius) {
  centre_ = centre;
  radius_ = radius;
  valid_ = Finite(centre) && std::isfinite(radius) && radius > 0.0;
  return valid_;
}

bool T_CIRCLE2D::From3P(const T_POINT2D& p1, const T_POINT2D& p2, const T_POINT2D& p3) {
  // Non-finite points fail both comparisons and are refused below.
  const double across = Dist(p1, p3);
  if (across > 0.0 && Dist(p1, p2) <= 1e-12 * across) {
    return FromCR({(p1.x + p3.x) * 0.5, (p1.y + p3.y) * 0.5}, across * 0.5);
  }
  return FromDistinct3P(p1, p2, p3);
}

bool T_CIRCLE2D::FromDistinct3P(const T_POINT2D& p1, const T_POINT2D& p2, const T_POINT2D& p3) {
  // Cleared before the checks, so a refused call leaves no remains of an earlier circle.
  valid_ = false;
  centre_ = {0.0, 0.0};
  radius_ = 0.0;
  if (!Finite(p1) || !Finite(p2) || !Finite(p3)) return false;
  // Work relative to p1 for precision.
  const double bx = p2.x - p1.x, by = p2.y - p1.y;
  const double cx = p3.x - p1.x, cy = p3.y - p1.y;
  // Four times the signed area of the triangle, 0 for points on one line. For (0,0), (1,0), (0,1)
  // it is 2, and the centre comes out at (0.5, 0.5).
  const double d = 2.0 * (bx * cy - by * cx);
  const double scale = std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
  // d grows with the square of the size, hence the squared scale: the test judges the shape of the
  // triangle, not its units.
  if (scale == 0.0 || std::fabs(d) <= 1e-12 * scale * scale) return false;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  if (b2 == 0.0 || c2 == 0.0) return false;
  const double ux = (cy * b2 - by * c2) / d;
  const double uy = (bx * c2 - cx * b2) / d;
  return FromCR({p1.x + ux, p1.y + uy}, std::hypot(ux, uy));
}

int T_CIRCLE2D::CalcLineIntersection(const T_POINT2D& a, const T_POINT2D& b, T_POINT2D q[2]) const {
  const double len = Dist(a, b);
  if (!valid_ || !(len > 0.0)) return kCutNone;
  const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
  // Foot of the centre on the line, then half the chord either side.
  const double t = (centre_.x - a.x) * ux + (centre_.y - a.y) * uy;
  const T_POINT2D foot{a.x + t * ux, a.y + t * uy};
  const double h = Dist(foot, centre_);
  const double tol = kRelTol * radius_;
  if (h > radius_ + tol) return kCutNone;
  // A near miss on either side of the circle counts as touching. Past this test h is clearly below
  // the radius, so the root below is of a positive number.
  if (std::fabs(h - radius_) <= tol) {
    q[0] = foot;
    return kLineCutTouch;
  }
  // With radius 5 and h 3 the half chord is 4. q[0] is the crossing met first when going from a
  // toward b.
  const double half = std::sqrt(radius_ * radius_ - h * h);
  q[0] = {foot.x - half * ux, foot.y - half * uy};
  q[1] = {foot.x + half * ux, foot.y + half * uy};
  return kLineCutTwo;
}

int T_CIRCLE2D::CalcCircleIntersection(const T_CIRCLE2D& other, T_POINT2D q[2]) const {
  if (!valid_ || !other.valid_) return kCutSame;
  const double d = Dist(centre_, other.centre_);
  const double r0 = radius_, r1 = other.radius_;
  const double tol = kRelTol * std::max(r0, r1);
  // Concentric circles must leave here, before the divisions by d.
  if (d <= tol) return std::fabs(r0 - r1) <= tol ? kCutSame : kCutNone;
  if (d > r0 + r1 + tol || d < std::fabs(r0 - r1) - tol) return kCutNone;
  const double ux = (other.centre_.x - centre_.x) / d, uy = (other.centre_.y - centre_.y) / d;
  // Distance from this centre to the chord's foot along the centre line.
  const double along = (d * d + r0 * r0 - r1 * r1) / (2.0 * d);
  const T_POINT2D foot{centre_.x + along * ux, centre_.y + along * uy};
  // Two circles of radius 5 with centres 8 apart have along 4 and h2 9, so the crossings lie 3
  // either side of the foot.
  const double h2 = r0 * r0 - along * along;
  if (std::fabs(d - (r0 + r1)) <= tol || std::fabs(d - std::fabs(r0 - r1)) <= tol || h2 <= 0.0) {
    q[0] = foot;
    return kCircleCutTouch;
  }
  const double h = std::sqrt(h2);
  // q[0] lies to the right of the direction from this centre to the other, q[1] to the left;
  // swapping the two circles swaps the points.
  q[0] = {foot.x + h * uy, foot.y - h * ux};
  q[1] = {foot.x - h * uy, foot.y + h * ux};
  return kCircleCutTwo;
}

bool T_ARC3P2D::From3P(const T_POINT2D& start, const T_POINT2D& mid, const T_POINT2D& end) {
  startAngle_ = endAngle_ = 0.0;
  inverted_ = full_ = false;
  const double span = Dist(start, mid);
  // Start and end count as equal relative to the distance to the middle point. The base call below
  // gets the middle point last, as its opened-circle case expects.
  if (Finite(start) && Finite(mid) && Finite(end) && span > 0.0 &&
      Dist(start, end) <= 1e-12 * span) {
    // The whole circle opened at the start: the middle point is opposite.
    if (!T_CIRCLE2D::From3P(start, end, mid)) return false;
    full_ = true;
    startAngle_ = AngleOf(centre_, start);
    endAngle_ = startAngle_ + kTwoPi;
    return true;
  }
  if (!FromDistinct3P(start, mid, end)) return false;
  // Cross product of the two chords, positive for a left turn. (1,0), (0,1), (-1,0) gives 2, so
  // that arc is not inverted.
  const double turn = (mid.x - start.x) * (end.y - mid.y) - (mid.y - start.y) * (end.x - mid.x);
  inverted_ = turn < 0.0;
  const T_POINT2D& first = inverted_ ? end : start;
  const T_POINT2D& last = inverted_ ? start : end;
  startAngle_ = AngleOf(centre_, first);
  endAngle_ = AngleOf(centre_, last);
  // Keeps the sweep positive across angle 0: from 270 to 90 degrees the end becomes 450, a sweep
  // of 180.
  if (endAngle_ <= startAngle_) endAngle_ += kTwoPi;
  return true;
}

double T_ARC3P2D::CalcLength() const {
  return valid_ ? radius_ * (endAngle_ - startAngle_) : 0.0;
}

bool T_ARC3P2D::CalcExtents(T_POINT2D* lo, T_POINT2D* hi) const {
  if (!valid_ || lo == nullptr || hi == nullptr) return false;
  auto at = [&](double a) -> T_POINT2D {
    return {centre_.x + radius_ * std::cos(a), centre_.y + radius_ * std::sin(a)};
  };
  T_POINT2D l = at(startAngle_), h = l;
  auto add = [&](const T_POINT2D& p) {
    l = {std::min(l.x, p.x), std::min(l.y, p.y)};
    h = {std::max(h.x, p.x), std::max(h.y, p.y)};
  };
  add(at(endAngle_));
  // Quadrant points from the first one at or after the start angle.
  const double quarter = kPi / 2;
  // An arc from 45 to 200 degrees adds the points at 90 and 180. Angles beyond a full turn need no
  // wrapping, as cos and sin repeat.
  for (double a = std::ceil(startAngle_ / quarter) * quarter; a <= endAngle_; a += quarter) {
    add(at(a));
  }
  *lo = l;
  *hi = h;
  return true;
}

double T_ARC3P2D::CalcPtAngle(const T_POINT2D& p) const {
  double a = AngleOf(centre_, p);
  while (a < startAngle_) a += kTwoPi;
  while (a >= startAngle_ + kTwoPi) a -= kTwoPi;
  return a;
}

double T_ARC3P2D::CalcAngleFromStart(const T_POINT2D& p) const {
  const double t = CalcPtAngle(p);
  // An inverted arc starts running at endAngle_. With a sweep from 0 to 90 degrees, a point at 30
  // is then 60 from the start and 30 before the end.
  return inverted_ ? endAngle_ - t : t - startAngle_;
}

double T_ARC3P2D::CalcAngleToEnd(const T_POINT2D& p) const {
  return (endAngle_ - startAngle_) - CalcAngleFromStart(p);
}

bool T_ARC3P2D::AngleOnArc(const T_POINT2D& p) const {
  if (full_) return true;
  const double a = CalcPtAngle(p);
  // Just below the start wraps to nearly 2 pi above it: that is on the start.
  return a <= endAngle_ + kAngleTol || a >= startAngle_ + kTwoPi - kAngleTol;
}

int T_ARC3P2D::IsPtOnArc(const T_POINT2D& p) const {
  if (!valid_) return 0;
  // The fixed floor takes over for radii below 0.001, where the relative tolerance would become
  // too fine.
  const double tol = std::max(kRelTol * radius_, 1e-12);
  if (std::fabs(Dist(centre_, p) - radius_) > tol) return 0;
  return AngleOnArc(p) ? 1 : 0;
}

int T_ARC3P2D::KeepOnArc(int n, T_POINT2D q[2]) const {
  int kept = 0;
  // Packs in place: kept never passes i, so no point is overwritten before it is read.
  for (int i = 0; i < n; ++i) {
    if (AngleOnArc(q[i])) q[kept++] = q[i];
  }
  return kept;
}

int T_ARC3P2D::CalcLineIntersection(const T_POINT2D& a, const T_POINT2D& b, T_POINT2D q[2]) const {
  T_POINT2D pts[2];
  const int k = T_CIRCLE2D::CalcLineIntersection(a, b, pts);
  // A touch and a single surviving crossing both end as kArcLineCutOne; the circle's own codes are
  // not passed on.
  const int n = KeepOnArc(k == kLineCutTwo ? 2 : (k == kLineCutTouch ? 1 : 0), pts);
  std::copy(pts, pts + n, q);
  if (n == 2) return kArcLineCutTwo;
  return n == 1 ? kArcLineCutOne : kCutNone;
}

int T_ARC3P2D::CalcCircleIntersection(const T_CIRCLE2D& circle, T_POINT2D q[2]) const {
  T_POINT2D pts[2];
  const int k = T_CIRCLE2D::CalcCircleIntersection(circle, pts);
  if (k == kCircleCutTouch) {
    if (!AngleOnArc(pts[0])) return kCutNone;
    q[0] = pts[0];
    return kCircleCutTouch;
  }
  // No crossing and kCutSame pass through unchanged, the latter without a look at the sweep.
  if (k != kCircleCutTwo) return k;
  const int n = KeepOnArc(2, pts);
  std::copy(pts, pts + n, q);
  if (n == 2) return kCircleCutTwo;
  return n == 1 ? kArcCutOneOfTwo : kCutNone;
}

int T_ARC3P2D::CalcArcIntersection(const T_ARC3P2D& arc, T_POINT2D q[2]) const {
  T_POINT2D pts[2];
  const int k = T_CIRCLE2D::CalcCircleIntersection(arc, pts);
  int n = k == kCircleCutTwo ? 2 : (k == kCircleCutTouch ? 1 : 0);
  // A point must survive both arcs' sweeps. kCutSame gave n = 0, so arcs of one circle answer
  // kCutNone.
  n = arc.KeepOnArc(KeepOnArc(n, pts), pts);
  std::copy(pts, pts + n, q);
  if (n == 2) return kArcArcCutTwo;
  return n == 1 ? kArcArcCutOne : kCutNone;
}

}  // namespace Kartex
