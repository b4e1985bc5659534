#pragma once
// The project window joined to the main window: the main window's project
// hooks, and the project pane built at the first idle pass.
#include "velumo/project/project_form.h"
#include "velumo/shell/run_velumo.h"

namespace velumo {

// Fills the main window's project hooks and attaches the project window at
// the first idle pass (the previous first-idle hook runs after it).
void InstallProjectWindow(TProjectForm& project, TVelumoHooks& hooks);

}  // namespace velumo
