#include "velumolib/project/unique_id_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "index_slots.h"

namespace VelumoLib {
namespace {

TEST(UniqueIdIndex, SharedIdsKeepEverySlotUntilTheLastGoes) {
  UniqueIdIndex index;
  index.Add(7, 1);
  index.Add(7, 2);
  index.Add(7, 3);
  index.Add(0xFFFFFFFF, 4);  // the "no ID" value is a key like any other
  EXPECT_EQ(SlotsOf(index, 7), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(SlotsOf(index, 0xFFFFFFFF), (std::vector<uint32_t>{4}));
  index.Remove(7, 1);  // the first goes: another takes its place
  EXPECT_EQ(SlotsOf(index, 7), (std::vector<uint32_t>{2, 3}));
  index.Remove(7, 9);  // not one of its slots: nothing changes
  index.Remove(8, 2);  // an ID not held
  EXPECT_EQ(SlotsOf(index, 7), (std::vector<uint32_t>{2, 3}));
  index.Remove(7, 3);
  index.Remove(7, 2);
  EXPECT_TRUE(SlotsOf(index, 7).empty());
  EXPECT_EQ(index.size(), 1u);
  index.Clear();
  EXPECT_TRUE(SlotsOf(index, 0xFFFFFFFF).empty());
  EXPECT_EQ(index.size(), 0u);
  index.Add(5, 6);  // usable again after a clear
  EXPECT_EQ(SlotsOf(index, 5), (std::vector<uint32_t>{6}));
}

// Random additions and removals against a plain multimap, with IDs from a
// narrow range and multiples of the table sizes, so that probe runs are
// long, wrap around the table's end and shared IDs are common.
TEST(UniqueIdIndex, AgreesWithAMultimapThroughRandomEdits) {
  std::mt19937 random(29);
  for (int round = 0; round < 4; ++round) {
    UniqueIdIndex index;
    if (round % 2) index.Reserve(1000);
    std::map<uint32_t, std::multiset<uint32_t>> model;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 300; ++i) ids.push_back(round < 2 ? i : i << 20);
    uint32_t nextSlot = 0;
    for (int step = 0; step < 20000; ++step) {
      const uint32_t id = ids[random() % ids.size()];
      auto& slots = model[id];
      if (random() % 3 != 0 || slots.empty()) {
        index.Add(id, nextSlot);
        slots.insert(nextSlot++);
      } else {
        auto it = slots.begin();
        std::advance(it, random() % slots.size());
        index.Remove(id, *it);
        slots.erase(it);
      }
      if (step % 97 == 0) {
        size_t held = 0;
        for (const auto& [key, expected] : model) {
          ASSERT_EQ(SlotsOf(index, key), std::vector<uint32_t>(expected.begin(), expected.end()))
              << "id " << key << " step " << step;
          held += !expected.empty();
        }
        ASSERT_EQ(index.size(), held);
        std::set<uint32_t> seen;
        index.ForEachId([&](uint32_t key) { EXPECT_TRUE(seen.insert(key).second); });
        EXPECT_EQ(seen.size(), held);
      }
    }
  }
}

}  // namespace
}  // namespace VelumoLib
