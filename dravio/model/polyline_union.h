#pragma once
// Joining an open polyline with a line or another polyline at the nearest
// pair of ends, keeping the chain continuous.
#include "dravio/model/entity_data.h"

namespace Dravio {

class ICADEntityLine;
class ICADEntityPolyline;

// Nearest pair of ends of two chains (first and last point each).
inline constexpr int CAD_UNION_FIRST_FIRST = 1;
inline constexpr int CAD_UNION_FIRST_LAST = 2;
inline constexpr int CAD_UNION_LAST_FIRST = 4;
inline constexpr int CAD_UNION_LAST_LAST = 8;

// a and b each point to two points: the first and last point of a chain.
// Ties go to the earlier pair in the order of the codes.
int SolveUnion(const T_POINT2D* a, const T_POINT2D* b);

// Add the line's points, or the other polyline's vertices, at the nearest
// end of poly; the other entity is only read. option is not used.
int UnionOfPolyWLine(ICADEntityPolyline* poly, ICADEntityLine* line, unsigned option);
int UnionOfPolyWPoly(ICADEntityPolyline* poly, ICADEntityPolyline* other, unsigned option);

}  // namespace Dravio
