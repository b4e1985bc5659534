/*
 * Splits a memory range into chunks of 1 MiB and has the runner's threads map the pages of each.
 */
#include "platform/vistra/map_pages.h"

#include "platform/fondix/large_pages.h"

#include <algorithm>
#include <cstdint>

namespace Vistra {

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;

struct TRange {
  char* begin;
  char* end;
  char* base;  // begin's chunk
};

}  // namespace

void MapPages(char* begin, char* end, TaskRunner run) {
  if (!run || end - begin < std::ptrdiff_t(kChunk)) return;
  // Chunks at aligned addresses, so that no page straddles two of them.
  const auto base =
      reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(begin) & ~(kChunk - 1));
  TRange range{begin, end, base};
  // If base is 0x100000, begin 0x100300 and end 0x300100, this gives three chunks, the first and
  // last cut to the range.
  const auto chunks = static_cast<std::uint32_t>((std::size_t(end - base) + kChunk - 1) / kChunk);
  // The tasks read range from this stack frame, which works because the runner returns only when
  // all are done.
  run(
      chunks,
      [](void* context, std::uint32_t chunk) {
        const auto& r = *static_cast<const TRange*>(context);
        char* from = std::max(r.begin, r.base + std::size_t(chunk) * kChunk);
        char* to = std::min(r.end, r.base + (std::size_t(chunk) + 1) * kChunk);
        Fondix::MapPagesAhead(from, std::size_t(to - from));
      },
      &range);
}

}  // namespace Vistra
