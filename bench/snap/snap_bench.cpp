// The snap search on every mouse move: every mode on (extension crossings
// too), a large drawing of mixed kinds, random cursor positions, and the
// entities near the cursor as the intersection candidates, as the program
// gives them. Reports the median, the 99th percentile and the worst time
// of one call besides the mean, and the time of the first call, which
// builds the index.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_spline.h"
#include "dravio/render/entity_snapper.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace {

using namespace Dravio;

constexpr double kExtent = 10000.0;
// Entities whose anchor lies this near the cursor are its intersection
// candidates (every shape spans less than this).
constexpr double kCandidateReach = 60.0;
constexpr int kCursors = 1000;
constexpr int kConstructionLines = 20;

// This thread's processor time in microseconds: unlike the wall clock, not
// lengthened when other processes take the processor.
double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Scene {
  Fondix::StdRef<ICADDrawingImp> drawing;
  std::vector<T_POINT2D> anchors;
  std::vector<ICADEntity*> entities;  // held by the drawing
};

void AddHatchCorner(ICADEntity* e, T_POINT2D p) {
  CADEntityHatchPathVertex v{};
  v.Size = sizeof v;
  v.Pt = p;
  dynamic_cast<ICADEntityHatch*>(e)->AddPathVertex(&v, nullptr);
}

Scene MakeScene(int n) {
  Scene s;
  s.drawing = Fondix::StdRef<ICADDrawingImp>::Adopt(new ICADDrawingImp);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0.0, kExtent), off(-20.0, 20.0);
  const unsigned short kinds[] = {CAD_ENTITY_LINE,  CAD_ENTITY_POLYLINE, CAD_ENTITY_CIRCLE,
                                  CAD_ENTITY_ARC,   CAD_ENTITY_POINT,    CAD_ENTITY_RECT,
                                  CAD_ENTITY_LINE,  CAD_ENTITY_POLYLINE, CAD_ENTITY_SPLINE,
                                  CAD_ENTITY_HATCH, CAD_ENTITY_TEXT,     CAD_ENTITY_COMPLEX_PLINE};
  constexpr int kKinds = sizeof kinds / sizeof kinds[0];
  for (int i = 0; i < n; ++i) {
    const unsigned short kind = i < kConstructionLines ? CAD_ENTITY_XLINE : kinds[i % kKinds];
    ICADEntity* e = nullptr;
    s.drawing->NewEntity(kind, 0, &e, 0);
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
      case CAD_ENTITY_HATCH:
        pts = {p, {p.x + 8, p.y}, {p.x + 8, p.y + 6}, {p.x, p.y + 6}};
        break;
      case CAD_ENTITY_COMPLEX_PLINE:
        pts = {p, {p.x + 4, p.y}, {p.x + 7, p.y + 3}, {p.x + 4, p.y + 6}, {p.x + 1, p.y + 8}};
        break;
      case CAD_ENTITY_POLYLINE:
      case CAD_ENTITY_SPLINE:
        for (int k = 0; k < 8; ++k) pts.push_back({p.x + off(rng), p.y + off(rng)});
        break;
      default:
        pts = {p, {p.x + off(rng), p.y + off(rng)}};
        break;
    }
    switch (kind) {
      case CAD_ENTITY_POLYLINE:
      case CAD_ENTITY_COMPLEX_PLINE:
        for (const T_POINT2D& q : pts) e->InsertPoint(CAD_NO_PT_LIMIT, &q);
        if (auto* cpx = dynamic_cast<ICADEntityComplexPolyline*>(e)) cpx->SetVtxType(2, 1);
        break;
      case CAD_ENTITY_SPLINE:
        for (const T_POINT2D& q : pts) dynamic_cast<ICADEntitySpline*>(e)->AddPoint(&q, nullptr);
        break;
      case CAD_ENTITY_HATCH:
        for (const T_POINT2D& q : pts) AddHatchCorner(e, q);
        break;
      default:
        for (unsigned k = 0; k < pts.size(); ++k) e->SetPoint(k, &pts[k]);
        break;
    }
    s.anchors.push_back(p);
    s.entities.push_back(e);
    e->Release();
  }
  return s;
}

// The known elements of one cursor position: the cursor, a reference
// point, and the entities near the cursor as intersection candidates.
struct Cursor {
  T_POINT2D at;
  Fondix::StdRef<Tabrex::IPtrList> near;
  CADSnapKnownElement known[3];
};

std::vector<Cursor> MakeCursors(const Scene& s) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0.0, kExtent);
  std::vector<Cursor> cursors(kCursors);
  for (Cursor& c : cursors) {
    c.at = {at(rng), at(rng)};
    c.near = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
    for (size_t i = 0; i < s.anchors.size(); ++i)
      if (std::abs(s.anchors[i].x - c.at.x) < kCandidateReach &&
          std::abs(s.anchors[i].y - c.at.y) < kCandidateReach)
        c.near->Append(s.entities[i]);
    c.known[0] = {CAD_SNAP_KE_CURSOR, {}, {}};
    c.known[1] = {CAD_SNAP_KE_REFPOINT, {5000, 5000}, {}};
    c.known[2] = {CAD_SNAP_KE_ENTITYLIST, {}, {}};
    Tabrex::IPtrList* list = c.near.get();
    std::memcpy(&c.known[2].P1, &list, sizeof list);
  }
  return cursors;
}

// Second argument: intersection extensions on. Third: one entity moved
// before every call (the index follows it without a rebuild).
void BM_FindSnapAllModes(benchmark::State& state) {
  Scene scene = MakeScene(static_cast<int>(state.range(0)));
  std::vector<Cursor> cursors = MakeCursors(scene);
  std::vector<CADSnapEnableEntry> entries;
  for (uint32_t code : {CAD_SNAP_INTERSECTION, CAD_SNAP_END, CAD_SNAP_MIDDLE, CAD_SNAP_CENTRE,
                        CAD_SNAP_QUADRANT, CAD_SNAP_NODE, CAD_SNAP_HANDLE, CAD_SNAP_PERPENDICULAR,
                        CAD_SNAP_NEAREST, CAD_SNAP_TANGENT, CAD_SNAP_PARALLEL, CAD_SNAP_ORTHO_90})
    entries.push_back({code, 0, static_cast<uint32_t>(state.range(1))});
  CADSnapEnableParms enable{};
  enable.Tolerance = 4.0;
  enable.Count = static_cast<uint32_t>(entries.size());
  enable.Entries = entries.data();
  std::vector<CADSnapResult> storage(17);
  auto* results = reinterpret_cast<CADSnapResults*>(storage.data());
  results->Capacity = 16;
  const bool editing = state.range(2) != 0;
  std::mt19937 rng(5);
  std::uniform_int_distribution<size_t> which(kConstructionLines, scene.entities.size() - 1);
  std::vector<double> cpuTimes;
  // One search, its time in microseconds.
  const auto search = [&](Cursor& c) {
    CADSnapKnownElems elems{c.at, 3, c.known};
    CADFindSnapParms p{};
    p.Size = sizeof p;
    p.KnownElems = &elems;
    p.EnableParms = &enable;
    p.MaxResults = 16;
    p.Results = results;
    const double c0 = ThreadMicros();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.drawing->FindSnap(&p));
    const auto t1 = std::chrono::steady_clock::now();
    cpuTimes.push_back(ThreadMicros() - c0);
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
  };
  // The first search builds the index: timed apart from the others.
  state.counters["index_build_ms"] = search(cursors.back()) / 1000.0;
  cpuTimes.clear();
  std::vector<double> times;
  times.reserve(state.max_iterations);
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    Cursor& c = cursors[next++ % cursors.size()];
    if (editing) {
      state.PauseTiming();
      ICADEntity* e = scene.entities[which(rng)];
      T_POINT2D p{};
      if (e->GetPoint(0, &p) == 0) {
        p.x += 0.5;
        e->SetPoint(0, &p);
      }
      state.ResumeTiming();
    }
    times.push_back(search(c));
    found += results->Count;
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[times.size() * 99 / 100];
  state.counters["worst_us"] = times.back();
  std::sort(cpuTimes.begin(), cpuTimes.end());
  state.counters["cpu_median_us"] = cpuTimes[cpuTimes.size() / 2];
  state.counters["cpu_p99_us"] = cpuTimes[cpuTimes.size() * 99 / 100];
  state.counters["cpu_worst_us"] = cpuTimes.back();
  state.counters["results_per_call"] = static_cast<double>(found) / times.size();
}
BENCHMARK(BM_FindSnapAllModes)
    ->ArgNames({"entities", "extensions", "editing"})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 1, 1})
    ->Iterations(kCursors)
    ->Unit(benchmark::kMillisecond);

}  // namespace
