/*
 * Presents each corner of the triangle as a draggable handle, with the other two as its
 * neighbours; a moved handle is stored through SetPoint.
 */
#include "dravio/model/entity_triangle.h"

namespace Dravio {

int ICADEntityTriangleImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 3;
  return 0;
}

int ICADEntityTriangleImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || index > 2) return 10;
  if (!Data()) return 2;
  BeginHandleInfo(index, 3, info, Pt(index), CAD_HANDLE_POINT);
  // The corners form a ring, so the modulo wraps: handle 2 gets neighbours 0 and 1.
  unsigned n1 = (index + 1) % 3, n2 = (index + 2) % 3;
  SetHandleNeighbour(info, 1, n1, Pt(n1), CAD_HANDLE_POINT);
  SetHandleNeighbour(info, 2, n2, Pt(n2), CAD_HANDLE_POINT);
  return 0;
}

int ICADEntityTriangleImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index > 2) return 10;
  return SetPoint(info->Index, &info->Pos);
}

}  // namespace Dravio
