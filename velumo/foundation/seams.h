#pragma once
// What the program asks of the user and of time goes through these seams:
// message boxes, modal dialogs, the clock and one-shot timers. The program
// uses Qt's own; tests install scripted forms, so no test ever blocks on a
// dialog or waits for real time.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

class QDialog;

namespace velumo {

enum class TMsgIcon { kInformation, kQuestion, kWarning, kCritical };
enum class TMsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class TMsgAnswer { kOk, kCancel, kYes, kNo };

class TMsgBox {
 public:
  using THandler = std::function<TMsgAnswer(const QString& text, TMsgIcon, TMsgButtons)>;
  // Caption: the application's title. A box closed without a button
  // answers Cancel (No for Yes/No boxes).
  static TMsgAnswer Show(const QString& text, TMsgIcon icon = TMsgIcon::kInformation,
                         TMsgButtons buttons = TMsgButtons::kOk);
  static void Beep();
  // Null restores the real message box. Answers the handler it replaces.
  static THandler Install(THandler handler);
};

class TDialogRunner {
 public:
  using THandler = std::function<int(QDialog& dialog)>;
  // The dialog's result code (QDialog::exec in the program).
  static int Exec(QDialog& dialog);
  static THandler Install(THandler handler);
};

class TClock {
 public:
  using THandler = std::function<std::int64_t()>;
  // Monotonic milliseconds.
  static std::int64_t NowMs();
  static THandler Install(THandler handler);
};

class TTimerService {
 public:
  using TTimerId = std::uint64_t;  // 0 is never a timer
  struct TBackend {
    std::function<TTimerId(int ms, std::function<void()> fn)> start;
    std::function<void(TTimerId)> cancel;
  };
  // Runs fn once, ms from now, on the UI thread.
  static TTimerId SingleShot(int ms, std::function<void()> fn);
  // A fired or unknown timer is ignored.
  static void Cancel(TTimerId id);
  // A backend without both functions restores QTimer.
  static TBackend Install(TBackend backend);
};

// Scripted time for tests: the clock stands still until Advance moves it;
// due timers fire in order of their time, then of their start. Installs
// itself for its lifetime.
class TScriptedTime {
 public:
  explicit TScriptedTime(std::int64_t startMs = 1000);
  ~TScriptedTime();
  TScriptedTime(const TScriptedTime&) = delete;
  TScriptedTime& operator=(const TScriptedTime&) = delete;

  void Advance(std::int64_t ms);
  std::int64_t Now() const { return now_; }
  std::size_t PendingTimers() const { return timers_.size(); }

 private:
  struct TDue {
    std::int64_t at;
    TTimerService::TTimerId id;
    bool operator<(const TDue& o) const { return at != o.at ? at < o.at : id < o.id; }
  };
  std::int64_t now_;
  TTimerService::TTimerId nextId_ = 1;
  std::map<TDue, std::function<void()>> timers_;
  TClock::THandler previousClock_;
  TTimerService::TBackend previousTimers_;
};

}  // namespace velumo
