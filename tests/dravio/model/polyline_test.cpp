// The polyline kind: vertex edits, Z, grips, box, values, offset, union.
#include <cmath>
#include <functional>

#include "curve_fixture.h"
#include "dravio/model/entity_line.h"
#include "dravio/model/polyline_union.h"

namespace Dravio::testing {
namespace {

using ::testing::ElementsAre;

// Side 1, so the closed ring has area 1 and length 4, and the open chain length 3.
const Pts kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Pts kL = {{0, 0}, {10, 0}, {10, 10}};

// CAD_NO_PT_LIMIT doubles as the value for an unlimited vertex count, as the index meaning "at the
// end" and as the index reported when adding fails.
TEST_F(CurveTest, NewPolylineHasNoLimitAndNoVertex) {
  EntityRef e = New(CAD_ENTITY_POLYLINE);
  EXPECT_EQ(P(e.get())->GetMaxPtCount(), CAD_NO_PT_LIMIT);
  EXPECT_EQ(e->GetPtCount(), 0u);
  EXPECT_EQ(P(e.get())->CheckClosed(), 0);
}

// The limit may equal the present vertex count but not fall below it: with three vertices 1 is
// refused and 3 accepted. At the limit both adding and inserting answer 2 and leave the vertices
// alone; raising it to 4 makes room for one more, at index 3.
TEST_F(CurveTest, VertexLimit) {
  EntityRef e = Poly({{0, 0}, {1, 0}, {2, 0}});
  ICADEntityPolyline* p = P(e.get());
  EXPECT_EQ(p->SetMaxPtCount(1), 10);
  EXPECT_EQ(p->SetMaxPtCount(3), 0);
  const T_POINT2D q{3, 0};
  unsigned index = 0;
  EXPECT_EQ(p->AddPoint(&q, &index), 2);
  EXPECT_EQ(index, CAD_NO_PT_LIMIT);
  EXPECT_EQ(e->InsertPoint(0, &q), 2);
  EXPECT_EQ(e->GetPtCount(), 3u);
  EXPECT_EQ(p->SetMaxPtCount(4), 0);
  EXPECT_EQ(p->AddPoint(&q, &index), 0);
  EXPECT_EQ(index, 3u);
}

// Each index refers to the list as it stands at that call. After the first insertion the list is
// 0, 1, 2, so inserting at 2 puts 1.5 in front of the vertex at x = 2.
TEST_F(CurveTest, InsertPlacesByIndex) {
  EntityRef e = Poly({{1, 0}, {2, 0}});
  const T_POINT2D a{0, 0}, b{1.5, 0}, c{3, 0};
  EXPECT_EQ(e->InsertPoint(0, &a), 0);
  EXPECT_EQ(e->InsertPoint(2, &b), 0);
  EXPECT_EQ(e->InsertPoint(CAD_NO_PT_LIMIT, &c), 0);
  EXPECT_THAT(Points(e.get()), PointsAre({{0, 0}, {1, 0}, {1.5, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(e->InsertPoint(0, nullptr), 10);
}

// Three vertices can still form a ring, two cannot, so the deletion that leaves two also clears
// the closed state.
TEST_F(CurveTest, DeletingDownToTwoOpens) {
  EntityRef e = Poly(kSquare, true);
  ICADEntityPolyline* p = P(e.get());
  EXPECT_EQ(p->DeletePoints(1, 1), 0);
  EXPECT_EQ(p->CheckClosed(), 1);
  // The count may run past the end: it takes vertices from index 2 onwards. What remains is (0, 0)
  // and (1, 1), since (1, 0) went in the first call and (0, 1) goes here.
  EXPECT_EQ(p->DeletePoints(2, CAD_NO_PT_LIMIT), 0);
  EXPECT_EQ(p->CheckClosed(), 0);
  EXPECT_THAT(Points(e.get()), PointsAre({{0, 0}, {1, 1}}));
  // A start index beyond the end is an error, unlike a count that is too large, and nothing is
  // deleted.
  EXPECT_NE(p->DeletePoints(5, 1), 0);
  EXPECT_EQ(e->GetPtCount(), 2u);
}

TEST_F(CurveTest, BadIndicesAnswerTheirCodes) {
  EntityRef e = Poly(kL);
  // A value other than zero, to show that a failed GetPoint still writes its output and sets it to
  // the origin.
  T_POINT2D q{7, 7};
  EXPECT_NE(e->GetPoint(3, &q), 0);
  EXPECT_THAT(q, NearPoint(0, 0));
  EXPECT_EQ(e->GetPoint(0, nullptr), 10);
  EXPECT_NE(e->SetPoint(3, &q), 0);
  EXPECT_EQ(e->SetPoint(0, nullptr), 10);
  double z = 5;
  EXPECT_EQ(e->GetPointZ(3, &z), 10);
  // A failed read gives Z 0 rather than leaving the caller's 5.
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(e->SetPointZ(3, 1), 10);
  EXPECT_EQ(e->SetPointNoZ(3), 10);
  EXPECT_EQ(e->PointHasZ(3), 10);
  // Starts as a valid address so that the null check below proves the output was reset.
  void* link = &z;
  EXPECT_EQ(e->GetPointVtxLink(3, &link), 10);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(e->SetPointVtxLink(3, &z), 10);
  EXPECT_EQ(e->MakePointFirst(3), 10);
  EXPECT_EQ(e->MakePointLast(3), 10);
  EXPECT_THAT(Points(e.get()), PointsAre(kL));
}

// PointHasZ answers 0 for yes and 1 for no, so it must not be tested as a boolean. A vertex
// inserted into a polyline with Z per vertex gets a Z of its own, which is 0.
TEST_F(CurveTest, ZPerVertex) {
  EntityRef e = PolyZ({{0, 0}, {1, 0}}, {4, 6});
  const T_POINT2D a{-1, 0};
  EXPECT_EQ(e->InsertPoint(0, &a), 0);
  EXPECT_EQ(e->PointHasZ(0), 0);
  double z = 9;
  EXPECT_EQ(e->GetPointZ(0, &z), 0);
  EXPECT_EQ(z, 0.0);
  // The insertion at the front moves the Z values along with their vertices: the 6 that belonged
  // to vertex 1 is now found at vertex 2.
  EXPECT_EQ(e->GetPointZ(2, &z), 0);
  EXPECT_EQ(z, 6.0);
  EXPECT_EQ(e->SetPointNoZ(1), 0);
  EXPECT_EQ(e->PointHasZ(1), 1);
}

// Without Z per vertex the polyline has one Z for the whole entity. Setting it through vertex 1 is
// then visible at vertex 2 and in GetZ, and removing it through vertex 0 removes it for all, after
// which HasZ answers 1 for no.
TEST_F(CurveTest, EntityZGoesToTheBase) {
  EntityRef e = Poly(kL);
  EXPECT_EQ(e->SetPointZ(1, 3.5), 0);
  double z = 0;
  EXPECT_EQ(e->GetZ(&z), 0);
  EXPECT_EQ(z, 3.5);
  EXPECT_EQ(e->GetPointZ(2, &z), 0);
  EXPECT_EQ(z, 3.5);
  EXPECT_EQ(e->PointHasZ(0), 0);
  EXPECT_EQ(e->SetPointNoZ(0), 0);
  EXPECT_EQ(e->HasZ(), 1);
}

// Value 0 is the area and value 1 the length; any other number tried here is refused and sets the
// output to 0. An open polyline has area 0, and its length leaves out the closing side. The
// triangle with legs 4 and 3 has area 4 * 3 / 2 = 6 and length 3 + 4 + 5 = 12.
TEST_F(CurveTest, AreaAndLength) {
  struct Case {
    Pts pts;
    bool closed;
    double area, length;
  };
  const Case cases[] = {
      {kSquare, true, 1.0, 4.0},
      {kSquare, false, 0.0, 3.0},
      {{{0, 0}, {4, 0}, {0, 3}}, true, 6.0, 12.0},
      // Clockwise order gives the same area.
      {{{0, 0}, {0, 3}, {4, 0}}, true, 6.0, 12.0},
      {{{2, 2}}, true, 0.0, 0.0},
      {{}, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EntityRef e = Poly(c.pts, c.closed);
    // Neither an area nor a length can be -1, so a call that forgets to write its output is
    // noticed.
    double v = -1;
    EXPECT_EQ(e->CalcValue(0, &v), 0);
    EXPECT_DOUBLE_EQ(v, c.area);
    EXPECT_EQ(e->CalcValue(1, &v), 0);
    EXPECT_DOUBLE_EQ(v, c.length);
    EXPECT_EQ(e->CalcValue(2, &v), 10);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(e->CalcValue(0, nullptr), 10);
  }
}

// Both calls rotate the vertex order without reversing it. Making vertex 2 the first and making
// vertex 1 the last are the same rotation, turning 0, 1, 2, 3 into 2, 3, 0, 1.
TEST_F(CurveTest, MakePointFirstAndLastRotate) {
  const Pts abcd = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  const Pts cdab = {{2, 0}, {3, 0}, {0, 0}, {1, 0}};
  EntityRef e = Poly(abcd);
  EntityRef f = Poly(abcd);
  changes.clear();
  EXPECT_EQ(e->MakePointFirst(2), 0);
  EXPECT_THAT(Points(e.get()), PointsAre(cdab));
  EXPECT_EQ(f->MakePointLast(1), 0);
  EXPECT_THAT(Points(f.get()), PointsAre(cdab));
  // The open chain has other segments now.
  EXPECT_FALSE(changes.empty());
  changes.clear();
  // Vertex 3 is last already, so the call succeeds but reports no change.
  EXPECT_EQ(f->MakePointLast(3), 0);
  EXPECT_THAT(Points(f.get()), PointsAre(cdab));
  EXPECT_TRUE(changes.empty());
  // A closed one keeps its shape.
  EntityRef ring = Poly(abcd, true);
  changes.clear();
  EXPECT_EQ(ring->MakePointFirst(2), 0);
  EXPECT_THAT(Points(ring.get()), PointsAre(cdab));
  EXPECT_TRUE(changes.empty());
}

// The edits run in this order on one polyline, each on the result of the one before. The inserted
// vertex coincides with vertex 0 and makes a side of zero length; deleting it next matters,
// because the offset at the end refuses such a side. Closing comes before opening so that both
// really change the state.
TEST_F(CurveTest, EveryEditNotifies) {
  EntityRef e = Poly(kL);
  const T_POINT2D p{1, 1}, base{0, 0}, f{2, 2}, lo{-1e6, -1e6}, hi{1e6, 1e6};
  const T_POINT2D axis[2] = {{0, 0}, {0, 1}};
  const std::vector<std::function<int()>> edits = {
      [&] { return e->SetPoint(0, &p); },
      [&] { return e->InsertPoint(1, &p); },
      [&] { return P(e.get())->DeletePoints(1, 1); },
      [&] { return P(e.get())->SetClosed(1); },
      [&] { return P(e.get())->SetClosed(0); },
      [&] { return e->ApplyDelta(&p); },
      [&] { return e->ApplyScaling(&base, &f); },
      [&] { return e->ApplyRotation(&base, 1.0); },
      [&] { return e->ApplyMirror(axis); },
      [&] { return e->ApplyStretch(&lo, &hi, &p); },
      [&] { return e->ApplyOffset(&f, &p, 1); },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    // Cleared for each edit, otherwise the reports of an earlier one would hide a silent later
    // one.
    changes.clear();
    EXPECT_EQ(edits[i](), 0) << i;
    EXPECT_FALSE(changes.empty()) << i;
  }
}

TEST_F(CurveTest, Transforms) {
  EntityRef e = Poly(kL);
  // Scaling uses separate factors for x and y, and the stretch box from (9, -1) to (12, 1) holds
  // only the corner (10, 0).
  const T_POINT2D d{1, 2}, base{0, 0}, f{2, 3}, lo{9, -1}, hi{12, 1};
  const T_POINT2D axis[2] = {{0, 0}, {0, 1}};
  e->ApplyDelta(&d);
  EXPECT_THAT(Points(e.get()), PointsAre({{1, 2}, {11, 2}, {11, 12}}));
  // Works on the moved vertices: (11, 12) about the origin by 2 and 3 becomes (22, 36).
  e->ApplyScaling(&base, &f);
  EXPECT_THAT(Points(e.get()), PointsAre({{2, 6}, {22, 6}, {22, 36}}));
  EntityRef r = Poly(kL);
  // Positive angles turn counter-clockwise: (10, 0) goes to (0, 10) and (10, 10) to (-10, 10).
  r->ApplyRotation(&base, M_PI / 2);
  EXPECT_THAT(Points(r.get()), PointsAre({{0, 0}, {0, 10}, {-10, 10}}));
  // The axis is given by two points on it, here the y axis, so only x changes sign.
  r->ApplyMirror(axis);
  EXPECT_THAT(Points(r.get()), PointsAre({{0, 0}, {0, 10}, {10, 10}}));
  EntityRef s = Poly(kL);
  changes.clear();
  // A stretch moves just the vertices inside the box: (10, 0) becomes (11, 2) and the others stay.
  EXPECT_EQ(s->ApplyStretch(&lo, &hi, &d), 0);
  EXPECT_THAT(Points(s.get()), PointsAre({{0, 0}, {11, 2}, {10, 10}}));
  EXPECT_FALSE(changes.empty());
}

// There is one grip per vertex, and its flags say which neighbours exist. Next1 is the vertex
// before and Next2 the one after. The first grip of an open chain has no vertex before it, while
// in a closed one grip 0 is preceded by 2 and grip 2 is followed by 0.
TEST_F(CurveTest, GripsFollowTheChain) {
  EntityRef open = Poly(kL);
  EntityRef closed = Poly(kL, true);
  unsigned n = 0;
  EXPECT_EQ(open->GetNumHandles(&n), 0);
  EXPECT_EQ(n, 3u);
  CADEntityHandleInfo h{};
  // The caller has to fill in Size; a record with another size is refused with 10, as shown with 1
  // below.
  h.Size = sizeof h;
  ASSERT_EQ(open->GetHandleInfo(0, &h), 0);
  EXPECT_EQ(h.Flags & (CADHF_NEXT1 | CADHF_NEXT2), CADHF_NEXT2);
  EXPECT_EQ(h.Next2Index, 1u);
  EXPECT_TRUE(h.Flags & CADHF_ZVALID);
  ASSERT_EQ(closed->GetHandleInfo(0, &h), 0);
  EXPECT_EQ(h.Flags & (CADHF_NEXT1 | CADHF_NEXT2), CADHF_NEXT1 | CADHF_NEXT2);
  EXPECT_EQ(h.Next1Index, 2u);
  ASSERT_EQ(closed->GetHandleInfo(2, &h), 0);
  EXPECT_EQ(h.Next2Index, 0u);
  EXPECT_EQ(closed->GetHandleInfo(3, &h), 10);
  h.Size = 1;
  EXPECT_EQ(closed->GetHandleInfo(0, &h), 10);
  h.Size = sizeof h;
  // Reads grip 1 afresh before it is moved, because h was last filled for grip 2 and HandleMoved
  // must be given the record of the grip meant.
  ASSERT_EQ(open->GetHandleInfo(1, &h), 0);
  h.Pos = {5, 5};
  EXPECT_EQ(open->HandleMoved(&h), 0);
  EXPECT_THAT(Points(open.get()), PointsAre({{0, 0}, {5, 5}, {10, 10}}));
}

// The elevation extends the box upwards from the vertices: the lowest Z stays 1, and the highest
// is 3 + 2 = 5.
TEST_F(CurveTest, BoxSpansZPerVertexAndElevation) {
  EntityRef e = PolyZ({{0, 0}, {4, 2}}, {1, 3});
  e->SetZElevation(2);
  ASSERT_EQ(e->CalcBBox(), 0);
  const T_BBOX3D& box = Rec(e.get())->BBox;
  EXPECT_TRUE(box.IsValid());
  EXPECT_EQ(box.Min().x, 0);
  EXPECT_EQ(box.Max().y, 2);
  EXPECT_EQ(box.Min().z, 1);
  EXPECT_EQ(box.Max().z, 5);
  // A valid box grows by inserted vertices.
  const T_POINT2D far{10, -1};
  // No CalcBBox follows: the insertion itself has to widen the valid box, to x = 10 and y = -1.
  EXPECT_EQ(e->InsertPoint(CAD_NO_PT_LIMIT, &far), 0);
  EXPECT_EQ(Rec(e.get())->BBox.Max().x, 10);
  EXPECT_EQ(Rec(e.get())->BBox.Min().y, -1);
}

TEST_F(CurveTest, CloneCopiesVerticesAndLimit) {
  EntityRef e = Poly(kL, true);
  P(e.get())->SetMaxPtCount(5);
  ICADEntity* raw = nullptr;
  ASSERT_EQ(drawing->CloneEntity(e.get(), &raw, 0), 0);
  // CloneEntity returns a raw pointer through its argument; the reference takes it over here.
  EntityRef copy = EntityRef::Adopt(raw);
  EXPECT_THAT(Points(copy.get()), PointsAre(kL));
  EXPECT_EQ(P(copy.get())->GetMaxPtCount(), 5u);
  EXPECT_EQ(P(copy.get())->CheckClosed(), 1);
  const T_POINT2D q{1, 1};
  // Editing the copy shows that it has its own vertices, since the original is compared once more
  // afterwards.
  copy->SetPoint(0, &q);
  EXPECT_THAT(Points(e.get()), PointsAre(kL));
}

// Offsets: each case gives the vertices after the offset.
struct OffsetCase {
  const char* name;
  Pts pts;
  bool closed;
  // With bySide 1, a.x is the distance and b a point on the side to move to, whose own distance
  // does not matter. With bySide 0, a is the point the result should pass through and b is unused.
  T_POINT2D a, b;
  int bySide;
  int answer;
  Pts expected;
};

class PolylineOffsetTest : public CurveTest, public ::testing::WithParamInterface<OffsetCase> {};

// A refused offset must leave the vertices as they were, so its expected list equals the input;
// the change report is asked for only on success.
TEST_P(PolylineOffsetTest, MovesEverySegment) {
  const OffsetCase& c = GetParam();
  EntityRef e = Poly(c.pts, c.closed);
  changes.clear();
  EXPECT_EQ(e->ApplyOffset(&c.a, &c.b, c.bySide), c.answer);
  EXPECT_THAT(Points(e.get()), PointsAre(c.expected));
  if (c.answer == 0) {
    EXPECT_FALSE(changes.empty());
  }
}

// In LOuterSide the distance is 2 although the side point lies 3 below the first side.
// LThroughPoint takes 3, the distance from (5, 3) to the first side, and the corner goes to (7,
// 3). A point already on the polyline succeeds with nothing moved. On the closed square each
// corner moves by 1 in both directions, including the one at the closing side.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolylineOffsetTest,
    ::testing::Values(
        // The corner goes to the crossing of the moved sides, 2 from both.
        OffsetCase{"LInnerSide", kL, false, {2, 0}, {8, 2}, 1, 0, {{0, 2}, {8, 2}, {8, 10}}},
        OffsetCase{"LOuterSide", kL, false, {2, 0}, {12, -3}, 1, 0, {{0, -2}, {12, -2}, {12, 10}}},
        // Through a point: the nearest side's distance, then a second pass
        // finds the point on the polyline.
        OffsetCase{"LThroughPoint", kL, false, {5, 3}, {}, 0, 0, {{0, 3}, {7, 3}, {7, 10}}},
        OffsetCase{"PointOnPolyline", kL, false, {10, 4}, {}, 0, 0, kL},
        OffsetCase{"ClosedSquareOutwards",
                   {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                   true,
                   {1, 0},
                   {5, -5},
                   1,
                   0,
                   {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}},
        // Collinear sides keep the vertex on the moved line.
        OffsetCase{"Collinear",
                   {{0, 0}, {5, 0}, {10, 0}},
                   false,
                   {1, 0},
                   {5, 5},
                   1,
                   0,
                   {{0, 1}, {5, 1}, {10, 1}}},
        OffsetCase{"ZeroLengthSide",
                   {{0, 0}, {0, 0}, {10, 0}},
                   false,
                   {1, 0},
                   {5, 5},
                   1,
                   2,
                   {{0, 0}, {0, 0}, {10, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Joins: the polyline's points after UnionWith.
struct UnionCase {
  const char* name;
  Pts poly;
  unsigned otherType;
  Pts other;
  // The order of the joined vertices counts too: the polyline keeps its own direction, and the
  // other entity is reversed where needed.
  Pts expected;
};

class PolylineUnionTest : public CurveTest, public ::testing::WithParamInterface<UnionCase> {};

TEST_P(PolylineUnionTest, JoinsAtTheNearestEnds) {
  const UnionCase& c = GetParam();
  EntityRef e = Poly(c.poly);
  EntityRef other = c.otherType == CAD_ENTITY_POLYLINE ? Poly(c.other) : Kind(c.otherType, c.other);
  // Taken before the join to prove that the other entity is only read, even when its vertices go
  // in reversed.
  const Pts before = Points(other.get());
  changes.clear();
  EXPECT_EQ(e->UnionWith(other.get(), 0), 0);
  EXPECT_THAT(Points(e.get()), PointsAre(c.expected));
  EXPECT_THAT(Points(other.get()), PointsAre(before));
  EXPECT_FALSE(changes.empty());
}

const Pts kBar = {{0, 0}, {10, 0}};

// The pair of ends lying closest decides where and in which direction the other entity is
// attached. In LineLastLast the line's last end (12, 0) is 2 from the bar's (10, 0), so the line
// is appended backwards. In LineFirstLast its last end (-1, 0) is 1 from the bar's start, so it
// goes in front unchanged. In the tie (5, 5) is equally far from both bar ends.
INSTANTIATE_TEST_SUITE_P(Cases, PolylineUnionTest,
                         ::testing::Values(UnionCase{"LineLastFirst",
                                                     kBar,
                                                     CAD_ENTITY_LINE,
                                                     {{12, 0}, {20, 0}},
                                                     {{0, 0}, {10, 0}, {12, 0}, {20, 0}}},
                                           UnionCase{"LineLastLast",
                                                     kBar,
                                                     CAD_ENTITY_LINE,
                                                     {{20, 0}, {12, 0}},
                                                     {{0, 0}, {10, 0}, {12, 0}, {20, 0}}},
                                           UnionCase{"LineFirstLast",
                                                     kBar,
                                                     CAD_ENTITY_LINE,
                                                     {{-5, 0}, {-1, 0}},
                                                     {{-5, 0}, {-1, 0}, {0, 0}, {10, 0}}},
                                           UnionCase{"LineFirstFirst",
                                                     kBar,
                                                     CAD_ENTITY_LINE,
                                                     {{-1, 0}, {-5, 0}},
                                                     {{-5, 0}, {-1, 0}, {0, 0}, {10, 0}}},
                                           // Equal distances at both ends: the first end wins.
                                           UnionCase{"TieTakesFirstEnd",
                                                     kBar,
                                                     CAD_ENTITY_LINE,
                                                     {{5, 5}, {5, 9}},
                                                     {{5, 9}, {5, 5}, {0, 0}, {10, 0}}},
                                           // Coinciding ends are both kept.
                                           UnionCase{"PolyMeetingPointTwice",
                                                     kBar,
                                                     CAD_ENTITY_POLYLINE,
                                                     {{10, 0}, {10, 5}, {15, 5}},
                                                     {{0, 0}, {10, 0}, {10, 0}, {10, 5}, {15, 5}}},
                                           UnionCase{"PolyLastLast",
                                                     kBar,
                                                     CAD_ENTITY_POLYLINE,
                                                     {{15, 5}, {10, 5}, {11, 0}},
                                                     {{0, 0}, {10, 0}, {11, 0}, {10, 5}, {15, 5}}},
                                           UnionCase{"PolyFirstFirst",
                                                     kBar,
                                                     CAD_ENTITY_POLYLINE,
                                                     {{-1, 0}, {-1, 5}, {-5, 5}},
                                                     {{-5, 5}, {-1, 5}, {-1, 0}, {0, 0}, {10, 0}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a null argument answers 10; unsuitable entities answer 2. The same line joins an open bar
// in the cases above, so it is the closed or single-vertex receiver that causes the refusal here.
// A polyline also refuses itself and an empty one.
TEST_F(CurveTest, UnionRefusals) {
  EntityRef closed = Poly(kBar, true);
  EntityRef line = Kind(CAD_ENTITY_LINE, {{12, 0}, {20, 0}});
  EXPECT_EQ(closed->UnionWith(line.get(), 0), 2);
  EXPECT_THAT(Points(closed.get()), PointsAre(kBar));
  EntityRef open = Poly(kBar);
  EXPECT_EQ(open->UnionWith(nullptr, 0), 10);
  EntityRef circle = New(CAD_ENTITY_CIRCLE);
  EXPECT_EQ(open->UnionWith(circle.get(), 0), 2);
  EXPECT_EQ(open->UnionWith(open.get(), 0), 2);
  EntityRef empty = Poly({});
  EXPECT_EQ(open->UnionWith(empty.get(), 0), 2);
  EntityRef single = Poly({{1, 1}});
  EXPECT_EQ(single->UnionWith(line.get(), 0), 2);
  EXPECT_THAT(Points(open.get()), PointsAre(kBar));
  EXPECT_THAT(Points(single.get()), PointsAre({{1, 1}}));
}

// Takes just the two ends of each entity, first end at index 0. The code names the end of a first,
// then the end of the other. In the first pair (-1, 0) is 1 from (0, 0); in the second (11, 0) is
// 1 from (10, 0). In the tie all four distances are equal, the square root of 26.
TEST(SolveUnionTest, CodesAndTies) {
  const T_POINT2D a[2] = {{0, 0}, {10, 0}};
  const T_POINT2D first[2] = {{-1, 0}, {-9, 0}};
  const T_POINT2D last[2] = {{20, 0}, {11, 0}};
  const T_POINT2D tie[2] = {{5, 1}, {5, 1}};
  EXPECT_EQ(SolveUnion(a, first), CAD_UNION_FIRST_FIRST);
  EXPECT_EQ(SolveUnion(a, last), CAD_UNION_LAST_LAST);
  EXPECT_EQ(SolveUnion(a, tie), CAD_UNION_FIRST_FIRST);
}

// A polyline deleted from the drawing while still held answers 2 and
// touches nothing.
TEST_F(CurveTest, DeletedPolylineAnswersTwo) {
  EntityRef e = Poly(kL);
  // The reference e keeps the object alive after the drawing has dropped it, so the calls below
  // still reach it.
  ASSERT_EQ(drawing->DeleteThisEntity(e.get()), 0);
  const T_POINT2D q{1, 1};
  EXPECT_EQ(e->GetPtCount(), 0u);
  EXPECT_EQ(e->SetPoint(0, &q), 2);
  EXPECT_EQ(e->InsertPoint(0, &q), 2);
  EXPECT_EQ(P(e.get())->DeletePoints(0, 1), 2);
  EXPECT_EQ(e->ApplyDelta(&q), 2);
  EXPECT_EQ(e->CalcBBox(), 2);
  CADShissorParms p = Cut(CAD_SHISSOR_POINT, {5, 0});
  EXPECT_EQ(e->ApplyShissor(&p), 2);
  CADExtendOneEntityParms x{};
  x.Flags = CAD_EXTEND_BY_LENGTH;
  // Extend has no separate code for this and answers 0, as for its other refusals.
  EXPECT_EQ(e->Extend(&x), 0);
}

}  // namespace
}  // namespace Dravio::testing
