#include "platform/tabrex/recycler.h"

#include "platform/tabrex/page_runs.h"
#include "platform/tabrex/recycler_room.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>  // malloc_trim
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TABREX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABREX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(TABREX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace Tabrex {

namespace {

constexpr std::size_t kGrain = kFreeGrain;
constexpr std::size_t kClasses = CRecycler::kLargest / kGrain;
// Memory of blocks given back kept in place for reuse; past it empty slabs
// give their pages back.
constexpr std::size_t kKeptBytes = std::size_t{256} << 20;
constexpr bool kSlabs = true;
// New blocks are cut one after another from slabs of this size, aligned to
// it: a large load touches few fresh pages (huge ones where the system
// gives them) and makes no heap call per block.
constexpr std::size_t kSlabBytes = kRecyclerSlabBytes;
// Memory of blocks given back that a release leaves in place, up to this
// much, for the next project or window.
constexpr std::size_t kSpareBytes = std::size_t{128} << 20;
// Each thread keeps a few given-back blocks of each class and a stretch cut
// for it, so that threads making or freeing many objects at once meet on
// the pool's lock once a batch, not once a block.
constexpr bool kThreadCaches = kSlabs;
constexpr std::size_t kCacheSlots = 64;
constexpr std::size_t kCacheBytes = 8192;     // given-back blocks a thread keeps, about
constexpr std::size_t kStretchBytes = 16384;  // cut for a thread at once, about

// Under the address sanitizer the memory of the slabs that no block in use
// holds (given back, listed, or not cut yet) is poisoned, so that a use
// after Give is caught; the slabs are roots of the leak checker, as the
// heap's blocks are. Nothing in other builds.
void Poison(const void* p, std::size_t bytes) noexcept {
#if defined(TABREX_ADDRESS_SANITIZER)
  ASAN_POISON_MEMORY_REGION(p, bytes);
#else
  (void)p, (void)bytes;
#endif
}

void Unpoison(const void* p, std::size_t bytes) noexcept {
#if defined(TABREX_ADDRESS_SANITIZER)
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
  (void)p, (void)bytes;
#endif
}

// A fresh slab handed over to the blocks: nothing cut from it yet.
void AdoptSlab(void* slab, std::size_t bytes) noexcept {
#if defined(TABREX_ADDRESS_SANITIZER)
  __lsan_register_root_region(slab, bytes);
#endif
  Poison(slab, bytes);
}

// A heap block given back to the heap after it was kept.
void FreeKept(void* p, std::size_t bytes) noexcept {
  Unpoison(p, bytes);
  std::free(p);
}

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

// The address stored in a listed block: the next one of its list. The
// block stays poisoned but while its link is read or written.
void* NextOf(const void* p) {
  void* next;
  Unpoison(p, sizeof next);
  std::memcpy(&next, p, sizeof next);
  Poison(p, sizeof next);
  return next;
}

void SetNext(void* p, void* next) {
  Unpoison(p, sizeof next);
  std::memcpy(p, &next, sizeof next);
  Poison(p, sizeof next);
}

class TPool {
 public:
  struct TSlab {
    std::uintptr_t base = 0;
    std::size_t live = 0;  // blocks in use
    std::size_t kept = 0;  // bytes of its listed blocks
    bool emptied = false;  // in the list of empty slabs
    // Its given-back blocks of each class, linked through their first
    // bytes, and its neighbours among the slabs listing blocks of a class.
    std::array<void*, kClasses> free{};
    std::array<TSlab*, kClasses> next{}, prev{};
  };
  // Memory blocks are cut from one after another; what lies in
  // [cleanBegin, cleanEnd) came back from the system zeroed.
  struct TRun {
    std::uintptr_t begin = 0, end = 0, cleanBegin = 0, cleanEnd = 0;
    TSlab* slab = nullptr;
    bool spare = false;  // an empty slab left in memory by a release
  };
  static TPool& Instance() {
    // Never destroyed: objects may be freed during static destruction.
    static TPool* pool = new TPool;
    return *pool;
  }
  // A block of class c: a kept one (fresh false, not zeroed), or one cut
  // from a run (fresh true where the run's memory came back from the
  // system zeroed); null when neither can be had.
  void* Take(std::size_t c, bool& fresh) {
    const std::size_t bytes = (c + 1) * kGrain;
    std::lock_guard lock(mutex_);
    if (void* p = PopKept(c)) {
      fresh = false;
      return p;
    }
    if (!kSlabs) return nullptr;
    if (cut_.end - cut_.begin < bytes && !NextRun(bytes)) return nullptr;
    const std::uintptr_t at = cut_.begin;
    cut_.begin += bytes;
    ++cut_.slab->live;
    fresh = at >= cut_.cleanBegin && at + bytes <= cut_.cleanEnd;
    return reinterpret_cast<void*>(at);
  }
  // False when the block is the heap's to free.
  bool Give(void* p, std::size_t c) noexcept {
    std::lock_guard lock(mutex_);
    return GiveLocked(p, c);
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
  // A thread's blocks of one class: given-back ones, and a stretch of a
  // run cut for it, whose [cleanBegin, cleanEnd) came back zeroed.
  struct TClassCache {
    std::size_t count = 0;
    std::array<void*, kCacheSlots> blocks;
    std::uintptr_t begin = 0, end = 0, cleanBegin = 0, cleanEnd = 0;
    TSlab* slab = nullptr;
  };
  static std::size_t CacheSlots(std::size_t c) {
    return std::clamp<std::size_t>(kCacheBytes / ((c + 1) * kGrain), 4, kCacheSlots);
  }
  // Fills an empty cache of class c: half its slots of listed blocks, or
  // else a stretch cut at once; false when neither can be had.
  bool Refill(std::size_t c, TClassCache& cache) noexcept {
    const std::size_t bytes = (c + 1) * kGrain;
    const std::size_t want = CacheSlots(c) / 2;
    std::lock_guard lock(mutex_);
    while (cache.count < want) {
      void* p = PopKept(c);
      if (!p) break;
      cache.blocks[cache.count++] = p;
    }
    if (cache.count > 0) {
      // Taken from the top: in the order the lists hold them.
      std::reverse(cache.blocks.begin(), cache.blocks.begin() + cache.count);
      return true;
    }
    if (cut_.end - cut_.begin < bytes && !NextRun(bytes)) return false;
    const std::size_t blocks = std::min<std::size_t>(
        std::max<std::size_t>(kStretchBytes / bytes, 1), (cut_.end - cut_.begin) / bytes);
    cache.begin = cut_.begin;
    cache.end = cut_.begin + blocks * bytes;
    cache.cleanBegin = cut_.cleanBegin;
    cache.cleanEnd = cut_.cleanEnd;
    cache.slab = cut_.slab;
    cut_.begin = cache.end;
    cut_.slab->live += blocks;
    return true;
  }
  // Blocks of class c given back together; the heap's that the pool does
  // not keep are freed after the lock.
  void GiveAll(std::size_t c, std::span<void* const> blocks) noexcept {
    std::array<void*, kCacheSlots> heap;
    std::size_t toFree = 0;
    {
      std::lock_guard lock(mutex_);
      for (void* p : blocks)
        if (!GiveLocked(p, c)) heap[toFree++] = p;
    }
    for (std::size_t i = 0; i < toFree; ++i) FreeKept(heap[i], (c + 1) * kGrain);
  }
  // What is left of a cache's stretch of class c, back to where it was
  // cut from, or to the runs.
  void ReturnStretch(std::size_t c, TClassCache& cache) noexcept {
    if (cache.begin == cache.end) return;
    const std::size_t left = (cache.end - cache.begin) / ((c + 1) * kGrain);
    std::lock_guard lock(mutex_);
    TSlab& slab = *cache.slab;
    if (cut_.slab == &slab && cut_.begin == cache.end) {
      cut_.begin = cache.begin;
    } else {
      try {
        runs_.push_back({cache.begin, cache.end, cache.cleanBegin, cache.cleanEnd, &slab, false});
      } catch (const std::bad_alloc&) {
        // Cut again once its slab is empty.
      }
    }
    cache.begin = cache.end = 0;
    slab.live -= left - 1;
    Left(slab);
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
    return slabs_.size() * sizeof(TSlab) + runs_.capacity() * sizeof(TRun) +
           empty_.capacity() * sizeof(TSlab*);
  }
  // Bytes blocks can be had from without a new slab, about.
  std::size_t FreeBytes() {
    std::lock_guard lock(mutex_);
    std::size_t free = kept_ + (cut_.end - cut_.begin);
    for (const TRun& run : runs_) free += run.end - run.begin;
    return free;
  }
  // Fresh slabs, zeroed, cut after the runs held now.
  void AdoptFresh(std::span<void* const> slabs) noexcept {
    std::lock_guard lock(mutex_);
    for (void* base : slabs) {
      const auto at = reinterpret_cast<std::uintptr_t>(base);
      AdoptSlab(base, kSlabBytes);
      try {
        TSlab& slab = slabs_.try_emplace(at).first->second;
        slab.base = at;
        runs_.insert(runs_.begin(), TRun{at, at + kSlabBytes, at, at + kSlabBytes, &slab, false});
      } catch (const std::bad_alloc&) {
        slabs_.erase(at);
        munmap(base, kSlabBytes);
      }
    }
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
    // Heap blocks are freed.
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (void* p = heap_[c]) {
        heap_[c] = NextOf(p);
        FreeKept(p, (c + 1) * kGrain);
        kept_ -= (c + 1) * kGrain;
      }
    }
    spare_ = kept_;
    // The runs are made anew: what is left of the one being cut joins them.
    std::vector<TRun> runs;
    try {
      runs.reserve(runs_.size() + 1 + slabs_.size());
      if (cut_.end > cut_.begin) runs_.push_back(cut_);
    } catch (const std::bad_alloc&) {
      return;
    }
    cut_ = {};
    for (TSlab* slab : empty_) slab->emptied = false;
    empty_.clear();
    // A few slabs at a time, while their blocks are in the cache: the free
    // memory of each slab in use, grain by grain (its listed blocks and its
    // runs); the stretches of it holding whole pages become runs, their
    // blocks leave the lists; the other blocks stay listed for reuse.
    std::vector<TSlab*> inUse;
    std::vector<std::uint64_t> grains;
    std::vector<TChain> chains;
    // Each block met on the walk, as its chain and grain: the lists are
    // made again without walking them twice.
    std::vector<std::uint32_t> met;
    std::vector<TRun> stretches;
    bool walk = true;
    try {
      for (auto& [base, slab] : slabs_)
        if (slab.live > 0) inUse.push_back(&slab);
      grains.resize(kSlabsTogether * kSlabWords);
      chains.reserve(kSlabsTogether * kClasses);
      met.reserve(kSlabsTogether * kSlabGrains);
    } catch (const std::bad_alloc&) {
      walk = false;  // no slab in use gives pages back this time
    }
    if (!walk) {
      inUse.clear();
      for (const TRun& run : runs_)
        if (run.slab->live > 0) runs.push_back(run);  // within the room reserved
    }
    std::sort(inUse.begin(), inUse.end(),
              [](const TSlab* a, const TSlab* b) { return a->base < b->base; });
    std::sort(runs_.begin(), runs_.end(),
              [](const TRun& a, const TRun& b) { return a.slab->base < b.slab->base; });
    const std::size_t page = SystemPage();
    const auto grainsOf = [&](std::size_t k) {
      return std::span(grains).subspan(k * kSlabWords, kSlabWords);
    };
    std::array<std::pair<std::vector<TRun>::iterator, std::vector<TRun>::iterator>,
               kSlabsTogether>
        own;  // each slab's runs
    auto next = runs_.begin();
    for (std::size_t first = 0; first < inUse.size(); first += kSlabsTogether) {
      const std::span<TSlab* const> group(inUse.begin() + first,
                                          std::min(inUse.size() - first, kSlabsTogether));
      std::fill(grains.begin(), grains.end(), 0);
      chains.clear();
      met.clear();
      for (std::size_t k = 0; k < group.size(); ++k) {
        TSlab& slab = *group[k];
        own[k].first = next = std::find_if(
            next, runs_.end(), [&](const TRun& run) { return run.slab->base >= slab.base; });
        while (next != runs_.end() && next->slab == &slab) ++next;
        own[k].second = next;
        for (auto r = own[k].first; r != own[k].second; ++r)
          MarkFree(grainsOf(k), r->begin - slab.base, r->end - r->begin);
        for (std::size_t c = 0; c < kClasses; ++c)
          if (slab.free[c]) chains.push_back({k, c, slab.free[c]});  // within the room reserved
      }
      WalkInTurn(chains, [&](TChain& chain, void* p) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p) - group[chain.k]->base;
        MarkFree(grainsOf(chain.k), at, (chain.c + 1) * kGrain);
        met.push_back(static_cast<std::uint32_t>((&chain - chains.data()) * kSlabGrains +
                                                 at / kGrain));  // within the room reserved
      });
      for (std::size_t k = 0; k < group.size(); ++k) {
        const std::uintptr_t base = group[k]->base;
        ForEachFreeStretch(
            grainsOf(k), page,
            [&](std::size_t at, std::size_t length, std::size_t pageAt, std::size_t pageLength) {
              try {
                stretches.push_back({base + at, base + at + length, base + pageAt,
                                     base + pageAt + pageLength, group[k], false});
              } catch (const std::bad_alloc&) {
                ClearFree(grainsOf(k), at, length);
              }
            });
      }
      for (const std::uint32_t m : met) {
        TChain& chain = chains[m / kSlabGrains];
        TSlab& slab = *group[chain.k];
        const std::size_t at = m % kSlabGrains * kGrain;
        if (IsFree(grainsOf(chain.k), at)) {
          const std::size_t bytes = (chain.c + 1) * kGrain;
          slab.kept -= bytes;
          kept_ -= bytes;
          continue;
        }
        void* p = reinterpret_cast<void*>(slab.base + at);
        if (chain.last)
          SetNext(chain.last, p);
        else
          chain.first = p;
        chain.last = p;
      }
      for (const TChain& chain : chains) {
        TSlab& slab = *group[chain.k];
        if (chain.last) SetNext(chain.last, nullptr);
        if (!chain.first) Unlink(slab, chain.c);
        slab.free[chain.c] = chain.first;
      }
      for (std::size_t k = 0; k < group.size(); ++k)
        for (auto r = own[k].first; r != own[k].second; ++r)
          if (!IsFree(grainsOf(k), r->begin - group[k]->base))
            runs.push_back(*r);  // within the room reserved
    }
    // Empty slabs are cut again from their start; they stay in memory up
    // to the spare limit, for the next project or window: memory the
    // system has to find and clear again costs more than the records
    // written into it. The rest goes back.
    std::size_t room = spareLimit_ - std::min(spareLimit_, kept_);
    spareSlabs_ = 0;
    for (auto& [base, slab] : slabs_) {
      if (slab.live > 0) continue;
      Unlist(slab);
      TRun run{base, base + kSlabBytes, base, base + kSlabBytes, &slab, room >= kSlabBytes};
      if (run.spare) {
        room -= kSlabBytes;
        spareSlabs_ += kSlabBytes;
        run.cleanBegin = run.cleanEnd = 0;
      } else {
        madvise(reinterpret_cast<void*>(base), kSlabBytes, MADV_DONTNEED);
      }
      runs.push_back(run);  // within the room reserved
    }
    spare_ = kept_;
    for (const TRun& run : stretches)
      madvise(reinterpret_cast<void*>(run.cleanBegin), run.cleanEnd - run.cleanBegin,
              MADV_DONTNEED);
    try {
      runs.insert(runs.end(), stretches.begin(), stretches.end());
    } catch (const std::bad_alloc&) {
      // Cut again once their slabs are empty.
    }
    // Cut first: memory in place, then what lies between blocks in use,
    // then empty slabs.
    const auto rank = [](const TRun& run) {
      return run.spare                                                          ? 2
             : run.end - run.begin == kSlabBytes && run.cleanBegin == run.begin ? 0
                                                                                : 1;
    };
    std::sort(runs.begin(), runs.end(),
              [&](const TRun& a, const TRun& b) { return rank(a) < rank(b); });
    runs_.swap(runs);
  }

 private:
  // A kept block of class c, from a slab's list or the heap's; null when
  // none is.
  void* PopKept(std::size_t c) noexcept {
    const std::size_t bytes = (c + 1) * kGrain;
    if (TSlab* slab = listed_[c]) {
      void* p = slab->free[c];
      slab->free[c] = NextOf(p);
      if (slab->free[c])
        __builtin_prefetch(slab->free[c], 1);  // the next one taken, read and written
      else
        Unlink(*slab, c);
      ++slab->live;
      slab->kept -= bytes;
      Taken(bytes);
      return p;
    }
    if (void* p = heap_[c]) {
      heap_[c] = NextOf(p);
      Taken(bytes);
      return p;
    }
    return nullptr;
  }
  bool GiveLocked(void* p, std::size_t c) noexcept {
    const std::size_t bytes = (c + 1) * kGrain;
    TSlab* slab = SlabOf(p);
    if (!slab) {
      if (kept_ + bytes > keptLimit_) return false;
      SetNext(p, heap_[c]);
      heap_[c] = p;
      kept_ += bytes;
      return true;
    }
    // A slab's block is always kept: its memory can serve no other size
    // until the slab is empty, and an empty slab over the limit gives its
    // pages back and its blocks leave the lists.
    List(*slab, p, c);
    Left(*slab);
    return true;
  }
  static constexpr std::size_t kSlabGrains = kSlabBytes / kGrain;
  static constexpr std::size_t kSlabWords = kSlabGrains / 64;
  // Slabs walked together at a release: their lists' blocks fit in the
  // cache from one walk to the next.
  static constexpr std::size_t kSlabsTogether = 8;
  static_assert(kSlabsTogether * kClasses * kSlabGrains <= std::size_t{1} << 32);

  TSlab* SlabOf(const void* p) {
    const std::uintptr_t base = SlabBase(p);
    if (last_ && last_->base == base) return last_;
    if (slabs_.empty()) return nullptr;
    const auto it = slabs_.find(base);
    if (it == slabs_.end()) return nullptr;
    last_ = &it->second;
    return last_;
  }
  void Taken(std::size_t bytes) {
    kept_ -= bytes;
    spare_ = std::min(spare_, kept_);
  }
  void List(TSlab& slab, void* p, std::size_t c) noexcept {
    const std::size_t bytes = (c + 1) * kGrain;
    SetNext(p, slab.free[c]);
    if (!slab.free[c]) Link(slab, c);
    slab.free[c] = p;
    slab.kept += bytes;
    kept_ += bytes;
  }
  void Link(TSlab& slab, std::size_t c) noexcept {
    slab.prev[c] = nullptr;
    slab.next[c] = listed_[c];
    if (listed_[c]) listed_[c]->prev[c] = &slab;
    listed_[c] = &slab;
  }
  void Unlink(TSlab& slab, std::size_t c) noexcept {
    (slab.prev[c] ? slab.prev[c]->next[c] : listed_[c]) = slab.next[c];
    if (slab.next[c]) slab.next[c]->prev[c] = slab.prev[c];
    slab.next[c] = slab.prev[c] = nullptr;
  }
  // The slab's blocks leave the lists.
  void Unlist(TSlab& slab) noexcept {
    for (std::size_t c = 0; c < kClasses; ++c) {
      if (!slab.free[c]) continue;
      Unlink(slab, c);
      slab.free[c] = nullptr;
    }
    kept_ -= slab.kept;
    slab.kept = 0;
  }
  // A slab's list of blocks of class c walked at a release, and the
  // blocks of it that stay listed.
  struct TChain {
    std::size_t k;  // its slab's place in the slabs walked together
    std::size_t c;
    void* p;
    void* first = nullptr;
    void* last = nullptr;
  };
  // Calls visit(chain, block) for each block of the chains, a few chains a
  // step each in turn, so that their blocks' memory is fetched together.
  template <class F>
  static void WalkInTurn(std::vector<TChain>& chains, F&& visit) {
    constexpr std::size_t kTogether = 16;
    std::array<TChain*, kTogether> walking;
    std::size_t count = 0, next = 0;
    for (; next < chains.size() && count < kTogether; ++next) walking[count++] = &chains[next];
    while (count > 0) {
      for (std::size_t i = 0; i < count;) {
        TChain& chain = *walking[i];
        void* p = chain.p;
        chain.p = NextOf(p);
        if (chain.p) __builtin_prefetch(chain.p, 1);
        visit(chain, p);
        if (chain.p) {
          ++i;
        } else if (next < chains.size()) {
          walking[i++] = &chains[next];
          __builtin_prefetch(chains[next++].p, 1);
        } else {
          walking[i] = walking[--count];
        }
      }
    }
  }
  // The next run to cut a block of `bytes` from; what is left of the last
  // one, too short for it, is listed as a block of its own size.
  bool NextRun(std::size_t bytes) noexcept {
    ListRest();
    while (!runs_.empty()) {
      cut_ = runs_.back();
      runs_.pop_back();
      if (cut_.spare) spareSlabs_ -= kSlabBytes;
      cut_.spare = false;
      if (cut_.end - cut_.begin >= bytes) return true;
      ListRest();
    }
    void* base = MapSlab();
    if (!base) return false;
    AdoptSlab(base, kSlabBytes);
    const auto at = reinterpret_cast<std::uintptr_t>(base);
    try {
      TSlab& slab = slabs_.try_emplace(at).first->second;
      slab.base = at;
      cut_ = {at, at + kSlabBytes, at, at + kSlabBytes, &slab, false};
    } catch (const std::bad_alloc&) {
      munmap(base, kSlabBytes);
      return false;
    }
    return true;
  }
  void ListRest() noexcept {
    const std::size_t rest = cut_.end - cut_.begin;
    if (rest >= kGrain) List(*cut_.slab, reinterpret_cast<void*>(cut_.begin), rest / kGrain - 1);
    cut_ = {};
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
  // The pages of an empty slab back to the system; its blocks leave the
  // lists and it is cut again whole, as zeroed memory.
  void Drop(TSlab& slab) noexcept {
    if (slab.kept == 0) return;
    Unlist(slab);
    spare_ = std::min(spare_, kept_);
    if (cut_.slab == &slab) cut_ = {};
    std::erase_if(runs_, [&](const TRun& run) {
      if (run.slab == &slab && run.spare) spareSlabs_ -= kSlabBytes;
      return run.slab == &slab;
    });
    madvise(reinterpret_cast<void*>(slab.base), kSlabBytes, MADV_DONTNEED);
    try {
      runs_.push_back(
          {slab.base, slab.base + kSlabBytes, slab.base, slab.base + kSlabBytes, &slab, false});
    } catch (const std::bad_alloc&) {
      // Cut again after the next release.
    }
  }

  std::mutex mutex_;
  std::array<TSlab*, kClasses> listed_{};  // slabs listing blocks of each class
  std::array<void*, kClasses> heap_{};     // heap blocks kept, linked like a slab's
  std::size_t kept_ = 0;                   // bytes of listed blocks
  std::size_t spare_ = 0;                  // of which left by the last release
  std::size_t keptLimit_ = kKeptBytes;
  std::size_t spareLimit_ = kSpareBytes;
  std::unordered_map<std::uintptr_t, TSlab> slabs_;  // never unmapped
  TSlab* last_ = nullptr;                            // the slab last looked up
  std::vector<TSlab*> empty_;                        // emptied since last trimmed
  std::vector<TRun> runs_;                           // to cut blocks from, the last first
  TRun cut_;                                         // the run being cut
  std::size_t spareSlabs_ = 0;                       // bytes of empty slabs kept in memory
};

// A thread's own blocks of each class.
class TThreadCache {
 public:
  void* Take(std::size_t c, bool& fresh) noexcept {
    TPool::TClassCache& cache = classes_[c];
    if (cache.count == 0 && cache.begin == cache.end && !TPool::Instance().Refill(c, cache))
      return nullptr;
    if (cache.count > 0) {
      fresh = false;
      return cache.blocks[--cache.count];
    }
    const std::size_t bytes = (c + 1) * kGrain;
    const std::uintptr_t at = cache.begin;
    cache.begin += bytes;
    fresh = at >= cache.cleanBegin && at + bytes <= cache.cleanEnd;
    return reinterpret_cast<void*>(at);
  }
  void Give(void* p, std::size_t c) noexcept {
    TPool::TClassCache& cache = classes_[c];
    const std::size_t slots = TPool::CacheSlots(c);
    if (cache.count == slots) {
      // The older half goes back; the blocks given last stay, the first
      // taken again.
      const std::size_t half = slots / 2;
      TPool::Instance().GiveAll(c, std::span(cache.blocks.data(), half));
      std::copy(cache.blocks.begin() + half, cache.blocks.begin() + slots, cache.blocks.begin());
      cache.count -= half;
    }
    cache.blocks[cache.count++] = p;
  }
  // Everything back to the pool.
  void Flush() noexcept {
    for (std::size_t c = 0; c < kClasses; ++c) {
      TPool::TClassCache& cache = classes_[c];
      if (cache.count > 0)
        TPool::Instance().GiveAll(c, std::span(cache.blocks.data(), cache.count));
      cache.count = 0;
      TPool::Instance().ReturnStretch(c, cache);
    }
  }

 private:
  std::array<TPool::TClassCache, kClasses> classes_{};
};

// The calling thread's cache, made on first use and flushed when the
// thread ends; none after that, nor in a build without slabs.
thread_local TThreadCache* tCache = nullptr;
thread_local bool tCacheEnded = false;

struct TThreadCacheEnd {
  bool armed = false;
  ~TThreadCacheEnd() {
    if (tCache) {
      tCache->Flush();
      delete tCache;
      tCache = nullptr;
    }
    tCacheEnded = true;
  }
};
thread_local TThreadCacheEnd tCacheEnd;

TThreadCache* ThreadCache() noexcept {
  if (!kThreadCaches) return nullptr;
  if (tCache || tCacheEnded) return tCache;
  tCache = new (std::nothrow) TThreadCache;
  tCacheEnd.armed = true;
  return tCache;
}

// The calling thread's blocks back to the pool, for figures and a release
// that count every block.
void FlushThreadCache() noexcept {
  if (kThreadCaches && tCache) tCache->Flush();
}

}  // namespace

void* CRecycler::Take(std::size_t size, bool zeroed) {
  if (size == 0) size = 1;
  if (size <= kLargest) {
    const std::size_t c = ClassOf(size);
    bool fresh = false;
    TThreadCache* cache = ThreadCache();
    if (void* p = cache ? cache->Take(c, fresh) : TPool::Instance().Take(c, fresh)) {
      Unpoison(p, size);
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
  if (size <= kLargest) {
    const std::size_t c = ClassOf(size);
    // Kept, the whole block is poisoned; freed, the heap poisons it.
    Poison(p, (c + 1) * kGrain);
    if (TThreadCache* cache = ThreadCache()) {
      cache->Give(p, c);
      return;
    }
    if (TPool::Instance().Give(p, c)) return;
    return FreeKept(p, (c + 1) * kGrain);
  }
  std::free(p);
}

std::size_t CRecycler::KeptBytes() noexcept {
  FlushThreadCache();
  return TPool::Instance().Kept();
}

std::size_t CRecycler::KeptLimit() noexcept {
  return TPool::Instance().KeptLimit();
}

std::size_t CRecycler::SpareBytes() noexcept {
  FlushThreadCache();
  return TPool::Instance().Spare();
}

std::size_t CRecycler::SpareLimit() noexcept {
  return TPool::Instance().SpareLimit();
}

void PrepareRecyclerRoom(std::size_t bytes, const TRecyclerTouch& touch) {
  if (!kSlabs) return;
  TPool& pool = TPool::Instance();
  const std::size_t free = pool.FreeBytes();
  if (bytes <= free) return;
  std::vector<void*> slabs((bytes - free + kSlabBytes - 1) / kSlabBytes);
  std::size_t mapped = 0;
  while (mapped < slabs.size() && (slabs[mapped] = MapSlab())) ++mapped;
  slabs.resize(mapped);
  try {
    if (touch) touch(slabs);
  } catch (...) {
    pool.AdoptFresh(slabs);
    throw;
  }
  pool.AdoptFresh(slabs);
}

std::size_t CRecycler::SlabBytes() noexcept {
  FlushThreadCache();
  return TPool::Instance().Mapped();
}

std::size_t CRecycler::ListBytes() noexcept {
  FlushThreadCache();
  return TPool::Instance().Listed();
}

void CRecycler::SetLimits(std::size_t kept, std::size_t spare) noexcept {
  FlushThreadCache();
  TPool::Instance().SetLimits(kept, spare);
}

void CRecycler::Release() noexcept {
  FlushThreadCache();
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
