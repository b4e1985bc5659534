#pragma once
// What an image file holds past what the codecs read into a raster and
// write back: pages after the first, samples finer than 8 bits.
#include <cstdint>
#include <span>

namespace Imarex {

struct FileHolds {
  uint32_t pages = 1;
  int bitsPerSample = 8;
};

// Read from the file's header; false where it cannot be read.
bool ProbeFileHolds(int format, std::span<const uint8_t> data, FileHolds* holds);

}  // namespace Imarex
