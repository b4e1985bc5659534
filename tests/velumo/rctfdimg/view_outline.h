#pragma once
// Distances in a grabbed view: how far a pixel lies from a drawn outline.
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

}  // namespace velumo::harness
