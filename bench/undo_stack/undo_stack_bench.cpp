// The program's undo stack alone: one step of many records shaped as the
// vector records of a large deletion (short stretches of bytes between
// runs of zeros), stored, then undone and redone by a handler that reads
// each payload whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/rewinda/undo.h"
#include "platform/rewinda/undo_streams.h"

namespace {

using Fondix::StdRef;
using namespace Rewinda;

class TRoot : public IUndoableRoot {};

class TReader : public IUndoable, public Fondix::IStdDataInterfaceImp {
 public:
  std::vector<std::uint8_t> bytes;
  int Undo(std::int32_t, std::int32_t, std::uint32_t*) override { return Read(); }
  int Redo(std::int32_t, std::int32_t, std::uint32_t*) override { return Read(); }

 private:
  int Read() {
    StdRef<IUndoStack> stack = StdRef<IUndoStack>::Adopt(GetUndoStack());
    TUndoIStream* in = stack->GetUndoIStream();
    bytes.resize(std::size_t(in->Remaining()));
    return in->ReadBytes(bytes.data(), bytes.size());
  }
};

// About what a line or a polyline of the mix saves: its head, a code, a
// few vertices of doubles, a line-style name and a font record.
std::vector<std::uint8_t> VectorLikePayload(std::uint32_t seed) {
  std::vector<std::uint8_t> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  u32(10), u32(0), u32(seed), u32(0);
  u32(4), u32(6), u32(0), u32(1);
  for (int v = 0; v < 5; ++v)
    for (int d = 0; d < 5; ++d) {
      const double x = 5.0 + (seed % 990) + 0.25 * v + d;
      const auto* b = reinterpret_cast<const std::uint8_t*>(&x);
      out.insert(out.end(), b, b + 8);
    }
  out.insert(out.end(), 2 * 32, 0);  // a wide name field
  out.insert(out.end(), 92, 0);      // the font record
  out[out.size() - 40] = 9;
  return out;
}

void BM_StoreThenUndoRedoOfManyRecords(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const int phase = static_cast<int>(state.range(1));  // 0 store, 1 undo, 2 redo
  std::vector<std::vector<std::uint8_t>> payloads;
  for (int i = 0; i < records; ++i) payloads.push_back(VectorLikePayload(std::uint32_t(i)));
  for (auto _ : state) {
    state.PauseTiming();
    auto root = StdRef<TRoot>::Adopt(new TRoot());
    root->InitUndoStack("bench");
    auto stack = StdRef<IUndoStack>::Adopt(root->GetUndoStack());
    auto reader = StdRef<TReader>::Adopt(new TReader());
    reader->SetOwner(root.get());
    if (phase == 0) state.ResumeTiming();
    {
      TUndoStep step(stack.get(), {1, reader.get(), 0});
      for (const auto& p : payloads) {
        stack->BeginStoringSubUndo({1, reader.get(), 14});
        stack->GetUndoOStream()->WriteBytes(p.data(), p.size());
        stack->EndStoringSubUndo();
      }
    }
    if (phase == 1) state.ResumeTiming();
    if (phase >= 1) stack->Undo(1);
    if (phase == 2) {
      state.ResumeTiming();
      stack->Redo(1);
    }
    state.PauseTiming();
    reader->SetOwner(nullptr);
    stack->Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_StoreThenUndoRedoOfManyRecords)
    ->ArgNames({"records", "phase"})
    ->ArgsProduct({{100'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
