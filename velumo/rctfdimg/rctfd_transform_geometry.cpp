/*
 * Holds each selection transform as one record and puts it to two uses: Apply computes where a
 * point goes, and Fx fills the vector library's request from the same values. The factories set
 * the fields their kind needs and leave the rest at their defaults, so kind has to be consulted
 * before any other field. The free functions supply the reflection that Apply uses and the turn
 * that lines up two pairs of points.
 */
#include "velumo/rctfdimg/rctfd_transform_geometry.h"

#include <algorithm>
#include <cmath>

namespace velumo {

using Kartex::T_POINT2D;

TRctfdTransform TRctfdTransform::Move(T_POINT2D delta) {
  TRctfdTransform t;
  t.kind = Kind::kMove;
  t.delta = delta;
  return t;
}

TRctfdTransform TRctfdTransform::Mirror(T_POINT2D a, T_POINT2D b) {
  TRctfdTransform t;
  t.kind = Kind::kMirror;
  t.a = a;
  t.b = b;
  return t;
}

TRctfdTransform TRctfdTransform::Rotate(T_POINT2D centre, double angle) {
  TRctfdTransform t;
  t.kind = Kind::kRotate;
  t.a = centre;
  t.angle = angle;
  return t;
}

TRctfdTransform TRctfdTransform::Scale(T_POINT2D base, double factor) {
  TRctfdTransform t;
  t.kind = Kind::kScale;
  t.a = base;
  t.factor = factor;
  return t;
}

TRctfdTransform TRctfdTransform::Stretch(T_POINT2D c1, T_POINT2D c2, T_POINT2D delta) {
  TRctfdTransform t;
  t.kind = Kind::kStretch;
  t.a = c1;
  t.b = c2;
  t.delta = delta;
  return t;
}

bool TRctfdTransform::Moves(const T_POINT2D& p) const {
  if (kind != Kind::kStretch) return true;
  // Packed points: std::min and std::max would bind references to
  // misaligned doubles, so the values are copied out first.
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, px = p.x, py = p.y;
  // The corners may come in any order: (10, 0) and (2, 5) span x 2 to 10 and y 0 to 5.
  return px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
         py <= std::max(ay, by);
}

T_POINT2D TRctfdTransform::Apply(const T_POINT2D& p) const {
  switch (kind) {
    case Kind::kMove:
      return {p.x + delta.x, p.y + delta.y};
    case Kind::kMirror:
      return ReflectPointInLine(p, a, b);
    case Kind::kRotate: {
      const double c = std::cos(angle), s = std::sin(angle);
      const double dx = p.x - a.x, dy = p.y - a.y;
      // A quarter turn about (1, 1) takes (3, 1), with dx 2 and dy 0, to (1, 3).
      return {dx * c - dy * s + a.x, dx * s + dy * c + a.y};
    }
    case Kind::kScale:
      return {(p.x - a.x) * factor + a.x, (p.y - a.y) * factor + a.y};
    case Kind::kStretch:
      return Moves(p) ? T_POINT2D{p.x + delta.x, p.y + delta.y} : p;
  }
  return p;
}

// Only points and delta are read from space, so it must be of this record's kind; angle and factor
// come from this record.
VelumoLib::VelumoVectorGFx TRctfdTransform::Fx(const TRctfdTransform& space) const {
  VelumoLib::VelumoVectorGFx fx{};
  fx.Size = VelumoLib::kVectorGFxSize;
  fx.Flags = VelumoLib::VGFX_IMAGEPTS | VelumoLib::VGFX_WORLDPTS;
  switch (kind) {
    case Kind::kMove:
      fx.Operation = VelumoLib::VGFX_MOVE;
      fx.Move.ImageDelta = delta;
      fx.Move.WorldDelta = space.delta;
      break;
    case Kind::kMirror:
      fx.Operation = VelumoLib::VGFX_MIRROR;
      fx.Mirror.ImageAxis[0] = a;
      fx.Mirror.ImageAxis[1] = b;
      fx.Mirror.WorldAxis[0] = space.a;
      fx.Mirror.WorldAxis[1] = space.b;
      break;
    case Kind::kRotate:
      fx.Operation = VelumoLib::VGFX_ROTATE;
      fx.Rotate.ImageCentre = a;
      fx.Rotate.WorldCentre = space.a;
      fx.Rotate.Angle = angle;
      break;
    case Kind::kScale:
      fx.Operation = VelumoLib::VGFX_SCALE;
      fx.Scale.ImageCentre = a;
      fx.Scale.WorldCentre = space.a;
      fx.Scale.Factors = {factor, factor};
      break;
    case Kind::kStretch:
      fx.Operation = VelumoLib::VGFX_STRETCH;
      fx.Stretch.ImageCorner1 = a;
      fx.Stretch.ImageCorner2 = b;
      fx.Stretch.ImageDelta = delta;
      fx.Stretch.WorldCorner1 = space.a;
      fx.Stretch.WorldCorner2 = space.b;
      fx.Stretch.WorldDelta = space.delta;
      break;
  }
  return fx;
}

T_POINT2D ReflectPointInLine(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // The negated test also returns p for a NaN length, and keeps zero out of the division.
  if (!(len2 > 0.0)) return p;
  // The foot's position along a-b: for a (0, 0), b (4, 0) and p (1, 3), t is 0.25, the foot (1, 0)
  // and the result (1, -3).
  const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  const T_POINT2D foot{a.x + t * dx, a.y + t * dy};
  return {2.0 * foot.x - p.x, 2.0 * foot.y - p.y};
}

double DirectionOf(const T_POINT2D& v) {
  // Without this, atan2 would give pi for a zero y and a negative zero x.
  if (v.x == 0.0 && v.y == 0.0) return 0.0;
  return std::atan2(v.y, v.x);
}

double AlignAngle(const T_POINT2D& p0, const T_POINT2D& p1, const T_POINT2D& p2,
                  const T_POINT2D& p3) {
  const double destination = DirectionOf({p1.x - p3.x, p1.y - p3.y});
  const double source = DirectionOf({p0.x - p2.x, p0.y - p2.y});
  // Both directions run backwards, which cancels out. The result is not reduced: a source along +x
  // and a destination along +y give -pi/2 - pi, the same turn as pi/2.
  return destination - source;
}

}  // namespace velumo
