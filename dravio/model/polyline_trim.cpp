// The polyline's cut (scissors): pieces between the cuts become new
// polylines of the drawing; the polyline itself stays as it is.
#include <cmath>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/shissor_by_entity.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/snap_util.h"

namespace Dravio {

namespace {

constexpr double kHitTol = 0.001;
constexpr double kMinRadius = 0.0001;

struct Cut {
  unsigned segment;  // index of the segment's first vertex
  T_POINT2D pt;
  double z;
  bool hasZ;
};

bool InGrownBox(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  return p.x >= std::fmin(a.x, b.x) - kHitTol && p.x <= std::fmax(a.x, b.x) + kHitTol &&
         p.y >= std::fmin(a.y, b.y) - kHitTol && p.y <= std::fmax(a.y, b.y) + kHitTol;
}

double Dist(const T_POINT2D& a, const T_POINT2D& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The two candidates of a curve crossing, the one nearer to a first.
void OrderFrom(const T_POINT2D& a, T_POINT2D q[2]) {
  if (Dist(q[1], a) < Dist(q[0], a)) std::swap(q[0], q[1]);
}

// The segment crossings of one cutter, in walking order.
class CutFinder {
 public:
  explicit CutFinder(const CADShissorParms& p) : p_(p) {
    if (p.Mode == CAD_SHISSOR_ARC) {
      valid_ = arc_.From3P(p.Pt1, p.Pt3, p.Pt2);
    } else if (p.Mode == CAD_SHISSOR_CIRCLE) {
      valid_ = p.Pt2.x >= kMinRadius && circle_.FromCR(p.Pt1, p.Pt2.x);
    }
  }
  bool Valid() const { return valid_; }

  // Appends the cut points of segment ab.
  void Find(const T_POINT2D& a, const T_POINT2D& b, std::vector<T_POINT2D>* out) const {
    T_POINT2D q[2];
    int k = 0;
    switch (p_.Mode) {
      case CAD_SHISSOR_POINT:
        if (std::sqrt(Kartex::snapUtP2LinDist2(p_.Pt1, a, b)) < kHitTol && InGrownBox(p_.Pt1, a, b))
          out->push_back(p_.Pt1);
        return;
      case CAD_SHISSOR_SEGMENT:
        if (Kartex::snapUtSegSegIntersect(a, b, p_.Pt1, p_.Pt2, &q[0], nullptr, nullptr))
          out->push_back(q[0]);
        return;
      case CAD_SHISSOR_ARC:
        k = arc_.CalcLineIntersection(a, b, q);
        if (k < Kartex::kArcLineCutTwo) return;
        if (k == Kartex::kArcLineCutOne) {
          k = 1;
        } else {
          k = 2;
          OrderFrom(a, q);
        }
        break;
      default:
        // A tangent is not a cut.
        if (circle_.CalcLineIntersection(a, b, q) != Kartex::kLineCutTwo) return;
        k = 2;
        OrderFrom(a, q);
        break;
    }
    for (int i = 0; i < k; ++i) {
      if (InGrownBox(q[i], a, b)) out->push_back(q[i]);
    }
  }

 private:
  const CADShissorParms& p_;
  Kartex::T_ARC3P2D arc_;
  Kartex::T_CIRCLE2D circle_;
  bool valid_ = true;
};

bool HasNoLength(ICADEntity* e) {
  T_POINT2D first, q;
  if (e->GetPoint(0, &first) != 0) return true;
  for (unsigned i = 1, n = e->GetPtCount(); i < n; ++i) {
    if (e->GetPoint(i, &q) == 0 && (q.x != first.x || q.y != first.y)) return false;
  }
  return true;
}

}  // namespace

int ICADEntityPolylineImp::ApplyShissor(CADShissorParms* p) {
  if (!p || p->Mode > CAD_SHISSOR_ENTITY || !p->Result) return 2;
  if (!List()) return 2;
  if (p->Mode == CAD_SHISSOR_ENTITY) return ShissorByEntity(this, p);
  return CutAt(p);
}

int ICADEntityPolylineImp::CutAt(CADShissorParms* p) {
  const CutFinder finder(*p);
  if (!finder.Valid()) return 0;
  const unsigned n = List()->Count();
  const bool closed = CheckClosed();
  const bool entityZ = Data()->Flags & CADEF_ZALLOWED;
  const unsigned segments = n < 2 ? 0 : (closed ? n : n - 1);
  std::vector<Cut> cuts;
  std::vector<T_POINT2D> found;
  for (unsigned s = 0; s < segments; ++s) {
    const CADEntityVertex& va = *Vtx(s);
    const CADEntityVertex& vb = *Vtx((s + 1) % n);
    const T_POINT2D a{va.x, va.y}, b{vb.x, vb.y};
    found.clear();
    finder.Find(a, b, &found);
    const bool bothZ = !entityZ && (va.flags & CADVF_HASZ) && (vb.flags & CADVF_HASZ);
    for (const T_POINT2D& q : found) {
      Cut c{s, q, 0.0, bothZ};
      if (bothZ) {
        // Linear in the distance along the segment; a zero-length
        // segment keeps its first Z.
        const double len = Dist(a, b);
        c.z = len > 0.0 ? va.z + (vb.z - va.z) * Dist(q, a) / len : va.z;
      }
      cuts.push_back(c);
    }
  }
  if (cuts.empty()) return 0;

  ICADDrawing* drawing = Drawing();
  if (!drawing) return 0;
  // A fresh copy of this polyline, taken as its kind interface.
  auto copy = [&]() -> Fondix::StdRef<ICADEntity> {
    ICADEntity* e = nullptr;
    if (drawing->CloneEntity(this, &e, 0) != 0) return {};
    return Fondix::StdRef<ICADEntity>::Adopt(e);
  };
  auto poly = [](ICADEntity* e) {
    return dynamic_cast<ICADEntityPolyline*>(e->CastToRealEntity());
  };
  // The Z of an inserted cut point; an entity-wide Z is left alone.
  auto setZ = [&](ICADEntityPolyline* piece, unsigned index, const Cut& c) {
    if (entityZ) return;
    if (c.hasZ)
      piece->SetPointZ(index, c.z);
    else
      piece->SetPointNoZ(index);
  };
  auto addFront = [&](ICADEntityPolyline* piece, const Cut& c) {
    piece->InsertPoint(0, &c.pt);
    setZ(piece, 0, c);
  };
  auto addBack = [&](ICADEntityPolyline* piece, const Cut& c) {
    unsigned index = 0;
    if (piece->AddPoint(&c.pt, &index) == 0) setZ(piece, index, c);
  };
  // A cut at a vertex hits the segments on both sides of it; the piece
  // between those two cuts has no length and is dropped.
  auto finish = [&](ICADEntityPolyline* piece) {
    piece->SetClosed(0);
    if (HasNoLength(piece)) {
      drawing->DeleteThisEntity(piece);
      return;
    }
    CADEntityRuntimeID_Dummy* id = nullptr;
    piece->GetID(&id);
    p->Result->Append(id);
  };
  // Vertices 0 .. f and the cut point: the head of an open polyline.
  auto head = [&](const Cut& f) {
    auto e = copy();
    if (!e) return;
    ICADEntityPolyline* piece = poly(e.get());
    piece->DeletePoints(f.segment + 1, CAD_NO_PT_LIMIT);
    addBack(piece, f);
    finish(piece);
  };
  // The cut point and vertices c + 1 .. end: the tail.
  auto tail = [&](const Cut& c) {
    auto e = copy();
    if (!e) return;
    ICADEntityPolyline* piece = poly(e.get());
    piece->DeletePoints(0, c.segment + 1);
    addFront(piece, c);
    finish(piece);
  };

  const Cut& f = cuts.front();
  for (size_t k = 0; k < cuts.size(); ++k) {
    const Cut& c = cuts[k];
    if (k + 1 < cuts.size()) {
      const Cut& next = cuts[k + 1];
      auto e = copy();
      if (!e) continue;
      ICADEntityPolyline* piece = poly(e.get());
      piece->MakePointFirst((c.segment + 1) % n);
      const unsigned keep = next.segment - c.segment;
      piece->DeletePoints(keep, n - keep);
      addFront(piece, c);
      addBack(piece, next);
      finish(piece);
    } else if (closed) {
      auto e = copy();
      if (!e) continue;
      ICADEntityPolyline* piece = poly(e.get());
      if (k > 0) {
        // From the last cut over the list's end to the first cut.
        piece->DeletePoints(f.segment + 1, c.segment - f.segment);
        piece->MakePointLast(f.segment);
        addFront(piece, c);
        addBack(piece, f);
      } else {
        // The ring opened at its only cut.
        piece->MakePointFirst((c.segment + 1) % n);
        addFront(piece, c);
        addBack(piece, c);
      }
      finish(piece);
    } else {
      head(f);
      tail(c);
    }
  }
  return 1;
}

}  // namespace Dravio
