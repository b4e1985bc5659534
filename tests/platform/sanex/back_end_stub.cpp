// Stands for a SANE back-end: its reader thread asks for asynchronous
// cancellation and sets the stop signals' actions.
#include <pthread.h>
#include <signal.h>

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
