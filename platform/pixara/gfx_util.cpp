/*
 * Rotates plane points by applying cosine and sine to their offset from the centre.
 */
#include "platform/pixara/gfx_util.h"

#include <cmath>

namespace Pixara {

void gfxuSimpleRot(Kartex::T_POINT2D& p, const Kartex::T_POINT2D& centre, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Both offsets are taken before p changes, since each new coordinate needs both.
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  p = {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

void gfxuSimpleRot(Kartex::T_POINT2D& p, double angle) {
  gfxuSimpleRot(p, {0.0, 0.0}, angle);
}

}  // namespace Pixara
