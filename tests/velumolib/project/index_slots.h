#pragma once
// The slots one of the vector set's indexes holds under a key, sorted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace VelumoLib {

template <class Index, class Key>
std::vector<uint32_t> SlotsOf(const Index& index, const Key& key) {
  const typename Index::Group g = index.Find(key);
  std::vector<uint32_t> slots;
  if (g.first == Index::kNone) {
    EXPECT_TRUE(g.more.empty());
    return slots;
  }
  slots.push_back(g.first);
  slots.insert(slots.end(), g.more.begin(), g.more.end());
  std::sort(slots.begin(), slots.end());
  return slots;
}

}  // namespace VelumoLib
