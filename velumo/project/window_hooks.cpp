/*
 * Ties the rectification run and the source window's image tools to one project window. Two hook
 * tables are filled with lambdas, most of which forward to the form they hold by reference, and
 * each table is then handed over whole. Installing the rectification hooks installs the image
 * tools' hooks as well, so one call is enough for both.
 */
#include "velumo/project/window_hooks.h"

#include <utility>

#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/project/project_form.h"
#include "velumo/srcimg/edit_rctf_coeffs_dialog.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/project/images.h"

namespace velumo {

using VelumoLib::IVelumoSrcImage;

void InstallSourceToolHooks(TProjectForm& form) {
  TSourceToolHooks hooks;
  hooks.saveProject = [&form] { return form.SavePrj(false); };
  hooks.addImage = [&form](const std::u16string& suffix, Imarex::IRasterImage* raster,
                           std::uint32_t* id) {
    return form.AddMosaicizedImgToPrj(suffix, raster, id);
  };
  hooks.whyNotAdded = [&form] { return form.ComputedWriteFailure(); };
  hooks.openImage = [&form](std::uint32_t id) { form.OpenSrcImageForm(id); };
  hooks.thumbnailChanged = [&form](VelumoLib::IVelumoImage* image) { form.ShowThumbnail(image); };
  hooks.mayWriteFile = [&form](VelumoLib::IVelumoImage* image) {
    return form.MayWriteImageFile(image);
  };
  // A result of 0 without a raster still counts as a failure, and the caller's pointer is then
  // left untouched. On success detach takes the raster out of the local holder, so that it
  // outlives this call.
  hooks.readImage = [&form](VelumoLib::IVelumoImage* image, Imarex::IRasterImage** raster) {
    std::u16string file = ImageFileName(image).u16string();
    Fondix::StdRef<Imarex::IRasterImage> read;
    if (form.LoadImageFromFile(file, &read, ReadUpright(image)) != 0 || !read) return false;
    *raster = read.detach();
    return true;
  };
  hooks.workFileChanged = [&form] { return form.WorkFileChangedOnDisk(); };
  SetSourceToolHooks(std::move(hooks));
  InstallFramingParametersDialog();
}

void InstallRectifyHooks(TProjectForm& form) {
  TRectifyHooks hooks;
  hooks.addToProject = [&form](IVelumoSrcImage* image, Imarex::IRasterImage* raster,
                               std::uint32_t* id) {
    return form.AddRectifiedImgToPrj(image, raster, id);
  };
  hooks.whyNotAdded = [&form] { return form.ComputedWriteFailure(); };
  // The project window makes the window from the bitmap it has just written.
  hooks.openWindow = [&form](IVelumoSrcImage* image, std::uint32_t cmpId,
                             Fondix::StdRef<Imarex::IRasterImage>) {
    // A null image, or one that cannot give its ID, opens no window.
    std::uint32_t srcId = VelumoLib::kNoID;
    if (image && image->GetID(&srcId) == 0) form.OpenCmpImageForm(srcId, cmpId);
  };
  // The main form is looked up at the time of the call and may be null, in which case nothing is
  // refreshed.
  hooks.invalidateCommands = [] {
    if (ProgramMainForm) ProgramMainForm->InvalidateCommands(false);
  };
  SetRectifyHooks(std::move(hooks));
  // The image tools of the source window use the same project window.
  InstallSourceToolHooks(form);
}

}  // namespace velumo
