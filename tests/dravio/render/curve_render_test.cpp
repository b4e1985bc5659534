// Complex polylines and splines of the model through the renderer and the
// selector.
#include <gtest/gtest.h>

#include "dravio/model/drawing_fixture.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_spline.h"
#include "dravio/render/std_drawing_renderer.h"
#include "dravio/render/std_entity_selector.h"
#include "test_targets.h"

namespace Dravio::testing {
namespace {

class CurveRenderTest : public DrawingTest {
 protected:
  // The recording target notes each drawing call as text, which the tests compare instead of
  // pixels.
  void SetUp() override {
    DrawingTest::SetUp();
    target = Fondix::StdRef<CRecordingTarget>::Adopt(new CRecordingTarget);
    renderer = Fondix::StdRef<ICADStdDrawingRendererImp>::Adopt(new ICADStdDrawingRendererImp);
    renderer->SetDrawTarget(target.get());
  }
  EntityRef WithPoints(unsigned short type, std::initializer_list<T_POINT2D> pts) {
    EntityRef e = New(type);
    auto* c = dynamic_cast<ICADEntityComplexPolyline*>(e.get());
    auto* s = dynamic_cast<ICADEntitySpline*>(e.get());
    // Just one of the two casts succeeds for the types used here, and the points go in through
    // that interface.
    for (const T_POINT2D& p : pts)
      EXPECT_EQ(c ? c->AddPoint(&p, nullptr) : s->AddPoint(&p, nullptr), 0);
    return e;
  }
  std::vector<std::string> Render(ICADEntity* e) {
    // Calls of an earlier render are dropped, so the result belongs to this entity alone.
    target->calls.clear();
    EXPECT_EQ(renderer->RenderOneEntity(e, Rec(e)), 0);
    return target->Primitives();
  }
  // Tests one record directly, without a drawing or its list: 0 is a hit, 1 a miss.
  int Pick(ICADEntity* e, double x, double y) {
    auto selector =
        Fondix::StdRef<ICADStdEntitySelectorImp>::Adopt(new ICADStdEntitySelectorImp(nullptr));
    CADSelectParams p{};
    p.Size = sizeof p;
    p.Mode = CAD_SELECT_PICK;
    p.Select = 1;
    p.Pt1 = {x, y};
    p.Tolerance = 0.1;
    return selector->SelectEntity(Rec(e), &p);
  }

  Fondix::StdRef<CRecordingTarget> target;
  Fondix::StdRef<ICADStdDrawingRendererImp> renderer;
};

TEST_F(CurveRenderTest, ComplexPolylineArcIsDrawnAndPickedAsAnArc) {
  // A half circle of radius 5 about (5, 0) through its top, then a line.
  EntityRef e = WithPoints(CAD_ENTITY_COMPLEX_PLINE, {{0, 0}, {5, 5}, {10, 0}, {10, -5}});
  auto* c = dynamic_cast<ICADEntityComplexPolyline*>(e.get());
  // Vertex 1 becomes the middle of an arc from vertex 0 to vertex 2, so four points give two
  // primitives instead of three lines.
  ASSERT_EQ(c->SetVtxType(1, CAD_VTX_ARC_MIDDLE), 0);
  const std::vector<std::string> drawn = Render(e.get());
  ASSERT_EQ(drawn.size(), 2u);
  // The arc is recorded as start, end, then middle; rfind at position 0 compares just the
  // beginning of the text.
  EXPECT_EQ(drawn[0].rfind("Arc3P 0,0 10,0 5,5", 0), 0u) << drawn[0];
  EXPECT_EQ(drawn[1].rfind("LineEx 10,0 10,-5", 0), 0u) << drawn[1];
  // About 3.54, the offset of the 45 degree point (8.54, 3.54) on the arc. The next pick, (7.5,
  // 2.5), lies on the straight line between two vertices, about 1.46 inside the arc, and the
  // third, (1.46, -3.54), on the lower half of the circle.
  const double r = 5 / std::sqrt(2.0);
  EXPECT_EQ(Pick(e.get(), 5 + r, r), 0);  // on the arc
  EXPECT_EQ(Pick(e.get(), 7.5, 2.5), 1);
  EXPECT_EQ(Pick(e.get(), 5 - r, -r),
            1);  // on the arc's circle, off its sweep     // on the chord, off the arc
  // Off by 0.05, within the tolerance of 0.1.
  EXPECT_EQ(Pick(e.get(), 10.05, -2.5), 0);  // on the line
}

TEST_F(CurveRenderTest, SplineIsDrawnAndPickedAlongItsCurve) {
  EntityRef e = WithPoints(CAD_ENTITY_SPLINE, {{0, 0}, {5, 10}, {10, 0}});
  const std::vector<std::string> drawn = Render(e.get());
  // More pieces than the two sides of the control polygon, so the curve itself is drawn.
  ASSERT_GT(drawn.size(), 3u);
  for (const std::string& s : drawn) EXPECT_EQ(s.rfind("LineEx", 0), 0u) << s;
  std::vector<T_POINT2D> curve;
  ASSERT_EQ(dynamic_cast<ICADEntityCurveSampler*>(e.get())->SampleCurve(32, &curve), 0);
  // A sampled point gives a place on the curve without working out the spline here.
  const T_POINT2D mid = curve[curve.size() / 2];
  EXPECT_EQ(Pick(e.get(), mid.x, mid.y), 0);
  EXPECT_EQ(Pick(e.get(), 5, 10), 1);  // the middle control point is off the curve
}

}  // namespace
}  // namespace Dravio::testing
