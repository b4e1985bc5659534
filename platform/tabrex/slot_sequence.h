#pragma once
// An ordered sequence of slot numbers that knows where each slot stands.
// Slots live in blocks of a few hundred; a block knows its first index
// lazily. Inserting, erasing or moving anywhere, the slot at an index and
// the index of a slot each cost a block's length plus the blocks touched,
// so long runs of edits in the middle of a large list stay near linear.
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
      const std::vector<uint32_t>& members = pool_[order_[rank]].members;
      for (uint32_t i = offset; i < members.size(); ++i)
        if (!f(members[i])) return;
    }
  }

 private:
  static constexpr uint32_t kBlock = 512;            // length of blocks made at once
  static constexpr uint32_t kMaxBlock = 2 * kBlock;  // a longer block splits

  struct Block {
    std::vector<uint32_t> members;
    uint32_t rank = 0;  // place in order_
  };
  struct Where {
    uint32_t block = kNone;  // in pool_
    uint32_t offset = 0;
  };

  // The block rank and offset of index (< size_).
  void Locate(uint32_t index, uint32_t* rank, uint32_t* offset) const;
  // Makes starts_ right up to rank.
  void KnowStartsTo(uint32_t rank) const;
  void Dirty(uint32_t rank) {
    if (rank < clean_) clean_ = rank;
  }
  uint32_t NewBlock(uint32_t rank);
  void DropBlock(uint32_t rank);
  void Renumber(uint32_t block, uint32_t from);
  void RankFrom(uint32_t rank);
  void Track(uint32_t slot);

  std::vector<Block> pool_;
  std::vector<uint32_t> freeBlocks_;
  std::vector<uint32_t> order_;           // pool ids, in sequence order
  mutable std::vector<uint32_t> starts_;  // first index of each ranked block
  mutable uint32_t clean_ = 0;            // starts_[0, clean_) are right
  std::vector<Where> where_;              // by slot
  uint32_t size_ = 0;
};

}  // namespace Tabrex
