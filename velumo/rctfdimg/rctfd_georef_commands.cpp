// The georeferencing commands of the rectified window: the wizard, a world
// file, and the recalculation of what follows the georeference.
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/georef_wizard_dlg.h"
#include "velumo/rctfdimg/rctfd_georef.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRectifiedImageForm";

// The source photograph's file name without folder and extension.
QString SourceBaseName(VelumoLib::IVelumoSrcImage* src) {
  std::uint32_t length = 0;
  // The first call has no buffer and only asks for the length. An empty result means that there is
  // no source image, no name, or a failed call.
  if (!src || src->GetFileName(nullptr, &length) != 0 || length == 0) return {};
  // The buffer has room for the reported length and a terminating null, and is never shorter than
  // kFileNameChars.
  std::u16string name(std::max<std::size_t>(length + 1, VelumoLib::kFileNameChars), u'\0');
  if (src->GetFileName(name.data(), &length) != 0) return {};
  // Cuts off the unused null characters, which would otherwise stay part of the string.
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  // completeBaseName() removes just the last extension: "a.b.tif" gives "a.b".
  return QFileInfo(QString::fromStdU16String(name)).completeBaseName();
}

// The tolerance grows with the size of `b` but does not fall below 1e-12. For b = 500000 it is
// 5e-7; for b = 0.01 it is still 1e-12.
bool SameToRounding(double a, double b) {
  return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
}

}  // namespace

// The ends are mapped in copies, so P1 and P2 stay drawing points, and nothing is written to the
// record until both mappings have succeeded.
bool RecalcMeasureLength(VelumoLib::VelumoRctfdMeasure& measure, Pixara::IGfxRotoTrans* rotoTrans) {
  Kartex::T_POINT2D a = measure.P1, b = measure.P2;
  if (rotoTrans &&
      (rotoTrans->MapDrawingToSpace(&a, &a) != 0 || rotoTrans->MapDrawingToSpace(&b, &b) != 0))
    return false;
  // Without a roto-translation, ends at (0, 0) and (3, 4) give 5, in pixels. The flag set or
  // cleared next tells readers which unit the length has.
  measure.Length = std::hypot(b.x - a.x, b.y - a.y);
  if (rotoTrans)
    measure.Flags |= kComputedLengthInSpace;
  else
    measure.Flags &= ~kComputedLengthInSpace;
  return true;
}

// A vertex that cannot be read or mapped is skipped and keeps its old space point, while the rest
// are still brought up to date.
void RecalcVectorSpaceCoords(VelumoLib::IVelumoVector* vector, Pixara::IGfxRotoTrans* rotoTrans) {
  if (!vector || !rotoTrans) return;
  std::uint32_t count = 0;
  if (vector->GetVtxCount(&count) != 0) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    if (vector->GetVtx(i, &v) != 0) continue;
    Kartex::T_POINT2D world{0, 0};
    if (rotoTrans->MapDrawingToSpace(&v.ImagePt, &world) != 0) continue;
    // Values that agree to rounding are left as they are: an Undo replays
    // its records exactly unless the georeference changed since.
    if (SameToRounding(world.x, v.WorldPt.x) && SameToRounding(world.y, v.WorldPt.y)) continue;
    v.WorldPt = world;
    vector->SetVtx(i, &v);
  }
}

Pixara::IGfxRotoTrans* AllocPixaraRotoTrans() {
  return static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans));
}

// The text is empty for kNone, and GeoRefFromTFWFile then leaves the reason out of its message.
// The line number is used for a bad number alone.
QString TfwFaultText(const Imarex::TfwLoadFault& fault) {
  using Imarex::TfwFault;
  switch (fault.fault) {
    case TfwFault::kUnreadable:
      return GetMsg(msg::m22332);
    case TfwFault::kTooLong:
      return GetMsg(msg::m22333);
    case TfwFault::kBadNumber:
      return FormatMsg(msg::m22334, int(fault.line));
    case TfwFault::kCount:
      return GetMsg(msg::m22335);
    case TfwFault::kZeroPixel:
      return GetMsg(msg::m23500);
    case TfwFault::kSingular:
      return GetMsg(msg::m22336);
    case TfwFault::kSkewed:
      return GetMsg(msg::m22337);
    case TfwFault::kNone:
      break;
  }
  return {};
}

// The form's roto-translation is set from the image's, and to null when there is no image or the
// call fails.
void TRectifiedImageForm::TakeImageRotoTrans() {
  Pixara::IGfxRotoTrans* rotoTrans = nullptr;
  if (image_ && image_->GetRotoTrans(&rotoTrans) != 0) rotoTrans = nullptr;
  SetRotoTrans(rotoTrans);
}

// The roto-translation must be taken first, because the recalculation and the scale read-out work
// from RotoTrans().
void TRectifiedImageForm::AfterGeoRefChange() {
  TakeImageRotoTrans();
  // Also without a georeference: lengths go back to pixels.
  DoCmd_RecalcAll();
  AfterZoomOrScaleUpdate();
  InvalidateCommands(false);
}

// The form lets go of its georeference before the wizard runs and takes the image's afterwards,
// however the wizard was closed. After a cancel it thus picks up again whatever the image still
// holds.
void TRectifiedImageForm::DoCmd_GeoRef() {
  VelumoGuard(kClass, "DoCmd_GeoRef", [this] {
    if (!image_) return;
    ActivateTool(u"_select", 0);
    SetRotoTrans(nullptr);
    {
      TGeoRefWizardDlg wizard(this, image_.get(), Image());
      TDialogRunner::Exec(wizard);
    }
    AfterGeoRefChange();
  });
}

// The form's georeference is dropped only after a file has been chosen, so a cancelled file dialog
// leaves it in place. AfterGeoRefChange runs for a refused file too, and takes back the one the
// image holds.
void TRectifiedImageForm::DoCmd_GeoRefFromTFW() {
  VelumoGuard(kClass, "DoCmd_GeoRefFromTFW", [this] {
    if (!image_) return;
    ActivateTool(u"_select", 0);
    TFileDialogRequest request{GetMsg(msg::m22322), GetMsg(msg::m22320) + GetMsg(msg::m22321), 1,
                               GetMsg(msg::m22323)};
    // Proposes the source photograph's base name for the world file.
    request.fileName = SourceBaseName(srcImage_.get());
    request.kind = TFileKind::kWorldFile;
    const QString file = TFileDialogs::Open(request);
    if (file.isEmpty()) return;
    SetRotoTrans(nullptr);
    GeoRefFromTFWFile(file);
    AfterGeoRefChange();
  });
}

// The image is given the new georeference in the last statement, after each earlier step has
// succeeded. A refused file therefore leaves the image's own as it was.
bool TRectifiedImageForm::GeoRefFromTFWFile(const QString& path) {
  if (!image_) return false;
  Imarex::CTFWManager manager;
  Imarex::TfwLoadFault fault;
  // `fault` is captured by reference, so the message reports what the loader or the converter
  // wrote into it later on.
  auto refuse = [&fault] {
    QString text = GetMsg(msg::m22330) + "\n" + GetMsg(msg::m22331);
    if (const QString why = TfwFaultText(fault); !why.isEmpty()) text += "\n" + why;
    TMsgBox::Show(text, TMsgIcon::kCritical);
    return false;
  };
  Imarex::TFWMatrixData data{};
  data.Size = sizeof data;
  if (manager.LoadDataFile(path.toStdU16String().c_str(), &data, &fault) != 0) return refuse();
  std::uint32_t width = 0, height = 0;
  if (!Image() || Image()->GetSize(&width, &height) != 0) return refuse();
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  // The world file is converted together with the raster's width and height, which is why the size
  // has to be known before this call.
  if (manager.GeoRefFromTFWData(&data, width, height, &coeffs, &fault) != 0) return refuse();
  // The adopted reference is given back on each return below, whether or not the coefficients are
  // accepted.
  const auto rotoTrans = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(AllocPixaraRotoTrans());
  if (!rotoTrans || rotoTrans->SetCoeffs(&coeffs) != 0) return refuse();
  return image_->SetRotoTrans(rotoTrans.get()) == 0;
}

// Measures are recalculated with or without a georeference, since they can fall back to pixels.
// Vector vertices need one, so they are left alone without it.
void TRectifiedImageForm::DoCmd_RecalcAll() {
  VelumoGuard(kClass, "DoCmd_RecalcAll", [this] {
    if (!image_) return;
    Pixara::IGfxRotoTrans* rotoTrans = RotoTrans();
    RecalcMeasures();
    std::uint32_t count = 0;
    if (rotoTrans && vectors_ && vectors_->GetCount(&count) == 0) {
      for (std::uint32_t i = 0; i < count; ++i) {
        VelumoLib::IVelumoVector* raw = nullptr;
        if (vectors_->GetVectorByIndex(i, &raw) != 0 || !raw) continue;
        const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
        // The qualification is needed: inside the class the member of the same name, which takes
        // one argument, hides this function.
        velumo::RecalcVectorSpaceCoords(vector.get(), rotoTrans);
      }
    }
    // Hatch patterns lie in the world's orientation: the figures are shown
    // again under the georeference in force.
    ReloadDrawing(false);
  });
  // These two stand outside the guarded body, so they also run after its early return for a
  // missing image.
  InvalidateCommands(false);
  HandleSelectionChange();
}

void TRectifiedImageForm::RecalcMeasures() {
  if (!image_) return;
  Pixara::IGfxRotoTrans* rotoTrans = RotoTrans();
  std::uint32_t count = 0;
  if (image_->GetComputedMeasureCount(&count) != 0) count = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoRctfdComputedMeasure m{};
    m.Size = sizeof m;
    if (image_->GetComputedMeasure(i, &m) != 0) continue;
    // The old length and flags are put aside because RecalcMeasureLength overwrites them in the
    // record.
    const double length = m.Length;
    const std::uint32_t flags = m.Flags;
    // A measure is written back only when something changed. The flags are compared too, because
    // at a scale of 1 the length can stay 5 while its unit changes from pixels to space.
    if (RecalcMeasureLength(m, rotoTrans) &&
        (!SameToRounding(m.Length, length) || m.Flags != flags))
      image_->SetComputedMeasure(i, &m);
  }
}

// Supplies the form's current georeference to the free function, which does nothing when there is
// none.
void TRectifiedImageForm::RecalcVectorSpaceCoords(VelumoLib::IVelumoVector* vector) {
  velumo::RecalcVectorSpaceCoords(vector, RotoTrans());
}

}  // namespace velumo
