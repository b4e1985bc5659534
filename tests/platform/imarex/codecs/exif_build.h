#pragma once
// Picture files carrying an EXIF Orientation, made by hand for the tests.
#include <cstdint>
#include <vector>

#include "png_build.h"

namespace codec_test {

// An EXIF block in TIFF layout whose main directory holds the Orientation.
inline std::vector<uint8_t> ExifBlock(uint16_t orientation, bool bigEndian) {
  std::vector<uint8_t> b(26, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(bigEndian ? v >> 8 : v);
    b[at + 1] = uint8_t(bigEndian ? v : v >> 8);
  };
  b[0] = b[1] = bigEndian ? 'M' : 'I';
  put16(2, 42);
  put16(bigEndian ? 6 : 4, 8);  // first directory at 8
  put16(8, 1);                  // one entry
  put16(10, 0x0112);
  put16(12, 3);                   // SHORT
  put16(bigEndian ? 16 : 14, 1);  // count 1
  put16(18, orientation);
  return b;
}

inline std::vector<uint8_t> WithJpegExif(std::vector<uint8_t> jpeg, uint16_t orientation) {
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> block = ExifBlock(orientation, true);
  segment.insert(segment.end(), block.begin(), block.end());
  const size_t length = segment.size() - 2;
  segment[2] = uint8_t(length >> 8);
  segment[3] = uint8_t(length);
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// The eXIf chunk right after the header chunk.
inline std::vector<uint8_t> WithPngExif(const std::vector<uint8_t>& png, uint16_t orientation) {
  constexpr size_t kAfterHeader = 8 + 12 + 13;
  std::vector<uint8_t> out(png.begin(), png.begin() + kAfterHeader);
  PngChunk(out, "eXIf", ExifBlock(orientation, false));
  out.insert(out.end(), png.begin() + kAfterHeader, png.end());
  return out;
}

}  // namespace codec_test
