/*
 * Decides whether one entity is hit by a selection, either a pick near a point or a window that
 * must hold the entity. SelectEntity checks the request and passes it to the method for the
 * record's kind, which tests the entity's points with the shared helpers. Outlines are picked edge
 * by edge, triangles and texts by their inside, circles and arcs by a band around the curve,
 * hatches by the hatch library. The answer is a code, not a truth value: 0 is a hit, 1 a miss.
 * Several methods reuse points_, so one selector must not run two tests at once.
 */
#include "dravio/render/std_entity_selector.h"

#include <algorithm>
#include <cmath>

#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_text.h"
#include "dravio/render/draw_target.h"
#include "dravio/render/entity_shape.h"
#include "dravio/render/hatch_figure_request.h"
#include "platform/fondix/interface_cast.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"

namespace Dravio {

namespace {

// Spline sampling steps of the hit test.
constexpr unsigned kSplinePickSteps = 64;
// Callers compare the distance with the tolerance as it comes, so it must not be negative: -5
// would pass as a hit.
constexpr unsigned kPlainDistance =
    Kartex::kLinePerpendicular | Kartex::kLineSigned | Kartex::kLineAbsolute;  // flags 11

constexpr int kHit = 0;
constexpr int kMiss = 1;

int Answer(bool hit) {
  return hit ? kHit : kMiss;
}

bool IsPick(const CADSelectParams& p) {
  return p.Mode == CAD_SELECT_PICK;
}

// Inside the window spanned by the request's corners grown by `grow`.
bool InWindow(const T_POINT2D& q, const CADSelectParams& p, double grow = 0.0) {
  return q.x >= std::min(p.Pt1.x, p.Pt2.x) - grow && q.x <= std::max(p.Pt1.x, p.Pt2.x) + grow &&
         q.y >= std::min(p.Pt1.y, p.Pt2.y) - grow && q.y <= std::max(p.Pt1.y, p.Pt2.y) + grow;
}

bool AllInWindow(const T_POINT2D* pts, unsigned n, const CADSelectParams& p, double grow = 0.0) {
  // An empty list passes, so callers with a variable count test n > 0 themselves.
  for (unsigned i = 0; i < n; ++i)
    if (!InWindow(pts[i], p, grow)) return false;
  return true;
}

double Cross(const T_POINT2D& a, const T_POINT2D& b, const T_POINT2D& p) {
  // The sign tells on which side of the line a-b the point lies: a (0, 0), b (4, 0) and p (1, 1)
  // give 1 + 3 = 4, while p (1, -1) gives -4.
  return (a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x);
}

// p inside the convex figure: the edges' cross products all agree in sign.
bool InsideConvex(const T_POINT2D* v, unsigned n, const T_POINT2D& p) {
  // The first edge sets the sign the others must match, so the vertices may run either way round.
  // It needs n of at least 1 and a figure without dents.
  bool first = Cross(v[0], v[1 % n], p) < 0.0;
  for (unsigned i = 1; i < n; ++i)
    if ((Cross(v[i], v[(i + 1) % n], p) < 0.0) != first) return false;
  return true;
}

bool ReadPoints(ICADEntity* e, unsigned n, std::vector<T_POINT2D>& pts) {
  pts.resize(n);
  for (unsigned i = 0; i < n; ++i)
    if (e->GetPoint(i, &pts[i]) != 0) return false;
  return true;
}

// Within the tolerance band of the circle.
bool NearCircle(const T_POINT2D& c, double r, const T_POINT2D& p, double tol) {
  return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r) < tol;
}

// Near the arc itself, not merely its circle.
bool NearArc(const Kartex::T_ARC3P2D& arc, const T_POINT2D& p, double tol) {
  const T_POINT2D& c = arc.Centre();
  if (!NearCircle(c, arc.Radius(), p, tol)) return false;
  if (arc.IsFullCircle()) return true;
  // The pick's direction from the centre, carried onto the circle.
  const double d = std::hypot(p.x - c.x, p.y - c.y);
  // The exact centre passes the band test when the tolerance exceeds the radius; it has no
  // direction and would divide by zero below.
  if (!(d > 0.0)) return false;
  // IsPtOnArc gets a point on the circle itself: with radius 10, a pick 10.4 to the right of the
  // centre becomes 10 to the right.
  const T_POINT2D onCircle{c.x + (p.x - c.x) * arc.Radius() / d,
                           c.y + (p.y - c.y) * arc.Radius() / d};
  return arc.IsPtOnArc(onCircle) != 0;
}

// The window test of circles and arcs: centre plus and minus the offset's
// components.
bool CircleBoxInWindow(const T_POINT2D& c, const T_POINT2D& offset, const CADSelectParams& p) {
  const double dx = std::fabs(offset.x), dy = std::fabs(offset.y);
  const T_POINT2D q[4] = {
      {c.x + dx, c.y + dy}, {c.x - dx, c.y + dy}, {c.x + dx, c.y - dy}, {c.x - dx, c.y - dy}};
  return AllInWindow(q, 4, p);
}

// Pick of a text's box: the target measures it.
int TextBox(ICADEntity* e, const CADSelectParams& p, T_POINT2D box[4]) {
  // The target does the measuring, so without one no text is hit, by pick or by window.
  if (!p.DrawTarget) return kMiss;
  CADEntityDataHdr* hdr = nullptr;
  if (e->GetEntityData(&hdr) != 0 || !hdr) return kMiss;
  T_POINT2D ends[2];
  if (e->GetPoint(0, &ends[0]) != 0 || e->GetPoint(1, &ends[1]) != 0) return kMiss;
  GfxDrawTargetText2PFontSettings font{};
  const char16_t* text = TextFontForDrawing(hdr, &font);
  return p.DrawTarget->GetText2PBox(&ends[0], &ends[1], text, &font, box) == 0 ? kHit : kMiss;
}

}  // namespace

bool ICADStdEntitySelectorImp::SegmentPicked(const T_POINT2D& a, const T_POINT2D& b,
                                             const T_POINT2D& p, double tol) {
  // The distance below is to the infinite line, so this box keeps picks near the segment. From (0,
  // 0) to (10, 0) with tolerance 1, a pick at (12, 0) has distance 0 but is rejected because 12 >
  // 11; (10.5, 0) passes.
  if (p.x < std::min(a.x, b.x) - tol || p.x > std::max(a.x, b.x) + tol ||
      p.y < std::min(a.y, b.y) - tol || p.y > std::max(a.y, b.y) + tol)
    return false;
  Kartex::T_LINE2D line(a, b);
  double d = 0.0;
  return line.PtDistance(p, kPlainDistance, &d) && d < tol;
}

int ICADStdEntitySelectorImp::SelectEntity(CADEntityDataHdr* record, CADSelectParams* params) {
  if (!record || !params || params->Size != sizeof(CADSelectParams)) return 10;
  ICADEntity* e = record->Entity;
  if (!e) return kMiss;
  const CADSelectParams& p = *params;
  switch (record->IntfID) {
    case CAD_ENTITY_POINT:
      return SelectEntity_Point(e, p);
    case CAD_ENTITY_LINE:
      return SelectEntity_Line(e, p);
    case CAD_ENTITY_POLYLINE:
      return SelectEntity_Polyline(e, p);
    case CAD_ENTITY_RECT:
      return SelectEntity_Rect(e, p);
    case CAD_ENTITY_SQUARE:
      return SelectEntity_Square(e, p);
    case CAD_ENTITY_CIRCLE:
      return SelectEntity_Circle(e, p);
    case CAD_ENTITY_ARC:
      return SelectEntity_Arc(e, p);
    case CAD_ENTITY_TRIANGLE:
      return SelectEntity_Triangle(e, p);
    case CAD_ENTITY_TEXT:
      return SelectEntity_Text(e, p);
    case CAD_ENTITY_HATCH:
      return SelectEntity_Hatch(e, p);
    case CAD_ENTITY_XLINE:
      return SelectEntity_XLine(e, p);
    case CAD_ENTITY_SPLINE:
      return SelectEntity_Spline(e, p);
    case CAD_ENTITY_IMAGE:
      return SelectEntity_Image(e, p);
    case CAD_ENTITY_COMPLEX_PLINE:
      return SelectEntity_CpxPline(e, p);
    // Kinds without a case, the ellipse among them, are never hit here.
    default:
      return kMiss;
  }
}

int ICADStdEntitySelectorImp::SelectEntity_Point(ICADEntity* e, const CADSelectParams& p) {
  T_POINT2D q;
  if (e->GetPoint(0, &q) != 0) return kMiss;
  if (!IsPick(p)) return Answer(InWindow(q, p));
  return Answer(std::hypot(q.x - p.Pt1.x, q.y - p.Pt1.y) < p.Tolerance);
}

int ICADStdEntitySelectorImp::SelectEntity_Line(ICADEntity* e, const CADSelectParams& p) {
  T_POINT2D a, b;
  if (e->GetPoint(0, &a) != 0 || e->GetPoint(1, &b) != 0) return kMiss;
  // A segment lies inside the window when both ends do; one that merely crosses it is a miss.
  if (!IsPick(p)) return Answer(InWindow(a, p) && InWindow(b, p));
  return Answer(SegmentPicked(a, b, p.Pt1, p.Tolerance));
}

int ICADStdEntitySelectorImp::SelectEntity_XLine(ICADEntity* e, const CADSelectParams& p) {
  // A construction line has no ends, so no window can hold it. The pick uses the distance to the
  // infinite line, without SegmentPicked's box.
  if (!IsPick(p)) return kMiss;
  T_POINT2D a, b;
  if (e->GetPoint(0, &a) != 0 || e->GetPoint(1, &b) != 0) return kMiss;
  Kartex::T_LINE2D line(a, b);
  double d = 0.0;
  return Answer(line.PtDistance(p.Pt1, kPlainDistance, &d) && d < p.Tolerance);
}

int ICADStdEntitySelectorImp::SelectEntity_Polyline(ICADEntity* e, const CADSelectParams& p) {
  CADEntityDataHdr* hdr = nullptr;
  if (e->GetEntityData(&hdr) != 0 || !hdr) return kMiss;
  const unsigned n = e->GetPtCount();
  if (!ReadPoints(e, n, points_)) return kMiss;
  if (!IsPick(p)) return Answer(n > 0 && AllInWindow(points_.data(), n, p));
  if (n < 2) return kMiss;
  for (unsigned i = 0; i + 1 < n; ++i)
    if (SegmentPicked(points_[i], points_[i + 1], p.Pt1, p.Tolerance)) return kHit;
  const bool closed = (hdr->Flags & CADEF_CLOSED) != 0;
  return Answer(closed && SegmentPicked(points_[n - 1], points_[0], p.Pt1, p.Tolerance));
}

// A vertex of type 1 is the middle of an arc from the previous vertex to
// the next: the arc is hit anywhere on its full circle within the band.
int ICADStdEntitySelectorImp::SelectEntity_CpxPline(ICADEntity* e, const CADSelectParams& p) {
  CADEntityDataHdr* hdr = nullptr;
  if (e->GetEntityData(&hdr) != 0 || !hdr) return kMiss;
  const unsigned n = e->GetPtCount();
  if (!ReadPoints(e, n, points_)) return kMiss;
  if (!IsPick(p)) return Answer(n > 0 && AllInWindow(points_.data(), n, p));
  if (n < 2) return kMiss;
  auto* types = Fondix::InterfaceCast<ICADEntityVertexTypes>(e);
  auto type = [&](unsigned i) {
    unsigned char t = 0;
    if (types) types->GetVtxType(i, &t);
    return t;
  };
  // A straight segment belongs to its start vertex, an arc to its middle one. For types 0, 1, 0:
  // step 0 is skipped because vertex 1 is a middle, and step 1 tests the arc through points 0, 1
  // and 2.
  for (unsigned i = 0; i + 1 < n; ++i) {
    if (type(i + 1) == 1) continue;
    if (type(i) == 1 && i > 0) {
      // NearArc accepts just the span of the arc, not the rest of its circle. An arc that is not
      // valid is passed over and the search goes on.
      Kartex::T_ARC3P2D arc(points_[i - 1], points_[i], points_[i + 1]);
      if (arc.IsValid() && NearArc(arc, p.Pt1, p.Tolerance)) return kHit;
      continue;
    }
    if (SegmentPicked(points_[i], points_[i + 1], p.Pt1, p.Tolerance)) return kHit;
  }
  const bool closed = (hdr->Flags & CADEF_CLOSED) != 0;
  return Answer(closed && n > 2 && SegmentPicked(points_[n - 1], points_[0], p.Pt1, p.Tolerance));
}

int ICADStdEntitySelectorImp::SelectEntity_Spline(ICADEntity* e, const CADSelectParams& p) {
  const unsigned n = e->GetPtCount();
  if (!ReadPoints(e, n, points_)) return kMiss;
  if (!IsPick(p)) return Answer(n > 0 && AllInWindow(points_.data(), n, p));
  if (n < 2) return kMiss;
  if (n == 2) return Answer(SegmentPicked(points_[0], points_[1], p.Pt1, p.Tolerance));
  auto* sampler = Fondix::InterfaceCast<ICADEntityCurveSampler>(e);
  if (!sampler) return kMiss;
  // The samples replace the control points in points_, so from here n is out of date and the loop
  // goes by points_.size(). A failed sampling returns its own code, so callers must not take every
  // nonzero answer for a miss.
  int rc = sampler->SampleCurve(kSplinePickSteps, &points_);
  if (rc != 0) return rc;
  for (size_t i = 0; i + 1 < points_.size(); ++i)
    if (SegmentPicked(points_[i], points_[i + 1], p.Pt1, p.Tolerance)) return kHit;
  return kMiss;
}

int ICADStdEntitySelectorImp::SelectOutline(ICADEntity* e, unsigned n, const CADSelectParams& p) {
  if (!ReadPoints(e, n, points_)) return kMiss;
  if (!IsPick(p)) return Answer(AllInWindow(points_.data(), n, p));
  // The modulo joins the last corner to the first, so the outline is closed. A pick inside but
  // away from the edges is a miss.
  for (unsigned i = 0; i < n; ++i)
    if (SegmentPicked(points_[i], points_[(i + 1) % n], p.Pt1, p.Tolerance)) return kHit;
  return kMiss;
}

int ICADStdEntitySelectorImp::SelectEntity_Rect(ICADEntity* e, const CADSelectParams& p) {
  return SelectOutline(e, 4, p);
}
int ICADStdEntitySelectorImp::SelectEntity_Square(ICADEntity* e, const CADSelectParams& p) {
  return SelectOutline(e, 4, p);
}
// The entity gives the image's corners mapped through its placement.
int ICADStdEntitySelectorImp::SelectEntity_Image(ICADEntity* e, const CADSelectParams& p) {
  return SelectOutline(e, 4, p);
}

int ICADStdEntitySelectorImp::SelectEntity_Triangle(ICADEntity* e, const CADSelectParams& p) {
  T_POINT2D v[3];
  for (unsigned i = 0; i < 3; ++i)
    if (e->GetPoint(i, &v[i]) != 0) return kMiss;
  // The window grows by the tolerance, so a corner may stick out that far. The pick ignores the
  // tolerance: it must fall inside the triangle.
  if (!IsPick(p)) return Answer(AllInWindow(v, 3, p, p.Tolerance));
  return Answer(InsideConvex(v, 3, p.Pt1));
}

int ICADStdEntitySelectorImp::SelectEntity_Text(ICADEntity* e, const CADSelectParams& p) {
  T_POINT2D box[4];
  if (TextBox(e, p, box) != kHit) return kMiss;
  if (!IsPick(p)) return Answer(AllInWindow(box, 4, p, p.Tolerance));
  return Answer(InsideConvex(box, 4, p.Pt1));
}

int ICADStdEntitySelectorImp::SelectEntity_Circle(ICADEntity* e, const CADSelectParams& p) {
  T_POINT2D c, q;
  if (e->GetPoint(0, &c) != 0 || e->GetPoint(1, &q) != 0) return kMiss;
  const T_POINT2D offset{q.x - c.x, q.y - c.y};
  if (!IsPick(p)) return Answer(CircleBoxInWindow(c, offset, p));
  // Only the ring is picked: radius 10 and tolerance 0.5 hit at distance 10.4 from the centre, but
  // not at 9.5 or at the centre.
  return Answer(NearCircle(c, std::hypot(offset.x, offset.y), p.Pt1, p.Tolerance));
}

// Points in record order: the two ends, then a point on the arc.
int ICADStdEntitySelectorImp::SelectEntity_Arc(ICADEntity* e, const CADSelectParams& p) {
  T_POINT2D v[3];
  for (unsigned i = 0; i < 3; ++i)
    if (e->GetPoint(i, &v[i]) != 0) return kMiss;
  // The entity stores both ends first, but the arc takes its middle point second, so v[2] goes
  // before v[1]. An arc that is not valid answers 2, neither hit nor miss.
  Kartex::T_ARC3P2D arc(v[0], v[2], v[1]);
  if (!arc.IsValid()) return 2;
  const T_POINT2D& c = arc.Centre();
  if (!IsPick(p)) return Answer(CircleBoxInWindow(c, {v[2].x - c.x, v[2].y - c.y}, p));
  return Answer(NearArc(arc, p.Pt1, p.Tolerance));
}

int ICADStdEntitySelectorImp::SelectEntity_Hatch(ICADEntity* e, const CADSelectParams& p) {
  auto* hatch = Fondix::InterfaceCast<ICADEntityHatch>(e);
  if (!hatch) return kMiss;
  if (IsPick(p)) return HitTestHatchFigure(hatch, p) == 0 ? kHit : kMiss;
  unsigned count = 0;
  if (hatch->GetPathVertexCount(&count) != 0) return kMiss;
  CADEntityHatchPathVertex v{}, rim{};
  v.Size = rim.Size = sizeof v;
  for (unsigned i = 0; i < count; ++i) {
    if (hatch->GetPathVertex(i, &v) != 0) return kMiss;
    // A circle centre is followed by a point on the circle: the whole
    // circle's box must be inside.
    if (v.Kind == 1 && i + 1 < count) {
      // Advancing i here consumes the rim point; otherwise the next pass would test it as a vertex
      // of its own.
      if (hatch->GetPathVertex(++i, &rim) != 0) return kMiss;
      const double r = std::hypot(rim.Pt.x - v.Pt.x, rim.Pt.y - v.Pt.y);
      if (!CircleBoxInWindow(v.Pt, {r, r}, p)) return kMiss;
      continue;
    }
    if (!InWindow(v.Pt, p)) return kMiss;
  }
  return kHit;
}

int ICADStdEntitySelectorImp::HitTestHatchFigure(ICADEntityHatch* hatch, const CADSelectParams& p) {
  Trattex::IHatchRegistry* registry = nullptr;
  uint32_t pattern = 0;
  int answer = kMiss;
  Trattex::HatchFigureParms request;
  if (FindHatchPattern(hatch, &registry, &pattern) == 0 &&
      MakeHatchFigureRequest(hatch, pattern, request) == 0) {
    // A fixed scale is set and the target's own is not asked for, so the zoom of a view does not
    // enter the request.
    request.DeviceScaleX = request.DeviceScaleY = 1e-7;
    if (registry->HitTestHatchFigure(&request, p.Tolerance, p.Pt1.x, p.Pt1.y) == 0) answer = kHit;
  }
  // The registry is released also when the pattern was found but the request could not be made.
  if (registry) registry->Release();
  return answer;
}

}  // namespace Dravio
