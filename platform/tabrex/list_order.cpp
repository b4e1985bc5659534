/*
 * Changes the order of slots while holding it as a bare count for as long as it reads 0, 1, 2 and
 * so on. Each change first tries to stay with the count, and otherwise calls Sequence(), which
 * writes the count out as a real sequence once and works on that from then on. Assign and Clear
 * can bring the order back to a count.
 */
#include "platform/tabrex/list_order.h"

#include <numeric>

namespace Tabrex {

CSlotSequence& CListOrder::Sequence() {
  if (!seq_) {
    // Filled completely before it is stored: if memory runs out, seq_ is still null and count_
    // still describes the order.
    auto seq = std::make_unique<CSlotSequence>();
    if (count_) {
      std::vector<uint32_t> all(count_);
      std::iota(all.begin(), all.end(), 0u);
      seq->Assign(all);
    }
    seq_ = std::move(seq);
    count_ = 0;
  }
  return *seq_;
}

void CListOrder::Insert(uint32_t index, uint32_t slot) {
  // Stays a count only if the next number in turn goes to the end: with count_ 3, Insert(3, 3)
  // gives 4, while Insert(3, 5) or Insert(0, 3) needs a sequence.
  if (!seq_ && index == count_ && slot == count_) {
    ++count_;
    return;
  }
  Sequence().Insert(index, slot);
}

void CListOrder::EraseRange(uint32_t index, uint32_t count, std::vector<uint32_t>* gone) {
  if (!seq_ && index + count == count_) {
    // The end goes: what stays is still counted.
    if (gone) {
      // Reserved first, so a failed allocation leaves both gone and the order as they were. With
      // count_ 10, EraseRange(7, 3) reports slots 7, 8 and 9 and leaves count_ 7.
      gone->reserve(gone->size() + count);
      for (uint32_t slot = index; slot < count_; ++slot) gone->push_back(slot);
    }
    count_ = index;
    return;
  }
  Sequence().EraseRange(index, count, gone);
}

void CListOrder::Replace(uint32_t index, uint32_t slot) {
  Sequence().Replace(index, slot);
}

void CListOrder::Move(uint32_t from, uint32_t to) {
  if (from == to) return;
  Sequence().Move(from, to);
}

void CListOrder::Assign(std::span<const uint32_t> order) {
  uint32_t n = 0;
  while (n < order.size() && order[n] == n) ++n;
  // The whole order is 0 to n - 1, so the count says it all and the sequence is freed. An empty
  // order ends here too.
  if (n == order.size()) {
    seq_.reset();
    count_ = n;
    return;
  }
  Sequence().Assign(order);
}

void CListOrder::Clear() {
  seq_.reset();
  count_ = 0;
}

std::vector<uint32_t> CListOrder::ToVector() const {
  if (seq_) return seq_->ToVector();
  std::vector<uint32_t> all(count_);
  std::iota(all.begin(), all.end(), 0u);
  return all;
}

}  // namespace Tabrex
