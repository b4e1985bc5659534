/*
 * Runs a job on a worker thread while a modal dialog serves the user, and carries what the worker
 * says back to the user-interface thread. Messages travel as queued calls on a context object made
 * anew for each run, so they arrive in order and can be dropped together. A thread-local pointer,
 * set only while the job runs, leads a library report to its computation. The mutex covers the
 * progress and report lists, which both threads touch.
 */
#include "velumo/foundation/computation.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QWidget>

#include "velumo/foundation/long_work.h"
#include "velumo/foundation/seams.h"
#include "velumolib/report.h"

namespace velumo {

namespace {

// The computation whose job runs on this thread, if any.
thread_local TComputation* t_current = nullptr;

bool OnUiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ShowReport(const QString& text) {
  TMsgBox::Show(text, TMsgIcon::kCritical);
}

void LibraryReport(std::u16string_view, std::u16string_view text, void*) {
  const QString shown = QString::fromStdU16String(std::u16string(text));
  if (t_current) {
    t_current->QueueReport(shown);
  } else if (OnUiThread()) {
    ShowReport(shown);
  } else if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        app, [shown] { ShowReport(shown); }, Qt::QueuedConnection);
  }
}

}  // namespace

void InstallLibraryReportProc() {
  VelumoLib::SetReportProc(&LibraryReport, nullptr);
}

TComputation::TComputation(IComputationDialog& dialog) : dialog_(dialog) {}

TComputation::~TComputation() {
  // Joined by hand because the mutex and the lists are declared after worker_ and so are destroyed
  // before its own destructor would join.
  if (worker_.joinable()) worker_.join();
}

void TComputation::Run(TJob job) {
  // Windows asked to close behind the dialog close after the job.
  const TLongWork running;
  InstallLibraryReportProc();
  job_ = std::move(job);
  started_ = false;
  error_ = nullptr;
  context_ = std::make_unique<QObject>();
  // The worker starts once the modal loop runs, so that whatever the loop
  // shows first (the dialog, a Cancel pressed at once) comes before it.
  QMetaObject::invokeMethod(
      context_.get(), [this] { Start(); }, Qt::QueuedConnection);
  TDialogRunner::Exec(dialog_.Dialog());
  Start();  // the loop may have ended before it ran
  if (worker_.joinable()) worker_.join();
  // Only after the join, since the worker posts to this object up to its last step. Updates still
  // queued, a late Finish among them, are dropped here.
  context_.reset();
  dialog_.Dialog().hide();
  // Queued flushes may have gone with the context, so the reports left over are shown here, before
  // a job's exception travels on.
  FlushReports();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TComputation::Start() {
  if (started_) return;
  started_ = true;
  worker_ = std::jthread([this] {
    t_current = this;
    try {
      job_(*this);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it is kept for Run,
      // which reads it after the join.
      error_ = std::current_exception();
    }
    t_current = nullptr;
    Post([this] { dialog_.Finish(); });
  });
}

void TComputation::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

int TComputation::Progress(std::uint32_t phase, std::uint32_t percent) {
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(phase, percent);
  }
  Post([this, percent] { dialog_.ShowProgress(static_cast<int>(percent)); });
  return Cancelled() ? 0 : 1;
}

std::int32_t TComputation::ProgressCallback(std::uint32_t phase, std::uint32_t percent,
                                            void* user) {
  auto* self = static_cast<TComputation*>(user);
  return self ? self->Progress(phase, percent) : 1;
}

void TComputation::SetStatus(const QString& text) {
  Post([this, text] { dialog_.ShowStatus(text); });
}

std::vector<TComputation::TProgressCall> TComputation::ProgressCalls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void TComputation::QueueReport(const QString& text) {
  {
    std::lock_guard lock(mutex_);
    reports_.push_back(text);
  }
  Post([this] { FlushReports(); });
}

void TComputation::FlushReports() {
  std::vector<QString> pending;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock and shown after it, so the worker can queue more while a box is up.
    pending.swap(reports_);
  }
  for (const QString& text : pending) ShowReport(text);
}

TWindowDisabler::TWindowDisabler(QWidget* window) : window_(window) {
  if (window_) window_->setEnabled(false);
}

TWindowDisabler::~TWindowDisabler() {
  if (window_) window_->setEnabled(true);
}

}  // namespace velumo
