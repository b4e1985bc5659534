#include "platform/tabrex/recycler.h"
#include "platform/tabrex/recycler_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define RECYCLER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECYCLER_TEST_ASAN 1
#endif
#endif
#if defined(RECYCLER_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {
// Blocks are cut in steps of this many bytes.
[[maybe_unused]] constexpr std::size_t kGrainOfTest = 16;
}  // namespace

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

// Blocks come from the slabs in every build: one given back is kept and
// is the next one taken of its size. Under the
// address sanitizer it is poisoned, slack and all, from the moment it is
// given back until it is taken again, so that a use after that is caught.
TEST(RecyclerTest, ABlockGivenBackIsKeptAndPoisonedUntilTakenAgain) {
  struct TCase {
    std::size_t size;
    bool release;  // a release between the give and the take
  } cases[] = {{24, false}, {400, false}, {2048, false}, {24, true}, {1000, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.release);
    // A block still in use keeps its slab's lists through the release.
    void* anchor = CRecycler::Take(c.size);
    auto* p = static_cast<unsigned char*>(CRecycler::Take(c.size));
    std::memset(p, 0x5C, c.size);
    EXPECT_GT(CRecycler::SlabBytes(), 0u);
    const std::size_t kept = CRecycler::KeptBytes();
    CRecycler::Give(p, c.size);
    EXPECT_GE(CRecycler::KeptBytes(), kept + c.size);
#if defined(RECYCLER_TEST_ASAN)
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_TRUE(__asan_address_is_poisoned(p + c.size - 1));
#endif
    if (c.release) CRecycler::Release();
#if defined(RECYCLER_TEST_ASAN)
    EXPECT_EQ(__asan_region_is_poisoned(p, c.size), p);
#endif
    auto* q = static_cast<unsigned char*>(CRecycler::Take(c.size));
    // A release may make the memory around it a run to cut from.
    if (!c.release) {
      EXPECT_EQ(q, p) << "the block kept is taken again";
    }
#if defined(RECYCLER_TEST_ASAN)
    EXPECT_EQ(__asan_region_is_poisoned(q, c.size), nullptr);
    if (c.size % kGrainOfTest != 0) {
      EXPECT_TRUE(__asan_address_is_poisoned(q + c.size));
    }
#endif
    q[0] = 1;
    CRecycler::Give(q, c.size);
    CRecycler::Give(anchor, c.size);
  }
}

#if defined(RECYCLER_TEST_ASAN)
// A use of a block after it was given back stops the program with the
// sanitizer's report.
TEST(RecyclerDeathTest, AUseAfterGiveIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* p = static_cast<unsigned char*>(CRecycler::Take(64));
  p[0] = 7;
  CRecycler::Give(p, 64);
  EXPECT_DEATH(
      {
        volatile unsigned char* v = p;
        v[8] = 1;
      },
      "use-after-poison");
}
#endif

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
  // Blocks given back after a release are kept for reuse like any other;
  // taken again they come zeroed when asked.
  if (CRecycler::KeptLimit() > 0) {
    EXPECT_EQ(CRecycler::KeptBytes(), blocks.size() * 800);
  }
  auto* p = static_cast<unsigned char*>(CRecycler::Take(800, true));
  if (CRecycler::KeptLimit() > 0) {
    EXPECT_EQ(p, reinterpret_cast<unsigned char*>(blocks.back()));
  }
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
  if (CRecycler::SpareLimit() == 0) return;  // limits that keep nothing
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

// The process's resident memory, MB.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Smaller limits for a test, the program's own again after it.
class TLimits {
 public:
  TLimits(std::size_t kept, std::size_t spare)
      : kept_(CRecycler::KeptLimit()), spare_(CRecycler::SpareLimit()) {
    CRecycler::SetLimits(kept, spare);
  }
  ~TLimits() { CRecycler::SetLimits(kept_, spare_); }
  // Whether the limits before the test kept blocks at all.
  bool Pooled() const { return kept_ > 0; }

 private:
  std::size_t kept_, spare_;
};

constexpr std::size_t kMb = std::size_t{1} << 20;

// Gives back every block of `bytes` but one in `every`, which joins the
// survivors.
template <class T>
void GiveAllButOneIn(std::size_t every, const std::vector<T*>& blocks, std::size_t bytes,
                     std::vector<T*>& survivors) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i % every == 0)
      survivors.push_back(blocks[i]);
    else
      CRecycler::Give(blocks[i], bytes);
  }
}

// Many blocks taken and all given back, round after round, with far more of
// them than the kept limit: the blocks past it are used again (no new slab
// after the first round) and their memory goes back between rounds.
// Room made ahead: the slabs the free memory falls short of are handed
// over to be touched first, then serve the next blocks, zeroed and apart,
// with no slab more; with room enough already none is made.
TEST(RecyclerTest, RoomMadeAheadServesTheNextBlocksZeroed) {
  const TLimits limits(0, 0);
  CRecycler::Release();
  const std::size_t before = CRecycler::SlabBytes();
  // More than what earlier work left free in this process.
  constexpr std::size_t kSlabs = 32;
  const std::size_t want = kSlabs * Tabrex::kRecyclerSlabBytes + Tabrex::kRecyclerSlabBytes / 2;
  std::vector<void*> touched;
  int calls = 0;
  const auto touch = [&](std::span<void* const> slabs) {
    ++calls;
    for (void* slab : slabs) {
      std::memset(slab, 0, Tabrex::kRecyclerSlabBytes);
      touched.push_back(slab);
    }
  };
  Tabrex::PrepareRecyclerRoom(want, touch);
  EXPECT_EQ(CRecycler::SlabBytes() - before, touched.size() * Tabrex::kRecyclerSlabBytes);
  if (limits.Pooled()) {
    EXPECT_FALSE(touched.empty());
    EXPECT_LE(touched.size(), kSlabs + 1);
  }
  Tabrex::PrepareRecyclerRoom(Tabrex::kRecyclerSlabBytes, touch);
  EXPECT_EQ(calls, limits.Pooled() ? 1 : 0);

  constexpr std::size_t kSize = 1000;
  std::vector<unsigned char*> blocks;
  for (std::size_t taken = 0; taken + 1024 <= want; taken += 1024) {
    auto* p = static_cast<unsigned char*>(CRecycler::Take(kSize, true));
    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(p[i], 0u) << i;
    std::memset(p, 0x5A, kSize);
    blocks.push_back(p);
  }
  EXPECT_EQ(CRecycler::SlabBytes() - before, touched.size() * Tabrex::kRecyclerSlabBytes);
  std::sort(blocks.begin(), blocks.end());
  for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_GE(blocks[i] - blocks[i - 1], 1000);
  for (unsigned char* p : blocks) CRecycler::Give(p, kSize);
  CRecycler::Release();
}

TEST(RecyclerTest, BlocksBeyondTheKeptLimitAreUsedAgainAndTheirMemoryGoesBack) {
  CRecycler::Release();
  const TLimits limits(4 * kMb, 2 * kMb);
  const double base = ResidentMb();
  std::vector<unsigned char*> blocks(40000);  // 16 MB
  std::size_t slabs = 0;
  double least = 1e9, most = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = static_cast<unsigned char*>(CRecycler::Take(400, true));
      ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + 400, [](unsigned char b) { return b == 0; }));
      std::fill(blocks[i], blocks[i] + 400, static_cast<unsigned char>(round + 1));
    }
    for (unsigned char* p : blocks) CRecycler::Give(p, 400);
    EXPECT_LE(CRecycler::KeptBytes(), 4 * kMb);
    if (round == 0) slabs = CRecycler::SlabBytes();
    EXPECT_EQ(CRecycler::SlabBytes(), slabs);
    const double resident = ResidentMb();
    least = std::min(least, resident);
    most = std::max(most, resident);
  }
  if (!limits.Pooled()) return;  // nothing kept: the heap's memory
  // Within a few huge pages: a slab touched again is paged in whole.
  EXPECT_LT(most - base, 12.0);
  EXPECT_LT(most - least, 6.0);
  CRecycler::Release();
}

// A project's blocks freed but one in 2,000 still in use when the project
// closes, project after project: what lies around those blocks goes back to
// the system and is used again by the next project.
TEST(RecyclerTest, AReleaseGivesBackTheMemoryAroundBlocksStillInUse) {
  CRecycler::Release();
  const TLimits limits(4 * kMb, 2 * kMb);
  const double base = ResidentMb();
  std::vector<unsigned char*> blocks(50000);  // 20 MB
  std::vector<unsigned char*> survivors;
  std::size_t slabs = 0;
  for (int project = 0; project < 4; ++project) {
    SCOPED_TRACE(project);
    for (unsigned char*& p : blocks) {
      p = static_cast<unsigned char*>(CRecycler::Take(400, true));
      ASSERT_EQ(p[399], 0u);
      std::fill(p, p + 400, 0x5A);
    }
    GiveAllButOneIn(2000, blocks, 400, survivors);
    CRecycler::Release();
    EXPECT_EQ(CRecycler::KeptBytes(), 0u);
    EXPECT_LE(CRecycler::SpareBytes(), 2 * kMb);
    if (project == 0) slabs = CRecycler::SlabBytes();
    // Each project cuts new slabs only for its survivors' room.
    EXPECT_LE(CRecycler::SlabBytes(), slabs + project * 2 * 2 * kMb);
    if (limits.Pooled()) {
      EXPECT_LT(ResidentMb() - base, 6.0 + project * 0.5);
    }
  }
  for (unsigned char* p : survivors) {
    EXPECT_EQ(p[0], 0x5A);
    CRecycler::Give(p, 400);
  }
  CRecycler::Release();
}

// Blocks in use at a release given back afterwards, past the kept limit:
// the emptied slabs give their memory back and the counts stay within
// their limits.
TEST(RecyclerTest, BlocksGivenBackAfterAReleasePastTheLimitAreCountedSoundly) {
  CRecycler::Release();
  const TLimits limits(4 * kMb, 2 * kMb);
  std::vector<void*> held(20000), spare(5000);  // 8 MB and 2 MB
  for (void*& p : held) p = CRecycler::Take(400);
  for (void*& p : spare) p = CRecycler::Take(400);
  for (void* p : spare) CRecycler::Give(p, 400);
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
  EXPECT_LE(CRecycler::SpareBytes(), 2 * kMb);
  for (void* p : held) CRecycler::Give(p, 400);
  EXPECT_LE(CRecycler::KeptBytes(), 4 * kMb);
  EXPECT_LE(CRecycler::SpareBytes(), 2 * kMb);
  if (limits.Pooled()) {
    EXPECT_GT(CRecycler::KeptBytes() + CRecycler::SpareBytes(), 2 * kMb);
  }
  CRecycler::Release();
}

// A project of one kind of records closed and the next made of another:
// the slabs the first emptied serve the second's sizes, zeroed when asked.
TEST(RecyclerTest, SlabsEmptiedByAReleaseServeOtherSizes) {
  CRecycler::Release();
  std::vector<unsigned char*> blocks(20000);  // 8 MB
  for (unsigned char*& p : blocks) {
    p = static_cast<unsigned char*>(CRecycler::Take(400));
    std::fill(p, p + 400, 0xEE);
  }
  for (unsigned char* p : blocks) CRecycler::Give(p, 400);
  CRecycler::Release();
  const std::size_t slabs = CRecycler::SlabBytes();
  for (unsigned char*& p : blocks) {
    p = static_cast<unsigned char*>(CRecycler::Take(96, true));
    ASSERT_TRUE(std::all_of(p, p + 96, [](unsigned char b) { return b == 0; }));
  }
  EXPECT_EQ(CRecycler::SlabBytes(), slabs);
  for (unsigned char* p : blocks) CRecycler::Give(p, 96);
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

namespace {

// Rounds of a million small blocks taken and given back, each ended by a
// release: the blocks are all kept for reuse, yet the records of them take
// under a byte per block at their peak and keep no room of it.
TEST(RecyclerTest, AReleaseGivesBackTheRoomOfItsLists) {
  CRecycler::Release();
  const std::size_t before = CRecycler::ListBytes();
  std::vector<void*> blocks(1'000'000);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (void*& p : blocks) p = CRecycler::Take(16);
    for (void* p : blocks) CRecycler::Give(p, 16);
    if (CRecycler::KeptLimit() > 0) {
      EXPECT_GE(CRecycler::KeptBytes(), blocks.size() * 16);
    }
    EXPECT_LT(CRecycler::ListBytes(), blocks.size());
    CRecycler::Release();
    EXPECT_LE(CRecycler::ListBytes(), before + 64 * 1024);
  }
}

}  // namespace

namespace {

// Two million small blocks, one in 4,096 still in use when the rest have
// been given back and the work ends: every slab keeps blocks in use, and the
// pages around them go back. What the recycler keeps to find that memory
// again costs far less than a byte per block given back.
TEST(RecyclerTest, AReleaseKeepsNoListOfBlocksWhoseMemoryWentBack) {
  CRecycler::Release();
  std::vector<void*> blocks(2'000'000);
  std::vector<void*> survivors;
  for (void*& p : blocks) p = CRecycler::Take(16);
  GiveAllButOneIn(4096, blocks, 16, survivors);
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
  EXPECT_LT(CRecycler::ListBytes(), blocks.size() / 8);
  for (void* p : survivors) CRecycler::Give(p, 16);
  CRecycler::Release();
  EXPECT_LT(CRecycler::ListBytes(), blocks.size() / 8);
}

// The same blocks given back past a small kept limit, before any release:
// the emptied slabs give their pages back and nothing lists their blocks.
TEST(RecyclerTest, BlocksWhoseSlabWentBackPastTheKeptLimitAreNotListed) {
  CRecycler::Release();
  const TLimits limits(4 * kMb, 2 * kMb);
  std::vector<void*> blocks(2'000'000);
  for (void*& p : blocks) p = CRecycler::Take(16);
  for (void* p : blocks) CRecycler::Give(p, 16);
  EXPECT_LE(CRecycler::KeptBytes(), 4 * kMb);
  EXPECT_LT(CRecycler::ListBytes(), blocks.size() / 8);
  // Taken again, they come from the memory that went back, zeroed.
  for (void*& p : blocks) {
    p = CRecycler::Take(16, true);
    ASSERT_EQ(static_cast<std::uint64_t*>(p)[1], 0u);
  }
  for (void* p : blocks) CRecycler::Give(p, 16);
  CRecycler::Release();
}

// Work after work of mixed sizes, some blocks of each kept past its end:
// from the third round on neither the slabs, nor the bookkeeping, nor the
// memory in use grow, and the blocks kept hold their contents.
TEST(RecyclerTest, RoundsOfMixedSizesEndedByAReleaseHoldTheirMemoryFlat) {
  CRecycler::Release();
  const TLimits limits(8 * kMb, 4 * kMb);
  struct TBlock {
    std::uint8_t* p;
    std::size_t bytes;
    // Whether it holds what was written into it, whole.
    bool Intact() const {
      return std::all_of(p, p + bytes, [&](std::uint8_t b) { return b == p[0]; });
    }
  };
  std::vector<TBlock> blocks(150'000), survivors;
  std::vector<std::size_t> slabs, lists;
  std::vector<double> resident;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::size_t bytes = 16 * (1 + (i * 7 + static_cast<std::size_t>(round)) % 40);
      auto* p = static_cast<std::uint8_t*>(CRecycler::Take(bytes, true));
      ASSERT_TRUE(std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0; })) << i;
      std::fill(p, p + bytes, static_cast<std::uint8_t>(i));
      blocks[i] = {p, bytes};
    }
    // One in 1,000 outlives its round, one round in two.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i % 1000 == static_cast<std::size_t>(round))
        survivors.push_back(blocks[i]);
      else
        CRecycler::Give(blocks[i].p, blocks[i].bytes);
    }
    if (round % 2 == 1) {
      for (std::size_t s = 0; s < survivors.size(); s += 2) {
        ASSERT_TRUE(survivors[s].Intact()) << s;
        CRecycler::Give(survivors[s].p, survivors[s].bytes);
        survivors[s].p = nullptr;
      }
      std::erase_if(survivors, [](const TBlock& b) { return b.p == nullptr; });
    }
    CRecycler::Release();
    EXPECT_EQ(CRecycler::KeptBytes(), 0u);
    slabs.push_back(CRecycler::SlabBytes());
    lists.push_back(CRecycler::ListBytes());
    resident.push_back(ResidentMb());
  }
  for (int round = 3; round < 6; ++round) {
    SCOPED_TRACE(round);
    EXPECT_LE(slabs[round], slabs[2]);
    EXPECT_LE(lists[round], lists[2] + 16 * 1024);
    if (limits.Pooled()) {
      EXPECT_LT(resident[round] - resident[2], 4.0);
    }
  }
  // Under a byte per block given back.
  EXPECT_LT(lists.back(), blocks.size());
  for (const TBlock& b : survivors) {
    EXPECT_TRUE(b.Intact());
    CRecycler::Give(b.p, b.bytes);
  }
  CRecycler::Release();
}

}  // namespace

namespace {

// Blocks of every size taken and given back in a random order, with
// releases and a small kept limit between: no block handed out overlaps one
// in use, each keeps what was written into it, and zeroed ones are zero.
TEST(RecyclerTest, RandomWorkNeverHandsOutMemoryInUse) {
  CRecycler::Release();
  const TLimits limits(2 * kMb, 1 * kMb);
  struct TLive {
    std::size_t bytes;
    std::uint8_t fill;
  };
  std::map<std::uintptr_t, TLive> live;
  std::mt19937 random(7);
  const auto intact = [](std::uintptr_t at, const TLive& b) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(at);
    return std::all_of(p, p + b.bytes, [&](std::uint8_t v) { return v == b.fill; });
  };
  const auto give = [&](std::map<std::uintptr_t, TLive>::iterator it) {
    ASSERT_TRUE(intact(it->first, it->second)) << it->second.bytes;
    CRecycler::Give(reinterpret_cast<void*>(it->first), it->second.bytes);
    live.erase(it);
  };
  for (int step = 0; step < 200'000; ++step) {
    const unsigned op = random() % 1000;
    if (op == 0) {
      CRecycler::Release();
    } else if (op < 520 || live.empty()) {
      // Sizes up to the largest kept one, mostly small.
      const std::size_t bytes = random() % 4 ? 1 + random() % 200 : 1 + random() % 2048;
      const bool zeroed = random() % 2;
      auto* p = static_cast<std::uint8_t*>(CRecycler::Take(bytes, zeroed));
      const auto at = reinterpret_cast<std::uintptr_t>(p);
      // Blocks go by whole grains of 16 bytes.
      const auto room = [](std::size_t size) { return (size + 15) / 16 * 16; };
      const auto after = live.lower_bound(at);
      ASSERT_TRUE(after == live.end() || after->first >= at + room(bytes)) << step;
      ASSERT_TRUE(after == live.begin() ||
                  std::prev(after)->first + room(std::prev(after)->second.bytes) <= at)
          << step;
      if (zeroed) {
        ASSERT_TRUE(std::all_of(p, p + bytes, [](std::uint8_t v) { return v == 0; })) << step;
      }
      const auto fill = static_cast<std::uint8_t>(1 + step % 255);
      std::fill(p, p + bytes, fill);
      live.emplace(at, TLive{bytes, fill});
    } else {
      // A block in use picked near a random address.
      auto it = live.lower_bound(live.begin()->first +
                                 random() % (live.rbegin()->first - live.begin()->first + 1));
      if (it == live.end()) it = live.begin();
      give(it);
    }
    if (HasFatalFailure()) return;
  }
  while (!live.empty()) {
    give(live.begin());
    if (HasFatalFailure()) return;
  }
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
}

// Threads taking, filling and giving back blocks at once, then giving back
// each other's: no block is handed to two, each keeps what was written,
// zeroed ones come zero; the blocks the ended threads kept are the pool's
// again, so a release leaves none in use.
TEST(RecyclerTest, ThreadsAtWorkTogetherShareNoBlockAndLeaveNoneBehind) {
  CRecycler::Release();
  constexpr std::uint32_t kThreads = 8, kBlocks = 30'000;
  struct TBlock {
    std::uint32_t* p;
    std::size_t words;
    std::uint32_t mark;
  };
  using TBlocks = std::vector<TBlock>;
  const auto intact = [](const TBlock& b) {
    return std::all_of(b.p, b.p + b.words, [&](std::uint32_t w) { return w == b.mark; });
  };
  // Each thread's blocks, a third of them given back as it goes; the
  // faults it met.
  const auto work = [&](std::uint32_t t, std::uint32_t round, TBlocks& mine, int& faults) {
    std::mt19937 random(t * 31 + round);
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
      const std::size_t words = random() % 4 ? 1 + random() % 12 : 1 + random() % 500;
      const bool zeroed = random() % 2;
      auto* p = static_cast<std::uint32_t*>(CRecycler::Take(words * 4, zeroed));
      if (zeroed && !std::all_of(p, p + words, [](std::uint32_t w) { return w == 0; })) ++faults;
      const std::uint32_t mark = (t << 24) | (round << 20) | i;
      std::fill(p, p + words, mark);
      mine.push_back({p, words, mark});
      if (i % 3 == 2) {
        const std::size_t at = random() % mine.size();
        faults += !intact(mine[at]);
        CRecycler::Give(mine[at].p, mine[at].words * 4);
        mine[at] = mine.back();
        mine.pop_back();
      }
    }
  };
  const auto run = [&](const auto& body) {
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
    for (std::thread& thread : threads) thread.join();
  };
  const auto check = [&](const std::vector<TBlocks>& sets) {
    std::vector<const TBlock*> all;
    for (const TBlocks& set : sets)
      for (const TBlock& b : set) all.push_back(&b);
    std::sort(all.begin(), all.end(), [](const TBlock* a, const TBlock* b) { return a->p < b->p; });
    for (std::size_t i = 0; i < all.size(); ++i) {
      ASSERT_TRUE(intact(*all[i])) << i;
      if (i > 0) {
        ASSERT_LE(all[i - 1]->p + all[i - 1]->words, all[i]->p) << i;
      }
    }
  };
  std::vector<TBlocks> first(kThreads), second(kThreads);
  std::vector<int> faults(kThreads, 0);
  run([&](std::uint32_t t) { work(t, 1, first[t], faults[t]); });
  check(first);
  // Each thread gives back its neighbour's blocks while taking new ones.
  run([&](std::uint32_t t) {
    for (const TBlock& b : first[(t + 1) % kThreads]) {
      faults[t] += !intact(b);
      CRecycler::Give(b.p, b.words * 4);
    }
    work(t, 2, second[t], faults[t]);
  });
  check(second);
  for (std::uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << t;
  for (const TBlocks& set : second)
    for (const TBlock& b : set) CRecycler::Give(b.p, b.words * 4);
  // With nothing left in use and nothing to keep, a release empties every
  // slab.
  const TLimits limits(0, 0);
  CRecycler::Release();
  EXPECT_EQ(CRecycler::KeptBytes(), 0u);
  EXPECT_EQ(CRecycler::SpareBytes(), 0u);
}

}  // namespace
