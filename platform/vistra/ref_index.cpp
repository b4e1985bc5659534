/*
 * Maps references to slots in one open-addressed table with linear probing, where Ref 0 marks a
 * free entry and so cannot be a key. Capacity starts at 16 and only doubles, which lets mask_ wrap
 * the probes, and staying at most half full guarantees that each probe meets a free entry.
 */
#include "platform/vistra/ref_index.h"

#include <algorithm>

namespace Vistra {

std::uint32_t TRefIndex::Find(std::uintptr_t ref) const {
  // Also covers a table that has no storage yet.
  if (size_ == 0) return kNone;
  for (std::size_t i = Home(ref);; i = (i + 1) & mask_) {
    const Entry& e = table_[i];
    if (e.Ref == ref) return e.Slot;
    if (e.Ref == 0) return kNone;
  }
}

// Returns the slot already stored, leaving it unchanged, or kNone when the pair was added.
std::uint32_t TRefIndex::FindOrInsert(std::uintptr_t ref, std::uint32_t slot) {
  // At most half full: probes stay short.
  if (2 * (size_ + 1) > table_.size()) Grow();
  for (std::size_t i = Home(ref);; i = (i + 1) & mask_) {
    Entry& e = table_[i];
    if (e.Ref == ref) return e.Slot;
    if (e.Ref == 0) {
      e = {ref, slot};
      ++size_;
      return kNone;
    }
  }
}

bool TRefIndex::Erase(std::uintptr_t ref) {
  if (size_ == 0) return false;
  std::size_t i = Home(ref);
  for (;; i = (i + 1) & mask_) {
    if (table_[i].Ref == ref) break;
    if (table_[i].Ref == 0) return false;
  }
  // Later entries of the run move back into the hole when their home lies
  // at or before it, so that every entry stays reachable from its home.
  for (std::size_t j = (i + 1) & mask_; table_[j].Ref != 0; j = (j + 1) & mask_) {
    const std::size_t home = Home(table_[j].Ref);
    // With the hole at 3 and an entry at 5, home 3 gives 2 >= 2 and it moves; home 4 gives 1 >= 2
    // and it stays.
    if (((j - home) & mask_) >= ((j - i) & mask_)) {
      table_[i] = table_[j];
      i = j;
    }
  }
  table_[i] = Entry{};
  --size_;
  return true;
}

void TRefIndex::Clear() {
  if (size_ != 0) std::fill(table_.begin(), table_.end(), Entry{});
  size_ = 0;
}

void TRefIndex::Reserve(std::size_t count, TaskRunner run) {
  std::size_t capacity = std::max<std::size_t>(16, table_.size());
  while (capacity < 2 * count) capacity *= 2;
  if (capacity > table_.size()) Rehash(capacity, run);
}

void TRefIndex::Grow() {
  Rehash(std::max<std::size_t>(16, table_.size() * 2));
}

void TRefIndex::Rehash(std::size_t capacity, TaskRunner run) {
  std::vector<Entry> old = std::move(table_);
  table_ = {};
  table_.reserve(capacity);
  char* room = reinterpret_cast<char*>(table_.data());
  // Must come between reserve and assign, while the storage holds no objects.
  MapPages(room, room + capacity * sizeof(Entry), run);
  table_.assign(capacity, Entry{});
  mask_ = capacity - 1;
  shift_ = 64;
  // Ends at 64 minus log2 of the capacity, 60 for 16 entries.
  for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
  const std::size_t count = size_;
  // FindOrInsert counts the entries again as they are placed anew.
  size_ = 0;
  if (count != 0)
    for (const Entry& e : old)
      if (e.Ref != 0) FindOrInsert(e.Ref, e.Slot);
}

}  // namespace Vistra
