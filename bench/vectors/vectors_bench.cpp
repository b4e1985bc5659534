// A façade trace: 100,000 vectors in one set, looked up, walked and
// measured by cost-estimating layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace VelumoLib;
using SetRef = Fondix::StdRef<IVelumoVectorsImp>;

constexpr uint32_t kVectors = 100000;
constexpr uint32_t kLayers = 16;

// Rectangles spread over the layers, every other layer for cost
// estimating, with a main polygon first.
SetRef BuildFacade(uint32_t count) {
  auto set = SetRef::Adopt(new IVelumoVectorsImp());
  for (uint32_t i = 1; i < kLayers; ++i) {
    VelumoLayerSettings s = IVelumoLayersImp::DefaultLayer();
    if (i % 2) s.Flags |= VLF_COSTESTIMATING;
    set->LayersImp()->AddLayer(&s, nullptr);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const VelumoVectorKind kind{VVK_POLYGON, i == 0 ? VVS_MAINPOLYGON : 0u};
    IVelumoVector* v = nullptr;
    set->NewVector(&kind, &v, nullptr, nullptr);
    const double x = i % 400, y = double(i / 400);
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.8, 0.0}, {0.8, 0.6}, {0.0, 0.6}}) {
      const VelumoVectorVertex p{sizeof p, {x + dx, y + dy}, {x + dx, y + dy}, 0};
      v->AddVtx(&p, nullptr);
    }
    v->SetLayerIndex(i % kLayers);
    v->Release();
  }
  return set;
}

void BM_BuildSet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildFacade(kVectors).get());
  state.SetItemsProcessed(state.iterations() * kVectors);
}
BENCHMARK(BM_BuildSet)->Unit(benchmark::kMillisecond);

// Every other vector deleted by index, as a filtering loop does it: from
// the back (arg 0) or walking forward (arg 1). Building the set is not
// timed.
void BM_DeleteByIndex(benchmark::State& state) {
  const bool forward = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    SetRef set = BuildFacade(kVectors);
    state.ResumeTiming();
    if (forward) {
      for (uint32_t i = 1; i < kVectors / 2; ++i) set->DeleteVectorByIndex(i);
    } else {
      for (uint32_t i = kVectors; i-- > 1;)
        if (i % 2) set->DeleteVectorByIndex(i);
    }
    state.PauseTiming();
    set = SetRef();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kVectors / 2);
}
BENCHMARK(BM_DeleteByIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The set's side of a window's Delete of all, its Undo and Redo, and a
// Paste: every vector deleted from the first on; recreated from the last
// one deleted back, each with a stand-in code, then its own code and its
// index; deleted again by unique ID; half as many new ones with codes of
// their own. Arg: 0 delete, 1 undo, 2 redo, 3 paste; what comes before is
// not timed.
void BM_DeleteUndoRedoPaste(benchmark::State& state) {
  struct Gone {
    VelumoVectorUniqueID id;
    uint32_t index;
    std::u16string code;
  };
  const int64_t phase = state.range(0);
  const VelumoVectorKind line{VVK_LINE, 0};
  for (auto _ : state) {
    state.PauseTiming();
    auto set = SetRef::Adopt(new IVelumoVectorsImp());
    for (uint32_t i = 0; i < kVectors; ++i) {
      IVelumoVector* v = nullptr;
      set->NewVector(&line, &v, nullptr, nullptr);
      v->Release();
    }
    std::vector<Gone> gone;
    gone.reserve(kVectors);
    const auto deleteAll = [&] {
      for (uint32_t n = kVectors; n > 0; --n) {
        VelumoVectorRuntimeID runtime = 0;
        VelumoVectorUniqueID id = 0;
        set->RuntimeIDByIndex(0, &runtime);
        set->UniqueIDByRuntimeID(runtime, &id);
        uint32_t index = 0;
        set->IndexByRuntimeID(runtime, &index);
        char16_t code[kVectorCodeChars] = {};
        set->RecordByRuntimeID(runtime)->Code.copy(code, kVectorCodeChars - 1);
        gone.push_back({id, index, code});
        set->DeleteVectorByRuntimeID(runtime);
      }
    };
    const auto undo = [&] {
      for (size_t i = gone.size(); i-- > 0;) {
        uint32_t at = kNoIndex;
        set->IndexByUniqueID(gone[i].id, &at);
        IVelumoVector* v = nullptr;
        VelumoVectorRuntimeID runtime = 0;
        set->NewVectorEx(&line, &v, gone[i].id, u"\u0001", &runtime);
        v->SetCode(gone[i].code.c_str());
        v->Release();
        uint32_t count = 0;
        set->GetCount(&count);
        set->IndexByRuntimeID(runtime, &at);
        if (at != std::min(gone[i].index, count - 1))
          set->MoveVectorToIndex(at, std::min(gone[i].index, count - 1));
      }
    };
    if (phase == 0) state.ResumeTiming();
    deleteAll();
    if (phase == 1) state.ResumeTiming();
    if (phase >= 1) undo();
    if (phase == 2) {
      state.ResumeTiming();
      for (const Gone& g : gone) set->DeleteVectorByUniqueID(g.id);
    }
    if (phase == 3) {
      state.ResumeTiming();
      for (uint32_t i = 0; i < kVectors / 2; ++i) {
        IVelumoVector* v = nullptr;
        set->NewVector(&line, &v, nullptr, nullptr);
        v->Release();
      }
    }
    state.PauseTiming();
    set = SetRef();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (phase == 3 ? kVectors / 2 : kVectors));
}
BENCHMARK(BM_DeleteUndoRedoPaste)
    ->ArgName("phase")
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_LookupByCode(benchmark::State& state) {
  auto set = BuildFacade(kVectors);
  uint32_t i = 0;
  for (auto _ : state) {
    const std::string digits = std::to_string(1 + (i++ * 7919u) % kVectors);
    std::u16string code(u"v");
    code.append(digits.begin(), digits.end());
    uint32_t index = 0;
    benchmark::DoNotOptimize(set->IndexOfVectorByCode(code.c_str(), &index));
  }
}
BENCHMARK(BM_LookupByCode);

void BM_LookupByUniqueID(benchmark::State& state) {
  auto set = BuildFacade(kVectors);
  uint32_t i = 0;
  for (auto _ : state) {
    IVelumoVector* v = nullptr;
    set->GetVectorByUniqueID(1 + (i++ * 7919u) % kVectors, &v);
    v->Release();
  }
}
BENCHMARK(BM_LookupByUniqueID);

void BM_Enumerate(benchmark::State& state) {
  auto set = BuildFacade(kVectors);
  for (auto _ : state) {
    uint64_t vertices = 0;
    set->EnumVectors(
        [](IVelumoVector* v, void* user) -> int {
          uint32_t n = 0;
          v->GetVtxCount(&n);
          *static_cast<uint64_t*>(user) += n;
          return 1;
        },
        &vertices);
    benchmark::DoNotOptimize(vertices);
  }
  state.SetItemsProcessed(state.iterations() * kVectors);
}
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond);

void BM_CostEstimating(benchmark::State& state) {
  auto set = BuildFacade(kVectors);
  auto result = std::make_unique<NewComputoResult>();
  for (auto _ : state) {
    result->Size = sizeof(NewComputoResult);
    benchmark::DoNotOptimize(set->ExecCostEstimating(result.get()));
  }
  state.SetItemsProcessed(state.iterations() * kVectors);
}
BENCHMARK(BM_CostEstimating)->Unit(benchmark::kMillisecond);

}  // namespace
