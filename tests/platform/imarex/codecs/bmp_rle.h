#pragma once
// Hand-made run-length encoded bitmaps for the tests.
#include <cstdint>
#include <cstring>
#include <vector>

namespace codec_test {

// A BMP file of the given size (negative height: top-down) and depth with
// `colours` palette entries (entry i is {i, 2i, 3i}) and the RLE data.
inline std::vector<uint8_t> MakeRleBmp(int32_t width, int32_t height, uint16_t bits,
                                       uint32_t colours, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b(54 + colours * 4 + data.size(), 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54 + colours * 4);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, bits);
  put32(30, bits == 8 ? 1 : 2);
  put32(34, static_cast<uint32_t>(data.size()));
  put32(46, colours);
  for (uint32_t i = 0; i < colours; ++i) {
    b[54 + i * 4] = static_cast<uint8_t>(3 * i);
    b[54 + i * 4 + 1] = static_cast<uint8_t>(2 * i);
    b[54 + i * 4 + 2] = static_cast<uint8_t>(i);
  }
  std::memcpy(b.data() + 54 + colours * 4, data.data(), data.size());
  return b;
}

}  // namespace codec_test
