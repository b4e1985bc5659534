#pragma once
// Sezior: shapes (open or closed polylines) and their splitting by the
// infinite line through two points. A shape is a handle owned by whoever
// allocated it, except the shapes of a set, which the set owns.
//
// Splitting rules:
// - An open shape is cut at every point where it passes from one side of
//   the line to the other: inside a segment, or at a vertex (or a run of
//   vertices) lying on the line between the two sides. A shape that only
//   touches the line is not cut there.
// - A closed shape (simple polygon, convex or not) is cut into the pieces
//   on each side: its crossings are sorted along the line and taken in
//   pairs as the spans the line runs inside it. A vertex lying on the line
//   counts as lying on its left side (seen from the first point towards the
//   second); pieces without area are dropped.
// - Pieces keep the shape's direction; their vertices carry z and the tag
//   of the vertex they start from, a crossing the z interpolated along its
//   segment.
#include <cstdint>

namespace Sezior {

struct SEZR_POINT {
  double x;
  double y;
  double z;
  std::uint32_t tag;
};

struct SezrShape;
struct SezrShapeSet;
using SEZR_SHAPE = SezrShape*;
using SEZR_SHAPESET = SezrShapeSet*;

// Flag 1: the shape is closed.
inline constexpr std::uint32_t SEZR_SHP_CLOSED = 1;

// Results.
inline constexpr int SEZR_OK = 0;
inline constexpr int SEZR_NOT_CUT = 1;    // the line does not cut the shape
inline constexpr int SEZR_BAD_SHAPE = 2;  // too few points, a zero ray, a bad crossing count
inline constexpr int SEZR_BAD_ARG = 10;

// A new empty shape into *shape; flags and capacity are hints.
int SezrShpAlloc(SEZR_SHAPE* shape, std::uint32_t flags, std::uint32_t capacity);
int SezrShpFree(SEZR_SHAPE shape);
// flags = (flags & ~mask) | (value & mask).
int SezrShpModifyFlags(SEZR_SHAPE shape, std::uint32_t mask, std::uint32_t value);
// 0 when every flag of `flags` is set, 1 otherwise.
int SezrShpCheckFlags(SEZR_SHAPE shape, std::uint32_t flags);
int SezrShpAddVtx(SEZR_SHAPE shape, const SEZR_POINT* point, std::uint32_t reserved1,
                  std::uint32_t reserved2);
int SezrShpGetSize(SEZR_SHAPE shape, std::uint32_t* count);
int SezrShpGetVtx(SEZR_SHAPE shape, std::uint32_t index, SEZR_POINT* point, std::uint32_t reserved);
// The pieces of the shape cut by the line through a and b (closed: 1 to
// treat the shape as a polygon). SEZR_NOT_CUT leaves *set null.
int SezrShpSplitByRay(SEZR_SHAPE shape, const SEZR_POINT* a, const SEZR_POINT* b,
                      std::uint32_t closed, SEZR_SHAPESET* set);
int SezrShpSetGetSize(SEZR_SHAPESET set, std::uint32_t* count);
// The set keeps the shape; it lives until the set is freed.
int SezrShpSetGetShape(SEZR_SHAPESET set, std::uint32_t index, SEZR_SHAPE* shape,
                       std::uint32_t reserved);
int SezrShpSetFree(SEZR_SHAPESET set);

}  // namespace Sezior
