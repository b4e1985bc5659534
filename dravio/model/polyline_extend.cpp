// The polyline's extension: one end vertex of an open polyline moves by a
// length along its end segment or up to a boundary entity.
#include <cmath>

#include "dravio/model/entity_polyline.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"
#include "platform/kartex/snap_util.h"

namespace Dravio {

namespace {

constexpr double kTouch = 0.0001;

double Dist2(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

T_POINT2D PointOf(ICADEntity* e, unsigned i) {
  T_POINT2D p{0.0, 0.0};
  e->GetPoint(i, &p);
  return p;
}

// One end of the polyline: its vertex E and the neighbour I.
struct End {
  unsigned index;
  T_POINT2D e;
  T_POINT2D i;
};

// The nearest acceptable boundary point over the candidate ends.
struct Winner {
  bool found = false;
  unsigned index = 0;
  T_POINT2D at{0.0, 0.0};
  double d2 = 0.0;
  void Offer(unsigned idx, const T_POINT2D& x, double d) {
    if (found && d >= d2) return;
    found = true;
    index = idx;
    at = x;
    d2 = d;
  }
};

// X on the end segment's line counts when it lies beyond E, away from I.
void OfferBeyond(Winner& w, const End& end, const T_POINT2D& x) {
  const double dE = Dist2(x, end.e);
  if (dE < kTouch || Kartex::CheckSegSwaps(end.e, end.i, x, Kartex::kSwapCountCollapse) ||
      Dist2(x, end.i) <= Dist2(end.e, end.i))
    return;
  w.Offer(end.index, x, dE);
}

}  // namespace

int ICADEntityPolylineImp::Extend(CADExtendOneEntityParms* p) {
  if (!p || !List() || CheckClosed() || List()->Count() < 2) return 0;
  return (p->Flags & CAD_EXTEND_BY_LENGTH) ? ExtendByLength(p) : ExtendToBoundary(p);
}

int ICADEntityPolylineImp::MoveEnd(CADExtendOneEntityParms* p, unsigned index, const T_POINT2D& to,
                                   bool boundary) {
  const T_POINT2D old = {Vtx(index)->x, Vtx(index)->y};
  if (p->Callback) {
    ICADEntity* self = this;
    p->Callback(&self, index, &old, &to, p->User);
  }
  if (boundary && (p->Flags & CAD_EXTEND_BY_PICK)) p->PickPt = old;
  SetPoint(index, &to);
  p->NewPos = to;
  p->VertexIndex = index;
  return 1;
}

int ICADEntityPolylineImp::ExtendByLength(CADExtendOneEntityParms* p) {
  const unsigned n = List()->Count();
  const End first{0, {Vtx(0)->x, Vtx(0)->y}, {Vtx(1)->x, Vtx(1)->y}};
  const End last{n - 1, {Vtx(n - 1)->x, Vtx(n - 1)->y}, {Vtx(n - 2)->x, Vtx(n - 2)->y}};
  const bool useFirst =
      (p->Flags & CAD_EXTEND_BY_PICK) && Dist2(first.e, p->PickPt) < Dist2(last.e, p->PickPt);
  const End& end = useFirst ? first : last;
  const double len = std::sqrt(Dist2(end.e, end.i));
  // An end segment of zero length gives no direction to move along.
  Kartex::T_LINE2D dir;
  if (!dir.From2P(end.i, end.e)) return 0;
  const double move = (p->Flags & CAD_EXTEND_INCREMENT) ? p->Length : p->Length - len;
  T_POINT2D to = end.e;
  dir.PtFromDelta(end.e, move, &to);
  // Z continues the end segment's slope, linear in the distance, where
  // both vertices keep a Z of their own.
  const unsigned inner = useFirst ? 1 : n - 2;
  const bool ownZ = !(Data()->Flags & CADEF_ZALLOWED) && (Vtx(end.index)->flags & CADVF_HASZ) &&
                    (Vtx(inner)->flags & CADVF_HASZ);
  const double zE = Vtx(end.index)->z, zI = Vtx(inner)->z;
  MoveEnd(p, end.index, to, false);
  if (ownZ) SetPointZ(end.index, zE + (zE - zI) * move / len);
  return 1;
}

int ICADEntityPolylineImp::ExtendToBoundary(CADExtendOneEntityParms* p) {
  ICADEntity* boundary = p->Boundary;
  if (!boundary) return 0;
  Fondix::StdRef<ICADEntity> hold = Fondix::StdRef<ICADEntity>::Share(boundary);
  if (boundary->CastToRealEntity() == CastToRealEntity()) return 0;
  unsigned short type = 0;
  if (boundary->GetIntfID(&type) != 0) return 0;
  const unsigned n = List()->Count();
  const unsigned m = boundary->GetPtCount();
  const End ends[2] = {{0, {Vtx(0)->x, Vtx(0)->y}, {Vtx(1)->x, Vtx(1)->y}},
                       {n - 1, {Vtx(n - 1)->x, Vtx(n - 1)->y}, {Vtx(n - 2)->x, Vtx(n - 2)->y}}};
  // The candidate ends: both, or with a pick point the nearer one (both
  // on a tie).
  bool use[2] = {true, true};
  if (p->Flags & CAD_EXTEND_BY_PICK) {
    const double d0 = Dist2(ends[0].e, p->PickPt), d1 = Dist2(ends[1].e, p->PickPt);
    use[0] = d0 <= d1;
    use[1] = d1 <= d0;
  }
  Winner w;

  if (type == CAD_ENTITY_POINT) {
    const T_POINT2D b = PointOf(boundary, 0);
    const double d0 = Dist2(ends[0].e, b), dn = Dist2(ends[1].e, b);
    if (d0 <= kTouch && dn <= kTouch) return 0;
    const unsigned which = (d0 > kTouch && dn > kTouch) ? (d0 < dn ? 0 : 1) : (d0 > kTouch ? 0 : 1);
    // Moving the one end onto the other would collapse a two-vertex
    // polyline.
    if (n == 2 && Dist2(ends[1 - which].e, b) <= kTouch) return 0;
    return MoveEnd(p, ends[which].index, b, true);
  }

  if (type == CAD_ENTITY_LINE || (type == CAD_ENTITY_POLYLINE && m == 2)) {
    const T_POINT2D b0 = PointOf(boundary, 0), b1 = PointOf(boundary, 1);
    for (int k = 0; k < 2; ++k) {
      T_POINT2D x;
      if (use[k] && Dist2(ends[k].i, ends[k].e) > 0.0 &&
          Kartex::snapUtLnLnIntersect(b0, b1, ends[k].e, ends[k].i, &x, nullptr, nullptr))
        OfferBeyond(w, ends[k], x);
    }
  } else if (type == CAD_ENTITY_POLYLINE && m >= 3) {
    const unsigned segments = boundary->CheckFlag(CADEF_CLOSED) == 0 ? m : m - 1;
    for (int k = 0; k < 2; ++k) {
      if (!use[k] || Dist2(ends[k].i, ends[k].e) == 0.0) continue;
      for (unsigned s = 0; s < segments; ++s) {
        T_POINT2D x;
        if (Kartex::snapUtLnLnIntersect(ends[k].e, ends[k].i, PointOf(boundary, s),
                                        PointOf(boundary, (s + 1) % m), &x, nullptr, nullptr))
          OfferBeyond(w, ends[k], x);
      }
    }
  } else if (type == CAD_ENTITY_CIRCLE || type == CAD_ENTITY_ARC) {
    Kartex::T_CIRCLE2D circle;
    const T_POINT2D c0 = PointOf(boundary, 0), c1 = PointOf(boundary, 1);
    const bool valid = type == CAD_ENTITY_ARC ? circle.From3P(c0, c1, PointOf(boundary, 2))
                                              : circle.FromCR(c0, std::sqrt(Dist2(c1, c0)));
    if (!valid) return 0;
    // Only ends move: of the two crossings with an end segment's line,
    // the one nearer to the end than to its neighbour.
    for (int k = 0; k < 2; ++k) {
      T_POINT2D q[2];
      if (!use[k] || circle.CalcLineIntersection(ends[k].e, ends[k].i, q) != Kartex::kLineCutTwo)
        continue;
      for (const T_POINT2D& x : q) {
        const double dE = Dist2(ends[k].e, x), dI = Dist2(ends[k].i, x);
        if (dE > kTouch && dE < dI) w.Offer(ends[k].index, x, dE);
      }
    }
  } else {
    return 0;
  }
  return w.found ? MoveEnd(p, w.index, w.at, true) : 0;
}

}  // namespace Dravio
