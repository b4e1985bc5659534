#include "platform/kartex/clipper2d.h"

#include <algorithm>
#include <cmath>

namespace Kartex {

T_CLIPPER2D::T_CLIPPER2D(const T_POINT2D& c1, const T_POINT2D& c2)
    : lo_{std::min(c1.x, c2.x), std::min(c1.y, c2.y)},
      hi_{std::max(c1.x, c2.x), std::max(c1.y, c2.y)} {}

bool T_CLIPPER2D::ClipLine(const T_POINT2D& a, const T_POINT2D& b, T_POINT2D* a2,
                           T_POINT2D* b2) const {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
    return false;
  // Liang-Barsky: narrow the parameter range [t0, t1] edge by edge.
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - lo_.x, hi_.x - a.x, a.y - lo_.y, hi_.y - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;  // parallel to this edge and outside it
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // Rounding may put a computed end a hair outside: keep it on the border.
  auto at = [&](double t, const T_POINT2D& end) -> T_POINT2D {
    if (t == 0.0 || t == 1.0) return end;
    const double x = a.x + t * dx, y = a.y + t * dy;
    const double loX = lo_.x, hiX = hi_.x, loY = lo_.y, hiY = hi_.y;
    return {std::clamp(x, loX, hiX), std::clamp(y, loY, hiY)};
  };
  const T_POINT2D ca = at(t0, a);
  const T_POINT2D cb = at(t1, b);
  if (a2 != nullptr) *a2 = ca;
  if (b2 != nullptr) *b2 = cb;
  return true;
}

}  // namespace Kartex
