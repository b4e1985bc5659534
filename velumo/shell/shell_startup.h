#pragma once
// The program's start-up services and their counterpart at shut-down.
#include "velumo/foundation/undo_root.h"

namespace velumo {

// Globals with both message sets, the snap markers, the hatch registry.
void InitApp();
// Frees the hatch registry and writes the settings back.
void DoneApp();

// The undo handler makers that the main window hands to the undo root.
void SetUndoMakers(TUndoHandlerMakers makers);
const TUndoHandlerMakers& CurrentUndoMakers();

}  // namespace velumo
