#include "velumo/srcimg/source_tool_host.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <cmath>
#include <cstring>
#include <string_view>

#include "dravio/model/drawing.h"
#include "dravio/render/entity_selector.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/view_tools.h"
#include "platform/pixara/zoomer.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/imagewin/magnifier_control.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/source_feedback.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo {
namespace {

using Utensa::ITool;
using Utensa::ToolNotification;

// Cursor of a tool by its step; kKeep leaves the cursor as it is.
constexpr int kKeep = -2;
struct TToolCursor {
  int steps[3];
};
// In the order of kSourceToolNames; "_select" is chosen apart.
constexpr TToolCursor kCursors[kSourceToolCount] = {
    {{3, 3, 3}},       {{4, 4, 4}},       {{5, 6, kKeep}},   {{7, 8, kKeep}}, {{1, 1, 1}},
    {{9, 9, 9}},       {{10, 11, kKeep}}, {{12, 13, kKeep}}, {{14, 14, 14}},  {{32, 33, 34}},
    {{20, 21, kKeep}}, {{38, 38, 38}},    {{39, 39, 39}},    {{54, 54, 54}},  {{55, 55, 55}}};
constexpr int kHiddenCursor = -1;
constexpr int kSelectAddCursor = 1;
constexpr int kSelectSubCursor = 2;

std::size_t IndexOf(std::u16string_view name) {
  for (std::size_t i = 0; i < kSourceToolCount; ++i)
    if (name == kSourceToolNames[i]) return i;
  return kSourceToolCount;
}

Ferrux::CFerruxTool* MakeTool(std::size_t index) {
  switch (index) {
    case 0:
    case 1:
    case 2: {
      auto* zoom = new Ferrux::ICADToolZoomImp();
      zoom->SetMode(index == 2 ? 1 : 0);
      return zoom;
    }
    case 3:
      return new Ferrux::ICADToolHandPanImp();
    case 4:
      return new Ferrux::ICADToolSelectImp();
    case 5:
    case 8:
      return new Ferrux::ICADToolPointImp();
    case 6:
    case 7:
      return new Ferrux::ICADToolLineImp();
    case 9:
      return new Ferrux::ICADToolArc3PImp();
    case 10:
      return new Ferrux::ICADToolXLineImp();
    case 11:
    case 12:
      return new Ferrux::ICADToolDrag2PImp();
    case 13:
      return new Ferrux::ICADToolRectangleImp();
    default:
      return new Ferrux::ICADToolHandleDragImp();
  }
}

}  // namespace

ISrcImgFormTools::ISrcImgFormTools(TSourceImageForm* form) : form_(form) {
  registry_ = Fondix::StdRef<Utensa::IToolRegistry>::Adopt(new Utensa::IToolRegistryImp());
  manager_ = Fondix::StdRef<Utensa::IToolManager>::Adopt(new Utensa::IToolManagerImp());
  manager_->SetOwner(this);
}

ISrcImgFormTools::~ISrcImgFormTools() {
  DestroyTools();
  if (manager_) manager_->SetOwner(nullptr);
  manager_.reset();
  registry_.reset();
  DropRememberedRect();
}

void ISrcImgFormTools::DropRememberedRect() {
  if (rectKeeper_) rectKeeper_->DropRememberedRect();
}

bool ISrcImgFormTools::HasRememberedRect() const {
  return rectKeeper_ && rectKeeper_->HasRememberedRect();
}

void ISrcImgFormTools::SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                                      Fondix::StdRef<Utensa::IFriendTool> handleMover,
                                      TGripLookup gripUnderCursor) {
  snapFriend_ = std::move(snap);
  handleMover_ = std::move(handleMover);
  gripUnderCursor_ = std::move(gripUnderCursor);
}

int ISrcImgFormTools::CreateTools() {
  for (std::size_t i = 0; i < kSourceToolCount; ++i) {
    if (tools_[i]) continue;
    Ferrux::CFerruxTool* tool = MakeTool(i);
    tools_[i] = Fondix::StdRef<ITool>::Adopt(tool);
    tool->SetName(kSourceToolNames[i]);
    registry_->RegisterTool(tool, -1);
  }
  manager_->SetToolRegistry(registry_.get());
  for (std::uint32_t i = 0;; ++i) {
    ITool* tool = nullptr;
    if (registry_->GetToolAt(i, &tool) != 0) break;
    const Fondix::StdRef<ITool> held = Fondix::StdRef<ITool>::Adopt(tool);
    const bool bare =
        ToolNamedOneOf(tool, {u"_select", u"_zoomin", u"_zoomout", u"_zoomwindow", u"_pan"});
    if (!bare && snapFriend_) manager_->AttachFriendTool(tool, snapFriend_.get(), 0);
  }
  if (handleMover_) manager_->AttachFriendTool(SelectTool(), handleMover_.get(), 0);
  return Utensa::kOk;
}

int ISrcImgFormTools::DestroyTools() {
  if (!manager_) return Utensa::kOk;
  manager_->SetToolRegistry(nullptr);
  for (auto& tool : tools_) {
    if (!tool) continue;
    registry_->UnregisterTool(tool.get());
    tool.reset();
  }
  snapFriend_.reset();
  handleMover_.reset();
  return Utensa::kOk;
}

ITool* ISrcImgFormTools::Tool(const char16_t* name) const {
  const std::size_t i = name ? IndexOf(name) : kSourceToolCount;
  return i < kSourceToolCount ? tools_[i].get() : nullptr;
}

ITool* ISrcImgFormTools::ActiveTool() const {
  ITool* tool = nullptr;
  if (!manager_ || manager_->GetActiveTool(&tool) != 0) return nullptr;
  // The host's own reference keeps it alive.
  if (tool) tool->Release();
  return tool;
}

bool ISrcImgFormTools::IsActive(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolActive(tool) == 0;
}

bool ISrcImgFormTools::IsSuspended(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolSuspended(tool) == 0;
}

unsigned ISrcImgFormTools::SelectedCount() const {
  unsigned n = 0;
  Dravio::ICADDrawing* drawing = form_ ? form_->Drawing() : nullptr;
  if (!drawing || drawing->GetSelectedCount(&n) != 0) return 0;
  return n;
}

int ISrcImgFormTools::ActivateTool(const char16_t* name, std::uint32_t temporary) {
  DropRememberedRect();
  if (form_) {
    if (snapFriend_) snapFriend_->ResetSnap();
    form_->ClearFeedbackShape();
    form_->InvalidateCommands(false);
  }
  int result = Utensa::kOk;
  if (!name) {
    result = manager_->DeactivateTool();
  } else {
    ITool* found = nullptr;
    result = registry_->FindTool(name, &found);
    if (result == Utensa::kOk && found) {
      const Fondix::StdRef<ITool> tool = Fondix::StdRef<ITool>::Adopt(found);
      const bool navigation =
          ToolNamedOneOf(found, {u"_pan", u"_zoomin", u"_zoomout", u"_zoomwindow"});
      const bool isTemporary = temporary != 0 && navigation;
      const bool onSelection =
          ToolNamedOneOf(found, {u"_select", u"_dragmove", u"_dragcopy", u"_handlemover"});
      if (!isTemporary && !onSelection && SelectedCount() != 0 && form_)
        form_->ExecCommand(srccmd::kEditUnselectAll);
      if (isTemporary) {
        result = Utensa::kOk;
        if (manager_->HasTemporaryTool() == 0) result = manager_->DeactivateTool();
        if (result == Utensa::kOk)
          result = manager_->IsActiveTool(found) != 0 ? manager_->ActivateTool(found, 1)
                                                      : manager_->DeactivateTool();
      } else {
        result = manager_->ActivateTool(found, 0);
      }
    }
  }
  UpdateCursor();
  return result;
}

int ISrcImgFormTools::HandleInputEvent(Utensa::ToolRequestHeader* request) {
  if (!request || request->Size < sizeof(Utensa::ToolRequestHeader)) return Utensa::kBadArgument;
  UpdateCursor();
  if (request->Kind == Utensa::kRequestPress && form_ && IsActive(u"_select")) {
    const TSnapState& snap = form_->SnapState();
    std::uintptr_t entity = 0;
    std::uint32_t vertex = 0;
    if (snap.Count >= 1 && snap.Results[0].Code == kGripSnapCode && gripUnderCursor_ &&
        gripUnderCursor_(&entity, &vertex)) {
      if (auto* drag = dynamic_cast<Ferrux::ICADToolHandleDrag*>(Tool(u"_handlemover")))
        drag->SetHandle(entity, vertex);
      if (handleMover_) handleMover_->ResetSnap();
      ActivateTool(u"_handlemover", 0);
    }
  }
  return manager_->ProcessInputEvent(request);
}

int ISrcImgFormTools::OnToolReset(Utensa::IToolManager* source,
                                  const Utensa::ToolResetRecord* record) {
  if (!source || !record || record->Size < 8) return Utensa::kBadArgument;
  if (record->Code == Utensa::kResetClearReadout)
    return record->Size >= 16 ? Utensa::kOk : Utensa::kBadArgument;
  return record->Code == Utensa::kResetPlain ? Utensa::kOk : Utensa::kNo;
}

int ISrcImgFormTools::OnToolNotify(Utensa::IToolManager* source, ITool* tool,
                                   const ToolNotification* record) {
  if (!source || !tool || !record || record->Size() < 12) return Utensa::kBadArgument;
  switch (record->Code()) {
    case Utensa::kNotifyStep:
      return OnToolStep(tool, record);
    case Utensa::kNotifyFinished:
      return OnToolFinished(tool, record);
    case Utensa::kNotifyProgress:
    case Utensa::kNotifyProgressOther:
      return OnToolProgress(tool, record);
    case Utensa::kNotifyDone:
      ActivateTool(nullptr, 0);
      if (manager_->HasNoActiveTool() == 1) return ActivateTool(u"_select", 0);
      return Utensa::kBadArgument;
    default:
      return Utensa::kNo;
  }
}

int ISrcImgFormTools::OnToolStep(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyStep)
    return Utensa::kBadArgument;
  UpdateCursor();
  std::uint32_t step = 0;
  if (const int r = tool->GetStep(&step); r != 0) return r;
  if (ToolNamedOneOf(tool, {u"_select", u"_zoomwindow"})) DropRememberedRect();
  if (ToolNamedOneOf(tool, {u"_dragmove", u"_dragcopy"}) && form_) {
    form_->ClearFeedbackShape();
    form_->RepaintView();
  }
  return Utensa::kOk;
}

int ISrcImgFormTools::OnDrawRequest(Utensa::IToolManager* source, ITool* tool,
                                    const Utensa::ToolDrawRequest* request) {
  if (!source || !tool || !request || request->Size() < 12) return Utensa::kBadArgument;
  switch (request->Kind()) {
    case Utensa::kDrawNone:
    case 1:
      return Utensa::kOk;
    case Utensa::kDrawSelRect:
    case Utensa::kDrawLine:
    case Utensa::kDrawRect:
    case Utensa::kDrawArc3P:
    case Utensa::kDrawPan:
    case Utensa::kDrawGrip:
    case Utensa::kDrawXLine:
    case Utensa::kDrawXform2P:
      return painter_ ? painter_(tool, *request) : Utensa::kOk;
    default:
      return Utensa::kNo;
  }
}

int ISrcImgFormTools::QueryView(Utensa::IToolManager* source, ITool* tool,
                                Utensa::ToolViewQuery* query) {
  if (!source || !tool || !query || query->Size < 8) return Utensa::kBadArgument;
  if (query->Kind != Utensa::kViewQueryTolerance) return Utensa::kNotImplemented;
  if (query->Size < sizeof(Utensa::ToolViewQuery)) return Utensa::kWrongState;
  const double s = ToolViewScale(form_);
  const double px =
      ToolNamedOneOf(tool, {u"_dragmove", u"_dragcopy"}) ? kDragAperturePx : kPickAperturePx;
  query->ToleranceX = px / s;
  query->ToleranceY = px / s;
  query->Third = 0;
  return Utensa::kOk;
}

int ISrcImgFormTools::GetToolManager(Utensa::IToolManager** out) {
  if (!out) return Utensa::kBadArgument;
  *out = manager_.get();
  if (*out) (*out)->AddRef();
  return Utensa::kOk;
}

int ISrcImgFormTools::QueryOwnerFlag(std::uint32_t* out) {
  if (out) *out = 1;
  return Utensa::kOk;
}

int ISrcImgFormTools::CursorOf(ITool* tool) const {
  if (!tool) return 0;
  const std::size_t i = IndexOf(tool->GetName());
  if (i >= kSourceToolCount) return cursor_;
  if (tool->GetName() == u"_select") {
    const TSnapState* snap = form_ ? &form_->SnapState() : nullptr;
    if (snap && snap->Count >= 1 && snap->Results[0].Code == kGripSnapCode) return kHiddenCursor;
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier ? kSelectSubCursor
                                                                         : kSelectAddCursor;
  }
  std::uint32_t step = 0;
  tool->GetStep(&step);
  const int c = step < 3 ? kCursors[i].steps[step] : kKeep;
  return c == kKeep ? cursor_ : c;
}

void ISrcImgFormTools::UpdateCursor() {
  ITool* tool = nullptr;
  if (!manager_ || manager_->GetActiveTool(&tool) != 0) return;
  const Fondix::StdRef<ITool> held = Fondix::StdRef<ITool>::Adopt(tool);
  const int next = tool ? CursorOf(tool) : 0;
  if (next == cursor_) return;
  cursor_ = next;
  TScrollPaintBox* box = form_ ? form_->PaintBox() : nullptr;
  if (!box) return;
  box->viewport()->setCursor(next == kHiddenCursor ? QCursor(Qt::BlankCursor)
                                                   : ProgramCursor(next));
}

// ---- progress ---------------------------------------------------------------

int ISrcImgFormTools::OnToolProgress(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12) return Utensa::kBadArgument;
  if (tool->GetName() == u"_pan") return OnPanProgress(*record);
  if (tool->GetName() == u"_select") return OnSelectProgress(*record);
  if (ToolNamedOneOf(tool, {u"_zoomin", u"_zoomout", u"_zoomwindow"})) return Utensa::kNo;
  return Utensa::kOk;
}

int ISrcImgFormTools::OnPanProgress(const ToolNotification& record) {
  auto* pan = dynamic_cast<Ferrux::ICADToolHandPan*>(Tool(u"_pan"));
  if (!pan || !form_) return Utensa::kOk;
  return ToolPanProgress(*form_, *pan, record, form_->ImageDisplayList() != nullptr);
}

void ISrcImgFormTools::RefreshSelection() {
  if (form_->ImageDisplayList()) form_->ReloadDrawing(false);
  form_->RepaintView();
  form_->HandleSelectionChange();
}

int ISrcImgFormTools::OnSelectProgress(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) == 0) return Utensa::kNo;
  // The colour phase starts again with the next rectangle.
  DropRememberedRect();
  if (!form_) return Utensa::kNo;
  return ToolPickSelect(*form_, *this, record, [this] { RefreshSelection(); });
}

// ---- finished tools ---------------------------------------------------------

int ISrcImgFormTools::OnToolFinished(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyFinished)
    return Utensa::kBadArgument;
  int result = Utensa::kNo;
  if (tool->GetName() == u"_select")
    result = OnSelectToolDone(*record);
  else if (ToolNamedOneOf(tool, {u"_zoomin", u"_zoomout", u"_zoomwindow"}))
    result = OnZoomWindowToolDone(tool, *record);
  else if (commit_ && IndexOf(tool->GetName()) < kSourceToolCount)
    result = commit_(tool, *record);
  if (form_) form_->InvalidateCommands(false);
  return result;
}

int ISrcImgFormTools::OnSelectToolDone(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) != 0) return Utensa::kNo;
  // The colour phase starts again with the next rectangle.
  DropRememberedRect();
  if (!form_) return Utensa::kNo;
  return ToolWindowSelect(*form_, record, [this] { RefreshSelection(); });
}

int ISrcImgFormTools::OnZoomWindowToolDone(ITool* tool, const ToolNotification& record) {
  return form_ ? ToolZoomDone(*form_, *tool, record) : Utensa::kOk;
}

}  // namespace velumo
