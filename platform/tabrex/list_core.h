#pragma once
// The order and the node handles behind both list kinds.
//
// A node lives in a slot; slots are reused, handles are not: a handle is the
// slot number with a generation taken from one process-wide counter, so a
// handle of a removed node, or of another list's node, matches no live
// node. The order is a slot sequence: by index, the index of a slot, and
// changes anywhere each cost about a block's length, not the list's; a list
// only appended to keeps its order as a count.
#include <cstdint>
#include <vector>

#include "platform/tabrex/list_order.h"

namespace Tabrex::detail {

class CListCore {
 public:
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

  uint32_t Count() const { return order_.Size(); }
  // Number of slots ever made; element stores size themselves by it.
  uint32_t SlotCount() const { return static_cast<uint32_t>(slots_.size()); }

  // The live slot a handle names, or kNoSlot.
  uint32_t Resolve(uintptr_t handle) const;
  // The handle of a slot; it stays the same after the node is unlinked.
  uintptr_t Handle(uint32_t slot) const {
    return (static_cast<uintptr_t>(slots_[slot].gen) << 32) | (slot + 1u);
  }
  uint32_t SlotAt(uint32_t index) const { return order_.At(index); }
  uint32_t IndexOf(uint32_t slot) const { return order_.IndexOf(slot); }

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
  // Forgets every slot of an empty list, so that it fills again in slot
  // order; handles given before stay dead.
  void Restart();

  void Swap(uint32_t i, uint32_t j);
  void Move(uint32_t from, uint32_t to);
  void Rotate(uint32_t first);

 private:
  static constexpr uint32_t kFirstSlots = 8;
  struct Slot {
    uint32_t gen = 0;
    bool live = false;
  };
  void Kill(uint32_t slot) { slots_[slot].live = false; }

  std::vector<Slot> slots_;
  CListOrder order_;
  std::vector<uint32_t> free_;
};

template <class Keep>
void CListCore::UnlinkIf(Keep keep, std::vector<uint32_t>& gone) {
  std::vector<uint32_t> kept;
  kept.reserve(order_.Size());
  order_.ForEachFrom(0, [&](uint32_t slot) {
    if (keep(slot)) {
      kept.push_back(slot);
    } else {
      Kill(slot);
      gone.push_back(slot);
    }
    return true;
  });
  if (kept.size() != order_.Size()) order_.Assign(kept);
}

}  // namespace Tabrex::detail
