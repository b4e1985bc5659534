/*
 * Runs the tools of one image window through a tool manager and a registry that it creates and
 * owns. Input enters at HandleInputEvent and goes to the manager, which calls back here for
 * notifications, drawing and view queries; those are checked, sorted by kind and passed to the
 * virtual handlers or to the shared pan, select and zoom helpers. Switching by name goes through
 * ActivateTool, which also clears the old feedback and brings the cursor up to date. Friend tools
 * must be set before CreateTools, because it attaches them, and ShutDown takes everything down in
 * the reverse direction.
 */
#include "velumo/imagewin/image_form_tools.h"

#include <QGuiApplication>

#include "dravio/model/drawing.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/ferrux/view_tools.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/imagewin/drawing_image_form.h"
#include "velumo/imagewin/image_tool_parts.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/source_feedback.h"

namespace velumo {

using Utensa::ITool;
using Utensa::ToolNotification;

IImageFormTools::IImageFormTools(TDrawingImageForm* form, std::size_t toolCount)
    : form_(form), tools_(toolCount) {
  registry_ = Fondix::StdRef<Utensa::IToolRegistry>::Adopt(new Utensa::IToolRegistryImp());
  manager_ = Fondix::StdRef<Utensa::IToolManager>::Adopt(new Utensa::IToolManagerImp());
  // The manager reports to this object by plain pointer; ShutDown clears it again, because a
  // reference handed out by GetToolManager can keep the manager alive longer than the host.
  manager_->SetOwner(this);
}

IImageFormTools::~IImageFormTools() {
  ShutDown();
}

// Tools go first, while the manager and registry they are entered in still exist. A second run, as
// when the destructor follows a derived host's own call, finds no manager, so DestroyTools returns
// at once and the resets do nothing.
void IImageFormTools::ShutDown() {
  DestroyTools();
  if (manager_) manager_->SetOwner(nullptr);
  manager_.reset();
  registry_.reset();
  DropRememberedRect();
}

void IImageFormTools::SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                                     Fondix::StdRef<Utensa::IFriendTool> handleMover,
                                     TGripLookup gripUnderCursor) {
  snapFriend_ = std::move(snap);
  handleMover_ = std::move(handleMover);
  gripUnderCursor_ = std::move(gripUnderCursor);
}

void IImageFormTools::ResetFriendTools() {
  if (snapFriend_) snapFriend_->ResetSnap();
  if (handleMover_) handleMover_->ResetSnap();
}

// The keeper is borrowed, and ShutDown reaches it here even from the destructor, so it must
// outlive the host or be unset with SetRectKeeper(nullptr) first.
void IImageFormTools::DropRememberedRect() {
  if (rectKeeper_) rectKeeper_->DropRememberedRect();
}

bool IImageFormTools::HasRememberedRect() const {
  return rectKeeper_ && rectKeeper_->HasRememberedRect();
}

int IImageFormTools::CreateTools() {
  for (std::size_t i = 0; i < tools_.size(); ++i) {
    // A filled slot is skipped, so a repeated call makes just the tools that are lacking.
    if (tools_[i]) continue;
    Ferrux::CFerruxTool* tool = MakeTool(i);
    // The slot takes over the new tool's first reference, which keeps the raw pointer valid for
    // the set-up below.
    tools_[i] = Fondix::StdRef<ITool>::Adopt(tool);
    tool->SetName(ToolName(i));
    registry_->RegisterTool(tool, -1);
    SetUpRegisteredTool(i, tool);
  }
  manager_->SetToolRegistry(registry_.get());
  // Snapping goes with every tool that places points, the grip finder with
  // the selection only.
  for (std::uint32_t i = 0;; ++i) {
    ITool* tool = nullptr;
    // A nonzero result marks the end of the registry. Each tool comes with a reference of its own,
    // which `held` gives back at the end of the round.
    if (registry_->GetToolAt(i, &tool) != 0) break;
    const Fondix::StdRef<ITool> held = Fondix::StdRef<ITool>::Adopt(tool);
    const bool bare =
        ToolNamedOneOf(tool, {u"_select", u"_zoomin", u"_zoomout", u"_zoomwindow", u"_pan"});
    if (!bare && snapFriend_) manager_->AttachFriendTool(tool, snapFriend_.get(), 0);
  }
  if (handleMover_) manager_->AttachFriendTool(Tool(u"_select"), handleMover_.get(), 0);
  return Utensa::kOk;
}

// The manager lets go of the registry before the tools leave it, so it cannot look up a tool that
// is half removed. The friend tools are dropped too: SetFriendTools has to be called again before
// another CreateTools, or the new tools get none.
int IImageFormTools::DestroyTools() {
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

std::size_t IImageFormTools::ToolIndex(std::u16string_view name) const {
  for (std::size_t i = 0; i < tools_.size(); ++i)
    if (name == ToolName(i)) return i;
  // The tool count stands for "not found"; callers compare against it before indexing.
  return tools_.size();
}

ITool* IImageFormTools::Tool(const char16_t* name) const {
  // A null name takes the same way as an unknown one and gives null.
  const std::size_t i = name ? ToolIndex(name) : tools_.size();
  return i < tools_.size() ? tools_[i].get() : nullptr;
}

ITool* IImageFormTools::ActiveTool() const {
  ITool* tool = nullptr;
  // GetActiveTool adds a reference that is given back here, so the caller gets a borrowed pointer
  // and must not release it.
  if (!manager_ || manager_->GetActiveTool(&tool) != 0) return nullptr;
  // The host's own reference keeps it alive.
  if (tool) tool->Release();
  return tool;
}

bool IImageFormTools::IsActive(const char16_t* name) const {
  ITool* tool = Tool(name);
  // The manager answers yes with 0, as a status code, not as a bool.
  return tool && manager_ && manager_->IsToolActive(tool) == 0;
}

bool IImageFormTools::IsSuspended(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolSuspended(tool) == 0;
}

unsigned IImageFormTools::SelectedCount() const {
  unsigned n = 0;
  Dravio::ICADDrawing* drawing = form_ ? form_->Drawing() : nullptr;
  if (!drawing || drawing->GetSelectedCount(&n) != 0) return 0;
  return n;
}

// ---- activation and input ---------------------------------------------------

namespace {

// The size is tested before the cast, since a shorter request has no Buttons field to read. The
// comparison is exact: left held together with another button does not count.
bool LeftButton(const Utensa::ToolRequestHeader& request) {
  return request.Size >= sizeof(Utensa::MouseToolRequest) &&
         reinterpret_cast<const Utensa::MouseToolRequest&>(request).Buttons == Utensa::kButtonLeft;
}

}  // namespace

// A null name ends the active tool. An unknown name activates nothing and returns the registry's
// result, yet the remembered rectangle and the tool view have been cleared by then.
int IImageFormTools::ActivateTool(const char16_t* name, std::uint32_t temporary) {
  DropRememberedRect();
  if (form_) {
    ClearToolView();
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
      // The temporary flag counts for these four view tools alone; for any other name it is
      // ignored and the switch is a lasting one.
      const bool isTemporary =
          temporary != 0 &&
          ToolNamedOneOf(found, {u"_pan", u"_zoomin", u"_zoomout", u"_zoomwindow"});
      // A temporary view tool leaves the selection for the tool it interrupts. A lasting switch
      // unselects first, unless the derived host says the tool keeps the selection.
      if (!isTemporary && !KeepsSelection(found) && SelectedCount() != 0 && form_) UnselectAll();
      if (isTemporary) {
        // One view tool at a time over the user's tool; asking again for
        // the running one ends it.
        if (manager_->HasSuspendedTool() == 0) result = manager_->DeactivateTool();
        if (result == Utensa::kOk)
          result = manager_->IsToolActive(found) != 0 ? manager_->Activate(found, 1)
                                                      : manager_->DeactivateTool();
      } else {
        result = manager_->Activate(found, 0);
      }
    }
  }
  // Runs after a failed switch as well, and receives the name asked for, so an override cannot
  // take it as proof that the tool is active.
  AfterToolSwitch(name);
  UpdateCursor();
  return result;
}

int IImageFormTools::HandleInputEvent(Utensa::ToolRequestHeader* request) {
  if (!request || request->Size < sizeof(Utensa::ToolRequestHeader)) return Utensa::kBadArgument;
  UpdateCursor();
  // A press of the left button on a grip of the selection drags it,
  // starting with this press; the right button opens the popup menu.
  if (request->Kind == Utensa::kRequestPress && LeftButton(*request) && form_ &&
      IsActive(u"_select")) {
    const TSnapState& snap = form_->SnapState();
    std::uintptr_t entity = 0;
    std::uint32_t vertex = 0;
    // Count is tested before Results[0] is read, and the lookup comes last because it fills in the
    // entity and grip used below.
    if (snap.Count >= 1 && snap.Results[0].Code == kGripSnapCode && gripUnderCursor_ &&
        gripUnderCursor_(&entity, &vertex)) {
      // The grip is handed over before the activation, so the drag tool knows what it moves when
      // it starts.
      if (auto* drag = dynamic_cast<Ferrux::ICADToolHandleDrag*>(Tool(u"_handlemover")))
        drag->SetHandle(entity, vertex);
      if (handleMover_) handleMover_->ResetSnap();
      ActivateTool(u"_handlemover", 0);
    }
  }
  // The same request goes on to whichever tool is active now; after the switch above, the press
  // that hit the grip is therefore the drag tool's first input.
  return manager_->ProcessInputEvent(request);
}

int IImageFormTools::OnToolReset(Utensa::IToolManager* source,
                                 const Utensa::ToolResetRecord* record) {
  if (!source || !record || record->Size < 8) return Utensa::kBadArgument;
  // Only the record's first 8 bytes are vouched for here; ClearLiveReadout tests the full size
  // itself.
  if (record->Code == Utensa::kResetClearReadout) return ClearLiveReadout(record);
  return record->Code == Utensa::kResetPlain ? Utensa::kOk : Utensa::kNo;
}

int IImageFormTools::ClearLiveReadout(const Utensa::ToolResetRecord* record) {
  if (!record || record->Size < sizeof(Utensa::ToolResetRecord) ||
      record->Code != Utensa::kResetClearReadout)
    return Utensa::kBadArgument;
  return Utensa::kOk;
}

int IImageFormTools::OnToolNotify(Utensa::IToolManager* source, ITool* tool,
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
      // No tool left active: back to the selection.
      if (manager_->HasActiveTool() == 1) return ActivateTool(u"_select", 0);
      return Utensa::kBadArgument;
    default:
      return Utensa::kNo;
  }
}

int IImageFormTools::OnDrawRequest(Utensa::IToolManager* source, ITool* tool,
                                   const Utensa::ToolDrawRequest* request) {
  if (!source || !tool || !request || request->Size() < 12) return Utensa::kBadArgument;
  switch (DrawAnswer(request->Kind())) {
    case TDrawAnswer::kIgnore:
      return Utensa::kOk;
    case TDrawAnswer::kPaint:
      // Without a painter the request counts as answered; kNo is kept for kinds the window does
      // not know.
      return painter_ ? painter_(tool, *request) : Utensa::kOk;
    case TDrawAnswer::kUnknown:
      break;
  }
  return Utensa::kNo;
}

int IImageFormTools::QueryView(Utensa::IToolManager* source, ITool* tool,
                               Utensa::ToolViewQuery* query) {
  if (!source || !tool || !query || query->Size < 8) return Utensa::kBadArgument;
  // The kind is read once 8 bytes are certain, and the full size is tested before the tolerance
  // fields are written.
  if (query->Kind != Utensa::kViewQueryTolerance) return Utensa::kNotImplemented;
  if (query->Size < sizeof(Utensa::ToolViewQuery)) return Utensa::kWrongState;
  const double s = ToolViewScale(form_);
  const double px = IsDragTool(tool) ? kDragAperturePx : kPickAperturePx;
  // The aperture is fixed in screen pixels, so its size in the drawing shrinks as the view is
  // enlarged: at a scale of 4, an aperture of 8 pixels would give a tolerance of 2.
  query->ToleranceX = px / s;
  query->ToleranceY = px / s;
  query->Third = 0;
  return Utensa::kOk;
}

int IImageFormTools::GetToolManager(Utensa::IToolManager** out) {
  if (!out) return Utensa::kBadArgument;
  *out = manager_.get();
  // The caller owns this added reference and must release it. After ShutDown the result is null,
  // still with kOk.
  if (*out) (*out)->AddRef();
  return Utensa::kOk;
}

int IImageFormTools::QueryOwnerFlag(std::uint32_t* out) {
  if (out) *out = 1;
  return Utensa::kOk;
}

// ---- cursor -----------------------------------------------------------------

int IImageFormTools::CursorOf(ITool* tool) const {
  const std::size_t i = ToolIndex(tool->GetName());
  // A tool that is not one of the window's own leaves the cursor as it is.
  if (i >= tools_.size()) return cursor_;
  // The selection's cursor depends on the snap state and the Shift key rather than on a step,
  // which is why it has to be worked out anew on each input event.
  if (tool->GetName() == u"_select") {
    const TSnapState* snap = form_ ? &form_->SnapState() : nullptr;
    if (snap && snap->Count >= 1 && snap->Results[0].Code == kGripSnapCode) return kHiddenCursor;
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier ? kSelectSubCursor
                                                                         : kSelectAddCursor;
  }
  std::uint32_t step = 0;
  tool->GetStep(&step);
  const int c = StepCursor(i, step);
  return c == kKeepCursor ? cursor_ : c;
}

void IImageFormTools::UpdateCursor() {
  ITool* tool = nullptr;
  if (!manager_ || manager_->GetActiveTool(&tool) != 0) return;
  const Fondix::StdRef<ITool> held = Fondix::StdRef<ITool>::Adopt(tool);
  const int next = tool ? CursorOf(tool) : 0;
  if (next == cursor_) return;
  // The number is stored before the paint box is looked for, so CursorNumber is right even in a
  // window without one.
  cursor_ = next;
  TScrollPaintBox* box = form_ ? form_->PaintBox() : nullptr;
  if (!box) return;
  box->viewport()->setCursor(next == kHiddenCursor ? QCursor(Qt::BlankCursor)
                                                   : ProgramCursor(next));
}

// ---- steps, progress and finished tools -------------------------------------

int IImageFormTools::OnToolStep(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyStep)
    return Utensa::kBadArgument;
  // The cursor follows first, so it is up to date even when the step cannot be read and OnStep is
  // not reached.
  UpdateCursor();
  std::uint32_t step = 0;
  if (const int r = tool->GetStep(&step); r != 0) return r;
  return OnStep(tool, step);
}

int IImageFormTools::OnPanToolProgress(const ToolNotification& record) {
  auto* pan = dynamic_cast<Ferrux::ICADToolHandPan*>(Tool(u"_pan"));
  if (!pan || !form_) return Utensa::kOk;
  return ToolPanProgress(*form_, *pan, record, form_->ImageDisplayList() != nullptr);
}

// Uses form_ untested: callers must have made sure there is a window, as PickSelect and
// OnSelectToolDone do before passing it on.
void IImageFormTools::RefreshSelection() {
  if (form_->ImageDisplayList()) form_->ShowSelectionChange();
  form_->RepaintView();
  form_->HandleSelectionChange();
}

int IImageFormTools::PickSelect(const ToolNotification& record) {
  // The colour phase starts again with the next rectangle.
  DropRememberedRect();
  if (!form_) return Utensa::kNo;
  return ToolPickSelect(*form_, *this, record, [this] { RefreshSelection(); });
}

int IImageFormTools::OnSelectToolDone(const ToolNotification& record) {
  // A set flag means a single pick, which PickSelect handles; declining it here keeps a pick from
  // being treated as a window as well.
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) != 0) return Utensa::kNo;
  // The colour phase starts again with the next rectangle.
  DropRememberedRect();
  if (!form_) return Utensa::kNo;
  return SelectInWindow(record);
}

int IImageFormTools::SelectInWindow(const ToolNotification& record) {
  return ToolWindowSelect(*form_, record, [this] { RefreshSelection(); });
}

int IImageFormTools::OnZoomWindowToolDone(ITool* tool, const ToolNotification& record) {
  return form_ && tool ? ToolZoomDone(*form_, *tool, record) : Utensa::kOk;
}

}  // namespace velumo
