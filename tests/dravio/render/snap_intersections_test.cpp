/*
 * Runs the drawing's FindSnap in intersection mode and checks which crossings come back, in what
 * order and how they are labelled. Entities made through Make sit both in the drawing, where they
 * are snapped, and in the candidate list, where they are crossed, so one crossing of two such
 * entities is usually reported twice, once from each side. Find packs the request and leaves the
 * answers in a shared buffer, which At and ExpectPoint then read. Each Find overwrites that
 * buffer, so a reference taken from At is good only until the next search.
 */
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
  // An entity added with New or Add instead stays out of the candidates: it can be snapped but not
  // crossed.
  EntityRef Make(unsigned short kind, const std::vector<T_POINT2D>& pts, bool closed = false) {
    EntityRef e = Add(kind, pts, closed);
    candidates->Append(e.get());
    return e;
  }

  // Serves for comparing identities only; the tests never look behind the pointer.
  static CADEntityRuntimeID_Dummy* Id(ICADEntity* e) {
    CADEntityRuntimeID_Dummy* id = nullptr;
    e->GetID(&id);
    return id;
  }

  // Runs the search in intersection mode with the candidate list, over the
  // drawing or, when given, over the snapped list alone.
  unsigned Find(T_POINT2D cursor, bool extend, double tol = 1,
                Tabrex::IPtrList* snapped = nullptr) {
    const CADSnapEnableEntry entry{CAD_SNAP_INTERSECTION, 0, extend ? 1u : 0u};
    CADSnapEnableParms enable{};
    enable.Tolerance = tol;
    enable.Count = 1;
    enable.Entries = &entry;
    // The cursor is element 0 and the candidate list element 1, which is why a crossing reports a
    // KnownIndex of 1.
    CADSnapKnownElement known[2] = {{CAD_SNAP_KE_CURSOR, {}, {}}, {CAD_SNAP_KE_ENTITYLIST, {}, {}}};
    Tabrex::IPtrList* list = candidates.get();
    // The element has no pointer field, so the bytes of the list's address, not its contents, go
    // into the room of P1. The candidate list must stay alive through the call.
    std::memcpy(&known[1].P1, &list, sizeof list);
    CADSnapKnownElems elems{cursor, 2, known};
    // Nine records make room for eight results, the extra one covering the header in front of
    // them. Filling them anew also clears the count and answers of the previous search.
    results.assign(9, CADSnapResult{});
    auto* buffer = reinterpret_cast<CADSnapResults*>(results.data());
    buffer->Capacity = 8;
    CADFindSnapParms p{};
    p.Size = sizeof p;
    p.KnownElems = &elems;
    p.EnableParms = &enable;
    p.MaxResults = 8;
    p.Results = buffer;
    // Without a snapped list the search covers the whole drawing.
    p.UseList = snapped != nullptr;
    p.EntityList = snapped;
    // Finding nothing is still a success: the call answers 0 and only the count tells.
    EXPECT_EQ(drawing->FindSnap(&p), 0);
    return buffer->Count;
  }
  // There is no bounds check, so tests assert the count before they read an entry.
  const CADSnapResult& At(unsigned i) {
    return reinterpret_cast<CADSnapResults*>(results.data())->Results[i];
  }
  // Points are computed and so compared within kEps, while values copied from an entity, such as
  // the extension ends, are compared exactly.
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
  // Both lines are snapped and both are candidates, hence two answers for one crossing. The line
  // made first comes first and names the other.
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
  // The listed line has no other candidate to cross, so it reports nothing itself.
  EXPECT_EQ(At(0).EntityID, Id(b.get()));
}

TEST_F(IntersectionSnapTest, LineExtensionOnlyWhenAsked) {
  EntityRef a = Make(CAD_ENTITY_LINE, {{0, 0}, {4, 0}});
  EntityRef b = Make(CAD_ENTITY_LINE, {{5, -5}, {5, 5}});
  EXPECT_EQ(Find({5, 0.2}, false), 0u);
  // The first line stops at x = 4 and must grow by one unit to reach x = 5. Only the snapped
  // entity is extended, so the upright line, snapped in its turn, does not find the short one.
  ASSERT_EQ(Find({5, 0.2}, true), 1u);
  ExpectPoint(At(0), {5, 0});
  EXPECT_EQ(At(0).EntityID, Id(a.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.ExtKind, 0u);
  // The reported ends are those of the line as drawn, 0 and 4, not of its extension.
  EXPECT_EQ(double(At(0).Inter.ExtStart.x), 0);
  EXPECT_EQ(double(At(0).Inter.ExtEnd.x), 4);
}

// Beyond the arc's ends its full circle still crosses the line.
TEST_F(IntersectionSnapTest, ArcExtensionWithoutAsking) {
  // Start, end and a point between them at 10 / sqrt(2) on both axes: a quarter of the circle of
  // radius 10 about the origin. The crossing at (-10, 0) lies well outside that quarter.
  EntityRef arc =
      Make(CAD_ENTITY_ARC, {{10, 0}, {0, 10}, {7.0710678118654755, 7.0710678118654755}});
  EntityRef line = Make(CAD_ENTITY_LINE, {{-12, 0}, {-8, 0}});
  ASSERT_GE(Find({-10, 0.2}, false), 1u);
  ExpectPoint(At(0), {-10, 0});
  EXPECT_EQ(At(0).EntityID, Id(arc.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.ExtKind, 1u);
  EXPECT_EQ(double(At(0).Inter.ExtStart.x), 10);
  EXPECT_EQ(double(At(0).Inter.ExtEnd.y), 10);
}

TEST_F(IntersectionSnapTest, ClosedPolylineNeverExtends) {
  EntityRef poly = Make(CAD_ENTITY_POLYLINE, {{0, 4}, {0, 0}, {4, 0}}, true);
  EntityRef line = Make(CAD_ENTITY_LINE, {{5, -5}, {5, 5}});
  EXPECT_EQ(Find({5, 0.2}, true), 0u);
  // Opened, the polyline ends with the side from (0, 0) to (4, 0), which can now run on to (5, 0).
  Rec(poly.get())->Flags &= ~CADEF_CLOSED;
  ASSERT_EQ(Find({5, 0.2}, true), 1u);
  EXPECT_EQ(At(0).EntityID, Id(poly.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.OtherID, Id(line.get()));
}

TEST_F(IntersectionSnapTest, RectanglesNameNoOther) {
  EntityRef a = Make(CAD_ENTITY_RECT, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EntityRef b = Make(CAD_ENTITY_RECT, {{5, 5}, {15, 5}, {15, 15}, {5, 15}});
  // The outlines also cross at (5, 10), but that is about 7 from the cursor. Both answers are
  // therefore for (10, 5), one from each rectangle.
  ASSERT_EQ(Find({10.1, 5.1}, false), 2u);
  ExpectPoint(At(0), {10, 5});
  EXPECT_EQ(At(0).Inter.OtherID, nullptr);
}

TEST_F(IntersectionSnapTest, LineAcrossCircle) {
  EntityRef line = Make(CAD_ENTITY_LINE, {{8, -10}, {8, 10}});
  EntityRef circle = Make(CAD_ENTITY_CIRCLE, {{0, 0}, {10, 0}});
  ASSERT_EQ(Find({8.1, 6.1}, false), 2u);
  // With radius 10 and x = 8, y is sqrt(100 - 64) = 6. The other crossing, at (8, -6), is out of
  // reach.
  ExpectPoint(At(0), {8, 6});
  EXPECT_EQ(At(0).Inter.OtherID, Id(circle.get()));
  ExpectPoint(At(1), {8, 6});
}

// Construction lines have no box of their own: they still meet.
TEST_F(IntersectionSnapTest, ConstructionLinesCross) {
  EntityRef a = Make(CAD_ENTITY_XLINE, {{0, 0}, {1, 0}});
  EntityRef b = Make(CAD_ENTITY_XLINE, {{3, 3}, {3, 4}});
  EntityRef line = Make(CAD_ENTITY_LINE, {{-50, -1}, {-50, 1}});
  // The crossing (3, 0) is not among the points that define the two lines, so it is found only if
  // they run on without end.
  ASSERT_EQ(Find({3.1, 0.1}, false), 2u);
  ExpectPoint(At(0), {3, 0});
  EXPECT_EQ(At(0).Inter.OtherID, nullptr);
  ASSERT_EQ(Find({-50.1, 0.1}, false), 2u);
  ExpectPoint(At(0), {-50, 0});
}

// Every kind against every kind. Each shape passes through the origin, the
// snapped one across it horizontally, the candidate vertically, so that any
// pair that finds crossings at all finds one there.
struct PairShape {
  const char* name;
  unsigned short kind;
  // The first list is used when the shape is snapped, the second when it is the candidate. The
  // image row leaves both empty because Add gives an image no points.
  std::vector<T_POINT2D> across, upright;
};

const std::vector<PairShape>& PairShapes() {
  static const std::vector<PairShape> shapes{
      {"line", CAD_ENTITY_LINE, {{-5, 0}, {5, 0}}, {{0, -5}, {0, 5}}},
      {"polyline", CAD_ENTITY_POLYLINE, {{-5, 0}, {5, 0}, {5, 3}}, {{0, -5}, {0, 5}, {3, 5}}},
      {"rectangle",
       CAD_ENTITY_RECT,
       {{-5, 0}, {5, 0}, {5, 4}, {-5, 4}},
       {{0, -5}, {4, -5}, {4, 5}, {0, 5}}},
      {"square",
       CAD_ENTITY_SQUARE,
       {{-5, 0}, {5, 0}, {5, 10}, {-5, 10}},
       {{0, -5}, {10, -5}, {10, 5}, {0, 5}}},
      // Centre and rim point; start, end and a point on the arc.
      {"circle", CAD_ENTITY_CIRCLE, {{0, -5}, {5, -5}}, {{-5, 0}, {-5, 5}}},
      {"arc", CAD_ENTITY_ARC, {{5, -5}, {-5, -5}, {0, 0}}, {{-5, -5}, {-5, 5}, {0, 0}}},
      {"xline", CAD_ENTITY_XLINE, {{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}},
      {"spline", CAD_ENTITY_SPLINE, {{-5, 0}, {0, 0}, {5, 0}}, {{0, -5}, {0, 0}, {0, 5}}},
      {"complex", CAD_ENTITY_COMPLEX_PLINE, {{-5, 0}, {5, 0}}, {{0, -5}, {0, 5}}},
      {"point", CAD_ENTITY_POINT, {{0, 0}}, {{0, 0}}},
      {"text", CAD_ENTITY_TEXT, {{-5, 0}, {5, 0}}, {{0, -5}, {0, 5}}},
      {"hatch",
       CAD_ENTITY_HATCH,
       {{-5, 0}, {5, 0}, {5, 5}, {-5, 5}},
       {{0, -5}, {5, -5}, {5, 5}, {0, 5}}},
      {"image", CAD_ENTITY_IMAGE, {}, {}},
      {"triangle", CAD_ENTITY_TRIANGLE, {{-5, 0}, {5, 0}, {0, 5}}, {{0, -5}, {5, 0}, {0, 5}}},
  };
  return shapes;
}

// Pair order: line, polyline, rectangle, circle, arc, construction line,
// spline; -1 for kinds that never take part.
int PairRank(unsigned short kind) {
  switch (kind) {
    case CAD_ENTITY_LINE:
      return 0;
    case CAD_ENTITY_POLYLINE:
      return 1;
    case CAD_ENTITY_RECT:
    case CAD_ENTITY_SQUARE:
      return 2;
    case CAD_ENTITY_CIRCLE:
      return 3;
    case CAD_ENTITY_ARC:
      return 4;
    case CAD_ENTITY_XLINE:
      return 5;
    case CAD_ENTITY_SPLINE:
      return 6;
    default:
      return -1;
  }
}

TEST_F(IntersectionSnapTest, EveryPairOfKinds) {
  unsigned crossings = 0;
  for (const PairShape& s : PairShapes()) {
    for (const PairShape& c : PairShapes()) {
      SCOPED_TRACE(std::string(s.name) + " snapped, " + c.name + " crossed");
      // A new drawing and a new list for each pair, so that shapes of earlier pairs cannot add
      // crossings at the origin.
      drawing = DrawingRef::Adopt(new ICADDrawingImp);
      candidates = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
      EntityRef a = Make(s.kind, s.across);
      EntityRef b = Make(c.kind, c.upright);
      auto snapped = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
      // Only the first shape is snapped, so a pair gives one answer instead of two. That shape is
      // also in the candidate list, and the count of one shows that it is not crossed with itself.
      snapped->Append(a.get());
      const int rs = PairRank(s.kind), rc = PairRank(c.kind);
      // Splines are only crossed, and never by circles or arcs.
      const bool expected = rs >= 0 && rs <= 5 && rc >= 0 && !(rc == 6 && (rs == 3 || rs == 4));
      // The cursor is about 0.14 from the origin, within the tolerance of 0.25, which also keeps
      // crossings elsewhere on the shapes out.
      const unsigned n = Find({0.1, 0.1}, false, 0.25, snapped.get());
      if (!expected) {
        EXPECT_EQ(n, 0u);
        continue;
      }
      ASSERT_EQ(n, 1u);
      ++crossings;
      ExpectPoint(At(0), {0, 0});
      EXPECT_EQ(At(0).EntityID, Id(a.get()));
      EXPECT_EQ(At(0).Info, 0);
      // The other entity named: per pair, by its first member's kind.
      const int first = std::min(rs, rc);
      const int second = std::max(rs, rc);
      // The named entity can be the snapped one itself. A construction line snapped across a line
      // has rs = 5 and rc = 0, so second is 5 and a is named; a circle across a line has second =
      // 3, and b, the line, is named.
      ICADEntity* secondMember = rs > rc ? a.get() : b.get();  // a tie: the candidate
      ICADEntity* other = nullptr;
      if (first == 0) other = second >= 5 ? secondMember : b.get();
      if (first == 1) other = second == 4 ? b.get() : secondMember;
      // Pairs whose lower rank is 2 or more, such as rectangle with circle, name no one.
      EXPECT_EQ(At(0).Inter.OtherID, other ? Id(other) : nullptr);
    }
  }
  // 7 snapped kinds against 8 crossed ones, less circle and arc against the
  // spline.
  EXPECT_EQ(crossings, 7u * 8u - 2u);
}

// A line with one Z gives it to the crossing; a line without gives the
// polyline's Z, linear along the crossed side, whichever is snapped.
TEST_F(IntersectionSnapTest, LinePolylineZ) {
  EntityRef line = Make(CAD_ENTITY_LINE, {{2.5, -5}, {2.5, 5}});
  EntityRef poly = Make(CAD_ENTITY_POLYLINE, {{0, 0}, {10, 0}});
  // With the single Z switched off, the polyline goes by the Z of each vertex, 0 and 10.
  Rec(poly.get())->Flags &= ~CADEF_ZALLOWED;
  ASSERT_EQ(poly->SetPointZ(0, 0.0), 0);
  ASSERT_EQ(poly->SetPointZ(1, 10.0), 0);
  Rec(poly.get())->ZElevation = 3;
  ASSERT_EQ(line->SetZ(7), 0);
  Rec(line.get())->ZElevation = 1;
  ASSERT_EQ(Find({2.6, 0.1}, false), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_EQ(At(i).Z, 7);
    EXPECT_EQ(At(i).ZElevation, 1);
  }
  // One Z allowed but none given: 0.
  Rec(line.get())->Flags &= ~CADEF_HASZ;
  // The elevation falls to 0 together with the Z, although the line's record still holds 1.
  ASSERT_EQ(Find({2.6, 0.1}, false), 2u);
  EXPECT_EQ(At(0).Z, 0);
  EXPECT_EQ(At(0).ZElevation, 0);
  Rec(line.get())->Flags &= ~CADEF_ZALLOWED;
  ASSERT_EQ(Find({2.6, 0.1}, false), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    // The crossing at x = 2.5 is a quarter of the way along the side, so Z is 0 + 10 * 0.25 = 2.5,
    // and the elevation is now the polyline's.
    EXPECT_NEAR(At(i).Z, 2.5, kEps);
    EXPECT_EQ(At(i).ZElevation, 3);
  }
}

// A spline is crossed by a line's extension, samples in order.
TEST_F(IntersectionSnapTest, LineExtensionAcrossSpline) {
  EntityRef line = Make(CAD_ENTITY_LINE, {{-10, 0}, {-4, 0}});
  // Control points in one straight row keep the curve on x = 0, so the crossing can be checked as
  // tightly as one between lines.
  EntityRef spline = Make(CAD_ENTITY_SPLINE, {{0, -5}, {0, 0}, {0, 5}});
  EXPECT_EQ(Find({0.1, 0.1}, false), 0u);
  // The line has to run on by four units from x = -4. The single answer is the line's, since a
  // spline is crossed but does not report crossings of its own.
  ASSERT_EQ(Find({0.1, 0.1}, true), 1u);
  ExpectPoint(At(0), {0, 0});
  EXPECT_EQ(At(0).EntityID, Id(line.get()));
  EXPECT_EQ(At(0).Info, 1);
  EXPECT_EQ(At(0).Inter.OtherID, Id(spline.get()));
  EXPECT_EQ(double(At(0).Inter.ExtStart.x), -10);
  EXPECT_EQ(double(At(0).Inter.ExtEnd.x), -4);
}

}  // namespace
}  // namespace Dravio::testing
