#pragma once
// Splits the rows of a large image over the cores for a pixel loop.
#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace Imarex {

// Below this many bytes one thread is faster than starting others.
inline constexpr uint64_t kParallelBytes = uint64_t{1} << 20;

// Runs body(firstRow, endRow) over bands of rows, on all cores when the
// image is large enough; bands of at least 16 rows.
template <class Body>
void ForRowBands(uint32_t height, uint64_t bytes, Body&& body) {
  unsigned threads =
      bytes < kParallelBytes ? 1u : std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<unsigned>(threads, std::max<uint32_t>(1, height / 16));
  if (threads <= 1) return body(0u, height);
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  const uint32_t band = (height + threads - 1) / threads;
  for (unsigned t = 1; t < threads; ++t) {
    const uint32_t first = std::min(height, t * band), end = std::min(height, first + band);
    if (first < end) pool.emplace_back([&body, first, end] { body(first, end); });
  }
  body(0u, std::min(height, band));
  for (std::thread& th : pool) th.join();
}

}  // namespace Imarex
