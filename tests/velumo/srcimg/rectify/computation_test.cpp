/*
 * Runs jobs through TComputation with a wait dialog and checks what passes between the worker and
 * the user interface thread: progress, status, cancelling, exceptions and library reports. Each
 * test with a job queues one entry in answers before it calls Run, and reads the results after Run
 * has come back. The last test checks TWindowDisabler alone.
 */
#include "velumo/foundation/computation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <stdexcept>

#include "rectify_fixture.h"
#include "velumo/foundation/rectify_wait_dialog.h"
#include "velumolib/report.h"

namespace velumo::testing {
namespace {

using Calls = std::vector<TComputation::TProgressCall>;

class ComputationTest : public RectifyTest {};

TEST_F(ComputationTest, ProgressAndStatusReachTheDialogAndItsLoopEndsWithTheJob) {
  TRectifyWaitDialog wait;
  TComputation computation(wait);
  answers.push_back(Loop());
  bool workerThread = false;
  // The job writes to locals captured by reference, so Run must not come back before the job has
  // ended.
  computation.Run([&](TComputation& c) {
    workerThread = QThread::currentThread() != QApplication::instance()->thread();
    c.SetStatus(QStringLiteral("working"));
    // An answer of 1 lets the job go on; after a cancel the answer is 0.
    for (std::uint32_t p : {0u, 6u, 12u, 100u}) EXPECT_EQ(c.Progress(0, p), 1);
  });
  EXPECT_TRUE(workerThread);
  EXPECT_EQ(computation.ProgressCalls(), (Calls{{0, 0}, {0, 6}, {0, 12}, {0, 100}}));
  EXPECT_EQ(wait.StatusLabel()->text(), QStringLiteral("working"));
  EXPECT_EQ(wait.ProgressBar()->value(), 100);
  EXPECT_FALSE(wait.isVisible());
  EXPECT_FALSE(wait.Cancelled());
}

// Cancel, Escape and closing the frame all raise the flag the worker's next
// progress call answers with; the dialog itself never closes for them.
TEST_F(ComputationTest, CancelEscapeAndCloseStopTheWorkAtItsNextProgressCall) {
  const std::pair<const char*, std::function<void(TRectifyWaitDialog&)>> ways[] = {
      {"cancel", [](TRectifyWaitDialog& d) { d.CancelButton()->click(); }},
      {"escape", [](TRectifyWaitDialog& d) { d.reject(); }},
      {"close", [](TRectifyWaitDialog& d) {
         d.show();
         // close() answers false when the dialog refuses the close event. It is shown first, or
         // the visibility check below could not hold.
         EXPECT_FALSE(d.close());
         EXPECT_TRUE(d.isVisible());
       }}};
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    TRectifyWaitDialog wait;
    TComputation computation(wait);
    // The flag has to be raised before the job's single progress call, or that call would answer
    // 1.
    answers.push_back(Loop([&](QDialog&) { act(wait); }));
    // Neither answer of Progress, so a job that never ran fails the check too.
    int answer = -1;
    computation.Run([&](TComputation& c) { answer = c.Progress(0, 0); });
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(wait.Cancelled());
  }
}

TEST_F(ComputationTest, AJobThatThrowsThrowsAgainOnTheCallersThreadAfterTheWorkerEnded) {
  TRectifyWaitDialog wait;
  TComputation computation(wait);
  answers.push_back(Loop());
  // An exception does not cross threads by itself: it has to be caught in the worker and thrown
  // again here with its type kept.
  EXPECT_THROW(computation.Run([](TComputation&) { throw std::runtime_error("engine"); }),
               std::runtime_error);
  EXPECT_FALSE(wait.isVisible());
}

TEST_F(ComputationTest, LibraryReportsOfTheWorkerAreShownOnTheUserInterfaceThread) {
  TRectifyWaitDialog wait;
  TComputation computation(wait);
  std::vector<bool> onUiThread;
  TMsgBox::Install([&](const QString& text, TMsgIcon, TMsgButtons) {
    boxes << text;
    onUiThread.push_back(QThread::currentThread() == QApplication::instance()->thread());
    return TMsgAnswer::kOk;
  });
  answers.push_back(Loop());
  computation.Run([](TComputation&) {
    VelumoLib::Report(u"first");
    VelumoLib::Report(u"second");
  });
  EXPECT_EQ(boxes, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_EQ(onUiThread, (std::vector<bool>{true, true}));
}

// A runner that does not run the loop still gets the whole job done.
TEST_F(ComputationTest, TheJobRunsEvenWhenTheLoopEndsAtOnce) {
  TRectifyWaitDialog wait;
  TComputation computation(wait);
  // Comes back at once without handling events; ran is read right after Run, so Run itself has to
  // wait for the job.
  answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
  bool ran = false;
  computation.Run([&](TComputation&) { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ComputationTest, TheDisabledWindowIsEnabledAgainHoweverTheScopeIsLeft) {
  QWidget main;
  try {
    // Declared inside the try block, so unwinding destroys it before the handler is entered.
    TWindowDisabler disabled(&main);
    EXPECT_FALSE(main.isEnabled());
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(main.isEnabled());
}

}  // namespace
}  // namespace velumo::testing
