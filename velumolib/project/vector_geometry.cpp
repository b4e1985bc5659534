// Geometric operations on one vector: every vertex has an image point and a
// world point, and a request says which of the two sets it transforms.
#include <algorithm>
#include <cmath>

#include "velumolib/project/vector.h"
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib {

using namespace VectorResult;

namespace VectorGeometry {

namespace {

void Add(T_POINT2D& p, const T_POINT2D& d) {
  p.x += d.x;
  p.y += d.y;
}

// Reflection across the line through a and b (a != b). A point on the line
// stays exactly where it is.
T_POINT2D Reflect(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double px = p.x - a.x, py = p.y - a.y;
  // A zero cross product puts p on the line. Returning p itself avoids the rounding that going
  // through t and the foot point could bring.
  if (dx * py - dy * px == 0.0) return p;
  // t places the foot of the perpendicular along a to b and is not held to 0..1, so the line has
  // no ends. For a (0,0), b (2,0) and p (3,1): t = 6 / 4 = 1.5, the foot is (3,0) and the result
  // is (3,-1).
  const double t = (px * dx + py * dy) / (dx * dx + dy * dy);
  const double fx = a.x + t * dx, fy = a.y + t * dy;
  return {2.0 * fx - p.x, 2.0 * fy - p.y};
}

// Compares exactly, with no tolerance: two points a hair apart still make an axis.
bool DefinesLine(const T_POINT2D* axis) {
  return axis[0].x != axis[1].x || axis[0].y != axis[1].y;
}

struct Window {
  double minX, minY, maxX, maxY;
  // By value: the points may sit misaligned in a packed record, where
  // std::min and std::max would bind references to them.
  Window(T_POINT2D a, T_POINT2D b) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    minX = std::min(ax, bx), minY = std::min(ay, by);
    maxX = std::max(ax, bx), maxY = std::max(ay, by);
  }
  bool Holds(const T_POINT2D& p) const {
    return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
  }
};

}  // namespace

// Turns a request into a call of the matching operation. A point set whose flag is off is passed
// as null: move and rotate can work with one set, while scale, mirror and stretch answer kBadArg
// unless both flags are set.
unsigned ApplyGeometricFx(VLS_VELUMOVECTOR& v, const VelumoVectorGFx* fx, bool* changed) {
  *changed = false;
  if (!fx || fx->Size < kVectorGFxSize) return kBadArg;
  const bool img = (fx->Flags & VGFX_IMAGEPTS) != 0;
  const bool wld = (fx->Flags & VGFX_WORLDPTS) != 0;
  // Takes p by reference so that the pointer leads into the request itself; the address of a
  // by-value parameter would dangle after the return.
  auto pick = [](bool on, const T_POINT2D& p) { return on ? &p : nullptr; };
  switch (fx->Operation) {
    case VGFX_MOVE:
      return ApplyDelta(v, pick(img, fx->Move.ImageDelta), pick(wld, fx->Move.WorldDelta), changed);
    case VGFX_SCALE:
      return ApplyScaling(v, pick(img, fx->Scale.ImageCentre), pick(wld, fx->Scale.WorldCentre),
                          &fx->Scale.Factors, changed);
    case VGFX_ROTATE:
      return ApplyRotation(v, pick(img, fx->Rotate.ImageCentre), pick(wld, fx->Rotate.WorldCentre),
                           fx->Rotate.Angle, changed);
    case VGFX_MIRROR:
      return ApplyMirror(v, img ? fx->Mirror.ImageAxis : nullptr,
                         wld ? fx->Mirror.WorldAxis : nullptr, changed);
    case VGFX_STRETCH:
      return ApplyStretch(v, pick(img, fx->Stretch.ImageCorner1),
                          pick(img, fx->Stretch.ImageCorner2), pick(img, fx->Stretch.ImageDelta),
                          pick(wld, fx->Stretch.WorldCorner1), pick(wld, fx->Stretch.WorldCorner2),
                          pick(wld, fx->Stretch.WorldDelta), changed);
    case VGFX_OFFSET:
      // A and C follow the image flag, B and D the world flag.
      return ApplyOffset(v, pick(img, fx->Offset.A), pick(wld, fx->Offset.B),
                         pick(img, fx->Offset.C), pick(wld, fx->Offset.D), fx->Offset.Mode, changed,
                         (fx->Flags & VGFX_OFFSETSIDE) != 0);
    default:
      return kBadArg;
  }
}

// Adds a separate delta to each point set given. *changed becomes true even for a zero delta or an
// empty vertex list.
unsigned ApplyDelta(VLS_VELUMOVECTOR& v, const T_POINT2D* image, const T_POINT2D* world,
                    bool* changed) {
  *changed = false;
  if (!image && !world) return kBadArg;
  for (VLS_VELUMOVECTORVERTEX& p : v.Vertices) {
    if (image) Add(p.ImagePt, *image);
    if (world) Add(p.WorldPt, *world);
  }
  *changed = true;
  return kOk;
}

unsigned ApplyScaling(VLS_VELUMOVECTOR& v, const T_POINT2D* imageCentre,
                      const T_POINT2D* worldCentre, const T_POINT2D* factors, bool* changed) {
  *changed = false;
  // Both centres and the factors are required, and this is settled before the first vertex is
  // touched, so a refused call leaves the vector as it was.
  if (!imageCentre || !worldCentre || !factors) return kBadArg;
  auto scale = [factors](T_POINT2D& p, const T_POINT2D& c) {
    // The centre stays fixed and x and y scale independently: with centre (2,2) and factors (3,1),
    // (4,5) goes to (8,5). A negative factor flips that axis about the centre.
    p.x = (p.x - c.x) * factors->x + c.x;
    p.y = (p.y - c.y) * factors->y + c.y;
  };
  for (VLS_VELUMOVECTORVERTEX& p : v.Vertices) {
    scale(p.ImagePt, *imageCentre);
    scale(p.WorldPt, *worldCentre);
  }
  *changed = true;
  return kOk;
}

unsigned ApplyRotation(VLS_VELUMOVECTOR& v, const T_POINT2D* imageCentre,
                       const T_POINT2D* worldCentre, double angle, bool* changed) {
  *changed = false;
  if (!imageCentre && !worldCentre) return kBadArg;
  const double c = std::cos(angle), s = std::sin(angle);
  auto rotate = [c, s](T_POINT2D& p, const T_POINT2D& o) {
    // Both differences are taken before p is written, because the new y needs the old x. A quarter
    // turn about (1,1) takes (3,1), with dx = 2 and dy = 0, to about (1,3).
    const double dx = p.x - o.x, dy = p.y - o.y;
    p.x = dx * c - dy * s + o.x;
    p.y = dy * c + dx * s + o.y;
  };
  for (VLS_VELUMOVECTORVERTEX& p : v.Vertices) {
    if (imageCentre) rotate(p.ImagePt, *imageCentre);
    if (worldCentre) rotate(p.WorldPt, *worldCentre);
  }
  *changed = true;
  return kOk;
}

unsigned ApplyMirror(VLS_VELUMOVECTOR& v, const T_POINT2D* imageAxis, const T_POINT2D* worldAxis,
                     bool* changed) {
  *changed = false;
  if (!imageAxis || !worldAxis) return kBadArg;
  // Two equal points give no direction. The call then succeeds but changes neither set, even if
  // the other axis is good, so image and world stay in step and *changed stays false.
  if (!DefinesLine(imageAxis) || !DefinesLine(worldAxis)) return kOk;
  for (VLS_VELUMOVECTORVERTEX& p : v.Vertices) {
    p.ImagePt = Reflect(p.ImagePt, imageAxis[0], imageAxis[1]);
    p.WorldPt = Reflect(p.WorldPt, worldAxis[0], worldAxis[1]);
  }
  *changed = true;
  return kOk;
}

unsigned ApplyStretch(VLS_VELUMOVECTOR& v, const T_POINT2D* imageCorner1,
                      const T_POINT2D* imageCorner2, const T_POINT2D* imageDelta,
                      const T_POINT2D* worldCorner1, const T_POINT2D* worldCorner2,
                      const T_POINT2D* worldDelta, bool* changed) {
  *changed = false;
  if (!imageCorner1 || !imageCorner2 || !imageDelta || !worldCorner1 || !worldCorner2 ||
      !worldDelta)
    return kBadArg;
  // Vertices are chosen by their image points only.
  const Window window(*imageCorner1, *imageCorner2);
  auto move = [&](VLS_VELUMOVECTORVERTEX& p) {
    Add(p.ImagePt, *imageDelta);
    Add(p.WorldPt, *worldDelta);
  };
  switch (v.Kind.Kind) {
    case VVK_XLINE:
      return kOk;
    // Moving just one of the points that define a circle would alter its radius, so the test over
    // the vertices is finished before the first of them moves.
    case VVK_CIRCLE:
      // A circle moves whole or not at all.
      if (!std::all_of(v.Vertices.begin(), v.Vertices.end(),
                       [&](const VLS_VELUMOVECTORVERTEX& p) { return window.Holds(p.ImagePt); }))
        return kOk;
      std::for_each(v.Vertices.begin(), v.Vertices.end(), move);
      *changed = true;
      return kOk;
    default:
      // Vertices outside stay put, so the figure is pulled out of shape: with window (0,0)-(10,10)
      // and image delta (5,0), (4,4) goes to (9,4) while (12,4) stays. With no vertex inside, the
      // answer is kOk and *changed stays false.
      for (VLS_VELUMOVECTORVERTEX& p : v.Vertices) {
        if (!window.Holds(p.ImagePt)) continue;
        move(p);
        *changed = true;
      }
      return kOk;
  }
}

}  // namespace VectorGeometry

// --- The vector object's forms.

unsigned IVelumoVectorImp::ApplyGeometricFx(const VelumoVectorGFx* fx) {
  // The request is checked before the record, so a bad request on a detached vector answers
  // kBadArg. The forms from ApplyDelta to ApplyOffset look at the record first and answer kNoData.
  if (!fx || fx->Size < kVectorGFxSize) return kBadArg;
  if (!Record()) return kNoData;
  bool changed = false;
  const unsigned r = VectorGeometry::ApplyGeometricFx(*Record(), fx, &changed);
  // Changed gets both the modified flag and the operation's own code; the forms up to ApplyOffset
  // end the same way.
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyDelta(const T_POINT2D* image, const T_POINT2D* world) {
  if (!Record()) return kNoData;
  bool changed = false;
  const unsigned r = VectorGeometry::ApplyDelta(*Record(), image, world, &changed);
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyScaling(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre,
                                        const T_POINT2D* factors) {
  if (!Record()) return kNoData;
  bool changed = false;
  const unsigned r =
      VectorGeometry::ApplyScaling(*Record(), imageCentre, worldCentre, factors, &changed);
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyRotation(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre,
                                         double angle) {
  if (!Record()) return kNoData;
  bool changed = false;
  const unsigned r =
      VectorGeometry::ApplyRotation(*Record(), imageCentre, worldCentre, angle, &changed);
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyMirror(const T_POINT2D* imageAxis, const T_POINT2D* worldAxis) {
  if (!Record()) return kNoData;
  bool changed = false;
  const unsigned r = VectorGeometry::ApplyMirror(*Record(), imageAxis, worldAxis, &changed);
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyStretch(const T_POINT2D* imageCorner1,
                                        const T_POINT2D* imageCorner2, const T_POINT2D* imageDelta,
                                        const T_POINT2D* worldCorner1,
                                        const T_POINT2D* worldCorner2,
                                        const T_POINT2D* worldDelta) {
  if (!Record()) return kNoData;
  bool changed = false;
  const unsigned r = VectorGeometry::ApplyStretch(*Record(), imageCorner1, imageCorner2, imageDelta,
                                                  worldCorner1, worldCorner2, worldDelta, &changed);
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, const T_POINT2D* c,
                                       const T_POINT2D* d, int mode) {
  if (!Record()) return kNoData;
  bool changed = false;
  // The side argument keeps its default of false here. An offset with a side point has to come as
  // a request with VGFX_OFFSETSIDE.
  const unsigned r = VectorGeometry::ApplyOffset(*Record(), a, b, c, d, mode, &changed);
  return Changed(changed, r);
}

unsigned IVelumoVectorImp::ApplyVertexChange(uint32_t index, const T_POINT2D* point) {
  if (!point) return kBadArg;
  VLS_VELUMOVECTOR* v = Record();
  if (!v) return kNoData;
  // Tested before the index, so for this kind even an index out of range answers kOk and nothing
  // is written.
  if (v->Kind.Kind == 17) return kOk;
  if (index >= v->Vertices.size()) return kBadArg;
  v->Vertices[index].ImagePt = *point;
  return Changed(true);
}

}  // namespace VelumoLib
