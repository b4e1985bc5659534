#pragma once
// Parallel offsets of the line through two points, shared by the kinds
// that offset straight sides.
#include <vector>

#include "platform/kartex/line2d.h"
#include "platform/kartex/types.h"

namespace Dravio {

// The signed offset distance: with bySide, a.x is the distance and b a
// point on the side to move to; otherwise a is a point the moved line must
// pass through. False when the line is not valid.
bool OffsetDistance(const Kartex::T_LINE2D& line, const Kartex::T_POINT2D& a,
                    const Kartex::T_POINT2D& b, int bySide, double* d);

// The parallel of the line through p and q at signed distance d, built
// about their midpoint (positive: to the left of p toward q). False when p
// and q coincide.
bool OffsetLine(const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& q, double d,
                Kartex::T_LINE2D* moved);

// The polyline's offset of a chain of vertices (closed: the last joins the
// first): every side moves parallel to itself and the vertices are rebuilt
// from the moved sides; through a point, repeated until the chain passes
// through it. 0, or 2 for a side of zero length (the chain is then kept).
int OffsetVertexChain(std::vector<Kartex::T_POINT2D>& pts, bool closed, const Kartex::T_POINT2D& a,
                      const Kartex::T_POINT2D& b, int bySide);

}  // namespace Dravio
