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

constexpr std::size_t kWords = kSlab / Tabrex::kFreeGrain / 64;

struct TStretch {
  std::size_t at, length, pageAt, pageLength;
};

// The stretches of a slab whose free blocks and room past `used` are marked.
std::vector<TStretch> Stretches(std::vector<std::uint64_t>& grains, std::size_t page) {
  std::vector<TStretch> stretches;
  Tabrex::ForEachFreeStretch(
      grains, page,
      [&](std::size_t at, std::size_t length, std::size_t pageAt, std::size_t pageLength) {
        stretches.push_back({at, length, pageAt, pageLength});
      });
  return stretches;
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
    std::vector<std::uint64_t> grains(kWords, 0);
    for (const TBlock& b : blocks)
      if (!b.live) Tabrex::MarkFree(grains, b.at, b.bytes);
    Tabrex::MarkFree(grains, c.used, kSlab - c.used);
    // Which byte a block in use holds, which pages it touches.
    std::vector<bool> inUse(kSlab, false), touched(kSlab / c.page, false);
    for (const TBlock& b : blocks) {
      if (!b.live) continue;
      for (std::size_t at = b.at; at < b.at + b.bytes; ++at) inUse[at] = true;
      for (std::size_t k = b.at / c.page; k <= (b.at + b.bytes - 1) / c.page; ++k)
        touched[k] = true;
    }
    std::vector<bool> given(kSlab / c.page, false), inStretch(kSlab, false);
    for (const TStretch& s : Stretches(grains, c.page)) {
      ASSERT_EQ(s.pageAt % c.page, 0u);
      ASSERT_EQ(s.pageLength % c.page, 0u);
      ASSERT_GT(s.pageLength, 0u);
      ASSERT_LE(s.at, s.pageAt);
      ASSERT_LE(s.pageAt + s.pageLength, s.at + s.length);
      ASSERT_LE(s.at + s.length, kSlab);
      for (std::size_t k = s.pageAt / c.page; k < (s.pageAt + s.pageLength) / c.page; ++k)
        given[k] = true;
      for (std::size_t at = s.at; at < s.at + s.length; ++at) {
        ASSERT_FALSE(inUse[at]) << at;
        inStretch[at] = true;
      }
    }
    // A page goes back exactly when no block in use touches it.
    std::size_t pagesGiven = 0;
    for (std::size_t k = 0; k < given.size(); ++k) {
      EXPECT_NE(given[k], touched[k]) << "page " << k;
      pagesGiven += given[k];
    }
    EXPECT_GT(pagesGiven, 0u);
    EXPECT_LT(pagesGiven, given.size());
    // A free block lies wholly in a stretch, its mark kept, or wholly out
    // of them, its mark cleared: it stays listed.
    for (const TBlock& b : blocks) {
      if (b.live) continue;
      const bool in = inStretch[b.at];
      for (std::size_t at = b.at; at < b.at + b.bytes; at += Tabrex::kFreeGrain) {
        ASSERT_EQ(inStretch[at], in) << b.at;
        ASSERT_EQ(Tabrex::IsFree(grains, at), in) << b.at;
      }
    }
  }
}

TEST(PageRunsTest, ASlabWithNoListedBlockGivesBackWhatLiesPastItsUse) {
  for (std::size_t page : {std::size_t{4096}, std::size_t{16384}, std::size_t{65536}}) {
    SCOPED_TRACE(page);
    std::vector<std::uint64_t> grains(kWords, 0);
    const std::size_t used = 3 * page + 112;
    Tabrex::MarkFree(grains, used, kSlab - used);
    const std::vector<TStretch> stretches = Stretches(grains, page);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].at, used);
    EXPECT_EQ(stretches[0].pageAt, 4 * page);
    EXPECT_EQ(stretches[0].at + stretches[0].length, kSlab);
    EXPECT_EQ(stretches[0].pageAt + stretches[0].pageLength, kSlab);
  }
}

// Free stretches shorter than a page, or holding none whole, stay as they
// are: their marks are cleared and nothing goes back.
TEST(PageRunsTest, StretchesWithoutAWholePageAreLeftListed) {
  const std::size_t page = 4096;
  std::vector<std::uint64_t> grains(kWords, 0);
  Tabrex::MarkFree(grains, 16, 4000);                  // within the first page
  Tabrex::MarkFree(grains, 2 * page - 48, page + 32);  // across a boundary, no page whole
  Tabrex::MarkFree(grains, 5 * page - 16, page + 32);  // one page whole
  const std::vector<TStretch> stretches = Stretches(grains, page);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].at, 5 * page - 16);
  EXPECT_EQ(stretches[0].pageAt, 5 * page);
  EXPECT_EQ(stretches[0].pageLength, page);
  EXPECT_FALSE(Tabrex::IsFree(grains, 16));
  EXPECT_FALSE(Tabrex::IsFree(grains, 2 * page));
  EXPECT_TRUE(Tabrex::IsFree(grains, 5 * page - 16));
  EXPECT_TRUE(Tabrex::IsFree(grains, 6 * page));
  EXPECT_FALSE(Tabrex::IsFree(grains, 6 * page + 16));
}

}  // namespace
