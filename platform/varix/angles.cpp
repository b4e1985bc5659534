#include "platform/varix/angles.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace Varix {

double aeClampTo2PI(double angle) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  if (!std::isfinite(angle)) return std::numeric_limits<double>::quiet_NaN();
  double r = std::fmod(angle, kTwoPi);
  if (r < 0) r += kTwoPi;
  // A tiny negative angle rounds up to exactly 2 pi above.
  return r >= kTwoPi ? 0.0 : r;
}

double aeCalcAzimut(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b) {
  return aeClampTo2PI(std::atan2(b.x - a.x, b.y - a.y));
}

double aeAngle2Azimuth(double angle) {
  return aeClampTo2PI(std::numbers::pi / 2 - angle);
}

}  // namespace Varix
