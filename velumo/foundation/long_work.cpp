/*
 * Counts the TLongWork objects alive and keeps two lists, calls and window closes, that wait for
 * the count to reach zero. The last destructor empties both lists into the event loop, so nothing
 * deferred runs inside the work itself. Nested works share the count, and an inner one ending
 * releases nothing.
 */
#include "velumo/foundation/long_work.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"

namespace velumo {

namespace {

int g_running = 0;

std::vector<QPointer<QWidget>>& HeldCloses() {
  static std::vector<QPointer<QWidget>> held;
  return held;
}

std::vector<std::function<void()>>& AfterCalls() {
  static std::vector<std::function<void()>> calls;
  return calls;
}

void Queue(std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

bool g_notOpenedSaid = false;

}  // namespace

TLongWork::TLongWork() {
  ++g_running;
}

TLongWork::~TLongWork() {
  if (--g_running > 0) return;
  std::vector<std::function<void()>> calls;
  // Calls are posted ahead of the held closes, so they run before the windows go.
  calls.swap(AfterCalls());
  for (std::function<void()>& call : calls) Queue(std::move(call));
  std::vector<QPointer<QWidget>> held;
  held.swap(HeldCloses());
  // Queued: the work's caller is still on the stack and finishes first.
  for (const QPointer<QWidget>& window : held)
    if (window)
      QMetaObject::invokeMethod(
          window.data(),
          [window] {
            // The window may have been deleted between the posting and this moment, hence the
            // second test.
            if (window) window->close();
          },
          Qt::QueuedConnection);
}

bool TLongWork::Running() {
  return g_running > 0;
}

bool TLongWork::HoldClose(QWidget* window, QCloseEvent* event) {
  if (!Running()) return false;
  event->ignore();
  auto& held = HeldCloses();
  // Repeated close requests during one work leave a single entry, so the window is asked once.
  if (std::find(held.begin(), held.end(), window) == held.end()) held.emplace_back(window);
  return true;
}

void TLongWork::AfterWork(std::function<void()> call) {
  if (Running())
    AfterCalls().push_back(std::move(call));
  else
    Queue(std::move(call));
}

void TLongWork::SayNotOpened() {
  // The flag stays set until the deferred message runs, so ten drops during one work give one box.
  if (std::exchange(g_notOpenedSaid, true)) return;
  AfterWork([] {
    g_notOpenedSaid = false;
    TMsgBox::Show(GetMsg(msg::m23745));
  });
}

}  // namespace velumo
