#pragma once
// Small point, segment and line tests of the snapper, the hit tests and the
// polyline edits. Distances are squared unless named otherwise.
#include "platform/kartex/types.h"

namespace Kartex {

// True when p's squared distance to segment ab (ends included) is below the
// limit: strictly, so that a search narrowing the limit keeps the earlier of
// two equally near segments. Non-null outputs get the squared distances to
// the segment, to a and to b, whatever the answer. A zero-length segment is
// its point.
bool snapUtChkP2SegDist2(double limit, const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b,
                         double* dSeg, double* dA, double* dB);
// Squared distance from p to the infinite line ab; to a when a equals b.
double snapUtP2LinDist2(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b);

// True when a1a2 crosses b1b2 at a single point: Ln names an infinite line,
// Seg a segment (ends included), the first name for a, the second for b.
// Parallel, coincident and zero-length inputs answer false. q gets the
// crossing, d2 its squared distance to ref; each may be null.
bool snapUtLnLnIntersect(const T_POINT2D& a1, const T_POINT2D& a2, const T_POINT2D& b1,
                         const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2);
bool snapUtLnSegIntersect(const T_POINT2D& a1, const T_POINT2D& a2, const T_POINT2D& b1,
                          const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2);
bool snapUtSegSegIntersect(const T_POINT2D& a1, const T_POINT2D& a2, const T_POINT2D& b1,
                           const T_POINT2D& b2, T_POINT2D* q, const T_POINT2D* ref, double* d2);

// Flag of CheckSegSwaps: a result collapsing onto b counts as a swap.
inline constexpr unsigned kSwapCountCollapse = 0x1;

// True when moving end a of segment ab to c turns the segment around: c
// lies on the other side of b than a (along ab).
bool CheckSegSwaps(const T_POINT2D& a, const T_POINT2D& b, const T_POINT2D& c, unsigned flags);

// Z at p (on segment ab or near it) linear in the distance along ab: p's
// foot splits the segment in proportion to length, not squared length.
double InterpolateZ(const T_POINT3D& a, const T_POINT3D& b, const T_POINT2D& p);

}  // namespace Kartex
