#pragma once
// The pixels of a raster undo record, kept losslessly: the image's size,
// pixel form, resolution and palette, then the raw rows of the area (whole
// rows, from the first row of the rectangle to its last).
#include <cstdint>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/kartex/types.h"

namespace velumo {

struct TRctfdRasterBlock {
  Imarex::TRasterImageInfo info{};
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> pixels;  // rows * stride bytes

  // The rows of the rectangle (the whole image when null), clipped to it.
  // False when the image has no pixels or the rectangle misses it.
  bool Take(Imarex::IRasterImage* image, const Kartex::T_IRECT2D* rect);
  std::vector<std::uint8_t> Encode() const;
  // False for a block that does not describe a whole, consistent area.
  bool Decode(const std::uint8_t* data, std::size_t size);
  // A new image of the whole block; null when the block is a part.
  Fondix::StdRef<Imarex::IRasterImage> MakeImage() const;
  // Writes the rows back into an image of the same size and form.
  bool PasteInto(Imarex::IRasterImage* image) const;
};

}  // namespace velumo
