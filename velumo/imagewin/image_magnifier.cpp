/*
 * Draws a magnified square of the raster with a caption and a cross-hair. The square around the
 * centre is clipped to the raster and converted to an image once, then each picture pixel looks up
 * its nearest source pixel. Frame and caption are drawn even when there is no raster to show.
 */
#include "velumo/imagewin/image_magnifier.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "platform/imarex/raster_image.h"
#include "velumo/imagewin/raster_presenter.h"

namespace velumo {

int MagnifierZoomFromSetting(int value) {
  if (value < kMagnifierMinZoom) return kMagnifierMinZoom;
  // Odd values go up to the next even one: 9 becomes 10, while 3 has already become 8.
  return value % 2 ? value + 1 : value;
}

void PaintMagnifier(QPainter& painter, const QRect& bounds, Imarex::IRasterImage* raster,
                    const Kartex::T_POINT2D& centre, int z, const QString& caption) {
  painter.save();
  painter.translate(bounds.topLeft());
  const int cw = bounds.width(), ch = bounds.height();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, cw - 1, ch - 1);
  const QRect strip(0, 1, cw, kMagnifierCaptionHeight);
  painter.fillRect(strip, Qt::black);
  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(strip.adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextSingleLine, caption);
  // One border pixel on each side, and 16 caption rows plus the bottom border: the default 202 by
  // 217 bounds leave a 200 by 200 picture.
  const int w = cw - 2, h = ch - 17;
  std::uint32_t iw = 0, ih = 0;
  if (raster && w > 0 && h > 0 && raster->GetSize(&iw, &ih) == 0 && iw > 0 && ih > 0) {
    // With z 8, centre 100 and a width of 200, sampling starts at 96 and each raster pixel covers
    // 25 picture pixels.
    const double x0 = centre.x - z * 0.5, y0 = centre.y - z * 0.5;
    const double sx = double(z) / w, sy = double(z) / h;
    // The sampled square converted once; reads are then plain memory.
    const QRect area(int(std::floor(x0)), int(std::floor(y0)), z + 2, z + 2);
    QImage source;
    const QRect inside = area & QRect(0, 0, int(iw), int(ih));
    const bool any = !inside.isEmpty() && ConvertRasterRect(*raster, inside, source);
    QImage picture(w, h, QImage::Format_RGB32);
    for (int i = 0; i < h; ++i) {
      const int py = int(std::floor(y0 + i * sy));
      // Rows are filled from the bottom up, because y grows upward in the raster's frame and
      // downward in QImage.
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(h - 1 - i));
      for (int j = 0; j < w; ++j) {
        const int px = int(std::floor(x0 + j * sx));
        // Places outside the raster, or a failed conversion, show white.
        row[j] = any && inside.contains(px, py)
                     ? source.pixel(px - inside.left(), py - inside.top())
                     : qRgb(255, 255, 255);
      }
    }
    painter.drawImage(QPoint(1, kMagnifierCaptionHeight), picture);
    // XOR keeps the cross visible on any ground: yellow over black stays yellow, over white it
    // turns blue. The restore below also ends this mode.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen yellow(QColor(255, 255, 0));
    yellow.setWidth(0);
    painter.setPen(yellow);
    painter.drawLine(w / 2 + 1, 16, w / 2 + 1, h + 16 - 1);
    painter.drawLine(1, h / 2 + 15, w, h / 2 + 15);
  }
  painter.restore();
}

}  // namespace velumo
