#pragma once
// Small plane helpers shared by the image windows' feedback and tools.
#include "platform/kartex/types.h"

namespace velumo {

// Reflects p about the line through a and b; false (p unchanged) when a and
// b coincide. A point on the line stays.
bool ProjectPointOnLine(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b,
                        Kartex::T_POINT2D& p);
// True when p lies in the box spanned by a and b, edges included.
bool PointInBox2D(const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& a,
                  const Kartex::T_POINT2D& b);

}  // namespace velumo
