/*
 * Finds the snap point that one entity offers for one snap mode. SnapEntity passes the request to
 * SmpInternalSnapEntity, which checks it, clears the result, fills a Ctx and dispatches on the
 * entity kind; the routine for that kind reads the geometry and records points through Take.
 * Distances are compared as squares, so a tolerance of 4 reaches 2 units. Outlines and vertex
 * chains go through SnapSegment, which carries c.limit from one segment to the next. The routines
 * overwrite the shared buffer pts_, so one snapper cannot serve two calls at once.
 */
#include "dravio/render/std_entity_snapper.h"

#include <cmath>

#include "dravio/model/entity.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/render/snap_geometry.h"
#include "dravio/render/snap_intersections.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"
#include "platform/kartex/snap_util.h"

namespace Dravio {

namespace {

constexpr int kFound = 0;
constexpr int kNone = 1;

using SnapGeom::Angle;
using SnapGeom::Dist2;
using SnapGeom::InSweep;
using SnapGeom::kPi;
using SnapGeom::OnCircle;
using SnapGeom::ReadPoints;
using SnapGeom::Take;

bool OnCurve(const T_POINT2D& centre, double radius, const ICADStdEntitySnapperImp::Ctx& c) {
  return SnapGeom::NearCircle(c.cursor, centre, radius, c.tol);
}

// The perpendicular foot on a circle: the nearer of the two points in line
// with the reference point; from the centre itself, the cursor's direction
// brought to a multiple of the step (degrees).
void PerpendicularOnCircle(const ICADStdEntitySnapperImp::Ctx& c, const T_POINT2D& centre, double r,
                           double stepDeg) {
  const double h = std::sqrt(Dist2(c.ref, centre));
  T_POINT2D p;
  // A reference point on the centre gives no direction and would divide by zero, so it takes the
  // angle-rounding branch.
  if (h > 0.0) {
    const double ux = (c.ref.x - centre.x) / h, uy = (c.ref.y - centre.y) / h;
    // With centre (0,0), r 5 and the reference at (10,0), the candidates are (5,0) and (-5,0). A
    // cursor at (-4,1) has squared distances 82 and 2 to them, so the second wins.
    const T_POINT2D p1{centre.x + r * ux, centre.y + r * uy};
    const T_POINT2D p2{centre.x - r * ux, centre.y - r * uy};
    p = Dist2(p1, c.cursor) < Dist2(p2, c.cursor) ? p1 : p2;
  } else {
    double a = Angle(centre, c.cursor);
    if (a < 0.0) a += 2 * kPi;
    const double step = stepDeg * kPi / 180.0;
    // Adding a half before floor rounds to the nearest step. With a step of 5 degrees, 47 gives
    // floor(9.9) = 9, hence 45 degrees, and 48 gives floor(10.1) = 10, hence 50.
    p = OnCircle(centre, r, std::floor(a / step + 0.5) * step);
  }
  Take(c.r, c.mode, p, Dist2(p, c.cursor));
}

// The nearest kept quadrant point; Info is its index.
void BestQuadrant(const ICADStdEntitySnapperImp::Ctx& c, const T_POINT2D q[4], const bool keep[4]) {
  // No tolerance applies here, because the callers have already required the cursor to be near the
  // curve. On a circle of radius 10 with the cursor on it at 45 degrees, the chosen quadrant is
  // about 7.65 away.
  double best = 1e30;
  for (int i = 0; i < 4; ++i) {
    const double d = Dist2(q[i], c.cursor);
    if (keep[i] && d < best) {
      best = d;
      Take(c.r, c.mode, q[i], d, i);
    }
  }
}

// Nearest: the circle's point in the cursor's direction.
void NearestOrPerpendicular(const ICADStdEntitySnapperImp::Ctx& c, const T_POINT2D& centre,
                            double r, double stepDeg) {
  if (c.mode == CAD_SNAP_NEAREST) {
    const T_POINT2D p = OnCircle(centre, r, Angle(centre, c.cursor));
    Take(c.r, c.mode, p, Dist2(p, c.cursor));
  } else if (c.mode == CAD_SNAP_PERPENDICULAR) {
    PerpendicularOnCircle(c, centre, r, stepDeg);
  }
}

}  // namespace

// Compares the whole code, low byte included, and the first of duplicate entries wins. Returns 0
// when found, 1 when absent and 10 for unusable input; index stays UINT32_MAX unless an entry was
// found.
int ICADStdEntitySnapperImp::CheckSnapEnabled(uint32_t code, const CADSnapEnableParms* enable,
                                              uint32_t* index) {
  if (index) *index = UINT32_MAX;
  if (!enable || (enable->Count && !enable->Entries)) return 10;
  for (uint32_t i = 0; i < enable->Count; ++i) {
    if (enable->Entries[i].Code == code) {
      if (index) *index = i;
      return 0;
    }
  }
  return 1;
}

// Same search and return codes as CheckSnapEnabled. On success out points into the caller's array,
// so it must not outlive known; it is null on 1 and left unchanged on 10.
int ICADStdEntitySnapperImp::GetKElent(const CADSnapKnownElems* known, uint32_t kind,
                                       const CADSnapKnownElement** out, uint32_t* index) {
  if (index) *index = UINT32_MAX;
  if (!known || !out || (known->Count && !known->Elements)) return 10;
  *out = nullptr;
  for (uint32_t i = 0; i < known->Count; ++i) {
    if (known->Elements[i].Kind == kind) {
      *out = &known->Elements[i];
      if (index) *index = i;
      return 0;
    }
  }
  return 1;
}

int ICADStdEntitySnapperImp::SnapEntity(CADSnapParms* parms) {
  return SmpInternalSnapEntity(parms);
}

int ICADStdEntitySnapperImp::SmpInternalSnapEntity(CADSnapParms* p) {
  // A request rejected here leaves Result untouched. Past this check it is cleared, so no point
  // from an earlier call survives.
  if (!p || !p->Hdr || !p->KnownElems || !p->EnableParms || !p->Result ||
      p->ModeIndex >= p->EnableParms->Count || !p->EnableParms->Entries)
    return 10;
  *p->Result = CADSnapResult{};
  CADEntityDataHdr* hdr = p->Hdr;
  if (!hdr->Entity || hdr->IntfID < 1 || hdr->IntfID > CAD_ENTITY_LAST_STD) return kNone;
  Ctx c{};
  c.e = hdr->Entity;
  c.hdr = hdr;
  // The low byte of the code is not part of the mode: 0x0203 and 0x0200 both become 0x0200.
  c.mode = p->EnableParms->Entries[p->ModeIndex].Code & ~0xFFu;
  c.tol = p->EnableParms->Tolerance;
  c.cursor = p->KnownElems->Cursor;
  c.r = p->Result;
  // limit starts at the tolerance and then follows the accepted candidates, while tol stays fixed
  // for the whole call.
  c.limit = c.tol;

  // No single-entity routine answers crossings; they need no cursor element.
  if (c.mode == CAD_SNAP_INTERSECTION) return SnapIntersection(*this, *p, c);
  const unsigned kind = hdr->IntfID;
  const bool pointLike = kind == CAD_ENTITY_POINT || kind == CAD_ENTITY_TEXT;
  const CADSnapKnownElement* el = nullptr;
  uint32_t at = 0;
  int rc = kNone;
  // Perpendicular needs a reference point, every other mode reaching this line a cursor element.
  // The cursor position was already read above, so the cursor element supplies only its index.
  if (c.mode == CAD_SNAP_PERPENDICULAR) {
    if (pointLike || GetKElent(p->KnownElems, CAD_SNAP_KE_REFPOINT, &el, &at) != 0) return kNone;
    c.ref = el->P1;
  } else if (GetKElent(p->KnownElems, CAD_SNAP_KE_CURSOR, &el, &at) != 0) {
    return kNone;
  }
  c.r->KnownIndex = at;
  // The header's Z is the default. It must be set before the dispatch, because the polyline
  // routine may replace it through ChainZ.
  c.r->Z = hdr->Z;
  c.r->ZElevation = hdr->ZElevation;
  switch (kind) {
    case CAD_ENTITY_POINT:
      rc = SmpSnap_PointEntity(c);
      break;
    case CAD_ENTITY_LINE:
      rc = SmpSnap_LineEntity(c);
      break;
    case CAD_ENTITY_POLYLINE:
      rc = SmpSnap_PolylineEntity(c);
      break;
    case CAD_ENTITY_RECT:
      rc = SmpSnap_RectEntity(c);
      break;
    case CAD_ENTITY_SQUARE:
      rc = SmpSnap_SquareEntity(c);
      break;
    case CAD_ENTITY_CIRCLE:
      rc = SmpSnap_CircleEntity(c);
      break;
    case CAD_ENTITY_ARC:
      rc = SmpSnap_ArcEntity(c);
      break;
    case CAD_ENTITY_ELLIPSE:
      rc = SmpSnap_EllipseEntity(c);
      break;
    case CAD_ENTITY_TRIANGLE:
      rc = SmpSnap_TriangleEntity(c);
      break;
    case CAD_ENTITY_TEXT:
      rc = SmpSnap_TextEntity(c);
      break;
    case CAD_ENTITY_HATCH:
      rc = SmpSnap_HatchEntity(c);
      break;
    case CAD_ENTITY_BLOCK:
      rc = SmpSnap_BlockEntity(c);
      break;
    case CAD_ENTITY_INSERT:
      rc = SmpSnap_InsertEntity(c);
      break;
    case CAD_ENTITY_XLINE:
      rc = SmpSnap_XLineEntity(c);
      break;
    case CAD_ENTITY_SPLINE:
      rc = SmpSnap_SplineEntity(c);
      break;
    case CAD_ENTITY_IMAGE:
      rc = SmpSnap_ImageEntity(c);
      break;
    case CAD_ENTITY_COMPLEX_PLINE:
      rc = SmpSnap_CpxPolylineEntity(c);
      break;
    default:
      rc = kNone;
      break;
  }
  // Routines return kFound once they have run, even if no point was close enough. Code is then
  // still zero from the reset, and the caller gets kNone.
  if (rc == kFound && c.r->Code == 0) rc = kNone;
  return rc;
}

int ICADStdEntitySnapperImp::SmpSnap_Handles(Ctx& c) {
  unsigned n = 0;
  if (c.e->GetNumHandles(&n) != 0) return kNone;
  double best = c.tol;
  for (unsigned i = 0; i < n; ++i) {
    CADEntityHandleInfo h{};
    h.Size = sizeof h;
    if (c.e->GetHandleInfo(i, &h) != 0) continue;
    // Position and flags are copied out first, so the handle info can be released once, before
    // either way out of this iteration.
    const T_POINT2D pos = h.Pos;
    const bool usable = (h.Flags & CADHF_SET) != 0;
    c.e->ReleaseHandleInfo(&h);
    if (!usable) continue;
    const double d = Dist2(pos, c.cursor);
    // The strict comparison keeps the lowest handle index among equal distances and rejects a
    // handle exactly at the tolerance.
    if (d < best) {
      best = d;
      Take(c.r, c.mode, pos, d, static_cast<int>(i));
    }
  }
  return kFound;
}

// A rejected segment leaves the result, c.limit and the segment fields as they were, so a loop
// over segments ends with the data of the last accepted one.
bool ICADStdEntitySnapperImp::SnapSegment(Ctx& c, const T_POINT2D& a, const T_POINT2D& b,
                                          unsigned ia, unsigned ib) {
  double dSeg = 0.0, dA = 0.0, dB = 0.0;
  if (!Kartex::snapUtChkP2SegDist2(c.limit, c.cursor, a, b, &dSeg, &dA, &dB)) return false;
  switch (c.mode) {
    case CAD_SNAP_END:
    case CAD_SNAP_NODE: {
      const bool first = dA < dB;
      c.limit = first ? dA : dB;
      Take(c.r, c.mode, first ? a : b, c.limit,
           c.mode == CAD_SNAP_NODE ? static_cast<int>(first ? ia : ib) : 0);
      c.taken = first ? 0 : 1;
      break;
    }
    case CAD_SNAP_MIDDLE: {
      // The limit is the distance to the segment, not to its midpoint, so the segment nearest the
      // cursor decides which midpoint is offered. For (0,0)-(10,0) and cursor (1,1) the limit
      // becomes 1, while the recorded distance to (5,0) is 17.
      c.limit = dSeg;
      const T_POINT2D m{(a.x + b.x) / 2, (a.y + b.y) / 2};
      Take(c.r, c.mode, m, Dist2(m, c.cursor));
      c.taken = 2;
      break;
    }
    case CAD_SNAP_NEAREST:
    case CAD_SNAP_PERPENDICULAR: {
      const Kartex::T_LINE2D line(a, b);
      T_POINT2D foot = c.mode == CAD_SNAP_NEAREST ? c.cursor : c.ref;
      if (!line.ProjectPoint(&foot, 3)) return false;
      // The reference point may project beyond the ends of the segment; such a foot lies only on
      // the extended line and is refused.
      if (c.mode == CAD_SNAP_PERPENDICULAR && !SnapGeom::InBox(foot, a, b)) return false;
      c.limit = dSeg;
      Take(c.r, c.mode, foot, Dist2(foot, c.cursor));
      c.taken = 3;
      break;
    }
    default:
      return false;
  }
  // ChainZ reads these later to find the vertices whose Z values apply.
  c.segA = ia;
  c.segB = ib;
  return true;
}

int ICADStdEntitySnapperImp::SmpSnap_PointEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (c.mode != CAD_SNAP_NODE && c.mode != CAD_SNAP_NEAREST) return kNone;
  T_POINT2D p;
  if (c.e->GetPoint(0, &p) != 0) return kNone;
  const double d = Dist2(p, c.cursor);
  if (d < c.tol) Take(c.r, c.mode, p, d);
  return kFound;
}

int ICADStdEntitySnapperImp::SmpSnap_LineEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (!ReadPoints(c.e, 2, pts_)) return kNone;
  // The return value can be ignored: without an accepted segment Code stays zero and the
  // dispatcher reports kNone.
  SnapSegment(c, pts_[0], pts_[1], 0, 1);
  return kFound;
}

int ICADStdEntitySnapperImp::SmpSnap_TextEntity(Ctx& c) {
  return SmpSnap_LineEntity(c);
}

int ICADStdEntitySnapperImp::SmpSnap_RectEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (!ReadPoints(c.e, 4, pts_)) return kNone;
  // The modulo closes the outline, pairing corner 3 with corner 0. c.limit carries over, so later
  // sides compete with earlier ones.
  for (unsigned i = 0; i < 4; ++i) SnapSegment(c, pts_[i], pts_[(i + 1) % 4], i, (i + 1) % 4);
  return kFound;
}

int ICADStdEntitySnapperImp::SmpSnap_SquareEntity(Ctx& c) {
  return SmpSnap_RectEntity(c);
}

// first converts positions in pts to the entity's own vertex indexes. Three open vertices give the
// pairs 0-1, 1-2 and 2-1; closed, the last pair is 2-0. Fewer than two vertices give no pairs,
// which also keeps i - 1 from wrapping below zero.
bool ICADStdEntitySnapperImp::SnapChain(Ctx& c, const T_POINT2D* pts, unsigned n, bool closed,
                                        unsigned first) {
  bool found = false;
  for (unsigned i = 0; n >= 2 && i < n; ++i) {
    // After the last vertex: the first when closed, else the one before it.
    const unsigned j = i + 1 < n ? i + 1 : (closed ? 0 : i - 1);
    found |= SnapSegment(c, pts[i], pts[j], first + i, first + j);
  }
  return found;
}

void ICADStdEntitySnapperImp::ChainZ(const Ctx& c, const T_POINT2D& a, const T_POINT2D& b) {
  // With this flag one Z holds for the whole entity, and the vertices are not asked.
  if (c.hdr->Flags & CADEF_ZALLOWED) {
    const bool has = (c.hdr->Flags & CADEF_HASZ) != 0;
    c.r->Z = has ? c.hdr->Z : 0.0;
    c.r->ZElevation = has ? c.hdr->ZElevation : 0.0;
    return;
  }
  c.r->ZElevation = c.hdr->ZElevation;
  double za = 0.0, zb = 0.0;
  // Both calls report success as 0, so PointHasZ returning 0 means the vertex has a Z.
  const bool hasA = c.e->PointHasZ(c.segA) == 0 && c.e->GetPointZ(c.segA, &za) == 0;
  const bool hasB = c.e->PointHasZ(c.segB) == 0 && c.e->GetPointZ(c.segB, &zb) == 0;
  bool ok = true;
  switch (c.taken) {
    case 0:
      ok = hasA;
      c.r->Z = za;
      break;
    case 1:
      ok = hasB;
      c.r->Z = zb;
      break;
    case 2:
      ok = hasA && hasB;
      c.r->Z = (za + zb) / 2;
      break;
    default:
      ok = hasA && hasB;
      // Linear in the distance along the segment.
      c.r->Z = Kartex::InterpolateZ({a.x, a.y, za}, {b.x, b.y, zb}, c.r->Point);
      break;
  }
  // An end needs only its own Z, but a middle or foot needs both: with 10 and 20 the middle gets
  // 15, with one missing Z and elevation both become 0.
  if (!ok) c.r->Z = c.r->ZElevation = 0.0;
}

int ICADStdEntitySnapperImp::SmpSnap_PolylineEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  const unsigned n = c.e->GetPtCount();
  if (n < 2 || !ReadPoints(c.e, n, pts_)) return kNone;
  // segA and segB are meaningful only after an accepted segment, hence the test before they index
  // pts_.
  if (SnapChain(c, pts_.data(), n, (c.hdr->Flags & CADEF_CLOSED) != 0))
    ChainZ(c, pts_[c.segA], pts_[c.segB]);
  return kFound;
}

int ICADStdEntitySnapperImp::SmpSnap_CircleEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  T_POINT2D centre, rim;
  if (c.e->GetPoint(0, &centre) != 0 || c.e->GetPoint(1, &rim) != 0) return kNone;
  const double r2 = Dist2(centre, rim), r = std::sqrt(r2);
  if (c.mode == CAD_SNAP_CENTRE) {
    const double d = Dist2(centre, c.cursor);
    // The centre's reach depends on the radius, not the tolerance: with radius 10 the limit is 25,
    // so the cursor must be within 5 of the centre.
    if (d < r2 / 4) Take(c.r, c.mode, centre, d);
    return kFound;
  }
  if (!OnCurve(centre, r, c)) return kFound;
  switch (c.mode) {
    case CAD_SNAP_QUADRANT: {
      // The order fixes the Info value: 0 lowest y, 1 highest y, 2 lowest x, 3 highest x.
      const T_POINT2D q[4] = {{centre.x, centre.y - r},
                              {centre.x, centre.y + r},
                              {centre.x - r, centre.y},
                              {centre.x + r, centre.y}};
      const bool keep[4] = {true, true, true, true};
      BestQuadrant(c, q, keep);
      break;
    }
    default:
      NearestOrPerpendicular(c, centre, r, 5.0);
      break;
  }
  return kFound;
}

int ICADStdEntitySnapperImp::SmpSnap_ArcEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (!ReadPoints(c.e, 3, pts_)) return kNone;
  // Record order: start, end, a point on the arc.
  const Kartex::T_ARC3P2D arc(pts_[0], pts_[2], pts_[1]);
  if (!arc.IsValid()) return kNone;
  const T_POINT2D centre = arc.Centre();
  const double r = arc.Radius();
  const double start = arc.StartAngle(), end = arc.EndAngle();
  if (c.mode == CAD_SNAP_CENTRE) {
    const double d = Dist2(centre, c.cursor);
    // Doubling a squared tolerance widens the reach by about 1.41, not by 2.
    if (d < 2 * c.tol) Take(c.r, c.mode, centre, d);
    return kFound;
  }
  // The cursor must be near the full circle and also within the arc's sweep; after that, the end
  // and middle modes apply no further distance limit.
  if (!OnCurve(centre, r, c) || !InSweep(Angle(centre, c.cursor), start, end)) return kFound;
  const T_POINT2D s = pts_[0], e = pts_[1];
  switch (c.mode) {
    case CAD_SNAP_END:
    case CAD_SNAP_NODE: {
      const double ds = Dist2(s, c.cursor), de = Dist2(e, c.cursor);
      Take(c.r, c.mode, ds < de ? s : e, ds < de ? ds : de);
      break;
    }
    case CAD_SNAP_MIDDLE: {
      // The mean of the angles lies on the arc only if both are on one continuous scale: 350 and
      // 370 degrees give 360, but 350 and 10 would give 180.
      const T_POINT2D m = OnCircle(centre, r, (start + end) / 2);
      Take(c.r, c.mode, m, Dist2(m, c.cursor));
      break;
    }
    case CAD_SNAP_QUADRANT: {
      const double angles[4] = {kPi / 2, -kPi / 2, kPi, 0.0};
      T_POINT2D q[4];
      bool keep[4];
      for (int i = 0; i < 4; ++i) {
        q[i] = OnCircle(centre, r, angles[i]);
        // Quadrants outside the sweep are not on the arc, so BestQuadrant must skip them.
        keep[i] = InSweep(angles[i], start, end);
      }
      BestQuadrant(c, q, keep);
      break;
    }
    default:
      NearestOrPerpendicular(c, centre, r, 15.0);
      break;
  }
  return kFound;
}

int ICADStdEntitySnapperImp::SmpSnap_XLineEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (c.mode != CAD_SNAP_NEAREST && c.mode != CAD_SNAP_PERPENDICULAR) return kNone;
  if (!ReadPoints(c.e, 2, pts_)) return kNone;
  // Measured to the unbounded line, so the cursor may be far from both defining points. For the
  // same reason the foot gets no box test.
  if (!(Kartex::snapUtP2LinDist2(c.cursor, pts_[0], pts_[1]) < c.tol)) return kFound;
  const Kartex::T_LINE2D line(pts_[0], pts_[1]);
  T_POINT2D foot = c.mode == CAD_SNAP_NEAREST ? c.cursor : c.ref;
  if (line.ProjectPoint(&foot, 3)) Take(c.r, c.mode, foot, Dist2(foot, c.cursor));
  return kFound;
}

// Each polygonal path of the boundary is a closed ring of its own; a circle
// path gives its nearest and perpendicular points.
int ICADStdEntitySnapperImp::SmpSnap_HatchEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (c.mode != CAD_SNAP_NODE && c.mode != CAD_SNAP_END && c.mode != CAD_SNAP_MIDDLE &&
      c.mode != CAD_SNAP_NEAREST && c.mode != CAD_SNAP_PERPENDICULAR)
    return kNone;
  auto* hatch = dynamic_cast<ICADEntityHatch*>(c.e);
  unsigned n = 0;
  if (!hatch || hatch->GetPathVertexCount(&n) != 0) return kNone;
  pts_.resize(n);
  std::vector<uint32_t> path(n);
  std::vector<uint16_t> kind(n);
  // All vertices are loaded before any snapping, so a failed read returns with no point recorded.
  for (unsigned i = 0; i < n; ++i) {
    CADEntityHatchPathVertex v{};
    v.Size = sizeof v;
    if (hatch->GetPathVertex(i, &v) != 0) return kNone;
    pts_[i] = v.Pt;
    path[i] = v.PathIndex;
    kind[i] = v.Kind;
  }
  // A run of equal path index and kind is one path. Indexes 0,0,0,0,1,1 with kind 1 on the last
  // two give a ring of vertices 0 to 3 and a circle from 4 and 5.
  for (unsigned first = 0, end = 0; first < n; first = end) {
    end = first + 1;
    while (end < n && path[end] == path[first] && kind[end] == kind[first]) ++end;
    if (kind[first] != 1) {
      SnapChain(c, pts_.data() + first, end - first, true, first);
      continue;
    }
    if (end - first < 2 || (c.mode != CAD_SNAP_NEAREST && c.mode != CAD_SNAP_PERPENDICULAR))
      continue;
    // A circle path stores its centre first, then a point on the rim.
    const T_POINT2D centre = pts_[first];
    const double r = std::sqrt(Dist2(centre, pts_[first + 1]));
    double d2 = 0.0;
    SnapGeom::NearCircle(c.cursor, centre, r, c.tol, &d2);
    // Compared with the running limit rather than the tolerance, so a circle replaces an earlier
    // path's point only when it is closer than that limit.
    if (!(d2 < c.limit)) continue;
    c.limit = d2;
    NearestOrPerpendicular(c, centre, r, 5.0);
  }
  return kFound;
}

// Kinds without snap points.
int ICADStdEntitySnapperImp::SmpSnap_EllipseEntity(Ctx&) {
  // Nothing is recorded, so the dispatcher turns this kFound into kNone.
  return kFound;
}
int ICADStdEntitySnapperImp::SmpSnap_TriangleEntity(Ctx&) {
  return kFound;
}
int ICADStdEntitySnapperImp::SmpSnap_BlockEntity(Ctx&) {
  return kFound;
}
int ICADStdEntitySnapperImp::SmpSnap_InsertEntity(Ctx&) {
  return kNone;
}

}  // namespace Dravio
