#include "velumolib/project/unique_id_index.h"

#include <algorithm>

namespace VelumoLib {

size_t UniqueIdIndex::Probe(uint32_t id) const {
  const size_t mask = table_.size() - 1;
  size_t at = Home(id);
  while (table_[at].slot != kNone && table_[at].id != id) at = (at + 1) & mask;
  return at;
}

void UniqueIdIndex::Grow(size_t capacity) {
  size_t size = 16;
  uint32_t shift = 28;
  while (size < capacity) {
    size *= 2;
    --shift;
  }
  if (size <= table_.size()) return;
  std::vector<Entry> old(size);
  old.swap(table_);
  shift_ = shift;
  for (const Entry& e : old)
    if (e.slot != kNone) table_[Probe(e.id)] = e;
}

void UniqueIdIndex::Reserve(size_t count) {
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

// Backward-shift deletion: the entries after the freed one that would be
// found no more move back, so that no probe meets a hole it must cross.
void UniqueIdIndex::Erase(size_t at) {
  const size_t mask = table_.size() - 1;
  for (size_t next = (at + 1) & mask; table_[next].slot != kNone; next = (next + 1) & mask) {
    const size_t home = Home(table_[next].id);
    const bool reachable = at <= next ? (at < home && home <= next) : (at < home || home <= next);
    if (reachable) continue;
    table_[at] = table_[next];
    at = next;
  }
  table_[at] = Entry{};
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
    e.slot = extra->second.back();
    extra->second.pop_back();
  } else if (extra != more_.end()) {
    std::vector<uint32_t>& slots = extra->second;
    slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
  }
  if (extra != more_.end() && extra->second.empty()) more_.erase(extra);
}

UniqueIdIndex::Group UniqueIdIndex::Find(uint32_t id) const {
  if (size_ == 0) return {};
  const Entry& e = table_[Probe(id)];
  if (e.slot == kNone) return {};
  if (more_.empty()) return {e.slot, {}};
  auto extra = more_.find(id);
  if (extra == more_.end()) return {e.slot, {}};
  return {e.slot, extra->second};
}

void UniqueIdIndex::Clear() {
  table_ = {};
  shift_ = 32;
  size_ = 0;
  more_.clear();
}

}  // namespace VelumoLib
