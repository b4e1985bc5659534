/*
 * Keeps the shared behaviour of an ordered list in two parts: core_ holds the order and ties
 * places and node handles to slots, and store_ holds one element per slot. An operation given a
 * handle resolves it to a slot first and stops there if the node is dead; one given an index asks
 * core_ for the slot. Derived classes supply the adders, which go through NewNode, while removals
 * meet in Drop, which unlinks, clears and then recycles. Clear and visit procedures may call back
 * into the list, and the order of steps in Drop and Enum exists for that.
 */
#pragma once
// The operations both list kinds share, over a store that keeps one element
// per slot. Store supplies:
//   void Grow(uint32_t slotCount);   room for slots below slotCount (may throw)
//   void Reset(uint32_t slot);       fresh state of a new node's element
//   void* Element(uint32_t slot);    the element GetAt and the procedures see
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/tabrex/list_core.h"
#include "platform/tabrex/list_types.h"

namespace Tabrex::detail {

template <class Iface, class Store, class ClearProcT, class VisitProcT>
class TListImp : public virtual Iface, public virtual Fondix::IStdDataInterfaceImp {
 public:
  using Node = typename Iface::Node;

  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<Iface*>(this); }

  // The procedure is looked up when elements leave, so a change also applies to elements already
  // in the list. Null turns clearing off.
  unsigned SetClearProc(ClearProcT proc, void* user) override {
    clearProc_ = proc;
    clearUser_ = user;
    return kListOk;
  }
  unsigned GetClearProc(ClearProcT* proc, void** user) override {
    // Either output may be left out, but not both.
    if (!proc && !user) return kListBadArgument;
    if (proc) *proc = clearProc_;
    if (user) *user = clearUser_;
    return kListOk;
  }
  unsigned SetOption(unsigned option, unsigned value) override {
    // Valid options are 0 to 7. Values are only stored and handed back; nothing in this class acts
    // on them.
    if (option >= kOptionCount) return kListBadArgument;
    options_[option] = value;
    return kListOk;
  }
  unsigned GetOption(unsigned option, unsigned* value) override {
    if (option >= kOptionCount || !value) return kListBadArgument;
    *value = options_[option];
    return kListOk;
  }

  unsigned Count() const override { return core_.Count(); }
  // Both bounds are inclusive. The answer is a result code and not a truth value: within the
  // bounds gives kListOk, which is 0.
  unsigned IsCountWithin(unsigned min, unsigned max) const override {
    return Count() >= min && Count() <= max ? kListOk : kListEnd;
  }

  // A pointer list may hold null elements, so a null result does not by itself mean failure; the
  // result code tells the two apart.
  unsigned GetAt(unsigned index, void** element) override {
    if (!element) return kListBadArgument;
    *element = nullptr;
    if (index >= Count()) return kListBadArgument;
    *element = store_.Element(core_.SlotAt(index));
    return kListOk;
  }
  unsigned GetNodeAt(unsigned index, Node** node) override {
    if (!node) return kListBadArgument;
    *node = nullptr;
    if (index >= Count()) return kListBadArgument;
    *node = NodeOf(core_.SlotAt(index));
    return kListOk;
  }
  unsigned GetNodeIndex(Node* node, unsigned* index) override {
    if (!index) return kListBadArgument;
    *index = CListCore::kNoSlot;
    // A dead node leaves kNoSlot in index, so an old value of the caller's variable cannot pass
    // for a place.
    uint32_t slot = core_.Resolve(Raw(node));
    if (slot == CListCore::kNoSlot) return kListDeadNode;
    *index = core_.IndexOf(slot);
    return kListOk;
  }
  unsigned GetNodeData(Node* node, void** element) override {
    if (!element) return kListBadArgument;
    *element = nullptr;
    uint32_t slot = core_.Resolve(Raw(node));
    if (slot == CListCore::kNoSlot) return kListDeadNode;
    *element = store_.Element(slot);
    return kListOk;
  }
  unsigned CheckNode(Node* node) const override {
    return core_.Resolve(Raw(node)) == CListCore::kNoSlot ? kListDeadNode : kListOk;
  }

  unsigned RemoveAt(unsigned index, int clear) override { return RemoveRange(index, 1, clear); }
  unsigned RemoveNode(Node* node, int clear) override {
    uint32_t slot = core_.Resolve(Raw(node));
    if (slot == CListCore::kNoSlot) return kListDeadNode;
    // The node's place is looked up at the moment of removal, since earlier changes may have
    // shifted it.
    return RemoveRange(core_.IndexOf(slot), 1, clear);
  }
  unsigned RemoveRange(unsigned index, unsigned count, int clear) override {
    if (index >= Count()) return kListBadArgument;
    // Cuts the count to what follows index, so kListToEnd works: with 10 nodes, index 7 and
    // kListToEnd leave min(0xFFFFFFFF, 3) = 3. Subtracting avoids index + count, which would wrap.
    count = std::min(count, Count() - index);
    return Drop(clear, [&](std::vector<uint32_t>& gone) { core_.Unlink(index, count, gone); });
  }
  unsigned RemoveAll(int clear) override {
    // RemoveRange refuses index 0 on an empty list; emptying an empty list is no error.
    if (Count() == 0) return kListOk;
    return RemoveRange(0, Count(), clear);
  }

  unsigned GetFirstNode(Node** node) override { return NodeAtEnd(node, 0); }
  // On an empty list Count() - 1 wraps, but NodeAtEnd uses the index only when there are nodes.
  unsigned GetLastNode(Node** node) override { return NodeAtEnd(node, Count() - 1); }
  unsigned GetNextNode(Node* node, Node** next) override { return Neighbour(node, next, +1); }
  unsigned GetPrevNode(Node* node, Node** prev) override { return Neighbour(node, prev, -1); }

  unsigned ExchangeWithNext(Node* node) override { return Exchange(node, +1); }
  unsigned ExchangeWithPrev(Node* node) override { return Exchange(node, -1); }
  unsigned MoveToFront(Node* node) override { return MoveToIndex(node, 0); }
  // kNoSlot stands for a place past the end, which MoveToIndex cuts to the last one.
  unsigned MoveToEnd(Node* node) override { return MoveToIndex(node, CListCore::kNoSlot); }
  unsigned MoveToIndex(Node* node, unsigned index) override {
    uint32_t slot = core_.Resolve(Raw(node));
    if (slot == CListCore::kNoSlot) return kListDeadNode;
    // A live node means Count() is at least 1, so the subtraction cannot wrap. With 5 nodes, index
    // 99 becomes 4.
    core_.Move(core_.IndexOf(slot), std::min(index, Count() - 1));
    return kListOk;
  }

  unsigned Rotate(unsigned index) override {
    // An empty list has no valid index, so even Rotate(0) answers kListBadArgument there.
    if (index >= Count()) return kListBadArgument;
    core_.Rotate(index);
    return kListOk;
  }

  // The procedure may change the list: the walk goes on from the visited
  // node when it is still there, else from the node that followed it.
  unsigned Enum(VisitProcT proc, void* user) override {
    if (!proc) return kListBadArgument;
    // The walk holds a handle and not an index or slot: the procedure may shift places, and a slot
    // may be given to a new node, but a handle never names another node.
    uintptr_t current = Count() ? core_.Handle(core_.SlotAt(0)) : 0;
    while (current) {
      uint32_t slot = core_.Resolve(current);
      // Taken before the call, because a removed node no longer has a place to go on from.
      uintptr_t following = HandleAfter(slot);
      if (!proc(store_.Element(slot), reinterpret_cast<Node*>(current), user)) return kListEnd;
      // Resolved again because the procedure may have removed or moved the node. A moved node
      // continues from its new place, so some nodes can be met twice or passed over. If both the
      // node and its follower are gone, the walk ends with kListOk.
      slot = core_.Resolve(current);
      if (slot != CListCore::kNoSlot)
        current = HandleAfter(slot);
      else
        current = core_.Resolve(following) != CListCore::kNoSlot ? following : 0;
    }
    return kListOk;
  }

 protected:
  static constexpr unsigned kOptionCount = 8;

  // The most derived class clears in its destructor, so clear procedures
  // that call back still meet the whole object.
  ~TListImp() override = default;

  static uintptr_t Raw(const Node* node) { return reinterpret_cast<uintptr_t>(node); }
  Node* NodeOf(uint32_t slot) const { return reinterpret_cast<Node*>(core_.Handle(slot)); }

  // A new node at index with a fresh element; its slot, or kNoSlot when
  // memory ran out (the list is then unchanged).
  uint32_t NewNode(unsigned index) {
    try {
      // Storage comes before the order changes: if Grow throws, no node has been linked, and the
      // slot from Insert has its element ready even when it is a new one.
      store_.Grow(core_.SlotCount() + 1);
      uint32_t slot = core_.Insert(index);
      // A recycled slot still holds what its last node left there.
      store_.Reset(slot);
      return slot;
    } catch (const std::bad_alloc&) {
      return CListCore::kNoSlot;
    }
  }

  // Unlinks with unlink(gone), then clears and recycles what went.
  template <class Unlink>
  unsigned Drop(int clear, Unlink unlink) {
    std::vector<uint32_t> gone;
    try {
      // Everything is unlinked before the first clear procedure runs, so a procedure that looks at
      // the list sees it without any of the leaving nodes. Running out of memory here ends the
      // removal before anything is cleared.
      unlink(gone);
    } catch (const std::bad_alloc&) {
      return kListNoMemory;
    }
    // A counter and not a flag, because a clear procedure may remove more from this list. An inner
    // Drop then goes from 2 back to 1, and Dropping() stays true for the outer one.
    ++dropping_;
    if (clear && clearProc_)
      for (uint32_t slot : gone) clearProc_(store_.Element(slot), NodeOf(slot), clearUser_);
    --dropping_;
    // Recycled only after the last procedure has returned; otherwise a node inserted by a
    // procedure could take a slot whose element is still waiting to be cleared.
    for (uint32_t slot : gone) core_.Recycle(slot);
    // An emptied list fills again in order; not while an outer removal
    // still has slots to give back.
    if (!dropping_ && Count() == 0) core_.Restart();
    return kListOk;
  }
  // True while clear procedures run.
  bool Dropping() const { return dropping_ != 0; }

  CListCore core_;
  Store store_;

 private:
  // The slot must belong to a linked node. 0 marks the end of the walk in Enum.
  uintptr_t HandleAfter(uint32_t slot) {
    uint32_t next = core_.IndexOf(slot) + 1;
    return next < Count() ? core_.Handle(core_.SlotAt(next)) : 0;
  }
  unsigned NodeAtEnd(Node** node, uint32_t index) {
    if (!node) return kListBadArgument;
    *node = Count() ? NodeOf(core_.SlotAt(index)) : nullptr;
    return Count() ? kListOk : kListEnd;
  }
  unsigned Neighbour(Node* node, Node** out, int step) {
    if (!out) return kListBadArgument;
    *out = nullptr;
    uint32_t slot = core_.Resolve(Raw(node));
    if (slot == CListCore::kNoSlot) return kListDeadNode;
    // Signed and wider than the index, so a step back from place 0 gives -1 and is caught below
    // instead of wrapping.
    int64_t index = static_cast<int64_t>(core_.IndexOf(slot)) + step;
    if (index < 0 || index >= Count()) return kListEnd;
    *out = NodeOf(core_.SlotAt(static_cast<uint32_t>(index)));
    return kListOk;
  }
  unsigned Exchange(Node* node, int step) {
    uint32_t slot = core_.Resolve(Raw(node));
    if (slot == CListCore::kNoSlot) return kListDeadNode;
    int64_t index = core_.IndexOf(slot);
    int64_t other = index + step;
    if (other < 0 || other >= Count()) return kListEnd;
    // Only the order changes; the elements stay in their slots, so handles and record addresses
    // keep their meaning.
    core_.Swap(static_cast<uint32_t>(index), static_cast<uint32_t>(other));
    return kListOk;
  }

  int dropping_ = 0;
  ClearProcT clearProc_ = nullptr;
  void* clearUser_ = nullptr;
  unsigned options_[kOptionCount] = {};
};

}  // namespace Tabrex::detail
