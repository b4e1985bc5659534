// The polyline's parallel offset: every segment moves parallel to itself
// and the vertices are rebuilt from the moved segments.
#include <cmath>
#include <vector>

#include "dravio/model/entity_polyline.h"
#include "dravio/model/line_offset.h"
#include "platform/kartex/line2d.h"

namespace Dravio {

namespace {

using Kartex::T_LINE2D;

bool InSegmentBox(const T_POINT2D& p, const T_POINT2D& a, const T_POINT2D& b) {
  return p.x >= std::fmin(a.x, b.x) && p.x <= std::fmax(a.x, b.x) && p.y >= std::fmin(a.y, b.y) &&
         p.y <= std::fmax(a.y, b.y);
}

// The crossing of two moved lines; where they are parallel (collinear
// segments) the vertex keeps to the second line.
T_POINT2D Corner(const T_LINE2D& l1, const T_LINE2D& l2, const T_POINT2D& old) {
  T_POINT2D q = old;
  if (l1.Intersect(l2, &q) != Kartex::kLinesCross) {
    q = old;
    l2.ProjectPoint(&q, 3);
  }
  return q;
}

struct Chain {
  std::vector<T_POINT2D> pts;
  bool closed;
  unsigned Segments() const {
    const unsigned n = static_cast<unsigned>(pts.size());
    return closed ? n : n - 1;
  }
  const T_POINT2D& From(unsigned s) const { return pts[s]; }
  const T_POINT2D& To(unsigned s) const { return pts[(s + 1) % pts.size()]; }
};

bool PassesThrough(const Chain& c, const T_POINT2D& a) {
  for (unsigned s = 0; s < c.Segments(); ++s) {
    T_LINE2D line(c.From(s), c.To(s));
    double d = 0.0;
    if (line.PtDistance(a, 3, &d) && std::fabs(d) < 1e-10 && InSegmentBox(a, c.From(s), c.To(s)))
      return true;
  }
  return false;
}

// The signed distance of r to the nearest segment line; on a tie the
// earlier segment stays.
double NearestSignedDistance(const Chain& c, const T_POINT2D& r) {
  double best = 1e300;
  for (unsigned s = 0; s < c.Segments(); ++s) {
    T_LINE2D line(c.From(s), c.To(s));
    double d = 0.0;
    if (line.PtDistance(r, 3, &d) && std::fabs(d) < std::fabs(best)) best = d;
  }
  return best;
}

// One pass: every segment moved by d, the vertices rebuilt.
void MoveChain(Chain& c, double d) {
  const std::vector<T_POINT2D> old = c.pts;
  const unsigned n = static_cast<unsigned>(old.size());
  std::vector<T_LINE2D> moved(c.Segments());
  for (unsigned s = 0; s < moved.size(); ++s) OffsetLine(c.From(s), c.To(s), d, &moved[s]);
  c.pts[0] = old[0];
  moved[0].ProjectPoint(&c.pts[0], 3);
  for (unsigned i = 1; i + 1 < n; ++i) c.pts[i] = Corner(moved[i - 1], moved[i], old[i]);
  c.pts[n - 1] = old[n - 1];
  moved[n - 2].ProjectPoint(&c.pts[n - 1], 3);
  if (c.closed) {
    const T_LINE2D& closing = moved[n - 1];
    c.pts[0] = Corner(closing, moved[0], old[0]);
    c.pts[n - 1] = Corner(moved[n - 2], closing, old[n - 1]);
  }
}

}  // namespace

// A segment of zero length has no direction to move along: such a chain
// answers 2 and stays as it is.
int OffsetVertexChain(std::vector<T_POINT2D>& pts, bool closed, const T_POINT2D& a,
                      const T_POINT2D& b, int bySide) {
  const unsigned n = static_cast<unsigned>(pts.size());
  if (n < 2) return 0;
  Chain chain{pts, closed};
  for (unsigned s = 0; s < chain.Segments(); ++s) {
    if (chain.From(s).x == chain.To(s).x && chain.From(s).y == chain.To(s).y) return 2;
  }
  // Through a point, the pass repeats until the point lies on the chain,
  // at most once per vertex.
  for (unsigned pass = 0;; ++pass) {
    if (!bySide && (PassesThrough(chain, a) || pass >= n)) break;
    const double dMin = NearestSignedDistance(chain, bySide ? b : a);
    MoveChain(chain, bySide ? (dMin < 0 ? -a.x : a.x) : dMin);
    if (bySide) break;
  }
  pts = chain.pts;
  return 0;
}

int ICADEntityPolylineImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!List()) return 2;
  const unsigned n = List()->Count();
  if (n < 2) return SendChange();
  std::vector<T_POINT2D> pts;
  pts.reserve(n);
  for (unsigned i = 0; i < n; ++i) pts.push_back({Vtx(i)->x, Vtx(i)->y});
  if (int rc = OffsetVertexChain(pts, CheckClosed() != 0, *a, *b, bySide); rc != 0) return rc;
  for (unsigned i = 0; i < n; ++i) {
    Vtx(i)->x = pts[i].x;
    Vtx(i)->y = pts[i].y;
  }
  return SendChange();
}

}  // namespace Dravio
