/*
 * Makes the tools of a source-image window, picks their cursors and routes what they report. A
 * step first updates the record of taken points, then drops view feedback that no longer applies.
 * Progress is answered by tool name, and a finished tool goes to the selection, the zoom or the
 * commit handler before the command states are refreshed. The recorded points let a commit ask at
 * what precision each was placed. Tool indexes follow kSourceToolNames, so that list, kCursors and
 * MakeTool must change together.
 */
#include "velumo/srcimg/source_tool_host.h"

#include <string_view>

#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/figure_tools.h"
#include "platform/ferrux/view_tools.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo {
namespace {

using Utensa::ITool;
using Utensa::ToolNotification;

// Cursor of a tool by its step.
struct TToolCursor {
  int steps[3];
};
constexpr int kKeep = kKeepCursor;
// In the order of kSourceToolNames; "_select" is chosen apart.
constexpr TToolCursor kCursors[kSourceToolCount] = {
    {{3, 3, 3}},       {{4, 4, 4}},       {{5, 6, kKeep}},   {{7, 8, kKeep}}, {{1, 1, 1}},
    {{9, 9, 9}},       {{10, 11, kKeep}}, {{12, 13, kKeep}}, {{14, 14, 14}},  {{32, 33, 34}},
    {{20, 21, kKeep}}, {{38, 38, 38}},    {{39, 39, 39}},    {{54, 54, 54}},  {{55, 55, 55}}};

}  // namespace

ISrcImgFormTools::ISrcImgFormTools(TSourceImageForm* form)
    : IImageFormTools(form, kSourceToolCount) {}

ISrcImgFormTools::~ISrcImgFormTools() {
  // Shut down here, while this class's overrides still exist: from the base destructor, virtual
  // calls would no longer reach them.
  ShutDown();
}

TSourceImageForm* ISrcImgFormTools::Form() const {
  // The cast holds because the constructor accepts no other window type.
  return static_cast<TSourceImageForm*>(Window());
}

// ---- the window's tools -----------------------------------------------------

const char16_t* ISrcImgFormTools::ToolName(std::size_t index) const {
  return kSourceToolNames[index];
}

Ferrux::CFerruxTool* ISrcImgFormTools::MakeTool(std::size_t index) const {
  switch (index) {
    case 0:
    case 1:
    case 2: {
      auto* zoom = new Ferrux::ICADToolZoomImp();
      // Of the three zoom tools, _zoomwindow (index 2) alone runs in mode 1.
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
      // Index 14, _handlemover, and any index past the list end up here.
      return new Ferrux::ICADToolHandleDragImp();
  }
}

// Steps from 3 on lie outside the table row and give kKeep. For _dmarkerarc, row 9, steps 0, 1 and
// 2 give 32, 33 and 34.
int ISrcImgFormTools::StepCursor(std::size_t index, std::uint32_t step) const {
  return step < 3 ? kCursors[index].steps[step] : kKeep;
}

bool ISrcImgFormTools::KeepsSelection(const ITool* tool) const {
  return ToolNamedOneOf(tool, {u"_select", u"_dragmove", u"_dragcopy", u"_handlemover"});
}

bool ISrcImgFormTools::IsDragTool(const ITool* tool) const {
  return ToolNamedOneOf(tool, {u"_dragmove", u"_dragcopy"});
}

IImageFormTools::TDrawAnswer ISrcImgFormTools::DrawAnswer(std::uint32_t kind) const {
  switch (kind) {
    case Utensa::kDrawNone:
    case 1:
      return TDrawAnswer::kIgnore;
    case Utensa::kDrawSelRect:
    case Utensa::kDrawLine:
    case Utensa::kDrawRect:
    case Utensa::kDrawArc3P:
    case Utensa::kDrawPan:
    case Utensa::kDrawGrip:
    case Utensa::kDrawXLine:
    case Utensa::kDrawXform2P:
      return TDrawAnswer::kPaint;
    default:
      return TDrawAnswer::kUnknown;
  }
}

// ---- activation and steps ---------------------------------------------------

void ISrcImgFormTools::ClearToolView() {
  if (SnapFriend()) SnapFriend()->ResetSnap();
  Form()->ClearFeedbackShape();
}

void ISrcImgFormTools::UnselectAll() {
  Form()->ExecCommand(srccmd::kEditUnselectAll);
}

// Leaves the list as long as the tool's step, or empty. With two points held, step 3 appends the
// newest point, step 1 cuts back to the first, and step 4 clears the list because a point was
// missed. A failed read of the newest point clears it too.
void ISrcImgFormTools::NoteTakenPoints(ITool* tool, std::uint32_t step) {
  std::vector<TTakenPoint>& taken = taken_[tool];
  if (step < taken.size()) taken.resize(step);
  Utensa::ToolPoint last{};
  if (step == taken.size() + 1 && Form() && tool->GetInputPoint(0, &last) == 0)
    taken.push_back({{last.DrawingX, last.DrawingY}, Form()->PrecisionHere()});
  // Steps not seen one by one: their points' zoom is not known.
  if (step > taken.size()) taken.clear();
}

double ISrcImgFormTools::TakenPointPrecision(const ITool* tool, std::size_t index,
                                             const Kartex::T_POINT2D& at) const {
  const auto known = taken_.find(tool);
  if (known != taken_.end() && index < known->second.size()) {
    const TTakenPoint& p = known->second[index];
    // The match is exact, so a point whose coordinates changed after it was taken gets the
    // precision of the view as it is now.
    if (p.at.x == at.x && p.at.y == at.y) return p.precision;
  }
  return Form() ? Form()->PrecisionHere() : 0.0;
}

int ISrcImgFormTools::OnStep(ITool* tool, std::uint32_t step) {
  if (tool) NoteTakenPoints(tool, step);
  if (ToolNamedOneOf(tool, {u"_select", u"_zoomwindow"})) DropRememberedRect();
  if (ToolNamedOneOf(tool, {u"_dragmove", u"_dragcopy"}) && Form()) {
    Form()->ClearFeedbackShape();
    Form()->RepaintView();
  }
  return Utensa::kOk;
}

// ---- progress ---------------------------------------------------------------

int ISrcImgFormTools::OnToolProgress(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12) return Utensa::kBadArgument;
  if (tool->GetName() == u"_pan") return OnPanToolProgress(*record);
  if (tool->GetName() == u"_select") return OnSelectProgress(*record);
  if (ToolNamedOneOf(tool, {u"_zoomin", u"_zoomout", u"_zoomwindow"})) return Utensa::kNo;
  return Utensa::kOk;
}

int ISrcImgFormTools::OnSelectProgress(const ToolNotification& record) {
  // Progress without the pick flag changes no selection and is answered with kNo.
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) == 0) return Utensa::kNo;
  return PickSelect(record);
}

// ---- finished tools ---------------------------------------------------------

int ISrcImgFormTools::OnToolFinished(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyFinished)
    return Utensa::kBadArgument;
  // Stays kNo when no commit handler is set.
  int result = Utensa::kNo;
  if (tool->GetName() == u"_select")
    result = OnSelectToolDone(*record);
  else if (ToolNamedOneOf(tool, {u"_zoomin", u"_zoomout", u"_zoomwindow"}))
    result = OnZoomWindowToolDone(tool, *record);
  else if (commit_ && ToolIndex(tool->GetName()) < kSourceToolCount)
    result = commit_(tool, *record);
  // Runs whatever the result, so a refused commit refreshes the command states too.
  if (Form()) Form()->InvalidateCommands(false);
  return result;
}

}  // namespace velumo
