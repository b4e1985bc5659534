#pragma once
// Conversions between the ways of giving an arc between two points: its
// start tangent direction, three points, or a bulge (the tangent of a
// quarter of the included angle, signed by the arc's direction, as in
// polyline vertex bulges).
//
// Angles are radians, counter-clockwise from the positive x axis; output
// angles lie in [0, 2 pi). The two functions that give angles do not share
// a running direction:
//  - TwoPtAndTanDir2Arc: the arc runs counter-clockwise from startAngle to
//    endAngle, whichever way it leaves p1;
//  - Bulge2Arc: the arc runs clockwise from startAngle to endAngle. For a
//    negative bulge startAngle is p1's angle and endAngle p2's; for a
//    positive bulge (the arc runs counter-clockwise from p1 to p2) they are
//    exchanged. Bulge 1 from (0,0) to (2,0) gives 0 and pi: the lower half
//    circle, read clockwise from startAngle to endAngle.
//
// Answers: 0 done; 1 (Bulge2Arc) a bulge of 0, a straight segment; -1 the
// end points coincide (Arc2Bulge: the three points make no arc); -2 / -3
// (TwoPtAndTanDir2Arc) the tangent points along / against the chord. On a
// non-zero answer nothing is written.
#include "dravio/model/entity_data.h"

namespace Dravio {

int TwoPtAndTanDir2Arc(const T_POINT2D* p1, const T_POINT2D* p2, double tangent, T_POINT2D* centre,
                       double* radius, double* startAngle, double* endAngle);
// p3 is a point of the arc between p1 and p2.
int Arc2Bulge(const T_POINT2D* p1, const T_POINT2D* p2, const T_POINT2D* p3, double* bulge);
int Bulge2Arc(const T_POINT2D* p1, const T_POINT2D* p2, double bulge, T_POINT2D* centre,
              double* radius, double* startAngle, double* endAngle);

}  // namespace Dravio
