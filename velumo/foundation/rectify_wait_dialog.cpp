/*
 * Builds the wait window and turns the user's attempts to dismiss it into a flag. The button,
 * Escape and the close box set the atomic cancelled_, which the computation reads through
 * CancelFlag, while Finish ends the modal loop. Status and progress go straight to the widgets, so
 * those calls belong on the UI thread.
 */
#include "velumo/foundation/rectify_wait_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

TRectifyWaitDialog::TRectifyWaitDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("RectifyWaitDialog"));
  setWindowTitle(GetMsg(msg::m5900));
  setWindowModality(Qt::ApplicationModal);
  auto* grid = new QGridLayout(this);
  statusCaption_ = new QLabel(GetMsg(msg::m5901), this);
  statusCaption_->setObjectName(QStringLiteral("StatusLabel1"));
  statusCaption_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("StatusLabel"));
  status_->setWordWrap(true);
  status_->setMinimumSize(297, 33);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("ProgressBar"));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  cancel_ = new QPushButton(GetMsg(msg::m501), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setDefault(true);
  grid->addWidget(statusCaption_, 0, 0);
  grid->addWidget(status_, 0, 1);
  grid->addWidget(progress_, 1, 0, 1, 2);
  grid->addWidget(cancel_, 2, 1, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &TRectifyWaitDialog::CancelButtonClick);
  resize(406, 92);
}

TRectifyWaitDialog::~TRectifyWaitDialog() = default;

void TRectifyWaitDialog::SetCaptions(const QString& title, const QString& statusCaption) {
  setWindowTitle(title);
  statusCaption_->setText(statusCaption);
}

void TRectifyWaitDialog::ShowStatus(const QString& text) {
  status_->setText(text);
}

void TRectifyWaitDialog::ShowProgress(int percent) {
  // QProgressBar ignores a value outside its range, so without the clamp 101 would leave the bar
  // at its last figure.
  progress_->setValue(std::clamp(percent, 0, 100));
}

void TRectifyWaitDialog::Finish() {
  // Ends the loop with Accepted even after a Cancel, so the caller has to ask Cancelled to tell
  // the two apart. Calling reject here would just raise the flag.
  QDialog::done(QDialog::Accepted);
}

void TRectifyWaitDialog::CancelButtonClick() {
  cancelled_ = true;
}

// Escape lands here: it cancels, the dialog stays until the work ends.
void TRectifyWaitDialog::reject() {
  cancelled_ = true;
}

void TRectifyWaitDialog::closeEvent(QCloseEvent* event) {
  VelumoGuard("TRectifyWaitDialog", "FormCloseQuery", [&] { cancelled_ = true; });
  // A close event is accepted by default, which would hide the window while the work still runs.
  event->ignore();
}

}  // namespace velumo
