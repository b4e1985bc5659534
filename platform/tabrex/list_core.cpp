#include "platform/tabrex/list_core.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace Tabrex::detail {
namespace {

// Shared by every list so that no two nodes ever get the same handle.
uint32_t NextGeneration() {
  static std::atomic<uint32_t> counter{0};
  uint32_t g;
  do g = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  while (g == 0);
  return g;
}

}  // namespace

uint32_t CListCore::Resolve(uintptr_t handle) const {
  const uint64_t h = handle;
  const uint32_t low = static_cast<uint32_t>(h);
  if (low == 0 || low > slots_.size()) return kNoSlot;
  const uint32_t slot = low - 1;
  const Slot& s = slots_[slot];
  return s.live && s.gen == static_cast<uint32_t>(h >> 32) ? slot : kNoSlot;
}

uint32_t CListCore::IndexOf(uint32_t slot) {
  uint32_t index = slots_[slot].index;
  if (index < order_.size() && order_[index] == slot) return index;
  for (uint32_t i = dirtyFrom_; i < order_.size(); ++i) slots_[order_[i]].index = i;
  dirtyFrom_ = Count();
  return slots_[slot].index;
}

uint32_t CListCore::Insert(uint32_t index) {
  // Slot numbers and positions must fit 32 bits with room for kNoSlot.
  if (order_.size() >= kNoSlot - 1) throw std::bad_alloc();
  // Room first, growing geometrically, so the insert below cannot throw.
  if (order_.size() == order_.capacity()) order_.reserve(std::max<size_t>(16, 2 * order_.size()));
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kNoSlot - 1) throw std::bad_alloc();
    slots_.emplace_back();
    slot = static_cast<uint32_t>(slots_.size() - 1);
  }
  slots_[slot] = Slot{NextGeneration(), index, true};
  if (index < order_.size()) Touched(index + 1);
  order_.insert(order_.begin() + index, slot);  // cannot throw: room reserved
  return slot;
}

void CListCore::Unlink(uint32_t index, uint32_t count, std::vector<uint32_t>& gone) {
  gone.reserve(gone.size() + count);
  auto first = order_.begin() + index;
  for (auto it = first; it != first + count; ++it) {
    Kill(*it);
    gone.push_back(*it);
  }
  order_.erase(first, first + count);
  if (index < order_.size()) Touched(index);
}

void CListCore::Swap(uint32_t i, uint32_t j) {
  std::swap(order_[i], order_[j]);
  slots_[order_[i]].index = i;
  slots_[order_[j]].index = j;
}

void CListCore::Move(uint32_t from, uint32_t to) {
  if (from < to)
    std::rotate(order_.begin() + from, order_.begin() + from + 1, order_.begin() + to + 1);
  else if (to < from)
    std::rotate(order_.begin() + to, order_.begin() + from, order_.begin() + from + 1);
  for (uint32_t i = std::min(from, to); i <= std::max(from, to); ++i) slots_[order_[i]].index = i;
}

void CListCore::Rotate(uint32_t first) {
  std::rotate(order_.begin(), order_.begin() + first, order_.end());
  if (first != 0) Touched(0);
}

}  // namespace Tabrex::detail
