/*
 * Implements the pointer list's own operations on top of the shared list code. Adders end in
 * InsertAt, which gets a slot from NewNode and then stores the pointer in it. The elements are
 * plain pointers, so replacing or copying them never touches what they point to.
 */
#include "platform/tabrex/ptr_list_imp.h"

namespace Tabrex {

int IPtrListImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IPtrList) {
    // The caller receives a counted reference; other ids go on to the base class.
    AddRef();
    *out = static_cast<IPtrList*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned IPtrListImp::SetAt(unsigned index, void* data) {
  if (index >= Count()) return kListBadArgument;
  store_.Set(core_.SlotAt(index), data);
  return kListOk;
}

unsigned IPtrListImp::SetNodeData(Node* node, void* data) {
  uint32_t slot = core_.Resolve(Raw(node));
  if (slot == detail::CListCore::kNoSlot) return kListDeadNode;
  store_.Set(slot, data);
  return kListOk;
}

unsigned IPtrListImp::Append(void* data, Node** node) {
  return InsertAt(Count(), data, node);
}

unsigned IPtrListImp::Prepend(void* data, Node** node) {
  return InsertAt(0, data, node);
}

unsigned IPtrListImp::InsertAt(unsigned index, void* data, Node** node) {
  // Cleared first, so every failure below leaves the caller with a null handle.
  if (node) *node = nullptr;
  if (index > Count()) return kListBadArgument;
  uint32_t slot = NewNode(index);
  if (slot == detail::CListCore::kNoSlot) return kListNoMemory;
  store_.Set(slot, data);
  if (node) *node = NodeOf(slot);
  return kListOk;
}

unsigned IPtrListImp::InsertSorted(void* data, TPtrListCompareProc proc, void* user, int flags,
                                   Node** node) {
  if (node) *node = nullptr;
  if (!proc) return kListBadArgument;
  // Binary search for the first element that sorts after data. With 1, 3, 3, 5 and a new 3: mid 2
  // compares equal, so lo becomes 3; mid 3 holds 5, so hi becomes 3, and the new element goes in
  // at 3, behind its equals. The range is fixed at the start, so proc must not change the list.
  uint32_t lo = 0, hi = Count();
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (proc(data, store_.Element(core_.SlotAt(mid)), user, flags) < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return InsertAt(lo, data, node);
}

unsigned IPtrListImp::DropNullData() {
  // Passes 0 for clear, so the nodes are unlinked and recycled without a call of the clear
  // procedure.
  return Drop(0, [&](std::vector<uint32_t>& gone) {
    core_.UnlinkIf([&](uint32_t slot) { return store_.Element(slot) != nullptr; }, gone);
  });
}

unsigned IPtrListImp::AppendList(IPtrList* other) {
  if (!other) return kListBadArgument;
  // Read the whole source first: other may be this list.
  std::vector<void*> items;
  try {
    items.reserve(other->Count());
    for (unsigned i = 0; i < other->Count(); ++i) items.push_back(other->ElementAt(i));
  } catch (const std::bad_alloc&) {
    return kListNoMemory;
  }
  // If memory runs out here, the elements appended so far stay in the list.
  for (void* item : items)
    if (unsigned r = Append(item, nullptr)) return r;
  return kListOk;
}

unsigned IPtrListImp::CopyFrom(IPtrList* other) {
  if (!other) return kListBadArgument;
  // Without this test, copying a list to itself would clear the very elements it is about to read.
  if (other == this) return kListOk;
  RemoveAll(1);
  return AppendList(other);
}

}  // namespace Tabrex
