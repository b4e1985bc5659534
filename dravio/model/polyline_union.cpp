/*
 * Measures the four pairings of two chains' ends, takes the closest, and puts the second chain's
 * points at that side of the polyline. The polyline changes in place, while the other entity's
 * points are first read into a vector.
 */
#include "dravio/model/polyline_union.h"

#include <vector>

#include "dravio/model/entity_line.h"
#include "dravio/model/entity_polyline.h"

namespace Dravio {

namespace {

double Dist2(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

std::vector<T_POINT2D> PointsOf(ICADEntity* e) {
  std::vector<T_POINT2D> pts(e->GetPtCount());
  for (unsigned i = 0; i < pts.size(); ++i) e->GetPoint(i, &pts[i]);
  return pts;
}

// Adds the chain at the end of poly named by the code: at the front the
// chain's end that was nearest becomes adjacent to the old first vertex,
// at the back it comes first.
int AddChain(ICADEntityPolyline* poly, const std::vector<T_POINT2D>& chain) {
  // Without this check an empty poly would have no last point to read below.
  if (chain.empty() || poly->GetPtCount() == 0) return 2;
  T_POINT2D ends[2];
  poly->GetPoint(0, &ends[0]);
  poly->GetPoint(poly->GetPtCount() - 1, &ends[1]);
  const T_POINT2D chainEnds[2] = {chain.front(), chain.back()};
  const size_t m = chain.size();
  switch (SolveUnion(ends, chainEnds)) {
    case CAD_UNION_FIRST_FIRST:
      // Inserting at 0 reverses the order: chain A, B, C before P becomes C, B, A, P, so A touches
      // P.
      for (size_t i = 0; i < m; ++i) poly->InsertPoint(0, &chain[i]);
      break;
    case CAD_UNION_FIRST_LAST:
      // Walking backwards cancels that reversal: A, B, C, P, with C touching P.
      for (size_t i = m; i-- > 0;) poly->InsertPoint(0, &chain[i]);
      break;
    case CAD_UNION_LAST_FIRST:
      for (size_t i = 0; i < m; ++i) poly->AddPoint(&chain[i], nullptr);
      break;
    default:
      // The chain's last point goes in first, so it follows poly's old last vertex.
      for (size_t i = m; i-- > 0;) poly->AddPoint(&chain[i], nullptr);
      break;
  }
  return 0;
}

}  // namespace

int SolveUnion(const T_POINT2D* a, const T_POINT2D* b) {
  const int codes[4] = {CAD_UNION_FIRST_FIRST, CAD_UNION_FIRST_LAST, CAD_UNION_LAST_FIRST,
                        CAD_UNION_LAST_LAST};
  int best = codes[0];
  double bestD = Dist2(a[0], b[0]);
  for (int k = 1; k < 4; ++k) {
    // k / 2 picks the end of a and k % 2 the end of b: k = 2 compares a's last with b's first,
    // matching codes[2].
    const double d = Dist2(a[k / 2], b[k % 2]);
    if (d < bestD) {
      bestD = d;
      best = codes[k];
    }
  }
  return best;
}

int UnionOfPolyWLine(ICADEntityPolyline* poly, ICADEntityLine* line, unsigned) {
  if (!poly || !line) return 10;
  return AddChain(poly, PointsOf(line));
}

int UnionOfPolyWPoly(ICADEntityPolyline* poly, ICADEntityPolyline* other, unsigned) {
  if (!poly || !other) return 10;
  return AddChain(poly, PointsOf(other));
}

}  // namespace Dravio
