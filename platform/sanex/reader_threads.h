#pragma once
// What the back-ends' reader threads need of the process before SANE
// starts.

namespace Sanex {

// Once a process, before the first sane_init.
void PrepareReaderThreads();

}  // namespace Sanex
