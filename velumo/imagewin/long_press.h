#pragma once
// The long press of an image window: a press held still for 700 ms. Qt
// cannot look into the event queue as a busy wait would, so a one-shot
// timer of the timer seam is armed at the press and a release, a key or a
// move beyond a few pixels disarms it.
#include <QPoint>
#include <cstdint>
#include <functional>

#include "velumo/foundation/seams.h"

namespace velumo {

inline constexpr int kLongPressMs = 700;
// Client pixels a held button may wander and still be held still.
inline constexpr int kLongPressSlop = 3;

class TLongPress {
 public:
  TLongPress() = default;
  ~TLongPress();
  TLongPress(const TLongPress&) = delete;
  TLongPress& operator=(const TLongPress&) = delete;

  // A press at a client point; onFire runs when it has been held long
  // enough (not after Disarm).
  void Arm(const QPoint& at, std::function<void()> onFire);
  void Disarm();
  // Disarms once the pointer leaves the slop around the press.
  void Moved(const QPoint& at);
  // Whether the current press has been held still for the whole time.
  bool IsLong() const;
  bool Armed() const { return armed_; }

 private:
  TTimerService::TTimerId timer_ = 0;
  bool armed_ = false;
  bool fired_ = false;
  std::int64_t pressedAt_ = 0;
  QPoint at_;
};

}  // namespace velumo
