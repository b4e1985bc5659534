#pragma once
// Geometry steps shared by the entity kinds, built on the geometry kernel.
#include "platform/kartex/types.h"

namespace Dravio {

// Mirrors p in place across the line through a and b: 2 when a and b do
// not make a line, else 0. A point on the line stays where it is.
int MirrorPtAcrossLine(const Kartex::T_POINT2D* a, const Kartex::T_POINT2D* b,
                       Kartex::T_POINT2D* p);

// Rotates p in place about centre by angle (radians, counter-clockwise).
void RotatePt(Kartex::T_POINT2D* p, const Kartex::T_POINT2D& centre, double angle);

}  // namespace Dravio
