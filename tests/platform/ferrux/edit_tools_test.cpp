// Rotate, scale and offset: the values they report, typed values, and the
// points they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ferrux/edit_tools.h"
#include "tool_stream.h"

namespace FerruxTest {
namespace {

using namespace Ferrux;
using Fondix::StdRef;
using Utensa::ITool;

constexpr double kPi = std::numbers::pi;

// A row types its value unless that is NaN. For a rotation the expected value is in radians, for a
// scale it is the factor.
struct TPivotRow {
  const char* name;
  bool rotate;
  std::vector<TInput> inputs;
  double typed;  // NaN: none
  double value;  // at 204
  ToolPoint target;
};

TEST(FerruxPivotTools, ValuesFromPointsAndTypedValues) {
  // Device y grows downward, drawing y upward: At(0, 10) lies at -90 degrees.
  ToolPoint quarterTurn = At(0, 0);
  // With no reference point, the typed angle is expected to put the target one unit from the base:
  // 90 degrees gives (0, 1) in drawing units.
  quarterTurn.DrawingY += 1.0;
  quarterTurn.SpaceY += 1.0;
  quarterTurn.DeviceX = quarterTurn.DeviceY = -1;
  ToolPoint doubled = At(20, 0);
  doubled.DeviceX = doubled.DeviceY = -1;
  // NaN marks a row without a typed value, since 0 is a legal angle that one row types.
  const double none = std::nan("");
  // A rotation by points is target minus reference, taken the short way round. In the row across
  // the cut the reference lies at about -174.3 degrees and the target at 174.3; the raw difference
  // of 348.6 becomes -11.4, which is -2 * atan(1/10). A scale is a ratio of distances from the
  // base, 25 / 10 = 2.5.
  const TPivotRow rows[] = {
      {"rotate by points",
       true,
       {Click(0, 0), Click(10, 0), Move(0, 10), Click(0, 10)},
       none,
       -kPi / 2,
       At(0, 10)},
      {"rotate back across the cut",
       true,
       {Click(0, 0), Click(-10, 1), Click(-10, -1)},
       none,
       -2 * std::atan2(1.0, 10.0),
       At(-10, -1)},
      {"rotate typed, no reference", true, {Click(0, 0)}, kPi / 2, kPi / 2, quarterTurn},
      // The reference points down (-90 degrees); typed 0 is its new
      // direction: a quarter turn counter-clockwise.
      {"rotate typed after a reference",
       true,
       {Click(0, 0), Click(0, 10)},
       0.0,
       kPi / 2,
       At(10, 0)},
      {"scale by points", false, {Click(0, 0), Click(10, 0), Click(25, 0)}, none, 2.5, At(25, 0)},
      {"scale typed from the reference", false, {Click(0, 0), Click(10, 0)}, 2.0, 2.0, doubled},
  };
  for (const TPivotRow& row : rows) {
    SCOPED_TRACE(row.name);
    CRecordingOwner owner;
    StdRef<ITool> tool = row.rotate ? StdRef<ITool>::Adopt(new ICADToolRotateImp())
                                    : StdRef<ITool>::Adopt(new ICADToolScaleImp());
    owner.Start(tool.get());
    owner.Feed(row.inputs);
    if (!std::isnan(row.typed)) {
      // Typing must finish the figure by itself: no request follows before the count of finished
      // figures is asserted.
      EXPECT_EQ(dynamic_cast<ICADToolTypedValue&>(*tool).SetValue(row.typed), Utensa::kOk);
    }
    ASSERT_EQ(owner.finished.size(), 1u);
    const auto& done = owner.finished[0].record;
    EXPECT_TRUE(SamePoint(done.PointAt(12), At(0, 0)));
    EXPECT_NEAR(done.Read<double>(CPivotTool::kValueAt), row.value, 1e-12);
    EXPECT_EQ(done.Read<std::uint32_t>(CPivotTool::kTypedAt), std::isnan(row.typed) ? 0u : 1u);
    const ToolPoint target = done.PointAt(108);
    EXPECT_NEAR(target.DrawingX, row.target.DrawingX, 1e-12);
    EXPECT_NEAR(target.DrawingY, row.target.DrawingY, 1e-12);
    EXPECT_NEAR(target.SpaceX, row.target.SpaceX, 1e-9);
    EXPECT_NEAR(target.SpaceY, row.target.SpaceY, 1e-9);
  }
}

TEST(FerruxPivotTools, RotationShapeCarriesTheLiveAngle) {
  CRecordingOwner owner;
  auto tool = StdRef<ITool>::Adopt(new ICADToolRotateImp());
  owner.Start(tool.get());
  owner.Feed({Click(0, 0), Click(10, 0), Move(0, -10)});
  // The second click sets the reference and shows shape 121 at once. The move erases it and draws
  // it anew, so the last drawn record holds the angle after the move: the cursor is at (0, 10) in
  // drawing units, 90 degrees from the reference.
  EXPECT_EQ(owner.TakeTokens(), "S1 +10 P5 -10 S2 +121 P5 -121 +121 P4");
  const auto& shape = owner.drawn.back();
  EXPECT_EQ(shape.Size(), CPivotTool::kShapeSize);
  EXPECT_NEAR(shape.Read<double>(CPivotTool::kShapeValueAt), kPi / 2, 1e-12);
  EXPECT_TRUE(SamePoint(shape.PointAt(108), At(0, -10)));
}

TEST(FerruxPivotTools, ThePivotIsNeverReferenceOrTarget) {
  CRecordingOwner owner;
  auto tool = StdRef<ITool>::Adopt(new ICADToolScaleImp());
  auto& typed = dynamic_cast<ICADToolTypedValue&>(*tool);
  owner.Start(tool.get());
  EXPECT_EQ(typed.SetValue(2.0), Utensa::kWrongState) << "no base point yet";
  // The second click is at distance 0 from the base, which gives no length to divide by, so the
  // step stays 1.
  owner.Feed({Click(0, 0), Click(0, 0)});
  std::uint32_t step = 0;
  tool->GetStep(&step);
  EXPECT_EQ(step, 1u) << "a reference on the base point is refused";
  EXPECT_EQ(typed.SetValue(0.0), Utensa::kBadArgument);
  EXPECT_EQ(typed.SetValue(std::nan("")), Utensa::kBadArgument);
  // The first click is a usable reference and brings step 2. The second lies on the base, where
  // the factor would be 0 / 10 = 0, so the figure stays open.
  owner.Feed({Click(10, 0), Click(0, 0)});
  tool->GetStep(&step);
  EXPECT_EQ(step, 2u) << "a zero factor is refused";
  EXPECT_TRUE(owner.finished.empty());
}

TEST(FerruxOffsetTool, ModesAndTypedDistance) {
  // Runs one figure and returns its record; a typed of 0 means that no distance is entered.
  auto run = [](std::uint32_t mode, double typed, std::vector<TInput> inputs) {
    CRecordingOwner owner;
    auto* offset = new ICADToolOffsetImp();
    auto tool = StdRef<ITool>::Adopt(offset);
    offset->SetMode(mode);
    owner.Start(tool.get());
    if (typed > 0) offset->SetValue(typed);
    owner.Feed(inputs);
    EXPECT_EQ(owner.finished.size(), 1u);
    // EXPECT does not stop the run, so the list may still be empty here.
    return owner.finished.empty() ? Utensa::ToolNotification() : owner.finished[0].record;
  };
  const auto through = run(ICADToolOffsetImp::kModeThrough, 0, {Click(3, 4)});
  EXPECT_EQ(through.Read<std::uint32_t>(ICADToolOffsetImp::kModeAt), 1u);
  EXPECT_TRUE(SamePoint(through.PointAt(12), At(3, 4)));

  // A typed distance stands in for the two points that would measure it, so one click finishes the
  // figure and lands in the third slot, at 204. The first two slots carry a pair of points whose
  // distance is the typed 7.5.
  const auto typed = run(0, 7.5, {Click(3, 4)});
  EXPECT_EQ(typed.Read<std::uint32_t>(ICADToolOffsetImp::kModeAt), 0u);
  EXPECT_TRUE(SamePoint(typed.PointAt(204), At(3, 4)));
  const ToolPoint from = typed.PointAt(12), to = typed.PointAt(108);
  EXPECT_DOUBLE_EQ(std::hypot(to.DrawingX - from.DrawingX, to.DrawingY - from.DrawingY), 7.5);

  // A distance typed in through mode makes the next figure one by distance.
  const auto typedThrough = run(ICADToolOffsetImp::kModeThrough, 2.0, {Click(3, 4)});
  EXPECT_EQ(typedThrough.Read<std::uint32_t>(ICADToolOffsetImp::kModeAt), 0u);
  EXPECT_TRUE(SamePoint(typedThrough.PointAt(204), At(3, 4)));

  auto* offset = new ICADToolOffsetImp();
  auto tool = StdRef<ITool>::Adopt(offset);
  offset->SetMode(ICADToolOffsetImp::kModeThrough);
  // A distance can be typed before any start. It leaves the chosen mode as it was, while choosing
  // a mode drops the typed distance.
  EXPECT_EQ(offset->SetValue(2.0), Utensa::kOk);
  EXPECT_TRUE(offset->HasTypedDistance());
  EXPECT_EQ(offset->GetMode(), ICADToolOffsetImp::kModeThrough);
  offset->SetMode(0);
  EXPECT_FALSE(offset->HasTypedDistance());
  EXPECT_EQ(offset->SetValue(-1.0), Utensa::kBadArgument);
}

// An offset tool in a mode, started by the owner.
struct TStartedOffset {
  explicit TStartedOffset(std::uint32_t mode) {
    offset->SetMode(mode);
    owner.Start(tool.get());
  }
  CRecordingOwner owner;
  ICADToolOffsetImp* offset = new ICADToolOffsetImp();
  // Declared after offset because members are initialised in declaration order; both are ready
  // before the constructor body uses them.
  StdRef<ITool> tool = StdRef<ITool>::Adopt(offset);
};

TEST(FerruxOffsetTool, AfterAFigureByTypedDistanceTheToolIsBackInItsMode) {
  TStartedOffset started(ICADToolOffsetImp::kModeThrough);
  CRecordingOwner& owner = started.owner;
  ICADToolOffsetImp* offset = started.offset;
  ASSERT_EQ(offset->SetValue(1.5), Utensa::kOk);
  owner.Feed({Click(3, 4)});
  // The first click uses up the typed distance, so the second figure is again one through its
  // point.
  EXPECT_FALSE(offset->HasTypedDistance());
  owner.Feed({Click(5, 6)});
  ASSERT_EQ(owner.finished.size(), 2u);
  EXPECT_EQ(owner.finished[0].record.Read<std::uint32_t>(ICADToolOffsetImp::kModeAt), 0u);
  EXPECT_EQ(owner.finished[1].record.Read<std::uint32_t>(ICADToolOffsetImp::kModeAt),
            ICADToolOffsetImp::kModeThrough);
}

}  // namespace
}  // namespace FerruxTest
