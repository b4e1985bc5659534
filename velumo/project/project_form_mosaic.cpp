// The project window's mosaic command: the set-up wizard, the mosaicator
// run on the worker behind its wait dialog, and the result added to the
// project as a new source image.
#include <QString>
#include <QStringList>
#include <algorithm>

#include "platform/imarex/raster_image_imp.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/computation.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/project/mosaic_params.h"
#include "velumo/project/mosaic_setup_dlg.h"
#include "velumo/project/mosaic_wait_dlg.h"
#include "velumo/project/project_form.h"
#include "velumolib/rectification/mosaicator.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TProjectForm";
// The mosaicator's answer when the progress callback asked it to stop.
constexpr unsigned kMosaicStopped = 1;

// What the progress callback needs: the computation, and the status texts
// of the phases, fetched on the user-interface thread.
struct TMosaicProgress {
  TComputation* computation = nullptr;
  QString phases[3];
};

// Why a mosaic by points was refused when the points some images share
// lie on one line: the first such pair by name, with the points' codes.
QString PointsOnOneLineText(VelumoLib::IVelumoMosaicator& mosaicator) {
  std::uint32_t reason = 0;
  VelumoLib::VelumoMosaicatorLinePair pair{};
  pair.Size = sizeof pair;
  if (mosaicator.GetComputeFailReason(&reason) != 0 ||
      reason != VelumoLib::MosaicFail::kPointsOnOneLine || mosaicator.GetLinePair(0, &pair) != 0)
    return {};
  auto name = [&](std::uint32_t index) {
    VelumoLib::VelumoMosaicatorSrcImage source{};
    source.Size = sizeof source;
    if (mosaicator.GetSrcImageAt(index, &source) != 0) return QString();
    const QString text =
        QString::fromStdU16String(ImageFileName(source.Image).filename().u16string());
    if (source.Image) source.Image->Release();
    if (source.Raster) source.Raster->Release();
    return text;
  };
  QStringList codes;
  for (std::uint32_t i = 0; i < std::min(pair.CodeCount, VelumoLib::kMosaicLineCodes); ++i) {
    const std::u16string_view code = Lintra::FieldText(pair.Codes[i], VelumoLib::kMosaicCodeChars);
    codes << QString::fromUtf16(code.data(), qsizetype(code.size()));
  }
  if (pair.CodeCount > VelumoLib::kMosaicLineCodes) codes << QStringLiteral("...");
  return FormatMsg(msg::m4425, name(pair.First), name(pair.Second), codes.join(", "));
}

}  // namespace

std::int32_t TProjectForm::VelumoImgMosCB(std::uint32_t phase, std::uint32_t percent, void* user) {
  auto* p = static_cast<TMosaicProgress*>(user);
  if (!p || !p->computation) return 1;
  if (phase < 3) p->computation->SetStatus(p->phases[phase]);
  return p->computation->Progress(phase, percent);
}

void TProjectForm::DoCmd_Mosaicize() {
  VelumoGuard(kClass, "DoCmd_Mosaicize", [&] {
    if (!project_) return;
    MosaicParams params;
    {
      TMosaicSetupDlg wizard(form_, project_.get(), this, &params);
      if (TDialogRunner::Exec(wizard) != QDialog::Accepted || !params.Mosaicator) return;
    }
    const auto mosaicator = Fondix::StdRef<VelumoLib::IVelumoMosaicator>::Adopt(params.Mosaicator);
    params.Mosaicator = nullptr;

    // Windows asked to close meanwhile close once the mosaic is added.
    const TLongWork running;
    // Owned by no window: the disabled main window would disable it too.
    TMosaicizingWaitDialog wait;
    MosaicizingWaitDialog = &wait;
    wait.ShowStatus(GetMsg(msg::m4495));
    wait.ShowProgress(0);
    const TWindowDisabler disabled(form_);
    TMosaicProgress progress;
    progress.phases[0] = GetMsg(msg::m4495);
    progress.phases[1] = GetMsg(msg::m4496);
    progress.phases[2] = GetMsg(msg::m4497);

    auto destination = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
    unsigned code = 30;
    TComputation computation(wait);
    progress.computation = &computation;
    computation.Run([&](TComputation&) {
      if (params.MosaicKind == kMosaicByPoints)
        code = mosaicator->ComputeByPoints(destination.get(), &VelumoImgMosCB, &progress);
      else if (params.MosaicKind == kMosaicByGeoRef)
        code = mosaicator->ComputeByGeoRef(destination.get(), &VelumoImgMosCB, &progress, nullptr);
    });
    MosaicizingWaitDialog = nullptr;
    // A stop the user asked for needs no word.
    if (wait.Cancelled() || code == kMosaicStopped) return;
    if (code != 0) {
      const QString onLine = PointsOnOneLineText(*mosaicator);
      TMsgBox::Show(onLine.isEmpty() ? FormatMsg(msg::m4402, int(code)) : onLine,
                    TMsgIcon::kCritical);
      return;
    }
    std::uint32_t newId = kNoImageId;
    code = AddMosaicizedImgToPrj(u"_M", destination.get(), &newId);
    if (code != 0) {
      // The cause in words where the bitmap could not be written.
      TMsgBox::Show(writeFailure_.isEmpty() ? FormatMsg(msg::m4403, int(code))
                                            : NotAddedText(GetMsg(msg::m4404), writeFailure_, code),
                    TMsgIcon::kCritical);
      return;
    }
    OpenSrcImageForm(newId);
  });
}

}  // namespace velumo
