// The camera-calibration rectifier, the control-point rectifier
// (second-order equations) and the lens-distortion corrector on a
// 24-megapixel RGB photograph, with each resampling method (0 nearest,
// 1 bilinear, 2 cubic). Each iteration is a whole Compute into the
// destination of the iteration before, which is kept, as OpenCV's warps
// beside them reuse theirs. The plain names run on one thread; the
// `threads:N` names on every core (Time is the wall time; CPU only counts
// the calling thread, cpu_ms all the process's threads). BM_MemoryCopy/threads:N is
// the floor of an all-core pass: the photograph's bytes read and written
// once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench_photo.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace {

using Fondix::StdRef;
using Image = StdRef<Imarex::IRasterImage>;

// The pass threads of a case.
class CCaseThreads {
 public:
  explicit CCaseThreads(unsigned n) { VelumoLib::SetPassThreadLimit(n); }
  ~CCaseThreads() { VelumoLib::SetPassThreadLimit(0); }
};

// Each method on one thread; the same under the name given with a
// `threads` part, on every core.
void OneThread(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}
using VelumoBench::AllCores;

// A rectifier made by `make(method, dst)` on the tilted photograph.
template <class Rectifier>
void RectifierCase(benchmark::State& state, unsigned threads,
                   Rectifier* (*make)(int, Imarex::IRasterImage*)) {
  CCaseThreads limit(threads);
  VelumoBench::TiltedPhoto();
  Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
  auto r = StdRef<Rectifier>::Adopt(make(static_cast<int>(state.range(0)), dst.get()));
  const double cpu = VelumoBench::ProcessCpuMs();
  for (auto _ : state)
    if (r->Compute(nullptr, nullptr, nullptr) != 0) std::abort();
  VelumoBench::CountProcessCpu(state, cpu);
  uint32_t w = 0, h = 0;
  dst->GetSize(&w, &h);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
  state.counters["dst_mpix"] = w * static_cast<double>(h) / 1e6;
}

void BM_RectifierCC(benchmark::State& state) {
  RectifierCase(state, 1, &VelumoBench::NewRectifier);
}
void BM_RectifierCCAllCores(benchmark::State& state) {
  RectifierCase(state, unsigned(state.range(1)), &VelumoBench::NewRectifier);
}
BENCHMARK(BM_RectifierCC)->Apply(OneThread);
BENCHMARK(BM_RectifierCCAllCores)->Apply([](benchmark::internal::Benchmark* b) {
  AllCores(b, "BM_RectifierCC");
});

void BM_Rectifier2(benchmark::State& state) {
  RectifierCase(state, 1, &VelumoBench::NewRectifier2);
}
void BM_Rectifier2AllCores(benchmark::State& state) {
  RectifierCase(state, unsigned(state.range(1)), &VelumoBench::NewRectifier2);
}
BENCHMARK(BM_Rectifier2)->Apply(OneThread);
BENCHMARK(BM_Rectifier2AllCores)->Apply([](benchmark::internal::Benchmark* b) {
  AllCores(b, "BM_Rectifier2");
});

void DistortionCorrector(benchmark::State& state, unsigned threads) {
  CCaseThreads limit(threads);
  VelumoBench::DistortedPhoto();
  Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
  auto c = StdRef<VelumoLib::IVelumoImageDistortionCorrectorImp>::Adopt(
      VelumoBench::NewCorrector(static_cast<int>(state.range(0)), dst.get()));
  const double cpu = VelumoBench::ProcessCpuMs();
  for (auto _ : state)
    if (c->Compute(nullptr, nullptr) != 0) std::abort();
  VelumoBench::CountProcessCpu(state, cpu);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VelumoBench::kPhotoWidth *
                          VelumoBench::kPhotoHeight);
}
void BM_DistortionCorrector(benchmark::State& state) {
  DistortionCorrector(state, 1);
}
void BM_DistortionCorrectorAllCores(benchmark::State& state) {
  DistortionCorrector(state, unsigned(state.range(1)));
}
BENCHMARK(BM_DistortionCorrector)->Apply(OneThread);
BENCHMARK(BM_DistortionCorrectorAllCores)->Apply([](benchmark::internal::Benchmark* b) {
  AllCores(b, "BM_DistortionCorrector");
});

// What a Compute into a new image spends on making its destination: a new
// 24-megapixel RGB image (allocation; its pages are paid where the pass
// first writes them).
void BM_CreateDestination(benchmark::State& state) {
  for (auto _ : state) {
    Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
    if (dst->Create(VelumoBench::kPhotoWidth, VelumoBench::kPhotoHeight, 24) != 0) std::abort();
    benchmark::DoNotOptimize(dst->Row(0).data());
  }
}
BENCHMARK(BM_CreateDestination)->Unit(benchmark::kMillisecond);

// The photograph copied row by row into an image of its size, in bands of
// rows shared among the pass threads.
void BM_MemoryCopyAllCores(benchmark::State& state) {
  CCaseThreads limit(unsigned(state.range(0)));
  Imarex::TRasterRows src;
  VelumoBench::TiltedPhoto()->GetRows(&src);
  Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
  if (dst->Create(src.width, src.height, 24) != 0) std::abort();
  Imarex::TRasterRows to;
  dst->GetRows(&to);
  constexpr uint32_t kBand = 32;
  auto band = [&](uint32_t t) {
    const uint32_t end = std::min(src.height, (t + 1) * kBand);
    for (uint32_t y = t * kBand; y < end; ++y)
      std::memcpy(to.Row(y).data(), src.Row(y).data(), src.Row(y).size());
  };
  const double cpu = VelumoBench::ProcessCpuMs();
  for (auto _ : state) {
    VelumoLib::RunTiles((src.height + kBand - 1) / kBand, band);
    benchmark::ClobberMemory();
  }
  VelumoBench::CountProcessCpu(state, cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.stride * src.height);
}
BENCHMARK(BM_MemoryCopyAllCores)
    ->Name("BM_MemoryCopy")
    ->ArgName("threads")
    ->Arg(int64_t(VelumoLib::PassThreadCount()))
    ->Unit(benchmark::kMillisecond);

}  // namespace
