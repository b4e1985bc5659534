#include "velumolib/rectification/parallel_tiles.h"

#include "platform/fondix/large_pages.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace VelumoLib {

namespace {

constexpr unsigned kMaxThreads = 256;
std::atomic<unsigned> gLimit{0};

unsigned MachineThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned EnvironmentLimit() {
  const char* text = std::getenv("VELUMO_THREADS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  return *end == 0 && n > 0 && n <= kMaxThreads ? static_cast<unsigned>(n) : 0;
}

// Workers sleep between passes; each pass is one job, numbered so that a
// worker never takes part in the same job twice.
class CTilePool {
 public:
  ~CTilePool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // False when the pool is busy with another pass. With `alongside`, the
  // calling thread runs it first and takes tiles only after; what it
  // throws comes out once every tile is done.
  bool Run(uint32_t count, unsigned threads, TileFunction fn, void* context,
           const TAlongside* alongside = nullptr) {
    std::unique_lock<std::mutex> busy(runMutex_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    const unsigned helpers = std::min<unsigned>(threads - 1, alongside ? count : count - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (workers_.size() < helpers) {
        const unsigned index = static_cast<unsigned>(workers_.size());
        workers_.emplace_back([this, index] { WorkerLoop(index); });
      }
      fn_ = fn;
      context_ = context;
      count_ = count;
      next_.store(0, std::memory_order_relaxed);
      helpers_ = helpers;
      open_ = true;
      ++job_;
    }
    wake_.notify_all();
    std::exception_ptr thrown;
    if (alongside) {
      try {
        alongside->fn(alongside->context);
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    Work();
    // Every tile is taken: only the helpers still at one are waited for. A
    // helper not yet awake (on a busy machine it may wait long for a core)
    // no longer joins this pass.
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return active_ == 0; });
    if (thrown) std::rethrow_exception(thrown);
    return true;
  }

 private:
  void Work() {
    for (;;) {
      const uint32_t tile = next_.fetch_add(1, std::memory_order_relaxed);
      if (tile >= count_) return;
      fn_(context_, tile);
    }
  }

  void WorkerLoop(unsigned index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || (open_ && job_ != seen && index < helpers_); });
      if (quit_) return;
      seen = job_;
      ++active_;
      lock.unlock();
      Work();
      lock.lock();
      if (--active_ == 0 && !open_) done_.notify_one();
    }
  }

  std::mutex runMutex_;  // one pass at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  TileFunction fn_ = nullptr;
  void* context_ = nullptr;
  uint32_t count_ = 0;
  // On a line of its own: every tile taken writes it, while the fields
  // above are read by every tile.
  alignas(64) std::atomic<uint32_t> next_{0};
  unsigned helpers_ = 0;
  unsigned active_ = 0;  // helpers inside Work
  bool open_ = false;    // helpers may still join the job
  uint64_t job_ = 0;
  bool quit_ = false;
};

CTilePool& Pool() {
  static CTilePool pool;
  return pool;
}

}  // namespace

unsigned PassThreadCount() {
  unsigned n = gLimit.load(std::memory_order_relaxed);
  if (n == 0) n = EnvironmentLimit();
  return n == 0 ? MachineThreads() : std::min(n, kMaxThreads);
}

void SetPassThreadLimit(unsigned threads) {
  gLimit.store(threads, std::memory_order_relaxed);
}

void RunTiles(uint32_t count, TileFunction fn, void* context) {
  if (count == 0) return;
  const unsigned threads = PassThreadCount();
  if (threads > 1 && count > 1 && Pool().Run(count, threads, fn, context)) return;
  for (uint32_t tile = 0; tile < count; ++tile) fn(context, tile);
}

void RunTilesAlongside(uint32_t count, TileFunction fn, void* context,
                       const TAlongside& alongside) {
  const unsigned threads = PassThreadCount();
  if (count > 0 && threads > 1 && Pool().Run(count, threads, fn, context, &alongside)) return;
  std::exception_ptr thrown;
  try {
    alongside.fn(alongside.context);
  } catch (...) {
    thrown = std::current_exception();
  }
  for (uint32_t tile = 0; tile < count; ++tile) fn(context, tile);
  if (thrown) std::rethrow_exception(thrown);
}

void TouchPagesOnAllCores(void* data, std::size_t bytes) {
  constexpr std::size_t kChunk = std::size_t{2} << 20;
  // Less than a chunk is not worth the workers.
  if (!data || bytes < kChunk) return;
  Fondix::PreferLargePages(data, bytes);
  // Chunks at aligned addresses, so that no page straddles two of them.
  const auto start = reinterpret_cast<std::uintptr_t>(data), stop = start + bytes;
  const std::uintptr_t base = start & ~std::uintptr_t{kChunk - 1};
  auto touch = [&](uint32_t chunk) {
    const std::uintptr_t from = std::max(start, base + std::uintptr_t{chunk} * kChunk);
    const std::uintptr_t to = std::min(stop, base + (std::uintptr_t{chunk} + 1) * kChunk);
    Fondix::MapPagesAhead(reinterpret_cast<void*>(from), to - from);
  };
  RunTiles(uint32_t((stop - base + kChunk - 1) / kChunk), touch);
}

}  // namespace VelumoLib
