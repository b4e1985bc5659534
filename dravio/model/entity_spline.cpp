/*
 * Stores a spline as a vector of control points plus a degree, and computes the curve on demand.
 * Edits change the control points and report through SendChange, while SampleCurve wraps the
 * spline in a point source, runs the Pixara calculator and flattens the result to 2D points for
 * the hatch. Grips, transforms and the box work on the control points, not on the curve. The
 * payload functions own the vector; if its allocation fails, Pts() is null and the methods that
 * need it answer 2.
 */
#include "dravio/model/entity_spline.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/fixed_point_entity.h"
#include "dravio/model/line_offset.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/pt_vector.h"
#include "platform/pixara/spline_calc.h"

namespace Dravio {

namespace {

// Read-only view that lets the calculator pull control points straight from the spline, without a
// copy. Points get z 0, and the calls that would set flags or hand out internal pointers answer
// 21. CheckFlag answers 0 for a set flag, so a closed spline gives 0 for kPtFlagClosed.
class ISplinePtSource3 final : public Pixara::IGfxPtSource3, public Fondix::IStdInterfaceImp {
 public:
  explicit ISplinePtSource3(ICADEntitySpline* spline) : spline_(spline) {}
  int CheckFlag(unsigned code) override {
    return code == Pixara::kPtFlagClosed && spline_->CheckClosed() != 0 ? 0 : 1;
  }
  int SetFlag(unsigned, unsigned) override { return 21; }
  int GetFlags(unsigned*) override { return 21; }
  int SetFlags(unsigned) override { return 21; }
  int GetPtCount(unsigned* out) override {
    if (!out) return 10;
    *out = spline_->GetPtCount();
    return 0;
  }
  int GetPoint(unsigned index, Kartex::T_POINT3D* out) override {
    if (!out) return 10;
    T_POINT2D p;
    if (int rc = spline_->GetPoint(index, &p); rc != 0) return rc;
    *out = {p.x, p.y, 0.0};
    return 0;
  }
  int GetPointPtr(unsigned, const Kartex::T_POINT3D**) override { return 21; }

 private:
  ICADEntitySpline* spline_;  // no reference: the source lives within a call on the spline
};

}  // namespace

void InitSplinePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Spline*>(hdr);
  r->MaxPtCount = CAD_NO_PT_LIMIT;
  // A failed allocation leaves null here and is not reported at once; CloneSplinePayload turns it
  // into 30.
  r->Points = new (std::nothrow) std::vector<T_POINT2D>();
  r->Degree = CAD_SPLINE_DEFAULT_DEGREE;
}

int CloneSplinePayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst) {
  const auto* s = static_cast<const CADEntityData_Spline*>(src);
  auto* d = static_cast<CADEntityData_Spline*>(dst);
  d->MaxPtCount = s->MaxPtCount;
  d->Degree = s->Degree;
  if (!d->Points) return 30;
  try {
    // Copies the points themselves, so each record keeps a vector of its own to delete. The
    // exception is turned into 30 because callers work with codes.
    if (s->Points) *d->Points = *s->Points;
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return 0;
}

void FreeSplinePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_Spline*>(hdr);
  delete r->Points;
  r->Points = nullptr;
}

// The caller takes over the new source's reference and must drop it before the spline goes away,
// since the source keeps a bare pointer.
int AllocSplinePtSrc(ICADEntitySpline* spline, Pixara::IGfxPtSource3** out) {
  if (!spline || !out) return 10;
  *out = new (std::nothrow) ISplinePtSource3(spline);
  return *out ? 0 : 30;
}

int AllocSplinePtDst(Pixara::IGfxPtDestination3** out) {
  if (!out) return 10;
  *out = new (std::nothrow) Pixara::CGfxPtVector3();
  return *out ? 0 : 30;
}

int CalcSplinePts(Pixara::IGfxPtSource3* src, Pixara::IGfxPtDestination3* dst, unsigned degree,
                  unsigned count) {
  if (!src || !dst) return 10;
  auto calc = Fondix::StdRef<Pixara::IGfxSplineCalc>::Adopt(Pixara::CreateSplineCalc());
  if (!calc) return 30;
  // Each step runs only if the ones before it succeeded, so the first failing code is the one
  // returned and Calc never runs on a half-configured calculator.
  int rc = calc->SetSource(src);
  if (rc == 0) rc = calc->SetDestination(dst);
  if (rc == 0) rc = calc->SetDegree(degree);
  if (rc == 0) rc = calc->SetCount(count);
  if (rc == 0) rc = calc->Calc();
  // The calculator lets go of source and destination with its last reference.
  return rc;
}

// Kind interface.

unsigned ICADEntitySplineImp::GetMaxPtCount() {
  return Data() ? Data()->MaxPtCount : 0;
}

int ICADEntitySplineImp::SetMaxPtCount(unsigned n) {
  if (n < 2) return 10;
  if (!Data()) return 2;
  if (n == Data()->MaxPtCount) return 0;
  Data()->MaxPtCount = n;
  SetModified(1);
  return 0;
}

int ICADEntitySplineImp::AddPoint(const T_POINT2D* pt, unsigned* index) {
  // Set before the checks, so that every failing path leaves all bits set.
  if (index) *index = CAD_NO_PT_LIMIT;
  if (!pt) return 10;
  if (!Pts()) return 2;
  if (Pts()->size() >= Data()->MaxPtCount) return 2;
  try {
    Pts()->push_back(*pt);
  } catch (const std::bad_alloc&) {
    return 30;
  }
  if (index) *index = unsigned(Pts()->size() - 1);
  return SendChange();
}

int ICADEntitySplineImp::DeletePoints(unsigned first, unsigned count) {
  if (!Pts()) return 2;
  auto& p = *Pts();
  if (first >= p.size()) return 10;
  // The clamp is done in size_t, so a count with all bits set is no problem: with 5 points and
  // first 3 it becomes 2. The check above guarantees that the subtraction cannot wrap.
  count = std::min<size_t>(count, p.size() - first);
  p.erase(p.begin() + first, p.begin() + first + count);
  // Two points enclose nothing, so the flag goes in the same edit and the single SendChange below
  // covers both.
  if (p.size() <= 2) Data()->Flags &= ~CADEF_CLOSED;
  return SendChange();
}

int ICADEntitySplineImp::GetDegree(unsigned* out) {
  if (!out) return 10;
  if (!Data()) return 2;
  *out = Data()->Degree & CAD_SPLINE_DEGREE_MASK;
  return 0;
}

int ICADEntitySplineImp::SetDegree(unsigned degree) {
  if (degree == 0 || degree > CAD_SPLINE_DEGREE_MASK) return 10;
  if (!Data()) return 2;
  // The degree shares its byte with other bits, which are carried over unchanged; GetDegree masks
  // them out again. Degree 0 and values wider than the mask were refused above, so they cannot
  // spill into those bits.
  Data()->Degree = uint8_t((Data()->Degree & ~CAD_SPLINE_DEGREE_MASK) | degree);
  // The curve changes shape: callers that follow changes must hear of it.
  return SendChange();
}

int ICADEntitySplineImp::CheckClosed() {
  return Data() && (Data()->Flags & CADEF_CLOSED) ? 1 : 0;
}

int ICADEntitySplineImp::SetClosed(int closed) {
  if (!Data()) return 2;
  if (closed)
    Data()->Flags |= CADEF_CLOSED;
  else
    Data()->Flags &= ~CADEF_CLOSED;
  return SendChange();
}

// Points and grips.

unsigned ICADEntitySplineImp::GetPtCount() {
  return Pts() ? unsigned(Pts()->size()) : 0;
}

int ICADEntitySplineImp::GetPoint(unsigned index, T_POINT2D* out) {
  if (!out) return 10;
  if (!Pts()) return 2;
  if (index >= Pts()->size()) return 10;
  *out = (*Pts())[index];
  return 0;
}

int ICADEntitySplineImp::SetPoint(unsigned index, const T_POINT2D* pt) {
  if (!pt) return 10;
  if (!Pts()) return 2;
  if (index >= Pts()->size()) return 10;
  (*Pts())[index] = *pt;
  return SendChange();
}

int ICADEntitySplineImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = GetPtCount();
  return 0;
}

int ICADEntitySplineImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  if (!Pts()) return 2;
  const auto& p = *Pts();
  const unsigned n = unsigned(p.size());
  // An index past the end passes an empty point, so p is not read out of range; BeginHandleInfo is
  // relied on to refuse that index before the neighbours are looked up.
  int rc = BeginHandleInfo(index, n, info, index < n ? p[index] : T_POINT2D{}, CAD_HANDLE_POINT);
  if (rc != 0) return rc;
  const bool closed = CheckClosed() != 0;
  // With 4 points and the closed flag, grip 0 gets point 3 before it and grip 3 gets point 0 after
  // it. The n > 1 test keeps a lone point from becoming its own neighbour.
  if (index > 0)
    SetHandleNeighbour(info, 1, index - 1, p[index - 1], CAD_HANDLE_POINT);
  else if (closed && n > 1)
    SetHandleNeighbour(info, 1, n - 1, p[n - 1], CAD_HANDLE_POINT);
  if (index + 1 < n)
    SetHandleNeighbour(info, 2, index + 1, p[index + 1], CAD_HANDLE_POINT);
  else if (closed && n > 1)
    SetHandleNeighbour(info, 2, 0, p[0], CAD_HANDLE_POINT);
  return 0;
}

int ICADEntitySplineImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info)) return 10;
  return SetPoint(info->Index, &info->Pos);
}

int ICADEntitySplineImp::CalcBBox() {
  if (!Pts()) return 2;
  CADEntityDataHdr* h = Record();
  // The box spans the control points, each taken at Z and at Z plus elevation. The curve is not
  // sampled for it.
  h->BBox.Empty();
  for (const T_POINT2D& p : *Pts()) {
    h->BBox.Add(p, h->Z);
    h->BBox.Add(p, h->Z + h->ZElevation);
  }
  h->BBox.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntitySplineImp::AddBoundaryToHatch(ICADEntityHatch* hatch) {
  if (!hatch) return 10;
  std::vector<T_POINT2D> curve;
  // Fewer than three points are passed on as they are. A missing vector also lands here, as
  // GetPtCount gives 0 for it, hence the check inside.
  if (GetPtCount() < 3) {
    if (!Pts()) return 2;
    curve = *Pts();
  } else if (int rc = SampleCurve(32, &curve); rc != 0) {
    return rc;
  }
  // The hatch follows the curve, not the control polygon.
  return AddPolygonPathToHatch(hatch, curve.data(), unsigned(curve.size()));
}

// Runs f over the control points and sends one change at the end, so a transform of many points is
// reported as a single edit. f may alter a point but must not add or remove any, as that would
// upset the iteration.
template <class F>
int ICADEntitySplineImp::ForEachPoint(F f) {
  if (!Pts()) return 2;
  for (T_POINT2D& p : *Pts()) f(p);
  return SendChange();
}

int ICADEntitySplineImp::ApplyDelta(const T_POINT2D* d) {
  if (!d) return 10;
  return ForEachPoint([&](T_POINT2D& p) { plain::Move(p, *d); });
}

int ICADEntitySplineImp::ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) {
  if (!base || !factors) return 10;
  return ForEachPoint([&](T_POINT2D& p) { plain::Scale(p, *base, *factors); });
}

int ICADEntitySplineImp::ApplyRotation(const T_POINT2D* centre, double angle) {
  if (!centre) return 10;
  const double c = std::cos(angle), s = std::sin(angle);
  return ForEachPoint([&](T_POINT2D& p) { plain::Rotate(p, *centre, c, s); });
}

int ICADEntitySplineImp::ApplyMirror(const T_POINT2D* axis) {
  if (!axis) return 10;
  return ForEachPoint([&](T_POINT2D& p) { DoMirrorPt(&axis[0], &axis[1], &p); });
}

int ICADEntitySplineImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2,
                                      const T_POINT2D* d) {
  if (!c1 || !c2 || !d) return 10;
  if (!Pts()) return 2;
  bool moved = false;
  for (T_POINT2D& p : *Pts())
    if (plain::InWindow(p, *c1, *c2)) {
      plain::Move(p, *d);
      moved = true;
    }
  return moved ? SendChange() : 0;
}

int ICADEntitySplineImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!Pts()) return 2;
  // The chain is offset in place on the stored control points, and the change is sent just when
  // that succeeded. The curve then follows from the moved points.
  if (int rc = OffsetVertexChain(*Pts(), CheckClosed() != 0, *a, *b, bySide); rc != 0) return rc;
  return SendChange();
}

int ICADEntitySplineImp::SampleCurve(unsigned count, std::vector<T_POINT2D>* out) {
  if (!out) return 10;
  Pixara::IGfxPtSource3* src = nullptr;
  if (int rc = AllocSplinePtSrc(this, &src); rc != 0) return rc;
  // Adopt takes over the reference from the allocation, so each return below releases the source.
  auto srcRef = Fondix::StdRef<Pixara::IGfxPtSource3>::Adopt(src);
  auto dst = Fondix::StdRef<Pixara::CGfxPtVector3>::Adopt(new (std::nothrow) Pixara::CGfxPtVector3);
  if (!dst) return 30;
  unsigned degree = CAD_SPLINE_DEFAULT_DEGREE;
  // If the degree cannot be read, the default set above stays in force.
  GetDegree(&degree);
  if (int rc = CalcSplinePts(src, dst.get(), degree, count); rc != 0) return rc;
  // out is cleared only after the calculation succeeded, so a failure leaves the caller's points
  // as they were. The z that the source filled with 0 is dropped again here.
  out->clear();
  for (const Kartex::T_POINT3D& p : dst->Points()) out->push_back({p.x, p.y});
  return 0;
}

}  // namespace Dravio
