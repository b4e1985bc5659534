#pragma once
// Circles and three-point arcs.
//
// Intersection answers (the points go to q, an array of two):
//   circle-line:   0 none, 1 touching (q[0]), 2 two points;
//   circle-circle: 0 none, 1 the same circle or an invalid one, 2 touching
//                  (q[0]), 3 two points;
//   arc-line:      below 2 none, 2 two points on the arc, 3 one (q[0]);
//   arc-circle:    as circle-circle, plus 4: one of two crossings lies on
//                  the arc (q[0]); a crossing off the arc is dropped;
//   arc-arc:       below 3 none, 3 two points on both arcs, 4 one (q[0]).
#include "platform/kartex/types.h"

namespace Kartex {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// Codes of the intersection answers above.
inline constexpr int kCutNone = 0;
inline constexpr int kCutSame = 1;
inline constexpr int kLineCutTouch = 1;
inline constexpr int kLineCutTwo = 2;
inline constexpr int kCircleCutTouch = 2;
inline constexpr int kCircleCutTwo = 3;
inline constexpr int kArcCutOneOfTwo = 4;
inline constexpr int kArcLineCutTwo = 2;
inline constexpr int kArcLineCutOne = 3;
inline constexpr int kArcArcCutTwo = 3;
inline constexpr int kArcArcCutOne = 4;

class T_CIRCLE2D {
 public:
  T_CIRCLE2D() = default;
  T_CIRCLE2D(double cx, double cy, double r) { FromCR({cx, cy}, r); }
  T_CIRCLE2D(double x1, double y1, double x2, double y2, double x3, double y3) {
    From3P({x1, y1}, {x2, y2}, {x3, y3});
  }
  explicit T_CIRCLE2D(const T_POINT2D pts[3]) { From3P(pts[0], pts[1], pts[2]); }

  // Valid for a finite centre and a radius above 0.
  bool FromCR(const T_POINT2D& centre, double radius);
  // The circle through three points; invalid when they are collinear or two
  // of them coincide. One exception keeps opened circles usable: arc records
  // hold (start, end, between), and a whole circle opened at a point has
  // start == end, so p1 == p2 with a distinct p3 gives the circle whose
  // diameter runs from p1 to p3.
  bool From3P(const T_POINT2D& p1, const T_POINT2D& p2, const T_POINT2D& p3);
  bool From3P(const T_POINT2D pts[3]) { return From3P(pts[0], pts[1], pts[2]); }

  bool IsValid() const { return valid_; }
  const T_POINT2D& Centre() const { return centre_; }
  double Radius() const { return radius_; }

  // The crossings with the infinite line through a and b.
  int CalcLineIntersection(const T_POINT2D& a, const T_POINT2D& b, T_POINT2D q[2]) const;
  int CalcCircleIntersection(const T_CIRCLE2D& other, T_POINT2D q[2]) const;

 protected:
  // The circle through three distinct, non-collinear points.
  bool FromDistinct3P(const T_POINT2D& p1, const T_POINT2D& p2, const T_POINT2D& p3);

  T_POINT2D centre_{0.0, 0.0};
  double radius_ = 0.0;
  bool valid_ = false;
};

// An arc from its start through a point on it to its end. The angles give
// the counter-clockwise sweep covering the arc: start angle in [0, 2 pi),
// end angle above it by at most 2 pi. When the points run clockwise the arc
// is Inverted and the sweep runs from the end point to the start point. A
// start equal to the end with a distinct middle point is the full circle
// opened at the start.
class T_ARC3P2D : public T_CIRCLE2D {
 public:
  T_ARC3P2D() = default;
  T_ARC3P2D(const T_POINT2D& start, const T_POINT2D& mid, const T_POINT2D& end) {
    From3P(start, mid, end);
  }
  T_ARC3P2D(double x1, double y1, double x2, double y2, double x3, double y3) {
    From3P({x1, y1}, {x2, y2}, {x3, y3});
  }

  bool From3P(const T_POINT2D& start, const T_POINT2D& mid, const T_POINT2D& end);

  double StartAngle() const { return startAngle_; }
  double EndAngle() const { return endAngle_; }
  bool Inverted() const { return inverted_; }
  bool IsFullCircle() const { return full_; }

  double CalcLength() const;
  // The smallest axis-aligned box holding the arc: its ends and every
  // quadrant point its sweep passes. False for an invalid arc.
  bool CalcExtents(T_POINT2D* lo, T_POINT2D* hi) const;
  // The angle of p about the centre in [start angle, start angle + 2 pi),
  // so an angle on the arc never falls below the start angle.
  double CalcPtAngle(const T_POINT2D& p) const;
  // How far p lies along the arc from its start point, and before its end
  // point, as angles in the arc's own running direction (clockwise for an
  // Inverted arc). For a point on the arc both are in [0, sweep] and add up
  // to the sweep, also across angle 0.
  double CalcAngleFromStart(const T_POINT2D& p) const;
  double CalcAngleToEnd(const T_POINT2D& p) const;
  // Non-zero when p lies on the arc (radial tolerance relative to the
  // radius, ends included).
  int IsPtOnArc(const T_POINT2D& p) const;

  int CalcLineIntersection(const T_POINT2D& a, const T_POINT2D& b, T_POINT2D q[2]) const;
  int CalcCircleIntersection(const T_CIRCLE2D& circle, T_POINT2D q[2]) const;
  int CalcArcIntersection(const T_ARC3P2D& arc, T_POINT2D q[2]) const;

 private:
  // True when a point known to be on the circle lies within the sweep.
  bool AngleOnArc(const T_POINT2D& p) const;
  // Keeps the points of q[0..n) on this arc, in order; answers how many.
  int KeepOnArc(int n, T_POINT2D q[2]) const;

  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
  bool inverted_ = false;
  bool full_ = false;
};

}  // namespace Kartex
