// The project window's mosaic command: the set-up wizard, the mosaicator
// run on the worker behind its wait dialog, and the result added to the
// project as a new source image.
#include <QString>
#include <iterator>

#include "platform/imarex/raster_image_imp.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/computation.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/project/image_refs.h"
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

// How well its parts' shapes are known, in the mosaic's image information.
void NoteMosaicParts(VelumoLib::IVelumoProject* project, std::uint32_t srcId, const QString& note) {
  const SrcImageRef mosaic = SourceById(project, srcId);
  if (!mosaic || note.isEmpty()) return;
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  if (mosaic->GetImageInfo(&info) != 0) return;
  Lintra::CopyToField(info.Description, std::size(info.Description), note.toStdU16String());
  mosaic->SetImageInfo(&info);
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
      const QString why = MosaicChainRefusalText(*mosaicator);
      TMsgBox::Show(why.isEmpty() ? FormatMsg(msg::m4402, int(code)) : why, TMsgIcon::kCritical);
      return;
    }
    const QString partsNote = MosaicPartsNote(*mosaicator);
    std::uint32_t newId = kNoImageId;
    code = AddMosaicizedImgToPrj(u"_M", destination.get(), &newId);
    if (code != 0) {
      // The cause in words where the bitmap could not be written.
      TMsgBox::Show(writeFailure_.isEmpty() ? FormatMsg(msg::m4403, int(code))
                                            : NotAddedText(GetMsg(msg::m4404), writeFailure_, code),
                    TMsgIcon::kCritical);
      return;
    }
    NoteMosaicParts(project_.get(), newId, partsNote);
    OpenSrcImageForm(newId);
  });
}

}  // namespace velumo
