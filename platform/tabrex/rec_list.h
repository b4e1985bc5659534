#pragma once
// Ordered list of fixed-size records held by value, with stable node
// handles and O(1) access by index. A record keeps its address for as long
// as its node lives, whatever is inserted, removed or moved around it.
// Records are aligned for any field type.
#include "platform/fondix/std_interface.h"
#include "platform/tabrex/list_base.h"

namespace Tabrex {

inline constexpr Fondix::Guid IID_IRecList{"{4BEB9CAA-803D-4336-BE0D-986082201175}"};

class IRecList : public virtual Fondix::IStdDataInterface,
                 public IListBase<TRecListNodeType_Dummy, TRecListClearProc, TRecListVisitProc> {
 public:
  // Sets the record size (flags: none so far, pass 0). Size 0 answers 10;
  // another size for a list that holds records answers 2.
  virtual unsigned Init(unsigned flags, unsigned recordSize) = 0;
  virtual unsigned GetRecordSize() const = 0;

  // Copies GetRecordSize() bytes from src over the record at index; the
  // record is not cleared first.
  virtual unsigned SetAt(unsigned index, const void* src) = 0;

  // Adders of a zero-filled record; node and record receive the new node's
  // handle and the record's address when given. A list without a record
  // size answers 2.
  virtual unsigned AppendEmpty(Node** node = nullptr, void** record = nullptr) = 0;
  virtual unsigned PrependEmpty(Node** node = nullptr, void** record = nullptr) = 0;
  // index == Count() appends.
  virtual unsigned InsertEmptyAt(unsigned index, Node** node = nullptr,
                                 void** record = nullptr) = 0;
  // Appends a copy of GetRecordSize() bytes from src.
  virtual unsigned AppendCopy(const void* src, Node** node = nullptr) = 0;

  // Appends copies of other's records; another record size answers 10.
  virtual unsigned AppendList(IRecList* other) = 0;
  // Removes everything (with clearing), takes other's record size and
  // appends copies of its records.
  virtual unsigned CopyFrom(IRecList* other) = 0;
};

}  // namespace Tabrex
