// Brightness and contrast over a 24-megapixel, 24-bit image, beside one
// plain pass over the same memory (a copy of the pixel block), so the two
// times compare on the same machine in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_edit.h"
#include "platform/imarex/raster_image_imp.h"

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;  // 24 megapixels

Fondix::StdRef<Imarex::IRasterImage> Photo() {
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  image->Create(kWidth, kHeight, 24);
  Imarex::TRasterRows rows;
  image->GetRows(&rows);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t* p = rows.Row(y).data();
    for (uint32_t x = 0; x < kWidth * 3; ++x) p[x] = uint8_t(x * 13 + y * 7);
  }
  return image;
}

void BM_MemoryPass(benchmark::State& state) {
  auto image = Photo();
  Imarex::TRasterRows rows;
  image->GetRows(&rows);
  const size_t bytes = rows.stride * rows.height;
  std::vector<uint8_t> target(bytes, 1);
  for (auto _ : state) {
    std::memcpy(target.data(), rows.data, bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemoryPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrightnessContrast(benchmark::State& state) {
  auto image = Photo();
  double b = 10;
  for (auto _ : state) {
    Imarex::AdjustBrightnessContrast(image.get(), b, 15);
    b = -b;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GreyScale(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto image = Photo();
    state.ResumeTiming();
    Imarex::ConvertToGrayScale(image.get());
  }
}
BENCHMARK(BM_GreyScale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
