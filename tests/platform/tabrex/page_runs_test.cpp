#include "platform/tabrex/page_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kSlab = std::size_t{2} << 20;

struct TBlock {
  std::size_t at, bytes;
  bool live;
};

// Blocks of mixed sizes cut one after another up to `used`: stretches of
// free blocks between blocks in use, one in `liveEvery` of them in use.
std::vector<TBlock> SlabLayout(std::size_t used, std::size_t liveEvery) {
  std::vector<TBlock> blocks;
  std::size_t at = 0;
  for (std::size_t i = 0; at < used; ++i) {
    const std::size_t bytes = std::min(used - at, 16 * (1 + (i * 37) % 128));
    blocks.push_back({at, bytes, i % liveEvery == 0 || (i / 300) % 5 == 1});
    at += bytes;
  }
  return blocks;
}

TEST(PageRunsTest, FreePagesOfAnyPageSizeGoBackAndNoBlockInUseIsTouched) {
  struct TCase {
    std::size_t page, used, liveEvery;
  } cases[] = {
      {4096, kSlab, 97},
      {16384, kSlab, 97},
      {65536, kSlab, 97},
      {4096, kSlab - 1040, 1500},
      {16384, kSlab - 1040, 1500},
      {65536, kSlab - 1040, 1500},
      {4096, 300000, 40},
      {16384, 300000, 40},
      {65536, 300000, 40},
      {16384, 16384 + 48, 100000},
      {65536, 65536 * 3 + 16, 100000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << ", used " << c.used);
    const std::vector<TBlock> blocks = SlabLayout(c.used, c.liveEvery);
    std::vector<std::uint32_t> counts(kSlab / c.page, 0);
    for (const TBlock& b : blocks)
      if (!b.live) Tabrex::CountFreeBytes(counts, c.page, b.at, b.bytes);
    std::vector<bool> given(kSlab / c.page, false);
    std::size_t freed = 0;
    Tabrex::ForEachFreePageRun(counts, c.page, kSlab, c.used,
                               [&](std::size_t at, std::size_t length, std::size_t bytes) {
                                 ASSERT_EQ(at % c.page, 0u);
                                 ASSERT_EQ(length % c.page, 0u);
                                 ASSERT_GT(length, 0u);
                                 ASSERT_LE(at + length, kSlab);
                                 for (std::size_t k = at / c.page; k < (at + length) / c.page; ++k)
                                   given[k] = true;
                                 freed += bytes;
                               });
    // A page goes back exactly when no block in use touches it.
    std::vector<bool> touched(kSlab / c.page, false);
    for (const TBlock& b : blocks)
      if (b.live)
        for (std::size_t k = b.at / c.page; k <= (b.at + b.bytes - 1) / c.page; ++k)
          touched[k] = true;
    // The free blocks' bytes on untouched pages, a block across a page
    // boundary counted by its parts.
    std::size_t expectFreed = 0;
    for (const TBlock& b : blocks)
      for (std::size_t at = b.at; !b.live && at < b.at + b.bytes; ++at)
        expectFreed += !touched[at / c.page];
    std::size_t pagesGiven = 0;
    for (std::size_t k = 0; k < given.size(); ++k) {
      EXPECT_NE(given[k], touched[k]) << "page " << k;
      pagesGiven += given[k];
    }
    EXPECT_GT(pagesGiven, 0u);
    EXPECT_LT(pagesGiven, given.size());
    // The bytes given back are those of the free blocks on those pages.
    EXPECT_EQ(freed, expectFreed);
  }
}

TEST(PageRunsTest, ASlabWithNoListedBlockGivesBackWhatLiesPastItsUse) {
  for (std::size_t page : {std::size_t{4096}, std::size_t{16384}, std::size_t{65536}}) {
    SCOPED_TRACE(page);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    Tabrex::ForEachFreePageRun(
        {}, page, kSlab, 3 * page + 100,
        [&](std::size_t at, std::size_t length, std::size_t) { runs.emplace_back(at, length); });
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 4 * page);
    EXPECT_EQ(runs[0].first + runs[0].second, kSlab);
  }
}

}  // namespace
