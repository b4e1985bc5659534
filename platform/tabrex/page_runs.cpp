/*
 * Sets, clears and searches bits in an array of 64-bit words, one bit per grain. Ranges are given
 * in bytes and turned into grains, then handled a word at a time with a mask. NextGrain finds the
 * borders between marked and unmarked stretches.
 */
#include "platform/tabrex/page_runs.h"

#include <algorithm>
#include <bit>

namespace Tabrex {

namespace {

// Calls apply(word, mask) for the words holding the grains of [at, at + bytes).
template <class F>
void ForEachMask(std::span<std::uint64_t> grains, std::size_t at, std::size_t bytes, F&& apply) {
  // For at 992 and 64 bytes the grains are 62 to 65: the first word gets a mask of its top two
  // bits, the next word one of its lowest two. The end is cut to the grains the span holds.
  std::size_t g = at / kFreeGrain;
  const std::size_t end = std::min(grains.size() * 64, (at + bytes) / kFreeGrain);
  while (g < end) {
    const std::size_t bit = g % 64, n = std::min<std::size_t>(64 - bit, end - g);
    // A full word is handled apart because shifting a 64-bit value by 64 is undefined.
    apply(grains[g / 64], n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1) << bit);
    g += n;
  }
}

}  // namespace

void MarkFree(std::span<std::uint64_t> grains, std::size_t at, std::size_t bytes) noexcept {
  ForEachMask(grains, at, bytes, [](std::uint64_t& word, std::uint64_t mask) { word |= mask; });
}

void ClearFree(std::span<std::uint64_t> grains, std::size_t at, std::size_t bytes) noexcept {
  ForEachMask(grains, at, bytes, [](std::uint64_t& word, std::uint64_t mask) { word &= ~mask; });
}

std::size_t NextGrain(std::span<const std::uint64_t> grains, std::size_t from, bool set) noexcept {
  const std::size_t count = grains.size() * 64;
  if (from >= count) return count;
  std::size_t w = from / 64;
  // Looking for an unmarked grain inverts the word, so both searches become one for a set bit.
  std::uint64_t word = set ? grains[w] : ~grains[w];
  // Drops the grains before from, in the first word only: from 70 starts in word 1 and ignores its
  // lowest 6 bits.
  word &= ~std::uint64_t{0} << (from % 64);
  while (word == 0) {
    if (++w == grains.size()) return count;
    word = set ? grains[w] : ~grains[w];
  }
  return w * 64 + static_cast<std::size_t>(std::countr_zero(word));
}

}  // namespace Tabrex
