#include "velumo/project/project_form.h"
#include "velumo/shell/run_velumo.h"

int main(int argc, char** argv) {
  velumo::TVelumoHooks hooks;
  // Outlives the run: the main window's hooks point at it.
  velumo::TProjectForm project;
  project.Install(hooks);
  return velumo::RunVelumo(argc, argv, std::move(hooks));
}
