#include "velumo/rctfdimg/rctfd_tool_host.h"

#include <QGuiApplication>
#include <cmath>
#include <string_view>

#include "dravio/model/drawing.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/ferrux/text_tool.h"
#include "platform/ferrux/view_tools.h"
#include "platform/pixara/zoomer.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/image_tool_parts.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/source_feedback.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {
namespace {

using Utensa::ITool;
using Utensa::ToolNotification;
using Utensa::ToolPoint;

constexpr std::size_t kPoint[4] = {12, 108, 204, 300};
constexpr int kSelectAddCursor = 1;
constexpr int kSelectSubCursor = 2;
// Secondary lists of the display list that previews may fill.
constexpr std::uint32_t kSecondaryLists = 7;

const TRctfdToolRow* RowOf(const ITool* tool) {
  const std::size_t i = tool ? RctfdToolIndex(tool->GetName()) : kRctfdToolCount;
  return i < kRctfdToolCount ? &kRctfdTools[i] : nullptr;
}

}  // namespace

IRctfdImgFormTools::IRctfdImgFormTools(TRectifiedImageForm* form) : form_(form) {
  registry_ = Fondix::StdRef<Utensa::IToolRegistry>::Adopt(new Utensa::IToolRegistryImp());
  manager_ = Fondix::StdRef<Utensa::IToolManager>::Adopt(new Utensa::IToolManagerImp());
  manager_->SetOwner(this);
}

IRctfdImgFormTools::~IRctfdImgFormTools() {
  DestroyTools();
  if (manager_) manager_->SetOwner(nullptr);
  manager_.reset();
  registry_.reset();
  DropRememberedRect();
}

void IRctfdImgFormTools::SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                                        Fondix::StdRef<Utensa::IFriendTool> handleMover,
                                        TGripLookup gripUnderCursor) {
  snapFriend_ = std::move(snap);
  handleMover_ = std::move(handleMover);
  gripUnderCursor_ = std::move(gripUnderCursor);
}

void IRctfdImgFormTools::ResetFriendTools() {
  if (snapFriend_) snapFriend_->ResetSnap();
  if (handleMover_) handleMover_->ResetSnap();
}

void IRctfdImgFormTools::DropRememberedRect() {
  if (rectKeeper_) rectKeeper_->DropRememberedRect();
}

bool IRctfdImgFormTools::HasRememberedRect() const {
  return rectKeeper_ && rectKeeper_->HasRememberedRect();
}

void IRctfdImgFormTools::SetCommitHandler(const char16_t* name, TCommitHandler handler) {
  const std::size_t i = name ? RctfdToolIndex(name) : kRctfdToolCount;
  if (i < kRctfdToolCount) commits_[i] = std::move(handler);
}

bool IRctfdImgFormTools::HasCommitHandler(const char16_t* name) const {
  const std::size_t i = name ? RctfdToolIndex(name) : kRctfdToolCount;
  return i < kRctfdToolCount && commits_[i] != nullptr;
}

int IRctfdImgFormTools::CreateTools() {
  const QString text = GetMsg(msg::m5500);
  const std::u16string defaultText(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
  for (std::size_t i = 0; i < kRctfdToolCount; ++i) {
    if (tools_[i]) continue;
    Ferrux::CFerruxTool* tool = MakeRctfdTool(i);
    tools_[i] = Fondix::StdRef<ITool>::Adopt(tool);
    tool->SetName(kRctfdTools[i].name);
    registry_->RegisterTool(tool, -1);
    SetUpRegisteredRctfdTool(i, tool, defaultText.c_str());
  }
  manager_->SetToolRegistry(registry_.get());
  // Snapping goes with every tool that places points, the grip finder with
  // the selection only.
  for (std::uint32_t i = 0;; ++i) {
    ITool* tool = nullptr;
    if (registry_->GetToolAt(i, &tool) != 0) break;
    const Fondix::StdRef<ITool> held = Fondix::StdRef<ITool>::Adopt(tool);
    const bool bare = tool == Tool(u"_select") || IsRctfdViewTool(tool->GetName());
    if (!bare && snapFriend_) manager_->AttachFriendTool(tool, snapFriend_.get(), 0);
  }
  if (handleMover_) manager_->AttachFriendTool(Tool(u"_select"), handleMover_.get(), 0);
  return Utensa::kOk;
}

int IRctfdImgFormTools::DestroyTools() {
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

ITool* IRctfdImgFormTools::Tool(const char16_t* name) const {
  const std::size_t i = name ? RctfdToolIndex(name) : kRctfdToolCount;
  return i < kRctfdToolCount ? tools_[i].get() : nullptr;
}

ITool* IRctfdImgFormTools::ActiveTool() const {
  ITool* tool = nullptr;
  if (!manager_ || manager_->GetActiveTool(&tool) != 0) return nullptr;
  // The host's own reference keeps it alive.
  if (tool) tool->Release();
  return tool;
}

bool IRctfdImgFormTools::IsActive(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolActive(tool) == 0;
}

bool IRctfdImgFormTools::IsSuspended(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolSuspended(tool) == 0;
}

unsigned IRctfdImgFormTools::SelectedCount() const {
  unsigned n = 0;
  Dravio::ICADDrawing* drawing = form_ ? form_->Drawing() : nullptr;
  if (!drawing || drawing->GetSelectedCount(&n) != 0) return 0;
  return n;
}

void IRctfdImgFormTools::ShowReadout(const ToolPoint* a, const ToolPoint* b, bool box) {
  if (!form_) return;
  if (!a || !b) return form_->ShowMoreCoordsInfo(nullptr, nullptr, false);
  const Kartex::T_POINT3D pa{a->SpaceX, a->SpaceY, a->SpaceZ};
  const Kartex::T_POINT3D pb{b->SpaceX, b->SpaceY, b->SpaceZ};
  form_->ShowMoreCoordsInfo(&pa, &pb, box);
}

// ---- activation and input ---------------------------------------------------

int IRctfdImgFormTools::ActivateTool(const char16_t* name, std::uint32_t temporary) {
  ClearReadout();
  DropRememberedRect();
  if (form_) {
    form_->ClearFeedbackShape();
    if (IVelumoDisplayList* list = form_->ImageDisplayList()) {
      Vistra::IDisplayListImp& lists = list->Recorder();
      for (std::uint32_t i = 1; i <= kSecondaryLists; ++i)
        if (lists.HasSecondaryDList(i) == 0 && lists.SelectSecondaryDList(i) == 0) lists.Clear();
      lists.SelectPrimaryDList();
    }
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
      const TRctfdToolRow* row = RowOf(found);
      const bool isTemporary = temporary != 0 && IsRctfdViewTool(found->GetName());
      // The window's own unselect, not the command road: the command's
      // enabled state may be stale until the next idle pass.
      if (!isTemporary && !(row && row->keepsSelection) && SelectedCount() != 0 && form_)
        form_->DoCmd_UnselectAll();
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
  if (rasterSelPresent_) {
    // A view tool run over a raster tool keeps its selection too: a zoom
    // in the middle of a paste does not lose the pasted raster.
    bool keep = name && std::u16string_view(name) == u"_rpaste";
    for (const char16_t* raster : {u"_rlazosel", u"_rrectsel", u"_rpaste"})
      keep = keep || IsActive(raster) || IsSuspended(raster);
    if (!keep) {
      rasterSelPresent_ = false;
      if (form_) form_->RepaintView();
    }
  }
  UpdateCursor();
  return result;
}

int IRctfdImgFormTools::HandleInputEvent(Utensa::ToolRequestHeader* request) {
  if (!request || request->Size < sizeof(Utensa::ToolRequestHeader)) return Utensa::kBadArgument;
  UpdateCursor();
  // A press on a grip of the selection drags it, starting with this press.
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

int IRctfdImgFormTools::OnToolReset(Utensa::IToolManager* source,
                                    const Utensa::ToolResetRecord* record) {
  if (!source || !record || record->Size < 8) return Utensa::kBadArgument;
  if (record->Code == Utensa::kResetClearReadout) return ClearLiveReadout(record);
  return record->Code == Utensa::kResetPlain ? Utensa::kOk : Utensa::kNo;
}

int IRctfdImgFormTools::ClearLiveReadout(const Utensa::ToolResetRecord* record) {
  if (!record || record->Size < sizeof(Utensa::ToolResetRecord) ||
      record->Code != Utensa::kResetClearReadout)
    return Utensa::kBadArgument;
  ClearReadout();
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnToolNotify(Utensa::IToolManager* source, ITool* tool,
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
      if (manager_->HasActiveTool() == 1) return ActivateTool(u"_select", 0);
      return Utensa::kBadArgument;
    default:
      return Utensa::kNo;
  }
}

int IRctfdImgFormTools::OnDrawRequest(Utensa::IToolManager* source, ITool* tool,
                                      const Utensa::ToolDrawRequest* request) {
  if (!source || !tool || !request || request->Size() < 12) return Utensa::kBadArgument;
  switch (request->Kind()) {
    case Utensa::kDrawNone:
    case 1:
    case Utensa::kDrawNothing:
      return Utensa::kOk;
    case Utensa::kDrawSelRect:
    case Utensa::kDrawLine:
    case Utensa::kDrawRect:
    case Utensa::kDrawColorRect:
    case Utensa::kDrawCircleCR:
    case Utensa::kDrawCircle3P:
    case Utensa::kDrawArc3P:
    case Utensa::kDrawText:
    case Utensa::kDrawPan:
    case Utensa::kDrawXform2P:
    case Utensa::kDrawRotate:
    case Utensa::kDrawScale:
    case Utensa::kDrawXform4P:
    case Utensa::kDrawGrip:
    case Utensa::kDrawSpline:
    case Utensa::kDrawXLine:
      return painter_ ? painter_(tool, *request) : Utensa::kOk;
    default:
      return Utensa::kNo;
  }
}

int IRctfdImgFormTools::QueryView(Utensa::IToolManager* source, ITool* tool,
                                  Utensa::ToolViewQuery* query) {
  if (!source || !tool || !query || query->Size < 8) return Utensa::kBadArgument;
  if (query->Kind != Utensa::kViewQueryTolerance) return Utensa::kNotImplemented;
  if (query->Size < sizeof(Utensa::ToolViewQuery)) return Utensa::kWrongState;
  const double s = ToolViewScale(form_);
  const bool drag =
      tool == Tool(u"_dragmove") || tool == Tool(u"_dragcopy") || tool == Tool(u"_stretch");
  const double px = drag ? kDragAperturePx : kPickAperturePx;
  query->ToleranceX = px / s;
  query->ToleranceY = px / s;
  query->Third = 0.0 / s;
  return Utensa::kOk;
}

int IRctfdImgFormTools::GetToolManager(Utensa::IToolManager** out) {
  if (!out) return Utensa::kBadArgument;
  *out = manager_.get();
  if (*out) (*out)->AddRef();
  return Utensa::kOk;
}

int IRctfdImgFormTools::QueryOwnerFlag(std::uint32_t* out) {
  if (out) *out = 1;
  return Utensa::kOk;
}

// ---- cursor -----------------------------------------------------------------

int IRctfdImgFormTools::CursorOf(ITool* tool) const {
  const std::size_t i = RctfdToolIndex(tool->GetName());
  if (i >= kRctfdToolCount) return cursor_;
  if (tool->GetName() == u"_select") {
    const TSnapState* snap = form_ ? &form_->SnapState() : nullptr;
    if (snap && snap->Count >= 1 && snap->Results[0].Code == kGripSnapCode) return kHiddenCursor;
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier ? kSelectSubCursor
                                                                         : kSelectAddCursor;
  }
  std::uint32_t step = 0;
  tool->GetStep(&step);
  const int c = RctfdToolCursor(i, step);
  return c == kKeepCursor ? cursor_ : c;
}

void IRctfdImgFormTools::UpdateCursor() {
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

// ---- steps and progress -----------------------------------------------------

int IRctfdImgFormTools::OnToolStep(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyStep)
    return Utensa::kBadArgument;
  UpdateCursor();
  std::uint32_t step = 0;
  if (const int r = tool->GetStep(&step); r != 0) return r;
  if (ToolNamedOneOf(tool, {u"_select", u"_zoomwindow", u"_stretch"})) DropRememberedRect();
  const TRctfdToolRow* row = RowOf(tool);
  if (!row) return Utensa::kOk;
  const bool clear =
      row->clearSteps == kClearAtEveryStep || (step < 32 && (row->clearSteps >> step & 1u) != 0);
  if (clear) ClearReadout();
  if (row->clearsShapeOnStep && form_) {
    form_->ClearFeedbackShape();
    form_->RepaintView();
  }
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnToolProgress(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 ||
      (record->Code() != Utensa::kNotifyProgress && record->Code() != Utensa::kNotifyProgressOther))
    return Utensa::kBadArgument;
  const TRctfdToolRow* row = RowOf(tool);
  if (!row) return Utensa::kNo;
  std::uint32_t step = 0;
  tool->GetStep(&step);
  auto show = [this, record](std::size_t first, bool box) {
    const ToolPoint a = record->PointAt(first), b = record->PointAt(first + 96);
    ShowReadout(&a, &b, box);
    return Utensa::kOk;
  };
  switch (row->progress) {
    case TRctfdProgress::kNoHandler:
      return Utensa::kNo;
    case TRctfdProgress::kFull:
      return show(kPoint[0], false);
    case TRctfdProgress::kBox:
      return show(kPoint[0], true);
    case TRctfdProgress::kFullAtStep1:
      return step == 1 ? show(kPoint[0], false) : Utensa::kOk;
    case TRctfdProgress::kAlign:
      if (step == 1) return show(kPoint[0], false);
      return step == 3 ? show(kPoint[2], false) : Utensa::kOk;
    case TRctfdProgress::kText: {
      // A progress record reports the pair the finished one does not.
      const std::uint32_t options =
          record->Read<std::uint32_t>(Ferrux::ICADToolTextImp::kOptionsAt);
      const auto& pair = options & Ferrux::ICADToolTextImp::kOptionOnePoint
                             ? Ferrux::ICADToolTextImp::kPairA
                             : Ferrux::ICADToolTextImp::kPairB;
      const ToolPoint a = record->PointAt(pair[0]), b = record->PointAt(pair[1]);
      ShowReadout(&a, &b, false);
      return Utensa::kOk;
    }
    case TRctfdProgress::kSelect:
      return OnSelectToolProgress(*record);
    case TRctfdProgress::kPan:
      return OnPanToolProgress(*record);
    case TRctfdProgress::kRepaint:
    case TRctfdProgress::kStroke:
      if (rasterProgress_) return rasterProgress_(tool, *record);
      if (form_) form_->RepaintView();
      return Utensa::kOk;
    case TRctfdProgress::kNone:
      return Utensa::kOk;
  }
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnPanToolProgress(const ToolNotification& record) {
  auto* pan = dynamic_cast<Ferrux::ICADToolHandPan*>(Tool(u"_pan"));
  if (!pan || !form_) return Utensa::kOk;
  return ToolPanProgress(*form_, *pan, record, form_->ImageDisplayList() != nullptr);
}

void IRctfdImgFormTools::RefreshSelection() {
  if (form_->ImageDisplayList()) form_->ReloadDrawing(false);
  form_->RepaintView();
  form_->HandleSelectionChange();
}

int IRctfdImgFormTools::OnSelectToolProgress(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) == 0) {
    // A window being dragged: its size.
    ITool* select = Tool(u"_select");
    std::uint32_t step = 0;
    if (select) select->GetStep(&step);
    if (step > 0) {
      const ToolPoint a = record.PointAt(kPoint[0]), b = record.PointAt(kPoint[1]);
      ShowReadout(&a, &b, true);
    }
    return Utensa::kOk;
  }
  DropRememberedRect();
  if (!form_) return Utensa::kNo;
  return ToolPickSelect(*form_, *this, record, [this] { RefreshSelection(); });
}

// ---- finished tools ---------------------------------------------------------

int IRctfdImgFormTools::OnToolFinished(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyFinished)
    return Utensa::kBadArgument;
  int result = Utensa::kNo;
  const std::size_t i = RctfdToolIndex(tool->GetName());
  // The tool object decides, not its name alone.
  const bool ours = i < kRctfdToolCount && tools_[i].get() == tool;
  if (ours) {
    if (tool == Tool(u"_select"))
      result = OnSelectToolDone(*record);
    else if (ToolNamedOneOf(tool, {u"_zoomin", u"_zoomout", u"_zoomwindow"}))
      result = OnZoomWindowToolDone(tool, *record);
    else if (tool == Tool(u"_selectcroprect"))
      result = OnCropToolDone(*record);
    else if (commits_[i])
      result = commits_[i](tool, *record);
    // The preview of a transform goes with its figure.
    if (kRctfdTools[i].clearsShapeOnStep && form_) {
      form_->ClearFeedbackShape();
      form_->RepaintView();
    }
  }
  if (form_) form_->InvalidateCommands(false);
  return result;
}

int IRctfdImgFormTools::OnSelectToolDone(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) != 0) return Utensa::kNo;
  DropRememberedRect();
  if (!form_) return Utensa::kNo;
  return ToolWindowSelect(*form_, record, [this] { RefreshSelection(); });
}

int IRctfdImgFormTools::OnZoomWindowToolDone(ITool* tool, const ToolNotification& record) {
  return form_ && tool ? ToolZoomDone(*form_, *tool, record) : Utensa::kOk;
}

int IRctfdImgFormTools::OnCropToolDone(const ToolNotification& record) {
  if (!crop_ || !form_ || !form_->Zoomer()) return Utensa::kNo;
  const ToolPoint a = record.PointAt(kPoint[0]), b = record.PointAt(kPoint[1]);
  // Drawing y runs up, raster rows down.
  const double row1 = form_->Zoomer()->MapWorldY(a.DrawingY);
  const double row2 = form_->Zoomer()->MapWorldY(b.DrawingY);
  crop_(int(std::min(a.DrawingX, b.DrawingX)), int(std::min(row1, row2)),
        int(std::max(a.DrawingX, b.DrawingX)), int(std::max(row1, row2)));
  return Utensa::kOk;
}

}  // namespace velumo
