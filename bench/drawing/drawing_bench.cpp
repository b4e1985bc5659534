// Look-ups the program makes in bulk on a drawing of many entities: by
// application data (finding the entity of a project object), by id, by
// index, and walks over a large selection.
#include <benchmark/benchmark.h>

#include <vector>

#include "dravio/model/drawing_imp.h"
#include "platform/fondix/std_ref.h"

namespace {

using Dravio::CADEntityRuntimeID_Dummy;
using Dravio::ICADDrawingImp;
using Dravio::ICADEntity;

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

}  // namespace

BENCHMARK_MAIN();
