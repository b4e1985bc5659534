#include "velumo/shell/project_wiring.h"

#include "velumo/shell/main_form.h"

namespace velumo {
namespace {

// The project named on the command line comes before the first idle hook,
// so the pane is built on the first call of any hook that needs it.
void EnsureAttached(TProjectForm& project) {
  if (!project.Attached() && MainForm) project.Attach(*MainForm, *MainForm);
}

void FillHooks(TProjectForm& project, TMainFormHooks& hooks) {
  hooks.projectOpen = [&project] { return project.ProjectOpen(); };
  // The project pane is not an MDI child: the main window always hands
  // the project's commands over.
  hooks.projectHidden = [] { return true; };
  hooks.projectUpdateSets = [&project](TFenzoCmdSet& enabled, TFenzoCmdSet&) {
    project.UpdateProjectCmdSets(enabled);
  };
  hooks.projectProcessOnClick = [&project](std::uint16_t id) {
    EnsureAttached(project);
    return project.ProcessOnClick(id);
  };
  hooks.fileNew = [&project] {
    EnsureAttached(project);
    project.DoCmd_New();
  };
  hooks.fileOpen = [&project](const QString& path, int index) {
    EnsureAttached(project);
    project.DoCmd_Open(path, index);
  };
  hooks.fileClose = [&project] {
    EnsureAttached(project);
    return project.DoCmd_Close();
  };
  hooks.fileDiscard = [&project] {
    EnsureAttached(project);
    return project.CloseDiscarding();
  };
}

}  // namespace

void InstallProjectWindow(TProjectForm& project, TVelumoHooks& hooks) {
  FillHooks(project, hooks.mainForm);
  hooks.firstIdle = [&project, next = std::move(hooks.firstIdle)](TMainForm& form) {
    project.Attach(form, form);
    if (next) next(form);
  };
}

}  // namespace velumo
