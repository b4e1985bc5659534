// A back-end's reader thread asking for asynchronous cancellation gets
// deferred cancellation, and one setting the actions of the stop signals
// leaves the program's; any other caller gets what it asks for.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>

#include "platform/sanex/reader_threads.h"

namespace {

// As the stub back-end does, from the program itself.
int AskAsynchronousCancellation() {
  int before = 0;
  int got = 0;
  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &before);
  pthread_setcanceltype(before, &got);
  return got;
}

TEST(ReaderThreadsTest, ABackEndAskingForAsynchronousCancellationGetsDeferred) {
  Sanex::PrepareReaderThreads();
  void* const stub = dlopen(VELUMO_SANE_STUB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(stub, nullptr) << dlerror();
  const auto ask = reinterpret_cast<int (*)()>(dlsym(stub, "AskAsynchronousCancellation"));
  ASSERT_NE(ask, nullptr) << dlerror();
  EXPECT_EQ(ask(), PTHREAD_CANCEL_DEFERRED);
  EXPECT_EQ(AskAsynchronousCancellation(), PTHREAD_CANCEL_ASYNCHRONOUS);
  dlclose(stub);
}

std::atomic<int> g_caught{0};

extern "C" void CountSignal(int) {
  g_caught.fetch_add(1);
}

// The program's own handler stays in force for the whole process while a
// back-end's thread puts SIGTERM, SIGINT and SIGHUP back to their default;
// a stop signal sent afterwards reaches the handler, not the default
// action that would end this process.
TEST(ReaderThreadsTest, ABackEndLeavesTheProgramsStopSignalHandlers) {
  void* const stub = dlopen(VELUMO_SANE_STUB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(stub, nullptr) << dlerror();
  const auto reset = reinterpret_cast<void (*)()>(dlsym(stub, "ResetStopSignalsInThread"));
  ASSERT_NE(reset, nullptr) << dlerror();
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction handler {
  }, before[3];
  handler.sa_handler = &CountSignal;
  sigemptyset(&handler.sa_mask);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sigaction(signals[i], &handler, &before[i]), 0);
  const std::size_t refused = Sanex::RefusedStopSignalChanges();
  reset();
  EXPECT_EQ(Sanex::RefusedStopSignalChanges(), refused + 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(strsignal(signals[i]));
    struct sigaction now {};
    ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
    // The default action would end this test's process.
    ASSERT_EQ(now.sa_handler, &CountSignal);
    const int caught = g_caught.load();
    ASSERT_EQ(raise(signals[i]), 0);
    EXPECT_EQ(g_caught.load(), caught + 1);
  }
  // The program's own changes still take.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sigaction(signals[i], &before[i], nullptr), 0);
    struct sigaction now {};
    sigaction(signals[i], nullptr, &now);
    EXPECT_EQ(now.sa_handler, before[i].sa_handler);
  }
  dlclose(stub);
}

// A back-end's reader forked as a process of its own puts SIGTERM back to
// its default there, and the cancel's SIGTERM ends it, while the program's
// handler stays in force in the program's process.
TEST(ReaderThreadsTest, ABackEndsForkedReaderEndsAtItsCancel) {
  void* const stub = dlopen(VELUMO_SANE_STUB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(stub, nullptr) << dlerror();
  const auto cancel = reinterpret_cast<int (*)()>(dlsym(stub, "CancelForkedReader"));
  ASSERT_NE(cancel, nullptr) << dlerror();
  struct sigaction handler {
  }, before{};
  handler.sa_handler = &CountSignal;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &handler, &before), 0);
  const std::size_t refused = Sanex::RefusedStopSignalChanges();
  EXPECT_EQ(cancel(), 1);
  EXPECT_EQ(Sanex::RefusedStopSignalChanges(), refused);
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &CountSignal);
  sigaction(SIGTERM, &before, nullptr);
  dlclose(stub);
}

}  // namespace
