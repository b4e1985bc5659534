#pragma once
// Ordered list of untyped pointers with stable node handles and O(1) access
// by index. The list does not own what the pointers name; its clear
// procedure, when set, frees an element as it leaves.
#include "platform/fondix/std_interface.h"
#include "platform/tabrex/list_base.h"

namespace Tabrex {

inline constexpr Fondix::Guid IID_IPtrList{"{00407551-F0E5-421D-B4D7-65BD8087E298}"};

class IPtrList : public virtual Fondix::IStdDataInterface,
                 public IListBase<TPtrListNodeType_Dummy, TPtrListClearProc, TPtrListVisitProc> {
 public:
  // Replace the element at an index or of a node; the old one is not cleared.
  virtual unsigned SetAt(unsigned index, void* data) = 0;
  virtual unsigned SetNodeData(Node* node, void* data) = 0;

  // Adders: the new node's handle goes to node when it is given.
  virtual unsigned Append(void* data, Node** node = nullptr) = 0;
  virtual unsigned Prepend(void* data, Node** node = nullptr) = 0;
  // index == Count() appends.
  virtual unsigned InsertAt(unsigned index, void* data, Node** node = nullptr) = 0;
  // Inserts after every element that does not sort after data, so equal
  // elements keep their order of insertion. The list must already be in
  // the order of proc. A null proc answers 10.
  virtual unsigned InsertSorted(void* data, TPtrListCompareProc proc, void* user, int flags,
                                Node** node = nullptr) = 0;

  // Removes, without clearing, every node whose data is null.
  virtual unsigned DropNullData() = 0;
  // Appends the elements (the pointers) of another list; keeping the two
  // lists' clear procedures apart is the caller's business.
  virtual unsigned AppendList(IPtrList* other) = 0;
  // Removes everything (with clearing), then appends other's elements.
  virtual unsigned CopyFrom(IPtrList* other) = 0;
};

}  // namespace Tabrex
