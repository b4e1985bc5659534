/*
 * Converts arcs between end points plus tangent, three points, bulge, and centre with radius and
 * angles. Both functions that yield a centre move from the chord's midpoint along its
 * perpendicular, then measure the end angles with AngleOf. Failure answers are returned before the
 * first output is written.
 */
#include "dravio/model/arc_bulge.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/kartex/circle2d.h"

namespace Dravio {

namespace {

// In [0, 2 pi): a tiny negative atan2 raised by 2 pi rounds to 2 pi itself.
double AngleOf(const T_POINT2D& p, const T_POINT2D& c) {
  double a = std::atan2(p.y - c.y, p.x - c.x);
  if (a < 0.0) a += Kartex::kTwoPi;
  return a < Kartex::kTwoPi ? a : 0.0;
}

}  // namespace

int TwoPtAndTanDir2Arc(const T_POINT2D* p1, const T_POINT2D* p2, double tangent, T_POINT2D* centre,
                       double* radius, double* startAngle, double* endAngle) {
  if (!p1 || !p2 || !centre || !radius || !startAngle || !endAngle) return 10;
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  const double len = std::hypot(dx, dy);
  if (len == 0.0) return -1;
  const double ux = dx / len, uy = dy / len, h = len / 2;
  const T_POINT2D m{(p1->x + p2->x) / 2, (p1->y + p2->y) / 2};
  const double c = std::cos(tangent), s = std::sin(tangent);
  // Rounding can push the cosine just past 1, which would make the square root below NaN.
  const double k = std::clamp(c * ux + s * uy, -1.0, 1.0);
  const double w = std::sqrt(1.0 - k * k);
  // A zero sine puts the centre infinitely far away, and t would divide by it.
  if (w == 0.0) return k > 0 ? -2 : -3;
  const double t = h * k / w;
  // Positive when the chord lies left of the tangent, so the arc turns counter-clockwise. From
  // (0,0) to (2,0) with tangent -pi/4, t is 1 and the centre is (1,1).
  const double side = c * uy - s * ux > 0 ? 1.0 : -1.0;
  const T_POINT2D ctr{m.x - side * uy * t, m.y + side * ux * t};
  double a0 = AngleOf(*p1, ctr), a1 = AngleOf(*p2, ctr);
  // A clockwise arc from p1 to p2 is the counter-clockwise one from p2 to p1.
  if (side < 0) std::swap(a0, a1);
  *centre = ctr;
  *radius = std::hypot(p1->x - ctr.x, p1->y - ctr.y);
  *startAngle = a0;
  *endAngle = a1;
  return 0;
}

int Arc2Bulge(const T_POINT2D* p1, const T_POINT2D* p2, const T_POINT2D* p3, double* bulge) {
  if (!p1 || !p2 || !p3 || !bulge) return 10;
  Kartex::T_ARC3P2D arc;
  if (!arc.From3P(*p1, *p3, *p2)) return -1;
  double sweep = arc.EndAngle() - arc.StartAngle();
  if (arc.Inverted()) sweep = -sweep;
  *bulge = std::tan(sweep / 4);
  return 0;
}

int Bulge2Arc(const T_POINT2D* p1, const T_POINT2D* p2, double bulge, T_POINT2D* centre,
              double* radius, double* startAngle, double* endAngle) {
  if (!p1 || !p2 || !centre || !radius || !startAngle || !endAngle) return 10;
  const double b = bulge;
  if (b == 0.0) return 1;
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  const double len = std::hypot(dx, dy);
  if (len == 0.0) return -1;
  const T_POINT2D m{(p1->x + p2->x) / 2, (p1->y + p2->y) / 2};
  const double r = std::fabs(len * (b + 1 / b) / 4);
  // At bulge 1 or -1 the difference is zero and may round below it, hence the max.
  const double h = std::sqrt(std::max(0.0, r * r - len * len / 4));
  const double k = h / len;
  // A counter-clockwise arc under a half circle has its centre left of the chord, and so does a
  // clockwise one over it. Bulge 0.5 from (0,0) to (2,0) gives r 1.25, h 0.75 and centre (1,0.75).
  const bool left = b < -1 || (b > 0 && b < 1);
  const T_POINT2D ctr =
      left ? T_POINT2D{m.x - k * dy, m.y + k * dx} : T_POINT2D{m.x + k * dy, m.y - k * dx};
  const double a1 = AngleOf(*p1, ctr), a2 = AngleOf(*p2, ctr);
  *centre = ctr;
  *radius = r;
  *startAngle = b < 0 ? a1 : a2;
  *endAngle = b < 0 ? a2 : a1;
  return 0;
}

}  // namespace Dravio
