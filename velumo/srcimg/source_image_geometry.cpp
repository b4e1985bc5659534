#include "velumo/srcimg/source_image_geometry.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>

#include "platform/ferrux/ferrux_tool.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/pixara/zoomer.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/project/img_io_lib.h"
#include "velumo/shell/messages.h"
#include "velumo/shell/seams.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_tool_hooks.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"

namespace velumo {

using VelumoLib::IVelumoSrcImage;
using VelumoLib::VelumoSrcDistortionMarker;
using VelumoLib::VelumoVectorGFx;

namespace {

constexpr double kDeviceLimit = 500000;

// One rigid motion of the model: a rotation about the origin, then a shift.
struct TModelMotion {
  double angle = 0.0;  // radians, counter-clockwise, y up
  Kartex::T_POINT2D shift{0.0, 0.0};
  Kartex::T_POINT2D Apply(const Kartex::T_POINT2D& p) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s + shift.x, p.x * s + p.y * c + shift.y};
  }
};

// The image's objects moved: the model's own motion for the axis, plumb
// lines, placed control points and vectors; the markers lie on the pixels
// too and go with them.
void MoveModel(TSourceImageForm& form, const TModelMotion& m) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return;
  if (m.angle != 0.0) {
    VelumoVectorGFx fx{};
    fx.Size = sizeof fx;
    fx.Operation = VelumoLib::VGFX_ROTATE;
    fx.Flags = VelumoLib::VGFX_IMAGEPTS;
    fx.Rotate.ImageCentre = {0.0, 0.0};
    fx.Rotate.Angle = m.angle;
    image->ApplyGeometricFx(&fx);
  }
  VelumoVectorGFx move{};
  move.Size = sizeof move;
  move.Operation = VelumoLib::VGFX_MOVE;
  move.Flags = VelumoLib::VGFX_IMAGEPTS;
  move.Move.ImageDelta = m.shift;
  image->ApplyGeometricFx(&move);
  std::uint32_t count = 0;
  image->GetDistortionMarkerCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoSrcDistortionMarker marker{};
    marker.Size = sizeof marker;
    if (image->GetDistortionMarker(i, &marker) != 0) continue;
    for (auto& p : marker.Points) p = m.Apply(p);
    image->SetDistortionMarker(i, &marker);
  }
}

// The new raster in the window, the view fitted to it, the drawing rebuilt.
void Show(TSourceImageForm& form, Fondix::StdRef<Imarex::IRasterImage> raster) {
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  form.SetImage(raster.detach());
  if (Pixara::IGfxZoomer* zoomer = form.Zoomer()) {
    zoomer->SetWorldSize(w, h);
    zoomer->SetDeviceLimit(kDeviceLimit, kDeviceLimit);
  }
}

void Redraw(TSourceImageForm& form) {
  form.ReloadDrawing(true);
  form.ZoomToFit();
  form.InvalidateCommands(false);
}

void ShowError(const QString& text) {
  TMsgBox::Show(text, TMsgIcon::kCritical);
}

QString RasterFailure(MsgRef<> what, int code) {
  if (code == Imarex::kRasterNoMemory)
    return GetMsg(what) + "\n\n" + GetMsg(msg::m6201) + "\n" + GetMsg(msg::m6202);
  return GetMsg(what) + "\n\n" + FormatMsg(msg::m6203, code);
}

std::u16string ImageFile(IVelumoSrcImage* image) {
  std::u16string name(VelumoLib::kFileNameChars + 1, u'\0');
  std::uint32_t length = 0;
  if (!image || image->GetFileName(name.data(), &length) != 0) return {};
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return name;
}

// The format the file has now; by its name when its bytes say nothing.
int FileFormat(const std::filesystem::path& file) {
  QFile in(QString::fromStdU16String(file.u16string()));
  if (in.open(QIODevice::ReadOnly)) {
    const QByteArray head = in.read(16);
    const int format = Rasfil::RecogniseFormat(
        {reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())});
    if (format != 0) return format;
  }
  std::u16string ext = file.extension().u16string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char16_t c) { return c < 128 ? char16_t(std::tolower(int(c))) : c; });
  if (ext == u".jpg" || ext == u".jpeg") return Imarex::kImgFormatJpeg;
  if (ext == u".bmp") return Imarex::kImgFormatBmp;
  if (ext == u".tif" || ext == u".tiff") return Imarex::kImgFormatTiff;
  return Imarex::kImgFormatPng;
}

enum class TKeep { kKept, kWriteFailed, kSaveFailed };

// The raster over the image file, then the project saved. The old file is
// kept beside until the project is written, and put back when it is not,
// so file and project never disagree.
TKeep Keep(TSourceImageForm& form) {
  const std::filesystem::path file = ImageFile(form.SourceImage());
  Imarex::IImgIOExpert* expert = ImgIOExpert;
  Fondix::StdRef<Imarex::IImgIOExpert> own;
  if (!expert) {
    own = Fondix::StdRef<Imarex::IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
    expert = own.get();
  }
  Imarex::IImageFileWriter* raw = nullptr;
  if (file.empty() || !expert || expert->CreateImageWriter(&raw) != 0 || !raw)
    return TKeep::kWriteFailed;
  auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(raw);
  std::error_code ec;
  std::filesystem::path backup = file;
  backup += u".~keep";
  std::filesystem::remove(backup, ec);
  const bool backedUp = std::filesystem::copy_file(file, backup, ec) && !ec;
  if (writer->Write(FileFormat(file), file.u16string().c_str(), form.Image()) != 0) {
    if (backedUp) std::filesystem::remove(backup, ec);
    return TKeep::kWriteFailed;
  }
  const TSourceToolHooks& hooks = SourceToolHooks();
  const bool saved = hooks.saveProject && hooks.saveProject();
  if (!saved) {
    if (backedUp) std::filesystem::rename(backup, file, ec);
    return TKeep::kSaveFailed;
  }
  if (backedUp) std::filesystem::remove(backup, ec);
  return TKeep::kKept;
}

bool ConfirmIrreversible(TSourceImageForm& form) {
  ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form);
  return !undo || undo->ConfirmIrreversible();
}

// S3 and S4: asks, keeps or reports why not. True when kept.
bool AskAndKeep(TSourceImageForm& form, MsgRef<> done, MsgRef<> failed) {
  const QString question = GetMsg(done) + "\n\n" + GetMsg(msg::m6206) + "\n" + GetMsg(msg::m6207) +
                           "\n" + GetMsg(msg::m6208) + "\n" + GetMsg(msg::m6209);
  if (TMsgBox::Show(question, TMsgIcon::kQuestion, TMsgButtons::kOkCancel) != TMsgAnswer::kOk)
    return false;
  switch (Keep(form)) {
    case TKeep::kKept:
      return true;
    case TKeep::kWriteFailed:
      ShowError(GetMsg(failed) + "\n\n" + GetMsg(msg::m4491) + "\n" + GetMsg(msg::m4492));
      return false;
    case TKeep::kSaveFailed:
      ShowError(GetMsg(msg::m6213));
      return false;
  }
  return false;
}

}  // namespace

void DoCmd_ImageGeometry(TSourceImageForm& form, std::uint16_t command) {
  form.ActivateTool(u"_select", 0);
  if (command == kCmdRotate90CCW) DoCmd_TransformImage(form, -9000);
  if (command == kCmdRotate90CW) DoCmd_TransformImage(form, 9000);
  if (command == kCmdCrop) form.ActivateTool(u"_selectcroprect", 0);
}

TGeometryOutcome DoCmd_TransformImage(TSourceImageForm& form, std::int32_t a) {
  Imarex::IRasterImage* raster = form.Image();
  if (!raster || !form.SourceImage() || (a != 9000 && a != -9000))
    return TGeometryOutcome::kRefused;
  if (!ConfirmIrreversible(form)) return TGeometryOutcome::kRefused;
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
  Show(form, std::move(turned));
  MoveModel(form, forward);
  Redraw(form);
  if (AskAndKeep(form, msg::m6211, msg::m6200)) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  MoveModel(form, back);
  Redraw(form);
  return TGeometryOutcome::kReverted;
}

TGeometryOutcome CropImageToRect(TSourceImageForm& form, const Imarex::TPixelRect& r) {
  Imarex::IRasterImage* raster = form.Image();
  if (!raster || !form.SourceImage()) return TGeometryOutcome::kRefused;
  if (!ConfirmIrreversible(form)) return TGeometryOutcome::kRefused;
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
  Show(form, std::move(cropped));
  MoveModel(form, {0.0, {-double(n.left), -below}});
  Redraw(form);
  if (AskAndKeep(form, msg::m6205, msg::m6204)) return TGeometryOutcome::kKept;
  Show(form, std::move(before));
  MoveModel(form, {0.0, {double(n.left), below}});
  Redraw(form);
  return TGeometryOutcome::kReverted;
}

int OnCropToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record) {
  Imarex::IRasterImage* raster = form.Image();
  if (!raster) return Utensa::kBadArgument;
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  const Utensa::ToolPoint a = record.PointAt(Ferrux::kPointAt[0]);
  const Utensa::ToolPoint b = record.PointAt(Ferrux::kPointAt[1]);
  // Drawing y runs up from the bottom edge; rows run down from the top.
  auto column = [](double x) {
    return std::int32_t(std::clamp(std::lround(x), -1L << 30, 1L << 30));
  };
  auto row = [h](double y) {
    return std::int32_t(std::clamp(std::lround(double(h) - y), -1L << 30, 1L << 30));
  };
  const std::int32_t x1 = column(a.DrawingX), x2 = column(b.DrawingX);
  const std::int32_t y1 = row(a.DrawingY), y2 = row(b.DrawingY);
  CropImageToRect(form, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  form.ActivateTool(u"_select", 0);
  return Utensa::kOk;
}

}  // namespace velumo
