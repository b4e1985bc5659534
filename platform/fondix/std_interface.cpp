/*
 * Implements the reference count, the interface lookup and the owner chain, and helpers for
 * records that begin with their size. A modified mark climbs by turns: SetModified calls the
 * owner's ChildHasBeenModified, whose default calls SetModified there. The owner pointer holds no
 * reference, so children that outlive their owner must be detached first.
 */
#include "platform/fondix/std_interface.h"

#include <algorithm>
#include <cstring>

namespace Fondix {

int IStdInterfaceImp::QueryInterface(const Guid& iid, void** out) {
  if (!out) return kQINoInterface;
  if (iid == IID_IStdInterface) {
    AddRef();
    *out = static_cast<IStdInterface*>(this);
    return kQIOk;
  }
  *out = nullptr;
  return kQINoInterface;
}

unsigned IStdInterfaceImp::AddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

unsigned IStdInterfaceImp::Release() {
  // Acquire-release order lets the thread that drops the last reference see the other threads'
  // writes before it deletes.
  unsigned left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) FreeObject();
  return left;
}

unsigned IStdInterfaceImp::GetRefCount() const { return refCount_.load(std::memory_order_relaxed); }

bool IStdInterfaceImp::SameInterface(IStdInterface* other) {
  if (!other) return false;
  // Pointers to different bases of one object may differ; the cast to void* gives the start of the
  // whole object for both.
  return dynamic_cast<void*>(static_cast<IStdInterface*>(this)) == dynamic_cast<void*>(other);
}

int IStdDataInterfaceImp::QueryInterface(const Guid& iid, void** out) {
  if (out && iid == IID_IStdDataInterface) {
    AddRef();
    *out = static_cast<IStdDataInterface*>(this);
    return kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

void IStdDataInterfaceImp::SetModified(int flag) {
  modified_ = flag;
  // Clearing the mark stays local: the owner may have other modified children.
  if (flag && owner_) owner_->ChildHasBeenModified(this);
}

void IStdDataInterfaceImp::ChildHasBeenModified(IStdDataInterface*) { SetModified(1); }

void IStdDataInterfaceImp::ReleasingChild(IStdDataInterface*) {}

IStdDataInterfaceImp::~IStdDataInterfaceImp() {
  if (owner_) {
    IStdDataInterface* owner = owner_;
    // Cleared before the call, so a SetModified made from ReleasingChild does not climb to the
    // owner again.
    owner_ = nullptr;
    owner->ReleasingChild(this);
  }
}

void StdClassFree(IStdInterface* object) {
  if (object) object->FreeObject();
}

void DSStructInit(void* record) {
  if (!record) return;
  uint32_t size;
  std::memcpy(&size, record, sizeof size);
  if (size > sizeof size) std::memset(static_cast<char*>(record) + sizeof size, 0, size - sizeof size);
}

void DSStructCopy(void* dst, const void* src) {
  if (!dst || !src) return;
  uint32_t dstSize, srcSize;
  std::memcpy(&dstSize, dst, sizeof dstSize);
  std::memcpy(&srcSize, src, sizeof srcSize);
  // With sizes 24 for dst and 16 for src, 12 bytes are copied and the last 8 of dst stay as they
  // were.
  uint32_t n = std::min(dstSize, srcSize);
  if (n > sizeof n)
    std::memmove(static_cast<char*>(dst) + sizeof n, static_cast<const char*>(src) + sizeof n,
                 n - sizeof n);
}

}  // namespace Fondix
