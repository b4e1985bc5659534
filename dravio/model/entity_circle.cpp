/*
 * Implements a circle stored as two points, so the radius is worked out from them on demand and
 * moving either point alone resizes it. Edits change the points and finish with SendChange, or go
 * through SetPoint and ApplyDelta. Cutting builds a local circle from the centre and radius, finds
 * the crossings with the cutter, and turns them into arcs put in the caller's result.
 */
#include "dravio/model/entity_circle.h"

#include <cmath>

#include "dravio/model/geom_ops.h"
#include "dravio/model/shissor_by_entity.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"

namespace Dravio {

namespace {

constexpr double kRimTol = 0.001;
// Crossings computed on a border of the segment's box may stray from it
// by rounding.
constexpr double kBoxTol = 1e-9;

// Tests only the box around a and b, which is enough because the caller passes points already on
// their line. For a horizontal or vertical segment the box has no thickness, so the tolerance is
// what lets crossings through.
bool InSpan(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  return p.x >= std::fmin(a.x, b.x) - kBoxTol && p.x <= std::fmax(a.x, b.x) + kBoxTol &&
         p.y >= std::fmin(a.y, b.y) - kBoxTol && p.y <= std::fmax(a.y, b.y) + kBoxTol;
}

}  // namespace

double ICADEntityCircleImp::Radius() const {
  return std::hypot(Pt(1).x - Pt(0).x, Pt(1).y - Pt(0).y);
}

int ICADEntityCircleImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 5;
  return 0;
}

int ICADEntityCircleImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index > 4) return 10;
  if (!Data()) return 2;
  const T_POINT2D c = Centre();
  const double r = Radius();
  const T_POINT2D grips[5] = {c, {c.x, c.y - r}, {c.x - r, c.y}, {c.x, c.y + r}, {c.x + r, c.y}};
  // The centre has its own kind; rim grips 1 to 4 become kinds 10 to 13.
  const uint32_t kind = index == 0 ? CAD_HANDLE_CENTRE : 9 + index;
  int rc = BeginHandleInfo(index, 5, info, grips[index], kind);
  if (rc != 0) return rc;
  // Every bit of the mask must be set; otherwise the Z and elevation written by BeginHandleInfo
  // are cleared again.
  if ((Record()->Flags & CADEF_DEFAULT) == CADEF_DEFAULT) {
    info->Flags |= CADHF_ZVALID | CADHF_ELEVVALID;
  } else {
    info->Z = 0.0;
    info->Elevation = 0.0;
  }
  return 0;
}

int ICADEntityCircleImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index > 4) return 10;
  // Whichever rim grip is dragged, its position becomes point 1, so the radius turns into its
  // distance from the centre.
  if (info->Index != 0) return SetPoint(1, &info->Pos);
  T_POINT2D c;
  int rc = GetPoint(0, &c);
  if (rc != 0) return rc;
  // The centre grip shifts both points; setting point 0 alone would change the radius.
  const T_POINT2D d{info->Pos.x - c.x, info->Pos.y - c.y};
  return ApplyDelta(&d);
}

int ICADEntityCircleImp::CalcBBox() {
  if (!Data()) return 2;
  CADEntityDataHdr* h = Record();
  const T_POINT2D c = Centre();
  const double r = Radius();
  h->BBox.Init({c.x - r, c.y - r, h->Z}, {c.x + r, c.y + r, h->Z + h->ZElevation});
  h->BBox.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityCircleImp::AddBoundaryToHatch(ICADEntityHatch* hatch) {
  if (!hatch) return 10;
  if (!Data()) return 2;
  unsigned path = 0;
  int rc = hatch->GetPathCount(&path);
  if (rc != 0) return rc;
  CADEntityHatchPathVertex v{};
  v.Size = sizeof v;
  v.Kind = 1;
  // The current path count is the index of the next new path, and both vertices must carry it to
  // form one circle.
  v.PathIndex = path;
  for (unsigned i = 0; i < 2; ++i) {
    v.Pt = Pt(i);
    rc = hatch->AddPathVertex(&v, nullptr);
    if (rc != 0) return rc;
  }
  return 0;
}

int ICADEntityCircleImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2,
                                      const T_POINT2D* d) {
  if (!c1 || !c2 || !d) return 10;
  if (!Data()) return 2;
  if (!plain::InWindow(Pt(0), *c1, *c2) || !plain::InWindow(Pt(1), *c1, *c2)) return 0;
  for (auto& p : Data()->Pt) plain::Move(p, *d);
  return SendChange();
}

int ICADEntityCircleImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!Data()) return 2;
  const T_POINT2D c = Centre();
  if (bySide) {
    const double r = Radius();
    // In this mode a->x is a distance and b picks the side. With centre (0,0), radius 5 and
    // distance 2, b at (1,0) gives rim point (3,0) and b at (9,0) gives (7,0).
    const double s = std::hypot(b->x - c.x, b->y - c.y) < r ? -1.0 : 1.0;
    SetPt(1, {c.x + r + s * a->x, c.y});
  } else {
    // Here a is itself the new rim point; b is not used, though it must still be given.
    SetPt(1, *a);
  }
  return SendChange();
}

int ICADEntityCircleImp::CalcValue(unsigned code, double* out) {
  if (!out) return 10;
  *out = 0.0;
  // Code 0 is the area and 1 the circumference; other codes fail with the output already zeroed.
  if (code > 1) return 10;
  if (!Data()) return 2;
  const double r = Radius();
  *out = code == 0 ? Kartex::kPi * r * r : Kartex::kTwoPi * r;
  return 0;
}

int ICADEntityCircleImp::ApplyShissor(CADShissorParms* p) {
  if (!p || p->Mode > CAD_SHISSOR_ENTITY || !p->Result) return 2;
  if (!Data()) return 2;
  const T_POINT2D c = Centre();
  Kartex::T_CIRCLE2D self;
  if (p->Mode != CAD_SHISSOR_ENTITY && !self.FromCR(c, Radius())) return 0;
  const double r = self.Radius();
  T_POINT2D q[2];
  switch (p->Mode) {
    case CAD_SHISSOR_POINT: {
      const T_POINT2D& at = p->Pt1;
      if (std::fabs(std::hypot(at.x - c.x, at.y - c.y) - r) > kRimTol) return 0;
      // The circle opens into one arc that starts and ends at the cut, so the opposite rim point
      // is needed to define it.
      T_POINT2D opposite = at;
      RotatePt(&opposite, c, Kartex::kPi);
      return MakeArcPiece(this, at, at, opposite, p->Result) ? 1 : 0;
    }
    case CAD_SHISSOR_SEGMENT: {
      if (self.CalcLineIntersection(p->Pt1, p->Pt2, q) != Kartex::kLineCutTwo) return 0;
      // k counts the crossings that lie on the segment, kept at the front of q. If the first is
      // off it, the second takes its place and is then the one tested below.
      int k = 2;
      if (!InSpan(q[0], p->Pt1, p->Pt2)) {
        q[0] = q[1];
        k = 1;
      }
      if (!InSpan(q[k - 1], p->Pt1, p->Pt2)) --k;
      if (k == 0) return 0;
      if (k == 1) {
        T_POINT2D opposite = q[0];
        RotatePt(&opposite, c, Kartex::kPi);
        return MakeArcPiece(this, q[0], q[0], opposite, p->Result) ? 1 : 0;
      }
      // Two arcs between the crossings, through either end of the
      // diameter that bisects them.
      Kartex::T_LINE2D axis;
      if (!axis.AxisFrom2P(q[0], q[1])) return 0;
      T_POINT2D m1 = c, m2 = c;
      axis.PtFromDelta(c, r, &m1);
      axis.PtFromDelta(c, -r, &m2);
      const bool made = MakeArcPiece(this, q[0], q[1], m1, p->Result);
      // The second piece is attempted before made is read, so a failed or successful first arc
      // never skips it. For radius 5 about the origin cut at (3,4) and (3,-4), the arcs pass
      // through (5,0) and (-5,0).
      return (MakeArcPiece(this, q[0], q[1], m2, p->Result) || made) ? 1 : 0;
    }
    case CAD_SHISSOR_ARC: {
      Kartex::T_ARC3P2D cutter;
      if (!cutter.From3P(p->Pt1, p->Pt3, p->Pt2)) return 0;
      const int k = cutter.CalcCircleIntersection(self, q);
      if (k < Kartex::kCircleCutTwo) return 0;
      if (k == Kartex::kArcCutOneOfTwo) {
        // Only one crossing lies on the cutting arc, so the request is rewritten as a point cut
        // and run again; the caller's parameters stay changed.
        p->Mode = CAD_SHISSOR_POINT;
        p->Pt1 = q[0];
        return ApplyShissor(p);
      }
      return ShissorAtTwoPoints(this, p, q[0], q[1]);
    }
    case CAD_SHISSOR_CIRCLE: {
      Kartex::T_CIRCLE2D cutter;
      // The cutting circle's radius travels in Pt2.x.
      if (!cutter.FromCR(p->Pt1, p->Pt2.x)) return 0;
      if (self.CalcCircleIntersection(cutter, q) != Kartex::kCircleCutTwo) return 0;
      return ShissorAtTwoPoints(this, p, q[0], q[1]);
    }
    default:
      return ShissorByEntity(this, p);
  }
}

}  // namespace Dravio
