// The friend tools in a real image window: mouse events on the paint
// surface reach a small tool host, the snap tool moves the drawing tool's
// point onto a line end and the window shows the marker; under "_select"
// the handle mover finds the grip of a selected line.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/view_tools.h"
#include "platform/fondix/std_ref.h"
#include "platform/utensa/tool_manager.h"
#include "tests/velumo/imagewin/form_draw_target.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/snap_tool_window.h"

namespace {

using Fondix::StdRef;
using Kartex::T_POINT2D;
using velumo::TBaseImageForm;

// A drawing tool that keeps the points it is given.
class TRecordingTool : public Utensa::IToolImp {
 public:
  explicit TRecordingTool(const char16_t* name) { SetName(name); }
  std::vector<Utensa::MouseToolRequest> seen;

 protected:
  // The cast is made only for kinds up to kRequestClick, which are the ones read here as full
  // mouse requests. A copy is stored, so a test can look at the point as the tool received it,
  // after the snap friend has had its turn.
  int Input(Utensa::ToolRequestHeader* r) override {
    if (r->Kind <= Utensa::kRequestClick)
      seen.push_back(*reinterpret_cast<Utensa::MouseToolRequest*>(r));
    return 0;
  }
};

// The tool host: input goes to the manager; a press on a grip under
// "_select" takes the handle mover's hit and, given a grip-drag tool,
// starts it; the drag's result moves the grip; a tool that ends itself
// gives way to "_select".
class TMiniHost : public Utensa::IToolManagerOwnerImp {
 public:
  StdRef<Utensa::IToolManagerImp> manager = Make<Utensa::IToolManagerImp>(0);
  // Borrowed pointer: the form's own reference keeps the handle mover alive. While it is null the
  // grip rule in HandleInputEvent is skipped.
  velumo::IVelumoHandleMoverToolImp* grips = nullptr;
  StdRef<Utensa::ITool> select;
  // Empty until UseFerruxTools fills it. Without it a press on a grip still fills takenGrip, but
  // no drag starts.
  StdRef<Ferrux::ICADToolHandleDragImp> handleDrag;
  Dravio::ICADDrawing* drawing = nullptr;
  velumo::TSnapHit takenGrip;

  int HandleInputEvent(Utensa::ToolRequestHeader* request) override {
    // IsToolActive answers 0 for "yes". The conditions run from left to right, so takenGrip is
    // written only for a press under the select tool, and the host's other input leaves it as it
    // was.
    if (request->Kind == Utensa::kRequestPress && manager->IsToolActive(select.get()) == 0 &&
        grips && grips->GetBestHit(&takenGrip) == 0 && takenGrip.Code == velumo::kSnapCodeGrip) {
      // Dropping the hit also clears the marker. takenGrip already holds a copy, so its entity and
      // index can still be used below.
      grips->DropHit();
      if (handleDrag) {
        handleDrag->SetHandle(takenGrip.EntityId, static_cast<std::uint32_t>(takenGrip.Index));
        manager->Activate(handleDrag.get(), 0);
      }
    }
    // The press goes on after the possible tool change. A newly started grip drag therefore
    // receives the same press as its first input.
    return manager->ProcessInputEvent(request);
  }
  int OnToolNotify(Utensa::IToolManager*, Utensa::ITool* tool,
                   const Utensa::ToolNotification* n) override {
    // The result is committed before the Done branch, because that branch takes the active tool
    // away and puts the select tool in its place.
    if (n->Code() == Utensa::kNotifyFinished && tool == handleDrag.get()) MoveGrip(*n);
    if (n->Code() == Utensa::kNotifyDone) {
      manager->DeactivateTool();
      return manager->Activate(select.get(), 0);
    }
    return 0;
  }

  // Commits a finished drag: the entity id, the grip number and the end point are read from the
  // notification, the grip's current record is fetched, its position is replaced and the record is
  // handed back through HandleMoved.
  void MoveGrip(const Utensa::ToolNotification& n) {
    // The id travels as a 64-bit integer and is turned back into the pointer type that
    // GetEntityByID expects. It serves as a key and is not dereferenced here.
    auto* id = reinterpret_cast<Dravio::CADEntityRuntimeID_Dummy*>(
        n.Read<std::uint64_t>(Ferrux::ICADToolHandleDragImp::kEntityAt));
    const auto grip = n.Read<std::uint32_t>(Ferrux::ICADToolHandleDragImp::kGripAt);
    const Utensa::ToolPoint to = n.PointAt(12);
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(drawing->GetEntityByID(id, &raw), 0);
    // Takes over the reference that GetEntityByID handed out, so it is also given back when the
    // ASSERT below leaves the method early.
    auto entity = StdRef<Dravio::ICADEntity>::Adopt(raw);
    Dravio::CADEntityHandleInfo info{};
    info.Size = sizeof info;
    ASSERT_EQ(entity->GetHandleInfo(grip, &info), 0);
    info.Pos = {to.DrawingX, to.DrawingY};
    EXPECT_EQ(entity->HandleMoved(&info), 0);
    entity->ReleaseHandleInfo(&info);
  }

  // Adopt takes over the first reference of the new object without adding one, so the returned
  // StdRef is its sole owner.
  template <class T, class... A>
  static StdRef<T> Make(A&&... a) {
    return StdRef<T>::Adopt(new T(std::forward<A>(a)...));
  }
};

// A one-line window with the tool wiring around it. Paint surface events reach the host through
// ImageToolHost, the host passes them to the manager, and the friend attached to the active tool
// decides whether line ends or grips are searched.
class TSnapTestForm : public imagewin_test::TOneLineForm {
 public:
  void Loaded() override {
    SnapButtons().Apply(velumo::kSnapEndPointCmd);
    TOneLineForm::Loaded();
    Attach();

    // Must come before the two friend tools, which are given the address of the value inside the
    // optional. The display list is passed as a function, so it is looked up when asked for and
    // not fixed at this moment.
    snapWindow.emplace(this, [this] { return DisplayList(); });
    // A fixed answer keeps the real keyboard of the test machine out of the result.
    snapWindow->SetCtrlProbe([] { return false; });
    snap = StdRef<velumo::IVelumoSnapToolImp_RctfImg>::Adopt(
        new velumo::IVelumoSnapToolImp_RctfImg(&*snapWindow, &SnapButtons().Settings()));
    grips = StdRef<velumo::IVelumoHandleMoverToolImp_RctfImg>::Adopt(
        new velumo::IVelumoHandleMoverToolImp_RctfImg(&*snapWindow, &GripSnapSettings()));
    host = TMiniHost::Make<TMiniHost>();
    lineTool = TMiniHost::Make<TRecordingTool>(u"_v_line");
    selectTool = TMiniHost::Make<TRecordingTool>(u"_select");
    host->select = StdRef<Utensa::ITool>::Share(selectTool.get());
    host->grips = grips.get();
    host->manager->SetOwner(host.get());
    host->manager->AttachFriendTool(lineTool.get(), snap.get(), 0);
    host->manager->AttachFriendTool(selectTool.get(), grips.get(), 0);
  }
  // The standard select and grip-drag tools in place of the recording one.
  void UseFerruxTools() {
    // Call this after Loaded, since it needs the host and the handle mover. The recording tools
    // stay attached but are no longer what host->select points to.
    auto select = TMiniHost::Make<Ferrux::ICADToolSelectImp>(0);
    select->SetName(u"_select");
    host->handleDrag = TMiniHost::Make<Ferrux::ICADToolHandleDragImp>(0);
    host->handleDrag->SetName(u"_handlemover");
    host->manager->AttachFriendTool(select.get(), grips.get(), 0);
    host->select = StdRef<Utensa::ITool>::Share(select.get());
    host->drawing = drawing.get();
  }
  void TearDown() override {
    if (host) {
      // The host holds the manager and the manager has the host as its owner, so the links are cut
      // before the host's reference is dropped.
      host->manager->SetToolRegistry(nullptr);
      host->manager->SetOwner(nullptr);
    }
    host.reset();
    TOneLineForm::TearDown();
  }
  // The line's group, recorded through the draw target.
  void ReloadDrawing(bool) override {
    if (!target || !DisplayList()) return;
    // Clearing first makes a reload replace the recorded line instead of adding a second one. The
    // group calls around Line tie the drawn segment to the entity, which the snap and grip
    // searches depend on.
    DisplayList()->Recorder().Clear();
    target->BeginVistraGroup(line.get(), 0);
    target->Line(&kA, &kB, 0);
    target->EndVistraGroup(line.get());
  }
  void AfterZoomOrScaleUpdate() override {
    double scale = 1;
    Zoomer()->GetScale(&scale);
    velumo::UpdateSnapTolerances(*this, scale);
  }
  Utensa::IToolManagerOwner* ImageToolHost() const override { return host.get(); }
  QPoint Client(const T_POINT2D& p) const {
    // The conversion cuts off fractions, so the pixel can lie up to one off the true position. The
    // tests add offsets of a few pixels and rely on the snap to reach the exact point.
    const T_POINT2D c = WorldToClient(p);
    return {int(c.x), int(c.y)};
  }

  // Declared before the friend tools and the host: members are destroyed in reverse order, so the
  // snap window outlives the tools that were given its address.
  std::optional<velumo::TImageFormSnapWindow> snapWindow;
  StdRef<velumo::IVelumoSnapToolImp_RctfImg> snap;
  StdRef<velumo::IVelumoHandleMoverToolImp_RctfImg> grips;
  StdRef<TMiniHost> host;
  StdRef<TRecordingTool> lineTool, selectTool;
};

class SnapToolWindowTest : public imagewin_test::ImageWindowTest {};

TEST_F(SnapToolWindowTest, MoveNearALineEndSnapsAndShowsTheMarker) {
  WithWindow<TSnapTestForm>(
      [] { return new TSnapTestForm; },
      [](TSnapTestForm& form) {
        form.ReloadDrawing(false);
        form.AfterZoomOrScaleUpdate();
        ASSERT_EQ(form.host->manager->Activate(form.lineTool.get(), 0), 0);
        const QPoint end = form.Client(TSnapTestForm::kA);
        // The cursor is three pixels right of the end and two above it, so equality with kA below
        // can come only from the snap.
        Move(form, end + QPoint(3, -2));
        ASSERT_FALSE(form.lineTool->seen.empty());
        // This reference points into the vector. It must not be used after the next Move, whose
        // push_back may move the elements.
        const Utensa::ToolPoint& p = form.lineTool->seen.back().Point;
        EXPECT_DOUBLE_EQ(p.DrawingX, TSnapTestForm::kA.x);
        EXPECT_DOUBLE_EQ(p.DrawingY, TSnapTestForm::kA.y);
        ASSERT_EQ(form.SnapState().Count, 1u);
        EXPECT_EQ(form.SnapState().Results[0].Code, Dravio::CAD_SNAP_END);
        EXPECT_FALSE(form.SnapLabelText().isEmpty());

        // Far from the line: the marker goes and the point stays the cursor's.
        Move(form, end + QPoint(150, 150));
        EXPECT_EQ(form.SnapState().Count, 0u);
        EXPECT_NE(form.lineTool->seen.back().Point.DrawingX, TSnapTestForm::kA.x);

        // The snap switch off: nothing moves.
        form.SnapButtons().Apply(velumo::kSnapOnOffCmd);
        // The same pixel as the first move, so the switch alone accounts for the different result.
        Move(form, end + QPoint(3, -2));
        EXPECT_NE(form.lineTool->seen.back().Point.DrawingX, TSnapTestForm::kA.x);
      });
}

TEST_F(SnapToolWindowTest, GripOfASelectedLineIsFoundUnderSelect) {
  WithWindow<TSnapTestForm>(
      [] { return new TSnapTestForm; },
      [](TSnapTestForm& form) {
        form.ReloadDrawing(false);
        form.AfterZoomOrScaleUpdate();
        ASSERT_EQ(form.host->manager->Activate(form.selectTool.get(), 0), 0);
        const QPoint end = form.Client(TSnapTestForm::kB);
        Move(form, end + QPoint(2, 2));
        EXPECT_EQ(form.SnapState().Count, 0u);  // not selected: no grip

        form.line->Select(0, 0);
        Move(form, end + QPoint(2, 2));
        ASSERT_EQ(form.SnapState().Count, 1u);
        EXPECT_EQ(form.SnapState().Results[0].Code, velumo::kSnapCodeGrip);
        // No grip-drag tool is set in this test, so the host stores the hit in takenGrip and
        // passes the press to the recording tool.
        Press(form, end + QPoint(2, 2));
        Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
        form.line->GetID(&id);
        EXPECT_EQ(form.host->takenGrip.EntityId, reinterpret_cast<std::uintptr_t>(id));
        Dravio::CADEntityHandleInfo info{};
        info.Size = sizeof info;
        ASSERT_EQ(form.line->GetHandleInfo(unsigned(form.host->takenGrip.Index), &info), 0);
        EXPECT_EQ(double{info.Pos.x}, TSnapTestForm::kB.x);
        form.line->ReleaseHandleInfo(&info);
        // Taking the grip clears the marker.
        EXPECT_EQ(form.SnapState().Count, 0u);
        Release(form, end + QPoint(2, 2));
      });
}

TEST_F(SnapToolWindowTest, GripDragMovesTheVertexOfASelectedLine) {
  WithWindow<TSnapTestForm>([] { return new TSnapTestForm; },
                            [](TSnapTestForm& form) {
                              form.ReloadDrawing(false);
                              form.AfterZoomOrScaleUpdate();
                              form.UseFerruxTools();
                              form.line->Select(0, 0);
                              Utensa::IToolManager& manager = *form.host->manager;
                              ASSERT_EQ(manager.Activate(form.host->select.get(), 0), 0);

                              const QPoint grip = form.Client(TSnapTestForm::kB) + QPoint(1, 1);
                              Move(form, grip);
                              ASSERT_EQ(form.SnapState().Count, 1u);
                              Press(form, grip);
                              EXPECT_EQ(manager.IsToolActiveByName(u"_handlemover"), 0);
                              const QPoint target = grip + QPoint(40, 25);
                              Move(form, grip + QPoint(20, 12), Qt::LeftButton);
                              Move(form, target, Qt::LeftButton);
                              Release(form, target);

                              // The expected point comes from the form's own conversion of the
                              // release pixel. The vertex lands there exactly, so the small offset
                              // between grip and first press is not carried along.
                              const T_POINT2D expected = form.ClientToInputPoint(target).Drawing;
                              T_POINT2D a{0, 0}, b{0, 0};
                              form.line->GetPoint(0, &a);
                              form.line->GetPoint(1, &b);
                              EXPECT_DOUBLE_EQ(b.x, expected.x);
                              EXPECT_DOUBLE_EQ(b.y, expected.y);
                              EXPECT_DOUBLE_EQ(a.x, TSnapTestForm::kA.x);
                              EXPECT_DOUBLE_EQ(a.y, TSnapTestForm::kA.y);
                              // The drag ended itself: back to "_select", no grip shown.
                              EXPECT_EQ(manager.IsToolActiveByName(u"_select"), 0);
                              EXPECT_EQ(form.SnapState().Count, 0u);
                            });
}

}  // namespace
