#include "platform/tabrex/recycler.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>  // malloc_trim
#endif

namespace Tabrex {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = CRecycler::kLargest / kGrain;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptBytes = 0;  // freed memory stays poisoned
#else
constexpr std::size_t kKeptBytes = std::size_t{256} << 20;
#endif

std::size_t ClassOf(std::size_t size) {
  return (size + kGrain - 1) / kGrain - 1;
}

class TPool {
 public:
  static TPool& Instance() {
    // Never destroyed: objects may be freed during static destruction.
    static TPool* pool = new TPool;
    return *pool;
  }
  void* Take(std::size_t c) {
    std::lock_guard lock(mutex_);
    std::vector<void*>& free = free_[c];
    if (free.empty()) return nullptr;
    void* p = free.back();
    free.pop_back();
    kept_ -= (c + 1) * kGrain;
    return p;
  }
  bool Give(void* p, std::size_t c) noexcept {
    const std::size_t bytes = (c + 1) * kGrain;
    std::lock_guard lock(mutex_);
    if (kept_ + bytes > kKeptBytes) return false;
    try {
      free_[c].push_back(p);
    } catch (const std::bad_alloc&) {
      return false;
    }
    kept_ += bytes;
    return true;
  }
  std::size_t Kept() {
    std::lock_guard lock(mutex_);
    return kept_;
  }
  void Release() noexcept {
    std::lock_guard lock(mutex_);
    for (std::vector<void*>& free : free_) {
      for (void* p : free) std::free(p);
      std::vector<void*>().swap(free);
    }
    kept_ = 0;
  }

 private:
  std::mutex mutex_;
  std::vector<void*> free_[kClasses];
  std::size_t kept_ = 0;
};

}  // namespace

void* CRecycler::Take(std::size_t size, bool zeroed) {
  if (size == 0) size = 1;
  if (size <= kLargest) {
    const std::size_t c = ClassOf(size);
    if (void* p = TPool::Instance().Take(c)) {
      if (zeroed) std::memset(p, 0, size);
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
  std::free(p);  // every block comes from malloc
}

}  // namespace Tabrex
