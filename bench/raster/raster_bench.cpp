// Resampling through the interface (a virtual call per pixel) against the
// kernels over direct rows, on a 24-megapixel photograph-sized image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/imarex/raster_resample.h"

namespace {

using Fondix::StdRef;
using Imarex::IRasterImage;

// 6000 x 4000 pixels at 3 bytes each come to 72 MB of pixel data.
constexpr uint32_t kWidth = 6000;
constexpr uint32_t kHeight = 4000;

// Built on the first call and then shared by the benchmarks here until the process ends. Callers
// borrow the pointer and must leave the pixels and format unchanged, or later measurements read a
// different image.
IRasterImage* Photo() {
  static StdRef<IRasterImage> image = [] {
    auto img = StdRef<IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
    if (img->Create(kWidth, kHeight, 24) != Imarex::kRasterOk) std::abort();
    for (uint32_t y = 0; y < kHeight; ++y) {
      auto row = img->Row(y);
      // The shift binds tighter than the exclusive or, and the cast keeps the low 8 bits. For i =
      // 100, y = 2: 726 ^ 3 = 725, stored as 213.
      for (uint64_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>((i * 7 + y * 13) ^ i >> 5);
    }
    return img;
  }();
  return image.get();
}

// A destination row of a rectification: positions along a slightly turned
// and scaled line through the source, as a homography gives them.
template <class Sample>
void ResampleRows(benchmark::State& state, Sample&& sample) {
  // With these values c is about 0.979 and s about 0.049, so positions run from about 97 to 4993
  // across and from 200 to about 3657 down. They stay inside the 6000 x 4000 source; a larger
  // turn, scale or row count needs this checked again.
  const double a = 0.05, scale = 0.98;
  const double c = std::cos(a) * scale, s = std::sin(a) * scale;
  uint8_t out[3];
  uint64_t pixels = 0;
  for (auto _ : state) {
    for (uint32_t y = 0; y < 64; ++y) {
      // Successive rows start about 51 source rows apart, so the 64 rows spread over most of the
      // image's height.
      const double y0 = 200 + y * 50.0;
      for (uint32_t x = 0; x < 5000; ++x) {
        const double sx = 100 + c * x - s * y, sy = y0 + s * x + c * y;
        sample(sx, sy, out);
        // Keeps the compiler from dropping samples nobody reads; both variants pay the same cost
        // for it.
        benchmark::DoNotOptimize(out);
      }
      pixels += 5000;
    }
  }
  // Each pass counts 64 x 5000 = 320,000 pixels, so the reported rate is pixels per second.
  state.SetItemsProcessed(static_cast<int64_t>(pixels));
}

void BM_GetResampledPixel(benchmark::State& state) {
  IRasterImage* image = Photo();
  const int method = static_cast<int>(state.range(0));
  ResampleRows(state, [&](double x, double y, uint8_t* out) {
    image->GetResampledPixel(method, x, y, 0, out);
  });
}
BENCHMARK(BM_GetResampledPixel)->Arg(Imarex::kResampleBilinear)->Arg(Imarex::kResampleCubic);

// The rows are fetched and the sampler built once, before timing, so the loop measures the kernels
// without an interface call per pixel.
void BM_SamplerOverRows(benchmark::State& state) {
  Imarex::TRasterRows rows;
  Photo()->GetRows(&rows);
  const Imarex::CRasterSampler sampler(rows);
  const bool cubic = state.range(0) == Imarex::kResampleCubic;
  ResampleRows(state, [&](double x, double y, uint8_t* out) {
    if (cubic)
      sampler.Cubic(x, y, out);
    else
      sampler.Bilinear(x, y, out);
  });
}
BENCHMARK(BM_SamplerOverRows)->Arg(Imarex::kResampleBilinear)->Arg(Imarex::kResampleCubic);

// Reading every pixel: a per-pixel call against a span per row.
void BM_GetPixelSampleAll(benchmark::State& state) {
  IRasterImage* image = Photo();
  uint8_t s[3];
  for (auto _ : state) {
    // Needs 64 bits: 24 million samples of up to 255 can reach 6.12 billion, beyond a 32-bit sum.
    uint64_t sum = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        image->GetPixelSample(x, y, s);
        sum += s[1];
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_GetPixelSampleAll)->Unit(benchmark::kMillisecond);

void BM_RowAccessAll(benchmark::State& state) {
  IRasterImage* image = Photo();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const auto row = image->Row(y);
      // Adds the middle byte of each 3-byte pixel, one sample per pixel as in the per-pixel
      // variant, with the interface called once per row.
      for (uint32_t x = 0; x < kWidth; ++x) sum += row[3 * x + 1];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_RowAccessAll)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A finished mosaic brought down to 8 bits: median cut and nearest entries.
void BM_ConvertTo8Bits(benchmark::State& state) {
  for (auto _ : state) {
    // The conversion changes the image in place, so each pass needs a new 24-bit copy, made with
    // the clock stopped. Converting Photo() itself would spoil it for the other benchmarks.
    state.PauseTiming();
    auto image = StdRef<IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
    image->Create(kWidth, kHeight, 24);
    for (uint32_t y = 0; y < kHeight; ++y) {
      // Both images were created with the same size and depth, which the copy relies on for the
      // destination row to hold the source row.
      auto src = Photo()->Row(y), dst = image->Row(y);
      std::copy(src.begin(), src.end(), dst.begin());
    }
    state.ResumeTiming();
    if (image->ConvertBitsPerPixel(8, 1) != Imarex::kRasterOk) state.SkipWithError("convert");
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_ConvertTo8Bits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
