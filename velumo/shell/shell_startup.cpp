/*
 * Loads and frees the program-wide services, and keeps the undo makers in one static, which
 * RunVelumo fills before it makes the main window.
 */
#include "velumo/shell/shell_startup.h"

#include "velumo/foundation/app_artwork.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/hatch_setup.h"

namespace velumo {
namespace {
TUndoHandlerMakers& UndoMakers() {
  // Built on first use; until set, it holds default makers.
  static TUndoHandlerMakers makers;
  return makers;
}
}  // namespace

void InitApp() {
  InitVelumoGlobals();
  LoadSnapMarkerBitmaps();
  LoadHatchRegistry();
}

void DoneApp() {
  FreeHatchRegistry();
  SaveVelumoGlobals();
}

void SetUndoMakers(TUndoHandlerMakers makers) {
  UndoMakers() = std::move(makers);
}

const TUndoHandlerMakers& CurrentUndoMakers() {
  return UndoMakers();
}

}  // namespace velumo
