#include "platform/vistra/map_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/fresh_mapping.h"

namespace {

std::vector<std::uint32_t> tasksRun;

// Runs the tasks in order on this thread, noting each.
void SerialRunner(std::uint32_t count, void (*fn)(void*, std::uint32_t), void* context) {
  for (std::uint32_t t = 0; t < count; ++t) {
    tasksRun.push_back(t);
    fn(context, t);
  }
}

// The range's pages are mapped a megabyte a task; nothing beyond it is
// written, and what it holds is either kept or zero.
TEST(VistraMapPages, MapsThePagesOfTheRangeInTasksAndWritesNothingBeyond) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  std::vector<char> memory(3 * kMiB + 100, 'x');
  tasksRun.clear();
  Vistra::MapPages(memory.data() + 10, memory.data() + memory.size() - 10, &SerialRunner);
  // A megabyte a task, at megabyte boundaries: four, or five where the
  // range starts late in its first megabyte.
  EXPECT_TRUE(tasksRun == (std::vector<std::uint32_t>{0, 1, 2, 3}) ||
              tasksRun == (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(std::all_of(memory.begin() + 10, memory.end() - 10,
                          [](char c) { return c == 0 || c == 'x'; }));
  EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 10, [](char c) { return c == 'x'; }));
  EXPECT_TRUE(std::all_of(memory.end() - 10, memory.end(), [](char c) { return c == 'x'; }));
  // In fresh memory, every page wholly within the range is in memory
  // afterwards, and no other.
  velumo::testing::TFreshMapping fresh(3 * kMiB);
  ASSERT_NE(fresh.Data(), nullptr);
  char* begin = reinterpret_cast<char*>(fresh.Data()) + 100;
  Vistra::MapPages(begin, begin + 2 * kMiB, &SerialRunner);
  EXPECT_TRUE(fresh.OnlyPagesWithinResident(fresh.Data() + 100, 2 * kMiB));
}

TEST(VistraMapPages, SmallRangesAndNoRunnerAreLeftAlone) {
  std::vector<char> memory(1000, 'x');
  tasksRun.clear();
  Vistra::MapPages(memory.data(), memory.data() + memory.size(), &SerialRunner);
  Vistra::MapPages(memory.data(), memory.data() + memory.size(), nullptr);
  EXPECT_TRUE(tasksRun.empty());
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 'x'), 1000);
}

}  // namespace
