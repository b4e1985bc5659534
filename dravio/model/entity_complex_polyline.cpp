/*
 * Keeps a type byte beside each polyline vertex by giving the base class's list a longer record
 * whose leading part is the plain vertex, so inherited editing and the typed accessors work on one
 * list.
 */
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

int ICADEntityComplexPolylineImp::GetHandleInfo(unsigned index, CADEntityHandleInfo* info) {
  if (int rc = ICADEntityPolylineImp::GetHandleInfo(index, info); rc != 0) return rc;
  const CADEntityDataHdr* h = Data();
  const CADComplexVertex* v = Cpx(index, nullptr);
  // The base call has filled the info. Both validity bits are cleared and Z restarts at zero; it
  // then comes from the header when both default flags are set, or from the vertex when
  // CADEF_ZALLOWED is clear and the vertex has its own Z.
  info->Flags &= uint8_t(~(CADHF_ZVALID | CADHF_ELEVVALID));
  info->Z = info->Elevation = 0.0;
  if ((h->Flags & CADEF_DEFAULT) == CADEF_DEFAULT) {
    info->Z = h->Z;
    info->Elevation = h->ZElevation;
  } else if (!(h->Flags & CADEF_ZALLOWED) && v && (v->Vertex.flags & CADVF_HASZ)) {
    info->Z = v->Vertex.z;
    info->Elevation = h->ZElevation;
  }
  return 0;
}

}  // namespace Dravio
