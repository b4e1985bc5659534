// The project window's scanner commands: the choice of the scanner, and a
// scan read on the worker behind its wait dialog, written as a bitmap in
// the project's folder and added as a source image.
#include <QApplication>
#include <QSpinBox>
#include <filesystem>
#include <string>

#include "platform/imarex/raster_image_imp.h"
#include "platform/sanex/sane_device.h"
#include "velumo/foundation/computation.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/rectify_wait_dialog.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumo/project/project_form.h"
#include "velumo/project/scan_dialogs.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TProjectForm";
// Asks for a scanner among those SANE finds; empty when cancelled or
// when there is none (the user is told).
QString AskForScanner(QWidget* owner, const Sanex::TSaneSession& sane) {
  const std::vector<Sanex::TDeviceInfo> devices = sane.Devices();
  if (devices.empty()) {
    TMsgBox::Show(GetMsg(msg::m4520), TMsgIcon::kInformation);
    return {};
  }
  TScanSourceDlg dialog(owner, devices);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted || dialog.Selected().isEmpty()) return {};
  SetChosenScanner(dialog.Selected());
  return dialog.Selected();
}

}  // namespace

bool TProjectForm::ScannerAvailable() const {
  return Sanex::SaneAvailable();
}

void TProjectForm::DoCmd_TWAINSelectSource() {
  VelumoGuard(kClass, "DoCmd_TWAINSelectSource", [&] {
    if (!ScannerAvailable()) return;
    const Sanex::TSaneSession sane;
    if (sane.Ok()) AskForScanner(form_, sane);
  });
}

void TProjectForm::DoCmd_TWAINAcquireImage() {
  VelumoGuard(kClass, "DoCmd_TWAINAcquireImage", [&] {
    if (!project_ || !ScannerAvailable()) return;
    const Sanex::TSaneSession sane;
    if (!sane.Ok()) return;
    QString name = ChosenScanner();
    if (name.isEmpty()) name = AskForScanner(form_, sane);
    if (name.isEmpty()) return;
    TScanDlg settings(form_, name);
    if (TDialogRunner::Exec(settings) != QDialog::Accepted) return;

    Sanex::TSaneDevice device;
    std::string error;
    auto raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
    int answer = Sanex::kScanFailed;
    if (!device.Open(name.toStdString())) {
      error = name.toStdString();
    } else {
      device.SetMode(settings.ModeName());
      device.SetResolution(settings.Resolution()->value());
      // No owner: the disabled main window would disable it too.
      TRectifyWaitDialog wait;
      wait.setObjectName(QStringLiteral("ScanWaitDialog"));
      wait.SetCaptions(GetMsg(msg::m4523), GetMsg(msg::m4401));
      wait.ShowStatus(GetMsg(msg::m4530));
      const TWindowDisabler disabled(form_);
      TComputation computation(wait);
      computation.Run([&](TComputation& c) {
        answer = device.Scan(
            raster.get(), wait.CancelFlag(), [&](int percent) { c.Progress(0, percent); }, &error);
      });
    }
    if (answer == Sanex::kScanCancelled) return;
    if (answer != Sanex::kScanDone) {
      TMsgBox::Show(GetMsg(msg::m4500) + QStringLiteral("\n\n") + QString::fromStdString(error),
                    TMsgIcon::kCritical);
      return;
    }
    const int dpi = settings.Resolution()->value();
    raster->SetResolutionX(std::uint32_t(dpi));
    raster->SetResolutionY(std::uint32_t(dpi));
    // Beside the project, as "Img....bmp"; the cause in words when it
    // cannot be written there. A scan cannot be made again: it stays
    // whatever becomes of the project's changes.
    unsigned code = 0;
    const std::filesystem::path file = WriteComputedBitmap(u"Img", u"", raster.get(), &code);
    if (file.empty()) {
      TMsgBox::Show(NotAddedText(GetMsg(msg::m4406), writeFailure_, code), TMsgIcon::kCritical);
      return;
    }
    NoteUnsavedScan(file);
    if (AddSourceImage(QString::fromStdU16String(file.u16string()))) {
      std::uint32_t count = 0, id = kNoImageId;
      if (project_->GetSourceImageCount(&count) == 0 && count > 0 &&
          project_->GetSourceImageID(count - 1, &id) == 0)
        OpenSrcImageForm(id);
    }
  });
}

}  // namespace velumo
