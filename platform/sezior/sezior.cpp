/*
 * Cuts an open or closed polyline by the infinite line through two points and hands the pieces
 * back as a set of new shapes. Callers fill a shape vertex by vertex; SezrShpSplitByRay then
 * checks the input, builds the ray and picks SplitOpen or SplitClosed, which both work on a
 * cleaned copy with a tolerance scaled to the coordinates. A failed allocation is caught and
 * answered as a result code. A set owns its shapes, so handles read from it die with the set.
 */
#include "platform/sezior/sezior.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace Sezior {

struct SezrShape {
  std::uint32_t flags = 0;
  std::vector<SEZR_POINT> points;
};

struct SezrShapeSet {
  std::vector<std::unique_ptr<SezrShape>> shapes;
};

namespace {

using Points = std::vector<SEZR_POINT>;

// The line through a and b: signed distances (left positive) and positions
// along it.
struct TRay {
  // Both results are divided by length, so it must be above zero; SezrShpSplitByRay refuses other
  // rays. For the ray from (0,0) to (10,0), the point (3,4) has Side 4 and Along 3.
  double ax, ay, dx, dy, length;
  double Side(const SEZR_POINT& p) const { return (dx * (p.y - ay) - dy * (p.x - ax)) / length; }
  double Along(const SEZR_POINT& p) const { return (dx * (p.x - ax) + dy * (p.y - ay)) / length; }
};

// Compares x and y only and exactly: points that differ just in z or tag count as repeats, and
// Cleaned keeps the first.
bool Same(const SEZR_POINT& a, const SEZR_POINT& b) {
  return a.x == b.x && a.y == b.y;
}

// Consecutive repeats dropped; for a ring also the closing repeat.
Points Cleaned(const Points& in, bool ring) {
  Points out;
  out.reserve(in.size());
  for (const SEZR_POINT& p : in)
    if (out.empty() || !Same(out.back(), p)) out.push_back(p);
  if (ring)
    while (out.size() > 1 && Same(out.front(), out.back())) out.pop_back();
  return out;
}

SEZR_POINT Crossing(const SEZR_POINT& p, const SEZR_POINT& q, double sp, double sq) {
  // With sp = 2 and sq = -6, t is 0.25. The clamp matters when SplitClosed counts a vertex
  // slightly right of the line as left: both distances then share a sign, t leaves 0..1, and the
  // crossing settles on that vertex.
  const double t = std::clamp(sp / (sp - sq), 0.0, 1.0);
  return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.tag};
}

// Rounding error grows with the coordinates, so the tolerance does too: a largest coordinate of
// 999 gives 1e-6. The added 1 keeps it above zero near the origin.
double Tolerance(const Points& points, const TRay& ray) {
  double scale = std::max(std::abs(ray.ax), std::abs(ray.ay));
  for (const SEZR_POINT& p : points) scale = std::max({scale, std::abs(p.x), std::abs(p.y)});
  return 1e-9 * (1.0 + scale);
}

// Signed: positive for a counter-clockwise ring, negative for a clockwise one, so SplitClosed
// compares its absolute value.
double TwiceArea(const Points& ring) {
  double a = 0.0;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const SEZR_POINT& p = ring[i];
    const SEZR_POINT& q = ring[(i + 1) % n];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

int SplitOpen(const Points& in, const TRay& ray, std::vector<Points>* pieces) {
  const Points pts = Cleaned(in, false);
  if (pts.size() < 2) return SEZR_BAD_SHAPE;
  const double eps = Tolerance(pts, ray);
  auto side = [&](const SEZR_POINT& p) {
    const double s = ray.Side(p);
    return s > eps ? 1 : s < -eps ? -1 : 0;
  };
  std::vector<Points> out;
  Points current{pts[0]};
  int lastSide = side(pts[0]);
  // Where the run of vertices on the line that ends at the current vertex
  // began, as a position in `current`.
  std::size_t runAt = lastSide == 0 ? 0 : SIZE_MAX;
  // A run that opens the shape has no side before it, so leaving it is never a cut.
  bool runAtStart = lastSide == 0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const int sPrev = side(pts[i - 1]), s = side(pts[i]);
    // Both ends are off the line on opposite sides: the crossing closes one piece and opens the
    // next.
    if (sPrev != 0 && s != 0 && sPrev != s) {
      const SEZR_POINT x = Crossing(pts[i - 1], pts[i], ray.Side(pts[i - 1]), ray.Side(pts[i]));
      current.push_back(x);
      out.push_back(std::move(current));
      current = {x};
    }
    if (s == 0) {
      if (runAt == SIZE_MAX) {
        runAt = current.size();
        runAtStart = false;
      }
    } else {
      // Sides 1, 0, 0, -1 give runAt 1: the first piece keeps two vertices and the rest starts
      // with both vertices on the line. Sides 1, 0, 1 only touch, so nothing is cut.
      if (runAt != SIZE_MAX && !runAtStart && lastSide != 0 && lastSide != s) {
        // Passed through the line at a vertex: cut at the run's first one.
        Points rest(current.begin() + std::ptrdiff_t(runAt), current.end());
        current.resize(runAt + 1);
        out.push_back(std::move(current));
        current = std::move(rest);
      }
      runAt = SIZE_MAX;
      runAtStart = false;
      lastSide = s;
    }
    current.push_back(pts[i]);
  }
  out.push_back(std::move(current));
  for (Points& p : out) {
    // A piece that shrinks to a single point is dropped, which can turn the answer into
    // SEZR_NOT_CUT.
    Points c = Cleaned(p, false);
    if (c.size() >= 2) pieces->push_back(std::move(c));
  }
  return pieces->size() >= 2 ? SEZR_OK : SEZR_NOT_CUT;
}

int SplitClosed(const Points& in, const TRay& ray, std::vector<Points>* pieces) {
  const Points pts = Cleaned(in, true);
  if (pts.size() < 3) return SEZR_BAD_SHAPE;
  const double eps = Tolerance(pts, ray);
  // A vertex on the line counts on the left.
  auto left = [&](const SEZR_POINT& p) { return ray.Side(p) >= -eps; };
  // The boundary with the crossings woven in; crossing is the rank along the line, or kNone for a
  // plain vertex.
  struct TNode {
    SEZR_POINT p;
    std::size_t crossing;
  };
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<TNode> ring;
  struct TCrossing {
    double along;
    std::size_t node;
  };
  std::vector<TCrossing> crossings;
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const SEZR_POINT& p = pts[i];
    const SEZR_POINT& q = pts[(i + 1) % n];
    ring.push_back({p, kNone});
    if (left(p) != left(q)) {
      const SEZR_POINT x = Crossing(p, q, ray.Side(p), ray.Side(q));
      ring.push_back({x, kNone});
      crossings.push_back({ray.Along(x), ring.size() - 1});
    }
  }
  if (crossings.empty()) return SEZR_NOT_CUT;
  // An even count guarantees that every rank k has its partner k ^ 1 inside the vector.
  if (crossings.size() % 2 != 0) return SEZR_BAD_SHAPE;
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const TCrossing& a, const TCrossing& b) { return a.along < b.along; });
  // Ranks are known only after sorting, so they are written back to the ring here.
  for (std::size_t k = 0; k < crossings.size(); ++k) ring[crossings[k].node].crossing = k;
  // Consecutive crossings along the line bound the spans inside the shape:
  // a piece follows the boundary to a crossing, then its span back to the
  // boundary.
  std::vector<bool> used(crossings.size(), false);
  const double areaEps = eps * eps;
  // The square (0,0), (4,0), (4,4), (0,4) cut upwards at x = 2 has crossing 0 at (2,0) and
  // crossing 1 at (2,4). Starting from 0 the walk collects (2,0), (4,0), (4,4), (2,4), and 1 ^ 1
  // leads back to 0; starting from 1 gives the other half.
  for (std::size_t first = 0; first < crossings.size(); ++first) {
    if (used[first]) continue;
    Points piece;
    std::size_t k = first;
    for (std::size_t guard = 0;; ++guard) {
      // A closed walk takes each crossing at most once, so more turns than crossings means it will
      // not return to its start.
      if (guard > crossings.size()) return SEZR_BAD_SHAPE;
      used[k] = true;
      std::size_t m = crossings[k].node;
      piece.push_back(ring[m].p);
      m = (m + 1) % ring.size();
      while (ring[m].crossing == kNone) {
        piece.push_back(ring[m].p);
        m = (m + 1) % ring.size();
      }
      piece.push_back(ring[m].p);
      // Jumps across the inside span to the other end of the pair: 2 goes to 3 and 3 to 2.
      k = ring[m].crossing ^ 1u;
      if (k == first) break;
    }
    Points c = Cleaned(piece, true);
    if (c.size() >= 3 && std::abs(TwiceArea(c)) > areaEps) pieces->push_back(std::move(c));
  }
  return pieces->size() >= 2 ? SEZR_OK : SEZR_NOT_CUT;
}

}  // namespace

int SezrShpAlloc(SEZR_SHAPE* shape, std::uint32_t flags, std::uint32_t capacity) {
  if (!shape) return SEZR_BAD_ARG;
  *shape = new (std::nothrow) SezrShape;
  if (!*shape) return SEZR_BAD_SHAPE;
  (*shape)->flags = flags;
  // Only a hint: the reservation is capped at 65536 points, and if it fails the shape is still
  // valid and grows as vertices are added.
  try {
    (*shape)->points.reserve(std::min<std::uint32_t>(capacity, 1u << 16));
  } catch (const std::bad_alloc&) {
  }
  return SEZR_OK;
}

int SezrShpFree(SEZR_SHAPE shape) {
  // Null is harmless here. A shape taken from a set must not be passed, since the set deletes it
  // as well.
  delete shape;
  return SEZR_OK;
}

int SezrShpModifyFlags(SEZR_SHAPE shape, std::uint32_t mask, std::uint32_t value) {
  if (!shape) return SEZR_BAD_ARG;
  shape->flags = (shape->flags & ~mask) | (value & mask);
  return SEZR_OK;
}

int SezrShpCheckFlags(SEZR_SHAPE shape, std::uint32_t flags) {
  // A null shape answers 1; flags of 0 answers 0 for every other shape.
  return shape && (shape->flags & flags) == flags ? 0 : 1;
}

int SezrShpAddVtx(SEZR_SHAPE shape, const SEZR_POINT* point, std::uint32_t, std::uint32_t) {
  if (!shape || !point) return SEZR_BAD_ARG;
  try {
    shape->points.push_back(*point);
  } catch (const std::bad_alloc&) {
    return SEZR_BAD_SHAPE;
  }
  return SEZR_OK;
}

int SezrShpGetSize(SEZR_SHAPE shape, std::uint32_t* count) {
  if (!shape || !count) return SEZR_BAD_ARG;
  *count = std::uint32_t(shape->points.size());
  return SEZR_OK;
}

int SezrShpGetVtx(SEZR_SHAPE shape, std::uint32_t index, SEZR_POINT* point, std::uint32_t) {
  if (!shape || !point || index >= shape->points.size()) return SEZR_BAD_ARG;
  *point = shape->points[index];
  return SEZR_OK;
}

int SezrShpSplitByRay(SEZR_SHAPE shape, const SEZR_POINT* a, const SEZR_POINT* b,
                      std::uint32_t closed, SEZR_SHAPESET* set) {
  if (!shape || !a || !b || !set) return SEZR_BAD_ARG;
  *set = nullptr;
  const double dx = b->x - a->x, dy = b->y - a->y;
  const double length = std::hypot(dx, dy);
  // Written as a negated test so that a NaN length is refused together with zero.
  if (!(length > 0.0) || !std::isfinite(length)) return SEZR_BAD_SHAPE;
  for (const SEZR_POINT& p : shape->points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return SEZR_BAD_SHAPE;
  const TRay ray{a->x, a->y, dx, dy, length};
  try {
    std::vector<Points> pieces;
    // The closed argument alone decides; the shape's own SEZR_SHP_CLOSED flag is not consulted.
    const int r =
        closed ? SplitClosed(shape->points, ray, &pieces) : SplitOpen(shape->points, ray, &pieces);
    if (r != SEZR_OK) return r;
    // The set stays in a unique_ptr until it is complete, so running out of memory midway frees it
    // and leaves *set null.
    auto out = std::make_unique<SezrShapeSet>();
    for (Points& p : pieces) {
      auto piece = std::make_unique<SezrShape>();
      piece->flags = closed ? SEZR_SHP_CLOSED : 0;
      piece->points = std::move(p);
      out->shapes.push_back(std::move(piece));
    }
    *set = out.release();
  } catch (const std::bad_alloc&) {
    return SEZR_BAD_SHAPE;
  }
  return SEZR_OK;
}

int SezrShpSetGetSize(SEZR_SHAPESET set, std::uint32_t* count) {
  if (!set || !count) return SEZR_BAD_ARG;
  *count = std::uint32_t(set->shapes.size());
  return SEZR_OK;
}

int SezrShpSetGetShape(SEZR_SHAPESET set, std::uint32_t index, SEZR_SHAPE* shape, std::uint32_t) {
  if (!set || !shape || index >= set->shapes.size()) return SEZR_BAD_ARG;
  *shape = set->shapes[index].get();
  return SEZR_OK;
}

int SezrShpSetFree(SEZR_SHAPESET set) {
  delete set;
  return SEZR_OK;
}

}  // namespace Sezior
