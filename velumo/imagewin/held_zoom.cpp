/*
 * Puts off a costly callback behind a zero timer and an application-wide event filter. Hold arms
 * both; whichever fires first outside long work calls Refine, which disarms them, so the callback
 * runs once however often Hold was called before.
 */
#include "velumo/imagewin/held_zoom.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <utility>

#include "velumo/foundation/long_work.h"
#include "velumo/foundation/user_input.h"

namespace velumo {

namespace {

std::size_t minGroups = 200'000;
// Long work holds the thread: the recording is tried again after it.
constexpr int kRetryMs = 50;

}  // namespace

THeldZoom::THeldZoom(std::function<void()> refine) : refine_(std::move(refine)) {}

THeldZoom::~THeldZoom() {
  if (held_) qApp->removeEventFilter(this);
}

std::size_t THeldZoom::MinGroups() {
  return minGroups;
}

std::size_t THeldZoom::SetMinGroups(std::size_t groups) {
  return std::exchange(minGroups, groups);
}

void THeldZoom::Hold() {
  if (!held_) qApp->installEventFilter(this);
  held_ = true;
  timer_.start(0, this);
}

void THeldZoom::Refine() {
  if (!held_) return;
  // State, timer and filter are cleared before the callback, so a callback that calls Hold again
  // starts a fresh wait instead of losing it.
  held_ = false;
  timer_.stop();
  qApp->removeEventFilter(this);
  refine_();
}

bool THeldZoom::eventFilter(QObject*, QEvent* event) {
  if (IsUserInput(event->type()) && !TLongWork::Running()) Refine();
  return false;
}

void THeldZoom::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return QObject::timerEvent(event);
  if (TLongWork::Running()) {
    timer_.start(kRetryMs, this);
    return;
  }
  Refine();
}

}  // namespace velumo
