#pragma once
// The image windows' hooks on the program's project window: what the
// rectification run and the source window's image tools ask of it.
namespace velumo {

class TProjectForm;

// The result of a rectification is added by the project window and opened
// through its image-window factory; the source window's image tools save
// the project and add corrected pictures through it. The form must outlive
// the runs.
void InstallRectifyHooks(TProjectForm& form);
// The hooks of the source window's image tools alone.
void InstallSourceToolHooks(TProjectForm& form);

}  // namespace velumo
