#include "dravio/model/app_data_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using Dravio::CAppDataIndex;
using Key = CAppDataIndex::Key;

std::vector<const void*> NodesOf(CAppDataIndex& index, const Key& key) {
  std::vector<const void*> out;
  index.Visit(key, [&](const void* node) {
    out.push_back(node);
    return true;
  });
  std::sort(out.begin(), out.end());
  return out;
}

const void* Node(std::uintptr_t n) {
  return reinterpret_cast<const void*>(n * 16);
}

// Random adds and removals against a plain map of sets.
TEST(AppDataIndexTest, FollowsAPlainMapThroughAddsRemovalsAndGrowth) {
  CAppDataIndex index;
  std::map<std::tuple<unsigned, unsigned, std::uintptr_t>, std::set<const void*>> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; ++step) {
    // Few values, so that keys share nodes and nodes share keys.
    const Key key{unsigned(1 + rng() % 3), unsigned(rng() % 4), std::uintptr_t(rng() % 500)};
    const auto mkey = std::make_tuple(key.type, key.index, key.value);
    const unsigned what = rng() % 8;
    if (what >= 3) {
      const void* node = Node(1 + rng() % 2000);
      index.Add(key, node);
      model[mkey].insert(node);
    } else if (what >= 1 && !model[mkey].empty()) {
      // Takes out one node the key holds, and one it does not.
      const void* node = *model[mkey].begin();
      index.Remove(key, node);
      index.Remove(key, Node(5000));
      model[mkey].erase(node);
    } else {
      // Takes out the nodes of the key at even addresses.
      index.Visit(key,
                  [](const void* n) { return (reinterpret_cast<std::uintptr_t>(n) / 16) % 2; });
      std::erase_if(model[mkey], [](const void* n) {
        return (reinterpret_cast<std::uintptr_t>(n) / 16) % 2 == 0;
      });
    }
  }
  std::size_t total = 0;
  for (const auto& [mkey, nodes] : model) {
    const Key key{std::get<0>(mkey), std::get<1>(mkey), std::get<2>(mkey)};
    EXPECT_EQ(NodesOf(index, key), std::vector<const void*>(nodes.begin(), nodes.end()));
    total += nodes.size();
  }
  EXPECT_EQ(index.Size(), total);
}

TEST(AppDataIndexTest, AddingANodeTwiceUnderOneKeyKeepsOneEntry) {
  CAppDataIndex index;
  const Key key{2, 0, 77};
  index.Add(key, Node(1));
  index.Add(key, Node(1));
  index.Add({2, 1, 77}, Node(1));
  EXPECT_EQ(NodesOf(index, key), std::vector<const void*>{Node(1)});
  EXPECT_EQ(index.Size(), 2u);
}

TEST(AppDataIndexTest, RemovedNodesStayOutThroughGrowth) {
  CAppDataIndex index;
  for (std::uintptr_t i = 1; i <= 100; ++i) index.Add({1, 0, i}, Node(i));
  for (std::uintptr_t i = 1; i <= 100; i += 2) index.Remove({1, 0, i}, Node(i));
  // Removing what is not there changes nothing.
  index.Remove({1, 0, 4}, Node(5));
  index.Remove({1, 1, 4}, Node(4));
  EXPECT_EQ(index.Size(), 50u);
  // Enough new entries to grow the table several times.
  for (std::uintptr_t i = 101; i <= 1000; ++i) index.Add({1, 0, i}, Node(i));
  EXPECT_EQ(index.Size(), 1000u - 50u);
  EXPECT_TRUE(NodesOf(index, {1, 0, 3}).empty());
  EXPECT_EQ(NodesOf(index, {1, 0, 4}), std::vector<const void*>{Node(4)});
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_TRUE(NodesOf(index, {1, 0, 4}).empty());
}

// Nodes die without being taken out, as a drawing's deleted entities do:
// visits and growth drop them, and the table stays the size of what lives.
TEST(AppDataIndexTest, DeadNodesLeaveOnVisitAndGrowth) {
  struct Model {
    std::set<const void*> dead;
    std::map<std::tuple<unsigned, unsigned, std::uintptr_t>, std::set<const void*>> live;
  } model;
  CAppDataIndex index;
  index.SetAlive(
      [](const void* node, void* user) { return static_cast<Model*>(user)->dead.count(node) == 0; },
      &model);
  std::mt19937 rng(11);
  std::uintptr_t next = 1;
  std::vector<std::pair<Key, const void*>> alive;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 500; ++i) {
      const Key key{unsigned(1 + rng() % 2), 0, std::uintptr_t(rng() % 300)};
      const void* node = Node(next++);
      index.Add(key, node);
      model.live[{key.type, key.index, key.value}].insert(node);
      alive.push_back({key, node});
    }
    // Most die, unseen by the index.
    std::shuffle(alive.begin(), alive.end(), rng);
    while (alive.size() > 200) {
      const auto [key, node] = alive.back();
      alive.pop_back();
      model.dead.insert(node);
      model.live[{key.type, key.index, key.value}].erase(node);
    }
    ASSERT_LE(index.Size(), 4u * (200u + 500u)) << "round " << round;
  }
  for (const auto& [mkey, nodes] : model.live) {
    const Key key{std::get<0>(mkey), std::get<1>(mkey), std::get<2>(mkey)};
    std::vector<const void*> seen;
    index.Visit(key, [&](const void* node) {
      if (model.dead.count(node)) return false;
      seen.push_back(node);
      return true;
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, std::vector<const void*>(nodes.begin(), nodes.end()));
  }
  EXPECT_EQ(index.Size(), alive.size());
}

// A bulk of adds after Reserve lands in the table sized once, with room
// for as many again, and the index answers as one grown step by step does.
TEST(AppDataIndexTest, ReservedTableTakesTheBulkWithoutGrowing) {
  struct Case {
    std::size_t before, bulk;
  } cases[] = {{0, 1}, {0, 5000}, {0, 100'000}, {300, 5000}, {4000, 100}};
  for (const Case& c : cases) {
    CAppDataIndex reserved, grown;
    auto add = [&](std::uintptr_t i) {
      // Several nodes share a key, as entities sharing an id do.
      const Key key{unsigned(1 + i % 2), 0, i / 3};
      reserved.Add(key, Node(i));
      grown.Add(key, Node(i));
    };
    for (std::uintptr_t i = 1; i <= c.before; ++i) add(i);
    // Some taken out: their places count until the table grows.
    for (std::uintptr_t i = 1; i <= c.before; i += 4) {
      reserved.Remove({unsigned(1 + i % 2), 0, i / 3}, Node(i));
      grown.Remove({unsigned(1 + i % 2), 0, i / 3}, Node(i));
    }
    reserved.Reserve(c.bulk);
    const std::size_t capacity = reserved.Capacity();
    for (std::uintptr_t i = c.before + 1; i <= c.before + c.bulk; ++i) add(i);
    EXPECT_EQ(reserved.Size(), grown.Size()) << c.before << "+" << c.bulk;
    EXPECT_EQ(reserved.Capacity(), capacity) << c.before << "+" << c.bulk;
    // At least the room a table grown step by step leaves for what comes
    // after.
    EXPECT_GE(reserved.Capacity(), grown.Capacity()) << c.before << "+" << c.bulk;
    for (std::uintptr_t v = 0; v <= (c.before + c.bulk) / 3; ++v)
      for (unsigned type : {1u, 2u})
        ASSERT_EQ(NodesOf(reserved, {type, 0, v}), NodesOf(grown, {type, 0, v}))
            << c.before << "+" << c.bulk << " key " << type << "/" << v;
  }
}

// A drawing loaded in bulk takes a paste of as many again, or all of it
// taken out and put back (a delete and its undo), without growing.
TEST(AppDataIndexTest, ABulkLoadLeavesRoomForAsManyAgain) {
  CAppDataIndex index;
  constexpr std::uintptr_t kLoaded = 100'000;
  index.Reserve(kLoaded);
  for (std::uintptr_t i = 1; i <= kLoaded; ++i) index.Add({1, 0, i}, Node(i));
  const std::size_t capacity = index.Capacity();
  for (std::uintptr_t i = 1; i <= kLoaded; ++i) index.Remove({1, 0, i}, Node(i));
  for (std::uintptr_t i = 1; i <= kLoaded; ++i) index.Add({1, 0, i}, Node(i));
  EXPECT_EQ(index.Size(), kLoaded);
  EXPECT_EQ(index.Capacity(), capacity);
  for (std::uintptr_t i = kLoaded + 1; i <= 2 * kLoaded; ++i) index.Add({1, 0, i}, Node(i));
  EXPECT_EQ(index.Size(), 2 * kLoaded);
  EXPECT_EQ(index.Capacity(), capacity);
  EXPECT_EQ(NodesOf(index, {1, 0, 7}), std::vector<const void*>{Node(7)});
}

// Reserving room that is there already leaves the table as it is.
TEST(AppDataIndexTest, ReservingRoomThatIsThereKeepsTheTable) {
  CAppDataIndex index;
  index.Reserve(1000);
  const std::size_t capacity = index.Capacity();
  for (std::uintptr_t i = 1; i <= 10; ++i) index.Add({1, 0, i}, Node(i));
  index.Reserve(100);
  EXPECT_EQ(index.Capacity(), capacity);
  EXPECT_EQ(NodesOf(index, {1, 0, 7}), std::vector<const void*>{Node(7)});
}

}  // namespace
