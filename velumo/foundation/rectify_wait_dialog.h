#pragma once
// The wait dialog of a long computation: a status text, a progress bar and
// a Cancel that raises a flag the worker reads. It never closes at the
// user's request: closing it and Escape act as Cancel, and only the end of
// the computation ends its modal loop.
#include <QDialog>
#include <QString>
#include <atomic>

#include "velumo/foundation/computation.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velumo {

class TRectifyWaitDialog : public QDialog, public IComputationDialog {
  Q_OBJECT
 public:
  explicit TRectifyWaitDialog(QWidget* owner = nullptr);
  ~TRectifyWaitDialog() override;

  bool Cancelled() const { return cancelled_.load(); }

  // IComputationDialog
  QDialog& Dialog() override { return *this; }
  std::atomic<bool>& CancelFlag() override { return cancelled_; }
  void ShowStatus(const QString& text) override;
  void ShowProgress(int percent) override;
  void Finish() override;

  // The window's caption and the status line's caption.
  void SetCaptions(const QString& title, const QString& statusCaption);

  QLabel* StatusLabel() const { return status_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }

 public slots:
  void CancelButtonClick();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::atomic<bool> cancelled_{false};
  QLabel* statusCaption_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velumo
