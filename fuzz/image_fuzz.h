#pragma once
// Shared body of the image reader fuzz targets: decode under tight limits,
// and for lossless formats check that what was read writes and reads back
// the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "platform/imarex/codecs/codec.h"

namespace fuzz_support {

inline int FuzzImageReader(int format, const uint8_t* data, size_t size, bool lossless) {
  Imarex::DecodeLimits limits;
  limits.maxDimension = 1 << 14;
  limits.maxPixelBytes = 64u << 20;
  Imarex::DecodedRaster raster;
  int rc = Imarex::Decode(format, std::span<const uint8_t>(data, size), raster, limits);
  if (rc != Imarex::kCodecOk) {
    if (!raster.pixels.empty() || raster.width) std::abort();  // a failure leaves nothing
    return 0;
  }
  if (raster.pixels.size() != raster.stride * raster.height) std::abort();
  if (!lossless) return 0;
  std::vector<uint8_t> bytes;
  if (Imarex::Encode(format, Imarex::ViewOf(raster), bytes) != Imarex::kCodecOk) return 0;
  Imarex::DecodedRaster again;
  if (Imarex::Decode(format, bytes, again, limits) != Imarex::kCodecOk) std::abort();
  const uint64_t rowBytes = Imarex::RowBytes(raster.width, raster.bitsPerPixel);
  if (again.width != raster.width || again.height != raster.height ||
      again.bitsPerPixel != raster.bitsPerPixel)
    std::abort();
  for (uint64_t y = 0; y < raster.height; ++y)
    if (std::memcmp(raster.Row(y), again.Row(y), rowBytes) != 0) std::abort();
  return 0;
}

}  // namespace fuzz_support
