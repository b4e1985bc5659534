#pragma once
// Helpers of the rectifier and corrector tests: a progress recorder, plain
// images, and the sequence of progress calls a column-by-column walk makes.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumolib/rectification/rectifier_types.h"

namespace VelumoTest {

using Image = Fondix::StdRef<Imarex::IRasterImage>;

// Records (phase, percent) and answers 0 at call number `stopAt` (0 = the
// first call), or never when negative.
struct TProgressRecorder {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  int stopAt = -1;

  static int32_t Callback(uint32_t phase, uint32_t percent, void* user) {
    auto* self = static_cast<TProgressRecorder*>(user);
    self->calls.emplace_back(phase, percent);
    return static_cast<int>(self->calls.size()) - 1 == self->stopAt ? 0 : 1;
  }
};

// The calls of a walk over `width` columns: (0, 0), then (0, ceil(p)) when
// p = x * 100 / width has grown by more than `step` since the last call;
// and the column of each.
struct TExpectedProgress {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  std::vector<uint32_t> columns;
};
inline TExpectedProgress ExpectedProgress(uint32_t width, double step) {
  TExpectedProgress e;
  e.calls.emplace_back(0, 0);
  double last = 0.0;
  for (uint32_t x = 0; x < width; ++x) {
    const double p = x * 100.0 / width;
    if (p - last > step) {
      e.calls.emplace_back(0, static_cast<uint32_t>(std::ceil(p)));
      e.columns.push_back(x);
      last = p;
    }
  }
  return e;
}

inline Image NewImage() {
  return Image::Adopt(new Imarex::IRfRasterImageImp());
}

// An RGB image whose pixel (x, y) has the given colour function.
template <class Color>
Image MakeImage(uint32_t w, uint32_t h, uint32_t bits, uint32_t dpi, Color&& color) {
  Image img = NewImage();
  img->Create(w, h, bits);
  img->SetResolutionX(dpi);
  img->SetResolutionY(dpi);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img->SetPixelColor(x, y, color(x, y));
  return img;
}

inline uint32_t PixelColor(Imarex::IRasterImage* img, uint32_t x, uint32_t y) {
  uint8_t s[3] = {0, 0, 0};
  img->GetPixelSample(x, y, s);
  return uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16;
}

}  // namespace VelumoTest
