#pragma once
// Hit tests of single entities for the drawing's selection.
#include <cstdint>

#include "dravio/model/entity.h"
#include "platform/fondix/std_interface.h"

namespace Dravio {

class ICADDrawTarget;

// Modes of a hit-test request.
inline constexpr int CAD_SELECT_PICK = 0;  // any other value: window

// Self-sized hit-test request; Size must hold sizeof(CADSelectParams).
struct CADSelectParams {
  uint32_t Size;
  ICADDrawTarget* DrawTarget;  // measures texts
  int32_t Mode;                // 0 pick at Pt1 within Tolerance, else window Pt1-Pt2
  int32_t Select;              // non-zero selects the entities hit, 0 unselects them
  T_POINT2D Pt1;
  T_POINT2D Pt2;
  double Tolerance;  // plain distance in drawing units
  int64_t Reserved;
  int (*Filter)(ICADEntity* entity, void* user);
  void* FilterUser;
  int32_t Add;        // 0: unselect everything first
  int32_t FirstOnly;  // stop after the first entity hit
  uint32_t Changed;   // out: entities whose selection changed
  int32_t Again;      // in: test entities already in the state; out: hit and selected
};

class ICADEntitySelector : public virtual Fondix::IStdDataInterface {
 public:
  // 0 hit (pick) or inside (window), 1 not, or an error code.
  virtual int SelectEntity(CADEntityDataHdr* record, CADSelectParams* params) = 0;
};

}  // namespace Dravio
