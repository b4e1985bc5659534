// A back-end's reader thread asking for asynchronous cancellation gets
// deferred cancellation; any other caller gets what it asks for.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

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

}  // namespace
