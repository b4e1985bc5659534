// The snapper and the hit tests run the segment tests once per segment of
// every drawn entity per mouse move; splines are flattened on every redraw.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/kartex/circle2d.h"
#include "platform/kartex/snap_util.h"
#include "platform/pixara/pt_vector.h"
#include "platform/pixara/spline_calc.h"

namespace {

using Kartex::T_POINT2D;
using Kartex::T_POINT3D;

// Times the geometry routines behind snapping, hit tests and spline drawing. Polyline makes their
// input: a sine wave of amplitude 100, with points 3 apart in x and about 628 to a period, so that
// neighbours form short, gently sloping segments. The segment benchmarks walk its consecutive
// pairs, the arc one takes only its x values, and the spline one uses the points as its source.
std::vector<T_POINT2D> Polyline(size_t n) {
  std::vector<T_POINT2D> pts(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    pts[i] = {t * 3.0, 100.0 * std::sin(t * 0.01)};
  }
  return pts;
}

void BM_SegmentDistance(benchmark::State& state) {
  const auto pts = Polyline(65536);
  const T_POINT2D cursor{5000.0, 20.0};
  for (auto _ : state) {
    int hits = 0;
    // Set again for each pass, since a hit lowers it to the distance found and the next pass would
    // start with a tighter limit.
    double limit = 25.0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      double d = 0.0;
      if (Kartex::snapUtChkP2SegDist2(limit, cursor, pts[i], pts[i + 1], &d, nullptr, nullptr)) {
        limit = d;
        ++hits;
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size() - 1));
}
BENCHMARK(BM_SegmentDistance);

void BM_SegmentCrossings(benchmark::State& state) {
  const auto pts = Polyline(65536);
  // Long enough to pass the last point, at x = 196,605, and rising only to 10, so the wave crosses
  // it about every half period, some 209 times.
  const T_POINT2D a{0.0, 0.0}, b{200000.0, 10.0};
  for (auto _ : state) {
    int crossings = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      T_POINT2D q;
      crossings += Kartex::snapUtSegSegIntersect(a, b, pts[i], pts[i + 1], &q, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(crossings);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size() - 1));
}
BENCHMARK(BM_SegmentCrossings);

void BM_ArcLineIntersection(benchmark::State& state) {
  const Kartex::T_ARC3P2D arc({10, 0}, {0, 10}, {-10, 0});
  const auto pts = Polyline(4096);
  for (auto _ : state) {
    int found = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      T_POINT2D q[2];
      // Vertical lines at x from 0 to about 12.28, while the arc's three points lie on a circle of
      // radius 10: lines beyond x = 10 miss, so misses are timed too.
      found += arc.CalcLineIntersection({pts[i].x * 1e-3, -20}, {pts[i].x * 1e-3, 20}, q);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * 4095);
}
BENCHMARK(BM_ArcLineIntersection);

void BM_SplineFlatten(benchmark::State& state) {
  auto src = Fondix::StdRef<Pixara::CGfxPtVector3>::Adopt(new Pixara::CGfxPtVector3());
  auto dst = Fondix::StdRef<Pixara::CGfxPtVector3>::Adopt(new Pixara::CGfxPtVector3());
  for (const T_POINT2D& p : Polyline(static_cast<size_t>(state.range(0)))) {
    src->Points().push_back({p.x, p.y, 0.0});
  }
  auto calc = Fondix::StdRef<Pixara::IGfxSplineCalc>::Adopt(Pixara::CreateSplineCalc());
  calc->SetSource(src.get());
  calc->SetDestination(dst.get());
  calc->SetDegree(4);
  calc->SetCount(32);
  for (auto _ : state) {
    benchmark::DoNotOptimize(calc->Calc());
  }
  // Read after the loop, as dst is filled by Calc; the rate counts points produced, not source
  // points.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dst->Points().size()));
}
BENCHMARK(BM_SplineFlatten)->Arg(16)->Arg(1024);

}  // namespace
