#pragma once
// The pages of a slab that hold no block in use, as the runs to give back
// to the system: pure arithmetic on the system's page size, so that any
// page size can be checked.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Tabrex {

// Adds the free block [at, at + bytes) of a slab to the free bytes counted
// on each of its pages of `page` bytes.
void CountFreeBytes(std::span<std::uint32_t> freeOnPage, std::size_t page, std::size_t at,
                    std::size_t bytes) noexcept;

// Calls give(offset, length, freeBytes) for each run of whole pages of a
// slab of `slabBytes` that holds only free blocks or lies past the `used`
// bytes cut from its start; offset and length are multiples of `page`,
// freeBytes the free blocks' bytes on the run. freeOnPage may be empty:
// no block listed.
template <class F>
void ForEachFreePageRun(std::span<const std::uint32_t> freeOnPage, std::size_t page,
                        std::size_t slabBytes, std::size_t used, F&& give) {
  const std::size_t pages = slabBytes / page;
  const auto count = [&](std::size_t k) -> std::size_t {
    return k < freeOnPage.size() ? freeOnPage[k] : 0;
  };
  const auto free = [&](std::size_t k) {
    const std::size_t at = k * page;
    return at >= used || count(k) == (used - at < page ? used - at : page);
  };
  for (std::size_t k = 0; k < pages;) {
    if (!free(k)) {
      ++k;
      continue;
    }
    const std::size_t first = k;
    std::size_t bytes = 0;
    while (k < pages && free(k)) bytes += count(k++);
    give(first * page, (k - first) * page, bytes);
  }
}

}  // namespace Tabrex
