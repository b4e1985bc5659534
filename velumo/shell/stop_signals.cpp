#include "velumo/shell/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <iterator>
#include <utility>

namespace velumo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler: set before the handlers, cleared after them.
volatile sig_atomic_t g_writeFd = -1;
struct sigaction g_previous[std::size(kSignals)];
// Which of them the handler took over: one ignored where the program was
// started (nohup, a script's background job) stays ignored.
bool g_caught[std::size(kSignals)];

extern "C" void OnStopSignal(int number) {
  const int saved = errno;
  const int fd = g_writeFd;
  if (fd >= 0) {
    const char byte = char(number);
    // A full pipe already holds a request.
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

TStopSignals::TStopSignals(std::function<void()> stop) : stop_(std::move(stop)) {
  if (g_writeFd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) return;
  SetNonBlocking(fds_[0]);
  SetNonBlocking(fds_[1]);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TStopSignals::Received);
  g_writeFd = fds_[1];
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: a write under way is not cut short.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    g_caught[i] = ::sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 &&
                  g_previous[i].sa_handler != SIG_IGN &&
                  ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
  installed_ = true;
}

TStopSignals::~TStopSignals() {
  if (installed_) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      if (g_caught[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd = -1;
  }
  notifier_.reset();
  for (int& fd : fds_)
    if (fd >= 0) ::close(std::exchange(fd, -1));
}

void TStopSignals::Received() {
  char bytes[64];
  bool any = false;
  for (ssize_t n; (n = ::read(fds_[0], bytes, sizeof bytes)) > 0;) any = true;
  if (any && stop_) stop_();
}

}  // namespace velumo
