#include "dravio/model/entity_xline.h"

#include "dravio/model/entity_line.h"

namespace Dravio {

int ICADEntityXLineImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 3;
  return 0;
}

int ICADEntityXLineImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  return TwoPointHandleInfo(this, index, info);
}

int ICADEntityXLineImp::HandleMoved(const CADEntityHandleInfo* info) {
  return TwoPointHandleMoved(this, info);
}

int ICADEntityXLineImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) {
  return c1 && c2 && d ? 0 : 10;
}

int ICADEntityXLineImp::ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) {
  if (!a || !b) return 10;
  if (!Data()) return 2;
  int rc = OffsetTwoPoints(Data()->Pt, *a, *b, bySide);
  return rc != 0 ? rc : SendChange();
}

}  // namespace Dravio
