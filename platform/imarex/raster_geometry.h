#pragma once
// Quarter turns and crops of a raster into a new raster of the same pixel
// form, palette and resolution (the two resolutions swap with a turn).
#include <cstdint>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"

namespace Imarex {

// A pixel rectangle, right and bottom exclusive.
struct TPixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// hundredths of a degree: +9000 turns clockwise on the screen (the top row
// becomes the right column), -9000 counter-clockwise. Other angles: 21.
// 0 with the new raster, 2 without pixels, 30 without memory.
int RotateQuarterTurn(IRasterImage* source, int32_t hundredths, Fondix::StdRef<IRasterImage>* out);

// The rectangle of the source as a new raster; 10 for an empty rectangle
// or one that is not inside the raster.
int CropRaster(IRasterImage* source, const TPixelRect& rect, Fondix::StdRef<IRasterImage>* out);

// A copy with the same pixels, palette and resolution.
int CopyRaster(IRasterImage* source, Fondix::StdRef<IRasterImage>* out);

}  // namespace Imarex
