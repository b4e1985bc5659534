#pragma once
// The order of a list's slots. A list only ever appended to holds slots
// 0, 1, 2, ... in that order: it is kept as a count alone, with no memory
// of its own. The first change of another kind (an insert before the end, a
// slot reused out of turn, a removal inside, a swap) moves it into a slot
// sequence, which it then keeps.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/tabrex/slot_sequence.h"

namespace Tabrex {

class CListOrder {
 public:
  static constexpr uint32_t kNone = CSlotSequence::kNone;

  uint32_t Size() const { return seq_ ? seq_->Size() : count_; }
  // True while the order is slots 0 .. Size()-1 held as a count.
  bool Counted() const { return !seq_; }

  uint32_t At(uint32_t index) const { return seq_ ? seq_->At(index) : index; }
  uint32_t IndexOf(uint32_t slot) const {
    if (seq_) return seq_->IndexOf(slot);
    return slot < count_ ? slot : kNone;
  }

  // As CSlotSequence. Throws std::bad_alloc with the order unchanged.
  void Insert(uint32_t index, uint32_t slot);
  void EraseRange(uint32_t index, uint32_t count, std::vector<uint32_t>* gone);
  void Replace(uint32_t index, uint32_t slot);
  void Move(uint32_t from, uint32_t to);
  void Assign(std::span<const uint32_t> order);
  void Clear();
  std::vector<uint32_t> ToVector() const;

  template <class F>
  void ForEachFrom(uint32_t index, F f) const {
    if (seq_) return seq_->ForEachFrom(index, f);
    for (uint32_t i = index; i < count_; ++i)
      if (!f(i)) return;
  }

 private:
  // The sequence, made from the count on first need.
  CSlotSequence& Sequence();

  uint32_t count_ = 0;  // while counted
  std::unique_ptr<CSlotSequence> seq_;
};

}  // namespace Tabrex
