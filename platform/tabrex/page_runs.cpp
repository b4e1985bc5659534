#include "platform/tabrex/page_runs.h"

#include <algorithm>

namespace Tabrex {

void CountFreeBytes(std::span<std::uint32_t> freeOnPage, std::size_t page, std::size_t at,
                    std::size_t bytes) noexcept {
  for (const std::size_t end = at + bytes; at < end;) {
    const std::size_t next = std::min(end, (at / page + 1) * page);
    if (at / page < freeOnPage.size())
      freeOnPage[at / page] += static_cast<std::uint32_t>(next - at);
    at = next;
  }
}

}  // namespace Tabrex
