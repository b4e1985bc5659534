/*
 * Builds the upright picture by walking its pixels in order and fetching each from its computed
 * stored place. An orientation is first reduced to a start pixel and two steps, which bands of
 * upright rows then share read-only. Within a band, pixels of whole bytes are copied in tiles,
 * while packed 1 and 4 bit pixels are moved singly. For a decoded raster the new block is
 * allocated and filled before the raster is changed.
 */
#include "platform/imarex/raster_orient.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/imarex/row_bands.h"

namespace Imarex {

namespace {

// Pixels a side of the tiles a turn copies: both tiles stay in the cache.
constexpr uint32_t kTile = 64;

// Where upright pixel (x, y) lies in the w x h stored rows, as a start and
// a step along x and along y, in pixels and rows.
struct TStoredWalk {
  int64_t x0, y0;  // stored pixel of upright (0, 0)
  int64_t xx, xy;  // stored column and row change per upright x
  int64_t yx, yy;  // ... per upright y
};

// For orientation 6 with w = 4 and h = 3 the walk starts at stored (0, 2); upright x + 1 goes one
// stored row up and upright y + 1 one stored column right. Values outside 2 to 8 give the identity
// walk.
TStoredWalk WalkOf(int orientation, uint32_t w, uint32_t h) {
  const int64_t r = int64_t(w) - 1, b = int64_t(h) - 1;
  switch (orientation) {
    case 2:
      return {r, 0, -1, 0, 0, 1};
    case 3:
      return {r, b, -1, 0, 0, -1};
    case 4:
      return {0, b, 1, 0, 0, -1};
    case 5:
      return {0, 0, 0, 1, 1, 0};
    case 6:
      return {0, b, 0, -1, 1, 0};
    case 7:
      return {r, b, 0, -1, -1, 0};
    case 8:
      return {r, 0, 0, 1, -1, 0};
    default:
      return {0, 0, 1, 0, 0, 1};
  }
}

template <uint32_t Bytes>
void CopyTile(const uint8_t* src, uint64_t srcStride, const TStoredWalk& k, uint8_t* dst,
              uint64_t dstStride, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  // The walk in bytes: at 24 bits with a source stride of 12, orientation 6 gives stepX = -12 and
  // stepY = 3. Steps can be negative, hence the signed arithmetic.
  const int64_t stepX = k.xx * int64_t(Bytes) + k.xy * int64_t(srcStride);
  const int64_t stepY = k.yx * int64_t(Bytes) + k.yy * int64_t(srcStride);
  // Belongs to upright (0, 0) of the whole picture, not of the tile, so x0 and y0 are absolute.
  const uint8_t* origin = src + k.x0 * int64_t(Bytes) + k.y0 * int64_t(srcStride);
  for (uint32_t y = y0; y < y1; ++y) {
    const uint8_t* s = origin + int64_t(y) * stepY + int64_t(x0) * stepX;
    uint8_t* d = dst + y * dstStride + uint64_t(x0) * Bytes;
    for (uint32_t x = x0; x < x1; ++x, s += stepX, d += Bytes) std::memcpy(d, s, Bytes);
  }
}

uint32_t PackedGet(const uint8_t* row, uint64_t x, int bits) {
  if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Rewrites only the bits of pixel x, since its neighbours in the byte may already be set.
void PackedSet(uint8_t* row, uint64_t x, int bits, uint32_t v) {
  if (bits == 4) {
    const int shift = x % 2 ? 0 : 4;
    row[x / 2] = uint8_t((row[x / 2] & ~(0x0F << shift)) | (v & 0x0F) << shift);
  } else {
    // The leftmost pixel is the top bit: x = 10 is mask 0x20 in byte 1.
    const uint8_t mask = uint8_t(0x80 >> (x % 8));
    row[x / 8] = v ? row[x / 8] | mask : row[x / 8] & ~mask;
  }
}

// Destination rows [y0, y1), in tiles.
void OrientBand(const uint8_t* src, uint64_t srcStride, const TStoredWalk& k, int bits,
                uint8_t* dst, uint64_t dstStride, uint32_t width, uint32_t y0, uint32_t y1) {
  if (bits < 8) {
    // Packed pixels share bytes: one row at a time, pixel by pixel.
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const int64_t sx = k.x0 + k.xx * x + k.yx * y, sy = k.y0 + k.xy * x + k.yy * y;
        PackedSet(dst + y * dstStride, x, bits, PackedGet(src + sy * int64_t(srcStride), sx, bits));
      }
    return;
  }
  for (uint32_t ty = y0; ty < y1; ty += kTile)
    for (uint32_t tx = 0; tx < width; tx += kTile) {
      const uint32_t ey = std::min(y1, ty + kTile), ex = std::min(width, tx + kTile);
      switch (bits) {
        case 8:
          CopyTile<1>(src, srcStride, k, dst, dstStride, tx, ex, ty, ey);
          break;
        case 16:
          CopyTile<2>(src, srcStride, k, dst, dstStride, tx, ex, ty, ey);
          break;
        case 24:
          CopyTile<3>(src, srcStride, k, dst, dstStride, tx, ex, ty, ey);
          break;
        default:
          CopyTile<4>(src, srcStride, k, dst, dstStride, tx, ex, ty, ey);
          break;
      }
    }
}

}  // namespace

// The two blocks must not overlap, because a band may read stored rows from anywhere in the
// source.
void OrientRows(const uint8_t* src, uint64_t srcStride, uint32_t w, uint32_t h, int bitsPerPixel,
                int orientation, uint8_t* dst, uint64_t dstStride) {
  const bool swap = OrientationSwapsSides(orientation);
  const uint32_t width = swap ? h : w, height = swap ? w : h;
  const TStoredWalk walk = WalkOf(orientation, w, h);
  // Bands divide the upright height, not the stored one. Each writes only its own destination
  // rows, so the threads need no lock.
  ForRowBands(height, srcStride * h, [&](uint32_t y0, uint32_t y1) {
    OrientBand(src, srcStride, walk, bitsPerPixel, dst, dstStride, width, y0, y1);
  });
}

int MakeUpright(DecodedRaster& raster, int orientation) {
  if (orientation < 2 || orientation > 8) return kCodecOk;
  const bool swap = OrientationSwapsSides(orientation);
  const uint64_t width = swap ? raster.height : raster.width;
  const uint64_t height = swap ? raster.width : raster.height;
  const uint64_t stride = RowBytes(width, raster.bitsPerPixel);
  if (!raster.pixels.empty()) {
    std::vector<uint8_t> upright;
    try {
      upright.resize(size_t(stride * height));
    } catch (const std::bad_alloc&) {
      return kCodecOutOfMemory;
    }
    OrientRows(raster.pixels.data(), raster.stride, uint32_t(raster.width), uint32_t(raster.height),
               raster.bitsPerPixel, orientation, upright.data(), stride);
    // The old block, sizes and stride are all inputs of the turn, so they are replaced only after
    // it.
    raster.pixels = std::move(upright);
  }
  // A header without pixels arrives here directly and still gets its upright sizes and stride.
  raster.width = width;
  raster.height = height;
  raster.stride = stride;
  if (swap) std::swap(raster.dpiX, raster.dpiY);
  return kCodecOk;
}

}  // namespace Imarex
