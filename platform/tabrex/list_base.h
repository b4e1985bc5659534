#pragma once
// Operations the pointer list and the record list share. An element is the
// data pointer of a pointer list's node, or the address of a record list's
// record.
#include "platform/tabrex/list_types.h"

namespace Tabrex {

// Positions count from 0. Codes: see list_types.h. Changes do not mark a
// list modified: owners mark themselves when a change means something.
template <class NodeT, class ClearProcT, class VisitProcT>
class IListBase {
 public:
  using Node = NodeT;

  virtual unsigned SetClearProc(ClearProcT proc, void* user) = 0;
  virtual unsigned GetClearProc(ClearProcT* proc, void** user) = 0;
  // Tuning hints kept for callers that set them (ids 0 to 7); they change no
  // behaviour. Another id answers 10.
  virtual unsigned SetOption(unsigned option, unsigned value) = 0;
  virtual unsigned GetOption(unsigned option, unsigned* value) = 0;

  virtual unsigned Count() const = 0;
  // 0 when min <= count <= max, 1 otherwise.
  virtual unsigned IsCountWithin(unsigned min, unsigned max) const = 0;

  // Element at an index. A bad index answers 10 and a null element.
  virtual unsigned GetAt(unsigned index, void** element) = 0;
  virtual unsigned GetNodeAt(unsigned index, Node** node) = 0;
  // Index of a live node; 2 and 0xFFFFFFFF for a dead handle.
  virtual unsigned GetNodeIndex(Node* node, unsigned* index) = 0;
  virtual unsigned GetNodeData(Node* node, void** element) = 0;
  // 0 when the handle names a live node of this list, 2 otherwise.
  virtual unsigned CheckNode(Node* node) const = 0;

  // Removers: with clear non-zero the clear procedure runs for each removed
  // element, in list order.
  virtual unsigned RemoveAt(unsigned index, int clear = 1) = 0;
  virtual unsigned RemoveNode(Node* node, int clear = 1) = 0;
  // count kListToEnd removes from index to the end; a run past the end is
  // cut at the end. An index past the end answers 10.
  virtual unsigned RemoveRange(unsigned index, unsigned count, int clear = 1) = 0;
  virtual unsigned RemoveAll(int clear = 1) = 0;

  // Walking. An empty list or a walk off either end answers 1 and a null
  // node; a dead handle answers 2 and a null node.
  virtual unsigned GetFirstNode(Node** node) = 0;
  virtual unsigned GetLastNode(Node** node) = 0;
  virtual unsigned GetNextNode(Node* node, Node** next) = 0;
  virtual unsigned GetPrevNode(Node* node, Node** prev) = 0;

  // Moves. Exchanging the last node with its next (or the first with its
  // previous) answers 1 and changes nothing.
  virtual unsigned ExchangeWithNext(Node* node) = 0;
  virtual unsigned ExchangeWithPrev(Node* node) = 0;
  virtual unsigned MoveToFront(Node* node) = 0;
  virtual unsigned MoveToEnd(Node* node) = 0;
  // The node ends at index (clamped to the last); the others keep their order.
  virtual unsigned MoveToIndex(Node* node, unsigned index) = 0;
  // Turns the list round so that the element at index comes first; the
  // cyclic order stays. A bad index answers 10.
  virtual unsigned Rotate(unsigned index) = 0;

  // Visits every element in order; 0 after the last, 1 when proc stopped.
  virtual unsigned Enum(VisitProcT proc, void* user) = 0;

  // Shorthands for walks and reads: null at either end, for a dead handle
  // or a bad index.
  Node* FirstNode() { return Out(&IListBase::GetFirstNode); }
  Node* LastNode() { return Out(&IListBase::GetLastNode); }
  Node* NextNode(Node* node) { return Out(&IListBase::GetNextNode, node); }
  Node* PrevNode(Node* node) { return Out(&IListBase::GetPrevNode, node); }
  void* ElementAt(unsigned index) { return Out(&IListBase::GetAt, index); }
  void* NodeElement(Node* node) { return Out(&IListBase::GetNodeData, node); }

 protected:
  ~IListBase() = default;

 private:
  template <class T>
  T* Out(unsigned (IListBase::*op)(T**)) {
    T* out = nullptr;
    (this->*op)(&out);
    return out;
  }
  template <class T, class A>
  T* Out(unsigned (IListBase::*op)(A, T**), A arg) {
    T* out = nullptr;
    (this->*op)(arg, &out);
    return out;
  }
};

}  // namespace Tabrex
