// Stands for a SANE back-end: its reader thread asks for asynchronous
// cancellation and sets the stop signals' actions; its forked reader is
// ended with SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The cancellation type in force after asking for asynchronous
// cancellation; the type before is restored.
extern "C" int AskAsynchronousCancellation() {
  int before = 0;
  int got = 0;
  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &before);
  pthread_setcanceltype(before, &got);
  return got;
}

// As the test back-end's reader does when it starts, in a thread of its
// own: the stop signals put back to their default actions, by both calls.
extern "C" void ResetStopSignalsInThread() {
  pthread_t reader;
  if (pthread_create(
          &reader, nullptr,
          [](void*) -> void* {
            struct sigaction defaults {};
            sigaction(SIGTERM, &defaults, nullptr);
            sigaction(SIGINT, &defaults, nullptr);
            signal(SIGHUP, SIG_DFL);
            return nullptr;
          },
          nullptr) == 0)
    pthread_join(reader, nullptr);
}

// As a back-end whose reader is a process of its own: the child puts
// SIGTERM back to its default and reads until ended; the back-end's cancel
// sends it SIGTERM and waits for it. The wait is bounded here (a second),
// after which the child is killed: 1 when SIGTERM ended it, 0 when it
// outlived SIGTERM, -1 when no child was made.
extern "C" int CancelForkedReader() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct sigaction defaults {};
    sigaction(SIGTERM, &defaults, nullptr);
    const char byte = 1;
    (void)!write(ready[1], &byte, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  const bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  kill(child, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; started && waited < 1000 && ended == 0; ++waited) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(1000);
  }
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 0;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 1 : 0;
}
