// The whole input road in a window on the grid raster: the paint surface's
// events reach a small tool host with the real tool manager, the standard
// tools and the two friend tools. A middle drag pans; a line tool snaps to
// a line end and the marker shows (not with Ctrl held); a grip of a
// selected line is dragged to a new place; a press held still for 700 ms
// under "_select" becomes "_dragmove" with the same press.
#include <gtest/gtest.h>

#include <optional>

#include "dravio/model/drawing_imp.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/view_tools.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "tests/velumo/imagewin/form_draw_target.h"
#include "tests/velumo/imagewin/image_window_fixture.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/snap_tool_window.h"

namespace {

using Fondix::StdRef;
using Kartex::T_POINT2D;
using Utensa::ITool;

// The host keeps a pointer to the form and the form owns the host. Host methods that use the
// form's members are therefore defined below, after the form class is complete.
class TToolRoadForm;

// The window's tool host, as the image windows' hosts work: named tools in
// a registry, the snap friend beside the drawing tools, the handle mover
// beside "_select", the grip rule at a press, pan scrolling by progress,
// grip drags committed to the drawing.
class TRoadHost : public Utensa::IToolManagerOwner, public Fondix::IStdInterfaceImp {
 public:
  explicit TRoadHost(TToolRoadForm* form) : form_(form) {}

  StdRef<Utensa::IToolRegistryImp> registry =
      StdRef<Utensa::IToolRegistryImp>::Adopt(new Utensa::IToolRegistryImp(0));
  StdRef<Utensa::IToolManagerImp> manager =
      StdRef<Utensa::IToolManagerImp>::Adopt(new Utensa::IToolManagerImp(0));
  StdRef<velumo::IVelumoSnapToolImp_SrcImg> snap;
  StdRef<velumo::IVelumoHandleMoverToolImp_SrcImg> grips;
  StdRef<Ferrux::ICADToolHandleDragImp> handleDrag;

  // FindTool hands out a reference that is given back at once, so callers get a borrowed pointer,
  // good for as long as the registry holds the tool. An unknown name gives null.
  ITool* Tool(const char16_t* name) const {
    ITool* tool = nullptr;
    registry->FindTool(name, &tool);
    if (tool) tool->Release();  // the registry keeps it
    return tool;
  }
  bool IsActive(const char16_t* name) const { return manager->IsToolActiveByName(name) == 0; }

  int CreateTools() override;
  // Cuts the manager's links to the registry and to this host. The form calls it before dropping
  // its reference to the host.
  int DestroyTools() override {
    manager->SetToolRegistry(nullptr);
    manager->SetOwner(nullptr);
    return 0;
  }
  // Answers 0 on success. A null name ends the active tool, an unknown name gives 1, and otherwise
  // the manager's own answer is passed on. A non-zero "temporary" is how the pan tool gets in
  // front of the current tool and later hands back to it.
  int ActivateTool(const char16_t* name, std::uint32_t temporary) override {
    if (!name) return manager->DeactivateTool();
    ITool* tool = Tool(name);
    return tool ? manager->Activate(tool, temporary) : 1;
  }
  int HandleInputEvent(Utensa::ToolRequestHeader* request) override;
  int OnToolReset(Utensa::IToolManager*, const Utensa::ToolResetRecord*) override { return 0; }
  int OnToolNotify(Utensa::IToolManager*, ITool* tool,
                   const Utensa::ToolNotification* notification) override;
  int OnDrawRequest(Utensa::IToolManager*, ITool*, const Utensa::ToolDrawRequest*) override {
    return 0;
  }
  int QueryView(Utensa::IToolManager*, ITool*, Utensa::ToolViewQuery* query) override;
  // Share adds a reference and detach gives it up without releasing it, so the caller receives one
  // that it must release.
  int GetToolManager(Utensa::IToolManager** out) override {
    *out = StdRef<Utensa::IToolManager>::Share(manager.get()).detach();
    return 0;
  }
  int QueryOwnerFlag(std::uint32_t* out) override {
    if (out) *out = 1;
    return 0;
  }

 private:
  void Pan(ITool* tool, const Utensa::ToolNotification& progress);
  void CommitGrip(const Utensa::ToolNotification& finished);
  TToolRoadForm* form_;
};

class TToolRoadForm : public imagewin_test::TOneLineForm {
 public:
  void Loaded() override {
    TOneLineForm::Loaded();
    Attach();
    SnapButtons().Apply(velumo::kSnapEndPointCmd);
    // The host comes after the snap window, because CreateTools passes the address of the value
    // inside this optional to both friend tools.
    snapWindow.emplace(this, [this] { return DisplayList(); });
    // The probe reads the flag each time it is asked, so a test can switch Ctrl on after the
    // window is loaded.
    snapWindow->SetCtrlProbe([this] { return ctrlHeld; });
    host = StdRef<TRoadHost>::Adopt(new TRoadHost(this));
    host->CreateTools();
  }
  void TearDown() override {
    if (host) host->DestroyTools();
    host.reset();
    TOneLineForm::TearDown();
  }
  void ReloadDrawing(bool) override {
    if (!target) return;
    DisplayList()->Recorder().Clear();
    // The whole drawing is sent through the draw target, so this also records the current
    // selection state and vertex positions of the line.
    drawing->DisplayTo(target.get());
  }
  void AfterZoomOrScaleUpdate() override {
    double scale = 1;
    Zoomer()->GetScale(&scale);
    velumo::UpdateSnapTolerances(*this, scale);
  }
  Utensa::IToolManagerOwner* ImageToolHost() const override { return host.get(); }
  bool ActivatePanTool(Qt::MouseButton, Qt::KeyboardModifiers, int, int) override {
    // Started as temporary, so the tool in use is suspended and comes back when the pan ends. The
    // return value tells the form whether the pan really started.
    return host->ActivateTool(u"_pan", 1) == 0;
  }
  void OnLongButtonPress(const Utensa::MouseToolRequest& press) override {
    if (!host->IsActive(u"_select") || !IsLongButtonPress()) return;
    // The incoming press is const, while the input road takes a header it may change, so a copy is
    // sent.
    Utensa::MouseToolRequest again = press;
    // The press is replayed only if the tool change worked. It then becomes the first input of
    // "_dragmove", whose base point is where the button went down and not where the pointer is 700
    // ms later.
    if (host->ActivateTool(u"_dragmove", 0) == 0) host->HandleInputEvent(again.Header());
  }
  void ResetFriendTools() override {
    if (host && host->snap) host->snap->ResetSnap();
  }

  QPoint Client(const T_POINT2D& p) const {
    const T_POINT2D c = WorldToClient(p);
    // Rounds to the nearest pixel: 10.7 becomes 11, where a plain cut would give 10.
    return {int(std::lround(c.x)), int(std::lround(c.y))};
  }
  T_POINT2D End(std::uint32_t i) const {
    T_POINT2D p{0, 0};
    line->GetPoint(i, &p);
    return p;
  }

  // Declared before the host so that it is destroyed after it. The host's friend tools were given
  // the address of this value.
  std::optional<velumo::TImageFormSnapWindow> snapWindow;
  StdRef<TRoadHost> host;
  bool ctrlHeld = false;
};

// The order matters: tools are named and registered first, because the friends are attached to
// tools looked up by name, and "_select" is activated last, when its handle mover is already
// beside it.
int TRoadHost::CreateTools() {
  manager->SetOwner(this);
  auto add = [&](StdRef<ITool> tool, const char16_t* name) {
    tool->SetName(name);
    // The registry has to keep its own reference, since the one passed in ends with this call.
    registry->RegisterTool(tool.get(), -1);
  };
  add(StdRef<ITool>::Adopt(new Ferrux::ICADToolHandPanImp(0)), u"_pan");
  add(StdRef<ITool>::Adopt(new Ferrux::ICADToolSelectImp(0)), u"_select");
  add(StdRef<ITool>::Adopt(new Ferrux::ICADToolLineImp(0)), u"_cadenteh");
  add(StdRef<ITool>::Adopt(new Ferrux::ICADToolDrag2PImp(0)), u"_dragmove");
  // Kept with its own type as well as in the registry: HandleInputEvent needs SetHandle, and
  // OnToolNotify compares against this pointer to recognise a grip drag.
  handleDrag = StdRef<Ferrux::ICADToolHandleDragImp>::Adopt(new Ferrux::ICADToolHandleDragImp(0));
  add(StdRef<ITool>::Share(handleDrag.get()), u"_handlemover");
  manager->SetToolRegistry(registry.get());
  snap = StdRef<velumo::IVelumoSnapToolImp_SrcImg>::Adopt(
      new velumo::IVelumoSnapToolImp_SrcImg(&*form_->snapWindow, &form_->SnapButtons().Settings()));
  grips = StdRef<velumo::IVelumoHandleMoverToolImp_SrcImg>::Adopt(
      new velumo::IVelumoHandleMoverToolImp_SrcImg(&*form_->snapWindow,
                                                   &form_->GripSnapSettings()));
  // These three tools share one snap tool. "_pan" gets no friend, so its points stay the pointer's
  // own.
  for (const char16_t* name : {u"_cadenteh", u"_dragmove", u"_handlemover"})
    manager->AttachFriendTool(Tool(name), snap.get(), 0);
  manager->AttachFriendTool(Tool(u"_select"), grips.get(), 0);
  return ActivateTool(u"_select", 0);
}

int TRoadHost::HandleInputEvent(Utensa::ToolRequestHeader* request) {
  // A press on a grip under "_select" drags the grip instead.
  velumo::TSnapHit hit;
  // The cheap tests come first, so the handle mover is asked for a hit only at a press under
  // "_select".
  if (request->Kind == Utensa::kRequestPress && IsActive(u"_select") &&
      grips->GetBestHit(&hit) == 0 && hit.Code == velumo::kSnapCodeGrip) {
    grips->DropHit();
    handleDrag->SetHandle(hit.EntityId, std::uint32_t(hit.Index));
    ActivateTool(u"_handlemover", 0);
  }
  // Reads the active tool afresh: after a grip was taken the same press goes to "_handlemover",
  // and the drag starts without a second click.
  return manager->ProcessInputEvent(request);
}

int TRoadHost::OnToolNotify(Utensa::IToolManager*, ITool* tool, const Utensa::ToolNotification* n) {
  switch (n->Code()) {
    case Utensa::kNotifyProgress:
    case Utensa::kNotifyProgressOther:
      // Progress from tools other than the pan is ignored here. The check also ensures that Pan
      // runs only while "_pan" is active.
      if (IsActive(u"_pan")) Pan(tool, *n);
      return 0;
    case Utensa::kNotifyFinished:
      if (tool == handleDrag.get()) CommitGrip(*n);
      return 0;
    case Utensa::kNotifyDone:
      manager->DeactivateTool();
      // HasActiveTool answers 0 for "yes". Ending a temporary pan brings back the suspended tool,
      // so "_select" is started only if nothing came back.
      if (manager->HasActiveTool() != 0) ActivateTool(u"_select", 0);
      return 0;
    default:
      return 0;
  }
}

// Step 0 keeps the scroll positions; each move scrolls by how far the
// pointer went from the press.
void TRoadHost::Pan(ITool* tool, const Utensa::ToolNotification& n) {
  auto* pan = dynamic_cast<Ferrux::ICADToolHandPan*>(tool);
  velumo::TScrollPaintBox* box = form_->PaintBox();
  std::uint32_t step = 0;
  tool->GetStep(&step);
  if (step == 0) {
    pan->SetOrigin(0, box->HorzPos());
    pan->SetOrigin(1, box->VertPos());
    return;
  }
  const Utensa::ToolPoint first = n.PointAt(12), second = n.PointAt(108);
  double h = 0, v = 0;
  pan->GetOrigin(0, &h);
  pan->GetOrigin(1, &v);
  // The difference is first minus second, so a pointer moving left raises the horizontal position
  // and the image follows the hand.
  box->SetScrollPos(int(first.DeviceX - second.DeviceX + h),
                    int(first.DeviceY - second.DeviceY + v));
  // The position the box really took becomes the new origin, so the next step counts from there
  // and not from the value that was asked for.
  pan->SetOrigin(0, box->HorzPos());
  pan->SetOrigin(1, box->VertPos());
}

void TRoadHost::CommitGrip(const Utensa::ToolNotification& n) {
  Dravio::ICADEntity* entity = nullptr;
  auto id = reinterpret_cast<Dravio::CADEntityRuntimeID_Dummy*>(
      n.Read<std::uint64_t>(Ferrux::ICADToolHandleDragImp::kEntityAt));
  // An id the drawing no longer knows ends the commit with nothing changed.
  if (form_->drawing->GetEntityByID(id, &entity) != 0 || !entity) return;
  // Holds the reference from GetEntityByID, so both the early return and the normal end release
  // it.
  const auto hold = StdRef<Dravio::ICADEntity>::Adopt(entity);
  Dravio::CADEntityHandleInfo info{};
  info.Size = sizeof info;
  if (entity->GetHandleInfo(n.Read<std::uint32_t>(Ferrux::ICADToolHandleDragImp::kGripAt), &info) !=
      0)
    return;
  const Utensa::ToolPoint to = n.PointAt(12);
  info.Pos = {to.DrawingX, to.DrawingY};
  entity->HandleMoved(&info);
  entity->ReleaseHandleInfo(&info);
  // Refreshes the recorded picture of the entity. Without it the handle mover would go on
  // searching the line's old place.
  form_->UpdateEntityDisplay(entity, velumo::kEntityDisplayChanged);
}

int TRoadHost::QueryView(Utensa::IToolManager*, ITool*, Utensa::ToolViewQuery* q) {
  double scale = 1;
  form_->Zoomer()->GetScale(&scale);
  // Dividing by the scale gives a tolerance in drawing units: 3.0 at scale 1, 1.5 at scale 2 and
  // 6.0 at scale 0.5.
  q->ToleranceX = q->ToleranceY = 3.0 / scale;
  q->Third = 0;
  return 0;
}

class ToolRoadTest : public imagewin_test::ImageWindowTest {
 protected:
  void WithForm(const std::function<void(TToolRoadForm&)>& body) {
    WithWindow<TToolRoadForm>([] { return new TToolRoadForm; },
                              [&](TToolRoadForm& form) {
                                form.ReloadDrawing(false);
                                form.AfterZoomOrScaleUpdate();
                                body(form);
                              });
  }
};

TEST_F(ToolRoadTest, AMiddleDragPansAndGivesTheToolBack) {
  WithForm([](TToolRoadForm& form) {
    // The start positions are read and not assumed to be zero; the checks below compare against
    // them. From (300, 200) to (250, 170) gives 50 and 30.
    const int h = form.PaintBox()->HorzPos(), v = form.PaintBox()->VertPos();
    const QPoint from(300, 200), to(250, 170);
    Press(form, from, Qt::MiddleButton);
    EXPECT_TRUE(form.host->IsActive(u"_pan"));
    Move(form, from + QPoint(-20, -10), Qt::MiddleButton);
    Move(form, to, Qt::MiddleButton);
    // The image follows the pointer: the view scrolls the other way.
    EXPECT_EQ(form.PaintBox()->HorzPos(), h + 50);
    EXPECT_EQ(form.PaintBox()->VertPos(), v + 30);
    Release(form, to, Qt::MiddleButton);
    EXPECT_TRUE(form.host->IsActive(u"_select"));
    // The answer 1 means no: the pan has given "_select" back and nothing is left waiting behind
    // it.
    EXPECT_EQ(form.host->manager->HasSuspendedTool(), 1);
  });
}

TEST_F(ToolRoadTest, ALineToolSnapsToALineEndUnlessCtrlIsHeld) {
  WithForm([](TToolRoadForm& form) {
    ITool* tool = form.host->Tool(u"_cadenteh");
    ASSERT_EQ(form.host->ActivateTool(u"_cadenteh", 0), 0);
    const QPoint near = form.Client(TToolRoadForm::kA) + QPoint(4, -3);
    // Reads the tool's own running point, which shows what the tool was told after the snap friend
    // had changed it.
    auto current = [&] {
      Utensa::ToolPoint p{};
      tool->GetCurrentPoint(0, &p);
      return T_POINT2D{p.DrawingX, p.DrawingY};
    };
    Move(form, near);
    EXPECT_EQ(current().x, TToolRoadForm::kA.x);
    EXPECT_EQ(current().y, TToolRoadForm::kA.y);
    ASSERT_EQ(form.SnapState().Count, 1u);
    EXPECT_EQ(form.SnapState().Results[0].Code, Dravio::CAD_SNAP_END);
    EXPECT_FALSE(form.SnapLabelText().isEmpty());
    // The first point taken is the snapped one.
    Press(form, near);
    Release(form, near);
    Utensa::ToolPoint first{};
    ASSERT_EQ(tool->GetInputPoint(0, &first), 0);
    EXPECT_EQ(first.DrawingX, TToolRoadForm::kA.x);

    // Held Ctrl: the point stays the cursor's.
    form.ctrlHeld = true;
    Move(form, near + QPoint(1, 0), Qt::NoButton, Qt::ControlModifier);
    T_POINT2D cursor{0, 0};
    // The same conversion the window uses, so the points can be compared for exact equality.
    form.ClientToWorld(near + QPoint(1, 0), &cursor);
    EXPECT_EQ(current().x, cursor.x);
    EXPECT_EQ(current().y, cursor.y);
  });
}

TEST_F(ToolRoadTest, AGripDragMovesAVertexOfASelectedLine) {
  WithForm([](TToolRoadForm& form) {
    const QPoint grip = form.Client(TToolRoadForm::kB) + QPoint(2, 2);
    Move(form, grip);
    EXPECT_EQ(form.SnapState().Count, 0u);  // not selected: no grip
    form.line->Select(0, 0);
    // Records the line again now that it is selected; the next move then finds its grip.
    form.ReloadDrawing(false);
    Move(form, grip);
    ASSERT_EQ(form.SnapState().Count, 1u);
    EXPECT_EQ(form.SnapState().Results[0].Code, velumo::kSnapCodeGrip);

    const QPoint drop = grip + QPoint(40, 60);
    Press(form, grip);
    EXPECT_TRUE(form.host->IsActive(u"_handlemover"));
    Move(form, grip + QPoint(20, 30), Qt::LeftButton);
    Move(form, drop, Qt::LeftButton);
    Release(form, drop);
    T_POINT2D expected{0, 0};
    form.ClientToWorld(drop, &expected);
    EXPECT_EQ(form.End(1).x, expected.x);
    EXPECT_EQ(form.End(1).y, expected.y);
    EXPECT_EQ(form.End(0).x, TToolRoadForm::kA.x);
    EXPECT_TRUE(form.host->IsActive(u"_select"));
    // The line's group went with it: the grip is found at its new place.
    Move(form, drop + QPoint(1, 1));
    ASSERT_EQ(form.SnapState().Count, 1u);
    EXPECT_EQ(form.SnapState().Results[0].Code, velumo::kSnapCodeGrip);
  });
}

TEST_F(ToolRoadTest, ALongPressUnderSelectStartsDragMoveWithThatPress) {
  WithForm([](TToolRoadForm& form) {
    // Takes over the clock and has to exist before the press, so that the press is timed by it.
    // 699 ms must not trigger the change, and one more must.
    velumo::TScriptedTime time;
    const QPoint middle = form.Client({500, 1000});
    Press(form, middle);
    time.Advance(699);
    EXPECT_TRUE(form.host->IsActive(u"_select"));
    time.Advance(1);
    ASSERT_TRUE(form.host->IsActive(u"_dragmove"));
    ITool* drag = form.host->Tool(u"_dragmove");
    std::uint32_t step = 0;
    drag->GetStep(&step);
    // Step 1 shows that the tool has already taken a point, so the press was replayed and the tool
    // not merely activated.
    EXPECT_EQ(step, 1u);
    Utensa::ToolPoint base{};
    ASSERT_EQ(drag->GetInputPoint(0, &base), 0);
    T_POINT2D pressed{0, 0};
    form.ClientToWorld(middle, &pressed);
    EXPECT_EQ(base.DrawingX, pressed.x);
    EXPECT_EQ(base.DrawingY, pressed.y);
    Release(form, middle);

    // A short press stays with "_select".
    form.host->ActivateTool(u"_select", 0);
    Press(form, middle);
    time.Advance(300);
    Release(form, middle);
    // 300 and 1000 ms together are well past the 700 ms limit, so this holds only if the release
    // ended the wait for a long press.
    time.Advance(1000);
    EXPECT_TRUE(form.host->IsActive(u"_select"));
  });
}

}  // namespace
