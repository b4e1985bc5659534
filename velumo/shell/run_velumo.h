#pragma once
// The program from start to end: start-up services, splash, main window,
// event loop, shut-down. main() calls it; tests call it with their hooks.
#include <functional>

#include "velumo/foundation/startup_report.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/shell/main_form.h"

namespace velumo {

struct TVelumoHooks {
  // The splash is also skipped when VELUMO_SPLASH is "0".
  bool showSplash = true;
  // Runs once the main window has had its first idle pass; it may close the
  // window, which ends the run.
  std::function<void(TMainForm&)> firstIdle;
  TMainFormHooks mainForm;
  TUndoHandlerMakers undoMakers;
  // Null: a message box.
  TStartupReportProc reportProc = nullptr;
};

int RunVelumo(int argc, char** argv, TVelumoHooks hooks = {});

}  // namespace velumo
