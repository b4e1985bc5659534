#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its own close road.
// The handler only writes the signal's number to a pipe; the event loop
// reads it and calls the stop hook, so no file work runs inside a handler
// and a write in progress ends first. A signal ignored where the program
// was started (nohup, a script's background job) stays ignored. The
// handlers before are restored when the object goes. One at a time, made on the user-interface
// thread.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace velumo {

class TStopSignals : public QObject {
  Q_OBJECT
 public:
  explicit TStopSignals(std::function<void()> stop);
  ~TStopSignals() override;
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // False when the pipe or a handler could not be set up: the signals then
  // keep their default action.
  bool Installed() const { return installed_; }

 private:
  void Received();

  std::function<void()> stop_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  bool installed_ = false;
};

}  // namespace velumo
