#pragma once
// Infinite 2D line: a point on it, a unit direction and the normalised
// equation a x + b y + c = 0. The equation is the signed distance: a point
// left of the direction (first point toward second) is positive.
#include "platform/kartex/types.h"

namespace Kartex {

// Flags of PtDistance and ProjectPoint.
inline constexpr unsigned kLinePerpendicular = 0x1;  // distance measured square to the line
inline constexpr unsigned kLineSigned = 0x2;         // keep the side's sign
inline constexpr unsigned kLineAbsolute = 0x8;       // plain distance, sign dropped

// Answers of Intersect.
inline constexpr int kLinesCross = 0;
inline constexpr int kLinesParallel = 1;
inline constexpr int kLinesCoincident = 2;
inline constexpr int kLinesInvalid = 3;

class T_LINE2D {
 public:
  T_LINE2D() = default;
  T_LINE2D(const T_POINT2D& p1, const T_POINT2D& p2) { From2P(p1, p2); }

  // False (and an empty line, all coefficients 0) when the points coincide.
  bool From2P(const T_POINT2D& p1, const T_POINT2D& p2);
  // A line through p with the given direction; false for a zero direction.
  bool FromPD(const T_POINT2D& p, const T_POINT2D& direction);

  bool IsValid() const { return valid_; }
  double a() const { return a_; }
  double b() const { return b_; }
  double c() const { return c_; }
  const T_POINT2D& Origin() const { return origin_; }
  const T_POINT2D& Direction() const { return dir_; }

  // Distance of p into d. Flags 3: signed by side; 11: plain distance.
  // False for an empty line or without kLinePerpendicular.
  bool PtDistance(const T_POINT2D& p, unsigned flags, long double* d) const;
  bool PtDistance(const T_POINT2D& p, unsigned flags, double* d) const;
  // -1 right of the direction, 0 on the line, +1 left.
  int PointPos(const T_POINT2D& p) const;
  // Replaces p by its perpendicular foot; false for an empty line.
  bool ProjectPoint(T_POINT2D* p, unsigned flags = 3) const;

  // kLinesCross and the crossing in q (may be null), else why not.
  int Intersect(const T_LINE2D& other, T_POINT2D* q) const;
  // The same with the line through p1 and p2.
  int Intersect(const T_POINT2D& p1, const T_POINT2D& p2, T_POINT2D* q) const;

  // Reshapes: the perpendicular through p (direction turned a quarter
  // counter-clockwise, so it points to the positive side).
  bool PerpendicularFromP(const T_POINT2D& p);
  // The perpendicular bisector of ab (direction: ab turned a quarter
  // counter-clockwise).
  bool AxisFrom2P(const T_POINT2D& a, const T_POINT2D& b);
  // The parallel through p, same direction.
  bool ShiftToPt(const T_POINT2D& p);
  // The perpendicular of l through the point at signed distance d from p
  // along l; its direction is l's turned a quarter clockwise, so applied to
  // the perpendicular of a line it gives the parallel of that line with the
  // same direction. q (may be null) receives that point.
  bool PerpendicularAtDistFromPL(const T_POINT2D& p, const T_LINE2D& l, double d, T_POINT2D* q);
  // The point at signed distance d from p along the direction.
  bool PtFromDelta(const T_POINT2D& p, double d, T_POINT2D* q) const;

 private:
  void Clear();
  void SetFrom(const T_POINT2D& p, double ux, double uy);

  T_POINT2D origin_{0.0, 0.0};
  T_POINT2D dir_{0.0, 0.0};
  double a_ = 0.0;
  double b_ = 0.0;
  double c_ = 0.0;
  bool valid_ = false;
};

}  // namespace Kartex
