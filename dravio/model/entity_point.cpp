/*
 * Implements an entity whose whole geometry is one position, Pt. Setters, grip moves and
 * transforms check their arguments, then the record, change Pt and finish with SendChange. The
 * symbol and label can be deferred to the layer, and the Resolve methods look up the value in
 * force. Bad arguments give 10 and a missing record gives 2.
 */
#include "dravio/model/entity_point.h"

#include <cmath>

#include "dravio/model/fixed_point_entity.h"

namespace Dravio {

int ICADEntityPointImp::GetPtSymbolID(short* out) {
  if (!out) return 10;
  if (!Data()) return 2;
  *out = Data()->PtSymbolID;
  return 0;
}

int ICADEntityPointImp::SetPtSymbolID(short id) {
  if (!Data()) return 2;
  // Setting the same id again returns early, so the entity is not marked as modified for nothing.
  if (Data()->PtSymbolID == id) return 0;
  Data()->PtSymbolID = id;
  SetModified(1);
  return 0;
}

int ICADEntityPointImp::ResolvePtSymbolID(short* out) {
  if (!out) return 10;
  if (!Data()) return 2;
  short id = Data()->PtSymbolID;
  // CAD_PTSYMBOL_BYLAYER takes the layer's symbol, CAD_PTSYMBOL_NONE becomes 0, and other ids pass
  // through unchanged.
  if (id == CAD_PTSYMBOL_BYLAYER) {
    CADLayerSettings scratch;
    if (const CADLayerSettings* layer = LayerOf(scratch))
      *out = static_cast<short>(layer->PtSymbolID);
  } else {
    *out = id == CAD_PTSYMBOL_NONE ? 0 : id;
  }
  return 0;
}

unsigned short ICADEntityPointImp::ResolveLblDef() {
  if (!Data()) return 0;
  // Only the low byte decides: 0x0301 defers to the layer's label definition, while 0x0302 is
  // returned as it is, high byte included.
  if ((Data()->LabelDef & 0xFF) != 1) return Data()->LabelDef;
  CADLayerSettings scratch;
  const CADLayerSettings* layer = LayerOf(scratch);
  return layer ? layer->PtLabelDef : 0;
}

int ICADEntityPointImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 1;
  return 0;
}

int ICADEntityPointImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  int rc = BeginHandleInfo(index, 1, info, Data() ? Data()->Pt : T_POINT2D{}, CAD_HANDLE_POINT);
  if (rc != 0) return rc;
  if (!(Data()->Flags & CADEF_HASZ)) {
    info->Z = 0.0;
    info->Elevation = 0.0;
  }
  return 0;
}

// The grip drag is a change of geometry like any other and is reported as
// such, so that whoever follows the drawing's changes sees it.
int ICADEntityPointImp::HandleMoved(const CADEntityHandleInfo* info) {
  if (!IsHandleInfo(info) || info->Index != 0) return 10;
  if (!Data()) return 2;
  Data()->Pt = info->Pos;
  return SendChange();
}

int ICADEntityPointImp::GetPoint(unsigned index, T_POINT2D* out) {
  if (index != 0 || !out) return 10;
  if (!Data()) return 2;
  *out = Data()->Pt;
  return 0;
}

int ICADEntityPointImp::SetPoint(unsigned index, const T_POINT2D* p) {
  if (index != 0 || !p) return 10;
  if (!Data()) return 2;
  Data()->Pt = *p;
  return SendChange();
}

int ICADEntityPointImp::CalcBBox() {
  if (!Data()) return 2;
  CADEntityData_Point* d = Data();
  d->BBox.Empty();
  // Every bit of CADEF_DEFAULT has to be set for the height to count. With Z = 2 and ZElevation =
  // 3 the box then runs from 2 to 5 in Z; otherwise it lies flat at 0.
  if ((d->Flags & CADEF_DEFAULT) == CADEF_DEFAULT) {
    d->BBox.Add(d->Pt, d->Z);
    d->BBox.Add(d->Pt, d->Z + d->ZElevation);
  } else {
    d->BBox.Add(d->Pt, 0.0);
  }
  d->BBox.SetValid(true);
  NotifyBBoxModified();
  return 0;
}

int ICADEntityPointImp::ApplyDelta(const T_POINT2D* d) {
  if (!d) return 10;
  if (!Data()) return 2;
  plain::Move(Data()->Pt, *d);
  return SendChange();
}

int ICADEntityPointImp::ApplyScaling(const T_POINT2D* base, const T_POINT2D* factor) {
  if (!base || !factor) return 10;
  if (!Data()) return 2;
  plain::Scale(Data()->Pt, *base, *factor);
  return SendChange();
}

int ICADEntityPointImp::ApplyRotation(const T_POINT2D* c, double angle) {
  if (!c) return 10;
  if (!Data()) return 2;
  plain::Rotate(Data()->Pt, *c, std::cos(angle), std::sin(angle));
  return SendChange();
}

int ICADEntityPointImp::ApplyMirror(const T_POINT2D* axis) {
  if (!axis) return 10;
  if (!Data()) return 2;
  // The axis is an array of two points, so the caller must pass both.
  DoMirrorPt(&axis[0], &axis[1], &Data()->Pt);
  return SendChange();
}

int ICADEntityPointImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) {
  if (!c1 || !c2 || !d) return 10;
  if (!Data()) return 2;
  // A point outside the window is a success with nothing done, and no change is sent.
  if (!plain::InWindow(Data()->Pt, *c1, *c2)) return 0;
  plain::Move(Data()->Pt, *d);
  return SendChange();
}

int ICADEntityPointImp::CalcValue(unsigned code, double* out) {
  if (!out) return 10;
  *out = 0.0;
  // Codes 0 and 1 succeed with the value 0; higher codes are refused, though out has been zeroed
  // by then.
  return code <= 1 ? 0 : 10;
}

}  // namespace Dravio
