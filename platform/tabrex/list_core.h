#pragma once
// The order and the node handles behind both list kinds.
//
// A node lives in a slot; slots are reused, handles are not: a handle is the
// slot number with a generation taken from one process-wide counter, so a
// handle of a removed node, or of another list's node, matches no live
// node. The order is a vector of slots (O(1) by index); each slot caches its
// index, checked against the order before use and renumbered lazily from
// the first position a change shifted.
#include <cstdint>
#include <vector>

namespace Tabrex::detail {

class CListCore {
 public:
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

  uint32_t Count() const { return static_cast<uint32_t>(order_.size()); }
  // Number of slots ever made; element stores size themselves by it.
  uint32_t SlotCount() const { return static_cast<uint32_t>(slots_.size()); }

  // The live slot a handle names, or kNoSlot.
  uint32_t Resolve(uintptr_t handle) const;
  // The handle of a slot; it stays the same after the node is unlinked.
  uintptr_t Handle(uint32_t slot) const {
    return (static_cast<uintptr_t>(slots_[slot].gen) << 32) | (slot + 1u);
  }
  uint32_t SlotAt(uint32_t index) const { return order_[index]; }
  uint32_t IndexOf(uint32_t slot);

  // A new live slot at index (0..Count()); a freed slot is reused only
  // after Recycle. Throws std::bad_alloc when memory or slots run out; the
  // list is then unchanged.
  uint32_t Insert(uint32_t index);
  // Takes count nodes from index out of the order and appends their slots
  // to gone; their handles die, their slots wait for Recycle.
  void Unlink(uint32_t index, uint32_t count, std::vector<uint32_t>& gone);
  // Takes every node whose slot keep() refuses out of the order, as Unlink.
  template <class Keep>
  void UnlinkIf(Keep keep, std::vector<uint32_t>& gone);
  void Recycle(uint32_t slot) { free_.push_back(slot); }

  void Swap(uint32_t i, uint32_t j);
  void Move(uint32_t from, uint32_t to);
  void Rotate(uint32_t first);

 private:
  struct Slot {
    uint32_t gen = 0;
    uint32_t index = 0;
    bool live = false;
  };
  void Kill(uint32_t slot) { slots_[slot].live = false; }
  void Touched(uint32_t index) {
    if (index < dirtyFrom_) dirtyFrom_ = index;
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> free_;
  uint32_t dirtyFrom_ = 0;  // cached indices from here on may be stale
};

template <class Keep>
void CListCore::UnlinkIf(Keep keep, std::vector<uint32_t>& gone) {
  gone.reserve(gone.size() + order_.size());
  uint32_t out = 0;
  for (uint32_t in = 0; in < order_.size(); ++in) {
    uint32_t slot = order_[in];
    if (keep(slot)) {
      if (out != in) Touched(out);
      order_[out++] = slot;
    } else {
      Kill(slot);
      gone.push_back(slot);
    }
  }
  order_.resize(out);
}

}  // namespace Tabrex::detail
