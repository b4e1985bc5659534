#pragma once
// The free memory of a slab in use, one bit per grain of kFreeGrain bytes,
// and the stretches of it holding whole pages that go back to the system
// and are cut again as runs: pure arithmetic on the system's page size, so
// that any page size can be checked.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Tabrex {

inline constexpr std::size_t kFreeGrain = 16;

// Marks [at, at + bytes) of a slab free; both multiples of kFreeGrain.
void MarkFree(std::span<std::uint64_t> grains, std::size_t at, std::size_t bytes) noexcept;

// Clears the marks of [at, at + bytes).
void ClearFree(std::span<std::uint64_t> grains, std::size_t at, std::size_t bytes) noexcept;

// Whether the grain at byte `at` is marked free.
inline bool IsFree(std::span<const std::uint64_t> grains, std::size_t at) noexcept {
  const std::size_t g = at / kFreeGrain;
  return (grains[g / 64] >> (g % 64)) & 1;
}

// The first grain from `from` on that is marked (set true) or not, or the
// number of grains.
std::size_t NextGrain(std::span<const std::uint64_t> grains, std::size_t from, bool set) noexcept;

// Calls give(at, length, pageAt, pageLength) for each longest stretch of
// free grains that holds at least one whole page of `page` bytes, with the
// whole pages in it; the marks of the other stretches are cleared, so that
// what is marked afterwards is what the stretches hold.
template <class F>
void ForEachFreeStretch(std::span<std::uint64_t> grains, std::size_t page, F&& give) {
  const std::size_t count = grains.size() * 64;
  for (std::size_t g = NextGrain(grains, 0, true); g < count;) {
    const std::size_t end = NextGrain(grains, g, false);
    const std::size_t at = g * kFreeGrain, stop = end * kFreeGrain;
    const std::size_t pageAt = (at + page - 1) / page * page, pageEnd = stop / page * page;
    if (pageEnd > pageAt) {
      give(at, stop - at, pageAt, pageEnd - pageAt);
    } else {
      ClearFree(grains, at, stop - at);
    }
    g = end < count ? NextGrain(grains, end, true) : count;
  }
}

}  // namespace Tabrex
