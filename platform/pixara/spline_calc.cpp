/*
 * Evaluates a B-spline from a point source into a point destination. Calc reads and checks the
 * control points, lowers the degree if they are too few, builds a knot vector for the open or
 * closed case, then walks the knot spans and emits count_ points for each plus one closing point.
 * DeBoor computes every point except in the single-point case, which copies the control point.
 * Source and destination must both be set before Calc; degree and count have defaults.
 */
#include "platform/pixara/spline_calc.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "platform/fondix/std_ref.h"

namespace Pixara {
namespace {

using Kartex::T_POINT3D;

T_POINT3D Lerp(const T_POINT3D& a, const T_POINT3D& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// de Boor's algorithm at u in the span [knots[k], knots[k + 1]).
T_POINT3D DeBoor(const std::vector<T_POINT3D>& ctrl, const std::vector<double>& knots, unsigned p,
                 size_t k, double u) {
  // The fixed array suffices because SetDegree caps the degree and Calc only ever lowers it.
  std::array<T_POINT3D, kSplineMaxDegree + 1> d;
  // Only the p + 1 control points ending at ctrl[k] influence this span, so k must be at least p
  // and below ctrl.size().
  for (unsigned j = 0; j <= p; ++j) d[j] = ctrl[k - p + j];
  for (unsigned r = 1; r <= p; ++r) {
    // Runs downwards because d[j] needs d[j - 1] from the previous round; upwards it would already
    // be overwritten.
    for (unsigned j = p; j >= r; --j) {
      const double lo = knots[k - p + j], hi = knots[k + 1 + j - r];
      // Here lo is at or below knots[k] and hi at or above knots[k + 1], so the divisor is at
      // least the span's width. A span of zero width takes alpha 0 instead of dividing by zero.
      const double alpha = hi > lo ? (u - lo) / (hi - lo) : 0.0;
      d[j] = Lerp(d[j - 1], d[j], alpha);
    }
  }
  return d[p];
}

class CGfxSplineCalcImp : public IGfxSplineCalc, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out != nullptr && iid == IID_IGfxSplineCalc) {
      *out = static_cast<IGfxSplineCalc*>(this);
      // The caller receives its own reference and has to release it.
      AddRef();
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  int SetSource(IGfxPtSource3* source) override {
    // Null is not refused here; Calc tests both references before using them.
    source_ = Fondix::StdRef<IGfxPtSource3>::Share(source);
    return 0;
  }
  int SetDestination(IGfxPtDestination3* destination) override {
    dest_ = Fondix::StdRef<IGfxPtDestination3>::Share(destination);
    return 0;
  }
  int SetDegree(unsigned degree) override {
    if (degree == 0 || degree > kSplineMaxDegree) return 10;
    degree_ = degree;
    return 0;
  }
  int SetCount(unsigned count) override {
    if (count == 0 || count > kSplineMaxCount) return 10;
    count_ = count;
    return 0;
  }
  int Calc() override;

 private:
  int ReadControlPoints(std::vector<T_POINT3D>* pts, bool* closed);
  int Emit(const T_POINT3D& p) { return dest_->AddPoint(&p); }

  Fondix::StdRef<IGfxPtSource3> source_;
  Fondix::StdRef<IGfxPtDestination3> dest_;
  unsigned degree_ = 3;
  unsigned count_ = 32;
};

// Stops at the source's first failure and returns its code. The closed flag counts as set when
// CheckFlag answers 0.
int CGfxSplineCalcImp::ReadControlPoints(std::vector<T_POINT3D>* pts, bool* closed) {
  unsigned n = 0;
  if (int rc = source_->GetPtCount(&n); rc != 0) return rc;
  if (n == 0) return 2;
  // The output grows with n: refuse before reading anything.
  if ((static_cast<unsigned long long>(n) + degree_) * count_ + 1 > kSplineMaxOutput) return 2;
  // With degree 3 and count 32 the bound above admits up to 524284 points: (524284 + 3) * 32 + 1 =
  // 16777185, and one point more exceeds 1 << 24.
  pts->resize(n);
  for (unsigned i = 0; i < n; ++i) {
    if (int rc = source_->GetPoint(i, &(*pts)[i]); rc != 0) return rc;
  }
  *closed = source_->CheckFlag(kPtFlagClosed) == 0;
  return 0;
}

int CGfxSplineCalcImp::Calc() {
  if (!source_ || !dest_) return 10;
  std::vector<T_POINT3D> ctrl;
  std::vector<double> knots;
  bool closed = false;
  try {
    if (int rc = ReadControlPoints(&ctrl, &closed); rc != 0) return rc;
    const size_t n = ctrl.size();
    // Fewer than three points enclose nothing, so they are treated as an open set.
    closed = closed && n >= 3;
    // ReadControlPoints has refused n == 0, so n - 1 cannot wrap around.
    const unsigned p = static_cast<unsigned>(std::min<size_t>(degree_, n - 1));
    dest_->BeginPoints();
    // An answer of 21 does not stop the calculation. Other failures do, after BeginPoints has
    // already been called.
    if (int rc = dest_->SetFlag(kPtFlagClosed, closed ? 1 : 0); rc != 0 && rc != 21) return rc;
    if (p == 0) return Emit(ctrl[0]);
    if (closed) {
      // Periodic: the first p points again at the end, integer knots.
      for (unsigned i = 0; i < p; ++i) ctrl.push_back(ctrl[i]);
      // For n = 5 and p = 3 there are 8 control points and knots 0 to 11; the spans k = 3 to 7
      // give one span per original point.
      for (size_t i = 0; i < ctrl.size() + p + 1; ++i) knots.push_back(static_cast<double>(i));
    } else {
      // Clamped: p + 1 equal knots at either end.
      const size_t spans = n - p;
      // For n = 5 and p = 3 the knots become 0 0 0 0 1 2 2 2 2, which is n + p + 1 = 9 values with
      // two spans.
      for (unsigned i = 0; i < p; ++i) knots.push_back(0.0);
      for (size_t i = 0; i <= spans; ++i) knots.push_back(static_cast<double>(i));
      for (unsigned i = 0; i < p; ++i) knots.push_back(static_cast<double>(spans));
    }
    const size_t firstSpan = p, lastSpan = ctrl.size() - 1;
    for (size_t k = firstSpan; k <= lastSpan; ++k) {
      for (unsigned j = 0; j < count_; ++j) {
        // The product is already a double when it is divided, so no fraction is lost. j stays
        // below count_, leaving the span's end to the next span's first point, so joints are not
        // emitted twice.
        const double u = knots[k] + (knots[k + 1] - knots[k]) * j / count_;
        if (int rc = Emit(DeBoor(ctrl, knots, p, k, u)); rc != 0) return rc;
      }
    }
    // The curve's end: the last control point (open) or the start (closed).
    return Emit(DeBoor(ctrl, knots, p, lastSpan, knots[lastSpan + 1]));
  } catch (const std::bad_alloc&) {
    // Points emitted before memory ran out stay in the destination.
    return 30;
  }
}

}  // namespace

IGfxSplineCalc* CreateSplineCalc() {
  return new (std::nothrow) CGfxSplineCalcImp();
}

}  // namespace Pixara
