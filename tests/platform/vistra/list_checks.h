#pragma once
// Display lists in tests: one that counts the references its groups keep,
// as the program's hooks would, and the check that two lists hold the same
// groups.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/vistra/display_list.h"
#include "tests/platform/vistra/recording_render.h"

namespace VistraTest {

class CountingList : public Vistra::IDisplayListImp {
 public:
  explicit CountingList(Trattex::IHatchRegistry* h = nullptr) : IDisplayListImp(h) {}
  ~CountingList() override { ClearAll(); }
  std::map<std::uintptr_t, int> refs;

 protected:
  std::uint32_t AddRefGroupRef(Vistra::TVistraOpInfo* info) override {
    ++refs[info->AppRef];
    return 0;
  }
  std::uint32_t ReleaseGroupRef(Vistra::TVistraOpInfo* info) override {
    --refs[info->AppRef];
    return 0;
  }
};

// The calls of a whole replay, and the entities of its groups in order.
inline std::vector<std::string> ReplayCalls(Vistra::IDisplayListImp& dl,
                                            std::vector<std::uintptr_t>* refs = nullptr) {
  RecordingRender r;
  Vistra::TVistraExecuteParms p;
  p.Render = &r;
  EXPECT_EQ(dl.Execute(&p), 0u);
  if (refs) *refs = r.groupRefs;
  return r.calls;
}

// `b` holds what `a` holds: the replay, the references kept, each entity's
// group (its slot and box), the picks over a width x height area and the
// bands of its rows (which take each group's pen and text reach).
inline void ExpectSameGroups(CountingList& a, CountingList& b,
                             std::span<const std::uintptr_t> entities, int width, int height,
                             const std::string& what) {
  std::vector<std::uintptr_t> refsA, refsB;
  const auto callsA = ReplayCalls(a, &refsA);
  EXPECT_EQ(ReplayCalls(b, &refsB), callsA) << what;
  EXPECT_EQ(refsB, refsA) << what;
  EXPECT_EQ(b.refs, a.refs) << what;
  EXPECT_EQ(b.GroupCount(), a.GroupCount()) << what;
  for (std::uintptr_t ref : entities) {
    const auto ha = a.FindGroup(ref), hb = b.FindGroup(ref);
    EXPECT_EQ(hb.Index, ha.Index) << what << " entity " << ref;
    EXPECT_EQ(hb.Generation, ha.Generation) << what << " entity " << ref;
    Vistra::DLRect ba{}, bb{};
    EXPECT_EQ(b.GetGroupBox(hb, &bb), a.GetGroupBox(ha, &ba)) << what << " entity " << ref;
    EXPECT_EQ((std::array{bb.Left, bb.Top, bb.Right, bb.Bottom}),
              (std::array{ba.Left, ba.Top, ba.Right, ba.Bottom}))
        << what << " entity " << ref;
  }
  for (int x = 0; x < width; x += 61)
    for (int y = 0; y < height; y += 47) {
      std::vector<Vistra::TVistraGroupRef> pa, pb;
      a.GetGroupRefsByClipRectAndPt(nullptr, x, y, 100, pa);
      b.GetGroupRefsByClipRectAndPt(nullptr, x, y, 100, pb);
      ASSERT_EQ(pb.size(), pa.size()) << what << " at " << x << "," << y;
      for (std::size_t k = 0; k < pa.size(); ++k) {
        EXPECT_EQ(pb[k].AppRef, pa[k].AppRef) << what;
        EXPECT_EQ(pb[k].Distance, pa[k].Distance) << what;
        EXPECT_EQ(pb[k].Handle.Index, pa[k].Handle.Index) << what;
      }
    }
  std::vector<std::int32_t> edges;
  for (int y = 0; y <= height; y += 100) edges.push_back(y);
  Vistra::TVistraExecuteParms p;
  std::vector<std::vector<std::uint32_t>> bandsA, bandsB;
  ASSERT_EQ(a.SplitRows(&p, edges, 1, 3, bandsA), 0u);
  ASSERT_EQ(b.SplitRows(&p, edges, 1, 3, bandsB), 0u);
  EXPECT_EQ(bandsB, bandsA) << what;
}

}  // namespace VistraTest
