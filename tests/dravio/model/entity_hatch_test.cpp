/*
 * Checks the hatch entity through its interface: vertices grouped into paths, the pattern
 * settings, source entities, grips, transforms and cloning. NewHatch supplies a fresh hatch to
 * each test; those that need a boundary build it with AddVertex, then read the outcome back with
 * Vertex and Paths. Status calls answer 0 for success and 10 for bad arguments, while the Is...
 * questions answer 0 for yes and 1 for no.
 */
#include "dravio/model/entity_hatch.h"

#include <cmath>
#include <numbers>

#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

using HatchRef = Fondix::StdRef<ICADEntityHatch>;

class HatchTest : public DrawingTest {
 protected:
  HatchRef NewHatch() {
    EntityRef e = New(CAD_ENTITY_HATCH);
    // The cast only borrows from e, so AddRef takes a separate reference before e lets go at the
    // end of the scope. Adopt then takes that one over without adding another.
    auto* h = dynamic_cast<ICADEntityHatch*>(e.get());
    EXPECT_NE(h, nullptr);
    h->AddRef();
    return HatchRef::Adopt(h);
  }
  static int AddVertex(ICADEntityHatch* h, unsigned path, unsigned short kind, double x, double y) {
    CADEntityHatchPathVertex v{};
    v.Size = sizeof v;
    v.PathIndex = path;
    v.Kind = kind;
    v.Pt = {x, y};
    // The status goes back unchecked, so tests can also try vertices that must be refused.
    return h->AddPathVertex(&v, nullptr);
  }
  static CADEntityHatchPathVertex Vertex(ICADEntityHatch* h, unsigned i) {
    CADEntityHatchPathVertex v{};
    v.Size = sizeof v;
    EXPECT_EQ(h->GetPathVertex(i, &v), 0);
    return v;
  }
  static unsigned Paths(ICADEntityHatch* h) {
    unsigned n = 0;
    EXPECT_EQ(h->GetPathCount(&n), 0);
    return n;
  }
};

TEST_F(HatchTest, NewHatchIsAnEmptySolidFill) {
  HatchRef h = NewHatch();
  // The outputs start at values other than the expected ones, so a getter that writes nothing is
  // caught.
  double angle = 1, scale = 0;
  unsigned mode = 1, n = 1;
  EXPECT_EQ(h->IsSolidFill(), 0);
  EXPECT_EQ(h->IsAssociative(), 1);
  h->GetHatchAngle(&angle), h->GetHatchScaleFactor(&scale), h->GetHatchFillMode(&mode);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(Paths(h.get()), 0u);
  EXPECT_EQ(h->GetPathEntityCount(&n), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(HatchTest, PathIndicesContinueOrStartLaterPaths) {
  HatchRef h = NewHatch();
  ASSERT_EQ(AddVertex(h.get(), 0, 0, 0, 0), 0);
  ASSERT_EQ(AddVertex(h.get(), 1, 0, 1, 0), 0);
  EXPECT_EQ(AddVertex(h.get(), 0, 0, 2, 0), 10);  // behind the last path
  EXPECT_EQ(AddVertex(h.get(), 1, 0, 2, 0), 0);   // extends the second
  EXPECT_EQ(Paths(h.get()), 2u);
  // Index 5 skips 2, 3 and 4, which still count: the path count is the last index plus one, so 6.
  EXPECT_EQ(AddVertex(h.get(), 5, 0, 3, 0), 0);
  EXPECT_EQ(Paths(h.get()), 6u);
  // The largest index would make the count wrap to 0.
  EXPECT_EQ(AddVertex(h.get(), UINT32_MAX, 0, 3, 0), 10);
  CADEntityHatchPathVertex bad{};
  bad.Size = 27;
  EXPECT_EQ(h->AddPathVertex(&bad, nullptr), 10);
  EXPECT_EQ(h->GetPathVertex(0, &bad), 10);
  // Refused vertices leave nothing behind: of six AddVertex calls, the four accepted ones remain.
  unsigned n = 0;
  h->GetPathVertexCount(&n);
  EXPECT_EQ(n, 4u);
}

// Two vertices of kind 1 in one path form a circle, first the centre (5, 5), then a rim point (7,
// 5). The radius is 2, hence the box from (3, 3) to (7, 7); plain corners would only span (5, 5)
// to (7, 5).
TEST_F(HatchTest, VertexKindIsCopiedSoCirclesStayCircles) {
  HatchRef h = NewHatch();
  ASSERT_EQ(AddVertex(h.get(), 0, 1, 5, 5), 0);
  ASSERT_EQ(AddVertex(h.get(), 0, 1, 7, 5), 0);
  EXPECT_EQ(Vertex(h.get(), 0).Kind, 1);
  EXPECT_EQ(Vertex(h.get(), 1).Kind, 1);
  EXPECT_EQ(Vertex(h.get(), 1).PathIndex, 0u);
  T_POINT2D lo, hi;
  ASSERT_EQ(h->CalcBBox(), 0);
  ASSERT_EQ(h->GetBBox2D(&lo, &hi), 0);
  EXPECT_THAT(lo, NearPoint(3, 3));
  EXPECT_THAT(hi, NearPoint(7, 7));
}

TEST_F(HatchTest, EverySetterSendsTheChange) {
  HatchRef h = NewHatch();
  changes.clear();
  // The unary plus turns each lambda into a plain function pointer. Left as lambdas, they would
  // all have different types and could not share one initializer list.
  const auto calls = {+[](ICADEntityHatch* x) { return x->SetHatchName(u"BRICK"); },
                      +[](ICADEntityHatch* x) { return x->SetHatchAngle(1); },
                      +[](ICADEntityHatch* x) { return x->SetHatchScaleFactor(2); },
                      +[](ICADEntityHatch* x) { return x->SetHatchFillMode(6); },
                      +[](ICADEntityHatch* x) { return x->SetSolidFill(); },
                      +[](ICADEntityHatch* x) { return AddVertex(x, 0, 0, 1, 1); }};
  for (auto call : calls) {
    const size_t before = changes.size();
    EXPECT_EQ(call(h.get()), 0);
    EXPECT_GT(changes.size(), before);
  }
}

TEST_F(HatchTest, NamesAnglesAndAssociativity) {
  HatchRef h = NewHatch();
  // A long name is cut, not refused: 70 characters go in and the first 63 come back.
  const std::u16string longName(70, u'A');
  ASSERT_EQ(h->SetHatchName(longName.c_str()), 0);
  char16_t buf[CAD_HATCH_NAME_LEN] = {};
  unsigned len = 0;
  ASSERT_EQ(h->GetHatchName(buf, &len), 0);
  EXPECT_EQ(len, 63u);
  EXPECT_EQ(std::u16string(buf), longName.substr(0, 63));
  EXPECT_EQ(h->IsSolidFill(), 1);
  EXPECT_EQ(h->GetHatchName(nullptr, nullptr), 10);
  h->SetHatchName(u"");
  EXPECT_EQ(h->IsSolidFill(), 0);

  double a = 0;
  // An angle beyond a full turn loses 2 pi, so 7.0 becomes about 0.717. A negative one such as
  // -1.0 is kept as it is, not brought into the range from 0.
  h->SetHatchAngle(7.0), h->GetHatchAngle(&a);
  EXPECT_DOUBLE_EQ(a, 7.0 - 2 * std::numbers::pi);
  h->SetHatchAngle(-1.0), h->GetHatchAngle(&a);
  EXPECT_EQ(a, -1.0);

  AddVertex(h.get(), 0, 0, 1, 1);
  ASSERT_EQ(h->SetIsAssociative(0), 0);  // already so: nothing changes
  EXPECT_EQ(Paths(h.get()), 1u);
  ASSERT_EQ(h->SetIsAssociative(1), 0);  // turning it on clears everything
  EXPECT_EQ(Paths(h.get()), 0u);
  EXPECT_EQ(h->IsAssociative(), 0);
  EXPECT_EQ(h->MakeNonAssociative(), 0);
  EXPECT_EQ(h->IsAssociative(), 1);
}

TEST_F(HatchTest, PathEntitiesAreDroppedWhenDeleted) {
  HatchRef h = NewHatch();
  EntityRef circle = New(CAD_ENTITY_CIRCLE);
  EntityRef text = New(CAD_ENTITY_TEXT);
  unsigned index = 7;
  ASSERT_EQ(h->AddPathEntity(circle.get(), 0, &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(h->AddPathEntity(text.get(), 0, &index), 1);  // no boundary: refused
  // A refusal still writes the index, so the 0 from the circle cannot be mistaken for the text's.
  EXPECT_EQ(index, UINT32_MAX);
  EXPECT_EQ(h->AddPathEntity(nullptr, 0, &index), 10);
  unsigned n = 0;
  h->GetPathEntityCount(&n);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(Paths(h.get()), n);
  ICADEntity* got = nullptr;
  ASSERT_EQ(h->GetPathEntity(0, &got), 0);
  // Compares the real entities, since two interface pointers to one object need not be equal.
  EXPECT_EQ(got->CastToRealEntity(), circle->CastToRealEntity());
  got->Release();

  // The test still holds a reference to the circle, so it is the deletion from the drawing, not
  // the end of the object, that takes it off the hatch's list.
  ASSERT_EQ(drawing->DeleteThisEntity(circle.get()), 0);
  EXPECT_NE(h->GetPathEntity(0, &got), 0);
  EXPECT_EQ(got, nullptr);
  h->GetPathEntityCount(&n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Paths(h.get()), 1u);  // its path stays
}

TEST_F(HatchTest, GripsMoveCornersAndCircles) {
  HatchRef h = NewHatch();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}})
    AddVertex(h.get(), 0, 0, x, y);
  AddVertex(h.get(), 1, 1, 5, 5);
  AddVertex(h.get(), 1, 1, 7, 5);
  unsigned n = 0;
  // Grips are numbered like the vertices: 0 to 2 are corners, 3 is the circle's centre and 4 its
  // rim.
  ASSERT_EQ(h->GetNumHandles(&n), 0);
  ASSERT_EQ(n, 5u);
  CADEntityHandleInfo info{};
  info.Size = sizeof info;
  EXPECT_EQ(h->GetHandleInfo(5, &info), 10);
  ASSERT_EQ(h->GetHandleInfo(3, &info), 0);
  EXPECT_THAT(info.Pos, NearPoint(5, 5));
  unsigned first = 9;
  ASSERT_EQ(dynamic_cast<ICADEntityHatchImp*>(h.get())->FindShapeFirstPt(4, &first), 0);
  EXPECT_EQ(first, 3u);
  // The centre carries the rim with it.
  info.Pos = {6, 6};
  ASSERT_EQ(h->HandleMoved(&info), 0);
  // The centre moved by (1, 1), so the rim goes from (7, 5) to (8, 6) and the radius stays 2.
  EXPECT_THAT(Vertex(h.get(), 4).Pt, NearPoint(8, 6));
  // The rim alone changes the radius.
  ASSERT_EQ(h->GetHandleInfo(4, &info), 0);
  info.Pos = {9, 6};
  ASSERT_EQ(h->HandleMoved(&info), 0);
  EXPECT_THAT(Vertex(h.get(), 3).Pt, NearPoint(6, 6));
  EXPECT_THAT(Vertex(h.get(), 4).Pt, NearPoint(9, 6));
  // A corner moves alone.
  ASSERT_EQ(h->GetHandleInfo(1, &info), 0);
  info.Pos = {11, 1};
  ASSERT_EQ(h->HandleMoved(&info), 0);
  EXPECT_THAT(Vertex(h.get(), 1).Pt, NearPoint(11, 1));
  EXPECT_THAT(Vertex(h.get(), 2).Pt, NearPoint(10, 10));
}

TEST_F(HatchTest, TransformsMoveEveryVertexButNotThePattern) {
  HatchRef h = NewHatch();
  AddVertex(h.get(), 0, 1, 1, 0);
  AddVertex(h.get(), 0, 1, 2, 0);
  h->SetHatchAngle(0.5);
  const T_POINT2D origin{0, 0}, d{1, 1}, f{2, 3};
  // Each step works on the result of the last. Vertex 1 goes from (2, 0) to (0, 2), (0, 6), (1, 7)
  // and (-1, 7); vertex 0 from (1, 0) to (0, 1), (0, 3), (1, 4) and (-1, 4).
  ASSERT_EQ(h->ApplyRotation(&origin, std::numbers::pi / 2), 0);
  EXPECT_THAT(Vertex(h.get(), 1).Pt, NearPoint(0, 2));
  ASSERT_EQ(h->ApplyScaling(&origin, &f), 0);
  EXPECT_THAT(Vertex(h.get(), 1).Pt, NearPoint(0, 6));
  ASSERT_EQ(h->ApplyDelta(&d), 0);
  EXPECT_THAT(Vertex(h.get(), 0).Pt, NearPoint(1, 4));
  const T_POINT2D axis[2] = {{0, 0}, {0, 1}};
  ASSERT_EQ(h->ApplyMirror(axis), 0);
  EXPECT_THAT(Vertex(h.get(), 0).Pt, NearPoint(-1, 4));
  // Only the vertex inside the window moves; a window with none reports nothing.
  const T_POINT2D c1{-2, 3}, c2{0, 5}, far{100, 100};
  ASSERT_EQ(h->ApplyStretch(&c1, &c2, &d), 0);
  EXPECT_THAT(Vertex(h.get(), 0).Pt, NearPoint(0, 5));
  EXPECT_THAT(Vertex(h.get(), 1).Pt, NearPoint(-1, 7));
  changes.clear();
  ASSERT_EQ(h->ApplyStretch(&far, &far, &d), 0);
  EXPECT_TRUE(changes.empty());
  double a = 0;
  h->GetHatchAngle(&a);
  EXPECT_EQ(a, 0.5);
}

TEST_F(HatchTest, CopiesKeepTheBoundaryAndName) {
  HatchRef h = NewHatch();
  h->SetHatchName(u"BRICK");
  AddVertex(h.get(), 0, 0, 1, 2);
  ICADEntity* copy = nullptr;
  ASSERT_EQ(drawing->CloneEntity(h.get(), &copy, 0), 0);
  auto ref = EntityRef::Adopt(copy);
  auto* c = dynamic_cast<ICADEntityHatch*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Paths(c), 1u);
  EXPECT_THAT(Vertex(c, 0).Pt, NearPoint(1, 2));
  // The 1 stands for no and shows that the name came along; a copy without a name would be a solid
  // fill, as a new hatch is.
  EXPECT_EQ(c->IsSolidFill(), 1);
}

}  // namespace
}  // namespace Dravio::testing
