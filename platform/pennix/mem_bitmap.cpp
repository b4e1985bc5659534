/*
 * Holds one QImage and at most one QPainter begun on it by AcquireCanvasDC. The painter draws on
 * image_ itself, so it has to end before that image is replaced. The drawing and copying calls
 * answer 2 while there is no image.
 */
#include "platform/pennix/mem_bitmap.h"

namespace Pennix {

int TMemBitmap::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 10;
  // Painter pointers handed out earlier are invalid from here on, even if the allocation then
  // fails and the old pixels stay.
  ReleaseCanvasDC();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return 30;
  image_ = std::move(image);
  return 0;
}

int TMemBitmap::Fill(std::uint32_t color) {
  if (image_.isNull()) return 2;
  image_.fill(ColorRefToRgb(color));
  return 0;
}

int TMemBitmap::RectOutline(int left, int top, int right, int bottom, std::uint32_t color) {
  if (image_.isNull()) return 2;
  const QRgb rgb = ColorRefToRgb(color);
  const QRect bounds = image_.rect();
  auto put = [&](int x, int y) {
    if (bounds.contains(x, y)) reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = rgb;
  };
  // Left 0 and right 4 cover columns 0 to 3; put skips whatever falls outside the image.
  for (int x = left; x < right; ++x) put(x, top), put(x, bottom - 1);
  for (int y = top; y < bottom; ++y) put(left, y), put(right - 1, y);
  return 0;
}

int TMemBitmap::CopyTo(QPainter& target, QPoint at) const {
  if (image_.isNull()) return 2;
  target.drawImage(at, image_);
  return 0;
}

QPainter* TMemBitmap::AcquireCanvasDC() {
  if (image_.isNull()) return nullptr;
  if (!painter_) painter_.emplace(&image_);
  return &*painter_;
}

int TMemBitmap::ReleaseCanvasDC() {
  if (!painter_) return 2;
  painter_.reset();
  return 0;
}

}  // namespace Pennix
