// A real hatch through the renderer and the selector, with the hatch
// library generating and hit-testing its figure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "dravio/model/drawing_fixture.h"
#include "dravio/model/entity_hatch.h"
#include "dravio/render/std_drawing_renderer.h"
#include "dravio/render/std_entity_selector.h"
#include "platform/trattex/hatch_registry.h"
#include "test_targets.h"

namespace Dravio::testing {
namespace {

// Each test starts from the same freshly built hatch, recording target and renderer. The entity
// member holds the reference, and hatch is a plain pointer to the same object, usable only while
// entity lives.
class HatchRenderTest : public DrawingTest {
 protected:
  // The base SetUp runs first because drawing and New come from it. A failed ASSERT here also
  // keeps the test body from running on a half-built hatch.
  void SetUp() override {
    DrawingTest::SetUp();
    auto registry = Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
    // Horizontal lines one unit apart, on the half units.
    auto lines = std::make_unique<Trattex::HatchPatternRecord>();
    lines->Name = u"HLINES";
    // The rows fall at y = 0.5, 1.5 and so on to 9.5 inside the square, so none runs along an edge
    // or just touches the hole, which spans y = 3 to 7.
    lines->Lines.push_back({0, 0, 0.5, 0, 1, {}});
    ASSERT_EQ(registry->RegisterPattern(nullptr, std::move(lines), nullptr), 0);
    ASSERT_EQ(drawing->SetHatchRegistry(registry.get()), 0);

    // A 10 x 10 square with a hole of radius 2 in its middle.
    entity = New(CAD_ENTITY_HATCH);
    hatch = dynamic_cast<ICADEntityHatch*>(entity.get());
    ASSERT_NE(hatch, nullptr);
    const T_POINT2D square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ASSERT_EQ(AddPolygonPathToHatch(hatch, square, 4), 0);
    // The hole is path 1 with kind 1, a circle given as its centre and then a rim point: 7 - 5 = 2
    // is the radius.
    for (T_POINT2D p : {T_POINT2D{5, 5}, T_POINT2D{7, 5}}) {
      CADEntityHatchPathVertex v{sizeof v, 1, 0, 1, p};
      ASSERT_EQ(hatch->AddPathVertex(&v, nullptr), 0);
    }
    // Registered in capitals and asked for in small letters, so the stroke counts below also
    // depend on the lookup ignoring case.
    ASSERT_EQ(hatch->SetHatchName(u"hlines"), 0);
    // Done after both paths are in, so that the box is worked out from the finished boundary.
    ASSERT_EQ(entity->CalcBBox(), 0);

    target = Fondix::StdRef<CRecordingTarget>::Adopt(new CRecordingTarget);
    renderer = Fondix::StdRef<ICADStdDrawingRendererImp>::Adopt(new ICADStdDrawingRendererImp);
    renderer->SetDrawTarget(target.get());
  }

  // Returns the selector's own answer, which the tests read as 0 for a hit and 1 for a miss. The
  // selector is new for each pick, so nothing carries over between them.
  int Pick(double x, double y) {
    auto selector =
        Fondix::StdRef<ICADStdEntitySelectorImp>::Adopt(new ICADStdEntitySelectorImp(nullptr));
    CADSelectParams p{};
    p.Size = sizeof p;
    p.Mode = CAD_SELECT_PICK;
    p.Select = 1;
    p.Pt1 = {x, y};
    p.Tolerance = 0.1;
    return selector->SelectEntity(Rec(entity.get()), &p);
  }

  EntityRef entity;
  ICADEntityHatch* hatch = nullptr;
  Fondix::StdRef<CRecordingTarget> target;
  Fondix::StdRef<ICADStdDrawingRendererImp> renderer;
};

TEST_F(HatchRenderTest, StrokesAvoidTheHole) {
  ASSERT_EQ(renderer->RenderOneEntity(entity.get(), Rec(entity.get())), 0);
  std::vector<std::string> strokes = target->Primitives();
  // Ten lines; the four through the hole are cut in two.
  ASSERT_EQ(strokes.size(), 14u);
  // Six rows miss the hole and give one stroke each, while those at 3.5, 4.5, 5.5 and 6.5 give
  // two: 6 + 8 = 14.
  for (const std::string& s : strokes) {
    double x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(s.c_str(), "Line %lf,%lf %lf,%lf", &x1, &y1, &x2, &y2), 4) << s;
    EXPECT_EQ(y1, y2);
    EXPECT_GE(std::min(x1, x2), -1e-9);
    EXPECT_LE(std::max(x1, x2), 10 + 1e-9);
    // The midpoint tells a cut row from an uncut one. At y = 4.5 the left piece ends near x =
    // 3.06, so its midpoint is about 3.5 from the centre; uncut, the row's midpoint would be only
    // 0.5 away.
    EXPECT_GE(std::hypot((x1 + x2) / 2 - 5, y1 - 5), 2 - 1e-6) << s;
  }
}

TEST_F(HatchRenderTest, PrintingHandsTheBoundaryToTheTarget) {
  // This field alone changes the outcome: left as it was, the same hatch gives the 14 strokes
  // counted above.
  target->printing = 0;
  ASSERT_EQ(renderer->RenderOneEntity(entity.get(), Rec(entity.get())), 0);
  EXPECT_TRUE(target->Primitives().empty());
}

// A target that takes the boundaries it is handed.
class CFillingTarget : public CRecordingTarget {
 public:
  // Answering 0 accepts the boundary, so the renderer goes on to send the vertices.
  int BeginHatch(uint32_t, unsigned, double, double) override {
    calls.push_back("BeginHatch");
    return 0;
  }
  int HatchVertex(unsigned path, unsigned short kind, unsigned short, double x, double y) override {
    // The coordinates used here are whole numbers, so the cast to int loses nothing and keeps the
    // expected strings short.
    calls.push_back("HatchVertex " + std::to_string(path) + " " + std::to_string(kind) + " " +
                    std::to_string(int(x)) + "," + std::to_string(int(y)));
    return 0;
  }
  int EndHatch() override {
    calls.push_back("EndHatch");
    return 0;
  }
};

// Where the strokes would be drawn, a solid fill goes whole to a target
// that fills boundaries; a pattern still comes as its strokes.
TEST_F(HatchRenderTest, SolidFillGoesWholeToATargetThatFills) {
  const auto filling = Fondix::StdRef<CFillingTarget>::Adopt(new CFillingTarget);
  renderer->SetDrawTarget(filling.get());
  hatch->SetSolidFill();
  ASSERT_EQ(renderer->RenderOneEntity(entity.get(), Rec(entity.get())), 0);
  std::vector<std::string> handed;
  for (const std::string& c : filling->calls)
    if (c.find("Hatch") != std::string::npos) handed.push_back(c);
  EXPECT_EQ(handed,
            (std::vector<std::string>{"BeginHatch", "HatchVertex 0 0 0,0", "HatchVertex 0 0 10,0",
                                      "HatchVertex 0 0 10,10", "HatchVertex 0 0 0,10",
                                      "HatchVertex 1 1 5,5", "HatchVertex 1 1 7,5", "EndHatch"}));
  // Drops the first drawing's calls so that the count below covers the second one alone. Setting a
  // name then turns the solid fill back into a pattern.
  filling->calls.clear();
  ASSERT_EQ(hatch->SetHatchName(u"hlines"), 0);
  ASSERT_EQ(renderer->RenderOneEntity(entity.get(), Rec(entity.get())), 0);
  const std::vector<std::string> strokes = filling->Primitives();
  ASSERT_EQ(strokes.size(), 14u);
  for (const std::string& s : strokes) EXPECT_EQ(s.rfind("Line ", 0), 0u) << s;
}

TEST_F(HatchRenderTest, HitInsideNotInTheHole) {
  // The nearest rows are 0.5 away, beyond the tolerance of 0.1, so a hit here shows that the
  // filled area counts and not just its strokes.
  EXPECT_EQ(Pick(1, 1), 0);
  EXPECT_EQ(Pick(5, 8.5), 0);
  EXPECT_EQ(Pick(5, 5), 1);
  EXPECT_EQ(Pick(15, 5), 1);
  // An unknown pattern is never hit.
  hatch->SetHatchName(u"NONE");
  // The same point was a hit under the known pattern, so the miss comes from the name and not from
  // the boundary.
  EXPECT_EQ(Pick(1, 1), 1);
}

TEST_F(HatchRenderTest, SolidFillWithoutAName) {
  hatch->SetSolidFill();
  ASSERT_EQ(renderer->RenderOneEntity(entity.get(), Rec(entity.get())), 0);
  // The plain recording target gets a solid fill as primitives; how many is left open.
  EXPECT_FALSE(target->Primitives().empty());
  EXPECT_EQ(Pick(1, 1), 0);
}

}  // namespace
}  // namespace Dravio::testing
