/*
 * Maps an ID to its slots by open addressing with linear probing. One slot of an ID sits in
 * table_, and more_ has a list for the ID only while it has further ones. Add grows the table
 * before it probes, and Remove and Find return early on an empty index, because Probe needs a
 * table with a free entry to stop at.
 */
#include "velumolib/project/unique_id_index.h"

#include <algorithm>

#include "velumolib/project/probe_table.h"

namespace VelumoLib {

size_t UniqueIdIndex::Probe(uint32_t id) const {
  const size_t mask = table_.size() - 1;
  size_t at = Home(id);
  while (table_[at].slot != kNone && table_[at].id != id) at = (at + 1) & mask;
  return at;
}

namespace {
uint32_t HashOf(const UniqueIdIndex::Entry& e) {
  return UniqueIdIndex::Hash(e.id);
}
// The slot marks a free entry, since 0 can be a real ID.
bool IsFree(const UniqueIdIndex::Entry& e) {
  return e.slot == UniqueIdIndex::kNone;
}
}  // namespace

void UniqueIdIndex::Grow(size_t capacity) {
  ProbeTable::Grow(table_, shift_, capacity, HashOf, IsFree);
}

void UniqueIdIndex::Reserve(size_t count) {
  // 100 IDs ask for 200 entries, which keeps the table at most half full.
  Grow(2 * count);
}

void UniqueIdIndex::Add(uint32_t id, uint32_t slot) {
  if (2 * (size_ + 1) > table_.size()) Grow(2 * (size_ + 1));
  Entry& e = table_[Probe(id)];
  if (e.slot == kNone) {
    e = {id, slot};
    ++size_;
  } else {
    more_[id].push_back(slot);
  }
}

void UniqueIdIndex::Erase(size_t at) {
  // Probe stops at the first free entry, so no ID may be left stored beyond a hole in its run.
  ProbeTable::Erase(table_, shift_, at, HashOf, IsFree);
  --size_;
}

void UniqueIdIndex::Remove(uint32_t id, uint32_t slot) {
  if (size_ == 0) return;
  const size_t at = Probe(id);
  Entry& e = table_[at];
  if (e.slot == kNone) return;
  auto extra = more_.find(id);
  if (e.slot == slot) {
    if (extra == more_.end()) return Erase(at);
    // With slots 1, 2 and 3 under one ID, removing 1 moves 3 into the table and leaves 2 in more_.
    e.slot = extra->second.back();
    extra->second.pop_back();
  } else if (extra != more_.end()) {
    std::vector<uint32_t>& slots = extra->second;
    slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
  }
  // An emptied list must go, as back() above relies on finding a slot.
  if (extra != more_.end() && extra->second.empty()) more_.erase(extra);
}

UniqueIdIndex::Group UniqueIdIndex::Find(uint32_t id) const {
  if (size_ == 0) return {};
  const Entry& e = table_[Probe(id)];
  if (e.slot == kNone) return {};
  if (more_.empty()) return {e.slot, {}};
  auto extra = more_.find(id);
  if (extra == more_.end()) return {e.slot, {}};
  // The span views the list in more_, so it holds only until this ID's slots change.
  return {e.slot, extra->second};
}

void UniqueIdIndex::Clear() {
  table_ = {};
  shift_ = 32;
  size_ = 0;
  more_.clear();
}

}  // namespace VelumoLib
