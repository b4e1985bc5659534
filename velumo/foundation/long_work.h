#pragma once
// Long work that lets the event loop run in its middle (a delete or an undo
// showing its progress, a computation behind its wait dialog) holds a
// TLongWork while it lasts. A window asked to close meanwhile is not torn
// down under the work: its close handler passes the event to HoldClose,
// which refuses it and asks the window again once the last work has ended.
// User-interface thread only.
#include <functional>

class QCloseEvent;
class QWidget;

namespace velumo {

class TLongWork {
 public:
  TLongWork();
  ~TLongWork();
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;

  static bool Running();
  // While work runs: ignores the event, keeps the window to be closed
  // after it and answers true. Otherwise answers false and leaves the
  // event alone.
  static bool HoldClose(QWidget* window, QCloseEvent* event);
  // Runs `call` from the event loop once the last work has ended.
  static void AfterWork(std::function<void()> call);
  // A file dropped or opened while work runs is not taken: the user is told
  // once the work has ended, once however many came.
  static void SayNotOpened();
};

}  // namespace velumo
