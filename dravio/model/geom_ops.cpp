#include "dravio/model/geom_ops.h"

#include "platform/kartex/line2d.h"
#include "platform/pixara/gfx_util.h"

namespace Dravio {

int MirrorPtAcrossLine(const Kartex::T_POINT2D* a, const Kartex::T_POINT2D* b,
                       Kartex::T_POINT2D* p) {
  if (a == nullptr || b == nullptr || p == nullptr) return 10;
  Kartex::T_LINE2D line;
  if (!line.From2P(*a, *b)) return 2;
  double d = 0.0;
  line.PtDistance(*p, Kartex::kLinePerpendicular | Kartex::kLineSigned, &d);
  line.ProjectPoint(p, 3);
  if (d != 0.0) {
    // The perpendicular through the foot points to the positive side, so
    // -d along it lands on the other side at the same distance.
    const Kartex::T_POINT2D foot = *p;
    line.PerpendicularFromP(foot);
    line.PtFromDelta(foot, -d, p);
  }
  return 0;
}

void RotatePt(Kartex::T_POINT2D* p, const Kartex::T_POINT2D& centre, double angle) {
  if (p != nullptr) Pixara::gfxuSimpleRot(*p, centre, angle);
}

}  // namespace Dravio
