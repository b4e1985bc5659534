/*
 * Times a held press with both a one-shot timer and the clock, so a late timer callback cannot
 * hide a long press. Disarm clears the result too, so IsLong must be asked before it.
 */
#include "velumo/imagewin/long_press.h"

#include <cstdlib>
#include <utility>

namespace velumo {

TLongPress::~TLongPress() {
  Disarm();
}

void TLongPress::Arm(const QPoint& at, std::function<void()> onFire) {
  Disarm();
  armed_ = true;
  fired_ = false;
  at_ = at;
  pressedAt_ = TClock::NowMs();
  timer_ = TTimerService::SingleShot(kLongPressMs, [this, fn = std::move(onFire)] {
    // The spent id is cleared first, so a Disarm from inside fn cancels nothing.
    timer_ = 0;
    if (!armed_) return;
    fired_ = true;
    if (fn) fn();
  });
}

void TLongPress::Disarm() {
  armed_ = false;
  fired_ = false;
  if (const auto id = std::exchange(timer_, 0)) TTimerService::Cancel(id);
}

void TLongPress::Moved(const QPoint& at) {
  // Each axis counts separately: 3 pixels off on both stays armed, 4 on one disarms.
  if (armed_ &&
      (std::abs(at.x() - at_.x()) > kLongPressSlop || std::abs(at.y() - at_.y()) > kLongPressSlop))
    Disarm();
}

bool TLongPress::IsLong() const {
  // The clock also answers when the timer's turn has not come yet.
  return armed_ && (fired_ || TClock::NowMs() - pressedAt_ >= kLongPressMs);
}

}  // namespace velumo
