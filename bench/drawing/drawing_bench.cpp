// Look-ups the program makes in bulk on a drawing of many entities: by
// application data (finding the entity of a project object), by id, by
// index, and walks over a large selection; and entities made field by
// field, as the program makes them from its vectors, then deleted.
#include <benchmark/benchmark.h>

#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_polyline.h"
#include "platform/fondix/std_ref.h"

namespace {

using Dravio::CADEntityRuntimeID_Dummy;
using Dravio::ICADDrawingImp;
using Dravio::ICADEntity;

// Times look-ups, selection walks and bulk editing on a CAD drawing. The first three benchmarks
// build a drawing of n lines before the timing, with application data 1 to n and the handles kept
// in ids, and read it by key, handle or selection index. The last one starts from an empty
// drawing, and fills and empties it in every pass. Entities come out of the drawing with a
// reference that the caller must release, also after a look-up.
struct Drawing {
  explicit Drawing(int n) : drawing(Fondix::StdRef<ICADDrawingImp>::Adopt(new ICADDrawingImp)) {
    for (int i = 0; i < n; ++i) {
      ICADEntity* e = nullptr;
      drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 5000, &e, 0);
      e->SetAppData(0, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)), 0);
      CADEntityRuntimeID_Dummy* id = nullptr;
      e->GetID(&id);
      ids.push_back(id);
      e->Release();
    }
  }
  Fondix::StdRef<ICADDrawingImp> drawing;
  std::vector<CADEntityRuntimeID_Dummy*> ids;
};

void BM_LookUpByAppData(benchmark::State& state) {
  Drawing d(static_cast<int>(state.range(0)));
  uintptr_t key = 1;
  for (auto _ : state) {
    ICADEntity* e = nullptr;
    d.drawing->GetEntityByTypeAndAppData(Dravio::CAD_ENTITY_LINE, 5000, 0,
                                         reinterpret_cast<void*>(key), &e);
    e->Release();
    // Goes round 1 to n, the values set at construction: with n = 1000, 1000 gives 0 + 1. Since
    // each key is present, e is used without a test.
    key = key % static_cast<uintptr_t>(state.range(0)) + 1;
  }
}
BENCHMARK(BM_LookUpByAppData)->Arg(1000)->Arg(100000);

void BM_LookUpByID(benchmark::State& state) {
  Drawing d(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    ICADEntity* e = nullptr;
    d.drawing->GetEntityByID(d.ids[i], &e);
    e->Release();
    // 7919 is prime and divides neither size, so the index reaches every id before it repeats, and
    // in leaps: for 1000 ids it goes 0, 919, 838.
    i = (i + 7919) % d.ids.size();
  }
}
BENCHMARK(BM_LookUpByID)->Arg(1000)->Arg(100000);

void BM_WalkSelection(benchmark::State& state) {
  Drawing d(static_cast<int>(state.range(0)));
  d.drawing->SelectAll(nullptr, nullptr);
  for (auto _ : state) {
    unsigned count = 0;
    d.drawing->GetSelectedCount(&count);
    for (unsigned i = 0; i < count; ++i) {
      ICADEntity* e = nullptr;
      d.drawing->GetSelectedEntity(i, &e);
      e->Release();
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkSelection)->Arg(1000)->Arg(100000);

// user is the address given to SetEntityChangeNotifyProc, and must point to an unsigned.
void CountChange(ICADEntity*, void* user) {
  ++*static_cast<unsigned*>(user);
}

// Lines and closed five-vertex polylines, every field set one by one with a
// change procedure listening; then all deleted one by one, last first.
void BM_MakeFieldByFieldThenDelete(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto drawing = Fondix::StdRef<ICADDrawingImp>::Adopt(new ICADDrawingImp);
  unsigned changes = 0;
  drawing->SetEntityChangeNotifyProc(&CountChange, &changes);
  Dravio::GfxColor red{};
  Pixara::GfxColor::SetIndex(&red, 1);
  Dravio::CADLineStyle style{};
  Dravio::CADLineStyleSetName(style, u"DASHED");
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const bool line = i % 2 == 0;
      ICADEntity* e = nullptr;
      drawing->NewEntity(line ? Dravio::CAD_ENTITY_LINE : Dravio::CAD_ENTITY_POLYLINE, 5000, &e, 0);
      e->SetAppData(0, reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)), 0);
      e->SetColor(&red);
      e->SetLineWidth(3);
      e->SetLineStyle(&style);
      // Integer division puts 1000 entities in a row: i = 12345 stands at x = 345, y = 12.
      const double x = i % 1000, y = i / 1000;
      if (line) {
        const Dravio::T_POINT2D a{x, y}, b{x + 1, y + 1};
        e->SetPoint(0, &a);
        e->SetPoint(1, &b);
      } else {
        auto* p = dynamic_cast<Dravio::ICADEntityPolyline*>(e->CastToRealEntity());
        for (int k = 0; k < 5; ++k) {
          const Dravio::T_POINT2D v{x + k * 0.2, y + (k % 2) * 0.5};
          p->AddPoint(&v, nullptr);
        }
        p->SetClosed(1);
      }
      e->SetZ(1.0);
      e->SetZElevation(0.5);
      e->SetLayerIndex(0);
      e->Release();
    }
    // Runs from the last index down to 0; the comparison uses the value before the decrement, so
    // the body never sees a wrapped index. Going from the end leaves the indices still to be used
    // unchanged, and the next pass finds the drawing empty.
    for (unsigned i = drawing->GetEntityCount(); i-- > 0;) drawing->DeleteEntityAt(i);
  }
  benchmark::DoNotOptimize(changes);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MakeFieldByFieldThenDelete)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, which runs the registered benchmarks; it stands outside the unnamed namespace
// because main must be global.
BENCHMARK_MAIN();
