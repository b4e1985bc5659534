/*
 * Edits a rectangle that is stored as nothing but four corners, so its angle, centre and sides are
 * derived from them each time. Grip drags and offsets work on a local copy of the corners and
 * write it back with SetPt, followed by SendChange, once the geometry has succeeded; a failure
 * returns 2 with the stored corners untouched. Side i runs from corner i to corner i + 1, modulo
 * 4, and the index arithmetic relies on that order.
 */
#include "dravio/model/entity_rect.h"

#include <cmath>
#include <numbers>

#include "dravio/model/line_offset.h"

namespace Dravio {

namespace {

using Kartex::T_LINE2D;

T_POINT2D Rotated(const T_POINT2D& p, const T_POINT2D& c, double angle) {
  T_POINT2D q = p;
  plain::Rotate(q, c, std::cos(angle), std::sin(angle));
  return q;
}

double SignOf(double v) {
  return v > 0 ? 1.0 : -1.0;
}

// Twice the signed area: positive for corners counter-clockwise.
double Winding(const T_POINT2D* c) {
  double s = 0.0;
  for (unsigned i = 0; i < 4; ++i) {
    const T_POINT2D& a = c[i];
    const T_POINT2D& b = c[(i + 1) % 4];
    s += a.x * b.y - b.x * a.y;
  }
  return s;
}

}  // namespace

T_POINT2D ICADEntityRectImp::Centre() const {
  T_POINT2D m{0.0, 0.0};
  for (unsigned i = 0; i < 4; ++i) {
    m.x += 0.25 * Pt(i).x;
    m.y += 0.25 * Pt(i).y;
  }
  return m;
}

int ICADEntityRectImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = CAD_RECT_HANDLES;
  return 0;
}

int ICADEntityRectImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index >= CAD_RECT_HANDLES) return 10;
  if (!Data()) return 2;
  if (index < 4) {
    BeginHandleInfo(index, CAD_RECT_HANDLES, info, Pt(index), CAD_HANDLE_POINT);
    // Adding 3 instead of subtracting 1 keeps the unsigned index from wrapping: corner 0 gets 3 as
    // its predecessor.
    unsigned prev = (index + 3) % 4, next = (index + 1) % 4;
    SetHandleNeighbour(info, 1, prev, Pt(prev), CAD_HANDLE_POINT);
    SetHandleNeighbour(info, 2, next, Pt(next), CAD_HANDLE_POINT);
  } else if (index == CAD_RECT_CENTRE_HANDLE) {
    BeginHandleInfo(index, CAD_RECT_HANDLES, info, Centre(), CAD_HANDLE_CENTRE);
  } else {
    // Grip 5 is the middle of side 0, and grip 8 that of side 3, which runs from corner 3 back to
    // corner 0.
    unsigned k = index - CAD_RECT_FIRST_SIDE_HANDLE, j = (k + 1) % 4;
    BeginHandleInfo(index, CAD_RECT_HANDLES, info, plain::Mid(Pt(k), Pt(j)), CAD_HANDLE_MIDDLE);
    SetHandleNeighbour(info, 1, k, Pt(k), CAD_HANDLE_POINT);
    SetHandleNeighbour(info, 2, j, Pt(j), CAD_HANDLE_POINT);
  }
  return 0;
}

bool ICADEntityRectImp::DragCorner(unsigned i, const T_POINT2D& pos, bool equalSides,
                                   T_POINT2D* corners) const {
  T_POINT2D ci = Pt(i), cj = Pt((i + 1) % 4);
  if (ci.x == cj.x && ci.y == cj.y) return false;
  // Turning by -d lays the side from corner i to corner i + 1 along -y, so
  // the sign pattern below keeps the corners' order around the figure.
  double d = std::atan2(ci.y - cj.y, ci.x - cj.x) - std::numbers::pi / 2;
  // The centre stays fixed during a corner drag, so the opposite corner moves as well. The work is
  // done in a frame turned by -d, where the sides are parallel to the axes.
  T_POINT2D m = Centre();
  T_POINT2D r = Rotated(pos, m, -d);
  double dx = r.x - m.x, dy = r.y - m.y;
  if (equalSides) {
    // The shorter offset wins and the longer one keeps its sign: 6 and -4 become 4 and -4.
    if (std::fabs(dx) < std::fabs(dy))
      dy = SignOf(dy) * std::fabs(dx);
    else
      dx = SignOf(dx) * std::fabs(dy);
  }
  // Entry n belongs to corner i + n. Offsets 3 and 2 give (3,2), (3,-2), (-3,-2), (-3,2) around
  // the centre, before the turn back by d.
  const double sx[4] = {dx, dx, -dx, -dx};
  const double sy[4] = {dy, -dy, -dy, dy};
  for (unsigned n = 0; n < 4; ++n)
    corners[(i + n) % 4] = Rotated(T_POINT2D{m.x + sx[n], m.y + sy[n]}, m, d);
  return true;
}

bool ICADEntityRectImp::SideLines(const T_POINT2D* corners, T_LINE2D* sides) const {
  for (unsigned i = 0; i < 4; ++i)
    if (!sides[i].From2P(corners[i], corners[(i + 1) % 4])) return false;
  return true;
}

bool ICADEntityRectImp::CornersFromSides(const T_LINE2D* sides, T_POINT2D* corners) {
  // Corner n is where side n - 1 meets side n, so corner 0 needs side 3. The results are collected
  // apart, leaving the caller's corners unchanged if any pair fails to cross.
  T_POINT2D out[4];
  for (unsigned n = 0; n < 4; ++n)
    if (sides[(n + 3) % 4].Intersect(sides[n], &out[n]) != Kartex::kLinesCross) return false;
  for (unsigned n = 0; n < 4; ++n) corners[n] = out[n];
  return true;
}

bool ICADEntityRectImp::DragSide(unsigned k, const T_POINT2D& pos, T_POINT2D* corners) const {
  unsigned j = (k + 1) % 4;
  T_LINE2D side, prev, next;
  if (!side.From2P(corners[k], corners[j]) || !prev.From2P(corners[(k + 3) % 4], corners[k]) ||
      !next.From2P(corners[(j + 1) % 4], corners[j]))
    return false;
  // The dragged side shifts parallel to itself until it passes through pos. Its two ends then
  // slide along the neighbouring side lines, so the opposite side stays where it is.
  side.ShiftToPt(pos);
  T_POINT2D ck, cj;
  if (side.Intersect(prev, &ck) != Kartex::kLinesCross ||
      side.Intersect(next, &cj) != Kartex::kLinesCross)
    return false;
  corners[k] = ck;
  corners[j] = cj;
  return true;
}

// Corner and side drags report the change like every other edit, so that
// whoever follows the drawing's changes sees them.
int ICADEntityRectImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index >= CAD_RECT_HANDLES) return 10;
  if (!Data()) return 2;
  unsigned index = info->Index;
  if (index == CAD_RECT_CENTRE_HANDLE) {
    T_POINT2D m = Centre();
    T_POINT2D d{info->Pos.x - m.x, info->Pos.y - m.y};
    return ApplyDelta(&d);
  }
  T_POINT2D corners[4];
  for (unsigned i = 0; i < 4; ++i) corners[i] = Pt(i);
  bool ok = index < 4 ? DragCorner(index, info->Pos, EqualSides(), corners)
                      : DragSide(index - CAD_RECT_FIRST_SIDE_HANDLE, info->Pos, corners);
  if (!ok) return 2;
  for (unsigned i = 0; i < 4; ++i) SetPt(i, corners[i]);
  return SendChange();
}

int ICADEntityRectImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) {
  if (!c1 || !c2 || !d) return 10;
  if (!Data()) return 2;
  // Returning at the first hit moves the figure once, however many corners lie in the window.
  for (const auto& p : Data()->Pt)
    if (plain::InWindow(p, *c1, *c2)) return ApplyDelta(d);
  return 0;
}

int ICADEntityRectImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!Data()) return 2;
  T_POINT2D corners[4];
  for (unsigned i = 0; i < 4; ++i) corners[i] = Pt(i);
  T_LINE2D sides[4];
  if (!SideLines(corners, sides) || Winding(corners) == 0.0) return 2;

  // Replaces both corners and sides with the moved figure, so a further call starts from the
  // result of the one before. Corners must be found first, since the new side lines are drawn
  // through them.
  auto moveSides = [&](double d) {
    T_LINE2D moved[4];
    for (unsigned i = 0; i < 4; ++i)
      if (!OffsetLine(corners[i], corners[(i + 1) % 4], d, &moved[i])) return false;
    return CornersFromSides(moved, corners) && SideLines(corners, sides);
  };

  if (bySide) {
    // b is inside when it lies on the same side of all four lines. A point on one of the lines
    // gives 0 and counts as outside.
    int first = sides[0].PointPos(*b);
    bool inside = first != 0;
    for (unsigned i = 1; i < 4; ++i) inside = inside && sides[i].PointPos(*b) == first;
    // Moving every side to its left grows a clockwise figure and shrinks a
    // counter-clockwise one.
    double inward = Winding(corners) > 0 ? 1.0 : -1.0;
    // In this mode a->x is the distance. For a counter-clockwise 10 by 6 figure, distance 2 gives
    // 6 by 2 with b inside and 14 by 10 with b outside.
    if (!moveSides((inside ? inward : -inward) * a->x)) return 2;
  } else {
    for (unsigned pass = 0; pass < 4; ++pass) {
      double nearest = 0.0;
      bool onOutline = false;
      for (unsigned i = 0; i < 4 && !onOutline; ++i) {
        double d = 0.0;
        sides[i].PtDistance(*a, 3, &d);
        const T_POINT2D& p = corners[i];
        const T_POINT2D& q = corners[(i + 1) % 4];
        onOutline = std::fabs(d) < 1e-10 && plain::InWindow(*a, p, q);
        if (i == 0 || std::fabs(d) < std::fabs(nearest)) nearest = d;
      }
      if (onOutline) break;
      if (!moveSides(nearest)) return 2;
    }
  }
  for (unsigned i = 0; i < 4; ++i) SetPt(i, corners[i]);
  return SendChange();
}

}  // namespace Dravio
