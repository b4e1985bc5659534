#pragma once
// Angles in radians.
#include "platform/kartex/types.h"

namespace Varix {

// The same direction in [0, 2 pi). A value that is not finite comes back
// as NaN.
double aeClampTo2PI(double angle);

// Azimuth of the segment from a to b: the angle from the +y axis turning
// toward +x, in [0, 2 pi) (b straight above a is 0, straight right pi / 2).
// Coincident points answer 0.
double aeCalcAzimut(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b);

// The azimuth of a direction given as a mathematical angle (from +x,
// counter-clockwise): pi / 2 - angle, in [0, 2 pi).
double aeAngle2Azimuth(double angle);

}  // namespace Varix
