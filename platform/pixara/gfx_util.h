#pragma once
// Small plane helpers of the graphics model.
#include "platform/kartex/types.h"

namespace Pixara {

// Rotates p in place by angle (radians, counter-clockwise) about centre.
void gfxuSimpleRot(Kartex::T_POINT2D& p, const Kartex::T_POINT2D& centre, double angle);
// The same about the origin.
void gfxuSimpleRot(Kartex::T_POINT2D& p, double angle);

}  // namespace Pixara
