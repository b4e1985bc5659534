// Geometric edits of the fixed-point kinds, one row per case.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

using Pts = std::vector<T_POINT2D>;
using Edit = std::function<int(ICADEntity*)>;

// One row of the table: an edit applied to an entity of the given kind with the start points. The
// expected points are compared even when rc is an error, so a refused edit must leave the entity
// as it was. The notified field is separate from the points, because some edits report a change
// although nothing has moved.
struct EditCase {
  const char* name;
  unsigned type;
  Pts start;
  Edit edit;
  int rc;
  Pts expected;
  bool notified;
};

// Lets GoogleTest print a failing row by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const EditCase& c) {
  return os << c.name;
}

// The helpers return a function that runs later, once the entity exists, so the arguments are
// captured by value.
Edit Move(double dx, double dy) {
  return [=](ICADEntity* e) {
    T_POINT2D d{dx, dy};
    return e->ApplyDelta(&d);
  };
}
// The angle is in radians, and a positive one turns from the x axis towards the y axis: a quarter
// turn about the origin takes (4, 0) to (0, 4).
Edit Rotate(double cx, double cy, double a) {
  return [=](ICADEntity* e) {
    T_POINT2D c{cx, cy};
    return e->ApplyRotation(&c, a);
  };
}
// Distances from the base point are multiplied per axis. With base x 2 and factor 2, the line's
// ends at 0 and 4 go to -2 and 6.
Edit Scale(double bx, double by, double fx, double fy) {
  return [=](ICADEntity* e) {
    T_POINT2D b{bx, by}, f{fx, fy};
    return e->ApplyScaling(&b, &f);
  };
}
// The axis runs through the two points. If they coincide there is no axis: the edit answers 0 and
// reports a change, but the points stay.
Edit Mirror(T_POINT2D a, T_POINT2D b) {
  return [=](ICADEntity* e) {
    T_POINT2D axis[2] = {a, b};
    return e->ApplyMirror(axis);
  };
}
// The first two arguments are opposite corners of a window, and points inside it or on its border
// move by the third. A rectangle does not bend: one corner in the window moves all four.
Edit Stretch(T_POINT2D c1, T_POINT2D c2, T_POINT2D d) {
  return [=](ICADEntity* e) { return e->ApplyStretch(&c1, &c2, &d); };
}
// With bySide 1, the x of the first point is the distance and the second point picks the side:
// distance 2 towards (1, 5) lifts the line to y 2. With bySide 0, the result passes through the
// first point, so (7, 3) gives y 3, and the second point plays no part.
Edit Offset(T_POINT2D a, T_POINT2D b, int bySide) {
  return [=](ICADEntity* e) { return e->ApplyOffset(&a, &b, bySide); };
}
// Drags a grip in two steps: the handle is read first, so that HandleMoved gets it back complete
// with only the position changed. An index that does not exist ends at the first step with its
// error code.
Edit Grip(unsigned index, T_POINT2D to) {
  return [=](ICADEntity* e) {
    CADEntityHandleInfo info{};
    info.Size = sizeof info;
    int rc = e->GetHandleInfo(index, &info);
    if (rc != 0) return rc;
    info.Pos = to;
    return e->HandleMoved(&info);
  };
}

constexpr double kPi = std::numbers::pi;
const Pts kLine{{0, 0}, {4, 0}};
// Corners run from the lower left towards the positive x side and round. The order matters, since
// results are compared index by index.
const Pts kRect{{0, 0}, {4, 0}, {4, 2}, {0, 2}};
const Pts kSquare{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
const Pts kTriangle{{0, 0}, {4, 0}, {0, 3}};
// The 4 by 2 rectangle grown by 1 on each side. A corner drag gives it too: moving (4, 2) to (5,
// 3) keeps the centre (2, 1), so the opposite corner goes to (-1, -1).
const Pts kGrownRect{{-1, -1}, {5, -1}, {5, 3}, {-1, 3}};

// Rows that share a grip differ by kind. Dragging a rectangle's lower side to y -1 moves that side
// alone, while the same drag on a square keeps its centre (1, 1) and sets every side 2 away from
// it. Coincident points leave an offset without a direction, which gives 2. Construction lines
// accept scaling and stretching with 0 but ignore them and report nothing.
const EditCase kCases[] = {
    // Line.
    {"line_move", CAD_ENTITY_LINE, kLine, Move(1, 2), 0, {{1, 2}, {5, 2}}, true},
    {"line_rotate", CAD_ENTITY_LINE, kLine, Rotate(0, 0, kPi / 2), 0, {{0, 0}, {0, 4}}, true},
    {"line_scale", CAD_ENTITY_LINE, kLine, Scale(2, 0, 2, 3), 0, {{-2, 0}, {6, 0}}, true},
    {"line_mirror", CAD_ENTITY_LINE, kLine, Mirror({0, 1}, {1, 1}), 0, {{0, 2}, {4, 2}}, true},
    {"line_mirror_no_axis", CAD_ENTITY_LINE, kLine, Mirror({1, 1}, {1, 1}), 0, kLine, true},
    {"line_stretch_one_end",
     CAD_ENTITY_LINE,
     kLine,
     Stretch({3, -1}, {5, 1}, {0, 2}),
     0,
     {{0, 0}, {4, 2}},
     true},
    {"line_stretch_border",
     CAD_ENTITY_LINE,
     kLine,
     Stretch({4, 0}, {5, 1}, {1, 0}),
     0,
     {{0, 0}, {5, 0}},
     true},
    {"line_stretch_nothing", CAD_ENTITY_LINE, kLine, Stretch({10, 10}, {11, 11}, {1, 1}), 0, kLine,
     false},
    {"line_offset_left",
     CAD_ENTITY_LINE,
     kLine,
     Offset({2, 0}, {1, 5}, 1),
     0,
     {{0, 2}, {4, 2}},
     true},
    {"line_offset_right",
     CAD_ENTITY_LINE,
     kLine,
     Offset({2, 0}, {1, -5}, 1),
     0,
     {{0, -2}, {4, -2}},
     true},
    {"line_offset_through",
     CAD_ENTITY_LINE,
     kLine,
     Offset({7, 3}, {0, 0}, 0),
     0,
     {{0, 3}, {4, 3}},
     true},
    {"line_offset_through_own_point", CAD_ENTITY_LINE, kLine, Offset({2, 0}, {0, 0}, 0), 0, kLine,
     true},
    {"line_offset_zero_length",
     CAD_ENTITY_LINE,
     {{1, 1}, {1, 1}},
     Offset({2, 0}, {0, 5}, 1),
     2,
     {{1, 1}, {1, 1}},
     false},
    {"line_grip_middle", CAD_ENTITY_LINE, kLine, Grip(1, {2, 5}), 0, {{0, 5}, {4, 5}}, true},
    {"line_grip_end", CAD_ENTITY_LINE, kLine, Grip(2, {9, 9}), 0, {{0, 0}, {9, 9}}, true},
    {"line_grip_bad_index", CAD_ENTITY_LINE, kLine, Grip(3, {9, 9}), 10, kLine, false},
    // Construction line.
    {"xline_move", CAD_ENTITY_XLINE, kLine, Move(1, 2), 0, {{1, 2}, {5, 2}}, true},
    {"xline_scale_ignored", CAD_ENTITY_XLINE, kLine, Scale(0, 0, 2, 2), 0, kLine, false},
    {"xline_stretch_ignored", CAD_ENTITY_XLINE, kLine, Stretch({-1, -1}, {5, 1}, {1, 1}), 0, kLine,
     false},
    {"xline_offset", CAD_ENTITY_XLINE, kLine, Offset({7, 3}, {0, 0}, 0), 0, {{0, 3}, {4, 3}}, true},
    {"xline_offset_coincident",
     CAD_ENTITY_XLINE,
     {{2, 2}, {2, 2}},
     Offset({1, 0}, {0, 0}, 1),
     2,
     {{2, 2}, {2, 2}},
     false},
    {"xline_grip_middle", CAD_ENTITY_XLINE, kLine, Grip(1, {2, 1}), 0, {{0, 1}, {4, 1}}, true},
    // Point.
    {"point_move", CAD_ENTITY_POINT, {{3, 4}}, Move(1, 1), 0, {{4, 5}}, true},
    {"point_rotate", CAD_ENTITY_POINT, {{3, 4}}, Rotate(0, 0, kPi), 0, {{-3, -4}}, true},
    {"point_scale", CAD_ENTITY_POINT, {{3, 4}}, Scale(0, 0, 2, 2), 0, {{6, 8}}, true},
    {"point_mirror", CAD_ENTITY_POINT, {{3, 4}}, Mirror({0, 0}, {1, 0}), 0, {{3, -4}}, true},
    {"point_stretch_outside",
     CAD_ENTITY_POINT,
     {{3, 4}},
     Stretch({0, 0}, {1, 1}, {5, 5}),
     0,
     {{3, 4}},
     false},
    {"point_grip", CAD_ENTITY_POINT, {{3, 4}}, Grip(0, {1, 1}), 0, {{1, 1}}, true},
    // Rectangle.
    {"rect_rotate",
     CAD_ENTITY_RECT,
     kRect,
     Rotate(0, 0, kPi / 2),
     0,
     {{0, 0}, {0, 4}, {-2, 4}, {-2, 0}},
     true},
    {"rect_stretch_moves_all",
     CAD_ENTITY_RECT,
     kRect,
     Stretch({3.5, 1.5}, {5, 3}, {1, 1}),
     0,
     {{1, 1}, {5, 1}, {5, 3}, {1, 3}},
     true},
    {"rect_grip_centre",
     CAD_ENTITY_RECT,
     kRect,
     Grip(4, {5, 5}),
     0,
     {{3, 4}, {7, 4}, {7, 6}, {3, 6}},
     true},
    {"rect_grip_corner", CAD_ENTITY_RECT, kRect, Grip(2, {5, 3}), 0, kGrownRect, true},
    {"rect_grip_side",
     CAD_ENTITY_RECT,
     kRect,
     Grip(5, {2, -1}),
     0,
     {{0, -1}, {4, -1}, {4, 2}, {0, 2}},
     true},
    {"rect_offset_inside",
     CAD_ENTITY_RECT,
     kRect,
     Offset({0.5, 0}, {2, 1}, 1),
     0,
     {{0.5, 0.5}, {3.5, 0.5}, {3.5, 1.5}, {0.5, 1.5}},
     true},
    {"rect_offset_outside_below", CAD_ENTITY_RECT, kRect, Offset({1, 0}, {2, -5}, 1), 0, kGrownRect,
     true},
    {"rect_offset_outside_right", CAD_ENTITY_RECT, kRect, Offset({1, 0}, {10, 1}, 1), 0, kGrownRect,
     true},
    {"rect_offset_through", CAD_ENTITY_RECT, kRect, Offset({2, -1}, {0, 0}, 0), 0, kGrownRect,
     true},
    {"rect_offset_through_own_side", CAD_ENTITY_RECT, kRect, Offset({2, 0}, {0, 0}, 0), 0, kRect,
     true},
    {"rect_zero_size_corner_drag",
     CAD_ENTITY_RECT,
     {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
     Grip(0, {3, 3}),
     2,
     {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
     false},
    {"rect_zero_size_offset",
     CAD_ENTITY_RECT,
     {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
     Offset({1, 0}, {0, 0}, 1),
     2,
     {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
     false},
    // Square.
    {"square_grip_corner",
     CAD_ENTITY_SQUARE,
     kSquare,
     Grip(2, {4, 3}),
     0,
     {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}},
     true},
    {"square_grip_side",
     CAD_ENTITY_SQUARE,
     kSquare,
     Grip(5, {1, -1}),
     0,
     {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}},
     true},
    {"square_mirror",
     CAD_ENTITY_SQUARE,
     kSquare,
     Mirror({0, 0}, {0, 1}),
     0,
     {{0, 0}, {-2, 0}, {-2, 2}, {0, 2}},
     true},
    // Triangle.
    {"triangle_stretch_one_corner",
     CAD_ENTITY_TRIANGLE,
     kTriangle,
     Stretch({3, -1}, {5, 1}, {1, 1}),
     0,
     {{0, 0}, {5, 1}, {0, 3}},
     true},
    {"triangle_grip",
     CAD_ENTITY_TRIANGLE,
     kTriangle,
     Grip(2, {1, 5}),
     0,
     {{0, 0}, {4, 0}, {1, 5}},
     true},
    {"triangle_offset_unsupported", CAD_ENTITY_TRIANGLE, kTriangle, Offset({1, 0}, {0, 0}, 1), 21,
     kTriangle, false},
};

// DrawingTest supplies the test base, so only WithParamInterface is added here; TestWithParam
// would bring in a second one.
class EditTest : public DrawingTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, GivesTheExpectedPoints) {
  const EditCase& c = GetParam();
  EntityRef e = New(c.type);
  SetPoints(e.get(), c.start);
  // SetPoints changes the entity as well, so the list is emptied to leave only what the edit
  // itself reports.
  changes.clear();
  EXPECT_EQ(c.edit(e.get()), c.rc);
  Pts got = Points(e.get());
  // Stops here on a different count, as the loop below indexes both lists by the same position.
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_THAT(got[i], NearPoint(c.expected[i].x, c.expected[i].y)) << "point " << i;
  EXPECT_EQ(!changes.empty(), c.notified);
}

// The row names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EditTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawingTest, EditsRefuseNullArguments) {
  for (unsigned type : {CAD_ENTITY_LINE, CAD_ENTITY_XLINE, CAD_ENTITY_POINT, CAD_ENTITY_RECT,
                        CAD_ENTITY_SQUARE, CAD_ENTITY_TRIANGLE}) {
    EntityRef e = New(type);
    T_POINT2D p{1, 1};
    EXPECT_EQ(e->ApplyDelta(nullptr), 10) << type;
    // A construction line ignores scaling before it looks at the arguments, so a null factor still
    // gives 0.
    EXPECT_EQ(e->ApplyScaling(&p, nullptr), type == CAD_ENTITY_XLINE ? 0 : 10) << type;
    EXPECT_EQ(e->ApplyRotation(nullptr, 1), 10) << type;
    EXPECT_EQ(e->ApplyMirror(nullptr), 10) << type;
    EXPECT_EQ(e->ApplyStretch(&p, &p, nullptr), 10) << type;
    // The point count is one past the last valid index.
    EXPECT_EQ(e->GetPoint(e->GetPtCount(), &p), 10) << type;
    EXPECT_EQ(e->SetPoint(0, nullptr), 10) << type;
    CADEntityHandleInfo bad{};
    // The Size field must match the structure; both handle calls refuse another value instead of
    // reading or writing the rest.
    bad.Size = 100 + sizeof bad;
    EXPECT_EQ(e->GetHandleInfo(0, &bad), 10) << type;
    EXPECT_EQ(e->HandleMoved(&bad), 10) << type;
  }
}

// A line has three handles: start 0, middle 1, end 2. The middle one names both ends as
// neighbours, while the start has only a next one, hence CADHF_NEXT2 without CADHF_NEXT1.
TEST_F(DrawingTest, LineHandles) {
  EntityRef line = New(CAD_ENTITY_LINE);
  SetPoints(line.get(), kLine);
  line->SetZ(2);
  line->SetZElevation(3);
  unsigned n = 0;
  line->GetNumHandles(&n);
  EXPECT_EQ(n, 3u);
  CADEntityHandleInfo h{};
  h.Size = sizeof h;
  ASSERT_EQ(line->GetHandleInfo(1, &h), 0);
  EXPECT_THAT(h.Pos, NearPoint(2, 0));
  EXPECT_EQ(h.Kind, CAD_HANDLE_MIDDLE);
  EXPECT_EQ(h.Flags, CADHF_NEXT1 | CADHF_NEXT2 | CADHF_SET);
  EXPECT_EQ(h.Next1Index, 0u);
  EXPECT_EQ(h.Next2Index, 2u);
  EXPECT_THAT(h.Next2Pos, NearPoint(4, 0));
  EXPECT_EQ(h.Z, 2.0);
  EXPECT_EQ(h.Elevation, 3.0);
  CADEntityRuntimeID_Dummy* id = nullptr;
  line->GetID(&id);
  EXPECT_EQ(h.EntityID, id);
  // The same structure is used again without clearing, so the exact flags show that they are
  // replaced and not added to the earlier ones.
  ASSERT_EQ(line->GetHandleInfo(0, &h), 0);
  EXPECT_EQ(h.Flags, CADHF_NEXT2 | CADHF_SET);
  h.Index = 77;
  EXPECT_EQ(line->GetHandleInfo(3, &h), 10);
  EXPECT_EQ(h.Index, 77u) << "left untouched";
}

// Handles 0 to 3 are the corners, 4 is the centre and 5 to 8 are the middles of the sides.
TEST_F(DrawingTest, RectangleHandles) {
  EntityRef rect = New(CAD_ENTITY_RECT);
  SetPoints(rect.get(), kRect);
  unsigned n = 0;
  rect->GetNumHandles(&n);
  ASSERT_EQ(n, 9u);
  struct Expect {
    unsigned index;
    T_POINT2D pos;
    uint32_t kind;
    unsigned next1, next2;
  };
  // Neighbours are corner indexes and wrap round: corner 0 lies between 3 and 1. Side handle 5 + i
  // sits between corner i and the one after it, so 8 belongs to corners 3 and 0 and lies at (0,
  // 1). The centre has no neighbours and shows 0 for both.
  const Expect table[] = {{0, {0, 0}, 0, 3, 1},
                          {2, {4, 2}, 0, 1, 3},
                          {4, {2, 1}, 2, 0, 0},
                          {5, {2, 0}, 1, 0, 1},
                          {8, {0, 1}, 1, 3, 0}};
  for (const Expect& x : table) {
    CADEntityHandleInfo h{};
    h.Size = sizeof h;
    ASSERT_EQ(rect->GetHandleInfo(x.index, &h), 0) << x.index;
    EXPECT_THAT(h.Pos, NearPoint(x.pos.x, x.pos.y)) << x.index;
    EXPECT_EQ(h.Kind, x.kind) << x.index;
    EXPECT_EQ(h.Next1Index, x.next1) << x.index;
    EXPECT_EQ(h.Next2Index, x.next2) << x.index;
  }
}

TEST_F(DrawingTest, LinePointZFollowsTheHeaderFlags) {
  EntityRef line = New(CAD_ENTITY_LINE);
  // Without CADEF_ZPERPOINT, a Z given to one point becomes the Z of the whole entity, and the
  // point's own flags stay 0.
  EXPECT_EQ(line->SetPointZ(1, 7.0), 0);
  double z = 0;
  EXPECT_EQ(line->GetZ(&z), 0);
  EXPECT_EQ(z, 7.0) << "one Z for the entity";
  auto* rec = static_cast<CADEntityData_Line*>(Rec(line.get()));
  EXPECT_EQ(rec->Pt[1].flags, 0u);
  // After the switch, a point has no Z until it is given one: PointHasZ answers 1 and GetPointZ
  // answers 2, although the entity had 7.
  line->ChangeFlag(CADEF_ZPERPOINT, 1, 0);
  EXPECT_EQ(line->PointHasZ(1), 1);
  EXPECT_EQ(line->GetPointZ(1, &z), 2);
  EXPECT_EQ(line->SetPointZ(1, 9.0), 0);
  EXPECT_EQ(line->GetPointZ(1, &z), 0);
  EXPECT_EQ(z, 9.0);
  T_POINT2D p{5, 5};
  line->SetPoint(1, &p);
  EXPECT_EQ(line->PointHasZ(1), 0) << "SetPoint keeps the point's own Z";
  EXPECT_EQ(line->SetPointNoZ(1), 0);
  EXPECT_EQ(line->PointHasZ(1), 1);
  EXPECT_EQ(line->SetPointZ(2, 1.0), 10);
}

TEST_F(DrawingTest, BoxesSpanZToElevation) {
  EntityRef line = New(CAD_ENTITY_LINE);
  line->ChangeFlag(CADEF_ZPERPOINT, 1, 0);
  line->SetPointZ(0, 100);
  // SetZ goes back to one Z for the entity, so the 100 set on the point no longer counts. The box
  // then runs from 1 to 1 + 2 = 3.
  line->SetZ(1);
  line->SetZElevation(2);
  T_POINT3D lo, hi;
  ASSERT_EQ(line->GetBBox3D(&lo, &hi), 0);
  EXPECT_EQ(lo.z, 1.0);
  EXPECT_EQ(hi.z, 3.0);

  EntityRef point = New(CAD_ENTITY_POINT);
  point->SetZ(4);
  point->SetNoZ();
  ASSERT_EQ(point->GetBBox3D(&lo, &hi), 0);
  EXPECT_EQ(hi.z, 0.0) << "Z allowed but not given: the point at 0";

  // A construction line has no extent to report, so its box stays at 0 on both sides.
  EntityRef xline = New(CAD_ENTITY_XLINE);
  ASSERT_EQ(xline->GetBBox3D(&lo, &hi), 0);
  EXPECT_EQ(hi.x, 0.0);
  EXPECT_EQ(lo.x, 0.0);
}

// Points differ from lines here: value 1 is offered and is 0, and an unknown value number gives
// 10, where a line answers 21.
TEST_F(DrawingTest, PointValuesAndSymbol) {
  EntityRef point = New(CAD_ENTITY_POINT);
  double v = 5;
  EXPECT_EQ(point->CalcValue(1, &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(point->CalcValue(2, &v), 10);
  // Extend and ApplyShissor have nothing to do for a point, so even a null argument gives 0.
  EXPECT_EQ(point->Extend(nullptr), 0) << "nothing extended";
  EXPECT_EQ(point->ApplyShissor(nullptr), 0) << "nothing cut";
  point->SetModified(0);
  short id = 0;
  point->GetPtSymbolID(&id);
  // Setting the symbol the point already has succeeds without marking it modified.
  EXPECT_EQ(point->SetPtSymbolID(id), 0);
  EXPECT_EQ(point->CheckModified(), 1);
}

}  // namespace
}  // namespace Dravio::testing
