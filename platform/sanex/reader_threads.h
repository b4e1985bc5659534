#pragma once
// What the back-ends' reader threads need of the process before SANE
// starts, and what they may not do to it.
#include <cstddef>

namespace Sanex {

// Once a process, before the first sane_init.
void PrepareReaderThreads();

// How many times a back-end tried to change the action of SIGTERM, SIGINT
// or SIGHUP and was refused (see reader_threads.cpp).
std::size_t RefusedStopSignalChanges();

}  // namespace Sanex
