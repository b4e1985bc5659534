#include "platform/vistra/map_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<std::uint32_t> tasksRun;

// Runs the tasks in order on this thread, noting each.
void SerialRunner(std::uint32_t count, void (*fn)(void*, std::uint32_t), void* context) {
  for (std::uint32_t t = 0; t < count; ++t) {
    tasksRun.push_back(t);
    fn(context, t);
  }
}

TEST(VistraMapPages, WritesEveryByteOfTheRangeInTasksAndNothingBeyond) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  std::vector<char> memory(3 * kMiB + 100, 'x');
  tasksRun.clear();
  Vistra::MapPages(memory.data() + 10, memory.data() + memory.size() - 10, &SerialRunner);
  EXPECT_EQ(tasksRun, (std::vector<std::uint32_t>{0, 1, 2, 3})) << "a megabyte a task";
  EXPECT_TRUE(std::all_of(memory.begin() + 10, memory.end() - 10, [](char c) { return c == 0; }));
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 'x'), 20);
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
