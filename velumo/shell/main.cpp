/*
 * Connects the project with the source and rectified image parts through one hooks record, then
 * runs the program with it.
 */
#include "velumo/project/project_form.h"
#include "velumo/project/rectified_window_factory.h"
#include "velumo/project/window_hooks.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumo/shell/project_wiring.h"
#include "velumo/shell/run_velumo.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumo/srcimg/src_img_undo_handler.h"

int main(int argc, char** argv) {
  velumo::TVelumoHooks hooks;
  // Outlives the run: the main window's hooks point at it.
  velumo::TProjectForm project;
  velumo::InstallProjectWindow(project, hooks);
  velumo::InstallRectifiedWindows(project);
  velumo::InstallRectifyHooks(project);
  hooks.undoMakers.sourceImage = velumo::MakeSrcImgUndoHandler;
  hooks.undoMakers.rectifiedImage = velumo::MakeRctfdImgUndoHandler;
  // The hooks are moved away here, so every installation must come before this call; project is
  // destroyed after it returns.
  return velumo::RunVelumo(argc, argv, std::move(hooks));
}
