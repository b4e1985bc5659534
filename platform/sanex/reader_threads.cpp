#include "platform/sanex/reader_threads.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// True when the code at `address` belongs to one of the back-ends SANE
// loads ("libsane-<name>.so").
bool FromBackEnd(const void* address) {
  Dl_info caller{};
  if (dladdr(address, &caller) == 0 || !caller.dli_fname) return false;
  const char* slash = std::strrchr(caller.dli_fname, '/');
  const char* file = slash ? slash + 1 : caller.dli_fname;
  return std::strncmp(file, "libsane-", 8) == 0;
}

bool StopSignal(int number) {
  return number == SIGTERM || number == SIGINT || number == SIGHUP;
}

std::atomic<std::size_t> g_refusedStopChanges{0};

// The program's process. A reader a back-end forks is a process of its own
// (its actions are its own, and its parent ends it with SIGTERM): there a
// back-end gets what it asks for.
const pid_t g_programPid = ::getpid();

// A back-end's change of a stop signal's action, made in the program's
// process.
bool RefusedChange(int number, const void* caller) {
  return StopSignal(number) && ::getpid() == g_programPid && FromBackEnd(caller);
}

using TSigaction = int (*)(int, const struct sigaction*, struct sigaction*) noexcept;

TSigaction NextSigaction() {
  static const auto next = reinterpret_cast<TSigaction>(dlsym(RTLD_NEXT, "sigaction"));
  return next;
}

}  // namespace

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
  if (type == PTHREAD_CANCEL_ASYNCHRONOUS && FromBackEnd(__builtin_return_address(0)))
    type = PTHREAD_CANCEL_DEFERRED;
  return next(type, old);
}

// A back-end's reader runs as a thread of the program and sets the action
// of SIGTERM (some also of SIGINT and SIGHUP) as it would in a process of
// its own: its default, or a handler that ends the reader. The action
// belongs to the whole process, so a stop signal would end the program
// outright, whatever its own handler would have done. A back-end's change
// of these three in the program's process is refused; it is told the
// action in force. Exported as pthread_setcanceltype is.
extern "C" int sigaction(int number, const struct sigaction* action,
                         struct sigaction* old) noexcept {
  const TSigaction next = NextSigaction();
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if (action && RefusedChange(number, __builtin_return_address(0))) {
    g_refusedStopChanges.fetch_add(1, std::memory_order_relaxed);
    return next(number, nullptr, old);
  }
  return next(number, action, old);
}

// The same for the older call.
extern "C" sighandler_t signal(int number, sighandler_t handler) noexcept {
  using TSignal = sighandler_t (*)(int, sighandler_t) noexcept;
  static const auto next = reinterpret_cast<TSignal>(dlsym(RTLD_NEXT, "signal"));
  const TSigaction nextAction = NextSigaction();
  if (!next || !nextAction) {
    errno = ENOSYS;
    return SIG_ERR;
  }
  if (RefusedChange(number, __builtin_return_address(0))) {
    g_refusedStopChanges.fetch_add(1, std::memory_order_relaxed);
    struct sigaction now {};
    return nextAction(number, nullptr, &now) == 0 ? now.sa_handler : SIG_ERR;
  }
  return next(number, handler);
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

std::size_t RefusedStopSignalChanges() {
  return g_refusedStopChanges.load(std::memory_order_relaxed);
}

}  // namespace Sanex
