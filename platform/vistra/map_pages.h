#pragma once
// Memory mapped ahead on several threads: a large array that one thread
// is about to fill first has its new pages written by a task runner's
// threads, so that the filling thread does not stop at every new page.
#include <cstddef>
#include <cstdint>

namespace Vistra {

// Runs fn(context, task) for tasks 0 .. count - 1 on several threads and
// returns when all are done.
using TaskRunner = void (*)(std::uint32_t count, void (*fn)(void* context, std::uint32_t task),
                            void* context);

// Maps the pages of [begin, end) (storage that holds no objects yet) on
// the runner's threads, its bytes left as they were or some zeroed; nothing
// without a runner or for a small range.
void MapPages(char* begin, char* end, TaskRunner run);

}  // namespace Vistra
