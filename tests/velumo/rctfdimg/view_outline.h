#pragma once
// Grabbed views compared: how far a pixel lies from a drawn outline, and
// whether anything changed around a pixel.
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace velumo::harness {

// Distance from p to the nearest side of the closed polygon.
inline double DistanceToOutlineSides(const QPolygonF& poly, const QPointF& p) {
  double best = 1e9;
  for (int i = 0; i < poly.size(); ++i) {
    const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
    const QPointF ab = b - a, ap = p - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * ab;
    best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
  }
  return best;
}

// Pixels of `after` that differ from `before` within r of p.
inline bool ChangedAround(const QImage& before, const QImage& after, const QPoint& p, int r = 2) {
  for (int y = p.y() - r; y <= p.y() + r; ++y)
    for (int x = p.x() - r; x <= p.x() + r; ++x)
      if (before.valid(x, y) && after.valid(x, y) && before.pixel(x, y) != after.pixel(x, y))
        return true;
  return false;
}

}  // namespace velumo::harness
