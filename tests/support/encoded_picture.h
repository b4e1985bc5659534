#pragma once
// A small picture encoded as a file of the format: a grey ramp under a
// black grid, so that any place is told apart.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imarex/codecs/codec.h"

namespace velumo::testing {

// The w x h RGB pixels, rows in order, encoded at the resolution (0: none
// named); empty on failure.
inline std::vector<uint8_t> EncodedRgb(int format, uint32_t w, uint32_t h,
                                       const std::vector<uint8_t>& pixels, double dpi) {
  Imarex::RasterView view;
  view.width = w;
  view.height = h;
  view.bitsPerPixel = 24;
  view.stride = std::size_t(w) * 3;
  view.pixels = pixels.data();
  view.dpiX = view.dpiY = dpi;
  std::vector<uint8_t> out;
  if (Imarex::Encode(format, view, out) != 0) out.clear();
  return out;
}

// w x h RGB pixels at the resolution (0: none named); empty on failure.
inline std::vector<uint8_t> EncodedPicture(int format, uint32_t w, uint32_t h, double dpi = 72) {
  std::vector<uint8_t> pixels(std::size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        pixels[(std::size_t(y) * w + x) * 3 + c] =
            (x % 50 == 0 || y % 50 == 0) ? 0 : uint8_t(128 + (x + y) % 100);
  return EncodedRgb(format, w, h, pixels, dpi);
}

}  // namespace velumo::testing
