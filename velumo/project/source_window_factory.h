#pragma once
// How the project window makes the windows of its images: a source image
// opens in a source-image window placed in the main window's MDI area,
// filling it; other kinds go to the factory given for them.
#include "velumo/project/project_form.h"

namespace velumo {

TImageWindowFactory SourceImageWindowFactory(TProjectForm& owner, TImageWindowFactory other = {});
// What the program installs in its project window.
void InstallImageWindows(TProjectForm& project);

}  // namespace velumo
