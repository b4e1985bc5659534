#pragma once
// A small pool of worker threads for the pixel passes: a pass hands it a
// number of independent tiles and waits until all are done. The calling
// thread works on tiles too, so one thread means no worker at all.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>

namespace VelumoLib {

// Threads a pass may use: the limit set by SetPassThreadLimit, else the
// environment variable VELUMO_THREADS, else one per core; 1 to 256.
unsigned PassThreadCount();
// 0 goes back to the environment and the machine.
void SetPassThreadLimit(unsigned threads);

// Fresh memory about to be filled at length: its pages mapped ahead on
// all cores, large pages where the system allows, so that the system
// zeroes them there rather than one by one on the thread that fills them.
// For memory not yet holding objects: its bytes may be left as they were
// or some zeroed. Less than 2 MB is left alone.
void TouchPagesOnAllCores(void* data, std::size_t bytes);

// A tile body: fn(context, tile).
using TileFunction = void (*)(void* context, uint32_t tile);

// Runs fn for tiles 0 .. count - 1, each once, on up to PassThreadCount()
// threads; returns when every tile is done. While another pass holds the
// pool (a pass started from a tile, or from a second thread) the tiles run
// on the calling thread alone.
void RunTiles(uint32_t count, TileFunction fn, void* context);

template <class F>
void RunTiles(uint32_t count, F& body) {
  RunTiles(
      count, [](void* c, uint32_t tile) { (*static_cast<F*>(c))(tile); }, &body);
}

// Work the calling thread does while the workers run the tiles.
struct TAlongside {
  void (*fn)(void* context);
  void* context;
};

// Runs the tiles on the workers while the calling thread does `alongside`,
// then takes the tiles left; returns when both are done, and throws again
// what `alongside` threw. With no worker to be had, `alongside` runs first,
// then the tiles. The tiles must not wait on `alongside`.
void RunTilesAlongside(uint32_t count, TileFunction fn, void* context, const TAlongside& alongside);

template <class F, class G>
void RunTilesAlongside(uint32_t count, F& body, G& alongside) {
  RunTilesAlongside(
      count, [](void* c, uint32_t tile) { (*static_cast<F*>(c))(tile); }, &body,
      TAlongside{[](void* c) { (*static_cast<G*>(c))(); }, &alongside});
}

// The first exception tiles let out, kept to be thrown again on the
// calling thread once all are done.
class TTileExceptions {
 public:
  template <class F>
  auto Guard(F& body) {
    return [this, &body](uint32_t tile) {
      try {
        body(tile);
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!first_) first_ = std::current_exception();
      }
    };
  }
  void Rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
  std::mutex mutex_;
};

// The same for a body that may throw (work that allocates): every tile
// runs, and the first exception a tile let out is thrown again on the
// calling thread once all are done.
template <class F>
void RunTilesRethrowing(uint32_t count, F& body) {
  TTileExceptions thrown;
  auto guarded = thrown.Guard(body);
  RunTiles(count, guarded);
  thrown.Rethrow();
}

// And alongside the calling thread's own work; what that work throws comes
// first.
template <class F, class G>
void RunTilesAlongsideRethrowing(uint32_t count, F& body, G& alongside) {
  TTileExceptions thrown;
  auto guarded = thrown.Guard(body);
  RunTilesAlongside(count, guarded, alongside);
  thrown.Rethrow();
}

}  // namespace VelumoLib
