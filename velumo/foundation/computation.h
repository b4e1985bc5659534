#pragma once
// Long computations (rectification, undistortion, mosaics): the engine call
// runs on one worker thread while the wait dialog's modal loop serves the
// user. The worker's progress and status texts reach the dialog as queued
// updates; Cancel raises a flag the progress callback answers with; the
// worker's end closes the dialog. Library reports raised on the worker are
// queued and shown on the user-interface thread.
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QDialog;
class QObject;
class QWidget;

namespace velumo {

// What a computation needs of its wait dialog. Every call is made on the
// user-interface thread.
class IComputationDialog {
 public:
  virtual QDialog& Dialog() = 0;
  // Raised by the user; read by the worker.
  virtual std::atomic<bool>& CancelFlag() = 0;
  virtual void ShowStatus(const QString& text) = 0;
  virtual void ShowProgress(int percent) = 0;
  // Ends the dialog's modal loop.
  virtual void Finish() = 0;

 protected:
  ~IComputationDialog() = default;
};

class TComputation {
 public:
  using TJob = std::function<void(TComputation&)>;
  using TProgressCall = std::pair<std::uint32_t, std::uint32_t>;

  explicit TComputation(IComputationDialog& dialog);
  ~TComputation();
  TComputation(const TComputation&) = delete;
  TComputation& operator=(const TComputation&) = delete;

  // Runs the job on the worker behind the dialog's modal loop (through
  // TDialogRunner) and returns once the job has ended; the worker starts
  // when the loop runs. An exception the job let out is thrown again here.
  void Run(TJob job);

  // Worker side.
  bool Cancelled() const { return dialog_.CancelFlag().load(); }
  // Records the call, queues the bar's new position; 0 when cancelled.
  int Progress(std::uint32_t phase, std::uint32_t percent);
  // A VelumoComputeProgressCB; user is the computation.
  static std::int32_t ProgressCallback(std::uint32_t phase, std::uint32_t percent, void* user);
  void SetStatus(const QString& text);

  // The progress calls the job made, in order.
  std::vector<TProgressCall> ProgressCalls() const;

  // Called by the report procedure for a report raised on this
  // computation's worker: shown on the user-interface thread.
  void QueueReport(const QString& text);

 private:
  void Start();
  void Post(std::function<void()> fn);
  void FlushReports();

  IComputationDialog& dialog_;
  TJob job_;
  std::unique_ptr<QObject> context_;  // queued updates die with it
  std::jthread worker_;
  bool started_ = false;
  std::exception_ptr error_;
  mutable std::mutex mutex_;
  std::vector<TProgressCall> calls_;
  std::vector<QString> reports_;
};

// VelumoLib's report procedure of the program: on the user-interface
// thread the text is shown at once; on a computation's worker it is queued
// to the computation; on any other thread, queued to the application.
// Run installs it; the program may install it at start.
void InstallLibraryReportProc();

// Disables a window for its lifetime (the main window during a
// computation) and enables it again, whatever way the scope is left.
class TWindowDisabler {
 public:
  explicit TWindowDisabler(QWidget* window);
  ~TWindowDisabler();
  TWindowDisabler(const TWindowDisabler&) = delete;
  TWindowDisabler& operator=(const TWindowDisabler&) = delete;

 private:
  QPointer<QWidget> window_;
};

}  // namespace velumo
