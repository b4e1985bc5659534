#include "platform/tabrex/recycler.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>  // malloc_trim
#endif

namespace Tabrex {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = CRecycler::kLargest / kGrain;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptBytes = 0;  // freed memory stays poisoned
constexpr bool kSlabs = false;         // every block its own, for the sanitizer
#else
constexpr std::size_t kKeptBytes = std::size_t{256} << 20;
constexpr bool kSlabs = true;
#endif
// New blocks are cut one after another from slabs of this size, aligned to
// it: a large load touches few fresh pages (huge ones where the system
// gives them) and makes no heap call per block.
constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
// Slabs emptied by a release stay mapped up to this much, for the next
// project or window: memory the system has to find and clear again costs
// more than the records written into it.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSpareBytes = 0;
#else
constexpr std::size_t kSpareBytes = std::size_t{128} << 20;
#endif

std::size_t ClassOf(std::size_t size) {
  return (size + kGrain - 1) / kGrain - 1;
}

std::uintptr_t SlabBase(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) & ~(kSlabBytes - 1);
}

// A fresh, zeroed slab at an address aligned to its size; null when the
// system has none.
void* MapSlab() {
  const std::size_t span = 2 * kSlabBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (begin + kSlabBytes - 1) & ~(kSlabBytes - 1);
  if (base > begin) munmap(raw, base - begin);
  if (begin + span > base + kSlabBytes)
    munmap(reinterpret_cast<void*>(base + kSlabBytes), begin + span - (base + kSlabBytes));
  void* slab = reinterpret_cast<void*>(base);
#if defined(MADV_HUGEPAGE)
  madvise(slab, kSlabBytes, MADV_HUGEPAGE);
#endif
  return slab;
}

class TPool {
 public:
  static TPool& Instance() {
    // Never destroyed: objects may be freed during static destruction.
    static TPool* pool = new TPool;
    return *pool;
  }
  // A block of class c: a kept one (fresh false, not zeroed), or one cut
  // from a slab (fresh true, zeroed); null when neither can be had.
  void* Take(std::size_t c, bool& fresh) {
    std::lock_guard lock(mutex_);
    std::vector<void*>& free = free_[c];
    if (!free.empty()) {
      void* p = free.back();
      free.pop_back();
      kept_ -= (c + 1) * kGrain;
      if (TSlab* slab = SlabOf(p)) ++slab->live;
      fresh = false;
      return p;
    }
    if (!kSlabs) return nullptr;
    const std::size_t bytes = (c + 1) * kGrain;
    if (!current_ || current_->used + bytes > kSlabBytes) {
      // A spare slab first: its pages are there already, but not zeroed.
      const bool spare = !spare_.empty();
      void* base = spare ? reinterpret_cast<void*>(spare_.back()) : MapSlab();
      if (!base) return nullptr;
      try {
        const auto at = reinterpret_cast<std::uintptr_t>(base);
        current_ = &slabs_.try_emplace(at).first->second;
        current_->base = at;
        current_->used = 0;
        current_->dirty = spare;
      } catch (const std::bad_alloc&) {
        if (!spare) munmap(base, kSlabBytes);
        current_ = nullptr;
        return nullptr;
      }
      if (spare) spare_.pop_back();
    }
    void* p = reinterpret_cast<void*>(current_->base + current_->used);
    current_->used += bytes;
    ++current_->live;
    fresh = !current_->dirty;
    return p;
  }
  // False when the block is the heap's to free.
  bool Give(void* p, std::size_t c) noexcept {
    const std::size_t bytes = (c + 1) * kGrain;
    std::lock_guard lock(mutex_);
    TSlab* slab = SlabOf(p);
    if (slab) {
      --slab->live;
      // A slab left by a release goes once its last block does.
      if (slab->retired) {
        if (slab->live == 0) Unmap(p);
        return true;
      }
    }
    if (kept_ + bytes > kKeptBytes) return slab != nullptr;
    try {
      free_[c].push_back(p);
    } catch (const std::bad_alloc&) {
      return slab != nullptr;
    }
    kept_ += bytes;
    return true;
  }
  // A block whose size is not known; false when it is the heap's.
  bool Forget(void* p) noexcept {
    std::lock_guard lock(mutex_);
    TSlab* slab = SlabOf(p);
    if (!slab) return false;
    if (--slab->live == 0 && slab->retired) Unmap(p);
    return true;
  }
  std::size_t Kept() {
    std::lock_guard lock(mutex_);
    return kept_;
  }
  std::size_t Spare() {
    std::lock_guard lock(mutex_);
    return spare_.size() * kSlabBytes;
  }
  void Release() noexcept {
    std::lock_guard lock(mutex_);
    for (std::vector<void*>& free : free_) {
      for (void* p : free)
        if (!SlabOf(p)) std::free(p);
      std::vector<void*>().swap(free);
    }
    kept_ = 0;
    // Empty slabs are kept as spares up to a limit, the rest unmapped;
    // slabs still holding blocks in use go when their last block does.
    current_ = nullptr;
    try {
      spare_.reserve(kSpareBytes / kSlabBytes);
    } catch (const std::bad_alloc&) {
    }
    for (auto it = slabs_.begin(); it != slabs_.end();) {
      if (it->second.live == 0) {
        if (spare_.size() < spare_.capacity() && (spare_.size() + 1) * kSlabBytes <= kSpareBytes)
          spare_.push_back(it->first);
        else
          munmap(reinterpret_cast<void*>(it->first), kSlabBytes);
        it = slabs_.erase(it);
      } else {
        it->second.retired = true;
        ++it;
      }
    }
  }

 private:
  struct TSlab {
    std::uintptr_t base = 0;
    std::size_t used = 0;  // bytes cut from its start
    std::size_t live = 0;  // blocks in use
    bool retired = false;  // nothing more is cut from it or kept of it
    bool dirty = false;    // a spare reused: its blocks are not zeroed
  };
  TSlab* SlabOf(const void* p) {
    if (slabs_.empty()) return nullptr;
    const auto it = slabs_.find(SlabBase(p));
    return it == slabs_.end() ? nullptr : &it->second;
  }
  void Unmap(const void* p) noexcept {
    const std::uintptr_t base = SlabBase(p);
    if (current_ == &slabs_.find(base)->second) current_ = nullptr;
    slabs_.erase(base);
    munmap(reinterpret_cast<void*>(base), kSlabBytes);
  }

  std::mutex mutex_;
  std::vector<void*> free_[kClasses];
  std::size_t kept_ = 0;
  std::unordered_map<std::uintptr_t, TSlab> slabs_;
  std::vector<std::uintptr_t> spare_;  // mapped, empty, not in slabs_
  TSlab* current_ = nullptr;
};

}  // namespace

void* CRecycler::Take(std::size_t size, bool zeroed) {
  if (size == 0) size = 1;
  if (size <= kLargest) {
    const std::size_t c = ClassOf(size);
    bool fresh = false;
    if (void* p = TPool::Instance().Take(c, fresh)) {
      if (zeroed && !fresh) std::memset(p, 0, size);
      return p;
    }
    // The whole class size, so that any size of the class may reuse it.
    size = (c + 1) * kGrain;
  }
  void* p = zeroed ? std::calloc(1, size) : std::malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void CRecycler::Give(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (size <= kLargest && TPool::Instance().Give(p, ClassOf(size))) return;
  std::free(p);
}

std::size_t CRecycler::KeptBytes() noexcept {
  return TPool::Instance().Kept();
}

std::size_t CRecycler::KeptLimit() noexcept {
  return kKeptBytes;
}

std::size_t CRecycler::SpareBytes() noexcept {
  return TPool::Instance().Spare();
}

std::size_t CRecycler::SpareLimit() noexcept {
  return kSpareBytes;
}

void CRecycler::Release() noexcept {
  TPool::Instance().Release();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void* TRecycled::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CRecycler::Take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void TRecycled::operator delete(void* p, const std::nothrow_t&) noexcept {
  if (p && !TPool::Instance().Forget(p)) std::free(p);
}

}  // namespace Tabrex
