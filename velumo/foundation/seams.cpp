/*
 * Sends message boxes, dialogs, clock readings and timers to handlers kept in function-local
 * statics, and falls back to Qt where none is installed. Each Install swaps in a handler and
 * returns the former one, so the caller can put it back. TScriptedTime uses this to replace the
 * clock and the timers together, driving both from one counter. Nothing here is locked, so
 * installing and calling belong on one thread.
 */
#include "velumo/foundation/seams.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <memory>
#include <unordered_map>
#include <utility>

#include "velumo/foundation/app_globals.h"

namespace velumo {

namespace {

// A local static is built at first use, so the handler exists even for a call made while other
// globals are still being initialised.
TMsgBox::THandler& MsgHandler() {
  static TMsgBox::THandler handler;
  return handler;
}

TDialogRunner::THandler& DialogHandler() {
  static TDialogRunner::THandler handler;
  return handler;
}

TClock::THandler& ClockHandler() {
  static TClock::THandler handler;
  return handler;
}

TTimerService::TBackend& TimerBackend() {
  static TTimerService::TBackend backend;
  return backend;
}

TMsgAnswer ShowRealBox(const QString& text, TMsgIcon icon, TMsgButtons buttons) {
  // Indexed by TMsgIcon, so the order must follow that enum: kWarning is 2 and picks
  // QMessageBox::Warning.
  static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Information, QMessageBox::Question,
                                                 QMessageBox::Warning, QMessageBox::Critical};
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  switch (buttons) {
    case TMsgButtons::kOk:
      break;
    case TMsgButtons::kOkCancel:
      shown = QMessageBox::Ok | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
    case TMsgButtons::kYesNo:
      shown = QMessageBox::Yes | QMessageBox::No;
      escape = QMessageBox::No;
      break;
    case TMsgButtons::kYesNoCancel:
      shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
  }
  QMessageBox box(kIcons[static_cast<int>(icon)], AppTitle(), text, shown,
                  QApplication::activeWindow());
  // Escape and the close box count as a click on this button, so a box with OK alone answers kOk
  // when closed that way.
  box.setEscapeButton(escape);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return TMsgAnswer::kOk;
    case QMessageBox::Yes:
      return TMsgAnswer::kYes;
    case QMessageBox::No:
      return TMsgAnswer::kNo;
    default:
      return buttons == TMsgButtons::kYesNo ? TMsgAnswer::kNo : TMsgAnswer::kCancel;
  }
}

// QTimer-backed one-shot timers, kept by id so they can be cancelled.
class TQtTimers {
 public:
  TTimerService::TTimerId Start(int ms, std::function<void()> fn) {
    // Ids count up from 1, which leaves 0 free to mean no timer.
    const TTimerService::TTimerId id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, fn = std::move(fn)] {
      auto found = timers_.find(id);
      if (found == timers_.end()) return;
      // The timer is inside its own signal: free it once the signal is done.
      found->second.release()->deleteLater();
      // The entry goes before fn runs, so fn may start other timers or cancel its own id without
      // harm.
      timers_.erase(found);
      fn();
    });
    timer->start(ms < 0 ? 0 : ms);
    timers_.emplace(id, std::move(timer));
    return id;
  }

  // Destroying the QTimer stops it and drops its connection; an unknown id erases nothing.
  void Cancel(TTimerService::TTimerId id) { timers_.erase(id); }

 private:
  TTimerService::TTimerId nextId_ = 1;
  std::unordered_map<TTimerService::TTimerId, std::unique_ptr<QTimer>> timers_;
};

TQtTimers& QtTimers() {
  static TQtTimers timers;
  return timers;
}

}  // namespace

TMsgAnswer TMsgBox::Show(const QString& text, TMsgIcon icon, TMsgButtons buttons) {
  if (const auto& handler = MsgHandler()) return handler(text, icon, buttons);
  return ShowRealBox(text, icon, buttons);
}

void TMsgBox::Beep() {
  // An installed handler silences the beep as well.
  if (!MsgHandler()) QApplication::beep();
}

TMsgBox::THandler TMsgBox::Install(THandler handler) {
  return std::exchange(MsgHandler(), std::move(handler));
}

int TDialogRunner::Exec(QDialog& dialog) {
  if (const auto& handler = DialogHandler()) return handler(dialog);
  return dialog.exec();
}

TDialogRunner::THandler TDialogRunner::Install(THandler handler) {
  return std::exchange(DialogHandler(), std::move(handler));
}

std::int64_t TClock::NowMs() {
  if (const auto& handler = ClockHandler()) return handler();
  // Counting starts at the first call, so only differences between readings mean anything.
  static QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.elapsed();
}

TClock::THandler TClock::Install(THandler handler) {
  return std::exchange(ClockHandler(), std::move(handler));
}

TTimerService::TTimerId TTimerService::SingleShot(int ms, std::function<void()> fn) {
  const auto& backend = TimerBackend();
  // Cancel makes the same test, so an id goes back to the side that issued it as long as the
  // backend has not been changed in between.
  if (backend.start && backend.cancel) return backend.start(ms, std::move(fn));
  return QtTimers().Start(ms, std::move(fn));
}

void TTimerService::Cancel(TTimerId id) {
  if (id == 0) return;
  const auto& backend = TimerBackend();
  if (backend.start && backend.cancel) {
    backend.cancel(id);
    return;
  }
  QtTimers().Cancel(id);
}

TTimerService::TBackend TTimerService::Install(TBackend backend) {
  return std::exchange(TimerBackend(), std::move(backend));
}

TScriptedTime::TScriptedTime(std::int64_t startMs) : now_(startMs) {
  // Both handlers capture this, so the object must stay in place until its destructor removes
  // them.
  previousClock_ = TClock::Install([this] { return now_; });
  previousTimers_ =
      TTimerService::Install({[this](int ms, std::function<void()> fn) {
                                const auto id = nextId_++;
                                // At 1000 a timer of 50 ms is stored under 1050. Of two due at
                                // 1050, the lower id comes first.
                                timers_.emplace(TDue{now_ + (ms < 0 ? 0 : ms), id}, std::move(fn));
                                return id;
                              },
                              [this](TTimerService::TTimerId id) {
                                // The map is ordered by due time, so an id alone has to be
                                // searched for.
                                for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                                  if (it->first.id == id) {
                                    timers_.erase(it);
                                    return;
                                  }
                                }
                              }});
}

TScriptedTime::~TScriptedTime() {
  // Each object puts back what it found, so nested ones must be destroyed in reverse order of
  // construction.
  TTimerService::Install(std::move(previousTimers_));
  TClock::Install(std::move(previousClock_));
}

void TScriptedTime::Advance(std::int64_t ms) {
  const std::int64_t end = now_ + (ms < 0 ? 0 : ms);
  // A timer may start or cancel others: take the earliest due one each time.
  while (!timers_.empty() && timers_.begin()->first.at <= end) {
    // The node leaves the map before its function runs, so the function can change the map freely
    // and is not fired twice.
    auto node = timers_.extract(timers_.begin());
    // The clock shows the due time during the call. With Advance(100) from 1000, a timer due at
    // 1030 that starts another of 50 ms sees it fire at 1080, still within the same Advance.
    now_ = node.key().at;
    node.mapped()();
  }
  now_ = end;
}

}  // namespace velumo
