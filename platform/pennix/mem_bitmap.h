#pragma once
// Pennix memory bitmap: the off-screen buffer of an image window. Colours
// are 0x00BBGGRR values; the painter ("device context") is begun on demand
// and ended when released.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <cstdint>
#include <optional>

namespace Pennix {

// Largest side accepted, so a hostile size never asks for gigabytes.
inline constexpr int kMaxBitmapSide = 1 << 15;

inline QRgb ColorRefToRgb(std::uint32_t c) {
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

class TMemBitmap {
 public:
  // A bitmap of exactly width x height; 10 for a bad size, 30 without memory.
  int Create(int width, int height);
  // Ends the painter and frees the pixels.
  void Release() {
    painter_.reset();
    image_ = QImage();
  }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool IsNull() const { return image_.isNull(); }
  int Fill(std::uint32_t color);
  // Outline of the rectangle from (left, top) to (right, bottom), the right
  // column and bottom row left out.
  int RectOutline(int left, int top, int right, int bottom, std::uint32_t color);
  // Copies the bitmap with its top-left at `at`; 2 without a bitmap.
  int CopyTo(QPainter& target, QPoint at) const;
  // The painter of the bitmap; null without one. Begun by the first call.
  QPainter* AcquireCanvasDC();
  QPainter* GetCanvas() { return painter_ ? &*painter_ : nullptr; }
  // Ends the painter; 2 when none was begun.
  int ReleaseCanvasDC();
  QPainter* AcquireSurfaceDC() { return AcquireCanvasDC(); }
  int ReleaseSurfaceDC() { return ReleaseCanvasDC(); }
  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

 private:
  QImage image_;
  std::optional<QPainter> painter_;
};

}  // namespace Pennix
