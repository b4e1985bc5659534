#pragma once
// Plain geometry values shared by every library. Layouts are fixed: they
// are copied byte for byte into records, streams and the clipboard.
#include <cstddef>
#include <cstdint>

namespace Kartex {

#pragma pack(push, 1)

struct T_POINT2D {
  double x;
  double y;
};

struct T_POINT3D {
  double x;
  double y;
  double z;
};

// Two corners in world or drawing units.
struct T_RECT2D {
  double left;
  double top;
  double right;
  double bottom;
};

// Pixel rectangle (columns, rows).
struct T_IRECT2D {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

#pragma pack(pop)

static_assert(sizeof(T_POINT2D) == 16 && offsetof(T_POINT2D, y) == 8);
static_assert(sizeof(T_POINT3D) == 24 && offsetof(T_POINT3D, z) == 16);
static_assert(sizeof(T_RECT2D) == 32 && offsetof(T_RECT2D, right) == 16);
static_assert(sizeof(T_IRECT2D) == 16 && offsetof(T_IRECT2D, bottom) == 12);

}  // namespace Kartex
