/*
 * Checks a class that counts the k-element subsets of {0..n-1} and turns an index into the subset
 * at that place in lexicographic order. Counts are compared with Binomial and subsets with the
 * full listing from AllInOrder, both computed without the class. Instances share one table that
 * grows to cover the live ones and empties with the last, so a test of its size needs earlier
 * instances to be gone.
 */
#include "velumolib/rectification/combinations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using VelumoLib::StatLib::TFastCombinator;
using Combination = std::vector<uint32_t>;

// Pascal's triangle in exact integers, independent of the class.
uint64_t Binomial(uint32_t n, uint32_t k) {
  std::vector<uint64_t> row(k + 1, 0);
  row[0] = 1;
  // One row is updated in place, with c running downward so that row[c - 1] still belongs to the
  // previous row. For n = 4, k = 2 it goes 1,1,0, then 1,2,1, then 1,3,3, then 1,4,6.
  for (uint32_t r = 1; r <= n; ++r)
    for (uint32_t c = std::min(r, k); c >= 1; --c) row[c] += row[c - 1];
  return row[k];
}

// Every k-subset of {0..n-1} in lexicographic order, by stepping the last
// element that can still grow.
std::vector<Combination> AllInOrder(uint32_t n, uint32_t k) {
  std::vector<Combination> all;
  Combination c(k);
  for (uint32_t i = 0; i < k; ++i) c[i] = i;
  while (true) {
    all.push_back(c);
    // Position i can reach at most n - k + i. With n = 4, k = 2, {0, 3} has its last element at
    // the limit, so 0 becomes 1 and the rest restarts, giving {1, 2}. k must not exceed n, or the
    // subtraction wraps.
    int i = static_cast<int>(k) - 1;
    while (i >= 0 && c[i] == n - k + i) --i;
    if (i < 0) return all;
    ++c[i];
    for (uint32_t j = i + 1; j < k; ++j) c[j] = c[j - 1] + 1;
  }
}

struct CountCase {
  uint32_t n, k;
  long double count;
};

TEST(Combinations, CountIsTheBinomialCoefficient) {
  // k = 0 counts as no combinations here, not as the mathematical 1, and so does k > n.
  const CountCase cases[] = {
      {4, 2, 6}, {5, 5, 1}, {6, 3, 20}, {7, 1, 7},
      {0, 0, 0}, {5, 0, 0}, {3, 5, 0},  {64, 32, static_cast<long double>(Binomial(64, 32))},
  };
  for (const CountCase& c : cases)
    EXPECT_EQ(TFastCombinator::GetCount(c.n, c.k), c.count) << "C(" << c.n << ", " << c.k << ")";
}

TEST(Combinations, EveryCountUpToSixtyFourIsExact) {
  for (uint32_t n = 1; n <= 64; ++n)
    for (uint32_t k = 1; k <= n; ++k)
      ASSERT_EQ(TFastCombinator::GetCount(n, k), static_cast<long double>(Binomial(n, k)))
          << "C(" << n << ", " << k << ")";
}

TEST(Combinations, IndicesListEveryCombinationInLexicographicOrder) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{4, 2}, {5, 5}, {6, 3}, {7, 1}, {10, 4}, {12, 6}};
  for (const auto& [n, k] : sizes) {
    SCOPED_TRACE(testing::Message() << "n=" << n << " k=" << k);
    const TFastCombinator combinator(n, k);
    const std::vector<Combination> expected = AllInOrder(n, k);
    ASSERT_EQ(TFastCombinator::GetCount(n, k), static_cast<long double>(expected.size()));
    for (size_t index = 0; index < expected.size(); ++index) {
      Combination got(k);
      ASSERT_EQ(combinator.GetCombination(static_cast<long double>(index), got.data()), 0u);
      EXPECT_EQ(got, expected[index]) << "index " << index;
    }
  }
}

TEST(Combinations, FirstElementGrowsSlowest) {
  const TFastCombinator combinator(6, 3);
  Combination c(3);
  // C(5, 2) = 10 combinations begin with 0.
  ASSERT_EQ(combinator.GetCombination(9, c.data()), 0u);
  EXPECT_EQ(c, (Combination{0, 4, 5}));
  ASSERT_EQ(combinator.GetCombination(10, c.data()), 0u);
  EXPECT_EQ(c, (Combination{1, 2, 3}));
}

TEST(Combinations, LargeIndicesStayExact) {
  const TFastCombinator combinator(64, 32);
  Combination c(32);
  // This index is about 1.8e18 and needs 61 significant bits. A 53-bit significand would round it,
  // so the check relies on a wider long double.
  const long double last = TFastCombinator::GetCount(64, 32) - 1;
  ASSERT_EQ(combinator.GetCombination(last, c.data()), 0u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(c[i], 32 + i);
  // Index C(63, 31) is the first combination without 0.
  ASSERT_EQ(combinator.GetCombination(static_cast<long double>(Binomial(63, 31)), c.data()), 0u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(c[i], 1 + i);
}

TEST(Combinations, IndexOutsideTheCombinationsIsRefused) {
  const TFastCombinator combinator(4, 2);
  // C(4, 2) = 6 leaves 0 to 5 as valid, so 6 is the first index past the end. A fraction is
  // refused, not rounded, and the output stays as it was.
  const long double refused[] = {6,
                                 7,
                                 1e30L,
                                 -1,
                                 0.5L,
                                 std::numeric_limits<long double>::quiet_NaN(),
                                 std::numeric_limits<long double>::infinity()};
  for (const long double index : refused) {
    uint32_t out[2] = {77, 88};
    EXPECT_EQ(combinator.GetCombination(index, out), 10u) << static_cast<double>(index);
    EXPECT_EQ(out[0], 77u);
    EXPECT_EQ(out[1], 88u);
  }
  EXPECT_EQ(combinator.GetCombination(0, nullptr), 10u);

  uint32_t out[1] = {};
  EXPECT_EQ(TFastCombinator(5, 0).GetCombination(0, out), 10u) << "no combinations to pick";
}

TEST(Combinations, SharedTableLivesWithTheInstances) {
  ASSERT_EQ(TFastCombinator::GetTableN(), 0u) << "no instance alive before the test";
  {
    const TFastCombinator big(10, 4);
    EXPECT_EQ(TFastCombinator::GetTableN(), 10u);
    EXPECT_EQ(TFastCombinator::GetTableK(), 4u);
    const TFastCombinator small(8, 3);
    EXPECT_EQ(TFastCombinator::GetTableN(), 10u);
    EXPECT_EQ(TFastCombinator::GetTableK(), 4u);
  }
  EXPECT_EQ(TFastCombinator::GetTableN(), 0u);
  EXPECT_EQ(TFastCombinator::GetTableK(), 0u);
  // The new table is 3 by 2: nothing of the earlier 10 by 4 size is kept once the last instance is
  // gone.
  const TFastCombinator fresh(3, 2);
  EXPECT_EQ(TFastCombinator::GetTableN(), 3u);
  EXPECT_EQ(TFastCombinator::GetTableK(), 2u);
}

TEST(Combinations, GrowingTheTableKeepsLiveInstancesCovered) {
  const TFastCombinator wide(10, 5);
  // Each dimension grows on its own, to 14 by max(5, 2) = 5. A 14 by 2 table would take away
  // columns that wide still needs.
  const TFastCombinator tall(14, 2);  // more rows, fewer columns
  EXPECT_EQ(TFastCombinator::GetTableN(), 14u);
  EXPECT_EQ(TFastCombinator::GetTableK(), 5u);
  const std::vector<Combination> expected = AllInOrder(10, 5);
  Combination got(5);
  for (size_t index = 0; index < expected.size(); ++index) {
    ASSERT_EQ(wide.GetCombination(static_cast<long double>(index), got.data()), 0u);
    ASSERT_EQ(got, expected[index]);
  }
}

}  // namespace
