#pragma once
// The wait dialog of the lens-distortion correction: the rectification's
// wait dialog under the correction's own texts. It never closes at the
// user's request; closing it, Escape and Enter all ask for Cancel.
#include "velumo/foundation/rectify_wait_dialog.h"

namespace velumo {

class TUndistortWaitDialog : public TRectifyWaitDialog {
  Q_OBJECT
 public:
  explicit TUndistortWaitDialog(QWidget* owner = nullptr);
  ~TUndistortWaitDialog() override;
  bool CancelRequested() const { return Cancelled(); }
};

// The dialog of the run in progress; null between runs.
extern TUndistortWaitDialog* UndistortWaitDialog;

}  // namespace velumo
