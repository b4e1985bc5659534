/*
 * Checks the replaceable sources of time and message boxes that other tests lean on. While a
 * TScriptedTime is in scope it stands behind TClock and TTimerService, and only Advance moves the
 * clock and fires timers. A message box handler stays in place until the next Install, which hands
 * the replaced one back.
 */
#include "velumo/foundation/seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velumo {
namespace {

TEST(ScriptedTime, ClockStandsStillUntilAdvanced) {
  TScriptedTime time(500);
  EXPECT_EQ(TClock::NowMs(), 500);
  time.Advance(250);
  EXPECT_EQ(TClock::NowMs(), 750);
  // A negative step must leave the clock at 750, so scripted time never runs backward.
  time.Advance(-10);
  EXPECT_EQ(TClock::NowMs(), 750);
}

TEST(ScriptedTime, DueTimersFireInTimeThenStartOrder) {
  TScriptedTime time(0);
  std::vector<std::string> fired;
  std::vector<std::int64_t> firedAt;
  // The name is captured by value because the parameter is gone by the time the timer fires; the
  // two vectors are shared by reference.
  auto record = [&](const char* name) {
    return [&, name] {
      fired.push_back(name);
      firedAt.push_back(TClock::NowMs());
    };
  };
  TTimerService::SingleShot(700, record("long"));
  TTimerService::SingleShot(50, record("first"));
  TTimerService::SingleShot(50, record("second"));
  const auto cancelled = TTimerService::SingleShot(60, record("cancelled"));
  TTimerService::Cancel(cancelled);
  // Cancelling 0 or an id that was not handed out must leave the other timers alone.
  TTimerService::Cancel(0);
  TTimerService::Cancel(9999);

  // One millisecond short of 700: the two timers of 50 fire in start order, and the long one stays
  // pending until the next step.
  time.Advance(699);
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(firedAt, (std::vector<std::int64_t>{50, 50}));
  EXPECT_EQ(time.PendingTimers(), 1u);
  time.Advance(1);
  EXPECT_EQ(fired.back(), "long");
  EXPECT_EQ(firedAt.back(), 700);
  EXPECT_EQ(time.PendingTimers(), 0u);
}

TEST(ScriptedTime, TimerStartedByATimerFiresWithinTheSameAdvance) {
  TScriptedTime time(0);
  int blinks = 0;
  // A std::function, so that the lambda can start itself again. The timers fall at 50, 100 and
  // 150, all within the one Advance(200), and the clock still ends at 200.
  std::function<void()> blink = [&] {
    if (++blinks < 3) TTimerService::SingleShot(50, blink);
  };
  TTimerService::SingleShot(50, blink);
  time.Advance(200);
  EXPECT_EQ(blinks, 3);
  EXPECT_EQ(TClock::NowMs(), 200);
}

TEST(ScriptedTime, EndOfScopeRestoresThePreviousTime) {
  {
    TScriptedTime outer(10);
    {
      TScriptedTime inner(99);
      EXPECT_EQ(TClock::NowMs(), 99);
    }
    EXPECT_EQ(TClock::NowMs(), 10);
  }
  // Outside both scopes the value is unknown, so the test asks only that the clock does not go
  // back.
  const auto a = TClock::NowMs();
  EXPECT_GE(TClock::NowMs(), a);
}

TEST(MsgBoxSeam, InstalledHandlerAnswersAndIsReplaceable) {
  std::vector<QString> shown;
  auto previous = TMsgBox::Install([&](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
    shown.push_back(text);
    EXPECT_EQ(icon, TMsgIcon::kQuestion);
    return buttons == TMsgButtons::kYesNo ? TMsgAnswer::kYes : TMsgAnswer::kCancel;
  });
  EXPECT_EQ(TMsgBox::Show("a?", TMsgIcon::kQuestion, TMsgButtons::kYesNo), TMsgAnswer::kYes);
  EXPECT_EQ(TMsgBox::Show("b?", TMsgIcon::kQuestion, TMsgButtons::kOkCancel), TMsgAnswer::kCancel);
  TMsgBox::Beep();  // scripted: silent
  auto mine = TMsgBox::Install(std::move(previous));
  EXPECT_TRUE(static_cast<bool>(mine));
  EXPECT_EQ(shown, (std::vector<QString>{"a?", "b?"}));
}

}  // namespace
}  // namespace velumo
