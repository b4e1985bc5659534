#include "dravio/model/entity_square.h"

#include <cmath>
#include <numbers>

namespace Dravio {

bool ICADEntitySquareImp::DragSide(unsigned k, const T_POINT2D& pos, T_POINT2D* corners) const {
  T_POINT2D m = Centre();
  Kartex::T_LINE2D sides[4];
  T_POINT2D q = pos;
  // Each side in turn goes through q, and q turns a quarter about the
  // centre to the next side, so all four move by the same amount.
  double c = std::cos(std::numbers::pi / 2), s = std::sin(std::numbers::pi / 2);
  for (unsigned i = 0; i < 4; ++i) {
    unsigned n = (k + i) % 4;
    if (!sides[n].From2P(corners[n], corners[(n + 1) % 4])) return false;
    sides[n].ShiftToPt(q);
    plain::Rotate(q, m, c, s);
  }
  return CornersFromSides(sides, corners);
}

}  // namespace Dravio
