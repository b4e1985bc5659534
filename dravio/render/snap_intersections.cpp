#include "dravio/render/snap_intersections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dravio/model/entity.h"
#include "dravio/render/snap_geometry.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/snap_util.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio {

namespace {

using SnapGeom::InBox;

// Pair order: the lower rank is the pair's first member.
enum Rank { kLine, kPolyline, kRect, kCircle, kArc, kXLine, kSpline, kNoRank };

Rank RankOf(unsigned short kind) {
  switch (kind) {
    case CAD_ENTITY_LINE:
      return kLine;
    case CAD_ENTITY_POLYLINE:
      return kPolyline;
    case CAD_ENTITY_RECT:
    case CAD_ENTITY_SQUARE:
      return kRect;
    case CAD_ENTITY_CIRCLE:
      return kCircle;
    case CAD_ENTITY_ARC:
      return kArc;
    case CAD_ENTITY_XLINE:
      return kXLine;
    case CAD_ENTITY_SPLINE:
      return kSpline;
    default:
      return kNoRank;
  }
}

struct Figure {
  Rank rank = kNoRank;
  ICADEntity* e = nullptr;
  CADEntityDataHdr* hdr = nullptr;
  std::vector<T_POINT2D> pts;
  bool closed = false;
  bool snapped = false;
  Kartex::T_CIRCLE2D circle;
  Kartex::T_ARC3P2D arc;
  bool straight() const {
    return rank == kLine || rank == kPolyline || rank == kRect || rank == kXLine || rank == kSpline;
  }
  unsigned SegCount() const {
    switch (rank) {
      case kLine:
      case kXLine:
        return 1;
      case kRect:
        return 4;
      case kPolyline:
        return pts.size() < 2 ? 0 : static_cast<unsigned>(pts.size());
      case kSpline:
        return pts.size() < 2 ? 0 : static_cast<unsigned>(pts.size() - 1);
      default:
        return 0;
    }
  }
  // Vertex index of the end of segment i in walk order: after the last
  // vertex of an open polyline, the last side backwards.
  unsigned SegEnd(unsigned i) const {
    const unsigned n = static_cast<unsigned>(pts.size());
    return i + 1 < n ? i + 1 : (rank == kPolyline && !closed ? i - 1 : 0);
  }
  void Seg(unsigned i, T_POINT2D& a, T_POINT2D& b) const {
    a = pts[i];
    b = pts[SegEnd(i)];
  }
  // Only lines and the end segments of open polylines are extended.
  bool Extendable(unsigned i) const {
    if (rank == kLine) return true;
    return rank == kPolyline && !closed && (i == 0 || i + 1 == pts.size());
  }
};

bool Load(ICADEntity* e, CADEntityDataHdr* hdr, Figure& f, CSplineSampleCache& splines) {
  f.rank = RankOf(hdr->IntfID);
  if (f.rank == kNoRank) return false;
  f.e = e;
  f.hdr = hdr;
  f.closed = (hdr->Flags & CADEF_CLOSED) != 0;
  if (f.rank == kSpline) {
    // The polyline of its samples.
    const std::vector<T_POINT2D>* s = splines.Samples(e, hdr);
    if (!s) return false;
    f.pts = *s;
    return true;
  }
  const unsigned n = f.rank == kPolyline ? e->GetPtCount()
                     : f.rank == kRect   ? 4
                     : f.rank == kArc    ? 3
                                         : 2;
  f.pts.resize(n);
  for (unsigned i = 0; i < n; ++i)
    if (e->GetPoint(i, &f.pts[i]) != 0) return false;
  if (f.rank == kCircle) {
    const double dx = f.pts[1].x - f.pts[0].x, dy = f.pts[1].y - f.pts[0].y;
    return f.circle.FromCR(f.pts[0], std::sqrt(dx * dx + dy * dy));
  }
  if (f.rank == kArc) {
    // Record order: start, end, a point on the arc.
    f.arc.From3P(f.pts[0], f.pts[2], f.pts[1]);
    return f.arc.IsValid();
  }
  return true;
}

struct Box {
  double x0, y0, x1, y1;
  bool Meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// The box of the figure as loaded, never stale (a cached box may be); a
// circle's or an arc's whole circle; a construction line is unbounded.
Box BoxOf(const Figure& f) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (f.rank == kXLine) return {-kInf, -kInf, kInf, kInf};
  if (f.rank == kCircle || f.rank == kArc) {
    const Kartex::T_CIRCLE2D& c = f.rank == kCircle ? f.circle : f.arc;
    const T_POINT2D& o = c.Centre();
    return {o.x - c.Radius(), o.y - c.Radius(), o.x + c.Radius(), o.y + c.Radius()};
  }
  Box b{kInf, kInf, -kInf, -kInf};
  for (const T_POINT2D& p : f.pts) {
    const double x = p.x, y = p.y;
    b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  }
  return b;
}

// Whether the pair can have a crossing near the cursor. An extension
// crossing lies outside the extended entity's box, so with extensions (and
// for an arc snapped, whose full circle counts) the boxes need not meet:
// then either entity near the cursor is enough.
bool WorthTrying(const Figure& s, const Figure& o, const Box& sb, bool extend,
                 const ICADStdEntitySnapperImp::Ctx& c) {
  const Box ob = BoxOf(o);
  if (sb.Meets(ob)) return true;
  const double r = std::sqrt(c.tol);
  const Box near{c.cursor.x - r, c.cursor.y - r, c.cursor.x + r, c.cursor.y + r};
  if (extend) return sb.Meets(near) || ob.Meets(near);
  return s.rank == kArc && ob.Meets(near);
}

struct PairCtx {
  ICADStdEntitySnapperImp::Ctx& c;
  bool extend;
  Figure& f;  // first member
  Figure& g;  // second member
  CADEntityRuntimeID_Dummy* other;
  unsigned gSeg = 0;  // the second member's segment being tried

  bool Hit(const T_POINT2D& q, int info) {
    CADSnapResult* r = c.r;
    r->Code = CAD_SNAP_INTERSECTION;
    r->Point = q;
    r->Dist2 = SnapGeom::Dist2(q, c.cursor);
    r->Z = f.hdr->Z;
    r->ZElevation = f.hdr->ZElevation;
    if (f.rank == kLine && g.rank == kPolyline) LinePolylineZ(q);
    r->Info = info;
    r->Inter.OtherID = other;
    return true;
  }
  // A line with one Z gives it; else Z comes from the polyline's segment.
  void LinePolylineZ(const T_POINT2D& q) {
    CADSnapResult* r = c.r;
    if (f.hdr->Flags & CADEF_ZALLOWED) {
      const bool has = (f.hdr->Flags & CADEF_HASZ) != 0;
      r->Z = has ? f.hdr->Z : 0.0;
      r->ZElevation = has ? f.hdr->ZElevation : 0.0;
      return;
    }
    ICADStdEntitySnapperImp::Ctx z{};
    z.e = g.e;
    z.hdr = g.hdr;
    z.r = r;
    z.segA = gSeg;
    z.segB = g.SegEnd(gSeg);
    z.taken = 3;  // a point along the segment
    r->Point = q;
    ICADStdEntitySnapperImp::ChainZ(z, g.pts[z.segA], g.pts[z.segB]);
  }
  bool Ext(const T_POINT2D& q, const T_POINT2D& a, const T_POINT2D& b) {
    Hit(q, 1);
    c.r->Inter.ExtKind = 0;
    c.r->Inter.ExtStart = a;
    c.r->Inter.ExtEnd = b;
    return true;
  }
  bool Near(const T_POINT2D& q) const { return SnapGeom::Dist2(q, c.cursor) < c.tol; }

  // May segment i of x be extended in this pair?
  bool CanExtend(const Figure& x, unsigned i) const {
    if (!extend || !x.Extendable(i)) return false;
    // Between a line and a polyline only the snapped one is extended.
    if (f.rank == kLine && g.rank == kPolyline) return x.snapped;
    return &x == &f;
  }

  // Against a spline, its samples' segments are the outer loop.
  bool Straight() {
    const bool samplesOuter = g.rank == kSpline;
    const unsigned outer = samplesOuter ? g.SegCount() : f.SegCount();
    const unsigned inner = samplesOuter ? f.SegCount() : g.SegCount();
    for (unsigned o = 0; o < outer; ++o)
      for (unsigned k = 0; k < inner; ++k)
        if (samplesOuter ? StraightPair(k, o) : StraightPair(o, k)) return true;
    return false;
  }

  // Segment i of f against segment j of g.
  bool StraightPair(unsigned i, unsigned j) {
    gSeg = j;
    T_POINT2D a, b, u, v, q;
    f.Seg(i, a, b);
    g.Seg(j, u, v);
    bool cut;
    if (f.rank == kXLine && g.rank == kXLine)
      cut = Kartex::snapUtLnLnIntersect(a, b, u, v, &q, nullptr, nullptr);
    else if (f.rank == kXLine)
      cut = Kartex::snapUtLnSegIntersect(a, b, u, v, &q, nullptr, nullptr);
    else if (g.rank == kXLine)
      cut = Kartex::snapUtLnSegIntersect(u, v, a, b, &q, nullptr, nullptr);
    else
      cut = Kartex::snapUtSegSegIntersect(a, b, u, v, &q, nullptr, nullptr);
    if (cut && Near(q)) return Hit(q, 0);
    if (CanExtend(f, i)) {
      cut = g.rank == kXLine ? Kartex::snapUtLnLnIntersect(a, b, u, v, &q, nullptr, nullptr)
                             : Kartex::snapUtLnSegIntersect(a, b, u, v, &q, nullptr, nullptr);
      if (cut && Near(q)) return Ext(q, a, b);
    }
    if (CanExtend(g, j) && Kartex::snapUtLnSegIntersect(u, v, a, b, &q, nullptr, nullptr) &&
        Near(q))
      return Ext(q, u, v);
    return false;
  }

  // f straight (not a construction line), g a circle or an arc.
  bool StraightRound() {
    T_POINT2D q[2];
    for (unsigned i = 0; i < f.SegCount(); ++i) {
      T_POINT2D a, b;
      f.Seg(i, a, b);
      int n;
      if (g.rank == kCircle)
        n = g.circle.CalcLineIntersection(a, b, q) == Kartex::kLineCutTwo ? 2 : 0;
      else {
        const int code = g.arc.CalcLineIntersection(a, b, q);
        n = code < Kartex::kArcLineCutTwo ? 0 : code == Kartex::kArcLineCutTwo ? 2 : 1;
      }
      const bool ext = CanExtend(f, i) && (g.rank == kCircle || f.snapped);
      for (int k = 0; k < n; ++k) {
        if (!Near(q[k])) continue;
        if (InBox(q[k], a, b)) return Hit(q[k], 0);
        if (ext) return Ext(q[k], a, b);
      }
      // The arc snapped: its full circle against the segment.
      if (g.rank == kArc && g.snapped &&
          g.arc.T_CIRCLE2D::CalcLineIntersection(a, b, q) == Kartex::kLineCutTwo) {
        for (int k = 0; k < 2; ++k) {
          if (Near(q[k]) && InBox(q[k], a, b)) {
            Hit(q[k], 1);
            c.r->Inter.ExtKind = 1;
            c.r->Inter.ExtStart = g.pts[0];
            c.r->Inter.ExtEnd = g.pts[1];
            c.r->Inter.ExtMid = g.pts[2];
            return true;
          }
        }
      }
    }
    return false;
  }

  bool RoundRound() {
    T_POINT2D q[2];
    int n = 0;
    if (g.rank == kXLine) {
      const T_POINT2D& a = g.pts[0];
      const T_POINT2D& b = g.pts[1];
      if (f.rank == kCircle) {
        n = f.circle.CalcLineIntersection(a, b, q) == Kartex::kLineCutTwo ? 2 : 0;
      } else {
        const int code = f.arc.CalcLineIntersection(a, b, q);
        n = code < Kartex::kArcLineCutTwo ? 0 : code == Kartex::kArcLineCutTwo ? 2 : 1;
      }
    } else if (f.rank == kArc) {
      const int code = f.arc.CalcArcIntersection(g.arc, q);
      n = code < Kartex::kArcArcCutTwo ? 0 : code == Kartex::kArcArcCutTwo ? 2 : 1;
    } else {
      const int code = g.rank == kCircle ? f.circle.CalcCircleIntersection(g.circle, q)
                                         : g.arc.CalcCircleIntersection(f.circle, q);
      // An arc keeps one of two crossings (4) in the first place.
      n = code < Kartex::kCircleCutTouch ? 0 : code == Kartex::kCircleCutTwo ? 2 : 1;
    }
    for (int k = 0; k < n; ++k)
      if (Near(q[k])) return Hit(q[k], 0);
    return false;
  }

  bool Run() {
    if (g.rank == kSpline && !f.straight()) return false;
    if (f.straight() && g.straight()) return Straight();
    if (f.straight()) return StraightRound();
    return RoundRound();
  }
};

CADEntityRuntimeID_Dummy* IdOf(ICADEntity* e) {
  CADEntityRuntimeID_Dummy* id = nullptr;
  e->GetID(&id);
  return id;
}

}  // namespace

int SnapIntersection(ICADStdEntitySnapperImp& snapper, const CADSnapParms& p,
                     ICADStdEntitySnapperImp::Ctx& c) {
  if (c.mode != CAD_SNAP_INTERSECTION) return 1;
  const CADSnapKnownElement* el = nullptr;
  uint32_t at = 0;
  if (snapper.GetKElent(p.KnownElems, CAD_SNAP_KE_ENTITYLIST, &el, &at) != 0) return 1;
  Tabrex::IPtrList* list = nullptr;
  static_assert(sizeof(list) <= sizeof(el->P1));
  std::memcpy(&list, &el->P1, sizeof list);
  if (!list) return 1;
  // A spline is only ever crossed, never the entity snapped.
  const Rank rank = RankOf(c.hdr->IntfID);
  if (rank == kNoRank || rank == kSpline) return 1;
  Figure snapped;
  CSplineSampleCache& splines = snapper.SplineSamples();
  if (!Load(c.e, c.hdr, snapped, splines)) return 1;
  snapped.snapped = true;
  const bool extend = (p.EnableParms->Entries[p.ModeIndex].Options & 1) != 0;
  const Box snappedBox = BoxOf(snapped);
  Figure other;
  for (unsigned i = 0; i < list->Count(); ++i) {
    void* data = nullptr;
    if (list->GetAt(i, &data) != 0 || !data) continue;
    auto* e = static_cast<ICADEntity*>(data);
    CADEntityDataHdr* hdr = nullptr;
    if (e->GetEntityData(&hdr) != 0 || !hdr || hdr == c.hdr) continue;
    if (!Load(e, hdr, other, splines) || !WorthTrying(snapped, other, snappedBox, extend, c))
      continue;
    other.snapped = false;
    Figure& f = snapped.rank <= other.rank ? snapped : other;
    Figure& g = &f == &snapped ? other : snapped;
    // Which entity the result names as the other one, per pair: the
    // candidate, or the pair's second member whichever is snapped.
    CADEntityRuntimeID_Dummy* otherId = nullptr;
    if (f.rank == kLine)
      otherId = IdOf(g.rank == kXLine || g.rank == kSpline ? g.e : e);
    else if (f.rank == kPolyline)
      otherId = IdOf(g.rank == kArc ? e : g.e);
    PairCtx pc{c, extend, f, g, otherId};
    *c.r = CADSnapResult{};
    if (pc.Run()) {
      c.r->KnownIndex = at;
      return 0;
    }
  }
  *c.r = CADSnapResult{};
  return 1;
}

}  // namespace Dravio
