// A 50-megapixel portrait stored on its side made upright, as the EXIF
// orientation asks: each quarter turn and a mirror.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/imarex/raster_orient.h"

namespace {

constexpr uint32_t kWidth = 8660, kHeight = 5774;

// The pixel buffer is built on the first call and then shared by the benchmark's orientations, so
// filling it stays outside the timed loop.
const std::vector<uint8_t>& Stored() {
  static const std::vector<uint8_t> rows = [] {
    std::vector<uint8_t> r(size_t{kWidth} * kHeight * 3);
    uint32_t noise = 12345;
    for (uint8_t& b : r) {
      noise = noise * 1664525u + 1013904223u;
      // The top byte is kept because the low bits of a generator that wraps at 2^32 repeat after
      // short periods.
      b = uint8_t(noise >> 24);
    }
    return r;
  }();
  return rows;
}

void BM_Upright50Mp(benchmark::State& state) {
  const int orientation = int(state.range(0));
  const std::vector<uint8_t>& stored = Stored();
  const bool swap = Imarex::OrientationSwapsSides(orientation);
  // When the sides swap, an output row holds kHeight pixels, 17322 bytes instead of 25980; the
  // total size stays equal, so upright fits either way.
  const uint64_t stride = uint64_t(swap ? kHeight : kWidth) * 3;
  std::vector<uint8_t> upright(stored.size());
  for (auto _ : state) {
    Imarex::OrientRows(stored.data(), uint64_t{kWidth} * 3, kWidth, kHeight, 24, orientation,
                       upright.data(), stride);
    benchmark::DoNotOptimize(upright.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(stored.size()));
}
BENCHMARK(BM_Upright50Mp)->Arg(6)->Arg(8)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
