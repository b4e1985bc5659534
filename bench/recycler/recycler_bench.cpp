// Blocks of a model's record sizes taken and given back by the hundred
// thousand, as a large delete and its undo do, through the recycler and
// through the general heap side by side.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/tabrex/recycler.h"

namespace {

using Tabrex::CRecycler;

// Sizes of records and their vertex lists, 16 to 640 bytes.
std::size_t SizeOf(std::size_t i) {
  return 16 * (1 + (i * 13) % 40);
}

// The order blocks are given back in: every seventh, as a selection deleted
// across the drawing would.
std::vector<std::size_t> Scattered(std::size_t n) {
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t start = 0; start < 7; ++start)
    for (std::size_t i = start; i < n; i += 7) order.push_back(i);
  return order;
}

template <class TakeF, class GiveF>
void TakeAndGive(benchmark::State& state, TakeF&& take, GiveF&& give) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::size_t> order = Scattered(n);
  std::vector<void*> blocks(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      blocks[i] = take(SizeOf(i));
      *static_cast<std::uint64_t*>(blocks[i]) = i;
    }
    for (std::size_t i : order) give(blocks[i], SizeOf(i));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_RecyclerTakeAndGive(benchmark::State& state) {
  TakeAndGive(
      state, [](std::size_t size) { return CRecycler::Take(size); },
      [](void* p, std::size_t size) { CRecycler::Give(p, size); });
}
BENCHMARK(BM_RecyclerTakeAndGive)->Arg(1000)->Arg(300000);

void BM_HeapNewAndDelete(benchmark::State& state) {
  TakeAndGive(
      state, [](std::size_t size) { return ::operator new(size); },
      [](void* p, std::size_t size) { ::operator delete(p, size); });
}
BENCHMARK(BM_HeapNewAndDelete)->Arg(1000)->Arg(300000);

// The end of a piece of work: a million small blocks given back, all of
// them or all but one in a thousand (still in use), then a release.
void BM_RecyclerRelease(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto every = static_cast<std::size_t>(state.range(1));
  const auto kept = [&](std::size_t i) { return every > 0 && i % every == 0; };
  std::vector<void*> blocks(n);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < n; ++i) blocks[i] = CRecycler::Take(SizeOf(i));
    for (std::size_t i = 0; i < n; ++i)
      if (!kept(i)) CRecycler::Give(blocks[i], SizeOf(i));
    state.ResumeTiming();
    CRecycler::Release();
    state.PauseTiming();
    for (std::size_t i = 0; i < n; ++i)
      if (kept(i)) CRecycler::Give(blocks[i], SizeOf(i));
    CRecycler::Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RecyclerRelease)
    ->Args({1000000, 0})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
