/*
 * Quarter turns and crops are handed to the shared TurnImage and CropImage, with the window
 * described by a site of pointers and callbacks. A turn runs as soon as its command arrives. The
 * crop command only starts the crop tool; the crop follows when the tool calls the handler that
 * InstallRctfdCropHandler gave to the tool host, so that must be installed beforehand.
 */
#include "velumo/rctfdimg/rctfd_image_geometry.h"

#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/imagewin/print_command.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

// The image's objects and georeference move with the pixels; a control
// point's ground X, Y stay.
void MoveModel(TRectifiedImageForm& form, const TModelMotion& m) {
  ApplyModelMotion(form.RectifiedImage(), m);
}

// The callbacks hold the form by reference, so a site must not outlive it. Both callers pass it on
// as a temporary.
TImageGeometrySite SiteOf(TRectifiedImageForm& form) {
  TImageGeometrySite site;
  site.form = &form;
  site.image = form.RectifiedImage();
  site.moveModel = [&form](const TModelMotion& m) { MoveModel(form, m); };
  site.confirmIrreversible = [&form] {
    // Without an undo handler there is no one to ask, and the answer is yes.
    IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true);
    return !undo || undo->ConfirmIrreversible();
  };
  site.saveProject = [] {
    const TSourceToolHooks& hooks = SourceToolHooks();
    // A missing hook counts as a project that was not saved.
    return hooks.saveProject && hooks.saveProject();
  };
  site.thumbnailChanged = [](VelumoLib::IVelumoImage* image) {
    if (const auto& changed = SourceToolHooks().thumbnailChanged) changed(image);
  };
  return site;
}

}  // namespace

bool DoCmd_RctfdImageGeometry(TRectifiedImageForm& form, std::uint16_t id) {
  using namespace rctcmd;
  // Other commands leave here before the active tool is changed.
  if (id != kImageRotate90CCW && id != kImageRotate90CW && id != kImageCrop) return false;
  form.ActivateTool(u"_select", 0);
  // The sign gives the direction: -9000 is 90.00 degrees counter-clockwise. The outcome is not
  // passed on, so a refused turn still counts as a handled command.
  if (id == kImageRotate90CCW) DoCmd_RctfdTransformImage(form, -9000);
  if (id == kImageRotate90CW) DoCmd_RctfdTransformImage(form, 9000);
  if (id == kImageCrop) form.ActivateTool(u"_selectcroprect", 0);
  return true;
}

void UpdateRctfdImageGeometrySets(TRectifiedImageForm& form, TFenzoCmdSet& enabled) {
  // Commands are only added here, so the set keeps whatever the caller had already put in it.
  if (!form.Image() || !form.RectifiedImage()) return;
  enabled.Include(rctcmd::kImageRotate90CCW);
  enabled.Include(rctcmd::kImageRotate90CW);
  enabled.Include(rctcmd::kImageCrop);
  // The rest of the Image menu: the image's information.
  enabled.Include(kImageShowImgInfoCmd);
}

TGeometryOutcome DoCmd_RctfdTransformImage(TRectifiedImageForm& form, std::int32_t hundredths) {
  if (!form.RectifiedImage()) return TGeometryOutcome::kRefused;
  return TurnImage(SiteOf(form), hundredths);
}

TGeometryOutcome RctfdCropImageToRect(TRectifiedImageForm& form, const Imarex::TPixelRect& rect) {
  if (!form.RectifiedImage()) return TGeometryOutcome::kRefused;
  return CropImage(SiteOf(form), rect);
}

void InstallRctfdCropHandler(TRectifiedImageForm& form) {
  IRctfdImgFormTools* tools = form.ToolHost();
  if (!tools) return;
  // The handler keeps a reference to the form and must not be called once the form is gone. The
  // selection tool returns after each crop, whatever its outcome.
  tools->SetCropHandler([&form](int left, int top, int right, int bottom) {
    RctfdCropImageToRect(form, {left, top, right, bottom});
    form.ActivateTool(u"_select", 0);
    return 0;
  });
}

}  // namespace velumo
