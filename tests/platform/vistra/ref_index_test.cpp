// The display list's index of groups by entity, against a plain map on
// random insertions, look-ups and erasures, with references chosen to
// crowd the same homes so that erasing moves entries back along a run.
#include "platform/vistra/ref_index.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

using Vistra::TRefIndex;

// Index and map get the same operations, and each answer is compared at once, so a failure stops
// at the first operation where they part.
TEST(VistraRefIndex, AgreesWithAMapOnRandomOperations) {
  struct Case {
    std::uintptr_t stride;  // references are multiples of it
    int keys;
    int operations;
  };
  // The cases range from 50 keys, which keep meeting themselves again, to 100000. With a stride of
  // 4096 the low 12 bits of each reference are zero, with 1 << 32 the low 32.
  for (const Case& c : {Case{8, 50, 4000}, Case{4096, 2000, 40000},
                        Case{std::uintptr_t(1) << 32, 300, 20000}, Case{48, 100000, 300000}}) {
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int> key(1, c.keys), op(0, 9);
    TRefIndex index;
    std::unordered_map<std::uintptr_t, std::uint32_t> model;
    for (int i = 0; i < c.operations; ++i) {
      // Keys start at 1, so reference 0 is never tried.
      const std::uintptr_t ref = std::uintptr_t(key(rng)) * c.stride;
      const int what = op(rng);
      if (what < 5) {
        // The operation's number serves as slot, so a value wrongly replaced by a later insertion
        // would show.
        const auto slot = static_cast<std::uint32_t>(i);
        const auto [it, fresh] = model.emplace(ref, slot);
        ASSERT_EQ(index.FindOrInsert(ref, slot), fresh ? TRefIndex::kNone : it->second);
      } else if (what < 8) {
        ASSERT_EQ(index.Erase(ref), model.erase(ref) == 1);
      } else if (what < 9) {
        const auto it = model.find(ref);
        ASSERT_EQ(index.Find(ref), it == model.end() ? TRefIndex::kNone : it->second);
      } else if (i % 997 == 0) {
        // Clearing needs both a 9 drawn and a multiple of 997, so it stays rare enough for the
        // index to fill; other draws of 9 change nothing.
        index.Clear();
        model.clear();
      }
      ASSERT_EQ(index.Size(), model.size());
    }
    // Every entry left is found where the map has it.
    for (const auto& [ref, slot] : model) EXPECT_EQ(index.Find(ref), slot);
    for (int k = 1; k <= c.keys; ++k) {
      const std::uintptr_t ref = std::uintptr_t(k) * c.stride;
      // The count is checked first because model[ref] would insert a missing key.
      EXPECT_EQ(index.Find(ref), model.count(ref) ? model[ref] : TRefIndex::kNone);
    }
  }
}

TEST(VistraRefIndex, ReserveKeepsEveryEntry) {
  for (const std::size_t room : {std::size_t(0), std::size_t(10), std::size_t(5000)}) {
    TRefIndex index;
    for (std::uint32_t i = 1; i <= 700; ++i) index.FindOrInsert(i * 48, i);
    // Room for 0 or 10 is less than the 700 entries held, and must not drop any.
    index.Reserve(room);
    EXPECT_EQ(index.Size(), 700u);
    for (std::uint32_t i = 1; i <= 700; ++i) EXPECT_EQ(index.Find(i * 48), i);
    // New keys after Reserve make the index go on growing past 700, in the first two cases beyond
    // the room asked for.
    for (std::uint32_t i = 701; i <= 3000; ++i)
      EXPECT_EQ(index.FindOrInsert(i * 48, i), TRefIndex::kNone);
    for (std::uint32_t i = 1; i <= 3000; ++i) EXPECT_EQ(index.Find(i * 48), i);
    EXPECT_EQ(index.Find(3001 * 48), TRefIndex::kNone);
  }
}

TEST(VistraRefIndex, EmptyAndClearedIndexFindsNothing) {
  TRefIndex index;
  EXPECT_EQ(index.Find(64), TRefIndex::kNone);
  EXPECT_FALSE(index.Erase(64));
  for (std::uint32_t i = 1; i <= 1000; ++i)
    EXPECT_EQ(index.FindOrInsert(i * 16, i), TRefIndex::kNone);
  // Key 16 was stored with slot 1, which is answered in place of 77.
  EXPECT_EQ(index.FindOrInsert(16, 77), 1u);  // kept, not replaced
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_EQ(index.Find(16), TRefIndex::kNone);
  EXPECT_EQ(index.FindOrInsert(16, 5), TRefIndex::kNone);
  EXPECT_EQ(index.Find(16), 5u);
}

}  // namespace
