#pragma once
// Circle arcs through three points, as DXF wants them: centre, radius and
// the counter-clockwise sweep, or the bulge of a polyline segment.
#include "platform/kartex/types.h"

namespace K9R5 {

struct TArc3P {
  bool valid = false;  // false for three points on one line or coincident ones
  double cx = 0, cy = 0, radius = 0;
  // Angles in radians; the arc runs counter-clockwise from start to end.
  double start = 0, end = 0;
  // Signed sweep from the first point to the last through the middle one,
  // positive counter-clockwise.
  double sweep = 0;
};

TArc3P ArcThrough(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& m,
                  const Kartex::T_POINT2D& b);

// Bulge of the segment from a to b that bends through m: tan(sweep / 4),
// 0 for a straight segment.
double BulgeThrough(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& m,
                    const Kartex::T_POINT2D& b);

}  // namespace K9R5
