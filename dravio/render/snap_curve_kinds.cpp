// Single-entity snap routines of the kinds whose shape is more than straight
// sides between their points: complex polylines, splines, raster images.
#include <cmath>

#include "dravio/model/entity.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/render/entity_shape.h"
#include "dravio/render/snap_geometry.h"
#include "dravio/render/std_entity_snapper.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"
#include "platform/kartex/snap_util.h"

namespace Dravio {

namespace {

constexpr int kFound = 0;
constexpr int kNone = 1;
// Segments examined after the one near the cursor when looking for the
// foot of a perpendicular on a sampled curve.
constexpr int kPerpendicularWindow = 8;

using SnapGeom::Dist2;
using SnapGeom::InBox;
using SnapGeom::Take;

bool ChainMode(uint32_t mode) {
  return mode == CAD_SNAP_NODE || mode == CAD_SNAP_END || mode == CAD_SNAP_MIDDLE;
}

// The foot of p on segment ab when it lies within the segment's box.
bool FootInBox(const T_POINT2D& a, const T_POINT2D& b, const T_POINT2D& p, T_POINT2D& foot) {
  const Kartex::T_LINE2D line(a, b);
  foot = p;
  return line.ProjectPoint(&foot, 3) && InBox(foot, a, b);
}

}  // namespace

// A vertex of type 1 is the middle of an arc from the vertex before it to
// the one after it. Arcs take part in node, end point and midpoint only,
// with the cursor on them; a nearer side or arc wins as among sides.
int ICADStdEntitySnapperImp::SmpSnap_CpxPolylineEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (!ChainMode(c.mode)) return kNone;
  const unsigned n = c.e->GetPtCount();
  if (n < 2 || !SnapGeom::ReadPoints(c.e, n, pts_)) return kNone;
  auto* types = dynamic_cast<ICADEntityVertexTypes*>(c.e);
  const auto type = [&](unsigned i) {
    unsigned char t = 0;
    if (types) types->GetVtxType(i, &t);
    return t;
  };
  const bool closed = (c.hdr->Flags & CADEF_CLOSED) != 0;
  bool straight = false;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned j = i + 1 < n ? i + 1 : (closed ? 0 : i - 1);
    if (type(j) == CAD_VTX_ARC_MIDDLE) continue;
    if (type(i) != CAD_VTX_ARC_MIDDLE) {
      if (SnapSegment(c, pts_[i], pts_[j], i, j)) straight = true;
      continue;
    }
    // An arc needs the vertex before its middle and the one after it.
    if (i == 0 || j != i + 1) continue;
    const Kartex::T_ARC3P2D arc(pts_[i - 1], pts_[i], pts_[j]);
    if (!arc.IsValid()) continue;
    double d2 = 0.0;
    if (!SnapGeom::NearCircle(c.cursor, arc.Centre(), arc.Radius(), c.tol, &d2) ||
        !(d2 < c.limit) ||
        !SnapGeom::InSweep(SnapGeom::Angle(arc.Centre(), c.cursor), arc.StartAngle(),
                           arc.EndAngle()))
      continue;
    c.limit = d2;
    straight = false;
    if (c.mode == CAD_SNAP_MIDDLE) {
      const T_POINT2D m =
          SnapGeom::OnCircle(arc.Centre(), arc.Radius(), (arc.StartAngle() + arc.EndAngle()) / 2);
      Take(c.r, c.mode, m, Dist2(m, c.cursor));
      continue;
    }
    // Start, then end, then middle vertex: the earlier one wins a tie.
    const unsigned order[3] = {i - 1, j, i};
    unsigned best = order[0];
    for (unsigned k : order)
      if (Dist2(pts_[k], c.cursor) < Dist2(pts_[best], c.cursor)) best = k;
    Take(c.r, c.mode, pts_[best], Dist2(pts_[best], c.cursor),
         c.mode == CAD_SNAP_NODE ? static_cast<int>(best) : 0);
  }
  if (straight) {
    ChainZ(c, pts_[c.segA], pts_[c.segB]);
  } else {
    c.r->Z = c.hdr->Z;
    c.r->ZElevation = c.hdr->ZElevation;
  }
  return kFound;
}

// Node, end point and midpoint on the control polygon; nearest and
// perpendicular on the sampled curve.
int ICADStdEntitySnapperImp::SmpSnap_SplineEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (ChainMode(c.mode)) {
    const unsigned n = c.e->GetPtCount();
    if (n < 2 || !SnapGeom::ReadPoints(c.e, n, pts_)) return kNone;
    SnapChain(c, pts_.data(), n, (c.hdr->Flags & CADEF_CLOSED) != 0);
    return kFound;
  }
  if (c.mode != CAD_SNAP_NEAREST && c.mode != CAD_SNAP_PERPENDICULAR) return kNone;
  const std::vector<T_POINT2D>* s = splines_.Samples(c.e, c.hdr);
  if (!s) return kNone;
  if (c.mode == CAD_SNAP_NEAREST)
    SnapSampledNearest(c, *s);
  else
    SnapSampledPerpendicular(c, *s);
  return kFound;
}

bool ICADStdEntitySnapperImp::SnapSampledNearest(Ctx& c, const std::vector<T_POINT2D>& s) {
  bool found = false;
  for (size_t k = 0; k + 1 < s.size(); ++k) {
    double dSeg = 0.0;
    if (!Kartex::snapUtChkP2SegDist2(c.limit, c.cursor, s[k], s[k + 1], &dSeg, nullptr, nullptr))
      continue;
    T_POINT2D foot;
    if (!FootInBox(s[k], s[k + 1], c.cursor, foot)) continue;
    c.limit = dSeg;
    Take(c.r, c.mode, foot, Dist2(foot, c.cursor));
    found = true;
  }
  return found;
}

// Two passes, backwards from the last sample and then, when that found
// nothing, forwards: a segment near the cursor opens a window of itself and
// the next segments, in which the reference point's foot is looked for.
bool ICADStdEntitySnapperImp::SnapSampledPerpendicular(Ctx& c, const std::vector<T_POINT2D>& s) {
  const long segments = static_cast<long>(s.size()) - 1;
  for (int pass = 0; pass < 2; ++pass) {
    bool found = false;
    int window = 0;  // segments still to examine in the open window
    for (long step = 0; step < segments; ++step) {
      const long k = pass == 0 ? segments - 1 - step : step;
      const T_POINT2D& a = s[k];
      const T_POINT2D& b = s[k + 1];
      double dSeg = 0.0;  // written whether near or not
      const bool near =
          Kartex::snapUtChkP2SegDist2(c.limit, c.cursor, a, b, &dSeg, nullptr, nullptr);
      if (window == 0) {
        if (!near) continue;
        window = kPerpendicularWindow + 1;
      }
      --window;
      T_POINT2D foot;
      if (!FootInBox(a, b, c.ref, foot)) continue;
      c.limit = dSeg;
      Take(c.r, c.mode, foot, Dist2(foot, c.cursor));
      window = 0;
      found = true;
    }
    if (found) return true;
  }
  return false;
}

// The four corners of the picture in the drawing, as the entity maps them
// through its own placement.
int ICADStdEntitySnapperImp::SmpSnap_ImageEntity(Ctx& c) {
  if (c.mode == CAD_SNAP_HANDLE) return SmpSnap_Handles(c);
  if (c.mode != CAD_SNAP_NODE && c.mode != CAD_SNAP_END) return kNone;
  return SmpSnap_RectEntity(c);
}

}  // namespace Dravio
