#include "platform/tabrex/recycler.h"

#include "platform/tabrex/page_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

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
// Memory of blocks given back kept in place for reuse; past it empty slabs
// give their pages back.
constexpr std::size_t kKeptBytes = std::size_t{256} << 20;
constexpr bool kSlabs = true;
#endif
// New blocks are cut one after another from slabs of this size, aligned to
// it: a large load touches few fresh pages (huge ones where the system
// gives them) and makes no heap call per block.
constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
// Memory of blocks given back that a release leaves in place, up to this
// much, for the next project or window.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSpareBytes = 0;
#else
constexpr std::size_t kSpareBytes = std::size_t{128} << 20;
#endif

// The system's page size (4 KiB on most machines, 16 or 64 KiB on some):
// what gives memory back goes by whole pages of it.
std::size_t SystemPage() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 && kSlabBytes % static_cast<std::size_t>(page) == 0
             ? static_cast<std::size_t>(page)
             : kSlabBytes;
}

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
    const std::size_t bytes = (c + 1) * kGrain;
    std::lock_guard lock(mutex_);
    std::vector<void*>& free = free_[c];
    if (!free.empty()) {
      void* p = free.back();
      free.pop_back();
      if (TSlab* slab = SlabOf(p)) {
        ++slab->live;
        // Blocks of a slab whose memory went back count no more.
        const std::size_t counted = std::min(slab->kept, bytes);
        slab->kept -= counted;
        kept_ -= counted;
      } else {
        kept_ -= bytes;
      }
      spare_ = std::min(spare_, kept_);
      fresh = false;
      return p;
    }
    if (!kSlabs) return nullptr;
    if (!current_ || current_->used + bytes > kSlabBytes) {
      if (!emptied_.empty()) {
        // A slab emptied by a release, its pages there already where it
        // was kept in memory, but not zeroed.
        current_ = emptied_.back();
        emptied_.pop_back();
        if (current_->dirty) spareSlabs_ -= kSlabBytes;
      } else {
        void* base = MapSlab();
        if (!base) return nullptr;
        try {
          const auto at = reinterpret_cast<std::uintptr_t>(base);
          current_ = &slabs_.try_emplace(at).first->second;
          current_->base = at;
        } catch (const std::bad_alloc&) {
          munmap(base, kSlabBytes);
          current_ = nullptr;
          return nullptr;
        }
      }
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
    if (!slab) {
      if (kept_ + bytes > keptLimit_) return false;
      try {
        free_[c].push_back(p);
      } catch (const std::bad_alloc&) {
        return false;
      }
      kept_ += bytes;
      return true;
    }
    // A slab's block is always kept: its memory can serve no other size
    // until the slab is empty, and an empty slab over the limit gives its
    // pages back while its blocks stay listed.
    try {
      free_[c].push_back(p);
      slab->kept += bytes;
      kept_ += bytes;
    } catch (const std::bad_alloc&) {
    }
    Left(*slab);
    return true;
  }
  // A block whose size is not known; false when it is the heap's. It is
  // not listed again, but its slab's memory goes back once empty.
  bool Forget(void* p) noexcept {
    std::lock_guard lock(mutex_);
    TSlab* slab = SlabOf(p);
    if (!slab) return false;
    Left(*slab);
    return true;
  }
  std::size_t Kept() {
    std::lock_guard lock(mutex_);
    return kept_ - spare_;
  }
  std::size_t Spare() {
    std::lock_guard lock(mutex_);
    return spare_ + spareSlabs_;
  }
  std::size_t Listed() {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const std::vector<void*>& free : free_) bytes += free.capacity() * sizeof(void*);
    return bytes;
  }
  std::size_t Mapped() {
    std::lock_guard lock(mutex_);
    return slabs_.size() * kSlabBytes;
  }
  std::size_t KeptLimit() {
    std::lock_guard lock(mutex_);
    return keptLimit_;
  }
  std::size_t SpareLimit() {
    std::lock_guard lock(mutex_);
    return spareLimit_;
  }
  void SetLimits(std::size_t kept, std::size_t spare) noexcept {
    std::lock_guard lock(mutex_);
    keptLimit_ = kept;
    spareLimit_ = std::min(spare, kept);
    Trim();
  }
  void Release() noexcept {
    std::lock_guard lock(mutex_);
    // Heap blocks are freed; the blocks of a slab in use stay listed for
    // the next piece of work, their memory given back where no block in use
    // shares a page; an empty slab is cut again from its start.
    current_ = nullptr;
    TPageWalk walk;
    for (std::size_t c = 0; c < kClasses; ++c) {
      std::vector<void*>& free = free_[c];
      const std::size_t bytes = (c + 1) * kGrain;
      std::size_t out = 0;
      for (void* p : free) {
        TSlab* slab = SlabOf(p);
        if (!slab) {
          std::free(p);
          kept_ -= bytes;
          continue;
        }
        if (slab->live == 0) continue;
        free[out++] = p;
        walk.Add(*slab, reinterpret_cast<std::uintptr_t>(p), bytes);
      }
      free.resize(out);
      // The list's room at its peak goes back with the blocks.
      if (free.capacity() > 2 * out + 64) {
        try {
          std::vector<void*>(free.begin(), free.end()).swap(free);
        } catch (const std::bad_alloc&) {
        }
      }
    }
    for (auto& [base, slab] : slabs_) {
      if (slab.live > 0) {
        TrimPages(slab, walk);
        continue;
      }
      kept_ -= slab.kept;
      slab.kept = 0;
      slab.used = 0;
    }
    // Empty slabs stay in memory up to the spare limit, for the next project
    // or window: memory the system has to find and clear again costs more
    // than the records written into it. The rest goes back.
    emptied_.clear();
    spareSlabs_ = 0;
    try {
      for (auto& [base, slab] : slabs_)
        if (slab.live == 0) emptied_.push_back(&slab);
    } catch (const std::bad_alloc&) {
    }
    std::size_t room = spareLimit_ - std::min(spareLimit_, kept_);
    for (std::size_t i = emptied_.size(); i-- > 0;) {
      TSlab& slab = *emptied_[i];
      slab.dirty = room >= kSlabBytes;
      if (slab.dirty) {
        room -= kSlabBytes;
        spareSlabs_ += kSlabBytes;
      } else {
        madvise(reinterpret_cast<void*>(slab.base), kSlabBytes, MADV_DONTNEED);
      }
    }
    // The ones in memory are cut first.
    std::stable_partition(emptied_.begin(), emptied_.end(),
                          [](const TSlab* slab) { return !slab->dirty; });
    spare_ = kept_;
  }

 private:
  struct TSlab {
    std::uintptr_t base = 0;
    std::size_t used = 0;  // bytes cut from its start
    std::size_t live = 0;  // blocks in use
    std::size_t kept = 0;  // bytes of listed blocks still in memory
    std::size_t walk = 0;  // 1 + its page counts in a release's walk
    bool emptied = false;  // in the list of empty slabs
    bool dirty = false;    // cut again after a release: its blocks not zeroed
  };
  // Free bytes on each page of the slabs still in use, at a release.
  struct TPageWalk {
    std::size_t page = SystemPage();
    std::vector<std::vector<std::uint32_t>> pages;
    bool failed = false;
    void Add(TSlab& slab, std::uintptr_t p, std::size_t bytes) noexcept {
      if (failed) return;
      if (slab.walk == 0) {
        try {
          pages.emplace_back(kSlabBytes / page, std::uint32_t{0});
        } catch (const std::bad_alloc&) {
          failed = true;
          return;
        }
        slab.walk = pages.size();
      }
      CountFreeBytes(pages[slab.walk - 1], page, p - slab.base, bytes);
    }
  };

  TSlab* SlabOf(const void* p) {
    if (slabs_.empty()) return nullptr;
    const auto it = slabs_.find(SlabBase(p));
    return it == slabs_.end() ? nullptr : &it->second;
  }
  // A block of the slab given back or forgotten.
  void Left(TSlab& slab) noexcept {
    if (--slab.live > 0) return;
    if (!slab.emptied) {
      try {
        empty_.push_back(&slab);
        slab.emptied = true;
      } catch (const std::bad_alloc&) {
        Drop(slab);
      }
    }
    Trim();
  }
  // Empty slabs give their pages back while more than the limit is kept.
  void Trim() noexcept {
    while (kept_ > keptLimit_ && !empty_.empty()) {
      TSlab& slab = *empty_.back();
      empty_.pop_back();
      slab.emptied = false;
      if (slab.live == 0) Drop(slab);
    }
  }
  // The pages of an empty slab back to the system; its blocks stay listed
  // and come back as zeroed pages when taken again.
  void Drop(TSlab& slab) noexcept {
    if (slab.kept == 0) return;
    madvise(reinterpret_cast<void*>(slab.base), kSlabBytes, MADV_DONTNEED);
    kept_ -= slab.kept;
    slab.kept = 0;
    spare_ = std::min(spare_, kept_);
  }
  // The pages of a slab in use that hold no block in use, and what is past
  // its last block, back to the system.
  void TrimPages(TSlab& slab, TPageWalk& walk) noexcept {
    const std::size_t index = slab.walk;
    slab.walk = 0;
    if (walk.failed) return;
    std::span<const std::uint32_t> counts;
    if (index) counts = walk.pages[index - 1];
    std::size_t gone = 0;
    ForEachFreePageRun(counts, walk.page, kSlabBytes, slab.used,
                       [&](std::size_t at, std::size_t length, std::size_t freeBytes) {
                         madvise(reinterpret_cast<void*>(slab.base + at), length, MADV_DONTNEED);
                         gone += freeBytes;
                       });
    gone = std::min(gone, slab.kept);
    slab.kept -= gone;
    kept_ -= gone;
    spare_ = std::min(spare_, kept_);
  }

  std::mutex mutex_;
  std::vector<void*> free_[kClasses];
  std::size_t kept_ = 0;   // bytes of listed blocks still in memory
  std::size_t spare_ = 0;  // of which left by the last release
  std::size_t keptLimit_ = kKeptBytes;
  std::size_t spareLimit_ = kSpareBytes;
  std::unordered_map<std::uintptr_t, TSlab> slabs_;  // never unmapped
  std::vector<TSlab*> empty_;                        // emptied since last trimmed
  std::vector<TSlab*> emptied_;                      // emptied by a release, to be cut again
  std::size_t spareSlabs_ = 0;                       // bytes of those kept in memory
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
  return TPool::Instance().KeptLimit();
}

std::size_t CRecycler::SpareBytes() noexcept {
  return TPool::Instance().Spare();
}

std::size_t CRecycler::SpareLimit() noexcept {
  return TPool::Instance().SpareLimit();
}

std::size_t CRecycler::SlabBytes() noexcept {
  return TPool::Instance().Mapped();
}

std::size_t CRecycler::ListBytes() noexcept {
  return TPool::Instance().Listed();
}

void CRecycler::SetLimits(std::size_t kept, std::size_t spare) noexcept {
  TPool::Instance().SetLimits(kept, spare);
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
