#pragma once
// An ordered sequence of slot numbers that knows where each slot stands.
// Slots live in blocks of a few hundred, each with room on both sides of
// its members, so that either end of a block grows or shrinks in place and
// a change inside it moves only its shorter side. The block lengths are
// summed in a Fenwick tree: the slot at an index and the index of a slot
// cost the logarithm of the block count, an edit at the front or back of a
// block a constant, one in its middle the shorter side.
#include <cstdint>
#include <span>
#include <vector>

namespace Tabrex {

class CSlotSequence {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  uint32_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  // The slot at index (< Size()).
  uint32_t At(uint32_t index) const;
  // The index of a slot, or kNone when the sequence does not hold it.
  uint32_t IndexOf(uint32_t slot) const;
  bool Contains(uint32_t slot) const { return slot < where_.size() && where_[slot].block != kNone; }

  // Puts a slot the sequence does not hold at index (<= Size()).
  void Insert(uint32_t index, uint32_t slot);
  void Append(uint32_t slot) { Insert(size_, slot); }
  // Takes the slot at index out and answers it.
  uint32_t EraseAt(uint32_t index);
  void EraseSlot(uint32_t slot);
  // Takes count slots from index out, in order, into gone.
  void EraseRange(uint32_t index, uint32_t count, std::vector<uint32_t>* gone);
  // The slot at index becomes slot; a slot held elsewhere too (as while
  // two are swapped) is then found here.
  void Replace(uint32_t index, uint32_t slot);
  // As EraseAt(from) then Insert(to, that slot).
  void Move(uint32_t from, uint32_t to);

  void Assign(std::span<const uint32_t> order);
  void Clear();
  std::vector<uint32_t> ToVector() const;

  // Calls f(slot) for the slots from index on, in order, while it answers
  // true.
  template <class F>
  void ForEachFrom(uint32_t index, F f) const {
    if (index >= size_) return;
    uint32_t rank = 0, offset = 0;
    Locate(index, &rank, &offset);
    for (; rank < order_.size(); ++rank, offset = 0) {
      const Block& b = pool_[order_[rank]];
      for (uint32_t i = b.lo + offset; i < b.hi; ++i)
        if (!f(b.buf[i])) return;
    }
  }

 private:
  static constexpr uint32_t kBlock = 512;            // length of blocks made at once
  static constexpr uint32_t kMaxBlock = 2 * kBlock;  // a longer block splits

  // The members are buf[lo, hi); the rest of buf is room.
  struct Block {
    std::vector<uint32_t> buf;
    uint32_t lo = 0;
    uint32_t hi = 0;
    uint32_t rank = 0;  // place in order_
    uint32_t Length() const { return hi - lo; }
  };
  struct Where {
    uint32_t block = kNone;  // in pool_
    uint32_t at = 0;         // in its block's buf
  };

  // The block rank and offset of index (< size_).
  void Locate(uint32_t index, uint32_t* rank, uint32_t* offset) const;
  // The count of slots in the blocks before rank.
  uint32_t CountBefore(uint32_t rank) const;
  void AddToLength(uint32_t rank, int by);
  void RebuildSums();
  uint32_t NewBlock(uint32_t rank);
  void FreeBlock(uint32_t id);
  void DropBlock(uint32_t rank);
  // Makes room for one more member at the front or back of a block.
  void MakeRoom(uint32_t id, bool front);
  void PutInBlock(uint32_t id, uint32_t offset, uint32_t slot);
  // Takes the slot at offset of the block at rank out and answers it.
  uint32_t TakeOut(uint32_t rank, uint32_t offset);
  // Moves the second half of a block to a new one after it.
  void Split(uint32_t rank);
  void Renumber(uint32_t id, uint32_t from, uint32_t to);
  void RankFrom(uint32_t rank);
  void Track(uint32_t slot);

  std::vector<Block> pool_;
  std::vector<uint32_t> freeBlocks_;
  std::vector<uint32_t> order_;  // pool ids, in sequence order
  std::vector<uint32_t> sums_;   // Fenwick tree of block lengths by rank, from 1
  uint32_t topBit_ = 0;          // the highest power of two <= order_.size()
  std::vector<Where> where_;     // by slot
  uint32_t size_ = 0;
};

}  // namespace Tabrex
