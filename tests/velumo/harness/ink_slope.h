#pragma once
// Which way the parallel strokes of a picture run: ink pixels that have ink
// again a step up and to the right, against those that have it a step down
// and to the right (image rows grow downward).
#include <QImage>
#include <QRect>
#include <functional>

namespace velumo::harness {

struct TInkSlope {
  int rising = 0, falling = 0;
};

// The step (9, 5) is about 30 degrees: strokes at +-30 degrees keep it on
// the stroke; the other way it lands almost 9 pixels off to the side.
inline TInkSlope InkSlope(const QImage& picture, const QRect& area,
                          const std::function<bool(QRgb)>& ink, int dx = 9, int dy = 5) {
  TInkSlope s;
  const QRect inside = area.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (!ink(picture.pixel(x, y))) continue;
      if (picture.valid(x + dx, y - dy)) s.rising += ink(picture.pixel(x + dx, y - dy));
      if (picture.valid(x + dx, y + dy)) s.falling += ink(picture.pixel(x + dx, y + dy));
    }
  return s;
}

}  // namespace velumo::harness
