#pragma once
// Pixels of any size moved whole: shown by an orientation, cut to a
// rectangle.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/imarex/codecs/deep_rewrite.h"

namespace Imarex::CodecDetail {

// The most bytes of samples a byte of a file is taken to give: more than
// deflate (near 1,032) or LZW (near 2,730) reach. A file claiming more is
// refused before its samples are allocated.
inline constexpr uint64_t kMaxInflation = 4096;

// Rows of whole pixels, `step` bytes each.
struct Samples {
  uint32_t width = 0, height = 0;
  size_t step = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* At(uint32_t x, uint32_t y) const {
    return bytes.data() + (size_t(y) * width + x) * step;
  }
};

// Shown by an EXIF orientation (1-8): each new pixel from its old place.
inline Samples Oriented(const Samples& s, int orientation) {
  if (orientation < 2 || orientation > 8) return s;
  const bool swaps = orientation >= 5;
  Samples t;
  t.width = swaps ? s.height : s.width;
  t.height = swaps ? s.width : s.height;
  t.step = s.step;
  t.bytes.resize(s.bytes.size());
  const uint32_t w = s.width, h = s.height;
  uint8_t* out = t.bytes.data();
  for (uint32_t y = 0; y < t.height; ++y)
    for (uint32_t x = 0; x < t.width; ++x, out += t.step) {
      uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      std::memcpy(out, s.At(sx, sy), s.step);
    }
  return t;
}

inline Samples Cut(const Samples& s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Samples t;
  t.width = uint32_t(right - left);
  t.height = uint32_t(bottom - top);
  t.step = s.step;
  t.bytes.reserve(size_t(t.width) * t.height * t.step);
  for (uint32_t y = 0; y < t.height; ++y) {
    const uint8_t* row = s.At(uint32_t(left), uint32_t(top) + y);
    t.bytes.insert(t.bytes.end(), row, row + size_t(t.width) * t.step);
  }
  return t;
}

// Shown by `orientation`, then cut and turned as `change` asks; false for
// a rectangle off the picture shown. Each step holds the picture twice at
// most, and a step that changes nothing copies nothing.
inline bool Changed(Samples& s, int orientation, const DeepChange& change) {
  if (orientation >= 2 && orientation <= 8) s = Oriented(s, orientation);
  if (change.cut) {
    if (change.left < 0 || change.top < 0 || change.right <= change.left ||
        change.bottom <= change.top || uint32_t(change.right) > s.width ||
        uint32_t(change.bottom) > s.height)
      return false;
    s = Cut(s, change.left, change.top, change.right, change.bottom);
  }
  if (change.turn != 0) s = Oriented(s, change.turn > 0 ? 6 : 8);
  return true;
}

}  // namespace Imarex::CodecDetail
