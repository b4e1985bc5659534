#pragma once
// Pennix raster data source: pixels written straight into a window's raster,
// clipped to it, with the changed rectangle kept so the host repaints only
// that.
#include <QRect>
#include <cstdint>

namespace Imarex {
class IRasterImage;
}

namespace Pennix {

class TRasterDataSource {
 public:
  // The raster is not kept alive; attach null before it goes.
  void Attach(Imarex::IRasterImage* image);
  Imarex::IRasterImage* Image() const { return image_; }
  // 0, 1 outside the raster, 2 without one. Colour 0x00BBGGRR.
  int SetPixel(int x, int y, std::uint32_t color);
  // A size x size square centred on (x, y) (the extra pixel of an even size
  // to the right and below), clipped. 0, 1 when nothing of it is inside, 2
  // without a raster.
  int FillDot(int x, int y, int size, std::uint32_t color);
  // The pixels changed since the last call; empty when none.
  QRect TakeChangedRect();

 private:
  void Paint(int x, int y, std::uint32_t color);
  Imarex::IRasterImage* image_ = nullptr;
  int width_ = 0, height_ = 0;
  QRect changed_;
};

}  // namespace Pennix
