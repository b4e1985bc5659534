#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dravio/render/entity_snapper.h"
#include "platform/tabrex/tabrex.h"
#include "snap_fixture.h"

namespace Dravio::testing {
namespace {

constexpr double kEps = 1e-9;

class IntersectionSnapTest : public SnapDrawingTest {
 protected:
  EntityRef Make(unsigned short kind, const std::vector<T_POINT2D>& pts, bool closed = false) {
    EntityRef e = Add(kind, pts, closed);
    candidates->Append(e.get());
    return e;
  }

  static CADEntityRuntimeID_Dummy* Id(ICADEntity* e) {
    CADEntityRuntimeID_Dummy* id = nullptr;
    e->GetID(&id);
    return id;
  }

  // Runs the search in intersection mode with the candidate list.
  unsigned Find(T_POINT2D cursor, bool extend, double tol = 1) {
    const CADSnapEnableEntry entry{CAD_SNAP_INTERSECTION, 0, extend ? 1u : 0u};
    CADSnapEnableParms enable{};
    enable.Tolerance = tol;
    enable.Count = 1;
    enable.Entries = &entry;
    CADSnapKnownElement known[2] = {{CAD_SNAP_KE_CURSOR, {}, {}}, {CAD_SNAP_KE_ENTITYLIST, {}, {}}};
    Tabrex::IPtrList* list = candidates.get();
    std::memcpy(&known[1].P1, &list, sizeof list);
    CADSnapKnownElems elems{cursor, 2, known};
    results.assign(9, CADSnapResult{});
    auto* buffer = reinterpret_cast<CADSnapResults*>(results.data());
    buffer->Capacity = 8;
    CADFindSnapParms p{};
    p.Size = sizeof p;
    p.KnownElems = &elems;
    p.EnableParms = &enable;
    p.MaxResults = 8;
    p.Results = buffer;
    EXPECT_EQ(drawing->FindSnap(&p), 0);
    return buffer->Count;
  }
  const CADSnapResult& At(unsigned i) {
    return reinterpret_cast<CADSnapResults*>(results.data())->Results[i];
  }
  void ExpectPoint(const CADSnapResult& r, T_POINT2D p) {
    EXPECT_EQ(r.Code, CAD_SNAP_INTERSECTION);
    EXPECT_NEAR(r.Point.x, p.x, kEps);
    EXPECT_NEAR(r.Point.y, p.y, kEps);
  }

  Fondix::StdRef<Tabrex::IPtrList> candidates =
      Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
  std::vector<CADSnapResult> results;
};

TEST_F(IntersectionSnapTest, CrossingLines) {
  EntityRef a = Make(CAD_ENTITY_LINE, {{0, 0}, {10, 0}});
  EntityRef b = Make(CAD_ENTITY_LINE, {{5, -5}, {5, 5}});
  ASSERT_EQ(Find({5.2, 0.1}, false), 2u);
  ExpectPoint(At(0), {5, 0});
  EXPECT_EQ(At(0).Info, 0);
  EXPECT_EQ(At(0).EntityID, Id(a.get()));
  EXPECT_EQ(At(0).Inter.OtherID, Id(b.get()));
  EXPECT_EQ(At(0).KnownIndex, 1u);
}

TEST_F(IntersectionSnapTest, OnlyListedCandidates) {
  EntityRef a = Make(CAD_ENTITY_LINE, {{0, 0}, {10, 0}});
  EntityRef b = New(CAD_ENTITY_LINE);
  SetPoints(b.get(), {{5, -5}, {5, 5}});
  // Only the unlisted line finds the listed one.
  ASSERT_EQ(Find({5.2, 0.1}, false), 1u);
  EXPECT_EQ(At(0).EntityID, Id(b.get()));
}

TEST_F(IntersectionSnapTest, LineExtensionOnlyWhenAsked) {
  EntityRef a = Make(CAD_ENTITY_LINE, {{0, 0}, {4, 0}});
  EntityRef b = Make(CAD_ENTITY_LINE, {{5, -5}, {5, 5}});
  EXPECT_EQ(Find({5, 0.2}, false), 0u);
  ASSERT_EQ(Find({5, 0.2}, true), 1u);
  ExpectPoint(At(0), {5, 0});
  EXPECT_EQ(At(0).EntityID, Id(a.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.ExtKind, 0u);
  EXPECT_EQ(At(0).Inter.ExtStart.x, 0);
  EXPECT_EQ(At(0).Inter.ExtEnd.x, 4);
}

// Beyond the arc's ends its full circle still crosses the line.
TEST_F(IntersectionSnapTest, ArcExtensionWithoutAsking) {
  EntityRef arc =
      Make(CAD_ENTITY_ARC, {{10, 0}, {0, 10}, {7.0710678118654755, 7.0710678118654755}});
  EntityRef line = Make(CAD_ENTITY_LINE, {{-12, 0}, {-8, 0}});
  ASSERT_GE(Find({-10, 0.2}, false), 1u);
  ExpectPoint(At(0), {-10, 0});
  EXPECT_EQ(At(0).EntityID, Id(arc.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.ExtKind, 1u);
  EXPECT_EQ(At(0).Inter.ExtStart.x, 10);
  EXPECT_EQ(At(0).Inter.ExtEnd.y, 10);
}

TEST_F(IntersectionSnapTest, ClosedPolylineNeverExtends) {
  EntityRef poly = Make(CAD_ENTITY_POLYLINE, {{0, 4}, {0, 0}, {4, 0}}, true);
  EntityRef line = Make(CAD_ENTITY_LINE, {{5, -5}, {5, 5}});
  EXPECT_EQ(Find({5, 0.2}, true), 0u);
  Rec(poly.get())->Flags &= ~CADEF_CLOSED;
  ASSERT_EQ(Find({5, 0.2}, true), 1u);
  EXPECT_EQ(At(0).EntityID, Id(poly.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.OtherID, Id(line.get()));
}

TEST_F(IntersectionSnapTest, RectanglesNameNoOther) {
  EntityRef a = Make(CAD_ENTITY_RECT, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EntityRef b = Make(CAD_ENTITY_RECT, {{5, 5}, {15, 5}, {15, 15}, {5, 15}});
  ASSERT_EQ(Find({10.1, 5.1}, false), 2u);
  ExpectPoint(At(0), {10, 5});
  EXPECT_EQ(At(0).Inter.OtherID, nullptr);
}

TEST_F(IntersectionSnapTest, LineAcrossCircle) {
  EntityRef line = Make(CAD_ENTITY_LINE, {{8, -10}, {8, 10}});
  EntityRef circle = Make(CAD_ENTITY_CIRCLE, {{0, 0}, {10, 0}});
  ASSERT_EQ(Find({8.1, 6.1}, false), 2u);
  ExpectPoint(At(0), {8, 6});
  EXPECT_EQ(At(0).Inter.OtherID, Id(circle.get()));
  ExpectPoint(At(1), {8, 6});
}

// Construction lines have no box of their own: they still meet.
TEST_F(IntersectionSnapTest, ConstructionLinesCross) {
  EntityRef a = Make(CAD_ENTITY_XLINE, {{0, 0}, {1, 0}});
  EntityRef b = Make(CAD_ENTITY_XLINE, {{3, 3}, {3, 4}});
  EntityRef line = Make(CAD_ENTITY_LINE, {{-50, -1}, {-50, 1}});
  ASSERT_EQ(Find({3.1, 0.1}, false), 2u);
  ExpectPoint(At(0), {3, 0});
  EXPECT_EQ(At(0).Inter.OtherID, nullptr);
  ASSERT_EQ(Find({-50.1, 0.1}, false), 2u);
  ExpectPoint(At(0), {-50, 0});
}

}  // namespace
}  // namespace Dravio::testing
