#pragma once
// The rectify command of a photograph's window through the real program:
// the set-up dialog confirmed as it stands, the wait dialog running its own
// loop.
#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <cstdint>

#include "tests/velumo/harness/session.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {

struct TRectifyRun {
  QStringList shown;  // object names of the dialogs, in order
  // The window of the one rectified image the command made, or null.
  TRectifiedImageForm* form = nullptr;
};

inline TRectifyRun RunRectifyCommand(TSession& s, std::uint32_t srcId,
                                     VelumoLib::IVelumoSrcImage* image) {
  TRectifyRun run;
  const auto previous = TDialogRunner::Install([&run](QDialog& d) {
    run.shown << d.objectName();
    if (dynamic_cast<TRectificationSetupDlg*>(&d)) {
      if (auto* ok = d.findChild<QPushButton*>("OkBtn")) ok->click();
      return d.result();
    }
    return d.exec();
  });
  s.Command(srccmd::kRectify);
  TDialogRunner::Install(previous);
  s.Settle();
  std::uint32_t count = 0, cmpId = 0;
  if (image->GetComputedImageCount(&count) != 0 || count != 1 ||
      image->GetComputedImageID(0, &cmpId) != 0)
    return run;
  run.form = dynamic_cast<TRectifiedImageForm*>(s.Project().GetCmpImageForm(srcId, cmpId));
  return run;
}

}  // namespace velumo::harness
