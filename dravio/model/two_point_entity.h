#pragma once
// What the line and the construction line share: three grips (the ends and
// the middle) and the parallel offset.
#include "dravio/model/fixed_point_entity.h"

namespace Dravio {

// The grips of a two-point kind: ends (kind 0) and middle (kind 1).
int TwoPointHandleInfo(ICADEntityImp* entity, unsigned index, CADEntityHandleInfo* info);
// Moves the grip of a two-point kind: an end moves its point, the middle
// moves the whole entity.
int TwoPointHandleMoved(ICADEntity* entity, const CADEntityHandleInfo* info);
// Offsets the two points of a line or construction line; 2 when they
// coincide (no line to move), the points then stay.
int OffsetTwoPoints(CADEntityVertex* pts, const T_POINT2D& a, const T_POINT2D& b, int bySide);

template <class Rec>
class CTwoPointEntity : public CFixedPointEntity<Rec, 2> {
 public:
  CTwoPointEntity(ICADDrawing* drawing, Rec* record) : CFixedPointEntity<Rec, 2>(drawing, record) {}

  int GetNumHandles(unsigned* out) override {
    if (!out) return 10;
    *out = 3;
    return 0;
  }
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override {
    return TwoPointHandleInfo(this, index, info);
  }
  int HandleMoved(const CADEntityHandleInfo* info) override {
    return TwoPointHandleMoved(this, info);
  }
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override {
    if (!a || !b) return 10;
    if (!this->Data()) return 2;
    int rc = OffsetTwoPoints(this->Data()->Pt, *a, *b, bySide);
    return rc != 0 ? rc : this->SendChange();
  }
};

}  // namespace Dravio
