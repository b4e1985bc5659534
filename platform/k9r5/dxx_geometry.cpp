/*
 * Finds the circular arc from one point through a second to a third, and gives it as centre and
 * angles, as a polyline bulge or as a run of points. The other two functions build on ArcThrough
 * and check its valid flag, falling back to a bulge of 0 or to the three points themselves.
 */
#include "platform/k9r5/dxx_geometry.h"

#include <algorithm>
#include <cmath>

namespace K9R5 {

namespace {
constexpr double kTwoPi = 6.283185307179586;

double Normalised(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}
}  // namespace

TArc3P ArcThrough(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& m,
                  const Kartex::T_POINT2D& b) {
  TArc3P arc;
  const double bx = m.x - a.x, by = m.y - a.y, cx = b.x - a.x, cy = b.y - a.y;
  // Twice the cross product of the sides from a; it nears 0 when the points lie on a line or two
  // coincide. The limit grows with the squared side lengths, so the test does not depend on the
  // drawing's scale, and the negated comparison also catches NaN.
  const double d = 2.0 * (bx * cy - by * cx);
  const double scale = std::fabs(bx * bx + by * by) + std::fabs(cx * cx + cy * cy);
  if (!(std::fabs(d) > 1e-12 * scale) || !std::isfinite(d)) return arc;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
  arc.cx = a.x + ux;
  arc.cy = a.y + uy;
  arc.radius = std::hypot(ux, uy);
  const double a0 = std::atan2(a.y - arc.cy, a.x - arc.cx);
  const double am = std::atan2(m.y - arc.cy, m.x - arc.cx);
  const double a1 = std::atan2(b.y - arc.cy, b.x - arc.cx);
  const double ccw = Normalised(a1 - a0);
  const bool throughCcw = Normalised(am - a0) < ccw;
  // The sweep is signed from a to b, while start and end are ordered counter-clockwise. For a
  // (1,0), m (0,1), b (-1,0) it is pi and the bulge tan(pi/4) = 1; with m at (0,-1) it is -pi,
  // start and end change places, and the bulge is -1.
  arc.sweep = throughCcw ? ccw : ccw - kTwoPi;
  arc.start = throughCcw ? a0 : a1;
  arc.end = throughCcw ? a1 : a0;
  arc.valid = std::isfinite(arc.radius);
  return arc;
}

double BulgeThrough(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& m,
                    const Kartex::T_POINT2D& b) {
  const TArc3P arc = ArcThrough(a, m, b);
  return arc.valid ? std::tan(arc.sweep / 4.0) : 0.0;
}

std::vector<Kartex::T_POINT3D> ArcPointsThrough(const Kartex::T_POINT3D& a,
                                                const Kartex::T_POINT3D& m,
                                                const Kartex::T_POINT3D& b, double step) {
  const TArc3P arc = ArcThrough({a.x, a.y}, {m.x, m.y}, {b.x, b.y});
  if (!arc.valid || !(step > 0)) return {a, m, b};
  const double from = std::atan2(a.y - arc.cy, a.x - arc.cx);
  const double toMid = std::atan2(m.y - arc.cy, m.x - arc.cx) - from;
  // The middle's angle from a, turned the way the arc runs.
  const double half = arc.sweep > 0 ? Normalised(toMid) : -Normalised(-toMid);
  std::vector<Kartex::T_POINT3D> out{a};
  auto run = [&](double a0, double a1, double z0, double z1, const Kartex::T_POINT3D& end) {
    // Equal steps no longer than `step` radians: a quarter turn at step 1 gives n = 2, so one
    // point between the ends. The end is pushed as given, free of rounding.
    const double n = std::max(1.0, std::ceil(std::fabs(a1 - a0) / step));
    for (double k = 1; k < n; ++k) {
      const double t = k / n, angle = from + a0 + (a1 - a0) * t;
      out.push_back({arc.cx + arc.radius * std::cos(angle), arc.cy + arc.radius * std::sin(angle),
                     z0 + (z1 - z0) * t});
    }
    out.push_back(end);
  };
  // Split at the middle point so that it is met exactly and Z runs straight on either side of it.
  run(0.0, half, a.z, m.z, m);
  run(half, arc.sweep, m.z, b.z, b);
  return out;
}

}  // namespace K9R5
