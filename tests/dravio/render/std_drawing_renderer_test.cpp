/*
 * Checks what the drawing renderer sends to a draw target by comparing the text log of a recording
 * target with expected call strings. Entities made through the drawing fixture cover layers,
 * colours, text and whole drawings, while fake shape entities supply bare points, vertex types and
 * flags for one kind at a time. An entity and its record go to RenderOneEntity, which answers a
 * number and leaves its trace in the target's log. The log grows until a test clears it, so a test
 * that renders several times and indexes the log has to empty it in between.
 */
#include "dravio/render/std_drawing_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dravio/model/drawing_fixture.h"
#include "dravio/model/entity_text.h"
#include "fake_entities.h"
#include "test_targets.h"

namespace Dravio::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each test a fresh recording target already attached to a fresh renderer, so a test can
// render at once and then read the log.
class RendererTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    target = Fondix::StdRef<CRecordingTarget>::Adopt(new CRecordingTarget);
    renderer = Fondix::StdRef<ICADStdDrawingRendererImp>::Adopt(new ICADStdDrawingRendererImp);
    renderer->SetDrawTarget(target.get());
  }
  int Render(ICADEntity* e) { return renderer->RenderOneEntity(e, Rec(e)); }
  int RenderFake(CFakeShapeEntity& e) { return renderer->RenderOneEntity(&e, e.Rec()); }

  // Members are destroyed in reverse order, so the target, declared first, is released after the
  // renderer that was handed its raw pointer.
  Fondix::StdRef<CRecordingTarget> target;
  Fondix::StdRef<ICADStdDrawingRendererImp> renderer;
};

// The rectangle arrives as four LineEx calls, the last one closing back to 0,0, while the triangle
// is a single call.
TEST_F(RendererTest, DrawingRendersItsEntitiesInListOrder) {
  auto line = New(CAD_ENTITY_LINE);
  SetPoints(line.get(), {{0, 0}, {10, 0}});
  auto point = New(CAD_ENTITY_POINT);
  T_POINT2D p{5, 5};
  point->SetPoint(0, &p);
  auto tri = New(CAD_ENTITY_TRIANGLE);
  SetPoints(tri.get(), {{0, 0}, {4, 0}, {0, 3}});
  auto rect = New(CAD_ENTITY_RECT);
  SetPoints(rect.get(), {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  // Selecting the line alone gives f1 on its call and f0 on the others, so the selection must not
  // carry over to later entities.
  line->Select(0, 0);

  ASSERT_EQ(drawing->DisplayTo(target.get()), 0);
  EXPECT_THAT(target->Primitives(),
              ElementsAre("LineEx 0,0 10,0 f1", "PointEx 5,5 sym0 sz0 f0",
                          "Triangle 0,0 4,0 0,3 f0", "LineEx 0,0 2,0 f0", "LineEx 2,0 2,1 f0",
                          "LineEx 2,1 0,1 f0", "LineEx 0,1 0,0 f0"));
}

TEST_F(RendererTest, CommonFrameSetsAttributesInOrder) {
  auto line = New(CAD_ENTITY_LINE);
  GfxColor c{};
  GfxColor::SetRGB(&c, 0xFF);
  line->SetColor(&c);
  line->SetLineWidth(3);
  ASSERT_EQ(Render(line.get()), 0);
  // The six calls are begin, colour, width, style, the line itself at index 4, and end. The
  // assertion stops the test before the indexes below could run past the log.
  ASSERT_EQ(target->calls.size(), 6u);
  EXPECT_EQ(target->calls[0], "Begin s0");
  EXPECT_EQ(target->calls[1], "Color 255");
  EXPECT_EQ(target->calls[2], "Width 3");
  EXPECT_EQ(target->calls[3].rfind("Style", 0), 0u);
  EXPECT_EQ(target->calls[5], "End");
}

TEST_F(RendererTest, ColourByLayerComesFromTheLayer) {
  CADLayerSettings layer = NamedLayer(u"red");
  // 0x42 is 66 in decimal, the number expected in the log; the line itself carries just the
  // by-layer mark.
  GfxColor::SetRGB(&layer.Color, 0x42);
  auto layers = Fondix::StdRef<ICADLayers>::Adopt(drawing->GetLayers());
  unsigned index = 0;
  ASSERT_EQ(layers->AddLayer(&layer, &index), 0);
  auto line = New(CAD_ENTITY_LINE);
  line->SetLayerIndex(index);
  GfxColor byLayer{};
  GfxColor::SetByLayer(&byLayer);
  line->SetColor(&byLayer);
  ASSERT_EQ(Render(line.get()), 0);
  EXPECT_EQ(target->calls[1], "Color 66");
}

// A palette colour reaches the target as the RGB colour of its index.
TEST_F(RendererTest, PaletteColoursReachTheTargetAsRgb) {
  struct Case {
    std::uint16_t index;
    std::uint32_t rgb;
  };
  for (const Case& c : {Case{1, 0x0000FF}, Case{3, 0x00FF00}, Case{5, 0xFF0000}}) {
    auto line = New(CAD_ENTITY_LINE);
    GfxColor colour{};
    GfxColor::SetIndex(&colour, c.index);
    line->SetColor(&colour);
    // Index 1 below is the colour call of the current pass only if the log of the previous pass is
    // gone.
    target->calls.clear();
    ASSERT_EQ(Render(line.get()), 0);
    ASSERT_GE(target->calls.size(), 2u);
    // The log writes the colour in decimal, so index 3 with 0x00FF00 must read Color 65280.
    EXPECT_EQ(target->calls[1], "Color " + std::to_string(c.rgb)) << "index " << c.index;
  }
}

TEST_F(RendererTest, AnswersPerKindAndState) {
  auto line = New(CAD_ENTITY_LINE);
  // A hidden entity answers 0 like a drawn one, but not even the begin call reaches the target.
  line->ChangeFlag(CADEF_HIDDEN, 1, 0);
  EXPECT_EQ(Render(line.get()), 0);
  EXPECT_THAT(target->calls, IsEmpty());

  CFakeShapeEntity block(CAD_ENTITY_BLOCK, {});
  EXPECT_EQ(RenderFake(block), 1);
  CFakeShapeEntity custom(0xF001, {});
  EXPECT_EQ(RenderFake(custom), 1);
  // The callback answers the kind minus 0xF000. For 0xF001 that is 1, the same as without a
  // callback, so it takes 0xF005 answering 5 to show that the callback's result is passed on.
  renderer->SetCustomEntityRenderCB(
      [](ICADEntity*, CADEntityDataHdr* r, void*) { return static_cast<int>(r->IntfID - 0xF000); },
      nullptr);
  EXPECT_EQ(RenderFake(custom), 1);
  CFakeShapeEntity custom5(0xF005, {});
  EXPECT_EQ(RenderFake(custom5), 5);

  EXPECT_EQ(renderer->RenderOneEntity(line.get(), nullptr), 10);
  renderer->SetDrawTarget(nullptr);
  // The line is still hidden here, yet the answer is 2 and not 0: the missing target is tested
  // before the hidden flag.
  EXPECT_EQ(Render(line.get()), 2);
}

// A group answer of 21 does not stop the entity and is turned into 0, whereas 5 ends the rendering
// before any geometry and is handed back to the caller.
TEST_F(RendererTest, GroupAnswer21StillDraws) {
  target->groupAnswer = 21;
  auto line = New(CAD_ENTITY_LINE);
  EXPECT_EQ(Render(line.get()), 0);
  EXPECT_EQ(target->Primitives().size(), 1u);
  target->groupAnswer = 5;
  target->calls.clear();
  EXPECT_EQ(Render(line.get()), 5);
  EXPECT_THAT(target->Primitives(), IsEmpty());
}

struct PathCase {
  const char* name;
  unsigned short type;
  std::vector<T_POINT2D> pts;
  // One type per vertex for the complex polyline, where 1 marks the middle point of an arc; empty
  // for the other kinds.
  std::vector<unsigned char> types;
  uint32_t flags;
  std::vector<std::string> expected;
};

class RendererPathTest : public RendererTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RendererPathTest, DrawsTheKindsGeometry) {
  const PathCase& c = GetParam();
  CFakeShapeEntity e(c.type, c.pts, c.types, c.flags);
  EXPECT_EQ(RenderFake(e), 0);
  EXPECT_EQ(target->Primitives(), c.expected);
}

const uint32_t kClosed = CADEF_CLOSED;
const uint32_t kSel = CADEF_SELECTED | CADEF_DRAWHINT;

// The circle's radius is the distance between its points: (1,1) to (4,5) gives 5. An XLine runs
// 32000 each way from the midpoint of its points, so (2,0) and (0,0) give 1 + 32000 and 1 - 32000.
// An ARC stores start, end, middle, while a complex polyline stores start, middle, end; both reach
// Arc3P as start, end, middle. Closing a polyline of two vertices adds no segment, as it would
// only retrace the first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RendererPathTest,
    ::testing::Values(
        PathCase{"PolylineOfOneVertex", CAD_ENTITY_POLYLINE, {{0, 0}}, {}, 0, {}},
        PathCase{"ClosedPolylineOf2",
                 CAD_ENTITY_POLYLINE,
                 {{0, 0}, {1, 0}},
                 {},
                 kClosed,
                 {"LineEx 0,0 1,0 f0"}},
        PathCase{"ClosedPolylineOf3",
                 CAD_ENTITY_POLYLINE,
                 {{0, 0}, {1, 0}, {1, 1}},
                 {},
                 kClosed,
                 {"LineEx 0,0 1,0 f0", "LineEx 1,0 1,1 f0", "LineEx 1,1 0,0 f0"}},
        // Segments get the selection bit only, not the draw hint.
        PathCase{"SelectedPolyline",
                 CAD_ENTITY_POLYLINE,
                 {{0, 0}, {1, 0}},
                 {},
                 kSel,
                 {"LineEx 0,0 1,0 f1"}},
        PathCase{"ComplexArc",
                 CAD_ENTITY_COMPLEX_PLINE,
                 {{0, 0}, {1, 1}, {2, 0}},
                 {0, 1, 0},
                 0,
                 {"Arc3P 0,0 2,0 1,1 f1048576"}},
        PathCase{"ComplexArcThenLine",
                 CAD_ENTITY_COMPLEX_PLINE,
                 {{0, 0}, {1, 1}, {2, 0}, {3, 0}},
                 {0, 1, 0, 0},
                 0,
                 {"Arc3P 0,0 2,0 1,1 f1048576", "LineEx 2,0 3,0 f0"}},
        PathCase{"ComplexFirstVertexArcMiddle",
                 CAD_ENTITY_COMPLEX_PLINE,
                 {{0, 0}, {1, 1}},
                 {1, 0},
                 0,
                 {}},
        PathCase{"Circle", CAD_ENTITY_CIRCLE, {{1, 1}, {4, 5}}, {}, kSel, {"CircleEx 1,1 r5 f3"}},
        PathCase{
            "Arc", CAD_ENTITY_ARC, {{0, 0}, {2, 0}, {1, 1}}, {}, 0, {"Arc3P 0,0 2,0 1,1 f1048576"}},
        PathCase{
            "XLine", CAD_ENTITY_XLINE, {{2, 0}, {0, 0}}, {}, 0, {"LineEx 32001,0 -31999,0 f0"}},
        PathCase{"XLineWithoutDirection", CAD_ENTITY_XLINE, {{1, 1}, {1, 1}}, {}, 0, {}},
        PathCase{"SplineOf2", CAD_ENTITY_SPLINE, {{0, 0}, {1, 1}}, {}, 0, {"LineEx 0,0 1,1 f0"}},
        PathCase{"SplineSampled",
                 CAD_ENTITY_SPLINE,
                 {{0, 0}, {1, 1}, {2, 0}},
                 {},
                 0,
                 {"LineEx 0,0 1,1 f0", "LineEx 1,1 2,0 f0"}},
        PathCase{"Ellipse", CAD_ENTITY_ELLIPSE, {{0, 0}}, {}, 0, {}},
        PathCase{
            "ImageWithoutRasterDrawsItsFrame",
            CAD_ENTITY_IMAGE,
            {{0, 0}, {2, 0}, {2, 1}, {0, 1}},
            {},
            0,
            {"LineEx 0,0 2,0 f0", "LineEx 2,0 2,1 f0", "LineEx 2,1 0,1 f0", "LineEx 0,1 0,0 f0"}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(RendererTest, SplinesAreFlattenedWith32Steps) {
  CFakeShapeEntity e(CAD_ENTITY_SPLINE, {{0, 0}, {1, 1}, {2, 0}});
  ASSERT_EQ(RenderFake(e), 0);
  // The fake keeps the step count it was asked for, so the count is checked here and the geometry
  // in the SplineSampled case.
  EXPECT_EQ(e.lastSampleCount, 32u);
}

TEST_F(RendererTest, TextPassesFontUnchanged) {
  auto e = New(CAD_ENTITY_TEXT);
  auto* text = dynamic_cast<ICADEntityText*>(e.get());
  // The cast gives null if the entity has no text interface, and the calls below would then
  // dereference it.
  ASSERT_NE(text, nullptr);
  text->SetText(u"Ab");
  SetPoints(e.get(), {{1, 2}, {5, 2}});
  ASSERT_EQ(Render(e.get()), 0);
  // Size 12 and style bits 2 are the new text's defaults.
  EXPECT_THAT(target->Primitives(), ElementsAre("Text2P 1,2 5,2 'Ab' size12 bits2 f0"));
}

TEST_F(RendererTest, ConversionsNeedATarget) {
  T_POINT2D p{1, 2};
  const T_POINT2D scroll{10, 20};
  target->SetScroolDeltas(&scroll);
  // The same point serves as input and output: 1 + 10 = 11 and 2 + 20 = 22.
  EXPECT_EQ(renderer->CvtDrawing2Device(&p, &p), 0);
  EXPECT_DOUBLE_EQ(p.x, 11);
  EXPECT_DOUBLE_EQ(p.y, 22);
  renderer->SetDrawTarget(nullptr);
  EXPECT_EQ(renderer->CvtDrawing2Device(&p, &p), 2);
}

}  // namespace
}  // namespace Dravio::testing
