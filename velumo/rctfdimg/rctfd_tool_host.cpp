#include "velumo/rctfdimg/rctfd_tool_host.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "dravio/model/drawing.h"
#include "dravio/render/entity_selector.h"
#include "platform/ferrux/view_tools.h"
#include "platform/pixara/zoomer.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/app_artwork.h"

namespace velumo {
namespace {

using Utensa::ITool;
using Utensa::ToolNotification;

// Cursor numbers of the tools, in the order of kRctfdToolNames.
constexpr int kToolCursors[kRctfdToolCount] = {3, 4, 5, 7, 1};
// Pick aperture of the tools and pick tolerance of the selection, in
// device pixels.
constexpr double kPickAperturePx = 4.0;
constexpr double kSelectTolerancePx = 3.0;

std::size_t IndexOf(std::u16string_view name) {
  for (std::size_t i = 0; i < kRctfdToolCount; ++i)
    if (name == kRctfdToolNames[i]) return i;
  return kRctfdToolCount;
}

bool IsViewTool(const ITool* tool) {
  const std::size_t i = tool ? IndexOf(tool->GetName()) : kRctfdToolCount;
  return i < 4;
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
    default:
      return new Ferrux::ICADToolSelectImp();
  }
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
}

void IRctfdImgFormTools::SetFriendTools(Fondix::StdRef<Utensa::IFriendTool> snap,
                                        Fondix::StdRef<Utensa::IFriendTool> handleMover) {
  snapFriend_ = std::move(snap);
  handleMover_ = std::move(handleMover);
}

void IRctfdImgFormTools::ResetFriendTools() {
  if (snapFriend_) snapFriend_->ResetSnap();
  if (handleMover_) handleMover_->ResetSnap();
}

int IRctfdImgFormTools::CreateTools() {
  for (std::size_t i = 0; i < kRctfdToolCount; ++i) {
    if (tools_[i]) continue;
    Ferrux::CFerruxTool* tool = MakeTool(i);
    tools_[i] = Fondix::StdRef<ITool>::Adopt(tool);
    tool->SetName(kRctfdToolNames[i]);
    registry_->RegisterTool(tool, -1);
  }
  manager_->SetToolRegistry(registry_.get());
  // Snapping goes with every tool that places points; grips with the
  // selection tool only.
  for (std::size_t i = 0; i < kRctfdToolCount; ++i) {
    ITool* tool = tools_[i].get();
    const std::u16string_view name = kRctfdToolNames[i];
    if (name == u"_select") {
      if (handleMover_) manager_->AttachFriendTool(tool, handleMover_.get(), 0);
    } else if (!IsViewTool(tool) && snapFriend_) {
      manager_->AttachFriendTool(tool, snapFriend_.get(), 0);
    }
  }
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
  const std::size_t i = name ? IndexOf(name) : kRctfdToolCount;
  return i < kRctfdToolCount ? tools_[i].get() : nullptr;
}

bool IRctfdImgFormTools::IsActive(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolActive(tool) == 0;
}

bool IRctfdImgFormTools::IsSuspended(const char16_t* name) const {
  ITool* tool = Tool(name);
  return tool && manager_ && manager_->IsToolSuspended(tool) == 0;
}

double IRctfdImgFormTools::Scale() const {
  double s = 1.0;
  if (!form_ || !form_->Zoomer() || form_->Zoomer()->GetScale(&s) != 0 || !(s > 0)) return 1.0;
  return s;
}

int IRctfdImgFormTools::ActivateTool(const char16_t* name, std::uint32_t temporary) {
  ResetFriendTools();
  if (form_) {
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
      if (temporary != 0 && IsViewTool(found)) {
        // One view tool at a time over the user's tool.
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

int IRctfdImgFormTools::HandleInputEvent(Utensa::ToolRequestHeader* request) {
  if (!request || request->Size < sizeof(Utensa::ToolRequestHeader)) return Utensa::kBadArgument;
  UpdateCursor();
  return manager_->ProcessInputEvent(request);
}

int IRctfdImgFormTools::OnToolReset(Utensa::IToolManager* source,
                                    const Utensa::ToolResetRecord* record) {
  if (!source || !record || record->Size < 8) return Utensa::kBadArgument;
  if (record->Code == Utensa::kResetClearReadout)
    return record->Size >= 16 ? Utensa::kOk : Utensa::kBadArgument;
  return record->Code == Utensa::kResetPlain ? Utensa::kOk : Utensa::kNo;
}

int IRctfdImgFormTools::OnToolNotify(Utensa::IToolManager* source, ITool* tool,
                                     const ToolNotification* record) {
  if (!source || !tool || !record || record->Size() < 12) return Utensa::kBadArgument;
  switch (record->Code()) {
    case Utensa::kNotifyStep:
      UpdateCursor();
      return Utensa::kOk;
    case Utensa::kNotifyFinished: {
      const int result = OnToolFinished(tool, *record);
      if (form_) form_->InvalidateCommands(false);
      return result;
    }
    case Utensa::kNotifyProgress:
    case Utensa::kNotifyProgressOther:
      if (tool->GetName() == u"_pan") return OnPanProgress(*record);
      if (tool->GetName() == u"_select") return OnSelectProgress(*record);
      return IsViewTool(tool) ? Utensa::kNo : Utensa::kOk;
    case Utensa::kNotifyDone:
      ActivateTool(nullptr, 0);
      if (manager_->HasNoActiveTool() == 1) return ActivateTool(u"_select", 0);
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

int IRctfdImgFormTools::QueryView(Utensa::IToolManager* source, ITool* tool,
                                  Utensa::ToolViewQuery* query) {
  if (!source || !tool || !query || query->Size < 8) return Utensa::kBadArgument;
  if (query->Kind != Utensa::kViewQueryTolerance) return Utensa::kNotImplemented;
  if (query->Size < sizeof(Utensa::ToolViewQuery)) return Utensa::kWrongState;
  query->ToleranceX = kPickAperturePx / Scale();
  query->ToleranceY = kPickAperturePx / Scale();
  query->Third = 0;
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

void IRctfdImgFormTools::UpdateCursor() {
  ITool* tool = nullptr;
  if (!manager_ || manager_->GetActiveTool(&tool) != 0) return;
  const Fondix::StdRef<ITool> held = Fondix::StdRef<ITool>::Adopt(tool);
  const std::size_t i = tool ? IndexOf(tool->GetName()) : kRctfdToolCount;
  TScrollPaintBox* box = form_ ? form_->PaintBox() : nullptr;
  if (box) box->viewport()->setCursor(ProgramCursor(i < kRctfdToolCount ? kToolCursors[i] : 0));
}

int IRctfdImgFormTools::OnPanProgress(const ToolNotification& record) {
  auto* pan = dynamic_cast<Ferrux::ICADToolHandPan*>(Tool(u"_pan"));
  TScrollPaintBox* box = form_ ? form_->PaintBox() : nullptr;
  if (!pan || !box) return Utensa::kOk;
  std::uint32_t step = 0;
  pan->GetStep(&step);
  if (step == 1) {
    double h = 0, v = 0;
    pan->GetOrigin(0, &h);
    pan->GetOrigin(1, &v);
    const Utensa::ToolPoint a = record.PointAt(12), b = record.PointAt(108);
    box->SetScrollPos(int(std::trunc(double(a.DeviceX) - b.DeviceX + h)),
                      int(std::trunc(double(a.DeviceY) - b.DeviceY + v)));
    box->viewport()->update();
    form_->InvalidateCommands(false);
  }
  pan->SetOrigin(0, box->HorzPos());
  pan->SetOrigin(1, box->VertPos());
  return Utensa::kOk;
}

int IRctfdImgFormTools::Select(std::uint32_t mode, bool select, const Utensa::ToolPoint& a,
                               const Utensa::ToolPoint& b) {
  Dravio::ICADDrawing* drawing = form_ ? form_->Drawing() : nullptr;
  if (!drawing) return Utensa::kNo;
  Dravio::CADSelectParams pick{};
  pick.Size = sizeof(pick);
  pick.DrawTarget = form_->DrawTarget();
  pick.Mode = mode;
  pick.Select = select ? 1 : 0;
  pick.Pt1 = {a.DrawingX, a.DrawingY};
  pick.Pt2 = {b.DrawingX, b.DrawingY};
  pick.Tolerance = kSelectTolerancePx / Scale();
  pick.Add = 1;
  pick.Again = mode == 0 ? 1 : 0;
  if (const int r = drawing->Select(&pick); r != 0) return r;
  if (pick.Changed == 0) return Utensa::kNo;
  form_->ReloadDrawing(false);
  form_->HandleSelectionChange();
  form_->InvalidateCommands(false);
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnSelectProgress(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) == 0) return Utensa::kNo;
  const Utensa::MouseToolRequest* input = record.MouseRequest();
  const bool deselect = input && input->Kind == Utensa::kRequestPress && input->Shift;
  return Select(0, !deselect, record.PointAt(12), record.PointAt(12));
}

int IRctfdImgFormTools::OnSelectDone(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) != 0) return Utensa::kNo;
  const Utensa::MouseToolRequest* input = record.MouseRequest();
  const bool deselect = input && input->Kind == Utensa::kRequestRelease && input->Shift;
  return Select(1, !deselect, record.PointAt(12), record.PointAt(108));
}

int IRctfdImgFormTools::OnZoomDone(ITool* tool, const ToolNotification& record) {
  const Utensa::ToolPoint a = record.PointAt(Ferrux::ICADToolZoomImp::kCornerAt[0]);
  const Utensa::ToolPoint b = record.PointAt(Ferrux::ICADToolZoomImp::kCornerAt[1]);
  const Kartex::T_POINT2D p{a.DrawingX, a.DrawingY};
  if (tool->GetName() == u"_zoomin")
    form_->ZoomInStep(&p);
  else if (tool->GetName() == u"_zoomout")
    form_->ZoomOutStep(&p);
  else
    form_->ZoomToRect({std::min(a.DrawingX, b.DrawingX), std::min(a.DrawingY, b.DrawingY),
                       std::max(a.DrawingX, b.DrawingX), std::max(a.DrawingY, b.DrawingY)});
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnToolFinished(ITool* tool, const ToolNotification& record) {
  if (!form_) return Utensa::kNo;
  if (tool->GetName() == u"_select") return OnSelectDone(record);
  if (IsViewTool(tool) && tool->GetName() != u"_pan") return OnZoomDone(tool, record);
  return Utensa::kNo;
}

}  // namespace velumo
