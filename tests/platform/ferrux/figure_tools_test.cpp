// Fixed-point tools: one request stream per row, with the reports it gives
// and the points of the finished record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/view_tools.h"
#include "tool_stream.h"

namespace FerruxTest {
namespace {

using namespace Ferrux;
using Fondix::StdRef;
using Utensa::ITool;

// Two-point streams: click-click and press-drag give the same reports.
const std::vector<TInput> kClickClick = {Press(10, 10), Release(10, 10), Move(30, 40),
                                         Press(30, 40), Release(30, 40)};
const std::vector<TInput> kPressDrag = {Press(10, 10), Move(30, 40), Release(30, 40)};
// A release within 3 device pixels of its press is a click, not a drag.
const std::vector<TInput> kShortDrag = {Press(10, 10), Release(13, 7)};
// Each Click is one request for a whole point; where these streams report progress, it is P5
// instead of the P4 of press and move.
const std::vector<TInput> kThreeTyped = {Click(0, 0), Click(10, 0), Click(5, 5)};
const std::vector<TInput> kFourTyped = {Click(0, 0), Click(10, 0), Click(5, 5), Click(7, 9)};

// A row with no points expects that no figure was finished; any other row expects exactly one.
struct TRow {
  const char* name;
  std::function<StdRef<ITool>()> make;
  std::vector<TInput> inputs;
  const char* tokens;
  // Where each finished point stands, and the cursor it came from.
  std::vector<std::pair<std::size_t, ToolPoint>> points;
};

// In the tokens +n draws shape n, -n erases it, S gives the step and F reports a finished figure.
// For the click-click line the first press gives S1 +10 P4, its release nothing, the move -10 +10
// P4, and the second press -10 S2 F S0: the shape is erased before the step and the report, and S0
// opens the next figure. Tools that end themselves give E R in place of S0.
std::vector<TRow> Rows() {
  // Points in a record stand 96 bytes apart, at 12, 108, 204 and 300; the zoom record starts them
  // at 16, and its single click fills both with the same place. In the stretch row the window drag
  // draws shape 5 twice, nothing is shown at S2, and the base click brings S3 and shape 123.
  const ToolPoint a = At(10, 10), b = At(30, 40);
  return {
      {"line click-click",
       Make<ICADToolLineImp>,
       kClickClick,
       "S1 +10 P4 -10 +10 P4 -10 S2 F S0",
       {{12, a}, {108, b}}},
      {"line press-drag",
       Make<ICADToolLineImp>,
       kPressDrag,
       "S1 +10 P4 -10 +10 P4 -10 S2 F S0",
       {{12, a}, {108, b}}},
      {"line short drag waits", Make<ICADToolLineImp>, kShortDrag, "S1 +10 P4", {}},
      {"line: a double click adds no point on the first",
       Make<ICADToolLineImp>,
       {Press(10, 10), Release(10, 10), DoubleClick(11, 10), Release(11, 10)},
       "S1 +10 P4",
       {}},
      {"line: a double click elsewhere is a point",
       Make<ICADToolLineImp>,
       {Press(10, 10), Release(10, 10), DoubleClick(30, 40)},
       "S1 +10 P4 -10 S2 F S0",
       {{12, a}, {108, b}}},
      {"construction line",
       Make<ICADToolXLineImp>,
       kPressDrag,
       "S1 +500 P4 -500 +500 P4 -500 S2 F S0",
       {{12, a}, {108, b}}},
      {"rectangle",
       Make<ICADToolRectangleImp>,
       kPressDrag,
       "S1 +20 P4 -20 +20 P4 -20 S2 F S0",
       {{12, a}, {108, b}}},
      {"circle by centre",
       Make<ICADToolCircle2PImp>,
       kClickClick,
       "S1 +30 P4 -30 +30 P4 -30 S2 F S0",
       {{12, a}, {108, b}}},
      {"drag move",
       Make<ICADToolDrag2PImp>,
       kPressDrag,
       "S1 +120 P4 -120 +120 P4 -120 S2 F S0",
       {{12, a}, {108, b}}},
      {"mirror previews a line",
       Make<ICADToolMirrorImp>,
       kPressDrag,
       "S1 +10 P4 -10 +10 P4 -10 S2 F S0",
       {{12, a}, {108, b}}},
      {"point: progress at press, move and release",
       Make<ICADToolPointImp>,
       {Move(1, 2), Press(5, 6), Release(5, 6)},
       "P4 P4 S1 F S0 P4",
       {{12, At(5, 6)}}},
      {"circle by three points",
       Make<ICADToolCircle3PImp>,
       kThreeTyped,
       "S1 +10 P5 -10 S2 +31 P5 -31 S3 F S0",
       {{12, At(0, 0)}, {108, At(10, 0)}, {204, At(5, 5)}}},
      {"arc: start, end, on-arc",
       Make<ICADToolArc3PImp>,
       kThreeTyped,
       "S1 +10 P5 -10 S2 +40 P5 -40 S3 F S0",
       {{12, At(0, 0)}, {108, At(10, 0)}, {204, At(5, 5)}}},
      {"align",
       Make<ICADToolAlignImp>,
       kFourTyped,
       "S1 +10 P5 -10 S2 +10 P5 -10 S3 +10 P5 -10 S4 F S0",
       {{12, At(0, 0)}, {108, At(10, 0)}, {204, At(5, 5)}, {300, At(7, 9)}}},
      {"stretch: window, base, target",
       Make<ICADToolStretchImp>,
       {Press(0, 0), Move(20, 20), Release(20, 20), Click(5, 5), Click(30, 30)},
       "S1 +5 -5 +5 -5 S2 S3 +123 -123 S4 F S0",
       {{12, At(0, 0)}, {108, At(20, 20)}, {204, At(5, 5)}, {300, At(30, 30)}}},
      {"offset by distance",
       Make<ICADToolOffsetImp>,
       kThreeTyped,
       "S1 +10 P5 -10 S2 +10 P5 -10 S3 F S0",
       {{12, At(0, 0)}, {108, At(10, 0)}, {204, At(5, 5)}}},
      {"zoom in at a point ends itself",
       Make<ICADToolZoomImp>,
       {Press(10, 10), Release(10, 10)},
       "S1 F E R",
       {{16, a}, {112, a}}},
      {"grip drag ends itself",
       Make<ICADToolHandleDragImp>,
       kPressDrag,
       "S1 +300 -300 +300 -300 S2 F E R",
       {{12, b}}},
  };
}

TEST(FerruxFigureTools, RequestStreams) {
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    CRecordingOwner owner;
    StdRef<ITool> tool = row.make();
    // The whole string is compared, so an extra report or one out of order fails just as a lost
    // one does.
    EXPECT_EQ(owner.Run(tool.get(), row.inputs), row.tokens);
    if (row.points.empty()) {
      EXPECT_TRUE(owner.finished.empty());
      continue;
    }
    ASSERT_EQ(owner.finished.size(), 1u);
    const TNotice& done = owner.finished.front();
    for (const auto& [offset, expected] : row.points)
      EXPECT_TRUE(SamePoint(done.record.PointAt(offset), expected)) << "point at " << offset;
  }
}

TEST(FerruxFigureTools, ZoomWindowReportsModeAndCorners) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Make<ICADToolZoomImp>();
  // The mode is chosen before the start; without it a single click would already finish the zoom.
  dynamic_cast<ICADToolZoom&>(*tool).SetMode(1);
  owner.Start(tool.get());
  // The release is one pixel away on each axis, so it counts as part of a click and leaves the
  // window open. The second press, not its release, finishes the figure.
  owner.Feed({Press(10, 10), Release(11, 11), Press(50, 60)});
  EXPECT_EQ(owner.TakeTokens(), "S1 +5 -5 S2 F E R");
  ASSERT_EQ(owner.finished.size(), 1u);
  EXPECT_EQ(owner.finished[0].record.Read<std::uint32_t>(ICADToolZoomImp::kModeAt), 1u);
  EXPECT_TRUE(SamePoint(owner.finished[0].record.PointAt(112), At(50, 60)));
  EXPECT_EQ(owner.Manager().HasActiveTool(), Utensa::kNo);
}

TEST(FerruxFigureTools, SquareTakesTheLongerSide) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Make<ICADToolSquareImp>();
  owner.Start(tool.get());
  // The cursor is 30 across and 10 up from the first corner. The longer side, 30, is used for
  // both, so the corner rises from 10 to 30, and the space point has to move by the same 20.
  owner.Feed({Click(0, 0), Click(30, -10)});
  ASSERT_EQ(owner.finished.size(), 1u);
  const ToolPoint corner = owner.finished[0].record.PointAt(108);
  // Drawing y is minus device y: the cursor at (30, 10) in drawing units.
  EXPECT_EQ(corner.DrawingX, 30.0);
  EXPECT_EQ(corner.DrawingY, 30.0);
  EXPECT_EQ(corner.SpaceY - At(30, -10).SpaceY, 20.0);
}

TEST(FerruxFigureTools, BackspaceEnterAndRightPressOnAFixedFigure) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Make<ICADToolLineImp>();
  owner.Start(tool.get());
  EXPECT_NE(owner.Feed(Key(kKeyBackspace)), Utensa::kOk) << "nothing to drop";
  owner.Feed(Click(0, 0));
  owner.TakeTokens();
  EXPECT_NE(owner.Feed(Key(kKeyReturn)), Utensa::kOk) << "Enter is the host's for fixed figures";
  EXPECT_NE(owner.Feed(Press(4, 4, Utensa::kButtonRight)), Utensa::kOk);
  // Backspace drops the only point: shape 10 is erased and the step returns to 0 with the tool
  // still active. The tokens checked next also cover the refused Enter and right press, which must
  // have reported nothing.
  EXPECT_EQ(owner.Feed(Key(kKeyBackspace)), Utensa::kOk);
  EXPECT_EQ(owner.TakeTokens(), "-10 S0");
  // The new figure must begin at (1, 1), which shows that the dropped (0, 0) is not kept. Two
  // separate clicks this close still make two points.
  owner.Feed({Click(1, 1), Click(2, 2)});
  ASSERT_EQ(owner.finished.size(), 1u);
  EXPECT_TRUE(SamePoint(owner.finished[0].record.PointAt(12), At(1, 1)));
}

TEST(FerruxFigureTools, HandleDragCarriesTheGrip) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Make<ICADToolHandleDragImp>();
  // Wider than 32 bits, so a field cut to that width would not read back equal.
  const std::uintptr_t entity = 0x1234567890ABull;
  dynamic_cast<ICADToolHandleDrag&>(*tool).SetHandle(entity, 3);
  owner.Start(tool.get());
  owner.Feed({Press(10, 10), Move(20, 20)});
  ASSERT_FALSE(owner.drawn.empty());
  // The last drawn record must be a paint that follows the cursor of the move, while the entity
  // and grip stay as set before the start.
  const auto& shape = owner.drawn.back();
  EXPECT_TRUE(SamePoint(shape.PointAt(12), At(20, 20)));
  EXPECT_EQ(shape.Read<std::uint64_t>(ICADToolHandleDragImp::kEntityAt), entity);
  EXPECT_EQ(shape.Read<std::uint32_t>(ICADToolHandleDragImp::kGripAt), 3u);
  EXPECT_EQ(shape.Read<std::uint32_t>(ICADToolHandleDragImp::kShapeFlagsAt),
            Utensa::kDrawFlagPaint);
  owner.Feed(Release(25, 26));
  ASSERT_EQ(owner.finished.size(), 1u);
  EXPECT_EQ(owner.finished[0].record.Read<std::uint64_t>(ICADToolHandleDragImp::kEntityAt), entity);
  EXPECT_EQ(owner.finished[0].record.Read<std::uint32_t>(ICADToolHandleDragImp::kGripAt), 3u);
  // The drag ended the tool: the next press drags nothing.
  EXPECT_EQ(owner.Manager().HasActiveTool(), Utensa::kNo);
}

TEST(FerruxFigureTools, AToolSwitchedAwayInItsFinishedHandlerSendsNothingMore) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Make<ICADToolLineImp>();
  // The handler deactivates the tool while the request that finished the figure is still being
  // handled, so control returns to a tool that is no longer active.
  owner.onNotify = [&owner](const Utensa::ToolNotification& n) {
    if (n.Code() == Utensa::kNotifyFinished) owner.Manager().DeactivateTool();
  };
  owner.Start(tool.get());
  owner.Feed({Click(0, 0), Click(5, 5)});
  // R follows F at once: the S0 that otherwise opens the next figure must not be sent.
  EXPECT_EQ(owner.TakeTokens(), "S1 +10 P5 -10 S2 F R");
  // Starts at 99 so that a call that leaves it untouched cannot pass for step 0.
  std::uint32_t step = 99;
  tool->GetStep(&step);
  EXPECT_EQ(step, 0u);
}

// A friend that snaps the cursor to a 10-unit grid, as the snap friend moves
// the request's point before the tool sees it.
class CGridFriend : public Utensa::IFriendTool, public Fondix::IStdInterfaceImp {
 public:
  // Changes the request in place, which is how the tool comes to see the moved point. Kinds above
  // kRequestClick return before the cast, which is right only for requests that hold a mouse
  // point.
  int HandleEvent(ITool*, Utensa::ToolRequestHeader* request) override {
    if (!request || request->Kind > Utensa::kRequestClick) return 0;
    auto& point = reinterpret_cast<Utensa::MouseToolRequest*>(request)->Point;
    // Only the drawing coordinates are snapped. Halves go away from zero: 15 becomes 20 and -15
    // becomes -20.
    point.DrawingX = std::round(point.DrawingX / 10) * 10;
    point.DrawingY = std::round(point.DrawingY / 10) * 10;
    return 0;
  }
  int ResetSnap() override { return 0; }
};

TEST(FerruxFigureTools, PointsAreTakenWhereTheFriendToolMovedThem) {
  CRecordingOwner owner;
  StdRef<ITool> tool = Make<ICADToolLineImp>();
  auto grid = StdRef<Utensa::IFriendTool>::Adopt(new CGridFriend());
  owner.Manager().AttachFriendTool(tool.get(), grid.get(), 0);
  owner.Run(tool.get(), {Press(12, 8), Move(27, 33), Release(27, 33)});
  ASSERT_EQ(owner.finished.size(), 1u);
  const ToolPoint a = owner.finished[0].record.PointAt(12);
  const ToolPoint b = owner.finished[0].record.PointAt(108);
  // The press at device (12, 8) is (12, -8) in the drawing and snaps to (10, -10); the release at
  // (27, 33) is (27, -33) and snaps to (30, -30).
  EXPECT_EQ(a.DrawingX, 10.0);
  EXPECT_EQ(a.DrawingY, -10.0);
  EXPECT_EQ(b.DrawingX, 30.0);
  EXPECT_EQ(b.DrawingY, -30.0);
}

}  // namespace
}  // namespace FerruxTest
