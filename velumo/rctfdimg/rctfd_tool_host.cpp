/*
 * Runs the rectified window's tools from the table kRctfdTools. A tool's index there picks its
 * name, object, cursor and commit handler, and its row says what is cleared at a step and how
 * progress is shown. OnStep, OnToolProgress and OnToolFinished take a tool's notifications in the
 * course of its work: the first clears old read-outs, the second shows measures or repaints, the
 * third hands the result to a built-in action or to the handler stored by SetCommitHandler.
 */
#include "velumo/rctfdimg/rctfd_tool_host.h"

#include <algorithm>
#include <string_view>

#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/ferrux/text_tool.h"
#include "platform/ferrux/view_tools.h"
#include "platform/pixara/zoomer.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/image_tool_parts.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/rctfdimg/rctfd_selection_work.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {
namespace {

using Utensa::ITool;
using Utensa::ToolNotification;
using Utensa::ToolPoint;

// Where the points lie in a notification record: the first after a head of 12, the rest 96 apart.
// An entry and the next form the pair that a read-out measures.
constexpr std::size_t kPoint[4] = {12, 108, 204, 300};
// Secondary lists of the display list that previews may fill.
constexpr std::uint32_t kSecondaryLists = 7;

// An index of kRctfdToolCount means not found, so a null tool and an unknown name both give null.
const TRctfdToolRow* RowOf(const ITool* tool) {
  const std::size_t i = tool ? RctfdToolIndex(tool->GetName()) : kRctfdToolCount;
  return i < kRctfdToolCount ? &kRctfdTools[i] : nullptr;
}

}  // namespace

IRctfdImgFormTools::IRctfdImgFormTools(TRectifiedImageForm* form)
    : IImageFormTools(form, kRctfdToolCount) {}

IRctfdImgFormTools::~IRctfdImgFormTools() {
  // Shut down here, while virtual calls still reach this class's overrides; in the base destructor
  // they no longer would.
  ShutDown();
}

TRectifiedImageForm* IRctfdImgFormTools::Form() const {
  // The cast holds because the constructor accepts only a TRectifiedImageForm as the window.
  return static_cast<TRectifiedImageForm*>(Window());
}

void IRctfdImgFormTools::SetCommitHandler(const char16_t* name, TCommitHandler handler) {
  const std::size_t i = name ? RctfdToolIndex(name) : kRctfdToolCount;
  // A name outside the table is ignored and its handler dropped; for a known name the new handler
  // replaces the one it had.
  if (i < kRctfdToolCount) commits_[i] = std::move(handler);
}

bool IRctfdImgFormTools::HasCommitHandler(const char16_t* name) const {
  const std::size_t i = name ? RctfdToolIndex(name) : kRctfdToolCount;
  return i < kRctfdToolCount && commits_[i] != nullptr;
}

// ---- the window's tools -----------------------------------------------------

const char16_t* IRctfdImgFormTools::ToolName(std::size_t index) const {
  return kRctfdTools[index].name;
}

Ferrux::CFerruxTool* IRctfdImgFormTools::MakeTool(std::size_t index) const {
  return MakeRctfdTool(index);
}

void IRctfdImgFormTools::SetUpRegisteredTool(std::size_t index, Ferrux::CFerruxTool* tool) const {
  const QString text = GetMsg(msg::m5500);
  // The text is copied into a local string so that the pointer passed on stays valid for the whole
  // call.
  const std::u16string defaultText(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
  SetUpRegisteredRctfdTool(index, tool, defaultText.c_str());
}

int IRctfdImgFormTools::StepCursor(std::size_t index, std::uint32_t step) const {
  return RctfdToolCursor(index, step);
}

bool IRctfdImgFormTools::KeepsSelection(const ITool* tool) const {
  const TRctfdToolRow* row = RowOf(tool);
  return row && row->keepsSelection;
}

bool IRctfdImgFormTools::IsDragTool(const ITool* tool) const {
  return tool == Tool(u"_dragmove") || tool == Tool(u"_dragcopy") || tool == Tool(u"_stretch");
}

IImageFormTools::TDrawAnswer IRctfdImgFormTools::DrawAnswer(std::uint32_t kind) const {
  // Kinds are listed one by one, so a new draw kind is answered as unknown until it is added here.
  switch (kind) {
    case Utensa::kDrawNone:
    case 1:
    case Utensa::kDrawNothing:
      return TDrawAnswer::kIgnore;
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
      return TDrawAnswer::kPaint;
    default:
      return TDrawAnswer::kUnknown;
  }
}

void IRctfdImgFormTools::ShowReadout(const ToolPoint* a, const ToolPoint* b, bool box) {
  TRectifiedImageForm* form = Form();
  if (!form) return;
  if (!a || !b) return form->ShowMoreCoordsInfo(nullptr, nullptr, false);
  const Kartex::T_POINT3D pa{a->SpaceX, a->SpaceY, a->SpaceZ};
  const Kartex::T_POINT3D pb{b->SpaceX, b->SpaceY, b->SpaceZ};
  form->ShowMoreCoordsInfo(&pa, &pb, box);
}

// ---- activation -------------------------------------------------------------

void IRctfdImgFormTools::ClearToolView() {
  ClearReadout();
  TRectifiedImageForm* form = Form();
  form->ClearFeedbackShape();
  if (IVelumoDisplayList* list = form->ImageDisplayList()) {
    Vistra::IDisplayListImp& lists = list->Recorder();
    for (std::uint32_t i = 1; i <= kSecondaryLists; ++i)
      if (lists.HasSecondaryDList(i) == 0 && lists.SelectSecondaryDList(i) == 0) lists.Clear();
    // Clearing works on the selected list, so the loop can leave a secondary one selected; later
    // drawing needs the primary back.
    lists.SelectPrimaryDList();
  }
}

void IRctfdImgFormTools::UnselectAll() {
  // The window's own unselect, not the command road: the command's
  // enabled state may be stale until the next idle pass.
  Form()->DoCmd_UnselectAll();
}

// The raster selection survives while the paste tool is being started or one of the three raster
// tools is active or suspended; otherwise its flag drops and the view is repainted without it.
void IRctfdImgFormTools::AfterToolSwitch(const char16_t* name) {
  if (!rasterSelPresent_) return;
  // A view tool run over a raster tool keeps its selection too: a zoom
  // in the middle of a paste does not lose the pasted raster.
  bool keep = name && std::u16string_view(name) == u"_rpaste";
  for (const char16_t* raster : {u"_rlazosel", u"_rrectsel", u"_rpaste"})
    keep = keep || IsActive(raster) || IsSuspended(raster);
  if (!keep) {
    rasterSelPresent_ = false;
    if (Form()) Form()->RepaintView();
  }
}

int IRctfdImgFormTools::ClearLiveReadout(const Utensa::ToolResetRecord* record) {
  const int result = IImageFormTools::ClearLiveReadout(record);
  // The read-out is cleared only once the base class has accepted the record.
  if (result == Utensa::kOk) ClearReadout();
  return result;
}

// ---- steps and progress -----------------------------------------------------

int IRctfdImgFormTools::OnStep(ITool* tool, std::uint32_t step) {
  if (ToolNamedOneOf(tool, {u"_select", u"_zoomwindow", u"_stretch"})) DropRememberedRect();
  const TRctfdToolRow* row = RowOf(tool);
  if (!row) return Utensa::kOk;
  // Bit n of clearSteps stands for step n: a mask of 5 clears at steps 0 and 2. Steps of 32 and
  // above are kept out of the shift, which would be undefined for a 32-bit mask.
  const bool clear =
      row->clearSteps == kClearAtEveryStep || (step < 32 && (row->clearSteps >> step & 1u) != 0);
  if (clear) ClearReadout();
  if (row->clearsShapeOnStep && Form()) {
    Form()->ClearFeedbackShape();
    Form()->RepaintView();
  }
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnToolProgress(ITool* tool, const ToolNotification* record) {
  // The size is tested before the code, so a record too short to hold its head is refused unread.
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
      // Two moves, two pairs: step 1 measures the points at 12 and 108, step 3 those at 204 and
      // 300; other steps show nothing new.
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
      // A raster progress handler, when set, takes over completely, repainting included.
      if (rasterProgress_) return rasterProgress_(tool, *record);
      if (Form()) Form()->RepaintView();
      return Utensa::kOk;
    case TRctfdProgress::kNone:
      return Utensa::kOk;
  }
  return Utensa::kOk;
}

int IRctfdImgFormTools::OnSelectToolProgress(const ToolNotification& record) {
  if (record.Read<std::uint32_t>(Ferrux::ICADToolSelectImp::kPickFlagAt) == 0) {
    // A window being dragged: its size.
    ITool* select = Tool(u"_select");
    std::uint32_t step = 0;
    if (select) select->GetStep(&step);
    // Step 0 shows no size, nor does a missing select tool, as the step then stays 0.
    if (step > 0) {
      const ToolPoint a = record.PointAt(kPoint[0]), b = record.PointAt(kPoint[1]);
      ShowReadout(&a, &b, true);
    }
    return Utensa::kOk;
  }
  return PickSelect(record);
}

// ---- finished tools ---------------------------------------------------------

int IRctfdImgFormTools::OnToolFinished(ITool* tool, const ToolNotification* record) {
  if (!tool || !record || record->Size() < 12 || record->Code() != Utensa::kNotifyFinished)
    return Utensa::kBadArgument;
  int result = Utensa::kNo;
  const std::size_t i = RctfdToolIndex(tool->GetName());
  // The tool object decides, not its name alone.
  const bool ours = i < kRctfdToolCount && Tool(kRctfdTools[i].name) == tool;
  if (ours) {
    // Built-in actions come before the commit handlers, so a handler stored for the select tool,
    // the crop tool or the three zoom tools named here is never called. A tool with neither leaves
    // the answer at kNo.
    if (tool == Tool(u"_select"))
      result = OnSelectToolDone(*record);
    else if (ToolNamedOneOf(tool, {u"_zoomin", u"_zoomout", u"_zoomwindow"}))
      result = OnZoomWindowToolDone(tool, *record);
    else if (tool == Tool(u"_selectcroprect"))
      result = OnCropToolDone(*record);
    else if (commits_[i])
      result = commits_[i](tool, *record);
    // The preview of a transform goes with its figure.
    if (kRctfdTools[i].clearsShapeOnStep && Form()) {
      Form()->ClearFeedbackShape();
      Form()->RepaintView();
    }
  }
  // Command states are refreshed for a tool that is not ours as well.
  if (Form()) Form()->InvalidateCommands(false);
  return result;
}

// A window over many objects is long work that can be cancelled.
int IRctfdImgFormTools::SelectInWindow(const ToolNotification& record) {
  TRectifiedImageForm* form = Form();
  if (!form) return Utensa::kNo;
  // Created before the walk because it must see the selection as it was, to put it back on a
  // cancel. Filter receives the same object as its context, and the lambda calls Show on it, so it
  // has to live until ToolWindowSelect returns.
  TRctfdSelectionWork work(*form);
  return ToolWindowSelect(
      *form, record, [&work] { work.Show(); }, &TRctfdSelectionWork::Filter, &work);
}

int IRctfdImgFormTools::OnCropToolDone(const ToolNotification& record) {
  TRectifiedImageForm* form = Form();
  if (!crop_ || !form || !form->Zoomer()) return Utensa::kNo;
  const ToolPoint a = record.PointAt(kPoint[0]), b = record.PointAt(kPoint[1]);
  // Drawing y runs up, raster rows down.
  const double row1 = form->Zoomer()->MapWorldY(a.DrawingY);
  const double row2 = form->Zoomer()->MapWorldY(b.DrawingY);
  // The corners may be dragged in either order, so they are sorted: x 300 and 100 with rows 50 and
  // 20 give 100, 20, 300, 50. The casts cut off the fraction.
  crop_(int(std::min(a.DrawingX, b.DrawingX)), int(std::min(row1, row2)),
        int(std::max(a.DrawingX, b.DrawingX)), int(std::max(row1, row2)));
  return Utensa::kOk;
}

}  // namespace velumo
