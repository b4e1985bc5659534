#pragma once
// Synthetic rasters for the codec tests.
#include <cstdint>

#include "platform/imarex/codecs/codec.h"

namespace codec_test {

// A width x height raster of the given depth with a pattern that uses every
// palette entry and every byte value position; palettes are non-grey.
inline Imarex::DecodedRaster MakeRaster(uint64_t width, uint64_t height, int bits, double dpi = 0) {
  Imarex::DecodedRaster r;
  r.width = width;
  r.height = height;
  r.bitsPerPixel = bits;
  r.stride = Imarex::RowBytes(width, bits);
  r.pixels.assign(r.stride * height, 0);
  r.dpiX = dpi;
  r.dpiY = dpi / 2;
  if (bits <= 8) {
    for (int i = 0; i < (1 << bits); ++i)
      r.palette.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                           static_cast<uint8_t>(i * 13 + 5), 255});
  }
  for (uint64_t y = 0; y < height; ++y) {
    uint8_t* row = r.Row(y);
    for (uint64_t x = 0; x < width; ++x) {
      uint32_t v = static_cast<uint32_t>(x * 3 + y * 5);
      if (bits == 1) {
        row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
      } else if (bits == 4) {
        row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4));
      } else if (bits == 8) {
        row[x] = static_cast<uint8_t>(v);
      } else {
        int n = bits / 8;
        for (int c = 0; c < n; ++c) row[x * n + c] = static_cast<uint8_t>(v * (c + 1) + c * 40);
      }
    }
  }
  return r;
}

// A smooth colour gradient (for lossy codecs).
inline Imarex::DecodedRaster MakeGradient(uint64_t width, uint64_t height) {
  Imarex::DecodedRaster r;
  r.width = width;
  r.height = height;
  r.bitsPerPixel = 24;
  r.stride = width * 3;
  r.pixels.resize(r.stride * height);
  for (uint64_t y = 0; y < height; ++y)
    for (uint64_t x = 0; x < width; ++x) {
      uint8_t* p = r.Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>((x + y) * 127 / (width + height));
    }
  return r;
}

}  // namespace codec_test
