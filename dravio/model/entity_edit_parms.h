#pragma once
// Parameter records of the cut (scissors) and extend operations.
#include <cstdint>
#include <cstring>

#include "dravio/model/entity_data.h"
#include "platform/tabrex/ptr_list.h"

namespace Dravio {

// Cutter kinds of a cut.
inline constexpr uint32_t CAD_SHISSOR_POINT = 0;
inline constexpr uint32_t CAD_SHISSOR_SEGMENT = 1;
inline constexpr uint32_t CAD_SHISSOR_ARC = 2;
inline constexpr uint32_t CAD_SHISSOR_CIRCLE = 3;
inline constexpr uint32_t CAD_SHISSOR_ENTITY = 4;

// A cut request. Point: Pt1. Segment: Pt1-Pt2. Arc: start Pt1, end Pt2,
// between point Pt3. Circle: centre Pt1, radius Pt2.x. Entity: the
// cutter's run-time id in the first bytes of Pt1 (see the helpers below).
// The callee appends the run-time id of every piece it makes to Result,
// and may rewrite Mode and the points when it hands the cut on.
struct CADShissorParms {
  uint32_t Mode;
  T_POINT2D Pt1;
  T_POINT2D Pt2;
  T_POINT2D Pt3;
  Tabrex::IPtrList* Result;
};

inline CADEntityRuntimeID_Dummy* ShissorCutterID(const CADShissorParms& p) {
  CADEntityRuntimeID_Dummy* id = nullptr;
  std::memcpy(&id, &p.Pt1, sizeof id);
  return id;
}
inline void SetShissorCutterID(CADShissorParms& p, CADEntityRuntimeID_Dummy* id) {
  std::memcpy(&p.Pt1, &id, sizeof id);
}
static_assert(sizeof(CADEntityRuntimeID_Dummy*) <= sizeof(T_POINT2D));

// Extend flags.
inline constexpr uint32_t CAD_EXTEND_BY_PICK = 0x1;    // choose the end by the pick point
inline constexpr uint32_t CAD_EXTEND_BY_LENGTH = 0x2;  // clear: up to the boundary
inline constexpr uint32_t CAD_EXTEND_INCREMENT = 0x4;  // the length is added

// Called just before the vertex moves; the answer is not used.
using CADExtendCallback = int (*)(ICADEntity** entity, uint32_t index, const T_POINT2D* oldPos,
                                  const T_POINT2D* newPos, uintptr_t user);

struct CADExtendOneEntityParms {
  ICADEntity* Boundary;
  T_POINT2D PickPt;  // boundary modes with CAD_EXTEND_BY_PICK: the old position on return
  double Length;
  uint32_t Flags;
  CADExtendCallback Callback;
  uintptr_t User;
  T_POINT2D NewPos;      // out
  uint32_t VertexIndex;  // out
};

}  // namespace Dravio
