#pragma once
#include "platform/kartex/types.h"

namespace Pixara {

// Length of the circular arc from p0 through p1 to p2. Three points on one
// line (or coincident ones) give the length of the path p0-p1-p2.
double gfxuCalcArc3PLength(const Kartex::T_POINT2D& p0, const Kartex::T_POINT2D& p1,
                           const Kartex::T_POINT2D& p2);

}  // namespace Pixara
