// Pan and selection: their own roads through press, drag and release.
#include <gtest/gtest.h>

#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/view_tools.h"
#include "tool_stream.h"

namespace FerruxTest {
namespace {

using namespace Ferrux;
using Fondix::StdRef;
using Utensa::ITool;

// The press gives P4 S1 +90 P4, the move -90 +90 P4, and the release -90 S0 E. Ending the pan then
// adds R and +10, the line's band drawn again.
TEST(FerruxHandPan, TemporaryPanReportsPressAndCurrentThenGivesWay) {
  CRecordingOwner owner;
  auto line = StdRef<ITool>::Adopt(new ICADToolLineImp());
  auto pan = StdRef<ITool>::Adopt(new ICADToolHandPanImp());
  owner.Start(line.get());
  owner.Feed(Click(0, 0));
  // The line stays at step 1 underneath. Start also clears the tokens of its click, but its
  // entries in progress and drawn remain and shift the indexes below by one.
  owner.Start(pan.get(), 1);
  owner.Feed({Press(100, 100, Utensa::kButtonMiddle), Move(110, 105), Release(110, 105)});
  // The line's band comes back when the pan ends itself.
  EXPECT_EQ(owner.TakeTokens(), "P4 S1 +90 P4 -90 +90 P4 -90 S0 E R +10");
  // The line must be active again with its first point still taken, which step 1 shows.
  EXPECT_EQ(owner.Manager().IsToolActive(line.get()), Utensa::kOk);
  std::uint32_t step = 0;
  line->GetStep(&step);
  EXPECT_EQ(step, 1u);

  // progress[0] is the line's; the pan's start is reported at step 0 with
  // the press twice, every move with the press and the cursor.
  ASSERT_EQ(owner.progress.size(), 4u);
  EXPECT_TRUE(SamePoint(owner.progress[1].record.PointAt(12), At(100, 100)));
  EXPECT_TRUE(SamePoint(owner.progress[1].record.PointAt(108), At(100, 100)));
  EXPECT_TRUE(SamePoint(owner.progress[3].record.PointAt(12), At(100, 100)));
  EXPECT_TRUE(SamePoint(owner.progress[3].record.PointAt(108), At(110, 105)));
  // drawn[0] is the line's band, so the pan's first shape is at 1.
  const auto& shape = owner.drawn[1];
  EXPECT_EQ(shape.Kind(), Utensa::kDrawPan);
}

// The same stream as a temporary pan gives, but without E and R: the tool goes back to step 0 and
// waits for the next press.
TEST(FerruxHandPan, ANormalPanStaysAndKeepsItsValues) {
  CRecordingOwner owner;
  auto pan = StdRef<ITool>::Adopt(new ICADToolHandPanImp());
  // A cast to a reference throws when the tool lacks the interface, so no null check is needed.
  auto& values = dynamic_cast<ICADToolHandPan&>(*pan);
  owner.Start(pan.get());
  owner.Feed({Press(0, 0), Move(5, 5), Release(5, 5)});
  EXPECT_EQ(owner.TakeTokens(), "P4 S1 +90 P4 -90 +90 P4 -90 S0");
  EXPECT_EQ(owner.Manager().IsToolActive(pan.get()), Utensa::kOk);
  // Setting origin 1 also sets value 1, which the next call reads back as 250. Index 2 and a null
  // result pointer are refused with kBadArgument.
  EXPECT_EQ(values.SetOrigin(1, 250.0), Utensa::kOk);
  double value = 0;
  EXPECT_EQ(values.GetValue(1, &value), Utensa::kOk);
  EXPECT_EQ(value, 250.0);
  EXPECT_EQ(values.SetValue(2, 1.0), Utensa::kBadArgument);
  EXPECT_EQ(values.GetOrigin(0, nullptr), Utensa::kBadArgument);
}

// pickFlag tells the two outcomes apart: 1 for a pick, where both points are the same, and 0 for a
// window, where they are its corners.
struct TSelectRow {
  const char* name;
  std::vector<TInput> inputs;
  const char* tokens;
  std::uint32_t pickFlag;  // of the finished record
  ToolPoint first, second;
  std::uint32_t finishedBy;  // request kind
};

// In the window row the press gives P4, the first far move S1 +5 P4, the second -5 +5 P4, and the
// release -5 S2 F S0. In the long press row moves of one and two pixels start no window, and the
// figure names the press at (10, 10), not the release at (12, 12).
TEST(FerruxSelect, PickLongPressAndWindow) {
  const TSelectRow rows[] = {
      {"pick",
       {Press(10, 10), Release(11, 11)},
       "P4 F",
       1,
       At(10, 10),
       At(10, 10),
       Utensa::kRequestRelease},
      // Held still: the press is reported again, so the owner can time a long press.
      {"long press",
       {Press(10, 10), Move(11, 10), Move(12, 12), Release(12, 12)},
       "P4 P4 P4 F",
       1,
       At(10, 10),
       At(10, 10),
       Utensa::kRequestRelease},
      {"window",
       {Press(10, 10), Move(30, 40), Move(50, 60), Release(50, 60)},
       "P4 S1 +5 P4 -5 +5 P4 -5 S2 F S0",
       0,
       At(10, 10),
       At(50, 60),
       Utensa::kRequestRelease},
      {"typed point", {Click(5, 5)}, "P5 F", 1, At(5, 5), At(5, 5), Utensa::kRequestClick},
  };
  for (const TSelectRow& row : rows) {
    SCOPED_TRACE(row.name);
    CRecordingOwner owner;
    auto select = StdRef<ITool>::Adopt(new ICADToolSelectImp());
    EXPECT_EQ(owner.Run(select.get(), row.inputs), row.tokens);
    ASSERT_EQ(owner.finished.size(), 1u);
    const TNotice& done = owner.finished[0];
    EXPECT_EQ(done.record.Read<std::uint32_t>(ICADToolSelectImp::kPickFlagAt), row.pickFlag);
    EXPECT_TRUE(SamePoint(done.record.PointAt(12), row.first));
    EXPECT_TRUE(SamePoint(done.record.PointAt(108), row.second));
    EXPECT_EQ(done.requestKind, row.finishedBy);
    // Every pick progress names a press (or the typed point) and has flag 1.
    for (const TNotice& p : owner.progress) {
      // Progress of a dragged window has flag 0 and is passed over, since the check below is for
      // picks.
      if (p.record.Read<std::uint32_t>(ICADToolSelectImp::kPickFlagAt) == 0) continue;
      // In the long press row a move sets off the report, yet the record must carry the earlier
      // press as its request.
      EXPECT_NE(p.requestKind, Utensa::kRequestMove);
    }
  }
}

// IsToolIdle answers 0 for idle and 1 for busy. A press alone leaves the tool idle, because it may
// still become a pick; the move to (40, 40) starts the window, and the release ends it.
TEST(FerruxSelect, BusyOnlyWhileAWindowIsDragged) {
  CRecordingOwner owner;
  auto select = StdRef<ITool>::Adopt(new ICADToolSelectImp());
  owner.Start(select.get());
  owner.Feed(Press(10, 10));
  EXPECT_EQ(owner.Manager().IsToolIdle(select.get()), 0);
  owner.Feed(Move(40, 40));
  EXPECT_EQ(owner.Manager().IsToolIdle(select.get()), 1);
  owner.Feed(Release(40, 40));
  EXPECT_EQ(owner.Manager().IsToolIdle(select.get()), 0);
  // With no window open, a right press is not consumed and is left to the host.
  EXPECT_NE(owner.Feed(Press(1, 1, Utensa::kButtonRight)), Utensa::kOk);
}

}  // namespace
}  // namespace FerruxTest
