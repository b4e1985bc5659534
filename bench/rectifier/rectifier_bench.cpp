// The camera-calibration rectifier and the lens-distortion corrector on a
// 24-megapixel RGB photograph, with each resampling method (0 nearest,
// 1 bilinear, 2 cubic). Each iteration is a whole Compute, destination
// image creation included.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_photo.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"

namespace {

using Fondix::StdRef;
using Image = StdRef<Imarex::IRasterImage>;

void BM_RectifierCC(benchmark::State& state) {
  VelumoBench::TiltedPhoto();
  Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
  auto r = StdRef<VelumoLib::IVelumoImageRectifierCCImp>::Adopt(
      VelumoBench::NewRectifier(static_cast<int>(state.range(0)), dst.get()));
  for (auto _ : state)
    if (r->Compute(nullptr, nullptr, nullptr) != 0) std::abort();
  uint32_t w = 0, h = 0;
  dst->GetSize(&w, &h);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
  state.counters["dst_mpix"] = w * static_cast<double>(h) / 1e6;
}
BENCHMARK(BM_RectifierCC)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DistortionCorrector(benchmark::State& state) {
  VelumoBench::DistortedPhoto();
  Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
  auto c = StdRef<VelumoLib::IVelumoImageDistortionCorrectorImp>::Adopt(
      VelumoBench::NewCorrector(static_cast<int>(state.range(0)), dst.get()));
  for (auto _ : state)
    if (c->Compute(nullptr, nullptr) != 0) std::abort();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VelumoBench::kPhotoWidth *
                          VelumoBench::kPhotoHeight);
}
BENCHMARK(BM_DistortionCorrector)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What every Compute spends on making its destination: a new 24-megapixel
// RGB image (allocation, page faults, zero fill), which OpenCV's warps
// below, given a destination made once, do not pay.
void BM_CreateDestination(benchmark::State& state) {
  for (auto _ : state) {
    Image dst = Image::Adopt(new Imarex::IRfRasterImageImp());
    if (dst->Create(VelumoBench::kPhotoWidth, VelumoBench::kPhotoHeight, 24) != 0) std::abort();
    benchmark::DoNotOptimize(dst->Row(0).data());
  }
}
BENCHMARK(BM_CreateDestination)->Unit(benchmark::kMillisecond);

}  // namespace
