// The list operations on the drawing's hot paths: vertex reads by index,
// entity look-up by handle, and deleting entities while a drawing is big.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace {

// Times list operations through the ref-counted record and pointer lists of Tabrex. The record
// list is told only an element size, so its user casts each element back to Vertex. The pointer
// list can hand out a node handle on Append; the handle benchmarks turn it back into an index,
// which for deletion is then passed to RemoveAt. The last two benchmarks build their list anew in
// each pass.
struct Vertex {
  double x, y, z;
  uintptr_t link;
};

void BM_VertexReadByIndex(benchmark::State& state) {
  auto list = Fondix::StdRef<Tabrex::IRecList>::Adopt(Tabrex::NewRecList(sizeof(Vertex)));
  const unsigned n = static_cast<unsigned>(state.range(0));
  for (unsigned i = 0; i < n; ++i) list->AppendEmpty();
  for (auto _ : state) {
    double sum = 0;
    for (unsigned i = 0; i < n; ++i) sum += static_cast<Vertex*>(list->ElementAt(i))->x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VertexReadByIndex)->Arg(1000)->Arg(100000);

void BM_EntityLookUpByHandle(benchmark::State& state) {
  auto list = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
  const unsigned n = static_cast<unsigned>(state.range(0));
  std::vector<Tabrex::IPtrList::Node*> ids(n);
  // ids has its full size before the loop, because the list is given the addresses of its slots; a
  // vector that grew would move them.
  for (unsigned i = 0; i < n; ++i) list->Append(&ids[i], &ids[i]);
  for (auto _ : state) {
    unsigned sum = 0;
    for (auto* id : ids) {
      unsigned index = 0;
      list->GetNodeIndex(id, &index);
      sum += index;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EntityLookUpByHandle)->Arg(1000)->Arg(100000);

// Deletes every other entity from the front, asking each one's index first
// as the drawing does.
void BM_DeleteHalfByHandle(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    // The list is rebuilt for each pass because the deletions use it up; the pause keeps the
    // filling out of the figure.
    state.PauseTiming();
    auto list = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
    std::vector<Tabrex::IPtrList::Node*> ids(n);
    for (unsigned i = 0; i < n; ++i) list->Append(nullptr, &ids[i]);
    state.ResumeTiming();
    for (unsigned i = 0; i < n; i += 2) {
      unsigned index = 0;
      // Must be asked anew each time, as earlier removals shift the rest: the entity first at 4
      // stands at 2 once 0 and 2 are gone.
      list->GetNodeIndex(ids[i], &index);
      list->RemoveAt(index);
    }
  }
  state.SetItemsProcessed(state.iterations() * n / 2);
}
BENCHMARK(BM_DeleteHalfByHandle)->Arg(1000)->Arg(20000);

void BM_Append(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto list = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
    for (unsigned i = 0; i < n; ++i) list->Append(nullptr);
    benchmark::DoNotOptimize(list->Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Append)->Arg(1000)->Arg(100000);

}  // namespace
