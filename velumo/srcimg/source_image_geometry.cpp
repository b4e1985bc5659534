/*
 * Carries the rotate and crop commands, and the rectangle drawn with the crop tool, to TurnImage
 * and CropImage. Both take a site built by SiteOf: the form, its source image, and callbacks that
 * move the objects, ask about the undo history, save the project and report a new thumbnail. The
 * callbacks that need the form hold it by reference, so it must outlive the site.
 */
#include "velumo/srcimg/source_image_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ferrux/ferrux_tool.h"
#include "velumo/imagewin/source_tool_hooks.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"

namespace velumo {

using VelumoLib::IVelumoSrcImage;
using VelumoLib::VelumoSrcDistortionMarker;

namespace {

// The image's objects moved: the model's own motion for the axis, plumb
// lines, placed control points and vectors; the markers lie on the pixels
// too and go with them.
void MoveModel(TSourceImageForm& form, const TModelMotion& m) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return;
  ApplyModelMotion(image, m);
  std::uint32_t count = 0;
  image->GetDistortionMarkerCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoSrcDistortionMarker marker{};
    marker.Size = sizeof marker;
    // A marker that can't be read is left where it is; the rest still move.
    if (image->GetDistortionMarker(i, &marker) != 0) continue;
    for (auto& p : marker.Points) p = m.Apply(p);
    image->SetDistortionMarker(i, &marker);
  }
}

TImageGeometrySite SiteOf(TSourceImageForm& form) {
  TImageGeometrySite site;
  site.form = &form;
  site.image = form.SourceImage();
  site.moveModel = [&form](const TModelMotion& m) { MoveModel(form, m); };
  site.confirmIrreversible = [&form] {
    ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form);
    // Without an undo handler there is no history to give up, so the change goes ahead unasked.
    return !undo || undo->ConfirmIrreversible();
  };
  site.saveProject = [] {
    const TSourceToolHooks& hooks = SourceToolHooks();
    // A missing hook counts as a failed save, whereas a missing thumbnail hook below is passed
    // over.
    return hooks.saveProject && hooks.saveProject();
  };
  site.thumbnailChanged = [](VelumoLib::IVelumoImage* image) {
    if (const auto& changed = SourceToolHooks().thumbnailChanged) changed(image);
  };
  return site;
}

}  // namespace

void DoCmd_ImageGeometry(TSourceImageForm& form, std::uint16_t command) {
  form.ActivateTool(u"_select", 0);
  if (command == kCmdRotate90CCW) DoCmd_TransformImage(form, -9000);
  if (command == kCmdRotate90CW) DoCmd_TransformImage(form, 9000);
  // Only starts the tool; the crop itself waits for OnCropToolDone.
  if (command == kCmdCrop) form.ActivateTool(u"_selectcroprect", 0);
}

TGeometryOutcome DoCmd_TransformImage(TSourceImageForm& form, std::int32_t a) {
  if (!form.SourceImage()) return TGeometryOutcome::kRefused;
  return TurnImage(SiteOf(form), a);
}

TGeometryOutcome CropImageToRect(TSourceImageForm& form, const Imarex::TPixelRect& r) {
  if (!form.SourceImage()) return TGeometryOutcome::kRefused;
  return CropImage(SiteOf(form), r);
}

int OnCropToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record) {
  Imarex::IRasterImage* raster = form.Image();
  // The raster's height is needed to flip y, so nothing can be converted without it.
  if (!raster) return Utensa::kBadArgument;
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  const Utensa::ToolPoint a = record.PointAt(Ferrux::kPointAt[0]);
  const Utensa::ToolPoint b = record.PointAt(Ferrux::kPointAt[1]);
  // Drawing y runs up from the bottom edge; rows run down from the top.
  auto column = [](double x) {
    // Held within 2^30 either way, so the cast to 32 bits keeps the value.
    return std::int32_t(std::clamp(std::lround(x), -1L << 30, 1L << 30));
  };
  auto row = [h](double y) {
    // With h = 3000, y = 2990.4 gives 9.6, so row 10.
    return std::int32_t(std::clamp(std::lround(double(h) - y), -1L << 30, 1L << 30));
  };
  const std::int32_t x1 = column(a.DrawingX), x2 = column(b.DrawingX);
  const std::int32_t y1 = row(a.DrawingY), y2 = row(b.DrawingY);
  // The outcome is dropped: the tool gets kOk even when the crop is refused.
  CropImageToRect(form, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  form.ActivateTool(u"_select", 0);
  return Utensa::kOk;
}

}  // namespace velumo
