// The snap search on every mouse move: every mode on, a large drawing of
// mixed kinds, random cursor positions. Reports the median and the worst
// time of one call besides the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/render/entity_snapper.h"
#include "platform/fondix/std_ref.h"

namespace {

using namespace Dravio;

constexpr double kExtent = 10000.0;

Fondix::StdRef<ICADDrawingImp> MakeDrawing(int n) {
  auto drawing = Fondix::StdRef<ICADDrawingImp>::Adopt(new ICADDrawingImp);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0.0, kExtent), off(-20.0, 20.0);
  const unsigned short kinds[] = {CAD_ENTITY_LINE, CAD_ENTITY_POLYLINE, CAD_ENTITY_CIRCLE,
                                  CAD_ENTITY_ARC,  CAD_ENTITY_POINT,    CAD_ENTITY_RECT};
  for (int i = 0; i < n; ++i) {
    const unsigned short kind = kinds[i % 6];
    ICADEntity* e = nullptr;
    drawing->NewEntity(kind, 0, &e, 0);
    const T_POINT2D p{at(rng), at(rng)};
    std::vector<T_POINT2D> pts;
    switch (kind) {
      case CAD_ENTITY_POINT:
        pts = {p};
        break;
      case CAD_ENTITY_CIRCLE:
        pts = {p, {p.x + 5, p.y}};
        break;
      case CAD_ENTITY_ARC:
        pts = {{p.x + 5, p.y}, {p.x, p.y + 5}, {p.x + 3, p.y + 4}};
        break;
      case CAD_ENTITY_RECT:
        pts = {p, {p.x + 8, p.y}, {p.x + 8, p.y + 6}, {p.x, p.y + 6}};
        break;
      case CAD_ENTITY_POLYLINE:
        for (int k = 0; k < 8; ++k) pts.push_back({p.x + off(rng), p.y + off(rng)});
        break;
      default:
        pts = {p, {p.x + off(rng), p.y + off(rng)}};
        break;
    }
    if (kind == CAD_ENTITY_POLYLINE)
      for (const T_POINT2D& q : pts) e->InsertPoint(CAD_NO_PT_LIMIT, &q);
    else
      for (unsigned k = 0; k < pts.size(); ++k) e->SetPoint(k, &pts[k]);
    e->Release();
  }
  return drawing;
}

void BM_FindSnapAllModes(benchmark::State& state) {
  auto drawing = MakeDrawing(static_cast<int>(state.range(0)));
  std::vector<CADSnapEnableEntry> entries;
  for (uint32_t code : {CAD_SNAP_INTERSECTION, CAD_SNAP_END, CAD_SNAP_MIDDLE, CAD_SNAP_CENTRE,
                        CAD_SNAP_QUADRANT, CAD_SNAP_NODE, CAD_SNAP_HANDLE, CAD_SNAP_PERPENDICULAR,
                        CAD_SNAP_NEAREST, CAD_SNAP_TANGENT, CAD_SNAP_PARALLEL, CAD_SNAP_ORTHO_90})
    entries.push_back({code, 0, static_cast<uint32_t>(state.range(1))});
  CADSnapEnableParms enable{};
  enable.Tolerance = 4.0;
  enable.Count = static_cast<uint32_t>(entries.size());
  enable.Entries = entries.data();
  const CADSnapKnownElement known[] = {{CAD_SNAP_KE_CURSOR, {}, {}},
                                       {CAD_SNAP_KE_REFPOINT, {5000, 5000}, {}}};
  std::vector<CADSnapResult> storage(17);
  auto* results = reinterpret_cast<CADSnapResults*>(storage.data());
  results->Capacity = 16;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0.0, kExtent);
  std::vector<T_POINT2D> cursors(1000);
  for (T_POINT2D& c : cursors) c = {at(rng), at(rng)};
  std::vector<double> times;
  size_t next = 0;
  for (auto _ : state) {
    CADSnapKnownElems elems{cursors[next++ % cursors.size()], 2, known};
    CADFindSnapParms p{};
    p.Size = sizeof p;
    p.KnownElems = &elems;
    p.EnableParms = &enable;
    p.MaxResults = 16;
    p.Results = results;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(drawing->FindSnap(&p));
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["worst_us"] = times.back();
}
// Second argument: intersection extensions on (every entity must be tried).
BENCHMARK(BM_FindSnapAllModes)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
