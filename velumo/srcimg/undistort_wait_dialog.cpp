/*
 * Puts its own object name, window title and caption on the wait dialog that the base class has
 * already built.
 */
#include "velumo/srcimg/undistort_wait_dialog.h"

#include <QLabel>

#include "velumo/foundation/messages.h"

namespace velumo {

TUndistortWaitDialog* UndistortWaitDialog = nullptr;

TUndistortWaitDialog::TUndistortWaitDialog(QWidget* owner) : TRectifyWaitDialog(owner) {
  setObjectName(QStringLiteral("UndistortWaitDialog"));
  setWindowTitle(GetMsg(msg::m5910));
  // Without a label of this name the caption is skipped.
  if (auto* caption = findChild<QLabel*>(QStringLiteral("StatusLabel1")))
    caption->setText(GetMsg(msg::m5911));
}

TUndistortWaitDialog::~TUndistortWaitDialog() = default;

}  // namespace velumo
