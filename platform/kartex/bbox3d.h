#pragma once
// Axis-aligned 3D box with a valid mark, kept in entity headers (49 bytes).
#include <cstddef>

#include "platform/kartex/types.h"

namespace Kartex {

#pragma pack(push, 1)

struct T_BBOX3D {
  T_POINT3D min;
  T_POINT3D max;
  unsigned char valid;

  // An empty box holds no point: the first Add sets both corners.
  void Empty();
  void Init(const T_POINT3D& lo, const T_POINT3D& hi);
  void Add(const T_POINT3D& p);
  void Add(const T_POINT2D& p, double z) { Add(T_POINT3D{p.x, p.y, z}); }
  // Widen one axis by a value; with setValid the box is marked valid.
  void AddX(double x, bool setValid = false);
  void AddY(double y, bool setValid = false);
  void AddZ(double z, bool setValid = false);
  // False marks the box stale; the owner recomputes it.
  void SetValid(bool v) { valid = v ? 1 : 0; }
  bool IsValid() const { return valid != 0; }
  bool IsEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  const T_POINT3D& Min() const { return min; }
  const T_POINT3D& Max() const { return max; }
  // True when the boxes overlap in plan (x and y; touching counts). The
  // drawing is seen from above, so boxes at different heights still meet.
  bool IntersectsWith(const T_BBOX3D& other) const;
};

#pragma pack(pop)

static_assert(sizeof(T_BBOX3D) == 49);
static_assert(offsetof(T_BBOX3D, max) == 24 && offsetof(T_BBOX3D, valid) == 48);

}  // namespace Kartex
