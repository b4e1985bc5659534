#pragma once
// An X server of the test's own (Xvfb). The server takes the first display
// number no other server holds and names it through a pipe (-displayfd),
// so servers started at the same moment never collide. Its output goes to
// a file that Log() reads back for a failure's message. The server stops
// with the object.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace velumo::testing {

inline bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// For the test scripts run on the server: `window <xdotool search
// arguments>` prints the first visible window that matches. It asks again
// while windows come and go (a search fails outright when a window it
// lists closes meanwhile, as a splash does); nothing after thirty seconds.
inline constexpr char kWindowSearchShell[] =
    "window() {\n"
    "  for i in $(seq 300); do\n"
    "    w=$(xdotool search --onlyvisible \"$@\" 2>/dev/null | head -n 1)\n"
    "    [ -n \"$w\" ] && { echo \"$w\"; return 0; }\n"
    "    sleep 0.1\n"
    "  done\n"
    "  return 1\n"
    "}\n";

class TXServer {
 public:
  // `screen` as Xvfb's "-screen 0" takes it (e.g. "1280x1024x24"); the
  // server's output goes to `log`. Started() tells whether it runs.
  TXServer(const std::string& screen, std::filesystem::path log) : log_(std::move(log)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error_ = "no pipe for the display number";
      return;
    }
    // Only the server gets the writing end.
    ::fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(fds[0]);
      error_ = "Xvfb did not start: " + std::string(std::strerror(spawned));
      return;
    }
    ReadDisplay(fds[0]);
    ::close(fds[0]);
  }

  ~TXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // A server that does not stop within five seconds is killed.
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  bool Started() const { return !display_.empty(); }
  // ":<n>", for DISPLAY.
  const std::string& Display() const { return display_; }
  // Why it did not start, and what the server wrote.
  std::string Log() const {
    return (error_.empty() ? "" : error_ + "\n") + "X server output:\n" + ReadText(log_);
  }

 private:
  // The server writes its number once it takes connections; it has thirty
  // seconds for that.
  void ReadDisplay(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&p, 1, 30000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        error_ = "Xvfb named no display within 30 s";
        return;
      }
      char c = 0;
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = "Xvfb ended before it named its display";
        return;
      }
      if (c == '\n') break;
      number += c;
    }
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      error_ = "Xvfb named no display: '" + number + "'";
      return;
    }
    display_ = ":" + number;
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::string display_, error_;
};

}  // namespace velumo::testing
