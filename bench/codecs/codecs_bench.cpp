// Decoding and encoding a 24-megapixel photograph-sized JPEG.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/imarex/codecs/codec.h"

namespace {

// Times JPEG decoding and encoding of one synthetic 6000 x 4000 raster. The raster and its JPEG
// are function statics, each made on first use: the decoder's input comes from encoding Photo(),
// so one encoding runs before the decoding loop starts. Both benchmarks fetch their input before
// the timing and make a fresh output in each pass, so its allocation counts in the result. Rates
// are in pixels.
constexpr uint64_t kWidth = 6000, kHeight = 4000;

// Smooth gradients with a little texture, so that the encoder has work like
// that of a photograph rather than of a flat colour.
const Imarex::DecodedRaster& Photo() {
  static const Imarex::DecodedRaster raster = [] {
    Imarex::DecodedRaster r;
    r.width = kWidth;
    r.height = kHeight;
    r.bitsPerPixel = 24;
    r.stride = kWidth * 3;
    r.pixels.resize(r.stride * kHeight);
    uint32_t noise = 12345;
    for (uint64_t y = 0; y < kHeight; ++y) {
      uint8_t* p = r.Row(y);
      for (uint64_t x = 0; x < kWidth; ++x, p += 3) {
        // Unsigned wrap-around serves as the generator's modulus. The grain takes the top four
        // bits, 0 to 15, less 8, so -8 to 7; the low bits of such a generator repeat after short
        // periods.
        noise = noise * 1664525u + 1013904223u;
        const int grain = static_cast<int>(noise >> 28) - 8;
        // Clamped because the grain can leave the byte: at x = 5999 the ramp is 254, and a grain
        // of 7 gives 261, stored as 255 where a bare cast would wrap to 5.
        p[0] = static_cast<uint8_t>(
            std::clamp<int>(static_cast<int>(x * 255 / kWidth) + grain, 0, 255));
        p[1] = static_cast<uint8_t>(
            std::clamp<int>(static_cast<int>(y * 255 / kHeight) + grain, 0, 255));
        p[2] = static_cast<uint8_t>(
            std::clamp<int>(static_cast<int>((x ^ y) & 0xFF) / 2 + grain + 64, 0, 255));
      }
    }
    return r;
  }();
  return raster;
}

const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    Imarex::Encode(Imarex::kImgFormatJpeg, Imarex::ViewOf(Photo()), out);
    return out;
  }();
  return bytes;
}

void BM_DecodeJpeg24Mp(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PhotoJpeg();
  for (auto _ : state) {
    Imarex::DecodedRaster raster;
    if (Imarex::Decode(Imarex::kImgFormatJpeg, bytes, raster) != Imarex::kCodecOk)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(raster.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth * kHeight));
}
BENCHMARK(BM_DecodeJpeg24Mp)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg24Mp(benchmark::State& state) {
  const Imarex::RasterView view = Imarex::ViewOf(Photo());
  for (auto _ : state) {
    std::vector<uint8_t> out;
    if (Imarex::Encode(Imarex::kImgFormatJpeg, view, out) != Imarex::kCodecOk)
      state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth * kHeight));
}
BENCHMARK(BM_EncodeJpeg24Mp)->Unit(benchmark::kMillisecond);

}  // namespace
