/*
 * Maintains node slots, their generations and the order of a list. Insert takes a freed or new
 * slot and stamps it with a fresh generation; Unlink kills slots but leaves them to the caller,
 * who hands them back through Recycle. Resolve accepts a handle only while its slot is live with
 * the same generation.
 */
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
  // The low half holds the slot number plus one, so a null handle is refused here.
  if (low == 0 || low > slots_.size()) return kNoSlot;
  const uint32_t slot = low - 1;
  const Slot& s = slots_[slot];
  return s.live && s.gen == static_cast<uint32_t>(h >> 32) ? slot : kNoSlot;
}

uint32_t CListCore::Insert(uint32_t index) {
  // Slot numbers and positions must fit 32 bits with room for kNoSlot.
  if (order_.Size() >= kNoSlot - 1) throw std::bad_alloc();
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kNoSlot - 1) throw std::bad_alloc();
    // Most lists are short (a polyline's vertices): room for a few first.
    if (slots_.capacity() == 0) slots_.reserve(kFirstSlots);
    slots_.emplace_back();
    slot = static_cast<uint32_t>(slots_.size() - 1);
  }
  // If the order cannot grow, the slot goes back to the free list before the error travels on.
  try {
    order_.Insert(index, slot);
  } catch (...) {
    free_.push_back(slot);
    throw;
  }
  slots_[slot] = Slot{NextGeneration(), true};
  return slot;
}

void CListCore::Restart() {
  if (order_.Size() != 0) return;
  slots_.clear();
  free_.clear();
  order_.Clear();
}

void CListCore::Unlink(uint32_t index, uint32_t count, std::vector<uint32_t>& gone) {
  // gone may already hold slots of earlier calls; only those appended now are killed.
  const size_t from = gone.size();
  order_.EraseRange(index, count, &gone);
  for (size_t i = from; i < gone.size(); ++i) Kill(gone[i]);
}

void CListCore::Swap(uint32_t i, uint32_t j) {
  if (i == j) return;
  const uint32_t a = order_.At(i), b = order_.At(j);
  order_.Replace(i, b);
  order_.Replace(j, a);
}

void CListCore::Move(uint32_t from, uint32_t to) {
  order_.Move(from, to);
}

void CListCore::Rotate(uint32_t first) {
  if (first == 0) return;
  // Rebuilds the whole order: a, b, c, d with first 2 becomes c, d, a, b. first must not exceed
  // the count.
  std::vector<uint32_t> all = order_.ToVector();
  std::rotate(all.begin(), all.begin() + first, all.end());
  order_.Assign(all);
}

}  // namespace Tabrex::detail
