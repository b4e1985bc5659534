#pragma once
// Hand-made PNG files for the tests, with correct checksums.
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace codec_test {

inline void SetBig32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline void PngChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  std::vector<uint8_t> word(4);
  SetBig32(word, 0, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), word.begin(), word.end());
  out.insert(out.end(), chunk.begin(), chunk.end());
  SetBig32(word, 0, static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
  out.insert(out.end(), word.begin(), word.end());
}

// A PNG whose every row is `row` (filter byte added here); a palette of
// `paletteSize` grey entries when paletteSize > 0.
inline std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint8_t depth,
                                    uint8_t colourType, size_t paletteSize,
                                    const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr(13, 0);
  SetBig32(ihdr, 0, width);
  SetBig32(ihdr, 4, height);
  ihdr[8] = depth;
  ihdr[9] = colourType;
  PngChunk(out, "IHDR", ihdr);
  if (paletteSize) PngChunk(out, "PLTE", std::vector<uint8_t>(paletteSize * 3, 0x80));
  std::vector<uint8_t> raw;
  // Only a few rows are stored for huge pictures: the decoder must refuse
  // them before it reads any.
  for (uint32_t y = 0; y < height && y < 64; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

}  // namespace codec_test
