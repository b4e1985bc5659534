#include "platform/tabrex/slot_sequence.h"

#include <algorithm>

namespace Tabrex {

void CSlotSequence::KnowStartsTo(uint32_t rank) const {
  for (; clean_ <= rank && clean_ < order_.size(); ++clean_)
    starts_[clean_] =
        clean_ == 0
            ? 0
            : starts_[clean_ - 1] + static_cast<uint32_t>(pool_[order_[clean_ - 1]].members.size());
}

void CSlotSequence::Locate(uint32_t index, uint32_t* rank, uint32_t* offset) const {
  const uint32_t last = static_cast<uint32_t>(order_.size() - 1);
  KnowStartsTo(last);
  // Blocks are never empty: starts_ rises strictly.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), index);
  *rank = static_cast<uint32_t>(it - starts_.begin()) - 1;
  *offset = index - starts_[*rank];
}

uint32_t CSlotSequence::At(uint32_t index) const {
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  return pool_[order_[rank]].members[offset];
}

uint32_t CSlotSequence::IndexOf(uint32_t slot) const {
  if (!Contains(slot)) return kNone;
  const Where w = where_[slot];
  const uint32_t rank = pool_[w.block].rank;
  KnowStartsTo(rank);
  return starts_[rank] + w.offset;
}

void CSlotSequence::Renumber(uint32_t block, uint32_t from) {
  const std::vector<uint32_t>& members = pool_[block].members;
  for (uint32_t i = from; i < members.size(); ++i) where_[members[i]] = {block, i};
}

void CSlotSequence::RankFrom(uint32_t rank) {
  for (uint32_t r = rank; r < order_.size(); ++r) pool_[order_[r]].rank = r;
}

uint32_t CSlotSequence::NewBlock(uint32_t rank) {
  // Room first, so that a failed allocation leaves the order whole.
  order_.reserve(order_.size() + 1);
  starts_.reserve(order_.size() + 1);
  uint32_t id;
  if (!freeBlocks_.empty()) {
    id = freeBlocks_.back();
    freeBlocks_.pop_back();
  } else {
    pool_.emplace_back();
    id = static_cast<uint32_t>(pool_.size() - 1);
  }
  // Members grow as they come: most lists (a polyline's vertices) stay short.
  order_.insert(order_.begin() + rank, id);
  starts_.insert(starts_.begin() + rank, 0);
  RankFrom(rank);
  Dirty(rank);
  return id;
}

void CSlotSequence::DropBlock(uint32_t rank) {
  const uint32_t id = order_[rank];
  pool_[id].members.clear();
  pool_[id].members.shrink_to_fit();
  freeBlocks_.push_back(id);
  order_.erase(order_.begin() + rank);
  starts_.erase(starts_.begin() + rank);
  RankFrom(rank);
  Dirty(rank);
}

void CSlotSequence::Track(uint32_t slot) {
  if (slot >= where_.size()) where_.resize(std::max<size_t>(size_t{slot} + 1, where_.size() * 2));
}

void CSlotSequence::Insert(uint32_t index, uint32_t slot) {
  Track(slot);
  uint32_t rank, offset;
  if (order_.empty()) {
    rank = 0;
    offset = 0;
    NewBlock(0);
  } else if (index >= size_) {
    rank = static_cast<uint32_t>(order_.size() - 1);
    offset = static_cast<uint32_t>(pool_[order_[rank]].members.size());
    // Appends fill blocks to the full length instead of splitting them.
    if (offset >= kMaxBlock) {
      NewBlock(++rank);
      offset = 0;
    }
  } else {
    Locate(index, &rank, &offset);
  }
  const uint32_t id = order_[rank];
  std::vector<uint32_t>& members = pool_[id].members;
  members.insert(members.begin() + offset, slot);
  Renumber(id, offset);
  ++size_;
  Dirty(rank + 1);
  if (members.size() <= kMaxBlock) return;
  // The second half goes to a new block after this one.
  const uint32_t half = static_cast<uint32_t>(members.size() / 2);
  const uint32_t next = NewBlock(rank + 1);
  std::vector<uint32_t>& from = pool_[id].members;  // pool_ may have moved
  pool_[next].members.assign(from.begin() + half, from.end());
  from.resize(half);
  Renumber(next, 0);
}

uint32_t CSlotSequence::EraseAt(uint32_t index) {
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  const uint32_t id = order_[rank];
  std::vector<uint32_t>& members = pool_[id].members;
  const uint32_t slot = members[offset];
  members.erase(members.begin() + offset);
  where_[slot] = {};
  --size_;
  if (members.empty()) {
    DropBlock(rank);
  } else {
    Renumber(id, offset);
    Dirty(rank + 1);
  }
  return slot;
}

void CSlotSequence::EraseSlot(uint32_t slot) {
  const uint32_t index = IndexOf(slot);
  if (index != kNone) EraseAt(index);
}

void CSlotSequence::EraseRange(uint32_t index, uint32_t count, std::vector<uint32_t>* gone) {
  if (count == 0) return;
  // A long run is cheaper cut out of the whole.
  if (count > kBlock) {
    std::vector<uint32_t> all = ToVector();
    const auto first = all.begin() + index;
    if (gone) gone->insert(gone->end(), first, first + count);
    for (auto it = first; it != first + count; ++it) where_[*it] = {};
    all.erase(first, first + count);
    Assign(all);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t slot = EraseAt(index);
    if (gone) gone->push_back(slot);
  }
}

void CSlotSequence::Replace(uint32_t index, uint32_t slot) {
  Track(slot);
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  const uint32_t id = order_[rank];
  uint32_t& at = pool_[id].members[offset];
  if (where_[at].block == id && where_[at].offset == offset) where_[at] = {};
  at = slot;
  where_[slot] = {id, offset};
}

void CSlotSequence::Move(uint32_t from, uint32_t to) {
  if (from == to) return;
  const uint32_t slot = EraseAt(from);
  Insert(to, slot);
}

void CSlotSequence::Assign(std::span<const uint32_t> order) {
  Clear();
  uint32_t most = 0;
  for (uint32_t s : order) most = std::max(most, s);
  if (!order.empty()) Track(most);
  for (size_t at = 0; at < order.size(); at += kBlock) {
    const uint32_t id = NewBlock(static_cast<uint32_t>(order_.size()));
    const size_t end = std::min(order.size(), at + kBlock);
    pool_[id].members.assign(order.begin() + at, order.begin() + end);
    Renumber(id, 0);
  }
  size_ = static_cast<uint32_t>(order.size());
  clean_ = 0;
}

void CSlotSequence::Clear() {
  for (uint32_t id : order_)
    for (uint32_t s : pool_[id].members) where_[s] = {};
  pool_.clear();
  freeBlocks_.clear();
  order_.clear();
  starts_.clear();
  clean_ = 0;
  size_ = 0;
}

std::vector<uint32_t> CSlotSequence::ToVector() const {
  std::vector<uint32_t> out;
  out.reserve(size_);
  for (uint32_t id : order_)
    out.insert(out.end(), pool_[id].members.begin(), pool_[id].members.end());
  return out;
}

}  // namespace Tabrex
