#pragma once
// The program's one undo stack, owned by the undo root, with the two
// handlers (source-image and rectified-image windows) hanging below it.
#include <functional>

#include "platform/rewinda/undo.h"

namespace velumo {

class IVelumoUndoableRoot : public Rewinda::IUndoableRoot {
 protected:
  ~IVelumoUndoableRoot() override = default;
};

extern IVelumoUndoableRoot* AppUndoRoot;
extern Rewinda::IUndoStack* AppUndoStack;
extern Rewinda::IUndoable* SrcImgUndoHandler;
extern Rewinda::IUndoable* RctfdImgUndoHandler;

// The handlers belong to the window folders; RunVelumo passes their makers.
// A maker that is empty leaves its slot null.
struct TUndoHandlerMakers {
  std::function<Rewinda::IUndoable*()> sourceImage;
  std::function<Rewinda::IUndoable*()> rectifiedImage;
};

inline constexpr char kUndoTempName[] = "$UTmp$";

// The stack's change callback: the command states are rebuilt.
void OnUndoStackChange(Rewinda::IUndoStack* stack, void* user);

void CreateUndoRoot(const TUndoHandlerMakers& makers = {});
void ReleaseUndoRoots();

}  // namespace velumo
