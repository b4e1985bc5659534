#include "velumo/foundation/long_work.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace velumo {

namespace {

int g_running = 0;

std::vector<QPointer<QWidget>>& HeldCloses() {
  static std::vector<QPointer<QWidget>> held;
  return held;
}

}  // namespace

TLongWork::TLongWork() {
  ++g_running;
}

TLongWork::~TLongWork() {
  if (--g_running > 0) return;
  std::vector<QPointer<QWidget>> held;
  held.swap(HeldCloses());
  // Queued: the work's caller is still on the stack and finishes first.
  for (const QPointer<QWidget>& window : held)
    if (window)
      QMetaObject::invokeMethod(
          window.data(),
          [window] {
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
  if (std::find(held.begin(), held.end(), window) == held.end()) held.emplace_back(window);
  return true;
}

}  // namespace velumo
