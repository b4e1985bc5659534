/*
 * Reduces a distance-or-point request to one signed distance and builds the parallel line at it;
 * failure comes back as false.
 */
#include "dravio/model/line_offset.h"

namespace Dravio {

bool OffsetDistance(const Kartex::T_LINE2D& line, const Kartex::T_POINT2D& a,
                    const Kartex::T_POINT2D& b, int bySide, double* d) {
  if (!line.IsValid()) return false;
  // With a.x = 5, a negative PointPos(b) gives -5; zero or more gives 5.
  if (bySide) {
    *d = line.PointPos(b) < 0 ? -a.x : a.x;
    return true;
  }
  return line.PtDistance(a, 3, d);
}

bool OffsetLine(const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& q, double d,
                Kartex::T_LINE2D* moved) {
  Kartex::T_LINE2D line;
  if (!line.From2P(p, q)) return false;
  Kartex::T_POINT2D m{0.5 * (p.x + q.x), 0.5 * (p.y + q.y)};
  // A copy, because line itself is still needed for the result.
  Kartex::T_LINE2D perpendicular = line;
  perpendicular.PerpendicularFromP(m);
  *moved = line;
  return moved->PerpendicularAtDistFromPL(m, perpendicular, d, nullptr);
}

}  // namespace Dravio
