#include "platform/sanex/reader_threads.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>

// A back-end reads through a thread of its own and stops it in sane_cancel
// with pthread_cancel, having asked for asynchronous cancellation: the
// thread may die anywhere, also inside malloc or the loader, whose locks
// then stay taken for good (its own exit or the next dlclose waits
// forever). A back-end asking for that gets deferred cancellation, which
// acts at its reads, writes and waits. The program exports this function
// (see CMakeLists.txt), so it stands before the C library's for the
// back-ends SANE loads; other callers get what they ask for.
extern "C" int pthread_setcanceltype(int type, int* old) noexcept {
  using TSetCancelType = int (*)(int, int*) noexcept;
  static const auto next =
      reinterpret_cast<TSetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  if (!next) return ENOSYS;
  if (type == PTHREAD_CANCEL_ASYNCHRONOUS) {
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname) {
      const char* slash = std::strrchr(caller.dli_fname, '/');
      const char* file = slash ? slash + 1 : caller.dli_fname;
      if (std::strncmp(file, "libsane-", 8) == 0) type = PTHREAD_CANCEL_DEFERRED;
    }
  }
  return next(type, old);
}

namespace Sanex {

void PrepareReaderThreads() {
  // The C library loads its unwinder on the process's first thread exit or
  // cancellation, under the loader's lock; a reader thread cancelled while
  // it exits would enter the loader. Loaded now, neither does.
  [[maybe_unused]] static const int loaded = [] {
    void* frame = nullptr;
    return backtrace(&frame, 1);
  }();
}

}  // namespace Sanex
