// The pick grid follows groups recorded, replaced and deleted after its
// first build: every pick agrees with a walk over all boxes, and the grid
// is not built again from all groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/vistra/display_list.h"

namespace {

using Vistra::DLRect;
using Vistra::TVistraOpInfo;

// Keeps the list under test beside a plain map of the boxes it should hold, so Walk can work out
// from the map what Pick must return. An edit made on dl directly has to be repeated on boxes, or
// the two drift apart.
struct TModelList {
  Vistra::IDisplayListImp dl{nullptr};
  std::map<std::uintptr_t, DLRect> boxes;

  // Draws one diagonal from corner to corner, so the group's extent is b. A ref already present is
  // replaced on both sides.
  void Record(std::uintptr_t ref, const DLRect& b) {
    TVistraOpInfo info;
    info.AppRef = ref;
    dl.BeginGroup(&info, 0);
    dl.PenUp();
    dl.MoveTo(b.Left, b.Top);
    dl.PenDown();
    dl.MoveTo(b.Right, b.Bottom);
    dl.EndGroup();
    boxes[ref] = b;
  }
  void Delete(std::uintptr_t ref) {
    TVistraOpInfo info;
    info.AppRef = ref;
    // A failed assertion returns from Delete alone: boxes then keeps the entry and the calling
    // test runs on.
    ASSERT_EQ(dl.DeleteGroup(&info), 0u);
    boxes.erase(ref);
  }

  // (distance, entity) of every group within the pick margin.
  std::vector<std::pair<std::int32_t, std::uintptr_t>> Pick(std::int32_t x, std::int32_t y) {
    std::vector<Vistra::TVistraGroupRef> out;
    dl.GetGroupRefsByClipRectAndPt(nullptr, x, y, 1 << 20, out);
    std::vector<std::pair<std::int32_t, std::uintptr_t>> got;
    for (const auto& r : out) got.emplace_back(r.Distance, r.AppRef);
    // Sorted by distance and then entity, as Walk sorts, so the order in which the list reports
    // groups does not matter.
    std::sort(got.begin(), got.end());
    return got;
  }
  std::vector<std::pair<std::int32_t, std::uintptr_t>> Walk(std::int32_t x, std::int32_t y) const {
    std::vector<std::pair<std::int32_t, std::uintptr_t>> want;
    const std::int32_t m = Vistra::kPickMargin;
    for (const auto& [ref, b] : boxes) {
      // The margin is applied per axis and its edge counts as inside, so a point off a corner can
      // be kept although its straight distance exceeds m.
      if (x < b.Left - m || x > b.Right + m || y < b.Top - m || y > b.Bottom + m) continue;
      // Zero while x lies within the box's span, else the gap to the nearer side. For a box 0,0 to
      // 10,10 and the point 13,14 the gaps are 3 and 4, giving distance 5.
      const std::int64_t dx = std::max({b.Left - x, 0, x - b.Right});
      const std::int64_t dy = std::max({b.Top - y, 0, y - b.Bottom});
      want.emplace_back(
          static_cast<std::int32_t>(std::lround(std::sqrt(double(dx * dx + dy * dy)))), ref);
    }
    std::sort(want.begin(), want.end());
    return want;
  }
};

// Sides may be 0, which gives lines and single points, and a box can reach maxSide beyond hi.
DLRect RandomBox(std::mt19937& rng, std::int32_t lo, std::int32_t hi, std::int32_t maxSide) {
  std::uniform_int_distribution<std::int32_t> at(lo, hi), side(0, maxSide);
  const std::int32_t x = at(rng), y = at(rng);
  return {x, y, x + side(rng), y + side(rng)};
}

TEST(VistraPickGrid, EditsAfterTheFirstPickKeepPicksExactWithoutRebuild) {
  std::mt19937 rng(7);
  TModelList m;
  for (std::uintptr_t ref = 1; ref <= 2000; ++ref) m.Record(ref, RandomBox(rng, 0, 20000, 300));
  // The first pick builds the grid, so the edits below meet one that already exists.
  m.Pick(0, 0);
  ASSERT_EQ(m.dl.PickGridBuilds(), 1u);
  std::uintptr_t next = 2001;
  std::uniform_int_distribution<int> op(0, 3);
  std::uniform_int_distribution<std::int32_t> coord(-100, 20400);
  for (int step = 0; step < 3000; ++step) {
    auto victim = m.boxes.begin();
    // Needs a non-empty map, since size() - 1 would wrap. Additions and deletions are equally
    // likely, so the count stays near 2000.
    std::advance(victim, std::uniform_int_distribution<std::size_t>(0, m.boxes.size() - 1)(rng));
    // The reference, not the iterator: a deletion erases the entry.
    const std::uintptr_t edited = victim->first;
    switch (op(rng)) {
      case 0:  // replaced in place with a new box, sometimes a huge one
        m.Record(edited, RandomBox(rng, 0, 20000, step % 97 == 0 ? 15000 : 300));
        break;
      case 1:
        m.Delete(edited);
        break;
      case 2:  // a new group, now and then beyond the built extent
        m.Record(next++,
                 RandomBox(rng, step % 50 == 0 ? 25000 : 0, step % 50 == 0 ? 30000 : 20000, 300));
        break;
      default:
        break;
    }
    const std::int32_t x = coord(rng), y = coord(rng);
    ASSERT_EQ(m.Pick(x, y), m.Walk(x, y)) << "step " << step << " at " << x << "," << y;
    // Points on boxes just edited are the interesting ones.
    if (auto it = m.boxes.find(edited); it != m.boxes.end()) {
      const DLRect& b = it->second;
      ASSERT_EQ(m.Pick(b.Left, b.Top), m.Walk(b.Left, b.Top));
    }
  }
  EXPECT_EQ(m.dl.PickGridBuilds(), 1u);
}

TEST(VistraPickGrid, ManyGroupsBeyondTheBuiltExtentRebuildOnceAndStayExact) {
  TModelList m;
  m.Record(1, {0, 0, 100, 100});
  m.Pick(0, 0);
  // The grid was built from a box ending at 100, while these start at 1000 and lie 500 apart.
  for (std::uintptr_t ref = 2; ref < 600; ++ref)
    m.Record(ref, {std::int32_t(ref) * 500, 0, std::int32_t(ref) * 500 + 10, 10});
  EXPECT_EQ(m.Pick(300 * 500 + 5, 5), m.Walk(300 * 500 + 5, 5));
  EXPECT_EQ(m.dl.PickGridBuilds(), 2u);
  m.Delete(300);
  // The neighbouring boxes are 490 away, so only group 300 could have answered here.
  EXPECT_TRUE(m.Pick(300 * 500 + 5, 5).empty());
  EXPECT_EQ(m.dl.PickGridBuilds(), 2u);
}

TEST(VistraPickGrid, ClearBuildsAgainFromWhatFollows) {
  TModelList m;
  m.Record(1, {0, 0, 10, 10});
  m.Pick(0, 0);
  m.dl.Clear();
  // Clear went to dl directly, so the map is emptied by hand.
  m.boxes.clear();
  m.Record(2, {5000, 5000, 5010, 5010});
  EXPECT_EQ(m.Pick(5005, 5005), m.Walk(5005, 5005));
  EXPECT_TRUE(m.Pick(5, 5).empty());
  // The count carries on across Clear: one build before it and one after.
  EXPECT_EQ(m.dl.PickGridBuilds(), 2u);
}

}  // namespace
