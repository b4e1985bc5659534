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

// Before an operation that cannot be undone (a rotation or crop of an
// image): true at once when the document has nothing to undo or redo;
// otherwise the user is asked, and OK drops the document's steps. false:
// the user declined and the history stays.
bool ConfirmIrreversibleFor(Rewinda::IUndoStack* stack, std::int32_t docKey);

void CreateUndoRoot(const TUndoHandlerMakers& makers = {});
void ReleaseUndoRoots();

}  // namespace velumo
