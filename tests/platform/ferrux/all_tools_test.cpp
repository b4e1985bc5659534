// Every tool under long pseudo-random request streams: no shape is drawn
// over one still shown (the painters toggle) but the fixed segments of the
// list tools, a shape is erased as one drawn, nothing stays on screen once
// the tool ends, and list figures are never shorter than two points.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/list_tools.h"
#include "platform/ferrux/text_tool.h"
#include "platform/ferrux/view_tools.h"
#include "tool_stream.h"

namespace FerruxTest {
namespace {

using namespace Ferrux;
using Fondix::StdRef;
using Utensa::ITool;

struct TFactory {
  const char* name;
  std::function<StdRef<ITool>()> make;
  // The most points a figure holds between requests: a complete one is
  // reported and cleared at once. Lists have no limit.
  std::uint32_t maxStep = 0xFFFFFFFF;
  // Segments between the points taken stay shown beside the band.
  bool fixedShapes = false;
};

std::vector<TFactory> AllTools() {
  return {
      {"zoom", Make<ICADToolZoomImp>, 0},
      {"zoom window",
       [] {
         auto tool = Make<ICADToolZoomImp>();
         dynamic_cast<ICADToolZoom&>(*tool).SetMode(1);
         return tool;
       },
       1},
      {"pan", Make<ICADToolHandPanImp>, 1},
      {"select", Make<ICADToolSelectImp>, 1},
      {"point", Make<ICADToolPointImp>, 0},
      {"line", Make<ICADToolLineImp>, 1},
      {"xline", Make<ICADToolXLineImp>, 1},
      {"arc", Make<ICADToolArc3PImp>, 2},
      {"rectangle", Make<ICADToolRectangleImp>, 1},
      {"square", Make<ICADToolSquareImp>, 1},
      {"circle 2p", Make<ICADToolCircle2PImp>, 1},
      {"circle 3p", Make<ICADToolCircle3PImp>, 2},
      {"polygon",
       [] {
         auto tool = Make<ICADToolPolylineImp>();
         dynamic_cast<ICADToolPolyline&>(*tool).SetMode(ICADToolPolylineImp::kModeClosed);
         return tool;
       },
       0xFFFFFFFF, true},
      {"spline", Make<ICADToolSplineImp>},
      {"complex polyline", Make<ICADToolComplexPolylineImp>, 0xFFFFFFFF, true},
      {"free hand", Make<ICADToolFreeHandImp>, 0xFFFFFFFF, true},
      {"text", Make<ICADToolTextImp>, 1},
      {"drag", Make<ICADToolDrag2PImp>, 1},
      {"mirror", Make<ICADToolMirrorImp>, 1},
      {"rotate", Make<ICADToolRotateImp>, 2},
      {"scale", Make<ICADToolScaleImp>, 2},
      {"stretch", Make<ICADToolStretchImp>, 3},
      {"align", Make<ICADToolAlignImp>, 3},
      {"offset", Make<ICADToolOffsetImp>, 2},
      {"grip drag", Make<ICADToolHandleDragImp>, 1},
  };
}

// A small linear congruential generator: the streams are the same on every run.
class CStream {
 public:
  explicit CStream(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next(std::uint32_t below) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % below;
  }
  TInput Input() {
    const int x = static_cast<int>(Next(12)) * 4, y = static_cast<int>(Next(12)) * 4;
    static constexpr std::uint32_t kKeys[] = {kKeyBackspace, kKeyReturn, kKeyEscape, 0x41};
    static constexpr std::uint32_t kButtons[] = {Utensa::kButtonLeft, Utensa::kButtonLeft,
                                                 Utensa::kButtonRight, Utensa::kButtonMiddle};
    switch (Next(8)) {
      case 0:
      case 1:
        return Press(x, y, kButtons[Next(4)], Next(3) == 0);
      case 2:
      case 3:
      case 4:
        return Move(x, y);
      case 5:
        return Release(x, y);
      case 6:
        return Next(2) ? Click(x, y) : DoubleClick(x, y);
      default:
        return Key(kKeys[Next(4)]);
    }
  }

 private:
  std::uint32_t state_;
};

// Checks the drawn and erased shapes of a token string against what is
// shown. Without fixed shapes one shape at most is shown at a time.
void CheckShapes(const std::string& tokens, std::vector<std::string>& shown, bool fixedShapes) {
  std::istringstream words(tokens);
  std::string token;
  while (words >> token) {
    if (token[0] == '+') {
      if (!fixedShapes) {
        ASSERT_TRUE(shown.empty()) << "drawn over " << shown.back();
      }
      shown.push_back(token.substr(1));
    } else if (token[0] == '-') {
      const auto it = std::find(shown.begin(), shown.end(), token.substr(1));
      ASSERT_NE(it, shown.end()) << "erased " << token << " not shown";
      shown.erase(it);
    }
  }
}

TEST(FerruxAllTools, RandomStreamsKeepShapesPairedAndFiguresWhole) {
  for (const TFactory& factory : AllTools()) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(factory.name) + " seed " + std::to_string(seed));
      CRecordingOwner owner;
      StdRef<ITool> tool = factory.make();
      owner.Start(tool.get());
      CStream stream(seed);
      std::vector<std::string> shown;
      for (int i = 0; i < 300; ++i) {
        // A tool that ended itself is started again, as a user would.
        if (owner.Manager().HasActiveTool() != Utensa::kOk) owner.Start(tool.get());
        owner.Feed(stream.Input());
        CheckShapes(owner.TakeTokens(), shown, factory.fixedShapes);
        std::uint32_t step = 0;
        ASSERT_EQ(tool->GetStep(&step), Utensa::kOk);
        ASSERT_LE(step, factory.maxStep);
      }
      owner.Manager().DeactivateTool();
      CheckShapes(owner.TakeTokens(), shown, factory.fixedShapes);
      EXPECT_TRUE(shown.empty());
      for (const TNotice& done : owner.finished) {
        if (!done.record.List) continue;
        EXPECT_GE(done.list.size(), 2u);
      }
    }
  }
}

// Hosts hold tools as Utensa::ITool and reach their set-up by a cast.
TEST(FerruxAllTools, SetUpInterfacesAreReachedFromTheTool) {
  const auto reaches = [](StdRef<ITool> tool, auto* kind) {
    return dynamic_cast<std::remove_pointer_t<decltype(kind)>*>(tool.get()) != nullptr;
  };
  EXPECT_TRUE(reaches(Make<ICADToolZoomImp>(), static_cast<ICADToolZoom*>(nullptr)));
  EXPECT_TRUE(reaches(Make<ICADToolHandPanImp>(), static_cast<ICADToolHandPan*>(nullptr)));
  EXPECT_TRUE(reaches(Make<ICADToolPolylineImp>(), static_cast<ICADToolPolyline*>(nullptr)));
  EXPECT_TRUE(reaches(Make<ICADToolComplexPolylineImp>(), static_cast<ICADToolPolyline*>(nullptr)));
  EXPECT_TRUE(reaches(Make<ICADToolTextImp>(), static_cast<ICADToolText*>(nullptr)));
  EXPECT_TRUE(reaches(Make<ICADToolHandleDragImp>(), static_cast<ICADToolHandleDrag*>(nullptr)));
  EXPECT_TRUE(reaches(Make<ICADToolOffsetImp>(), static_cast<ICADToolOffset*>(nullptr)));
  for (auto tool : {Make<ICADToolRotateImp>(), Make<ICADToolScaleImp>(), Make<ICADToolOffsetImp>()})
    EXPECT_TRUE(reaches(tool, static_cast<ICADToolTypedValue*>(nullptr)));
  EXPECT_FALSE(reaches(Make<ICADToolLineImp>(), static_cast<ICADToolTypedValue*>(nullptr)));
}

}  // namespace
}  // namespace FerruxTest
