#pragma once
// The window shown while a mosaic is computed: status, progress and a
// Cancel that only asks the computation to stop; closing it asks the same.
#include "velumo/foundation/rectify_wait_dialog.h"

namespace velumo {

class TMosaicizingWaitDialog : public TRectifyWaitDialog {
  Q_OBJECT
 public:
  explicit TMosaicizingWaitDialog(QWidget* owner = nullptr);
};

// The wait dialog of the mosaic being computed; null otherwise.
extern TMosaicizingWaitDialog* MosaicizingWaitDialog;

}  // namespace velumo
