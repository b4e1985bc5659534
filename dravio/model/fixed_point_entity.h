#pragma once
// What the kinds with a fixed number of points (line, construction line,
// rectangle, square, triangle) share: point access, vertex links, the plain
// transforms and the hatch boundary. Rec is the kind's record, whose
// payload is the array Pt of N points.
#include <array>
#include <cmath>

#include "dravio/model/entity_base.h"
#include "dravio/model/entity_hatch_intf.h"

namespace Dravio {

// The plain transforms of one point; P has members x and y.
namespace plain {

template <class P>
void Move(P& p, const T_POINT2D& d) {
  p.x += d.x;
  p.y += d.y;
}

template <class P>
void Scale(P& p, const T_POINT2D& base, const T_POINT2D& f) {
  p.x = base.x + (p.x - base.x) * f.x;
  p.y = base.y + (p.y - base.y) * f.y;
}

template <class P>
void Rotate(P& p, const T_POINT2D& c, double cosA, double sinA) {
  double dx = p.x - c.x, dy = p.y - c.y;
  p.x = c.x + dx * cosA - dy * sinA;
  p.y = c.y + dx * sinA + dy * cosA;
}

// Inside the window spanned by two corners, borders included.
template <class P>
bool InWindow(const P& p, const T_POINT2D& c1, const T_POINT2D& c2) {
  return p.x >= std::fmin(c1.x, c2.x) && p.x <= std::fmax(c1.x, c2.x) &&
         p.y >= std::fmin(c1.y, c2.y) && p.y <= std::fmax(c1.y, c2.y);
}

inline T_POINT2D Mid(const T_POINT2D& a, const T_POINT2D& b) {
  return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
}

}  // namespace plain

template <class Rec, unsigned N>
class CFixedPointEntity : public ICADEntityImp {
 public:
  CFixedPointEntity(ICADDrawing* drawing, Rec* record) : ICADEntityImp(drawing, record) {}

  unsigned GetPtCount() override { return N; }

  int GetPoint(unsigned index, T_POINT2D* out) override {
    if (index >= N || !out) return 10;
    if (!Data()) return 2;
    *out = Pt(index);
    return 0;
  }

  int SetPoint(unsigned index, const T_POINT2D* p) override {
    if (index >= N || !p) return 10;
    if (!Data()) return 2;
    Data()->Pt[index].x = p->x;
    Data()->Pt[index].y = p->y;
    return SendChange();
  }

  int GetPointVtxLink(unsigned index, void** out) override {
    if (!out) return 10;
    *out = nullptr;
    if (index >= N) return 10;
    if (!Data()) return 2;
    *out = reinterpret_cast<void*>(Data()->Pt[index].link);
    return 0;
  }

  int SetPointVtxLink(unsigned index, void* link) override {
    if (index >= N) return 10;
    if (!Data()) return 2;
    Data()->Pt[index].link = reinterpret_cast<uintptr_t>(link);
    return 0;
  }

  int ApplyDelta(const T_POINT2D* d) override {
    if (!d) return 10;
    if (!Data()) return 2;
    for (auto& p : Data()->Pt) plain::Move(p, *d);
    return SendChange();
  }

  int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factor) override {
    if (!base || !factor) return 10;
    if (!Data()) return 2;
    for (auto& p : Data()->Pt) plain::Scale(p, *base, *factor);
    return SendChange();
  }

  int ApplyRotation(const T_POINT2D* c, double angle) override {
    if (!c) return 10;
    if (!Data()) return 2;
    double cosA = std::cos(angle), sinA = std::sin(angle);
    for (auto& p : Data()->Pt) plain::Rotate(p, *c, cosA, sinA);
    return SendChange();
  }

  // A mirror line whose two points coincide leaves the points where they
  // are; the change is still reported.
  int ApplyMirror(const T_POINT2D* axis) override {
    if (!axis) return 10;
    if (!Data()) return 2;
    for (auto& p : Data()->Pt) {
      T_POINT2D q{p.x, p.y};
      DoMirrorPt(&axis[0], &axis[1], &q);
      p.x = q.x;
      p.y = q.y;
    }
    return SendChange();
  }

  // Each point inside the window moves on its own.
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override {
    if (!c1 || !c2 || !d) return 10;
    if (!Data()) return 2;
    bool moved = false;
    for (auto& p : Data()->Pt) {
      if (plain::InWindow(p, *c1, *c2)) {
        plain::Move(p, *d);
        moved = true;
      }
    }
    return moved ? SendChange() : 0;
  }

  int AddBoundaryToHatch(ICADEntityHatch* hatch) override {
    if (!hatch) return 10;
    if (!Data()) return 2;
    std::array<T_POINT2D, N> points;
    for (unsigned i = 0; i < N; ++i) points[i] = Pt(i);
    return AddPolygonPathToHatch(hatch, points.data(), N);
  }

 protected:
  Rec* Data() const { return static_cast<Rec*>(Record()); }
  T_POINT2D Pt(unsigned i) const { return {Data()->Pt[i].x, Data()->Pt[i].y}; }
  void SetPt(unsigned i, const T_POINT2D& p) {
    Data()->Pt[i].x = p.x;
    Data()->Pt[i].y = p.y;
  }

  // The box of the points at the header's Z; the second point also spans
  // up to Z + elevation.
  int CalcPointsBBox() {
    if (!Data()) return 2;
    CADEntityDataHdr* h = Record();
    h->BBox.Empty();
    for (unsigned i = 0; i < N; ++i) h->BBox.Add(Pt(i), h->Z);
    h->BBox.Add(Pt(1), h->Z + h->ZElevation);
    h->BBox.SetValid(true);
    NotifyBBoxModified();
    return 0;
  }
};

}  // namespace Dravio
