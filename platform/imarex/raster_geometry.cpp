/*
 * Builds turned or cropped rasters without changing the source. A new image of the same depth,
 * palette and resolution is made first, then filled through direct row access, and handed to the
 * caller only when complete, so a failed call leaves the caller's reference alone. A copy is a
 * crop of the full size.
 */
#include "platform/imarex/raster_geometry.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/imarex/raster_image_imp.h"
#include "platform/imarex/raster_orient.h"

namespace Imarex {
namespace {

// Reads and writes one pixel's value in rows of any pixel form.
struct TPixelAccess {
  // Only the packed depths 1 and 4 are handled: for others Get answers 0 and Set writes nothing.
  // Set changes just the bits of its own pixel and keeps its neighbours in the byte.
  uint32_t bits;
  uint32_t Get(const uint8_t* row, uint32_t x) const {
    switch (bits) {
      case 1:
        return row[x >> 3] >> (7 - (x & 7)) & 1;
      case 4:
        return x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
      default:
        return 0;
    }
  }
  void Set(uint8_t* row, uint32_t x, uint32_t v) const {
    switch (bits) {
      case 1: {
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = v ? row[x >> 3] | mask : row[x >> 3] & ~mask;
        break;
      }
      case 4:
        row[x >> 1] = x & 1 ? (row[x >> 1] & 0xF0) | (v & 0x0F)
                            : uint8_t((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
        break;
      default:
        break;
    }
  }
};

int NewLike(IRasterImage* source, const TRasterRows& rows, uint32_t width, uint32_t height,
            bool swapResolution, Fondix::StdRef<IRasterImage>* out) {
  auto image = Fondix::StdRef<IRasterImage>::Adopt(new (std::nothrow) IRfRasterImageImp());
  if (!image) return kRasterNoMemory;
  std::vector<PaletteEntry> palette(rows.palette.begin(), rows.palette.end());
  if (int r =
          image->Create(width, height, rows.bitsPerPixel, std::span<const PaletteEntry>(palette)))
    return r;
  uint32_t dx = 0, dy = 0;
  source->GetResolutionX(&dx);
  source->GetResolutionY(&dy);
  // After a quarter turn the old vertical direction is the horizontal one, so 300 x 600 dpi
  // becomes 600 x 300.
  image->SetResolutionX(swapResolution ? dy : dx);
  image->SetResolutionY(swapResolution ? dx : dy);
  *out = std::move(image);
  return kRasterOk;
}

}  // namespace

int RotateQuarterTurn(IRasterImage* source, int32_t hundredths, Fondix::StdRef<IRasterImage>* out) {
  if (!source || !out) return kRasterBadArgument;
  if (hundredths != 9000 && hundredths != -9000) return kRasterNotImplemented;
  TRasterRows from;
  if (int r = source->GetRows(&from)) return r;
  const uint32_t w = from.width, h = from.height;
  Fondix::StdRef<IRasterImage> made;
  // Height and width change places: a 40 x 30 source needs a 30 x 40 result.
  if (int r = NewLike(source, from, h, w, true, &made)) return r;
  TRasterRows to;
  if (int r = made->GetRows(&to)) return r;
  // A clockwise turn shows the rows as EXIF orientation 6 does, the other
  // as 8.
  OrientRows(from.data, from.stride, w, h, int(from.bitsPerPixel), hundredths > 0 ? 6 : 8, to.data,
             to.stride);
  *out = std::move(made);
  return kRasterOk;
}

int CropRaster(IRasterImage* source, const TPixelRect& rect, Fondix::StdRef<IRasterImage>* out) {
  if (!source || !out) return kRasterBadArgument;
  TRasterRows from;
  if (int r = source->GetRows(&from)) return r;
  // Order matters: once the rectangle is known to be non-empty with left and top not negative,
  // right and bottom are positive and their casts to unsigned keep their values.
  if (rect.Empty() || rect.left < 0 || rect.top < 0 || uint32_t(rect.right) > from.width ||
      uint32_t(rect.bottom) > from.height)
    return kRasterBadArgument;
  const uint32_t w = uint32_t(rect.right - rect.left), h = uint32_t(rect.bottom - rect.top);
  Fondix::StdRef<IRasterImage> made;
  if (int r = NewLike(source, from, w, h, false, &made)) return r;
  TRasterRows to;
  if (int r = made->GetRows(&to)) return r;
  const uint32_t bits = from.bitsPerPixel;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = from.data + (uint64_t(rect.top) + y) * from.stride;
    uint8_t* dst = to.data + y * to.stride;
    if (bits >= 8) {
      std::memcpy(dst, src + uint64_t(rect.left) * (bits / 8), uint64_t(w) * (bits / 8));
    } else {
      // A packed crop can start inside a byte, so its pixels move one at a time. With left = 3 in
      // a 1-bit image, the bit 0x10 of the source becomes 0x80 in the result. Indexes go over
      // unchanged because the palette is the same.
      const TPixelAccess px{bits};
      for (uint32_t x = 0; x < w; ++x) px.Set(dst, x, px.Get(src, uint32_t(rect.left) + x));
    }
  }
  *out = std::move(made);
  return kRasterOk;
}

int CopyRaster(IRasterImage* source, Fondix::StdRef<IRasterImage>* out) {
  if (!source || !out) return kRasterBadArgument;
  uint32_t w = 0, h = 0;
  // An image without pixels gives 0 x 0, yet the answer is 2 and not 10, because CropRaster asks
  // for the rows before it checks the rectangle.
  source->GetSize(&w, &h);
  return CropRaster(source, {0, 0, int32_t(w), int32_t(h)}, out);
}

}  // namespace Imarex
