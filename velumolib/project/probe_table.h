#pragma once
// The moves shared by the vector set's open-addressed tables: linear
// probing in a table a power of two long (16 at least), a default entry
// free. An entry's home is taken from the top bits of its 32-bit hash, but
// for the lowest three, which are the hash's own: keys made to differ
// there alone (IDs or numbered codes that follow each other) sit side by
// side, so that a walk through them in order stays in the cache.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velumolib/rectification/parallel_tiles.h"

namespace VelumoLib::ProbeTable {

inline size_t Home(uint32_t hash, uint32_t shift) {
  return shift >= 32 ? 0 : ((hash >> shift) & ~size_t{7}) | (hash & 7);
}

// Grows the table to the least power of two (16 at least) that is
// capacity long, each entry at the first free place from its home; shift
// follows. A table as long already stays as it is.
template <class Entry, class HashOf, class IsFree>
void Grow(std::vector<Entry>& table, uint32_t& shift, size_t capacity, HashOf hashOf,
          IsFree isFree) {
  size_t size = 16;
  uint32_t bits = 28;
  while (size < capacity) {
    size *= 2;
    --bits;
  }
  if (size <= table.size()) return;
  std::vector<Entry> old;
  old.reserve(size);
  // A large table's fresh pages are zeroed on all cores, not one by one
  // here.
  TouchPagesOnAllCores(old.data(), size * sizeof(Entry));
  old.resize(size);
  old.swap(table);
  shift = bits;
  const size_t mask = size - 1;
  for (const Entry& e : old) {
    if (isFree(e)) continue;
    size_t at = Home(hashOf(e), shift);
    while (!isFree(table[at])) at = (at + 1) & mask;
    table[at] = e;
  }
}

// Frees the entry at `at` by backward shift: the entries after it that
// would be found no more move back, so that no probe meets a hole it must
// cross.
template <class Entry, class HashOf, class IsFree>
void Erase(std::vector<Entry>& table, uint32_t shift, size_t at, HashOf hashOf, IsFree isFree) {
  const size_t mask = table.size() - 1;
  for (size_t next = (at + 1) & mask; !isFree(table[next]); next = (next + 1) & mask) {
    const size_t home = Home(hashOf(table[next]), shift);
    const bool reachable = at <= next ? (at < home && home <= next) : (at < home || home <= next);
    if (reachable) continue;
    table[at] = table[next];
    at = next;
  }
  table[at] = Entry{};
}

}  // namespace VelumoLib::ProbeTable
