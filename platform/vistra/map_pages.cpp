#include "platform/vistra/map_pages.h"

#include <algorithm>
#include <cstring>

namespace Vistra {

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;

struct TRange {
  char* begin;
  char* end;
};

}  // namespace

void MapPages(char* begin, char* end, TaskRunner run) {
  if (!run || end - begin < std::ptrdiff_t(kChunk)) return;
  TRange range{begin, end};
  const auto chunks = static_cast<std::uint32_t>((std::size_t(end - begin) + kChunk - 1) / kChunk);
  run(
      chunks,
      [](void* context, std::uint32_t chunk) {
        const auto& r = *static_cast<const TRange*>(context);
        char* from = r.begin + std::size_t(chunk) * kChunk;
        std::memset(from, 0, std::min(kChunk, std::size_t(r.end - from)));
      },
      &range);
}

}  // namespace Vistra
