/*
 * Keeps one program-wide set of callbacks through which the source-image tools reach the project
 * window, and fills it from a given project form.
 */
#include "velumo/srcimg/source_tool_hooks.h"

#include <utility>

#include "velumo/project/project_form.h"
#include "velumo/srcimg/edit_rctf_coeffs_dialog.h"

namespace velumo {
namespace {

TSourceToolHooks& Hooks() {
  static TSourceToolHooks hooks;
  return hooks;
}

}  // namespace

void SetSourceToolHooks(TSourceToolHooks hooks) {
  Hooks() = std::move(hooks);
}

const TSourceToolHooks& SourceToolHooks() {
  return Hooks();
}

// The callbacks hold the form by reference, so it must outlive every call made through them; a
// later installation replaces the whole set.
void InstallSourceToolHooks(TProjectForm& form) {
  TSourceToolHooks hooks;
  hooks.saveProject = [&form] { return form.SavePrj(false); };
  hooks.addImage = [&form](const std::u16string& suffix, Imarex::IRasterImage* raster,
                           std::uint32_t* id) {
    return form.AddMosaicizedImgToPrj(suffix, raster, id);
  };
  hooks.openImage = [&form](std::uint32_t id) { form.OpenSrcImageForm(id); };
  hooks.thumbnailChanged = [&form](VelumoLib::IVelumoImage* image) { form.ShowThumbnail(image); };
  SetSourceToolHooks(std::move(hooks));
  InstallFramingParametersDialog();
}

}  // namespace velumo
