// Drawing and picking in a large drawing: 100,000 entities, lines and (when
// the kind is built) polylines, laid out on a grid of cells.
#include <benchmark/benchmark.h>

#include <cmath>

#include "dravio/model/drawing_imp.h"
#include "dravio/render/draw_target.h"
#include "dravio/render/entity_selector.h"
#include "platform/fondix/std_ref.h"

namespace {

using namespace Dravio;

constexpr int kCells = 316;  // about 100,000 entities
constexpr double kCell = 10.0;

// Counts the primitives and draws nothing.
class CCountingTarget : public ICADDrawTargetImp {
 public:
  size_t count = 0;
  int LineEx(const T_POINT2D*, const T_POINT2D*, const CADLineStyle*, unsigned, unsigned) override {
    ++count;
    return 0;
  }
};

struct BigDrawing {
  BigDrawing() : drawing(Fondix::StdRef<ICADDrawingImp>::Adopt(new ICADDrawingImp)) {
    for (int row = 0; row < kCells; ++row) {
      for (int col = 0; col < kCells; ++col) {
        const double x = col * kCell, y = row * kCell;
        ICADEntity* e = nullptr;
        // Every fourth entity a polyline of four vertices where the kind exists.
        if ((row + col) % 4 == 0 && drawing->NewEntity(CAD_ENTITY_POLYLINE, 0, &e, 0) == 0) {
          const T_POINT2D pts[4] = {{x, y}, {x + 4, y + 1}, {x + 5, y + 5}, {x + 1, y + 6}};
          for (unsigned i = 0; i < 4; ++i) e->InsertPoint(i, &pts[i]);
          ++polylines;
        } else {
          drawing->NewEntity(CAD_ENTITY_LINE, 0, &e, 0);
          const T_POINT2D a{x, y}, b{x + 7, y + 3};
          e->SetPoint(0, &a);
          e->SetPoint(1, &b);
        }
        e->CalcBBox();
        e->Release();
      }
    }
  }
  Fondix::StdRef<ICADDrawingImp> drawing;
  int polylines = 0;
};

BigDrawing& Shared() {
  static BigDrawing d;
  return d;
}

CADSelectParams Request(double x, double y) {
  CADSelectParams p{};
  p.Size = sizeof p;
  p.Select = 1;
  p.Pt1 = {x, y};
  p.Tolerance = 0.5;
  p.FirstOnly = 1;
  return p;
}

void BM_DisplayAll(benchmark::State& state) {
  BigDrawing& d = Shared();
  auto target = Fondix::StdRef<CCountingTarget>::Adopt(new CCountingTarget);
  for (auto _ : state) {
    target->count = 0;
    d.drawing->DisplayTo(target.get());
    benchmark::DoNotOptimize(target->count);
  }
  state.counters["entities"] = d.drawing->GetEntityCount();
  state.counters["polylines"] = d.polylines;
}
BENCHMARK(BM_DisplayAll)->Unit(benchmark::kMillisecond);

void BM_PickByPoint(benchmark::State& state) {
  BigDrawing& d = Shared();
  int i = 0;
  size_t hits = 0;
  for (auto _ : state) {
    // A point on the line of a cell in the middle of the drawing, then one
    // in empty space.
    const int cell = 150 + (i++ % 20);
    CADSelectParams hit = Request(cell * kCell + 3.5, cell * kCell + 1.5);
    d.drawing->Select(&hit);
    CADSelectParams miss = Request(cell * kCell + 8.5, cell * kCell + 8.5);
    d.drawing->Select(&miss);
    hits += hit.Changed + miss.Changed;
  }
  state.counters["hits per iteration"] =
      benchmark::Counter(static_cast<double>(hits) / state.iterations());
}
BENCHMARK(BM_PickByPoint)->Unit(benchmark::kMicrosecond);

// The first pick after an entity moved rebuilds the grid of boxes.
void BM_PickAfterEdit(benchmark::State& state) {
  BigDrawing& d = Shared();
  ICADEntity* e = nullptr;
  d.drawing->GetEntityAt(0, &e);
  T_POINT2D delta{0.0, 0.0};
  for (auto _ : state) {
    e->ApplyDelta(&delta);
    CADSelectParams hit = Request(1503.5, 1501.5);
    d.drawing->Select(&hit);
    benchmark::DoNotOptimize(hit.Changed);
  }
  e->Release();
}
BENCHMARK(BM_PickAfterEdit)->Unit(benchmark::kMillisecond);

void BM_WindowSelect(benchmark::State& state) {
  BigDrawing& d = Shared();
  for (auto _ : state) {
    CADSelectParams p = Request(1000, 1000);
    p.Mode = 1;
    p.FirstOnly = 0;
    p.Pt2 = {1100, 1100};
    d.drawing->Select(&p);
    benchmark::DoNotOptimize(p.Changed);
  }
}
BENCHMARK(BM_WindowSelect)->Unit(benchmark::kMillisecond);

}  // namespace
