/*
 * Stores records in chunks of doubling size and implements the record list on top of them. A slot
 * number alone determines chunk and place, so growing adds chunks and never moves a record;
 * AppendCopy and AppendList rely on that when the source is this list. The record size must be set
 * before the first record is added, and it changes only through Resize, which starts slots and
 * store afresh.
 */
#include "platform/tabrex/rec_list_imp.h"

#include <bit>
#include <cstring>

#include "platform/tabrex/recycler.h"

namespace Tabrex {

namespace detail {
namespace {
// Chunk of a slot and the slot's place in it.
std::pair<uint32_t, uint64_t> ChunkOf(uint64_t slot, uint32_t first) {
  // With first = 8, chunks begin at slots 0, 8, 24 and 56. Slot 30 gives 30 / 8 + 1 = 4, whose bit
  // width is 3, so k = 2; its place is 30 - 8 * 3 = 6.
  uint64_t k = std::bit_width(slot / first + 1) - 1;
  return {static_cast<uint32_t>(k), slot - first * ((uint64_t{1} << k) - 1)};
}
}  // namespace

void CRecStore::Free() {
  if (first_) CRecycler::Give(first_, ChunkBytes(0));
  for (size_t k = 0; k < more_.size(); ++k) CRecycler::Give(more_[k], ChunkBytes(k + 1));
  first_ = nullptr;
  more_.clear();
  capacity_ = 0;
}

void CRecStore::SetRecordSize(uint32_t size) {
  // Must come before stride_ changes, because ChunkBytes uses it to work out the size each block
  // was taken with.
  Free();
  size_ = size;
  // Rounds up to the next multiple of 16 so that each record in a chunk starts aligned: size 20
  // gives a stride of 32, size 16 stays 16.
  stride_ = (static_cast<size_t>(size) + kAlign - 1) / kAlign * kAlign;
}

void CRecStore::Grow(uint32_t slotCount) {
  while (capacity_ < slotCount) {
    if (!first_) {
      first_ = static_cast<std::byte*>(CRecycler::Take(ChunkBytes(0)));
      capacity_ = kFirstChunk;
      continue;
    }
    const size_t k = more_.size() + 1;
    // Makes room in the table before taking the block, so push_back cannot fail while holding a
    // block nobody would give back.
    more_.reserve(k);
    more_.push_back(static_cast<std::byte*>(CRecycler::Take(ChunkBytes(k))));
    // Capacity runs 8, 24, 56 and is raised only once the chunk is in place, so it stays correct
    // if Take throws.
    capacity_ += uint64_t{kFirstChunk} << k;
  }
}

void CRecStore::Reset(uint32_t slot) {
  std::memset(Element(slot), 0, size_);
}

void* CRecStore::FarElement(uint32_t slot) const {
  auto [chunk, place] = ChunkOf(slot, kFirstChunk);
  // Chunk 0 is held in first_, so chunk k is at k - 1 in more_: slot 30 is in more_[1], 6 strides
  // from its start.
  return more_[chunk - 1] + place * stride_;
}
}  // namespace detail

int IRecListImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IRecList) {
    AddRef();
    *out = static_cast<IRecList*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned IRecListImp::Init(unsigned, unsigned recordSize) {
  if (recordSize == 0) return kListBadArgument;
  // Asking for the size already in use succeeds even when the list holds records.
  if (recordSize == store_.RecordSize()) return kListOk;
  return Resize(recordSize);
}

unsigned IRecListImp::Resize(unsigned recordSize) {
  // Only an empty list takes a new size, and not while a clear procedure
  // runs: removed records are still in use then.
  if (Count() != 0 || Dropping()) return kListDeadNode;
  // New slots and a new store; handles of earlier nodes stay dead because
  // generations never repeat.
  core_ = detail::CListCore();
  store_.SetRecordSize(recordSize);
  return kListOk;
}

unsigned IRecListImp::SetAt(unsigned index, const void* src) {
  if (!src || index >= Count()) return kListBadArgument;
  // memmove, because src may overlap the record being written.
  std::memmove(store_.Element(core_.SlotAt(index)), src, store_.RecordSize());
  return kListOk;
}

unsigned IRecListImp::AppendEmpty(Node** node, void** record) {
  return InsertEmptyAt(Count(), node, record);
}

unsigned IRecListImp::PrependEmpty(Node** node, void** record) {
  return InsertEmptyAt(0, node, record);
}

unsigned IRecListImp::InsertEmptyAt(unsigned index, Node** node, void** record) {
  if (node) *node = nullptr;
  if (record) *record = nullptr;
  // Size 0 means Init has not given the list a size; there would be no storage for a record.
  if (store_.RecordSize() == 0) return kListDeadNode;
  if (index > Count()) return kListBadArgument;
  uint32_t slot = NewNode(index);
  if (slot == detail::CListCore::kNoSlot) return kListNoMemory;
  if (node) *node = NodeOf(slot);
  if (record) *record = store_.Element(slot);
  return kListOk;
}

unsigned IRecListImp::AppendCopy(const void* src, Node** node) {
  if (node) *node = nullptr;
  if (!src) return kListBadArgument;
  void* record = nullptr;
  if (unsigned r = AppendEmpty(node, &record)) return r;
  // src may be a record of this same list: adding the new one has not moved it.
  std::memcpy(record, src, store_.RecordSize());
  return kListOk;
}

unsigned IRecListImp::AppendList(IRecList* other) {
  if (!other) return kListBadArgument;
  if (other->GetRecordSize() != GetRecordSize()) return kListBadArgument;
  // Appending to itself copies the records present at the start only;
  // records never move, so reading while appending is safe.
  const unsigned n = other->Count();
  for (unsigned i = 0; i < n; ++i)
    if (unsigned r = AppendCopy(other->ElementAt(i), nullptr)) return r;
  return kListOk;
}

unsigned IRecListImp::CopyFrom(IRecList* other) {
  if (!other) return kListBadArgument;
  if (other == this) return kListOk;
  if (unsigned r = RemoveAll(1)) return r;
  // Done after RemoveAll, since Resize refuses a list that still holds records. With equal sizes
  // the chunks are kept and filled again.
  if (other->GetRecordSize() != GetRecordSize())
    if (unsigned r = Resize(other->GetRecordSize())) return r;
  return AppendList(other);
}

}  // namespace Tabrex
