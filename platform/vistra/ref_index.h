#pragma once
// The group slot of each entity that has a group in a display list: an
// open-addressing table keyed by the entity's reference, probed linearly,
// with no allocation per entry and one cache line read for most look-ups.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vistra/map_pages.h"

namespace Vistra {

class TRefIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::size_t Size() const { return size_; }
  // The slot of `ref`, or kNone. `ref` is not 0.
  std::uint32_t Find(std::uintptr_t ref) const;
  // The slot `ref` has; without one `slot` is entered for it and kNone
  // answered.
  std::uint32_t FindOrInsert(std::uintptr_t ref, std::uint32_t slot);
  // False when `ref` had no slot.
  bool Erase(std::uintptr_t ref);
  // Fetches the cache line `ref`'s look-up starts at.
  void Prefetch(std::uintptr_t ref) const {
    if (!table_.empty()) __builtin_prefetch(&table_[Home(ref)]);
  }
  // Drops every entry; the table is kept for the next ones.
  void Clear();
  // Room for `count` entries in all without growing; a new table's pages
  // are mapped on the runner's threads.
  void Reserve(std::size_t count, TaskRunner run = nullptr);

 private:
  struct Entry {
    std::uintptr_t Ref = 0;  // 0: free
    std::uint32_t Slot = 0;
  };
  std::size_t Home(std::uintptr_t ref) const {
    // Fibonacci hashing: entity addresses differ mostly in their middle bits.
    return static_cast<std::size_t>((std::uint64_t(ref) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow();
  void Rehash(std::size_t capacity, TaskRunner run = nullptr);

  std::vector<Entry> table_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace Vistra
