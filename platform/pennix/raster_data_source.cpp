/*
 * Paints square dots into an attached raster and gathers the area they touch. FillDot clips the
 * square to the size read by Attach, sends its pixels through Paint and unites it with changed_,
 * which TakeChangedRect hands out and empties. The size is read only in Attach, so a raster that
 * changes size has to be attached again.
 */
#include "platform/pennix/raster_data_source.h"

#include <algorithm>

#include "platform/imarex/raster_image.h"

namespace Pennix {

void TRasterDataSource::Attach(Imarex::IRasterImage* image) {
  image_ = image;
  width_ = height_ = 0;
  changed_ = {};
  std::uint32_t w = 0, h = 0;
  if (image_ && image_->GetSize(&w, &h) == 0) {
    width_ = static_cast<int>(std::min<std::uint32_t>(w, INT32_MAX));
    height_ = static_cast<int>(std::min<std::uint32_t>(h, INT32_MAX));
  }
}

// Expects x and y already clipped by FillDot, as the direct branch writes through the row pointer
// without checking x.
void TRasterDataSource::Paint(int x, int y, std::uint32_t color) {
  const std::span<std::uint8_t> row = image_->Row(static_cast<std::uint32_t>(y));
  std::uint32_t bits = 0;
  image_->GetBitsPerPixel(&bits);
  if (bits == 24 || bits == 32) {
    std::uint8_t* p = row.data() + std::size_t(x) * (bits / 8);
    p[0] = color & 0xFF, p[1] = (color >> 8) & 0xFF, p[2] = (color >> 16) & 0xFF;
    if (bits == 32) p[3] = 255;
  } else {
    image_->SetPixelColor(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), color);
  }
}

int TRasterDataSource::SetPixel(int x, int y, std::uint32_t color) {
  return FillDot(x, y, 1, color);
}

int TRasterDataSource::FillDot(int x, int y, int size, std::uint32_t color) {
  if (!image_ || width_ == 0) return 2;
  size = std::max(size, 1);
  // Size 4 at x 10 gives half 1 and columns 9 to 12; the wide type keeps these sums from
  // overflowing near the int limits.
  const long long half = (size - 1) / 2;
  const long long l = std::max<long long>(0, x - half), t = std::max<long long>(0, y - half);
  const long long r = std::min<long long>(width_ - 1, x - half + size - 1);
  const long long b = std::min<long long>(height_ - 1, y - half + size - 1);
  if (l > r || t > b) return 1;
  for (long long yy = t; yy <= b; ++yy)
    for (long long xx = l; xx <= r; ++xx) Paint(int(xx), int(yy), color);
  changed_ |= QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b)));
  return 0;
}

QRect TRasterDataSource::TakeChangedRect() {
  const QRect r = changed_;
  changed_ = {};
  return r;
}

}  // namespace Pennix
