#pragma once
// Memory filled once and at length (a large raster, a large clipboard
// block) is touched page by page; large pages make that many times
// cheaper. Only a hint: the system may decline, and small spans are left
// alone.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace Fondix {

inline void PreferLargePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (bytes < 4 * kLargePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace Fondix
