#pragma once
// A synthetic raster for the window tests: cells of 10 x 10 pixels in two
// greys, every 100th row and column black, pixel (x, y) of a colour that
// tells where it is.
#include <cstdint>
#include <memory>

#include "platform/imarex/raster_image_imp.h"

namespace imagewin_test {

struct RasterDeleter {
  void operator()(Imarex::IRasterImage* r) const { r->Release(); }
};
using RasterPtr = std::unique_ptr<Imarex::IRasterImage, RasterDeleter>;

// R = x mod 256, G = y mod 256, B = 0: any pixel names its place.
inline RasterPtr MakeCoordRaster(std::uint32_t w, std::uint32_t h) {
  RasterPtr r(new Imarex::IRfRasterImageImp());
  r->Create(w, h, 24);
  Imarex::TRasterRows rows;
  r->GetRows(&rows);
  for (std::uint32_t y = 0; y < h; ++y) {
    auto row = rows.Row(y);
    for (std::uint32_t x = 0; x < w; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x);
      row[3 * x + 1] = static_cast<std::uint8_t>(y);
      row[3 * x + 2] = 0;
    }
  }
  return r;
}

}  // namespace imagewin_test
