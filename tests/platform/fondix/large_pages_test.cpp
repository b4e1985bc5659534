#include "platform/fondix/large_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "support/fresh_mapping.h"

namespace {

using velumo::testing::TFreshMapping;

// Spans of a fresh mapping prefaulted: every page wholly inside comes into
// memory, zeroed; the pages the span only shares are left alone, and so is
// what was written before.
TEST(PrefaultPagesTest, MapsThePagesWhollyInsideASpanAndKeepsTheirContents) {
  const std::size_t page = TFreshMapping::Page();
  struct TCase {
    const char* what;
    std::size_t offsetPages, pages, offsetBytes, extraBytes;
  } cases[] = {
      {"whole pages", 2, 12, 0, 0},
      {"starting inside a page", 2, 12, 100, 0},
      {"ending inside a page", 2, 12, 0, 100},
      {"within one page", 3, 0, 8, 200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFreshMapping map(16 * page);
    ASSERT_NE(map.Data(), nullptr);
    // A page written first keeps what it holds.
    std::uint8_t* written = map.Data() + 5 * page + 7;
    *written = 0x5A;
    std::uint8_t* begin = map.Data() + c.offsetPages * page + c.offsetBytes;
    const std::size_t bytes = c.pages * page + c.extraBytes;
    ASSERT_TRUE(Fondix::PrefaultPages(begin, bytes));
    EXPECT_TRUE(map.OnlyPagesWithinResident(begin, bytes, 5));
    EXPECT_EQ(*written, 0x5A);
    EXPECT_TRUE(std::all_of(begin, begin + bytes, [&](const std::uint8_t& b) {
      return &b == written ? b == 0x5A : b == 0;
    }));
  }
}

}  // namespace
