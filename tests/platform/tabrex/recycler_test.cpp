#include "platform/tabrex/recycler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using Tabrex::CRecycler;

TEST(RecyclerTest, ZeroedMemoryIsZeroEvenWhenReused) {
  struct TCase {
    std::size_t size;
  } cases[] = {{1}, {24}, {250}, {2048}, {4000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    for (int round = 0; round < 3; ++round) {
      auto* p = static_cast<unsigned char*>(CRecycler::Take(c.size, true));
      ASSERT_NE(p, nullptr);
      for (std::size_t i = 0; i < c.size; ++i) ASSERT_EQ(p[i], 0u) << i;
      std::memset(p, 0xAB, c.size);
      CRecycler::Give(p, c.size);
    }
  }
}

TEST(RecyclerTest, ManyBlocksOfMixedSizesKeepTheirContents) {
  std::vector<std::pair<std::uint32_t*, std::size_t>> blocks;
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t i = 0; i < 20000; ++i) {
      const std::size_t words = 1 + i % 97;
      auto* p = static_cast<std::uint32_t*>(CRecycler::Take(words * 4));
      for (std::size_t w = 0; w < words; ++w) p[w] = i;
      blocks.emplace_back(p, words);
    }
    for (std::size_t b = 0; b < blocks.size(); ++b)
      for (std::size_t w = 0; w < blocks[b].second; ++w) ASSERT_EQ(blocks[b].first[w], b);
    // Every other block goes back first, then the rest.
    for (std::size_t b = 0; b < blocks.size(); b += 2)
      CRecycler::Give(blocks[b].first, blocks[b].second * 4);
    for (std::size_t b = 1; b < blocks.size(); b += 2)
      CRecycler::Give(blocks[b].first, blocks[b].second * 4);
    blocks.clear();
  }
}

TEST(RecyclerTest, ReleaseFreesWhatIsKeptAndLaterBlocksStillWork) {
  CRecycler::Release();
  std::vector<void*> blocks;
  for (int i = 0; i < 5000; ++i) blocks.push_back(CRecycler::Take(40 + i % 200));
  for (int i = 0; i < 5000; ++i) CRecycler::Give(blocks[i], 40 + i % 200);
  if (CRecycler::KeptLimit() > 0) {
    EXPECT_GT(CRecycler::KeptBytes(), 5000u * 40);
  }
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
  // The pool fills again after a release.
  auto* p = static_cast<unsigned char*>(CRecycler::Take(64, true));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0u);
  CRecycler::Give(p, 64);
  EXPECT_EQ(CRecycler::KeptBytes(), CRecycler::KeptLimit() > 0 ? 64u : 0u);
  CRecycler::Release();
}

TEST(RecyclerTest, ManyBlocksLieApartAndComeBackZeroed) {
  // More than one slab's worth of blocks of a record's size and of others.
  std::vector<std::pair<std::uint32_t*, std::size_t>> blocks;
  for (std::uint32_t i = 0; i < 12000; ++i) {
    const std::size_t words = i % 3 ? 176 : 12 + i % 40;
    auto* p = static_cast<std::uint32_t*>(CRecycler::Take(words * 4, true));
    for (std::size_t w = 0; w < words; ++w) ASSERT_EQ(p[w], 0u);
    std::fill(p, p + words, i);
    blocks.emplace_back(p, words);
  }
  for (std::uint32_t i = 0; i < blocks.size(); ++i)
    for (std::size_t w = 0; w < blocks[i].second; ++w) ASSERT_EQ(blocks[i].first[w], i);
  for (auto& [p, words] : blocks) CRecycler::Give(p, words * 4);
  for (auto& [p, words] : blocks) {
    p = static_cast<std::uint32_t*>(CRecycler::Take(words * 4, true));
    for (std::size_t w = 0; w < words; ++w) ASSERT_EQ(p[w], 0u);
  }
  for (auto& [p, words] : blocks) CRecycler::Give(p, words * 4);
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
}

TEST(RecyclerTest, BlocksInUseAtAReleaseStayUsableUntilGivenBack) {
  std::vector<std::uint64_t*> blocks;
  for (int i = 0; i < 3000; ++i)
    blocks.push_back(static_cast<std::uint64_t*>(CRecycler::Take(800)));
  CRecycler::Release();
  for (std::size_t i = 0; i < blocks.size(); ++i) std::fill(blocks[i], blocks[i] + 100, i);
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i][99], i);
  for (std::uint64_t* p : blocks) CRecycler::Give(p, 800);
  // Nothing of a released pool is kept; new blocks come zeroed.
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
  auto* p = static_cast<unsigned char*>(CRecycler::Take(800, true));
  for (int i = 0; i < 800; ++i) ASSERT_EQ(p[i], 0u);
  CRecycler::Give(p, 800);
  CRecycler::Release();
}

// A project's records freed and the project closed: the emptied memory
// stays for the next one, within the limit, and zeroed blocks cut from it
// come zeroed although it was written before.
TEST(RecyclerTest, MemoryEmptiedByAReleaseServesTheNextBlocksZeroed) {
  CRecycler::Release();
  constexpr std::uintptr_t kSlab = std::uintptr_t{2} << 20;
  std::set<std::uintptr_t> before;
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 20000; ++i) {
    auto* p = static_cast<unsigned char*>(CRecycler::Take(400));
    std::fill(p, p + 400, 0xEE);
    before.insert(reinterpret_cast<std::uintptr_t>(p) & ~(kSlab - 1));
    blocks.push_back(p);
  }
  for (unsigned char* p : blocks) CRecycler::Give(p, 400);
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
  EXPECT_LE(CRecycler::SpareBytes(), CRecycler::SpareLimit());
  if (CRecycler::SpareLimit() == 0) return;  // a sanitized build keeps nothing
  EXPECT_GE(CRecycler::SpareBytes(), 2 * kSlab);
  std::size_t reused = 0;
  for (int i = 0; i < 5000; ++i) {
    auto* p = static_cast<unsigned char*>(CRecycler::Take(400, true));
    ASSERT_TRUE(std::all_of(p, p + 400, [](unsigned char b) { return b == 0; })) << i;
    reused += before.count(reinterpret_cast<std::uintptr_t>(p) & ~(kSlab - 1));
    blocks[i] = p;
  }
  EXPECT_EQ(reused, 5000u);
  for (int i = 0; i < 5000; ++i) CRecycler::Give(blocks[i], 400);
  CRecycler::Release();
}

struct TBase : Tabrex::TRecycled {
  virtual ~TBase() = default;
  std::uint64_t base = 1;
};
struct TLarge : TBase {
  std::uint64_t more[40] = {};
};

TEST(RecyclerTest, ObjectsDeletedThroughTheirBaseReturnTheirWholeSize) {
  for (int round = 0; round < 1000; ++round) {
    std::unique_ptr<TBase> large(new TLarge);
    static_cast<TLarge*>(large.get())->more[39] = 7;
    std::unique_ptr<TBase> small(new (std::nothrow) TBase);
    ASSERT_TRUE(small);
    EXPECT_EQ(static_cast<TLarge*>(large.get())->more[39], 7u);
    // A reused block of the small class's size must not be handed out for
    // the large one: the large object's last word stays writable.
    small.reset();
    large.reset();
  }
}

}  // namespace
