#include "velumo/imagewin/image_geometry_change.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>

#include "platform/fondix/real_file.h"
#include "platform/pixara/zoomer.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/image_file_write.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr double kDeviceLimit = 500000;

// The new raster in the window, the view fitted to it.
void Show(TBaseImageForm& form, Fondix::StdRef<Imarex::IRasterImage> raster) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  form.SetImage(raster.detach());
  if (Pixara::IGfxZoomer* zoomer = form.Zoomer()) {
    zoomer->SetWorldSize(w, h);
    zoomer->SetDeviceLimit(kDeviceLimit, kDeviceLimit);
  }
}

void Redraw(TBaseImageForm& form) {
  form.ReloadDrawing(true);
  form.ZoomToFit();
  form.InvalidateCommands(false);
}

// The scale and the drawing point at the middle of the view.
struct TViewState {
  bool valid = false;
  double scale = 1.0;
  Kartex::T_POINT2D centre{0.0, 0.0};
};

TViewState ViewOf(TBaseImageForm& form) {
  TViewState v;
  if (!form.Zoomer() || !form.PaintBox()) return v;
  form.Zoomer()->GetScale(&v.scale);
  form.ClientToWorld(form.PaintBox()->viewport()->rect().center(), &v.centre);
  v.valid = true;
  return v;
}

// After the way back the view is where the user left it, not fitted.
void Restore(TBaseImageForm& form, const TViewState& v) {
  if (v.valid) form.SetZoomScale(false, v.scale, &v.centre);
}

void ShowError(const QString& text) {
  TMsgBox::Show(text, TMsgIcon::kCritical);
}

QString RasterFailure(MsgRef<> what, int code) {
  if (code == Imarex::kRasterNoMemory)
    return GetMsg(what) + "\n\n" + GetMsg(msg::m6201) + "\n" + GetMsg(msg::m6202);
  return GetMsg(what) + "\n\n" + FormatMsg(msg::m6203, code);
}

enum class TKeep { kKept, kWriteFailed, kSaveFailed };

// The raster over the image file, then the project saved. The old file is
// kept beside until the project is written, and put back when it is not,
// so file and project never disagree. A refused write leaves its cause in
// words in `cause`.
TKeep Keep(const TImageGeometrySite& site, QString* cause) {
  const std::filesystem::path file = ImageFilePath(site.image);
  if (file.empty()) return TKeep::kWriteFailed;
  // Through a link the file it names is kept aside and put back: the link
  // stays a link.
  const std::filesystem::path real = Fondix::LinkTarget(file);
  std::error_code ec;
  std::filesystem::path backup = real;
  backup += u".~keep";
  std::filesystem::remove(backup, ec);
  // A second name keeps the old file itself, with its access, as the new
  // one replaces it; a copy where the folder takes no second names.
  bool backedUp = ::link(real.c_str(), backup.c_str()) == 0;
  if (!backedUp) backedUp = std::filesystem::copy_file(real, backup, ec) && !ec;
  // A copy refused half-way leaves no part behind.
  if (!backedUp) std::filesystem::remove(backup, ec);
  std::error_code refused;
  if (WriteRasterOverImageFile(file, site.form->Image(), &refused) != 0) {
    *cause = WriteFailureText(file, refused);
    if (backedUp) std::filesystem::remove(backup, ec);
    return TKeep::kWriteFailed;
  }
  // The work file stores the thumbnail of the picture it names.
  Imarex::IRasterImage* oldThumb = nullptr;
  site.image->GetThumbnail(&oldThumb);
  const auto oldThumbnail = Fondix::StdRef<Imarex::IRasterImage>::Adopt(oldThumb);
  AttachThumbnail(site.image, file);
  const bool saved = site.saveProject && site.saveProject();
  if (!saved) {
    if (backedUp) std::filesystem::rename(backup, real, ec);
    site.image->SetThumbnail(oldThumbnail.get());
    return TKeep::kSaveFailed;
  }
  if (backedUp) std::filesystem::remove(backup, ec);
  if (site.thumbnailChanged) site.thumbnailChanged(site.image);
  return TKeep::kKept;
}

// Asks, keeps or reports why not. True when kept.
bool AskAndKeep(const TImageGeometrySite& site, MsgRef<> done, MsgRef<> failed) {
  const QString question = GetMsg(done) + "\n\n" + GetMsg(msg::m6206) + "\n" + GetMsg(msg::m6207) +
                           "\n" + GetMsg(msg::m6208) + "\n" + GetMsg(msg::m6209);
  if (TMsgBox::Show(question, TMsgIcon::kQuestion, TMsgButtons::kOkCancel) != TMsgAnswer::kOk)
    return false;
  QString cause;
  switch (Keep(site, &cause)) {
    case TKeep::kKept:
      return true;
    case TKeep::kWriteFailed:
      if (!cause.isEmpty()) cause += '\n';
      ShowError(GetMsg(failed) + "\n\n" + GetMsg(msg::m4491) + "\n" + cause + GetMsg(msg::m4492));
      return false;
    case TKeep::kSaveFailed:
      ShowError(GetMsg(msg::m6213));
      return false;
  }
  return false;
}

bool Usable(const TImageGeometrySite& site) {
  return site.form && site.form->Image() && site.image && site.moveModel;
}

bool Confirmed(const TImageGeometrySite& site) {
  return !site.confirmIrreversible || site.confirmIrreversible();
}

}  // namespace

TGeometryOutcome TurnImage(const TImageGeometrySite& site, std::int32_t a) {
  if (!Usable(site) || (a != 9000 && a != -9000)) return TGeometryOutcome::kRefused;
  if (!Confirmed(site)) return TGeometryOutcome::kRefused;
  TBaseImageForm& form = *site.form;
  Imarex::IRasterImage* raster = form.Image();
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  // The old raster stays for the way back: no reload of the file needed.
  auto before = Fondix::StdRef<Imarex::IRasterImage>::Share(raster);
  Fondix::StdRef<Imarex::IRasterImage> turned;
  if (const int r = Imarex::RotateQuarterTurn(raster, a, &turned); r != 0) {
    ShowError(RasterFailure(msg::m6200, r));
    return TGeometryOutcome::kRefused;
  }
  std::uint32_t w2 = 0, h2 = 0;
  turned->GetSize(&w2, &h2);
  const double radians = a / 100.0 * std::numbers::pi / 180.0;
  // (x, y) -> (y, W - x) for a clockwise turn, (H - y, x) for the other.
  const TModelMotion forward{
      -radians, a < 0 ? Kartex::T_POINT2D{double(w2), 0.0} : Kartex::T_POINT2D{0.0, double(h2)}};
  const TModelMotion back{
      radians, a >= 0 ? Kartex::T_POINT2D{double(w), 0.0} : Kartex::T_POINT2D{0.0, double(h)}};
  const TViewState view = ViewOf(form);
  Show(form, std::move(turned));
  site.moveModel(forward);
  Redraw(form);
  if (AskAndKeep(site, msg::m6211, msg::m6200)) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  site.moveModel(back);
  Redraw(form);
  Restore(form, view);
  return TGeometryOutcome::kReverted;
}

TGeometryOutcome CropImage(const TImageGeometrySite& site, const Imarex::TPixelRect& r) {
  if (!Usable(site)) return TGeometryOutcome::kRefused;
  if (!Confirmed(site)) return TGeometryOutcome::kRefused;
  TBaseImageForm& form = *site.form;
  Imarex::IRasterImage* raster = form.Image();
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  // Only what lies on the raster is kept, and the objects move by that.
  Imarex::TPixelRect n{std::max(std::min(r.left, r.right), 0),
                       std::max(std::min(r.top, r.bottom), 0),
                       std::min(std::max(r.left, r.right), std::int32_t(w)),
                       std::min(std::max(r.top, r.bottom), std::int32_t(h))};
  if (n.Empty()) {
    ShowError(GetMsg(msg::m6204) + "\n\n" + GetMsg(msg::m6212));
    return TGeometryOutcome::kRefused;
  }
  auto before = Fondix::StdRef<Imarex::IRasterImage>::Share(raster);
  Fondix::StdRef<Imarex::IRasterImage> cropped;
  if (const int code = Imarex::CropRaster(raster, n, &cropped); code != 0) {
    ShowError(RasterFailure(msg::m6204, code));
    return TGeometryOutcome::kRefused;
  }
  const double below = double(h) - n.bottom;
  const TViewState view = ViewOf(form);
  Show(form, std::move(cropped));
  site.moveModel({0.0, {-double(n.left), -below}});
  Redraw(form);
  if (AskAndKeep(site, msg::m6205, msg::m6204)) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  site.moveModel({0.0, {double(n.left), below}});
  Redraw(form);
  Restore(form, view);
  return TGeometryOutcome::kReverted;
}

}  // namespace velumo
