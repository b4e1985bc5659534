#pragma once
// What the standard creator knows of each standard kind: the record size,
// the payload defaults, the payload copy and release, and the class built
// over a record. A kind without an entry is unsupported.
#include <cstddef>

#include "dravio/model/entity_base.h"

namespace Dravio {

struct CADEntityKindOps {
  size_t recordSize;
  // Payload defaults after the header's; the record is zeroed before.
  void (*initPayload)(CADEntityDataHdr* hdr);
  // Copies the payload; 21 for a kind that cannot be copied.
  int (*clonePayload)(const CADEntityDataHdr* src, CADEntityDataHdr* dst);
  // Frees what the payload owns; null when it owns nothing.
  void (*freePayload)(CADEntityDataHdr* hdr);
  // The interface object over the record, holding one reference.
  ICADEntityImp* (*makeEntity)(ICADDrawing* drawing, CADEntityDataHdr* hdr);
};

// Null for a type code the standard creator does not make.
const CADEntityKindOps* StdEntityKindOps(unsigned type);

}  // namespace Dravio
