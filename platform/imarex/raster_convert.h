#pragma once
// Pixel storage helpers of the raster image: checked allocation and the
// conversion between pixel forms.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/imarex/raster_image.h"

namespace Imarex {

// Largest pixel block the raster image allocates now: the memory the
// system reports available (else the physical memory). An image that
// cannot be held is refused rather than left to the out-of-memory killer.
uint64_t MaxRasterBytes();

// Resizes `pixels` to `bytes` zero bytes; false (pixels untouched) when
// the size is above MaxRasterBytes or memory cannot be had.
bool AllocatePixels(uint64_t bytes, std::vector<uint8_t>& pixels);

// The pixel bytes of an image: a vector taken over, or a block of zeros
// the system hands out untouched, so that a large image pays for its pages
// where it is first written (on every thread of a pixel pass) rather than
// once more to clear them.
class CPixelBlock {
 public:
  CPixelBlock() = default;
  explicit CPixelBlock(std::vector<uint8_t>&& pixels) : vector_(std::move(pixels)) {}
  // `bytes` zero bytes; false (block untouched) as AllocatePixels.
  bool AllocateZeros(uint64_t bytes);
  // Clears a block that already holds exactly `bytes`, keeping its pages:
  // an image made again at its own size does not pay for fresh pages.
  bool ClearIfSize(uint64_t bytes);
  uint8_t* data() { return fresh_ ? fresh_.get() : vector_.data(); }
  uint64_t size() const { return fresh_ ? freshSize_ : vector_.size(); }

 private:
  struct CFree {
    void operator()(uint8_t* p) const;
  };
  std::vector<uint8_t> vector_;
  std::unique_ptr<uint8_t, CFree> fresh_;
  uint64_t freshSize_ = 0;
};

// Palette of 1 << bits entries: a grey ramp from black to white.
std::vector<PaletteEntry> GreyRamp(uint32_t bits);

// At most `maxColors` colours standing for the raster's pixels: its exact
// colours when there are no more than that, else a median cut of them.
std::vector<PaletteEntry> ChoosePalette(const TRasterRows& rows, size_t maxColors);

// The raster in another storage form (1, 4, 8, 24 or 32 bits). For 8 bits
// or fewer `palette` gives the colours (at most 1 << bits; every pixel
// takes its nearest entry) and is padded with black to 1 << bits.
// Answers 0, or 30 when memory cannot be had.
int ConvertPixels(const TRasterRows& src, uint32_t bits, std::vector<PaletteEntry>& palette,
                  std::vector<uint8_t>& outPixels, uint64_t& outStride);

// Writes the colour R,G,B into pixel (x, y), inside the rows, in their
// storage form: indexed rows take the nearest palette entry, 32-bit pixels
// become opaque.
void WritePixel(const TRasterRows& rows, uint32_t x, uint32_t y, const uint8_t rgb[3]);

// Index of the entry nearest to the colour (squared distance in R,G,B;
// the first of equals).
uint8_t NearestPaletteIndex(std::span<const PaletteEntry> palette, const uint8_t rgb[3]);

}  // namespace Imarex
