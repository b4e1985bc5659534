#include "velumo/imagewin/view_geometry.h"

#include <algorithm>

namespace velumo {

bool ProjectPointOnLine(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b,
                        Kartex::T_POINT2D& p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (!(len2 > 0)) return false;
  const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  const double fx = a.x + t * dx, fy = a.y + t * dy;  // foot on the line
  p = {2 * fx - p.x, 2 * fy - p.y};
  return true;
}

bool PointInBox2D(const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& a,
                  const Kartex::T_POINT2D& b) {
  // Packed points: std::min and std::max would bind references to
  // misaligned doubles, so the values are copied out first.
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, px = p.x, py = p.y;
  return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
         py <= std::max(ay, by);
}

}  // namespace velumo
