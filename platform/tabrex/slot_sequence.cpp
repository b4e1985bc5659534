/*
 * Keeps an ordered list of slot numbers with lookups both ways. order_ lists pool_ ids in sequence
 * order and each block stores its rank in return, while where_ maps a slot to a pool id and a
 * position in that block's buf. Pool ids stay put when blocks are inserted or dropped, so only
 * ranks need redoing then. An index is resolved by Locate through the Fenwick sums, a slot through
 * where_. An edit has to leave where_, the ranks, sums_ and size_ in step and no empty block
 * behind, because the lookups rely on that.
 */
#include "platform/tabrex/slot_sequence.h"

#include <algorithm>
#include <new>

namespace Tabrex {

// Clearing the lowest set bit steps to the range before: for rank 6 it adds sums_[6] (ranks 4 and
// 5) and sums_[4] (ranks 0 to 3).
uint32_t CSlotSequence::CountBefore(uint32_t rank) const {
  uint32_t sum = 0;
  for (uint32_t i = rank; i > 0; i &= i - 1) sum += sums_[i];
  return sum;
}

// Adding the lowest set bit climbs to the wider ranges that include this rank: with 8 blocks, rank
// 2 touches entries 3, 4 and 8. A negative by wraps when cast, and the unsigned addition then
// subtracts.
void CSlotSequence::AddToLength(uint32_t rank, int by) {
  const uint32_t n = static_cast<uint32_t>(order_.size());
  for (uint32_t i = rank + 1; i <= n; i += i & (0u - i)) sums_[i] += static_cast<uint32_t>(by);
}

// Linear in the block count: an entry is complete when the loop reaches it and is passed on once,
// to the next wider range.
void CSlotSequence::RebuildSums() {
  const uint32_t n = static_cast<uint32_t>(order_.size());
  sums_.assign(size_t{n} + 1, 0);  // capacity is reserved before order_ grows
  for (uint32_t i = 1; i <= n; ++i) {
    sums_[i] += pool_[order_[i - 1]].Length();
    const uint32_t up = i + (i & (0u - i));
    if (up <= n) sums_[up] += sums_[i];
  }
  topBit_ = 0;
  // __builtin_clz is undefined for 0, hence the test. Six blocks give 4.
  if (n) topBit_ = 1u << (31 - __builtin_clz(n));
}

// Needs index < size_ and so at least one block. The last and first blocks are tried before the
// tree, which keeps work at either end constant. For lengths 512, 512, 300, 400 and index 1100,
// entry 4 (1724) is too much, entry 2 (1024) fits and leaves 76, entry 3 (300) is too much: rank
// 2, offset 76.
void CSlotSequence::Locate(uint32_t index, uint32_t* rank, uint32_t* offset) const {
  const uint32_t last = static_cast<uint32_t>(order_.size() - 1);
  const uint32_t lastStart = size_ - pool_[order_[last]].Length();
  if (index >= lastStart) {
    *rank = last;
    *offset = index - lastStart;
    return;
  }
  if (index < pool_[order_[0]].Length()) {
    *rank = 0;
    *offset = index;
    return;
  }
  // The most blocks whose lengths add up to no more than index: blocks are
  // never empty, so the next one holds it.
  uint32_t pos = 0, left = index;
  for (uint32_t step = topBit_; step; step >>= 1) {
    const uint32_t next = pos + step;
    if (next <= order_.size() && sums_[next] <= left) {
      pos = next;
      left -= sums_[next];
    }
  }
  *rank = pos;
  *offset = left;
}

uint32_t CSlotSequence::At(uint32_t index) const {
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  const Block& b = pool_[order_[rank]];
  return b.buf[b.lo + offset];
}

// The end blocks are answered without the tree, the last one by counting back from size_.
uint32_t CSlotSequence::IndexOf(uint32_t slot) const {
  if (!Contains(slot)) return kNone;
  const Where w = where_[slot];
  const Block& b = pool_[w.block];
  const uint32_t offset = w.at - b.lo;
  if (b.rank == 0) return offset;
  if (b.rank + 1 == order_.size()) return size_ - b.Length() + offset;
  return CountBefore(b.rank) + offset;
}

// from and to are positions in buf, not offsets from lo. Needed after members shift, or where_
// would point at their old places.
void CSlotSequence::Renumber(uint32_t id, uint32_t from, uint32_t to) {
  const std::vector<uint32_t>& buf = pool_[id].buf;
  for (uint32_t i = from; i < to; ++i) where_[buf[i]] = {id, i};
}

void CSlotSequence::RankFrom(uint32_t rank) {
  for (uint32_t r = rank; r < order_.size(); ++r) pool_[order_[r]].rank = r;
}

uint32_t CSlotSequence::NewBlock(uint32_t rank) {
  // Room first, so that a failed allocation leaves the order whole and
  // dropping a block never allocates.
  order_.reserve(order_.size() + 1);
  sums_.reserve(order_.size() + 2);
  freeBlocks_.reserve(pool_.size() + 1);
  std::vector<uint32_t> buf(8);
  uint32_t id;
  // A reused id still has the rank of its former place; RankFrom below sets it anew.
  if (!freeBlocks_.empty()) {
    id = freeBlocks_.back();
    freeBlocks_.pop_back();
  } else {
    pool_.emplace_back();
    id = static_cast<uint32_t>(pool_.size() - 1);
  }
  // Members grow as they come: most lists (a polyline's vertices) stay short.
  pool_[id].buf.swap(buf);
  pool_[id].lo = pool_[id].hi = 0;
  order_.insert(order_.begin() + rank, id);
  RankFrom(rank);
  RebuildSums();
  return id;
}

// Releases the members' storage and the id only. The caller still has to take the id out of order_
// and redo ranks and sums.
void CSlotSequence::FreeBlock(uint32_t id) {
  Block& b = pool_[id];
  b.buf.clear();
  b.buf.shrink_to_fit();
  b.lo = b.hi = 0;
  freeBlocks_.push_back(id);
}

void CSlotSequence::DropBlock(uint32_t rank) {
  FreeBlock(order_[rank]);
  order_.erase(order_.begin() + rank);
  RankFrom(rank);
  RebuildSums();
}

// where_ is indexed by slot number, so its size follows the largest slot, not the count. Doubling
// keeps rising slots cheap: at size 100, slot 100 grows it to 200, the new entries holding kNone.
void CSlotSequence::Track(uint32_t slot) {
  if (slot >= where_.size()) where_.resize(std::max<size_t>(size_t{slot} + 1, where_.size() * 2));
}

void CSlotSequence::MakeRoom(uint32_t id, bool front) {
  Block& b = pool_[id];
  const uint32_t n = b.Length();
  const uint32_t cap = static_cast<uint32_t>(b.buf.size());
  const uint32_t spare = cap - n;
  // With 6 members at the front of a buf of 12, spare is 6 against a threshold of 5, and they move
  // to [3, 9). The threshold leaves about a quarter of the length free on both sides, so the next
  // shift is many inserts away.
  if (spare >= n / 2 + 2) {
    // Enough room, all on the other side: share it out evenly.
    const uint32_t lo = spare / 2;
    // The ranges may overlap, so the copy direction follows the direction of the move.
    if (lo < b.lo)
      std::copy(b.buf.begin() + b.lo, b.buf.begin() + b.hi, b.buf.begin() + lo);
    else
      std::copy_backward(b.buf.begin() + b.lo, b.buf.begin() + b.hi, b.buf.begin() + lo + n);
    b.lo = lo;
    b.hi = lo + n;
    Renumber(id, b.lo, b.hi);
    return;
  }
  // Twice the length or more: the new room goes where it is wanted, so that
  // the members keep their places when the back grows.
  const uint32_t grown = std::max<uint32_t>(8, 2 * n + 4);
  std::vector<uint32_t> buf(grown);
  // At the front the room behind is kept and the rest goes before: 10 members in [0, 10) of 12
  // give grown 24 and lo 24 - 2 - 10 = 12.
  const uint32_t lo = front ? grown - (cap - b.hi) - n : b.lo;
  std::copy(b.buf.begin() + b.lo, b.buf.begin() + b.hi, buf.begin() + lo);
  b.buf.swap(buf);
  const bool moved = lo != b.lo;
  b.lo = lo;
  b.hi = lo + n;
  if (moved) Renumber(id, b.lo, b.hi);
}

void CSlotSequence::PutInBlock(uint32_t id, uint32_t offset, uint32_t slot) {
  // The shorter side moves aside.
  const bool front = offset < pool_[id].Length() - offset;
  if (front ? pool_[id].lo == 0 : pool_[id].hi == pool_[id].buf.size()) MakeRoom(id, front);
  Block& b = pool_[id];
  // Taken only after MakeRoom, which may have replaced buf.
  const auto at = b.buf.begin() + b.lo + offset;
  if (front) {
    // With lo 3 and offset 2, members 3 and 4 move to 2 and 3, lo becomes 2 and the slot lands at
    // 4.
    std::copy(b.buf.begin() + b.lo, at, b.buf.begin() + b.lo - 1);
    --b.lo;
    b.buf[b.lo + offset] = slot;
    Renumber(id, b.lo, b.lo + offset + 1);
  } else {
    std::copy_backward(at, b.buf.begin() + b.hi, b.buf.begin() + b.hi + 1);
    *at = slot;
    ++b.hi;
    Renumber(id, b.lo + offset, b.hi);
  }
}

uint32_t CSlotSequence::TakeOut(uint32_t rank, uint32_t offset) {
  const uint32_t id = order_[rank];
  Block& b = pool_[id];
  const uint32_t at = b.lo + offset;
  const uint32_t slot = b.buf[at];
  where_[slot] = {};
  --size_;
  // A block about to become empty goes at once. DropBlock rebuilds the sums, so AddToLength is not
  // called on this path.
  if (b.Length() == 1) {
    DropBlock(rank);
    return slot;
  }
  if (offset < b.Length() - 1 - offset) {
    std::copy_backward(b.buf.begin() + b.lo, b.buf.begin() + at, b.buf.begin() + at + 1);
    ++b.lo;
    Renumber(id, b.lo, at + 1);
  } else {
    std::copy(b.buf.begin() + at + 1, b.buf.begin() + b.hi, b.buf.begin() + at);
    --b.hi;
    Renumber(id, at, b.hi);
  }
  AddToLength(rank, -1);
  return slot;
}

void CSlotSequence::Split(uint32_t rank) {
  const uint32_t id = order_[rank];
  const uint32_t half = pool_[id].Length() / 2, moving = pool_[id].Length() - half;
  try {
    // The second half goes to a new block after this one, with room.
    std::vector<uint32_t> buf(moving + moving / 2);
    // NewBlock may grow pool_ and move its blocks, so the references are taken after it. At 1025
    // members, 512 stay and 513 move.
    const uint32_t next = NewBlock(rank + 1);
    Block& from = pool_[id];
    Block& to = pool_[next];
    std::copy(from.buf.begin() + from.lo + half, from.buf.begin() + from.hi, buf.begin());
    to.buf.swap(buf);
    to.hi = moving;
    from.hi = from.lo + half;
    Renumber(next, 0, moving);
    // NewBlock summed the lengths before the members moved.
    RebuildSums();
  } catch (const std::bad_alloc&) {
    // Short of memory the block stays long: it works all the same.
  }
}

// Track comes first so that where_ can be written for the slot. An index past the end appends.
// size_ and the sums change only once the slot is in place.
void CSlotSequence::Insert(uint32_t index, uint32_t slot) {
  Track(slot);
  uint32_t rank = 0, offset = 0;
  if (order_.empty()) {
    NewBlock(0);
  } else if (index >= size_) {
    rank = static_cast<uint32_t>(order_.size() - 1);
    const uint32_t id = order_[rank];
    Block& b = pool_[id];
    offset = b.Length();
    if (offset < kMaxBlock && b.hi < b.buf.size()) {
      // The common append: into the room behind the last block.
      b.buf[b.hi] = slot;
      where_[slot] = {id, b.hi};
      ++b.hi;
      ++size_;
      AddToLength(rank, 1);
      return;
    }
    // Appends fill blocks to the full length instead of splitting them.
    if (offset >= kMaxBlock) {
      NewBlock(++rank);
      offset = 0;
    }
  } else {
    Locate(index, &rank, &offset);
  }
  try {
    PutInBlock(order_[rank], offset, slot);
  } catch (...) {
    // Only a new block is empty: it goes again.
    if (pool_[order_[rank]].Length() == 0) DropBlock(rank);
    throw;
  }
  ++size_;
  AddToLength(rank, 1);
  if (pool_[order_[rank]].Length() > kMaxBlock) Split(rank);
}

uint32_t CSlotSequence::EraseAt(uint32_t index) {
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  return TakeOut(rank, offset);
}

// Needs no Locate: where_ and the block's rank give the place directly. A slot not held is
// ignored.
void CSlotSequence::EraseSlot(uint32_t slot) {
  if (!Contains(slot)) return;
  const Where w = where_[slot];
  const Block& b = pool_[w.block];
  TakeOut(b.rank, w.at - b.lo);
}

// The range must lie within the sequence. Room in gone is reserved first, so the walk does not
// stop halfway for want of it.
void CSlotSequence::EraseRange(uint32_t index, uint32_t count, std::vector<uint32_t>* gone) {
  if (count == 0) return;
  if (gone) gone->reserve(gone->size() + count);
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  const uint32_t firstRank = rank;
  bool dropped = false;
  for (uint32_t left = count; left > 0; ++rank, offset = 0) {
    const uint32_t id = order_[rank];
    Block& b = pool_[id];
    const uint32_t n = b.Length();
    const uint32_t take = std::min(left, n - offset);
    const auto first = b.buf.begin() + b.lo + offset;
    if (gone) gone->insert(gone->end(), first, first + take);
    for (auto it = first; it != first + take; ++it) where_[*it] = {};
    left -= take;
    if (take == n) {
      // Whole blocks go at once, after the walk.
      FreeBlock(id);
      // The mark keeps later ranks in place while the walk goes on; it has to be gone before any
      // lookup.
      order_[rank] = kNone;
      dropped = true;
      continue;
    }
    // The shorter side closes the gap.
    if (offset < n - offset - take) {
      std::copy_backward(b.buf.begin() + b.lo, first, first + take);
      b.lo += take;
      Renumber(id, b.lo, b.lo + offset);
    } else {
      std::copy(first + take, b.buf.begin() + b.hi, first);
      b.hi -= take;
      Renumber(id, b.lo + offset, b.hi);
    }
    // Once a block is dropped the sums are rebuilt at the end, so single updates would be wasted.
    if (!dropped) AddToLength(rank, -static_cast<int>(take));
  }
  size_ -= count;
  if (!dropped) return;
  order_.erase(std::remove(order_.begin() + firstRank, order_.end(), kNone), order_.end());
  RankFrom(firstRank);
  RebuildSums();
}

void CSlotSequence::Replace(uint32_t index, uint32_t slot) {
  Track(slot);
  uint32_t rank = 0, offset = 0;
  Locate(index, &rank, &offset);
  const uint32_t id = order_[rank];
  const uint32_t pos = pool_[id].lo + offset;
  uint32_t& at = pool_[id].buf[pos];
  // While A and B are swapped, the first Replace points B here; the second finds B's record
  // pointing elsewhere and must leave it.
  if (where_[at].block == id && where_[at].at == pos) where_[at] = {};
  at = slot;
  where_[slot] = {id, pos};
}

// to counts in the sequence after the removal: moving 0 to 2 in a, b, c gives b, c, a.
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
  // Rounded up: 1300 slots make blocks of 512, 512 and 276. They are filled without spare room, so
  // the first insert into one goes through MakeRoom.
  const size_t blocks = (order.size() + kBlock - 1) / kBlock;
  order_.reserve(blocks);
  sums_.reserve(blocks + 1);
  freeBlocks_.reserve(blocks);
  for (size_t at = 0; at < order.size(); at += kBlock) {
    const size_t end = std::min(order.size(), at + kBlock);
    pool_.emplace_back();
    const uint32_t id = static_cast<uint32_t>(pool_.size() - 1);
    Block& b = pool_[id];
    b.buf.assign(order.begin() + at, order.begin() + end);
    b.hi = static_cast<uint32_t>(end - at);
    b.rank = static_cast<uint32_t>(order_.size());
    order_.push_back(id);
    Renumber(id, 0, b.hi);
  }
  size_ = static_cast<uint32_t>(order.size());
  RebuildSums();
}

// Resets only the members' entries, not all of where_, and must do so while pool_ and order_ still
// exist.
void CSlotSequence::Clear() {
  for (uint32_t id : order_) {
    const Block& b = pool_[id];
    for (uint32_t i = b.lo; i < b.hi; ++i) where_[b.buf[i]] = {};
  }
  pool_.clear();
  freeBlocks_.clear();
  order_.clear();
  sums_.clear();
  topBit_ = 0;
  size_ = 0;
}

std::vector<uint32_t> CSlotSequence::ToVector() const {
  std::vector<uint32_t> out;
  out.reserve(size_);
  for (uint32_t id : order_) {
    const Block& b = pool_[id];
    out.insert(out.end(), b.buf.begin() + b.lo, b.buf.begin() + b.hi);
  }
  return out;
}

}  // namespace Tabrex
