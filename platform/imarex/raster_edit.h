#pragma once
// Whole-image edits of a raster in place (grey levels, brightness and
// contrast) and the copy of one raster's rectangle into another, optionally
// limited to a polygon. Pixel loops work on rows directly and split the rows
// over the cores for large images.
#include <cstdint>
#include <span>

#include "platform/imarex/raster_geometry.h"
#include "platform/imarex/raster_image.h"

namespace Imarex {

// Converts to 8 bits per pixel over a grey ramp (luma of R, G, B). An image
// already of grey-ramp 8 bits stays as it is. 0; 2 without pixels; 30
// without memory (the image is then unchanged).
int ConvertToGrayScale(IRasterImage* image);

// Grey levels (luma) from this one up turn white, the darker ones black.
inline constexpr uint8_t kBlackWhiteThreshold = 128;

// Converts to 1 bit per pixel over the palette black, white: a pixel whose
// grey level reaches kBlackWhiteThreshold is white. 0; 2 without pixels; 30
// without memory (the image is then unchanged).
int ConvertToBlackAndWhite(IRasterImage* image);

// The 256-entry table of a brightness then a contrast change, each from
// -100 (darker, flatter) to 100 (brighter, stronger); 0 and 0 is the
// identity. Values outside are clamped.
void BrightnessContrastTable(double brightness, double contrast, uint8_t table[256]);

// Applies the table of BrightnessContrastTable to every colour sample
// (indexed images: to their palette; alpha is kept). 0; 2 without pixels.
int AdjustBrightnessContrast(IRasterImage* image, double brightness, double contrast);
int AdjustBrightness(IRasterImage* image, double brightness);
int AdjustContrast(IRasterImage* image, double contrast);

// A vertex of a clip polygon, in destination pixel coordinates (pixel
// (x, y) covers x..x+1, y..y+1).
struct TClipVertex {
  double x = 0, y = 0;
};

// Copies the pixels of `from` inside `source` (right, bottom exclusive) to
// `to`, the source's top-left corner landing on (dx, dy). Everything is
// clipped to both rasters; with a polygon (at least three vertices, filled
// by the non-zero winding rule) only destination pixels whose centre lies
// inside it change. Colours are converted to the destination's pixel form.
// 0 (also when nothing overlaps); 2 when either image has no pixels; 10 for
// null images.
int PasteImage(IRasterImage* to, IRasterImage* from, const TPixelRect& source, int32_t dx,
               int32_t dy, std::span<const TClipVertex> clip = {});

}  // namespace Imarex
