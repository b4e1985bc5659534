// Snap behaviour of the kinds beyond the case table: hatch paths, the
// spline's sample cache, and points pulled onto construction lines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravio/render/std_entity_snapper.h"
#include "platform/tabrex/tabrex.h"
#include "snap_fixture.h"

namespace Dravio::testing {
namespace {

constexpr double kEps = 1e-9;

class SnapKindsTest : public SnapDrawingTest {
 protected:
  // One mode, the cursor element only; the results buffer holds 4.
  unsigned Find(uint32_t mode, T_POINT2D cursor, double tol) {
    const CADSnapEnableEntry entry{mode, 0, 0};
    CADSnapEnableParms enable{};
    enable.Tolerance = tol;
    enable.Count = 1;
    enable.Entries = &entry;
    const CADSnapKnownElement known{CAD_SNAP_KE_CURSOR, {}, {}};
    CADSnapKnownElems elems{cursor, 1, &known};
    results.assign(5, CADSnapResult{});
    auto* buffer = reinterpret_cast<CADSnapResults*>(results.data());
    buffer->Capacity = 4;
    CADFindSnapParms p{};
    p.Size = sizeof p;
    p.KnownElems = &elems;
    p.EnableParms = &enable;
    p.MaxResults = 4;
    p.Results = buffer;
    EXPECT_EQ(drawing->FindSnap(&p), 0);
    return buffer->Count;
  }
  const CADSnapResult& First() {
    return reinterpret_cast<CADSnapResults*>(results.data())->Results[0];
  }

  ICADStdEntitySnapperImp* Snapper() {
    ICADEntitySnapper* s = nullptr;
    EXPECT_EQ(drawing->GetEntitySnapper(&s), 0);
    auto ref = Fondix::StdRef<ICADEntitySnapper>::Adopt(s);
    return dynamic_cast<ICADStdEntitySnapperImp*>(s);
  }

  std::vector<CADSnapResult> results;
};

// Two square paths and a circle path: each path is a ring of its own, so
// nothing lies on the chord from one path's last corner to the next path.
TEST_F(SnapKindsTest, HatchPathsAreSeparateRings) {
  EntityRef h = Add(CAD_ENTITY_HATCH, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  for (T_POINT2D p : {T_POINT2D{20, 20}, {30, 20}, {30, 30}, {20, 30}})
    AddHatchVertex(h.get(), 1, 0, p);
  AddHatchVertex(h.get(), 2, 1, {50, 0});
  AddHatchVertex(h.get(), 2, 1, {55, 0});
  // Midway between (0, 10) and (20, 20).
  EXPECT_EQ(Find(CAD_SNAP_NEAREST, {10, 15}, 1), 0u);
  // The second path's closing side.
  ASSERT_EQ(Find(CAD_SNAP_NODE, {20.2, 29}, 1), 1u);
  EXPECT_EQ(double(First().Point.x), 20);
  EXPECT_EQ(double(First().Point.y), 30);
  EXPECT_EQ(First().Info, 7);
  // The circle: its point in the cursor's direction; no chord from centre to rim.
  ASSERT_EQ(Find(CAD_SNAP_NEAREST, {50, 5.2}, 1), 1u);
  EXPECT_NEAR(First().Point.x, 50, kEps);
  EXPECT_NEAR(First().Point.y, 5, kEps);
  EXPECT_EQ(Find(CAD_SNAP_NEAREST, {52.5, 0.1}, 1), 0u);
}

// A spline is sampled once; moving a control point samples it again.
TEST_F(SnapKindsTest, SplineSamplesKeptUntilTheShapeChanges) {
  EntityRef s = Add(CAD_ENTITY_SPLINE, {{0, 0}, {5, 0}, {10, 0}});
  const CSplineSampleCache& cache = Snapper()->SplineSamples();
  const uint64_t before = cache.Evaluations();
  ASSERT_EQ(Find(CAD_SNAP_NEAREST, {3, 0.3}, 1), 1u);
  ASSERT_EQ(Find(CAD_SNAP_NEAREST, {6, 0.3}, 1), 1u);
  EXPECT_EQ(cache.Evaluations(), before + 1);
  // Lift the curve: the old samples would still answer on y = 0.
  const T_POINT2D up[] = {{0, 4}, {5, 4}, {10, 4}};
  for (unsigned i = 0; i < 3; ++i) ASSERT_EQ(s->SetPoint(i, &up[i]), 0);
  EXPECT_EQ(Find(CAD_SNAP_NEAREST, {6, 0.3}, 1), 0u);
  ASSERT_EQ(Find(CAD_SNAP_NEAREST, {6, 4.3}, 1), 1u);
  EXPECT_NEAR(First().Point.y, 4, kEps);
  EXPECT_EQ(cache.Evaluations(), before + 2);
  // The degree is part of the shape.
  ASSERT_EQ(dynamic_cast<ICADEntitySpline*>(s.get())->SetDegree(2), 0);
  ASSERT_EQ(Find(CAD_SNAP_NEAREST, {6, 4.3}, 1), 1u);
  EXPECT_EQ(cache.Evaluations(), before + 3);
}

// A nearer straight side replaces an arc found before it, as sides do
// among themselves.
TEST_F(SnapKindsTest, ComplexPolylineNearerSideWinsOverArc) {
  // Arc over the top of the circle about (0, 0) radius 5, then a side
  // back across just under the top.
  Add(CAD_ENTITY_COMPLEX_PLINE, {{-5, 0}, {0, 5}, {5, 0}, {0, 4.6}}, false, {0, 1, 0, 0});
  ASSERT_EQ(Find(CAD_SNAP_END, {0.4, 4.65}, 1), 1u);
  EXPECT_EQ(double(First().Point.x), 0);
  EXPECT_EQ(double(First().Point.y), 4.6);
  // On the arc, away from the side: the arc's vertex.
  ASSERT_EQ(Find(CAD_SNAP_END, {-4.5, 2.2}, 1), 1u);
  EXPECT_EQ(double(First().Point.x), -5);
}

struct XPoint {
  CADSnapXLinePoint p;
  int tag;  // the caller's own field after the snap fields
};

class XLinePointsTest : public SnapKindsTest {
 protected:
  Fondix::StdRef<Tabrex::IRecList> List(const std::vector<T_POINT2D>& pts) {
    auto list = Fondix::StdRef<Tabrex::IRecList>::Adopt(Tabrex::NewRecList(sizeof(XPoint)));
    int tag = 0;
    for (T_POINT2D p : pts) {
      XPoint x{};
      x.p.Source = p;
      x.tag = tag++;
      EXPECT_EQ(list->AppendCopy(&x), 0u);
    }
    return list;
  }
  static XPoint& At(Tabrex::IRecList* list, unsigned i) {
    void* r = nullptr;
    EXPECT_EQ(list->GetAt(i, &r), 0u);
    return *static_cast<XPoint*>(r);
  }
  static CADEntityRuntimeID_Dummy* Id(ICADEntity* e) {
    CADEntityRuntimeID_Dummy* id = nullptr;
    e->GetID(&id);
    return id;
  }
};

TEST_F(XLinePointsTest, NoConstructionLineLeavesThePoints) {
  Add(CAD_ENTITY_LINE, {{0, 0}, {10, 0}});
  auto list = List({{1, 0.1}, {5, 5}});
  ASSERT_EQ(Snapper()->Snap2DPointsToXLines(drawing.get(), list.get(), 1), 0);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(At(list.get(), 0).p.Snapped.y, 0.1);
  EXPECT_EQ(At(list.get(), 0).p.XLineID, nullptr);
  EXPECT_EQ(At(list.get(), 0).p.BestDist2, 2.0);  // tolerance squared + 1
  EXPECT_EQ(At(list.get(), 1).p.Snapped.x, 5);
}

TEST_F(XLinePointsTest, PointsGoToTheNearestLineAndNeighboursToTheCrossing) {
  EntityRef h = Add(CAD_ENTITY_XLINE, {{0, 0}, {1, 0}});
  EntityRef v = Add(CAD_ENTITY_XLINE, {{3, 0}, {3, 1}});
  // Near the horizontal line, near the vertical one, then far from both.
  auto list = List({{2.6, 0.3}, {3.2, 0.5}, {40, 40}});
  ASSERT_EQ(Snapper()->Snap2DPointsToXLines(drawing.get(), list.get(), 1), 0);
  // The first two both end on the crossing: the one farther from its line goes.
  ASSERT_EQ(list->Count(), 2u);
  const XPoint& kept = At(list.get(), 0);
  EXPECT_EQ(kept.tag, 1);
  EXPECT_EQ(kept.p.XLineID, Id(v.get()));
  EXPECT_NEAR(kept.p.BestDist2, 0.04, kEps);
  EXPECT_NEAR(kept.p.Snapped.x, 3, kEps);
  EXPECT_NEAR(kept.p.Snapped.y, 0, kEps);
  EXPECT_EQ(At(list.get(), 1).tag, 2);
  EXPECT_EQ(At(list.get(), 1).p.Snapped.x, 40);
}

TEST_F(XLinePointsTest, CrossingOutOfReachLeavesTheFeet) {
  Add(CAD_ENTITY_XLINE, {{0, 0}, {1, 0}});
  Add(CAD_ENTITY_XLINE, {{3, 0}, {3, 1}});
  auto list = List({{0, 0.5}, {3.5, 6}});
  ASSERT_EQ(Snapper()->Snap2DPointsToXLines(drawing.get(), list.get(), 1), 0);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_NEAR(At(list.get(), 0).p.Snapped.y, 0, kEps);
  EXPECT_NEAR(At(list.get(), 1).p.Snapped.x, 3, kEps);
  EXPECT_NEAR(At(list.get(), 1).p.Snapped.y, 6, kEps);
}

TEST_F(XLinePointsTest, MissingArgumentsAnswer10) {
  auto list = List({{0, 0}});
  EXPECT_EQ(Snapper()->Snap2DPointsToXLines(nullptr, list.get(), 1), 10);
  EXPECT_EQ(Snapper()->Snap2DPointsToXLines(drawing.get(), nullptr, 1), 10);
  // Records too short for the snap fields.
  auto shortList = Fondix::StdRef<Tabrex::IRecList>::Adopt(Tabrex::NewRecList(8));
  EXPECT_EQ(Snapper()->Snap2DPointsToXLines(drawing.get(), shortList.get(), 1), 10);
}

}  // namespace
}  // namespace Dravio::testing
