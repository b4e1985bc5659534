// List tools: points until Enter, a double click or a right press; the
// figure arrives as a list of tool points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "platform/ferrux/list_tools.h"
#include "tool_stream.h"

namespace FerruxTest {
namespace {

using namespace Ferrux;
using Fondix::StdRef;
using Utensa::ITool;

// Adopt takes over the reference the new tool starts with, so the tool goes away with the StdRef.
StdRef<ITool> Polyline(std::uint32_t mode = 0) {
  auto* tool = new ICADToolPolylineImp();
  tool->SetMode(mode);
  return StdRef<ITool>::Adopt(tool);
}

// make is a factory, not a tool, so that each row runs on a fresh tool with no points left from
// the row before.
struct TRow {
  const char* name;
  std::function<StdRef<ITool>()> make;
  std::vector<TInput> inputs;
  const char* tokens;             // empty: not compared
  std::vector<ToolPoint> figure;  // empty: no finished record
  std::uint32_t closed = 0;
  // When not empty it needs as many entries as figure, whose size is the range of the loop that
  // indexes it.
  std::vector<std::uint8_t> vertexTypes = {};
};

// Draws and erases balance in each token string, since no band may stay behind. In the Backspace
// row two clicks lead to S2 with two lines shown; Backspace erases both and draws one again at S1,
// and the next click leads back to S2. The free-hand row skips (1, 0), one pixel from (0, 0),
// takes (2, 0), skips (3, 1), one pixel from (2, 0), and takes (5, 1), three pixels away.
std::vector<TRow> Rows() {
  const auto open = [] { return Polyline(); };
  const auto closed = [] { return Polyline(ICADToolPolylineImp::kModeClosed); };
  return {
      {"typed points and Enter",
       open,
       {Click(0, 0), Click(10, 0), Click(10, 10), Key(kKeyReturn)},
       "S1 +10 P5 +10 S2 -10 +10 P5 +10 S3 -10 +10 P5 -10 -10 -10 S3 F S0",
       {At(0, 0), At(10, 0), At(10, 10)}},
      {"double click ends without a point",
       open,
       {Press(0, 0), Release(0, 0), Press(10, 0), Release(10, 0), DoubleClick(10, 0),
        Release(10, 0)},
       "S1 +10 P4 +10 S2 -10 +10 P4 -10 -10 S2 F S0",
       {At(0, 0), At(10, 0)}},
      {"right press ends",
       open,
       {Press(0, 0), Press(10, 0), Press(20, 0, Utensa::kButtonRight)},
       "",
       {At(0, 0), At(10, 0)}},
      {"Backspace drops the last point",
       open,
       {Click(0, 0), Click(5, 5), Key(kKeyBackspace), Click(10, 0), Key(kKeyEnter)},
       "S1 +10 P5 +10 S2 -10 +10 P5 -10 -10 S1 +10 P5 +10 S2 -10 +10 P5 -10 -10 S2 F S0",
       {At(0, 0), At(10, 0)}},
      {"closed polygon of two points is dropped",
       closed,
       {Click(0, 0), Click(10, 0), Key(kKeyReturn)},
       "S1 +10 P5 +10 S2 -10 +10 P5 -10 -10 S0",
       {}},
      {"closed polygon",
       closed,
       {Click(0, 0), Click(10, 0), Click(5, 5), Key(kKeyReturn)},
       "",
       {At(0, 0), At(10, 0), At(5, 5)},
       1},
      {"complex polyline: Shift marks an arc middle",
       [] { return StdRef<ITool>::Adopt(new ICADToolComplexPolylineImp()); },
       {Press(0, 0), Release(0, 0), Press(5, 5, Utensa::kButtonLeft, true), Release(5, 5),
        Press(10, 0), Release(10, 0), Key(kKeyReturn)},
       "",
       {At(0, 0), At(5, 5), At(10, 0)},
       0,
       {0, 1, 0}},
      // A point once the pointer is 2 pixels away on either axis; the release ends.
      {"free hand",
       [] { return StdRef<ITool>::Adopt(new ICADToolFreeHandImp()); },
       {Press(0, 0), Move(1, 0), Move(2, 0), Move(3, 1), Move(5, 1), Release(5, 1)},
       "",
       {At(0, 0), At(2, 0), At(5, 1)}},
      {"free hand click is not a figure",
       [] { return StdRef<ITool>::Adopt(new ICADToolFreeHandImp()); },
       {Press(0, 0), Release(0, 0)},
       "S1 +10 P4 -10 S0",
       {}},
      // Typed points are vertices, as in any list; Enter ends.
      {"free hand of typed points",
       [] { return StdRef<ITool>::Adopt(new ICADToolFreeHandImp()); },
       {Click(0, 0), Click(10, 0), Click(10, 10), Key(kKeyReturn)},
       "",
       {At(0, 0), At(10, 0), At(10, 10)}},
      {"free hand of typed points ended by a double click",
       [] { return StdRef<ITool>::Adopt(new ICADToolFreeHandImp()); },
       {Click(0, 0), Click(10, 0), DoubleClick(10, 0)},
       "",
       {At(0, 0), At(10, 0)}},
  };
}

TEST(FerruxListTools, RequestStreams) {
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    CRecordingOwner owner;
    StdRef<ITool> tool = row.make();
    const std::string tokens = owner.Run(tool.get(), row.inputs);
    if (*row.tokens) {
      EXPECT_EQ(tokens, row.tokens);
    }
    // The continue keeps the code below from reading finished[0] of an empty vector.
    if (row.figure.empty()) {
      EXPECT_TRUE(owner.finished.empty());
      continue;
    }
    // A stream that finished twice would fail here. ASSERT leaves the whole test function, so the
    // rows after a failing one don't run.
    ASSERT_EQ(owner.finished.size(), 1u);
    const TNotice& done = owner.finished[0];
    ASSERT_EQ(done.list.size(), row.figure.size());
    for (std::size_t i = 0; i < row.figure.size(); ++i) {
      EXPECT_TRUE(SamePoint(done.list[i], row.figure[i])) << "point " << i;
      if (!row.vertexTypes.empty()) {
        // SamePoint doesn't look at VertexType, so it is compared apart.
        EXPECT_EQ(done.list[i].VertexType, row.vertexTypes[i]);
      }
    }
    EXPECT_EQ(done.record.Read<std::uint32_t>(CListTool::kClosedAt), row.closed);
  }
}

// The band of a polyline or a free-hand trail: the segments between the
// points taken stay shown, the last one runs to the pointer.
TEST(FerruxListTools, BandsShowTheFixedSegments) {
  using TLines = std::vector<std::array<int, 4>>;
  // shown is what remains after the last input, not the drawing history: device x and y of the
  // start, then of the end.
  struct TCase {
    const char* name;
    std::function<StdRef<ITool>()> make;
    std::vector<TInput> inputs;
    TLines shown;
  };
  const TCase cases[] = {
      {"polyline",
       [] { return Polyline(); },
       {Click(0, 0), Click(10, 0), Click(10, 10), Move(20, 5)},
       {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 20, 5}}},
      {"polyline after Backspace",
       [] { return Polyline(); },
       {Click(0, 0), Click(10, 0), Click(10, 10), Key(kKeyBackspace), Move(20, 5)},
       {{0, 0, 10, 0}, {10, 0, 20, 5}}},
      {"polyline ended",
       [] { return Polyline(); },
       {Click(0, 0), Click(10, 0), Click(10, 10), Key(kKeyReturn)},
       {}},
      {"free hand",
       [] { return StdRef<ITool>::Adopt(new ICADToolFreeHandImp()); },
       {Press(0, 0), Move(2, 0), Move(4, 0), Move(5, 1)},
       {{0, 0, 2, 0}, {2, 0, 4, 0}, {4, 0, 5, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingOwner owner;
    StdRef<ITool> tool = c.make();
    owner.Run(tool.get(), c.inputs);
    TLines shown = owner.shownLines;
    // A redrawn band goes to the end of shownLines, so the order depends on the drawing history.
    // Sorting both sides compares the segments alone, and a segment shown twice still fails.
    std::sort(shown.begin(), shown.end());
    TLines want = c.shown;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(shown, want);
  }
}

// An answer other than kOk tells the host that the tool did not consume the key. No click comes
// before, so Enter and Escape both meet a tool without points.
TEST(FerruxListTools, EnterWithoutPointsIsLeftToTheHost) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Polyline();
  owner.Start(tool.get());
  EXPECT_NE(owner.Feed(Key(kKeyReturn)), Utensa::kOk);
  EXPECT_NE(owner.Feed(Key(kKeyEscape)), Utensa::kOk);
}

// The command line's close option: the figure drawn so far ends closed,
// with three points at least; the next figure follows the tool's mode.
TEST(FerruxListTools, CloseFigureEndsThisFigureClosed) {
  const std::function<StdRef<ITool>()> makers[] = {
      [] { return Polyline(); },
      [] { return StdRef<ITool>::Adopt(new ICADToolComplexPolylineImp()); },
  };
  for (const auto& make : makers) {
    CRecordingOwner owner;
    StdRef<ITool> tool = make();
    // The cast gives a second view of the same tool and holds no reference of its own; it is good
    // as long as tool is.
    auto* closable = dynamic_cast<ICADToolClosable*>(tool.get());
    ASSERT_NE(closable, nullptr);
    owner.Start(tool.get());
    owner.Feed({Click(0, 0), Click(10, 0)});
    // Two points are one short. The refused call leaves the figure as it was: the third click and
    // the second call then end it with all three points.
    EXPECT_EQ(closable->CloseFigure(), Utensa::kWrongState);
    EXPECT_TRUE(owner.finished.empty());
    owner.Feed({Click(10, 10)});
    EXPECT_EQ(closable->CloseFigure(), Utensa::kOk);
    ASSERT_EQ(owner.finished.size(), 1u);
    EXPECT_EQ(owner.finished[0].list.size(), 3u);
    EXPECT_EQ(owner.finished[0].record.Read<std::uint32_t>(CListTool::kClosedAt), 1u);
    // Preset to a step this test does not reach, so GetStep must write the 0 itself.
    std::uint32_t step = 9;
    tool->GetStep(&step);
    EXPECT_EQ(step, 0u);
    // Two points and Enter finish with closed 0, so CloseFigure did not change the mode for later
    // figures. In closed mode two points would have been dropped.
    owner.Feed({Click(0, 0), Click(5, 5), Key(kKeyReturn)});
    ASSERT_EQ(owner.finished.size(), 2u);
    EXPECT_EQ(owner.finished[1].record.Read<std::uint32_t>(CListTool::kClosedAt), 0u);
  }
}

TEST(FerruxListTools, TheFinishedListOutlivesASwitchInsideTheHandler) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Polyline();
  std::vector<ToolPoint> read;
  // This runs inside the tool's own notification. Deactivating first and reading n.List afterwards
  // checks that ending the tool does not empty the list under a handler. The early return is
  // needed because step and progress notifications arrive here too, and deactivating on one would
  // cut the figure short.
  owner.onNotify = [&](const Utensa::ToolNotification& n) {
    if (n.Code() != Utensa::kNotifyFinished) return;
    owner.Manager().DeactivateTool();
    auto* list = const_cast<Tabrex::IPtrList*>(n.List);
    for (unsigned i = 0; i < list->Count(); ++i)
      read.push_back(*static_cast<const ToolPoint*>(list->ElementAt(i)));
  };
  owner.Start(tool.get());
  owner.Feed({Click(1, 1), Click(2, 2), Key(kKeyReturn)});
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(SamePoint(read[1], At(2, 2)));
}

// One shape names all the fixed points, so each change erases it and draws it anew: the second
// click gives -400 S2 +400 P5 and the move -400 +400 P4.
TEST(FerruxListTools, SplineBandNamesTheFixedPointsAndTheCursor) {
  CRecordingOwner owner;
  auto spline = StdRef<ITool>::Adopt(new ICADToolSplineImp());
  owner.Start(spline.get());
  owner.Feed({Click(0, 0), Click(10, 0), Move(20, 5)});
  EXPECT_EQ(owner.TakeTokens(), "S1 +400 P5 -400 S2 +400 P5 -400 +400 P4");
  // A reference into a vector that grows with each draw; feed no input after this line while band
  // is in use.
  const auto& band = owner.drawn.back();
  ASSERT_EQ(band.Kind(), Utensa::kDrawSpline);
  auto* fixed = const_cast<Tabrex::IPtrList*>(band.List);
  ASSERT_NE(fixed, nullptr);
  // Three positions were fed, but the list holds the two clicks; the cursor has its own place in
  // the record.
  ASSERT_EQ(fixed->Count(), 2u);
  EXPECT_TRUE(SamePoint(*static_cast<const ToolPoint*>(fixed->ElementAt(1)), At(10, 0)));
  EXPECT_TRUE(SamePoint(band.PointAt(ICADToolSplineImp::kCursorAt), At(20, 5)));
  EXPECT_EQ(band.Read<std::uint32_t>(ICADToolSplineImp::kFlagsAt), Utensa::kDrawFlagPaint);
  EXPECT_EQ(band.Size(), 212u);
}

}  // namespace
}  // namespace FerruxTest
