#pragma once
// Memory filled once and at length (a large raster, a large clipboard
// block) is touched page by page; large pages make that many times
// cheaper. Only a hint: the system may decline, and small spans are left
// alone.
#include <sys/mman.h>
#include <unistd.h>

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

// Maps the pages of a span about to be written, all at once: where the
// system can, many times cheaper than a fault on each page as it is first
// written. Contents are left as they are, so memory in use may be passed.
// False where the system cannot; the pages then come as they are written.
inline bool PrefaultPages(void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  static const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  const auto mask = static_cast<std::uintptr_t>(page) - 1;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + mask) & ~mask;
  const std::uintptr_t last = (start + bytes) & ~mask;
  if (last <= first) return true;
  return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)bytes;
  return false;
#endif
}

// Maps the pages of a span that holds no objects yet: prefaulted where the
// system can, else by a write of a zero into each page.
inline void MapPagesAhead(void* data, std::size_t bytes) {
  if (PrefaultPages(data, bytes)) return;
  static const long page = sysconf(_SC_PAGESIZE);
  const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
  auto* first = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t at = 0; at < bytes; at += step) first[at] = 0;
}

}  // namespace Fondix
