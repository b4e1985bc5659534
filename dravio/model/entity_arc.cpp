/*
 * Gives the arc entity its grips, box, offset, length and cuts. Arc turns the three stored points
 * into the kernel's arc, on which the box, the length and the cuts are based. ApplyShissor reduces
 * a cut by a segment, arc or circle to one or two points on the arc, then hands these to
 * CutAtPoint or ShissorAtTwoPoints, and the pieces go to the Result of the parameters.
 */
#include "dravio/model/entity_arc.h"

#include <cmath>

#include "dravio/model/geom_ops.h"
#include "dravio/model/shissor_by_entity.h"
#include "platform/kartex/circle2d.h"

namespace Dravio {

namespace {

// Cuts this close to an end (as an angle) would leave a piece of no length.
constexpr double kMinPieceAngle = 1e-9;

}  // namespace

// Callers must test the answer: on false the box stays that of the three points, the length is 0
// and nothing is cut.
bool ICADEntityArcImp::Arc(Kartex::T_ARC3P2D* arc) const {
  return arc->From3P(Pt(0), Pt(2), Pt(1));
}

int ICADEntityArcImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 3;
  return 0;
}

int ICADEntityArcImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index > 2) return 10;
  if (!Data()) return 2;
  int rc = BeginHandleInfo(index, 3, info, Pt(index), 7 + index);
  if (rc != 0) return rc;
  const uint32_t flags = Record()->Flags;
  const CADEntityVertex& v = Data()->Pt[index];
  // BeginHandleInfo has already filled in the record's Z but not marked it valid; a Z kept per
  // point replaces it here.
  if ((flags & CADEF_DEFAULT) == CADEF_DEFAULT) {
    info->Flags |= CADHF_ZVALID | CADHF_ELEVVALID;
  } else if (!(flags & CADEF_ZALLOWED) && (v.flags & CADVF_HASZ)) {
    info->Z = v.z;
    info->Flags |= CADHF_ZVALID;
  }
  for (unsigned k = 1; k <= 2; ++k) {
    // Grip 2 gets point 0 as its first neighbour and point 1 as its second.
    const unsigned other = (index + k) % 3;
    SetHandleNeighbour(info, static_cast<int>(k), other, Pt(other), 7 + other);
  }
  return 0;
}

int ICADEntityArcImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index > 2) return 10;
  return SetPoint(info->Index, &info->Pos);
}

int ICADEntityArcImp::CalcBBox() {
  if (!Data()) return 2;
  T_BBOX3D& box = Record()->BBox;
  box.Empty();
  for (unsigned i = 0; i < 3; ++i) {
    box.AddX(Pt(i).x);
    box.AddY(Pt(i).y);
  }
  // The exact extents: the ends and every quadrant point the arc passes.
  Kartex::T_ARC3P2D arc;
  T_POINT2D lo, hi;
  if (Arc(&arc) && arc.CalcExtents(&lo, &hi)) {
    box.AddX(lo.x);
    box.AddX(hi.x);
    box.AddY(lo.y);
    box.AddY(hi.y);
  }
  // Valid before the notice goes out, so a listener asking for the box reads it instead of
  // starting this calculation again.
  box.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityArcImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!Data()) return 2;
  Kartex::T_CIRCLE2D circle(Pt(0).x, Pt(0).y, Pt(1).x, Pt(1).y, Pt(2).x, Pt(2).y);
  if (circle.IsValid()) {
    const T_POINT2D c = circle.Centre();
    const double r = circle.Radius();
    double r2 = std::hypot(a->x - c.x, a->y - c.y);
    if (bySide) {
      // With radius 10, a->x = 3 and b 4 from the centre, b is inside and the new radius is 7; the
      // points are then scaled about the centre by 7/10.
      const double s = r > std::hypot(b->x - c.x, b->y - c.y) ? -1.0 : 1.0;
      r2 = r + s * a->x;
    }
    for (auto& p : Data()->Pt) {
      p.x = c.x + (p.x - c.x) * r2 / r;
      p.y = c.y + (p.y - c.y) * r2 / r;
    }
  }
  return SendChange();
}

int ICADEntityArcImp::CalcValue(unsigned code, double* out) {
  if (!out) return 10;
  *out = 0.0;
  if (code > 1) return 10;
  if (!Data()) return 2;
  Kartex::T_ARC3P2D arc;
  if (code == 1 && Arc(&arc)) *out = arc.CalcLength();
  return 0;
}

int ICADEntityArcImp::CutAtPoint(const Kartex::T_ARC3P2D& arc, CADShissorParms* p) {
  const T_POINT2D at = p->Pt1;
  if (!arc.IsPtOnArc(at)) return 0;
  // Both angles run in the arc's own direction, also across angle 0.
  const double d0 = arc.CalcAngleFromStart(at);
  const double d1 = arc.CalcAngleToEnd(at);
  // A cut at either end divides nothing, and 0 reports that no piece was made.
  if (d0 < kMinPieceAngle || d1 < kMinPieceAngle) return 0;
  const double s = arc.Inverted() ? -1.0 : 1.0;
  T_POINT2D mid0 = at, mid1 = at;
  // The middle of each piece is found by turning the cut point half the way to that end. A cut 60
  // degrees after the start and 40 before the end turns back by 30 and on by 20; s swaps the
  // directions for an inverted arc.
  RotatePt(&mid0, arc.Centre(), -s * d0 / 2);
  RotatePt(&mid1, arc.Centre(), s * d1 / 2);
  const bool made = MakeArcPiece(this, Pt(0), at, mid0, p->Result);
  // The second call stands left of the || so that it runs even when the first piece was made.
  return (MakeArcPiece(this, at, Pt(1), mid1, p->Result) || made) ? 1 : 0;
}

int ICADEntityArcImp::ApplyShissor(CADShissorParms* p) {
  if (!p || p->Mode > CAD_SHISSOR_ENTITY || !p->Result) return 2;
  if (!Data()) return 2;
  if (p->Mode == CAD_SHISSOR_ENTITY) return ShissorByEntity(this, p);
  Kartex::T_ARC3P2D arc;
  if (!Arc(&arc)) return 0;
  T_POINT2D q[2];
  int k = 0;
  bool one = false;
  switch (p->Mode) {
    case CAD_SHISSOR_POINT:
      return CutAtPoint(arc, p);
    case CAD_SHISSOR_SEGMENT:
      // The whole line through the two points cuts.
      k = arc.CalcLineIntersection(p->Pt1, p->Pt2, q);
      if (k < Kartex::kArcLineCutTwo) return 0;
      one = k == Kartex::kArcLineCutOne;
      break;
    case CAD_SHISSOR_ARC: {
      Kartex::T_ARC3P2D cutter;
      if (!cutter.From3P(p->Pt1, p->Pt3, p->Pt2)) return 0;
      k = arc.CalcArcIntersection(cutter, q);
      if (k < Kartex::kArcArcCutTwo) return 0;
      one = k == Kartex::kArcArcCutOne;
      break;
    }
    // The cutting circle has its centre in Pt1 and its radius in Pt2.x.
    default: {
      Kartex::T_CIRCLE2D cutter;
      if (!cutter.FromCR(p->Pt1, p->Pt2.x)) return 0;
      k = arc.CalcCircleIntersection(cutter, q);
      if (k < Kartex::kCircleCutTwo) return 0;
      one = k == Kartex::kArcCutOneOfTwo;
      break;
    }
  }
  if (one) {
    // The caller's parameters are rewritten: after a single crossing they describe a point cut at
    // q[0].
    p->Mode = CAD_SHISSOR_POINT;
    p->Pt1 = q[0];
    return CutAtPoint(arc, p);
  }
  return ShissorAtTwoPoints(this, p, q[0], q[1]);
}

}  // namespace Dravio
