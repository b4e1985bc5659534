#include "dravio/model/entity_complex_polyline.h"

#include "platform/tabrex/tabrex.h"

namespace Dravio {

void InitComplexPlinePayload(CADEntityDataHdr* hdr) {
  auto* r = static_cast<CADEntityData_ComplexPline*>(hdr);
  r->MaxPtCount = CAD_NO_PT_LIMIT;
  r->VertexList = Tabrex::NewRecList(sizeof(CADComplexVertex));
}

int ICADEntityComplexPolylineImp::GetVtxType(unsigned index, unsigned char* type) {
  if (!type) return 10;
  int rc = 0;
  const CADComplexVertex* v = Cpx(index, &rc);
  if (!v) return rc;
  *type = v->Type;
  return 0;
}

int ICADEntityComplexPolylineImp::SetVtxType(unsigned index, unsigned char type) {
  int rc = 0;
  CADComplexVertex* v = Cpx(index, &rc);
  if (!v) return rc;
  v->Type = type;
  return SendChange();
}

}  // namespace Dravio
