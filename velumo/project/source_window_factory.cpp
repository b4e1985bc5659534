/*
 * Gives the project window a factory that creates and places a window for a source image, and
 * passes other kinds to a second factory or answers null when there is none.
 */
#include "velumo/project/source_window_factory.h"

#include "platform/imarex/raster_image.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/project/image_window_placement.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo {

TImageWindowFactory SourceImageWindowFactory(TProjectForm& owner, TImageWindowFactory other) {
  // The lambda holds the owner by reference, so it may be called only while that form lives.
  return [&owner, other = std::move(other)](
             TImageWindowKind kind, uint32_t srcId, uint32_t cmpId,
             Fondix::StdRef<Imarex::IRasterImage> raster) -> TFenzoMDIChildForm* {
    if (kind != TImageWindowKind::kSource)
      return other ? other(kind, srcId, cmpId, std::move(raster)) : nullptr;
    TSourceImageForm* form =
        TSourceImageForm::Create(nullptr, owner.GetProject(), srcId, raster.detach());
    if (!form) return nullptr;
    ShowImageWindow(*form);
    return form;
  };
}

void InstallImageWindows(TProjectForm& project) {
  project.SetImageWindowFactory(SourceImageWindowFactory(project));
}

}  // namespace velumo
