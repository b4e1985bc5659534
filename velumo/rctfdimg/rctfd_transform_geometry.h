#pragma once
// The geometry of the selection transforms in drawing coordinates: one
// record per finished tool, applied to points (control points, measure
// ends) and handed to the vector library as its request.
#include "platform/kartex/types.h"
#include "velumolib/project/vector_gfx.h"

namespace velumo {

struct TRctfdTransform {
  enum class Kind { kMove, kMirror, kRotate, kScale, kStretch };
  Kind kind = Kind::kMove;
  // move: delta; mirror: the line a-b; rotate: centre a, angle; scale:
  // base a, factor; stretch: the window's corners a and b, then delta.
  Kartex::T_POINT2D a{0, 0}, b{0, 0}, delta{0, 0};
  double angle = 0.0;  // radians, counter-clockwise, y up
  double factor = 1.0;

  static TRctfdTransform Move(Kartex::T_POINT2D delta);
  static TRctfdTransform Mirror(Kartex::T_POINT2D a, Kartex::T_POINT2D b);
  static TRctfdTransform Rotate(Kartex::T_POINT2D centre, double angle);
  static TRctfdTransform Scale(Kartex::T_POINT2D base, double factor);
  static TRctfdTransform Stretch(Kartex::T_POINT2D c1, Kartex::T_POINT2D c2,
                                 Kartex::T_POINT2D delta);

  // Whether the point moves: a stretch moves only what lies in its window
  // (borders included); every other transform moves everything.
  bool Moves(const Kartex::T_POINT2D& p) const;
  Kartex::T_POINT2D Apply(const Kartex::T_POINT2D& p) const;
  // The vector library's request: the drawing arguments are this
  // transform's, the space arguments those of `space`, the same kind of
  // transform in space coordinates (the request has one turn: this one's).
  VelumoLib::VelumoVectorGFx Fx(const TRctfdTransform& space) const;
};

// The reflection of p in the line through a and b; p itself when the two
// coincide.
Kartex::T_POINT2D ReflectPointInLine(const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& a,
                                     const Kartex::T_POINT2D& b);
// Direction of v: atan2, with 0 for the zero vector.
double DirectionOf(const Kartex::T_POINT2D& v);
// The turn of an align: from the source pair's direction (p0 to p2) to the
// destination pair's (p1 to p3).
double AlignAngle(const Kartex::T_POINT2D& p0, const Kartex::T_POINT2D& p1,
                  const Kartex::T_POINT2D& p2, const Kartex::T_POINT2D& p3);

}  // namespace velumo
