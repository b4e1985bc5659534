#pragma once
// Small plane helpers shared by the image windows' feedback and tools.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/kartex/types.h"

namespace velumo {

// Reflects p about the line through a and b; false (p unchanged) when a and
// b coincide. A point on the line stays.
bool ProjectPointOnLine(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b,
                        Kartex::T_POINT2D& p);
// True when p lies in the box spanned by a and b, edges included.
bool PointInBox2D(const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& a,
                  const Kartex::T_POINT2D& b);

// A device coordinate as the display list records it: truncated toward
// zero, within +/-2^29 so that far-off or huge values cannot overflow the
// conversion; not a number gives 0.
inline std::int32_t DevicePixel(double v) {
  constexpr double kLimit = double(1 << 29);
  return std::isnan(v) ? 0 : std::int32_t(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace velumo
