#pragma once
// A small colour picture encoded as a file of the format: each channel a
// pattern of its own, so that any place and any colour mix-up is told
// apart.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoded_picture.h"

namespace velumo::testing {

// w x h RGB pixels; empty on failure.
inline std::vector<uint8_t> ColourPicture(int format, uint32_t w, uint32_t h) {
  std::vector<uint8_t> pixels(std::size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(std::size_t(y) * w + x) * 3];
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t((x / 9) * 40 + y * 3);
      p[2] = uint8_t((x ^ y) * 5);
    }
  return EncodedRgb(format, w, h, pixels, 72);
}

}  // namespace velumo::testing
