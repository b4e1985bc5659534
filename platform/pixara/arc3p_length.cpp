/*
 * Multiplies the radius of the circle through the points by the angle swept from p0 past p1 to p2,
 * and falls back to the straight path where no usable circle results.
 */
#include "platform/pixara/arc3p_length.h"

#include <cmath>
#include <numbers>

namespace Pixara {

double gfxuCalcArc3PLength(const Kartex::T_POINT2D& p0, const Kartex::T_POINT2D& p1,
                           const Kartex::T_POINT2D& p2) {
  // Relative to p0, for precision far from the origin.
  const double bx = p1.x - p0.x, by = p1.y - p0.y, cx = p2.x - p0.x, cy = p2.y - p0.y;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double path = std::sqrt(b2) + std::hypot(p2.x - p1.x, p2.y - p1.y);
  const double cross = bx * cy - by * cx;
  // The limit scales with both lengths, so the test does not depend on the drawing's units; in its
  // negated form it also sends NaN to the path.
  if (!(std::fabs(cross) > 1e-12 * std::sqrt(b2 * c2))) return path;
  const double d = 2 * cross;
  const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
  const double r = std::hypot(ux, uy);
  constexpr double kTurn = 2 * std::numbers::pi;
  auto angle = [&](double x, double y) { return std::atan2(y - uy, x - ux); };
  const double a0 = angle(0, 0), a1 = angle(bx, by), a2 = angle(cx, cy);
  // The added turns keep fmod's operand positive, giving angles counted counter-clockwise from p0.
  const double to2 = std::fmod(a2 - a0 + 2 * kTurn, kTurn);
  const double to1 = std::fmod(a1 - a0 + 2 * kTurn, kTurn);
  // Counter-clockwise from p0 when that way passes p1, else clockwise.
  const double sweep = to1 <= to2 ? to2 : kTurn - to2;
  return std::isfinite(r * sweep) ? r * sweep : path;
}

}  // namespace Pixara
