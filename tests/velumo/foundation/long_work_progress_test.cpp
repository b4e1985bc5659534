// The bar of long work: shown once the work has lasted half a second, or
// half of that before a part that gives no sign until it ends, at once
// before such a part known to be long.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>

#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/seams.h"

namespace velumo {
namespace {

bool BarShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) return true;
  return false;
}

struct TLookCase {
  const char* name;
  std::int64_t lastedMs;  // when the work looks
  bool beforeSilentPart;  // the look comes before a part without a sign
  bool shown;
  bool longPart = false;  // that part is known to be long
};

void PrintTo(const TLookCase& c, std::ostream* os) {
  *os << c.name;
}

class LongWorkBarTest : public ::testing::TestWithParam<TLookCase> {
 protected:
  // Widgets need an application; the death tests of this test program run
  // without one, so it lives only for these tests.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "long_work_progress_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

 private:
  static inline QApplication* app_ = nullptr;
};

TEST_P(LongWorkBarTest, TheBarShowsAfterHalfASecondOrAQuarterBeforeASilentPart) {
  const TLookCase c = GetParam();
  std::int64_t now = 1000;
  const TClock::THandler previous = TClock::Install([&] { return now; });
  {
    TLongWorkProgress progress(nullptr, QStringLiteral("work"), 10);
    now += c.lastedMs;
    if (c.beforeSilentPart)
      progress.BeforeSilentPart(c.longPart);
    else
      progress.Advance(1);
    EXPECT_EQ(BarShown(), c.shown);
  }
  EXPECT_FALSE(BarShown());
  TClock::Install(previous);
}

INSTANTIATE_TEST_SUITE_P(Looks, LongWorkBarTest,
                         ::testing::Values(TLookCase{"StepAtAQuarterSecond", 250, false, false},
                                           TLookCase{"StepAtHalfASecond", 500, false, true},
                                           TLookCase{"StepAtASecond", 1000, false, true},
                                           TLookCase{"SilentPartAtAFifth", 200, true, false},
                                           TLookCase{"SilentPartAtAQuarter", 250, true, true},
                                           TLookCase{"SilentPartAtHalfASecond", 500, true, true},
                                           TLookCase{"LongSilentPartAtOnce", 0, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velumo
