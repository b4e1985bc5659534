/*
 * Draws the small layer state pictures and the colour swatch with QPainter. The icons are drawn
 * together at the first request, kept in one static array and handed out by reference from then
 * on. The swatch and the colour conversion keep no state, and the swatch takes any colour but
 * black and white through ColorOfRGB.
 */
#include "velumo/imagewin/layer_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace velumo {

namespace {

// The coordinates assume a 16 x 16 pixmap. A number without a case, such as 2 or 3, gives a null
// pixmap.
QPixmap Draw(int index) {
  QPixmap pixmap(kLayerIconSize, kLayerIconSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40), off(160, 160, 160);
  switch (index) {
    case 0:
    case 1: {
      // An eye, open or shut.
      QPainterPath eye;
      eye.moveTo(1.5, 8);
      eye.quadTo(8, 1, 14.5, 8);
      eye.quadTo(8, 15, 1.5, 8);
      p.setPen(QPen(index ? ink : off, 1.2));
      p.setBrush(index ? QColor(255, 255, 255) : Qt::transparent);
      p.drawPath(eye);
      if (index) {
        p.setBrush(QColor(30, 90, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
      } else {
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
      }
      break;
    }
    case 4:
    case 5: {
      // A padlock, shut or open.
      p.setPen(QPen(index == 5 ? ink : off, 1.6));
      p.setBrush(Qt::NoBrush);
      // drawArc counts in sixteenths of a degree, so 180 * 16 from 0 is the upper half of the
      // ellipse. The shut shackle is centred over the body at x = 8; the open one sits 3 further
      // right and 1 higher.
      if (index == 5)
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
      else
        p.drawArc(QRectF(7.5, 0.5, 7, 8), 0, 180 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(index == 5 ? QColor(200, 150, 30) : off);
      p.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
      break;
    }
    case 6:
    case 7: {
      // A printer, with or without paper.
      p.setPen(QPen(index == 7 ? ink : off, 1));
      p.setBrush(index == 7 ? QColor(255, 255, 255) : Qt::transparent);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(index == 7 ? QColor(120, 120, 120) : Qt::transparent);
      p.drawRect(QRectF(1.5, 6.5, 13, 6));
      if (index == 6) p.drawLine(QPointF(2, 15), QPointF(14, 1));
      break;
    }
    case 8:
    case 9: {
      // A tick in a box, or an empty box.
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(255, 255, 255));
      p.drawRect(QRectF(2.5, 2.5, 11, 11));
      if (index == 8) {
        p.setPen(QPen(QColor(20, 130, 40), 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5)}));
      }
      break;
    }
    default:
      return {};
  }
  return pixmap;
}

}  // namespace

const QPixmap& LayerStateIcon(int index) {
  // Filled on the first call, not at program start, since a QPixmap needs the application object
  // to exist.
  static const std::array<QPixmap, 10> icons = [] {
    std::array<QPixmap, 10> all;
    for (int i = 0; i < 10; ++i) all[std::size_t(i)] = Draw(i);
    return all;
  }();
  static const QPixmap none;
  return index >= 0 && index < 10 ? icons[std::size_t(index)] : none;
}

QColor ColorOfRGB(std::uint32_t rgb) {
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

void FillLayerColor(QPainter& painter, const QRect& rect, std::uint32_t rgb) {
  // The top byte is dropped first, so black and white are recognised whatever it holds.
  rgb &= 0xFFFFFF;
  if (rgb == 0 || rgb == 0xFFFFFF) {
    // right() is the last column inside, hence the + 1: columns 0 to 15 give split 8, so 0 to 7
    // turn black and 8 to 15 white.
    const int split = (rect.left() + rect.right() + 1) / 2;
    painter.fillRect(QRect(QPoint(rect.left(), rect.top()), QPoint(split - 1, rect.bottom())),
                     Qt::black);
    painter.fillRect(QRect(QPoint(split, rect.top()), rect.bottomRight()), Qt::white);
    return;
  }
  painter.fillRect(rect, ColorOfRGB(rgb));
}

}  // namespace velumo
