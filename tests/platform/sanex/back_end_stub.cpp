// Stands for a SANE back-end: its reader thread asks for asynchronous
// cancellation.
#include <pthread.h>

// The cancellation type in force after asking for asynchronous
// cancellation; the type before is restored.
extern "C" int AskAsynchronousCancellation() {
  int before = 0;
  int got = 0;
  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &before);
  pthread_setcanceltype(before, &got);
  return got;
}
