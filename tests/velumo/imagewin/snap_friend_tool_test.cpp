/*
 * Drives the snap tools of the source and rectified windows and the handle mover without a real
 * window or mouse. Lines are stored twice, as entities in a drawing and as groups in a display
 * list, and mouse requests then pass through a friend tool before and after a stub drawing tool. A
 * test reads the outcome from the request, whose point the friend changes in place, from the
 * friend's stored result, and from the states the fake window was asked to show. Entity and group
 * must have the same coordinates for a hit to make sense. The window holds the drawing and the
 * list as plain pointers, so the fixture owns both.
 */
#include "velumo/imagewin/snap_friend_tool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace {

using Dravio::T_POINT2D;
using Fondix::StdRef;
using Utensa::MouseToolRequest;
using velumo::TSnapState;

// A window whose draw target maps drawing to device one to one, so the
// display list's groups are recorded at the entities' own coordinates.
class FakeWindow : public velumo::ISnapToolWindow {
 public:
  // The drawing and the list are handed out as borrowed pointers that the fixture keeps alive; the
  // draw target belongs to this window.
  Dravio::ICADDrawing* SnapDrawing() const override { return drawing; }
  Dravio::ICADDrawTarget* SnapDrawTarget() const override { return target.get(); }
  velumo::IVelumoDisplayList* SnapDisplayList() const override { return list; }
  bool SnapSwitchOn() const override { return snapOn; }
  bool CtrlKeyDown() const override { return ctrl; }
  // Each state is copied, so the vector is a history of what was shown. A state with a Count of 0
  // is the request to clear the marker.
  void ShowSnapState(const TSnapState* state) override { shown.push_back(*state); }
  // The two offsets differ, so a mapping that is left out or has its axes swapped shows in the
  // numbers: (100, 100) becomes (1100, 2100).
  T_POINT2D DrawingToSpace(const T_POINT2D& d) const override { return {d.x + 1000, d.y + 2000}; }

  Dravio::ICADDrawing* drawing = nullptr;
  StdRef<Dravio::ICADDrawTargetImp> target =
      StdRef<Dravio::ICADDrawTargetImp>::Adopt(new Dravio::ICADDrawTargetImp);
  velumo::IVelumoDisplayList* list = nullptr;
  bool snapOn = true;
  bool ctrl = false;
  std::vector<TSnapState> shown;
};

// A drawing tool with a name, the points it has taken and an input state.
class StubTool : public Utensa::IToolImp {
 public:
  explicit StubTool(const char16_t* name) { SetName(name); }
  std::vector<Utensa::ToolPoint> points;
  std::uint32_t inputState = 0;
  std::vector<MouseToolRequest> seen;

  int GetInputState(std::uint32_t* state) const override {
    *state = inputState;
    return 0;
  }

 protected:
  std::uint32_t TakenPointCount() const override {
    return static_cast<std::uint32_t>(points.size());
  }
  // Points are numbered from 1 to TakenPointCount(); an index of 0 would read before the vector's
  // start.
  const Utensa::ToolPoint* TakenPoint(std::uint32_t i) const override { return &points[i - 1]; }
  int Input(Utensa::ToolRequestHeader* r) override {
    // The cast relies on the kinds up to kRequestClick being mouse requests that begin with this
    // header. The copy is taken when the tool gets the request, so it shows the point as the
    // friend tool left it.
    if (r->Kind <= Utensa::kRequestClick) seen.push_back(*reinterpret_cast<MouseToolRequest*>(r));
    return 0;
  }
};

// The display list is reference counted, so the unique_ptr has to give up its reference with
// Release instead of deleting the object.
struct ListDeleter {
  void operator()(velumo::IVelumoDisplayList* d) const { d->Release(); }
};

// Kind 0 is a press, 1 a move and 2 a release. Space and drawing coordinates start out equal, so a
// later difference between them shows what a friend tool has changed.
MouseToolRequest Request(std::uint32_t kind, double x, double y, bool ctrl = false) {
  MouseToolRequest r;
  Utensa::InitMouseToolRequest(r);
  r.Kind = kind;
  r.Point.DrawingX = x;
  r.Point.DrawingY = y;
  r.Point.SpaceX = x;
  r.Point.SpaceY = y;
  r.Point.SpaceZ = 7.5;  // the document's elevation
  r.Ctrl = ctrl ? 1 : 0;
  r.RealEvent = 1;
  return r;
}

class SnapFriendToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
    window.drawing = drawing.get();
    list.reset(new velumo::IVelumoDisplayList(nullptr, {}));
    window.list = list.get();
    // End points within 5 drawing units (the settings hold squares).
    snapSettings.Tolerance = 25;
    // Entries points at a fixture member, so the settings stay usable for as long as the fixture
    // lives. End points are the one mode listed, which makes the expected result plain.
    snapSettings.Count = 1;
    snapSettings.Entries = &endMode;
    velumo::MakeGripSnapSettings(gripSettings, 36.0 / 5);  // 5 units
  }

  // A line recorded in the display list where the draw target puts it.
  StdRef<Dravio::ICADEntity> Line(T_POINT2D a, T_POINT2D b, double z = 0) {
    // The returned reference keeps the entity alive, while the recorded group has nothing but its
    // address. A test therefore holds on to the line as long as it uses the list.
    Dravio::ICADEntity* raw = nullptr;
    EXPECT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 0, &raw, 0), 0);
    auto line = StdRef<Dravio::ICADEntity>::Adopt(raw);
    line->SetPoint(0, &a);
    line->SetPoint(1, &b);
    Dravio::CADEntityDataHdr* hdr = nullptr;
    line->GetEntityData(&hdr);
    // The header belongs to the entity, so writing through the pointer changes the entity's own
    // elevation.
    hdr->Z = z;
    Vistra::IDisplayListImp& dl = list->Recorder();
    Vistra::TVistraOpInfo info;
    // This address ties the group to its entity; no reference is taken with it.
    info.AppRef = reinterpret_cast<std::uintptr_t>(line.get());
    dl.BeginGroup(&info, 0);
    dl.PenUp();
    // The list takes whole device units and the cast drops fractions, so lines need whole
    // coordinates for group and entity to coincide.
    dl.MoveTo(static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y));
    dl.PenDown();
    dl.MoveTo(static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y));
    dl.EndGroup();
    return line;
  }

  // Before the tool, then after it, as the manager calls a friend.
  MouseToolRequest Feed(Utensa::IFriendTool& f, Utensa::ITool* tool, MouseToolRequest r) {
    EXPECT_EQ(f.HandleEvent(tool, r.Header()), 0);
    EXPECT_EQ(f.HandleEvent(tool, nullptr), 0);
    return r;
  }
  // States with a Count of 0 are left out, so clearing a marker does not raise the number.
  std::size_t MarkersShown() const {
    std::size_t n = 0;
    for (const auto& s : window.shown) n += s.Count > 0;
    return n;
  }

  // Members are destroyed from the last to the first, so the window goes before the list and the
  // drawing it points to. Tools made inside a test are gone before either.
  StdRef<Dravio::ICADDrawingImp> drawing;
  std::unique_ptr<velumo::IVelumoDisplayList, ListDeleter> list;
  FakeWindow window;
  Dravio::CADSnapEnableEntry endMode{Dravio::CAD_SNAP_END, 0, 0};
  Dravio::CADSnapEnableParms snapSettings{};
  Dravio::CADSnapEnableParms gripSettings{};
};

template <class T, class... A>
StdRef<T> Make(A&&... a) {
  // Adopt takes over the reference a new object starts with, so the object goes away with its last
  // StdRef.
  return StdRef<T>::Adopt(new T(std::forward<A>(a)...));
}

TEST_F(SnapFriendToolTest, MoveNearALineEndSnapsAndShowsTheMarkerOnce) {
  auto line = Line({100, 100}, {200, 100});
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");

  // The cursor is 2 and 3 units from the end at (100, 100). The squared distance 4 + 9 = 13 is
  // below the tolerance of 25, so the end is caught.
  const MouseToolRequest moved = Feed(*snap, tool.get(), Request(1, 102, 103));
  EXPECT_EQ(moved.Point.DrawingX, 100);
  EXPECT_EQ(moved.Point.DrawingY, 100);
  EXPECT_TRUE(moved.Point.Flags & Utensa::kPointSnapped);
  EXPECT_EQ(moved.Point.SnapMode, Dravio::CAD_SNAP_END);
  // The point carries the entity's runtime ID as an integer and not the entity's address.
  EXPECT_EQ(moved.Point.SnapEntity, reinterpret_cast<std::uint64_t>([&] {
              Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
              line->GetID(&id);
              return id;
            }()));
  // The source window keeps the cursor's space point and Z.
  EXPECT_EQ(moved.Point.SpaceX, 102);
  EXPECT_EQ(moved.Point.SpaceZ, 7.5);
  ASSERT_EQ(MarkersShown(), 1u);
  EXPECT_EQ(window.shown.back().Results[0].Code, Dravio::CAD_SNAP_END);
  EXPECT_EQ(double{window.shown.back().Results[0].Point.x}, 100);

  // The same point again: no second marker.
  Feed(*snap, tool.get(), Request(1, 101, 99));
  // The cursor has moved but the end found is the same, so the tool counts an unchanged result and
  // does not ask the window again.
  EXPECT_EQ(snap->ResultUnchanged(), 1u);
  EXPECT_EQ(MarkersShown(), 1u);
  // The other end: a new marker.
  Feed(*snap, tool.get(), Request(1, 198, 101));
  EXPECT_EQ(MarkersShown(), 2u);
  EXPECT_EQ(double{window.shown.back().Results[0].Point.x}, 200);

  // The press takes the snapped point; the release ends the gesture and
  // clears the marker.
  EXPECT_EQ(Feed(*snap, tool.get(), Request(0, 198, 101)).Point.DrawingX, 200);
  EXPECT_EQ(Feed(*snap, tool.get(), Request(2, 198, 101)).Point.DrawingX, 200);
  // HasResult answers like a status code: 0 means there is a result, 1 means there is none.
  EXPECT_EQ(snap->HasResult(), 1);
  EXPECT_EQ(window.shown.back().Count, 0u);
}

TEST_F(SnapFriendToolTest, CtrlHeldShowsTheMarkerButLeavesThePoint) {
  auto line = Line({100, 100}, {200, 100});
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");
  // Here Ctrl is set in the request itself. The search still runs and the marker appears, but the
  // drawing point stays at the cursor.
  const MouseToolRequest moved = Feed(*snap, tool.get(), Request(1, 102, 103, true));
  EXPECT_EQ(moved.Point.DrawingX, 102);
  EXPECT_FALSE(moved.Point.Flags & Utensa::kPointSnapped);
  EXPECT_EQ(MarkersShown(), 1u);
  const MouseToolRequest released = Feed(*snap, tool.get(), Request(2, 102, 103, true));
  EXPECT_EQ(released.Point.DrawingX, 102);
  EXPECT_EQ(snap->HasResult(), 1);
}

// The switch is turned off after a result exists. From then on the points pass unchanged, and even
// the release, which would otherwise clear the result, leaves it in place until ResetSnap.
TEST_F(SnapFriendToolTest, SnapSwitchOffLeavesEventsAndKeepsTheResult) {
  auto line = Line({100, 100}, {200, 100});
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");
  Feed(*snap, tool.get(), Request(1, 102, 103));
  window.snapOn = false;
  const std::size_t shown = window.shown.size();
  EXPECT_EQ(Feed(*snap, tool.get(), Request(1, 101, 102)).Point.DrawingX, 101);
  EXPECT_EQ(window.shown.size(), shown);  // the marker is not shown again
  EXPECT_EQ(Feed(*snap, tool.get(), Request(0, 150, 140)).Point.DrawingX, 150);
  EXPECT_EQ(Feed(*snap, tool.get(), Request(2, 150, 140)).Point.DrawingX, 150);
  EXPECT_EQ(snap->HasResult(), 0);
  snap->ResetSnap();
  EXPECT_EQ(snap->HasResult(), 1);
}

TEST_F(SnapFriendToolTest, NoDisplayListOrNoGroupMeansNoCandidate) {
  auto line = Line({100, 100}, {200, 100});
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");
  Feed(*snap, tool.get(), Request(1, 102, 103));
  ASSERT_EQ(snap->HasResult(), 0);
  // Far from every group: nothing, and the marker goes.
  Feed(*snap, tool.get(), Request(1, 400, 400));
  EXPECT_EQ(snap->HasResult(), 1);
  EXPECT_EQ(window.shown.back().Count, 0u);
  window.list = nullptr;
  // The cursor is back where the first move found an end, so the missing list is the one reason
  // why nothing is found now.
  EXPECT_EQ(Feed(*snap, tool.get(), Request(1, 102, 103)).Point.DrawingX, 102);
  EXPECT_EQ(snap->HasResult(), 1);
}

TEST_F(SnapFriendToolTest, ManyCandidatesGiveAtMostTenResults) {
  std::vector<StdRef<Dravio::ICADEntity>> lines;
  // All 14 lines start at (100, 100) and differ in their other end, so 14 equally near candidates
  // compete for ten places.
  for (int i = 0; i < 14; ++i) lines.push_back(Line({100, 100}, {160, 110.0 + 5 * i}));
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");
  Feed(*snap, tool.get(), Request(1, 101, 101));
  EXPECT_EQ(snap->Results().Count(), velumo::kSnapResultCapacity);
  EXPECT_EQ(window.shown.back().Count, velumo::kSnapResultCapacity);
}

// With the corner taken at (10, 20) and the cursor at (50, 70), a rectangle's two remaining
// corners are (10, 70) and (50, 20), and these are the reference points. The line tools refer to
// the taken point itself. Reference points, of kind 2, come before the closing element of kind 1.
TEST_F(SnapFriendToolTest, ReferencePointsOfTheDrawingTool) {
  auto snap = Make<velumo::IVelumoSnapToolImp_RctfImg>(&window, &snapSettings);
  Utensa::ToolPoint corner{};
  corner.DrawingX = 10;
  corner.DrawingY = 20;
  const MouseToolRequest cursor = Request(1, 50, 70);
  struct Case {
    const char16_t* tool;
    bool hasPoint;
    std::vector<std::uint32_t> kinds;
    std::vector<T_POINT2D> refs;
  };
  const Case cases[] = {
      {u"_v_rect", true, {2, 2, 1}, {{10, 70}, {50, 20}}},
      {u"_v_square", true, {2, 2, 1}, {{10, 70}, {50, 20}}},
      {u"_v_line", true, {2, 1}, {{10, 20}}},
      {u"_v_xline", true, {2, 1}, {{10, 20}}},  // the snap tool's own addition
      {u"_v_line", false, {1}, {}},             // no point taken yet
      {u"_select", true, {1}, {}},
      {u"_gcpoint", true, {1}, {}},  // not a reference tool
  };
  for (const Case& c : cases) {
    auto tool = Make<StubTool>(c.tool);
    if (c.hasPoint) tool->points.push_back(corner);
    velumo::TSnapKnownElements known;
    ASSERT_EQ(snap->BuildKnownElements(tool.get(), cursor, nullptr, known), 0);
    EXPECT_EQ(double{known.Elems.Cursor.x}, 50);
    ASSERT_EQ(known.Elems.Count, c.kinds.size());
    // The counter moves on only for reference points, because the other elements have no entry in
    // refs.
    std::size_t r = 0;
    for (std::uint32_t i = 0; i < known.Elems.Count; ++i) {
      EXPECT_EQ(known.Elems.Elements[i].Kind, c.kinds[i]);
      if (c.kinds[i] != Dravio::CAD_SNAP_KE_REFPOINT) continue;
      EXPECT_EQ(double{known.Elems.Elements[i].P1.x}, c.refs[r].x);
      EXPECT_EQ(double{known.Elems.Elements[i].P1.y}, c.refs[r].y);
      ++r;
    }
  }
  // The handle mover's list stops before the construction line.
  auto grips = Make<velumo::IVelumoHandleMoverToolImp_RctfImg>(&window, &gripSettings);
  auto xline = Make<StubTool>(u"_v_xline");
  xline->points.push_back(corner);
  velumo::TSnapKnownElements known;
  // The same tool and taken point gave the snap tool two elements; here only the closing one is
  // left, with no reference point.
  ASSERT_EQ(grips->BuildKnownElements(xline.get(), cursor, nullptr, known), 0);
  EXPECT_EQ(known.Elems.Count, 1u);
  // Without a tool the call is refused with 10, while 0 is success.
  EXPECT_EQ(grips->BuildKnownElements(nullptr, cursor, nullptr, known), 10);
}

TEST_F(SnapFriendToolTest, RectifiedWindowMapsTheSnappedPointAndSetzTakesItsZ) {
  auto line = Line({100, 100}, {200, 100}, 42.0);
  auto snap = Make<velumo::IVelumoSnapToolImp_RctfImg>(&window, &snapSettings);
  auto setz = Make<StubTool>(u"_setz");
  Feed(*snap, setz.get(), Request(1, 102, 103));
  // The press follows a move to the same place, as it would with a real mouse. The tool gives the
  // snapped point its space coordinates, 100 + 1000 and 100 + 2000, and takes the Z from the line.
  const MouseToolRequest pressed = Feed(*snap, setz.get(), Request(0, 102, 103));
  EXPECT_EQ(pressed.Point.DrawingX, 100);
  EXPECT_EQ(pressed.Point.SpaceX, 1100);  // through the window's roto-translation
  EXPECT_EQ(pressed.Point.SpaceY, 2100);
  EXPECT_EQ(pressed.Point.SpaceZ, 42.0);

  // Other tools keep the document's Z; the source window has no such rule.
  auto pline = Make<StubTool>(u"_v_pline");
  Feed(*snap, pline.get(), Request(1, 102, 103));
  EXPECT_EQ(Feed(*snap, pline.get(), Request(0, 102, 103)).Point.SpaceZ, 7.5);
  auto src = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  Feed(*src, setz.get(), Request(1, 102, 103));
  EXPECT_EQ(Feed(*src, setz.get(), Request(0, 102, 103)).Point.SpaceZ, 7.5);
}

// The same move is sent three times. It changes nothing at first, nothing with Ctrl alone, and
// snaps once a line is selected too.
TEST_F(SnapFriendToolTest, SnapUnderSelectNeedsCtrlAndASelection) {
  auto line = Line({100, 100}, {200, 100});
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto select = Make<StubTool>(u"_select");
  EXPECT_EQ(Feed(*snap, select.get(), Request(1, 102, 103)).Point.DrawingX, 102);
  window.ctrl = true;
  EXPECT_EQ(Feed(*snap, select.get(), Request(1, 102, 103)).Point.DrawingX, 102);
  line->Select(0, 0);
  // Ctrl live, the request's Ctrl byte up: the point moves.
  EXPECT_EQ(Feed(*snap, select.get(), Request(1, 102, 103)).Point.DrawingX, 100);
}

TEST_F(SnapFriendToolTest, HandleMoverFindsGripsOfSelectedEntitiesOnly) {
  auto plain = Line({100, 100}, {200, 100});
  auto chosen = Line({100, 300}, {200, 300});
  chosen->Select(0, 0);
  auto grips = Make<velumo::IVelumoHandleMoverToolImp_RctfImg>(&window, &gripSettings);
  auto select = Make<StubTool>(u"_select");

  // This cursor is well within reach of the unselected line's end, so the empty result comes from
  // the missing selection and not from the distance.
  Feed(*grips, select.get(), Request(1, 101, 101));
  EXPECT_EQ(grips->HasResult(), 1);
  // The end at (200, 300) is 1 and 2 units away, a squared distance of 5.
  Feed(*grips, select.get(), Request(1, 199, 302));
  velumo::TSnapHit hit;
  ASSERT_EQ(grips->GetBestHit(&hit), 0);
  EXPECT_EQ(hit.Code, velumo::kSnapCodeGrip);
  Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
  chosen->GetID(&id);
  EXPECT_EQ(hit.EntityId, reinterpret_cast<std::uintptr_t>(id));
  Dravio::CADEntityHandleInfo info{};
  // The size has to be set before GetHandleInfo is called, and a successful call is paired with
  // ReleaseHandleInfo below.
  info.Size = sizeof info;
  ASSERT_EQ(chosen->GetHandleInfo(static_cast<unsigned>(hit.Index), &info), 0);
  EXPECT_EQ(double{info.Pos.x}, 200);
  chosen->ReleaseHandleInfo(&info);
  EXPECT_EQ(window.shown.back().Results[0].Code, velumo::kSnapCodeGrip);

  // The host takes the grip: the marker goes.
  grips->DropHit();
  // Without DropHit the hit would still be held here, since no mouse event has come in between.
  EXPECT_EQ(grips->HasResult(), 1);
  EXPECT_EQ(window.shown.back().Count, 0u);

  // While "_select" drags a window no grip is looked for.
  select->inputState = 1;
  // The same position gave a grip before; the tool's input state is what has changed.
  Feed(*grips, select.get(), Request(1, 199, 302));
  EXPECT_EQ(grips->HasResult(), 1);
}

TEST_F(SnapFriendToolTest, ThroughTheToolManagerTheToolGetsTheSnappedPoint) {
  auto line = Line({100, 100}, {200, 100});
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");
  auto manager = Make<Utensa::IToolManagerImp>(0);
  // The friend is attached before the tool is activated. The manager then makes the calls that
  // Feed imitates in the other tests, so the point that reaches Input is already snapped: (197,
  // 98) becomes (200, 100).
  ASSERT_EQ(manager->AttachFriendTool(tool.get(), snap.get(), 0), 0);
  ASSERT_EQ(manager->Activate(tool.get(), 0), 0);
  MouseToolRequest move = Request(1, 197, 98);
  ASSERT_EQ(manager->ProcessInputEvent(&move), 0);
  ASSERT_EQ(tool->seen.size(), 1u);
  EXPECT_EQ(tool->seen[0].Point.DrawingX, 200);
  EXPECT_EQ(MarkersShown(), 1u);
  manager->DeactivateTool();
  EXPECT_EQ(window.shown.back().Count, 0u);  // ending the tool resets its friends
}

TEST_F(SnapFriendToolTest, BadRequestsAreRefused) {
  auto snap = Make<velumo::IVelumoSnapToolImp_SrcImg>(&window, &snapSettings);
  auto tool = Make<StubTool>(u"_cadenteh");
  MouseToolRequest shortRequest = Request(1, 0, 0);
  // Both sizes are too small for a mouse request and are refused with 10. That is distinct from 1,
  // the answer for a missing result.
  shortRequest.Size = 100;
  EXPECT_EQ(snap->HandleEvent(tool.get(), shortRequest.Header()), 10);
  Utensa::ToolRequestHeader tiny{4, 1};
  EXPECT_EQ(snap->HandleEvent(tool.get(), &tiny), 10);
  std::uint32_t out = 0;
  EXPECT_EQ(snap->QuerySnap(nullptr, &shortRequest, {0, 0}, &out), 10);
  EXPECT_EQ(snap->QuerySnap(tool.get(), &shortRequest, {0, 0}, &out), 10);
  EXPECT_EQ(snap->GetResults(nullptr), 10);
  // A key request passes untouched.
  auto key = Utensa::MakeKeyToolRequest(65, false, false, false);
  EXPECT_EQ(snap->HandleEvent(tool.get(), key.Header()), 0);
}

}  // namespace
