#pragma once
// How the project window makes the windows of its rectified images: a
// rectified image opens in a rectified-image window placed in the main
// window's MDI area, filling it; other kinds go to the factory given.
#include "velumo/project/project_form.h"

namespace velumo {

TImageWindowFactory RectifiedImageWindowFactory(TProjectForm& owner,
                                                TImageWindowFactory other = {});
// The program's image windows on the project window: source images and
// rectified images (the rectification result opens through it too).
void InstallRectifiedWindows(TProjectForm& project);

}  // namespace velumo
