/*
 * Handles Z for the two ends of a line. With CADEF_ZALLOWED set in the record the calls go to the
 * entity's common Z; otherwise each vertex carries its own z and CADVF_HASZ flag.
 */
#include "dravio/model/entity_line.h"

namespace Dravio {

int ICADEntityLineImp::GetPointZ(unsigned index, double* out) {
  if (index > 1 || !out) return 10;
  if (!Data()) return 2;
  if (Record()->Flags & CADEF_ZALLOWED) return GetZ(out);
  const CADEntityVertex& v = Data()->Pt[index];
  *out = (v.flags & CADVF_HASZ) ? v.z : 0.0;
  // An end without Z gives 0.0 together with code 2, the code a missing record also gives.
  return (v.flags & CADVF_HASZ) ? 0 : 2;
}

int ICADEntityLineImp::SetPointZ(unsigned index, double z) {
  if (index > 1) return 10;
  if (!Data()) return 2;
  if (Record()->Flags & CADEF_ZALLOWED) return SetZ(z);
  Data()->Pt[index].z = z;
  Data()->Pt[index].flags |= CADVF_HASZ;
  return SendChange();
}

int ICADEntityLineImp::SetPointNoZ(unsigned index) {
  if (index > 1) return 10;
  if (!Data()) return 2;
  if (Record()->Flags & CADEF_ZALLOWED) return SetNoZ();
  Data()->Pt[index].flags &= ~CADVF_HASZ;
  return SendChange();
}

int ICADEntityLineImp::PointHasZ(unsigned index) {
  if (index > 1) return 10;
  if (!Data()) return 2;
  if (Record()->Flags & CADEF_ZALLOWED) return HasZ();
  // 0 means yes here and 1 means no.
  return (Data()->Pt[index].flags & CADVF_HASZ) ? 0 : 1;
}

}  // namespace Dravio
