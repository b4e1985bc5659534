#pragma once
// The slots of a vector set by unique ID. Nearly every ID names one slot:
// those sit in one open-addressed table (no allocation per entry, cleared
// and freed in one piece); the rare further slots of a shared ID are kept
// aside.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "velumolib/project/probe_table.h"

namespace VelumoLib {

class UniqueIdIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  // The slots of one ID: first, then the others in no order.
  struct Group {
    uint32_t first = kNone;
    std::span<const uint32_t> more;
  };

  void Add(uint32_t id, uint32_t slot);
  // Removes slot from id's slots, if it is there.
  void Remove(uint32_t id, uint32_t slot);
  // first is kNone when the ID has no slot.
  Group Find(uint32_t id) const;
  // Room for count IDs without growing.
  void Reserve(size_t count);
  void Clear();
  size_t size() const { return size_; }

  // Calls f(id) once for each ID held.
  template <class F>
  void ForEachId(F f) const {
    for (const Entry& e : table_)
      if (e.slot != kNone) f(e.id);
  }

  struct Entry {
    uint32_t id = 0;
    uint32_t slot = kNone;  // kNone: free
  };
  // Eight IDs in a row share a home's upper bits.
  static uint32_t Hash(uint32_t id) { return ((id >> 3) * 0x9E3779B9u & ~7u) | (id & 7); }

 private:
  size_t Home(uint32_t id) const { return ProbeTable::Home(Hash(id), shift_); }
  // The entry of id, else the free entry where it would go.
  size_t Probe(uint32_t id) const;
  void Grow(size_t capacity);
  void Erase(size_t at);

  std::vector<Entry> table_;  // a power of two long, at most half full
  uint32_t shift_ = 32;
  size_t size_ = 0;
  std::unordered_map<uint32_t, std::vector<uint32_t>> more_;
};

}  // namespace VelumoLib
