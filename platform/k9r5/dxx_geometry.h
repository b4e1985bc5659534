#pragma once
// Circle arcs through three points, as DXF wants them: centre, radius and
// the counter-clockwise sweep, or the bulge of a polyline segment.
#include <vector>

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

// Points along the arc from a through m to b, at most `step` radians
// apart: a first, m among them, b last, each Z going evenly with the angle
// from a to m and from m to b. Three points on a line give a, m and b.
std::vector<Kartex::T_POINT3D> ArcPointsThrough(const Kartex::T_POINT3D& a,
                                                const Kartex::T_POINT3D& m,
                                                const Kartex::T_POINT3D& b, double step);

}  // namespace K9R5
