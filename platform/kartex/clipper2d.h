#pragma once
// Clips segments to an axis-aligned rectangle (borders belong to it).
#include "platform/kartex/types.h"

namespace Kartex {

class T_CLIPPER2D {
 public:
  // Any two opposite corners.
  T_CLIPPER2D(const T_POINT2D& c1, const T_POINT2D& c2);

  // True when part of ab lies inside; a2 and b2 then get that part, in the
  // direction of ab. False leaves them untouched.
  bool ClipLine(const T_POINT2D& a, const T_POINT2D& b, T_POINT2D* a2, T_POINT2D* b2) const;

 private:
  T_POINT2D lo_;
  T_POINT2D hi_;
};

}  // namespace Kartex
