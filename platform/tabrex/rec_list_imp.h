#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/tabrex/list_imp.h"
#include "platform/tabrex/rec_list.h"
#include "platform/tabrex/recycler.h"

namespace Tabrex {

namespace detail {
// Records in chunks that never move, one record per slot; chunk k holds
// kFirstChunk << k records, so small lists stay small and large ones need
// few chunks. The first chunk is held apart, so that a short list (a
// polyline's vertices) makes one block and no table; small chunks come from
// the recycler. Records start on 16-byte boundaries.
class CRecStore {
 public:
  CRecStore() = default;
  CRecStore(const CRecStore&) = delete;
  CRecStore& operator=(const CRecStore&) = delete;
  ~CRecStore() { Free(); }

  void SetRecordSize(uint32_t size);
  uint32_t RecordSize() const { return size_; }
  void Grow(uint32_t slotCount);
  void Reset(uint32_t slot);
  void* Element(uint32_t slot) const {
    if (slot < kFirstChunk) return first_ + slot * stride_;
    return FarElement(slot);
  }

 private:
  static constexpr uint32_t kFirstChunk = 8;
  static constexpr uint32_t kAlign = 16;
  void* FarElement(uint32_t slot) const;
  size_t ChunkBytes(size_t k) const { return (size_t{kFirstChunk} << k) * stride_; }
  void Free();

  uint32_t size_ = 0;
  size_t stride_ = 0;
  uint64_t capacity_ = 0;         // slots the chunks hold
  std::byte* first_ = nullptr;    // chunk 0
  std::vector<std::byte*> more_;  // chunks 1, 2, ...
};
}  // namespace detail

// Lists come from the recycler: drawings make tens of thousands of them.
class IRecListImp
    : public detail::TListImp<IRecList, detail::CRecStore, TRecListClearProc, TRecListVisitProc>,
      public TRecycled {
 public:
  ~IRecListImp() override { RemoveAll(1); }
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  unsigned Init(unsigned flags, unsigned recordSize) override;
  unsigned GetRecordSize() const override { return store_.RecordSize(); }
  unsigned SetAt(unsigned index, const void* src) override;
  unsigned AppendEmpty(Node** node, void** record) override;
  unsigned PrependEmpty(Node** node, void** record) override;
  unsigned InsertEmptyAt(unsigned index, Node** node, void** record) override;
  unsigned AppendCopy(const void* src, Node** node) override;
  unsigned AppendList(IRecList* other) override;
  unsigned CopyFrom(IRecList* other) override;

 private:
  unsigned Resize(unsigned recordSize);
};

}  // namespace Tabrex
