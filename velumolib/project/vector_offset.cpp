// Offset of a vector: a parallel copy at a distance or through a point.
// Image points and world points are offset separately, each with its own
// distance, in one pass.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vector_record.h"

namespace VelumoLib::VectorGeometry {

using namespace VectorResult;
using Kartex::T_LINE2D;

namespace {

constexpr double kOnSegment = 1e-10;
constexpr double kFar = 1e+300;
constexpr unsigned kSigned = Kartex::kLinePerpendicular | Kartex::kLineSigned;

// The two point sets of a vertex, chosen by a member pointer.
using PointOf = T_POINT2D VLS_VELUMOVECTORVERTEX::*;
constexpr PointOf kImage = &VLS_VELUMOVECTORVERTEX::ImagePt;
constexpr PointOf kWorld = &VLS_VELUMOVECTORVERTEX::WorldPt;

bool InBox(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

double SignedDistance(const T_LINE2D& line, const T_POINT2D& p) {
  double d = 0.0;
  line.PtDistance(p, kSigned, &d);
  return d;
}

// The parallel of the line through a and b at signed distance d (positive:
// left of the direction a -> b). Invalid when a and b coincide.
T_LINE2D OffsetLine(const T_POINT2D& a, const T_POINT2D& b, double d) {
  T_LINE2D line;
  if (!line.From2P(a, b)) return line;
  const T_POINT2D mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  line.ShiftToPt({mid.x + d * line.a(), mid.y + d * line.b()});
  return line;
}

T_POINT2D Foot(const T_LINE2D& line, T_POINT2D p) {
  line.ProjectPoint(&p, kSigned);
  return p;
}

// The new place of a corner between the offset lines of the segments that
// end and begin at it (either may be invalid: an end of an open figure or
// a segment of zero length). Parallel neighbours (collinear segments) share
// one offset line: the corner goes to its foot there.
T_POINT2D Corner(const T_POINT2D& p, const T_LINE2D& before, const T_LINE2D& after) {
  if (before.IsValid() && after.IsValid()) {
    T_POINT2D q = p;
    if (before.Intersect(after, &q) == Kartex::kLinesCross) return q;
    return Foot(after, p);
  }
  if (after.IsValid()) return Foot(after, p);
  if (before.IsValid()) return Foot(before, p);
  return p;
}

// The new radius through a point at `through` from the centre, mirrored
// across the circle of radius r when the side point at `side` is across it.
double ThroughRadius(double r, double through, double side, bool hasSide) {
  return hasSide && (through > r) != (side > r) ? 2 * r - through : through;
}

struct Figure {
  std::vector<VLS_VELUMOVECTORVERTEX>& v;
  bool closed;
  size_t Segments() const { return closed ? v.size() : v.size() - 1; }
  const T_POINT2D& Start(size_t s, PointOf pt) const { return v[s].*pt; }
  const T_POINT2D& End(size_t s, PointOf pt) const { return v[(s + 1) % v.size()].*pt; }
};

bool OnFigure(const Figure& f, const T_POINT2D& a) {
  for (size_t s = 0; s < f.Segments(); ++s) {
    const T_POINT2D &p = f.Start(s, kImage), &q = f.End(s, kImage);
    T_LINE2D line;
    if (!line.From2P(p, q)) continue;
    if (std::fabs(SignedDistance(line, a)) < kOnSegment && InBox(a, p, q)) return true;
  }
  return false;
}

// The segment whose line lies nearest to P with P's foot on the segment:
// the signed image distance of P and the signed world distance of Q from
// that segment. False when no segment has the foot on it.
bool NearestSegment(const Figure& f, const T_POINT2D& P, const T_POINT2D& Q, double* image,
                    double* world) {
  double best = kFar;
  bool found = false;
  for (size_t s = 0; s < f.Segments(); ++s) {
    const T_POINT2D &p = f.Start(s, kImage), &q = f.End(s, kImage);
    T_LINE2D line;
    if (!line.From2P(p, q)) continue;
    const double d = SignedDistance(line, P);
    if (!(std::fabs(d) < std::fabs(best)) || !InBox(Foot(line, P), p, q)) continue;
    best = d;
    found = true;
    *image = d;
    T_LINE2D worldLine;
    *world =
        worldLine.From2P(f.Start(s, kWorld), f.End(s, kWorld)) ? SignedDistance(worldLine, Q) : 0.0;
  }
  if (!found) *image = kFar;
  return found;
}

// One pass: every segment moved by d, corners mitred, open ends projected.
void OffsetPass(const Figure& f, PointOf pt, double d) {
  const size_t n = f.v.size();
  std::vector<T_LINE2D> lines(f.Segments());
  for (size_t s = 0; s < lines.size(); ++s) lines[s] = OffsetLine(f.Start(s, pt), f.End(s, pt), d);
  const T_LINE2D none;
  for (size_t i = 0; i < n; ++i) {
    const T_LINE2D& before = i > 0 ? lines[i - 1] : (f.closed ? lines.back() : none);
    const T_LINE2D& after = i < lines.size() ? lines[i] : none;
    f.v[i].*pt = Corner(f.v[i].*pt, before, after);
  }
}

unsigned OffsetFigure(VLS_VELUMOVECTOR& v, bool closed, const T_POINT2D& a, const T_POINT2D& b,
                      const T_POINT2D& c, const T_POINT2D& d, int mode, bool side, bool* changed) {
  if (v.Vertices.size() < 2) return kNoData;
  const Figure f{v.Vertices, closed};
  if (mode != 0) {
    double image = kFar, world = 0.0;
    NearestSegment(f, c, d, &image, &world);
    // Each set of points by the side its own side point lies on: a mirrored
    // georeference turns left into right.
    OffsetPass(f, kImage, (image >= 0 ? 1.0 : -1.0) * a.x);
    OffsetPass(f, kWorld, (world >= 0 ? 1.0 : -1.0) * b.x);
    *changed = true;
    return kOk;
  }
  // Through a point with a side point across the figure: the through
  // point's distance on the side point's side.
  double throughImage = kFar, throughWorld = 0.0, sideImage = kFar, sideWorld = 0.0;
  if (side && NearestSegment(f, a, b, &throughImage, &throughWorld) &&
      NearestSegment(f, c, d, &sideImage, &sideWorld) && (throughImage >= 0) != (sideImage >= 0)) {
    OffsetPass(f, kImage, -throughImage);
    OffsetPass(f, kWorld, -throughWorld);
    *changed = true;
    return kOk;
  }
  // Through a point: normally one pass puts the point on the figure.
  for (size_t pass = 1; !OnFigure(f, a) && pass <= v.Vertices.size(); ++pass) {
    double image = kFar, world = 0.0;
    // With no segment beside the point there is no distance to move by.
    if (!NearestSegment(f, a, b, &image, &world)) {
      if (pass == 1) return kNoData;
      break;
    }
    OffsetPass(f, kImage, image);
    OffsetPass(f, kWorld, world);
  }
  *changed = true;
  return kOk;
}

double Dist(const T_POINT2D& p, const T_POINT2D& q) {
  return std::hypot(p.x - q.x, p.y - q.y);
}

unsigned OffsetCircle(VLS_VELUMOVECTOR& v, const T_POINT2D& a, const T_POINT2D& b,
                      const T_POINT2D& c, const T_POINT2D& d, int mode, bool side, bool* changed) {
  if (v.Vertices.size() < 2) return kNoData;
  const VLS_VELUMOVECTORVERTEX& centre = v.Vertices[0];
  VLS_VELUMOVECTORVERTEX& rim = v.Vertices[1];
  if (mode == 0 && !side) {
    rim.ImagePt = a;
    rim.WorldPt = b;
  } else if (mode == 0) {
    const double r = Dist(centre.ImagePt, rim.ImagePt), rw = Dist(centre.WorldPt, rim.WorldPt);
    const double ra = Dist(centre.ImagePt, a), rb = Dist(centre.WorldPt, b);
    const double nr = ThroughRadius(r, ra, Dist(centre.ImagePt, c), side);
    const double nrw = ThroughRadius(rw, rb, Dist(centre.WorldPt, d), side);
    if (!(nr > 0) || !(nrw > 0)) return kNoData;
    rim.ImagePt = {centre.ImagePt.x + (a.x - centre.ImagePt.x) * nr / ra,
                   centre.ImagePt.y + (a.y - centre.ImagePt.y) * nr / ra};
    rim.WorldPt = {centre.WorldPt.x + (b.x - centre.WorldPt.x) * nrw / rb,
                   centre.WorldPt.y + (b.y - centre.WorldPt.y) * nrw / rb};
  } else {
    const double r = Dist(centre.ImagePt, rim.ImagePt);
    const double rw = Dist(centre.WorldPt, rim.WorldPt);
    const double s = r <= Dist(centre.ImagePt, c) ? 1.0 : -1.0;
    const double nr = r + s * a.x, nrw = rw + s * b.x;
    // An inward offset past the centre leaves no circle.
    if (!(nr > 0) || !(nrw > 0)) return kNoData;
    rim.ImagePt = {centre.ImagePt.x + nr, centre.ImagePt.y};
    rim.WorldPt = {centre.WorldPt.x + nrw, centre.WorldPt.y};
    rim.Z = centre.Z;
  }
  *changed = true;
  return kOk;
}

unsigned OffsetArc(VLS_VELUMOVECTOR& v, const T_POINT2D& a, const T_POINT2D& b, const T_POINT2D& c,
                   const T_POINT2D& d, int mode, bool side, bool* changed) {
  if (v.Vertices.size() < 3) return kNoData;
  auto& p = v.Vertices;
  Kartex::T_CIRCLE2D image, world;
  if (!image.From3P(p[0].ImagePt, p[1].ImagePt, p[2].ImagePt) ||
      !world.From3P(p[0].WorldPt, p[1].WorldPt, p[2].WorldPt))
    return kOk;
  const double r = image.Radius(), rw = world.Radius();
  double nr = 0.0, nrw = 0.0;
  if (mode == 0) {
    nr = ThroughRadius(r, Dist(image.Centre(), a), Dist(image.Centre(), c), side);
    nrw = ThroughRadius(rw, Dist(world.Centre(), b), Dist(world.Centre(), d), side);
  } else {
    const double s = r <= Dist(image.Centre(), c) ? 1.0 : -1.0;
    nr = r + s * a.x;
    nrw = rw + s * b.x;
  }
  if (!(nr > 0) || !(nrw > 0)) return kNoData;
  auto scale = [](T_POINT2D& q, const T_POINT2D& o, double f) {
    q = {o.x + (q.x - o.x) * f, o.y + (q.y - o.y) * f};
  };
  for (size_t i = 0; i < 3; ++i) {
    scale(p[i].ImagePt, image.Centre(), nr / r);
    scale(p[i].WorldPt, world.Centre(), nrw / rw);
  }
  *changed = true;
  return kOk;
}

unsigned OffsetLineKind(VLS_VELUMOVECTOR& v, const T_POINT2D& a, const T_POINT2D& b,
                        const T_POINT2D& c, const T_POINT2D& d, int mode, bool side,
                        bool* changed) {
  if (v.Vertices.size() < 2) return kNoData;
  auto& p = v.Vertices;
  T_LINE2D image, world;
  if (!image.From2P(p[0].ImagePt, p[1].ImagePt) || !world.From2P(p[0].WorldPt, p[1].WorldPt))
    return kNoData;
  double di = 0.0, dw = 0.0;
  if (mode == 0) {
    di = SignedDistance(image, a);
    dw = SignedDistance(world, b);
    if (side && (di >= 0) != (image.PointPos(c) >= 0)) {
      di = -di;
      dw = -dw;
    }
  } else {
    di = (image.PointPos(c) < 0 ? -1.0 : 1.0) * a.x;
    dw = (world.PointPos(d) < 0 ? -1.0 : 1.0) * b.x;
  }
  const T_LINE2D movedImage = OffsetLine(p[0].ImagePt, p[1].ImagePt, di);
  const T_LINE2D movedWorld = OffsetLine(p[0].WorldPt, p[1].WorldPt, dw);
  for (size_t i = 0; i < 2; ++i) {
    p[i].ImagePt = Foot(movedImage, p[i].ImagePt);
    p[i].WorldPt = Foot(movedWorld, p[i].WorldPt);
  }
  *changed = true;
  return kOk;
}

bool IsClosedSpline(const VLS_VELUMOVECTOR& v) {
  const auto* data = std::get_if<VectorSplineData>(&v.KindData);
  return data && (data->Bits & 1) != 0;
}

}  // namespace

unsigned ApplyOffset(VLS_VELUMOVECTOR& v, const T_POINT2D* a, const T_POINT2D* b,
                     const T_POINT2D* c, const T_POINT2D* d, int mode, bool* changed, bool side) {
  *changed = false;
  if (!a || !b || !c || !d) return kBadArg;
  switch (v.Kind.Kind) {
    case VVK_POLYGON:
      return OffsetFigure(v, true, *a, *b, *c, *d, mode, side, changed);
    case VVK_POLYLINE:
      return OffsetFigure(v, false, *a, *b, *c, *d, mode, side, changed);
    case VVK_SPLINE:
      return OffsetFigure(v, IsClosedSpline(v), *a, *b, *c, *d, mode, side, changed);
    case VVK_CIRCLE:
      return OffsetCircle(v, *a, *b, *c, *d, mode, side, changed);
    case VVK_ARC3P:
      return OffsetArc(v, *a, *b, *c, *d, mode, side, changed);
    case VVK_LINE:
    case VVK_TEXT:
    case VVK_XLINE:
      return OffsetLineKind(v, *a, *b, *c, *d, mode, side, changed);
    case VVK_POINT:
    case VVK_HATCH:
    case 14:
    case 15:
    case 17:
      return kNotImplemented;
    default:
      return kOk;
  }
}

}  // namespace VelumoLib::VectorGeometry
