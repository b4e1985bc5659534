// The vector-export command: the vectors of a computed image written to a
// DXF file, georeferenced when the image is a rectified one with a
// roto-translation.
#include <QFileInfo>
#include <QTreeWidget>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/image_file_probe.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/project_form.h"
#include "velumo/project/vector_export_dialog.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

// Writes one computed image's vectors to a DXF file. The command resolves the two ids to objects,
// asks for the target, loads the raster and hands everything to K9R5::PerformDxxOut in a single
// request, which reports back through a progress callback. VectorExportScale adds pixel size and
// georeference for a rectified image. The request only borrows its pointers, so the references
// behind them must outlive the call. The text helpers put a failure into words once the progress
// bar is gone.
constexpr char kClass[] = "TProjectForm";
// Also stands for a missing project, and for a call that succeeded without handing over an object;
// the error message is chosen by it.
constexpr unsigned kCannotCreate = 30;
// Points per millimetre and the writer's scale factor.
constexpr double kPointsPerMm = 72.0 / 25.4, kScaleFactor = 1.3;

// Names the hatch a user has to find among all the drawing's vectors.
QString RefusedHatchText(const K9R5::DxxRefusedHatch& hatch) {
  // Dots and strokes together take m4519, dots alone m4518, anything else m4517.
  const MsgRef<> marks = hatch.dots ? (hatch.strokes ? msg::m4519 : msg::m4518) : msg::m4517;
  // llround needs a value that fits a long long, so the bound of 1e18 comes first: 1234.6 is
  // rounded to 1235 and grouped, while 1e20 or a NaN goes to QString::number.
  const auto figure = [](double v) {
    return std::isfinite(v) && std::abs(v) < 1e18 ? GroupedNumber(std::llround(v))
                                                  : QString::number(v);
  };
  return FormatMsg(msg::m4516, Text(hatch.layer), Text(figure(hatch.x)), Text(figure(hatch.y)),
                   Text(GroupedNumber(static_cast<long long>(K9R5::kDxxMaxHatchStrokes))),
                   Text(GetMsg(marks)));
}

QString SystemReason(int error) {
  // A zero error would read as success, so it is worded as an input/output error.
  return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
}

}  // namespace

// Any failure returns the scale as constructed, with no georeference, and the export goes on with
// that.
TVectorExportScale VectorExportScale(VelumoLib::IVelumoRectifiedImage* image,
                                     const std::u16string& file) {
  TVectorExportScale scale;
  if (!image) return scale;
  RXL_IMGINFO info{};
  info.Size = sizeof info;
  // A zero width or height is turned away here because both are divisors below.
  if (Rasfil::GetImageFileInfo(file.c_str(), &info) != 0 || !info.Width || !info.Height)
    return scale;
  Pixara::IGfxRotoTrans* raw = nullptr;
  if (image->GetRotoTrans(&raw) != 0 || !raw) return scale;
  auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  // The world lengths of the image's width and height: a georeference that
  // turns the image keeps its pixels' size.
  Kartex::T_POINT2D o{0, 0}, w{double(info.Width), 0}, h{0, double(info.Height)};
  if (geo->MapDrawingToSpace(&o, &o) != 0 || geo->MapDrawingToSpace(&w, &w) != 0 ||
      geo->MapDrawingToSpace(&h, &h) != 0)
    return scale;
  // Subtracting the mapped origin cancels the translation, and hypot cancels the turn. With 1000
  // pixels turned by 90 degrees at 0.5 units each, w - o is (0, 500), dx is 500 and pixelX is 0.5.
  const double dx = std::hypot(w.x - o.x, w.y - o.y), dy = std::hypot(h.x - o.x, h.y - o.y);
  scale.pixelX = dx / info.Width;
  scale.pixelY = dy / info.Height;
  // A pixelX of 0.5 gives 0.5 * 2.8346 * 1.3, about 1.843.
  scale.scaleX = scale.pixelX * kPointsPerMm * kScaleFactor;
  scale.scaleY = scale.pixelY * kPointsPerMm * kScaleFactor;
  scale.geoRef = std::move(geo);
  return scale;
}

void TProjectForm::DoCmd_ExportVectors(uint32_t sourceId, uint32_t computedId) {
  VelumoGuard(kClass, "DoCmd_ExportVectors", [&] {
    // The tree's current item counts only when neither id was given.
    if (sourceId == kNoImageId && computedId == kNoImageId && tree_ && tree_->currentItem()) {
      const TPrjItemKey key = ItemKey(tree_->currentItem());
      sourceId = key.src;
      computedId = key.cmp;
    }
    // Each step runs only while code is 0, so the first failure is the one reported.
    unsigned code = project_ ? 0u : kCannotCreate;
    VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
    if (code == 0) code = project_->GetSourceImageByID(sourceId, &srcRaw);
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
    VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
    if (code == 0) code = src ? src->GetComputedImageByID(computedId, &cmpRaw) : kCannotCreate;
    const auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
    char16_t name[VelumoLib::kFileNameChars] = {};
    uint32_t length = 0;
    if (code == 0) code = cmp ? cmp->GetFileName(name, &length) : kCannotCreate;
    if (code != 0) {
      if (seams_.showError)
        seams_.showError(GetMsg(msg::m4505) + '\n' +
                         (code == kCannotCreate ? GetMsg(msg::m4506) : GetMsg(msg::m4507)));
      return;
    }
    // A copy, because LoadImageFromFile may change it to the place where the file was found; name
    // keeps the recorded one for the comparison.
    std::u16string file(name);
    const TVectorExportChoice choice = TVectorExportDialog::Ask(
        GetMsg(msg::m4514), QFileInfo(QString::fromStdU16String(file)).completeBaseName());
    if (choice.file.isEmpty()) return;
    // From here the window is painted again, the image read and the file
    // written under a bar. Cancelled, the target stays as it was.
    std::optional<TLongWorkProgress> progress;
    progress.emplace(BarOwner(), GetMsg(msg::m23721), 0, TLongWorkCancel::kOffered);

    // A failed load does not end the export: raster stays empty and the request carries a null
    // Raster.
    Fondix::StdRef<Imarex::IRasterImage> raster;
    // Only a file found at a new place changes the project.
    if (LoadImageFromFile(file, &raster) == 0 && raster && file != name)
      cmp->SetFileName(file.c_str());
    // Null for a computed image that is not rectified, which leaves the scale at its defaults.
    auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp.get());
    const TVectorExportScale scale = VectorExportScale(rectified, file);

    VelumoLib::IVelumoVectors* vectorsRaw = nullptr;
    cmp->GetVectors(&vectorsRaw);
    const auto vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(vectorsRaw);
    K9R5::DxxOutParms request;
    request.Vectors = vectors.get();
    request.Hatches = HatchRegistry;
    request.PixelSizeX = scale.pixelX;
    request.PixelSizeY = scale.pixelY;
    request.ScaleX = scale.scaleX;
    request.ScaleY = scale.scaleY;
    request.ImageFile = file;
    request.Raster = raster.get();
    request.GeoRef = scale.geoRef.get();
    request.OutputFile = choice.file.toStdU16String();
    request.Format = choice.format;
    std::uint32_t count = 0;
    if (vectors) vectors->GetCount(&count);
    // Widened before doubling, so a count above 2^31 does not wrap. The callback replaces this
    // total with the writer's own.
    progress->SetTotal(2 * std::uint64_t{count});
    std::uint64_t told = 0;
    request.Progress = [&](std::uint64_t done, std::uint64_t total) {
      progress->SetTotal(total);
      // The writer tells a running sum, the bar takes steps: 10 and then 25 become Advance(10) and
      // Advance(15).
      progress->Advance(done - std::exchange(told, done));
      return !progress->Cancelled();
    };
    const K9R5::DxxOutStatus status = K9R5::PerformDxxOut(request);
    // The bar goes before any message.
    progress.reset();
    if (status.code == K9R5::kDxxOk || status.code == K9R5::kDxxStopped || !seams_.showError)
      return;
    QString why;
    switch (status.code) {
      case K9R5::kDxxCreateFailed:
        why = FormatMsg(msg::m4509, Text(SystemReason(status.error)));
        break;
      case K9R5::kDxxWriteFailed:
        why = FormatMsg(msg::m4510, Text(SystemReason(status.error)));
        break;
      case K9R5::kDxxNotImplemented:
        why = GetMsg(msg::m4515);
        break;
      case K9R5::kDxxTooLarge:
        why = RefusedHatchText(status.hatch);
        break;
      default:
        why = GetMsg(msg::m4507);
        break;
    }
    seams_.showError(FormatMsg(msg::m4508, Text(choice.file)) + '\n' + why);
  });
}

}  // namespace velumo
