/*
 * Joins the shared list code with a store that is a plain vector of pointers indexed by slot. The
 * shared code calls Grow before a slot is used and Reset when a node takes it; the list class then
 * writes the pointer with Set.
 */
#pragma once
#include <vector>

#include "platform/tabrex/list_imp.h"
#include "platform/tabrex/ptr_list.h"
#include "platform/tabrex/recycler.h"

namespace Tabrex {

namespace detail {
// One data pointer per slot.
class CPtrStore {
 public:
  void Grow(uint32_t slotCount) {
    // Never shrinks, as slot numbers index the vector directly and live nodes may hold high ones.
    if (data_.size() < slotCount) data_.resize(slotCount);
  }
  void Reset(uint32_t slot) { data_[slot] = nullptr; }
  void* Element(uint32_t slot) const { return data_[slot]; }
  void Set(uint32_t slot, void* data) { data_[slot] = data; }

 private:
  std::vector<void*> data_;
};
}  // namespace detail

// Lists come from the recycler: drawings make tens of thousands of them.
class IPtrListImp
    : public detail::TListImp<IPtrList, detail::CPtrStore, TPtrListClearProc, TPtrListVisitProc>,
      public TRecycled {
 public:
  // Clears here because store_ and core_, which belong to the base class, are still alive at this
  // point.
  ~IPtrListImp() override { RemoveAll(1); }
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  unsigned SetAt(unsigned index, void* data) override;
  unsigned SetNodeData(Node* node, void* data) override;
  // Overrides do not inherit the default arguments of IPtrList, so calls made through this class
  // must pass node.
  unsigned Append(void* data, Node** node) override;
  unsigned Prepend(void* data, Node** node) override;
  unsigned InsertAt(unsigned index, void* data, Node** node) override;
  unsigned InsertSorted(void* data, TPtrListCompareProc proc, void* user, int flags,
                        Node** node) override;
  unsigned DropNullData() override;
  unsigned AppendList(IPtrList* other) override;
  unsigned CopyFrom(IPtrList* other) override;
};

}  // namespace Tabrex
