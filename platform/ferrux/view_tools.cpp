/*
 * Turns mouse input into zoom, pan and selection reports. Zoom leaves the input to the base class
 * and only sets the point count and the record. Pan and select handle press, move and release
 * themselves: for pan a taken point marks a running drag, for select held_ and window_ tell a pick
 * from a window. Both report to the owner in the middle of a step and check afterwards whether to
 * go on.
 */
#include "platform/ferrux/view_tools.h"

#include "platform/utensa/tool_manager.h"

namespace Ferrux {

using namespace Utensa;

ICADToolZoomImp::ICADToolZoomImp(int) : CFerruxTool({.points = 1, .endsItself = true}) {}

int ICADToolZoomImp::SetMode(std::uint32_t mode) {
  // A bad mode is refused before Reset, so it leaves the current figure alone.
  if (mode > 1) return kBadArgument;
  Reset();
  mode_ = mode;
  SetPointCount(mode == 1 ? 2 : 1);
  return kOk;
}

std::uint32_t ICADToolZoomImp::FeedbackKind() const {
  return mode_ == 1 && Points().size() == 1 ? kDrawSelRect : kDrawNone;
}

// With a single point front and back are the same one, so both corner slots hold it.
void ICADToolZoomImp::MakeFinished(ToolNotification& notification) {
  const auto points = Points();
  notification.Write<std::uint32_t>(kModeAt, mode_);
  notification.SetPointAt(kCornerAt[0], points.front());
  notification.SetPointAt(kCornerAt[1], points.back());
}

ICADToolHandPanImp::ICADToolHandPanImp(int) : CFerruxTool({.points = 2}) {}

int ICADToolHandPanImp::SetValue(std::uint32_t index, double value) {
  if (index >= values_.size()) return kBadArgument;
  values_[index] = value;
  return kOk;
}

int ICADToolHandPanImp::GetValue(std::uint32_t index, double* value) const {
  if (!value || index >= values_.size()) return kBadArgument;
  *value = values_[index];
  return kOk;
}

int ICADToolHandPanImp::OnPress(const MouseToolRequest& request) {
  if (!Points().empty()) return kOk;
  // Step 0: the owner notes where the view stands before the drag.
  ToolNotification start(ProgressCode(request.Header()), request.Header());
  // Nothing has moved yet, so the press point fills both the start and the current slot.
  const ToolPoint pressed[2] = {request.Point, request.Point};
  WritePoints(start, std::span<const ToolPoint>(pressed));
  // The point is taken only after this report succeeds; until then Points() stays empty and moves
  // and releases are ignored.
  if (!Report(start)) return kOk;
  return TakePoint(request.Point, request.Header());
}

int ICADToolHandPanImp::OnMove(const MouseToolRequest& request) {
  if (Points().empty()) return kOk;
  return CFerruxTool::OnMove(request);
}

// The release takes no second point: the drag is dropped and reported as a step, which leaves the
// tool ready for the next press. Manager() is consulted only if that report succeeds.
int ICADToolHandPanImp::OnRelease(const MouseToolRequest& request) {
  if (Points().empty()) return kOk;
  EraseFeedback();
  OnReset();
  if (!ReportStep(request.Header())) return kOk;
  // Over a suspended tool the pan was a temporary one: it gives way.
  if (Manager() && Manager()->HasSuspendedTool() == kOk) EndSelf(request.Header());
  return kOk;
}

ICADToolSelectImp::ICADToolSelectImp(int) : CFerruxTool({.points = 2}) {}

void ICADToolSelectImp::ClearOwnState() {
  held_ = false;
  window_ = false;
}

int ICADToolSelectImp::ReportPick(std::uint32_t code, const MouseToolRequest& request,
                                  const ToolPoint& at) {
  ToolNotification pick(code, request.Header());
  const ToolPoint points[2] = {at, at};
  WritePoints(pick, std::span<const ToolPoint>(points));
  pick.Write<std::uint32_t>(kPickFlagAt, 1);
  Report(pick);
  return kOk;
}

int ICADToolSelectImp::Pick(const MouseToolRequest& request) {
  return ReportPick(ProgressCode(request.Header()), request, request.Point);
}

int ICADToolSelectImp::OnPress(const MouseToolRequest& request) {
  if (request.Buttons != kButtonLeft) return kNo;
  if (held_) return kOk;
  const std::uint64_t epoch = Epoch();
  press_ = request;
  // Set before the pick is reported, then cleared again if the run that began with this press did
  // not survive the report.
  held_ = true;
  Pick(press_);
  if (!StillRunning(epoch)) held_ = false;
  return kOk;
}

// Within the threshold the stored press is picked again. The first move beyond it opens the
// window, and later moves go to the base class.
int ICADToolSelectImp::OnMove(const MouseToolRequest& request) {
  if (!held_) return kOk;
  if (window_) return CFerruxTool::OnMove(request);
  if (!FarApart(press_.Point, request.Point)) return Pick(press_);
  window_ = true;
  // The first corner is the press point, not the place where the threshold was crossed. window_ is
  // already set here because FeedbackKind and MakeProgress depend on it.
  return TakePoint(press_.Point, request.Header());
}

int ICADToolSelectImp::OnRelease(const MouseToolRequest& request) {
  if (!held_) return kOk;
  held_ = false;
  // This is the second of the two points the tool was set up for, the opposite corner.
  if (window_) return TakePoint(request);
  return ReportPick(kNotifyFinished, request, press_.Point);
}

// A click gives the same two reports as a press and release without a drag, progress and then
// finished. The second is left out if the run ended during the first.
int ICADToolSelectImp::OnClick(const MouseToolRequest& request) {
  if (request.Buttons == kButtonRight) return kNo;
  const std::uint64_t epoch = Epoch();
  press_ = request;
  Pick(request);
  if (!StillRunning(epoch)) return kOk;
  return ReportPick(kNotifyFinished, request, request.Point);
}

std::uint32_t ICADToolSelectImp::FeedbackKind() const {
  return window_ ? kDrawSelRect : kDrawNone;
}

// Picks are reported through ReportPick, so there is progress to fill here only while a window is
// open.
bool ICADToolSelectImp::MakeProgress(ToolNotification& notification) const {
  if (!window_) return false;
  WritePoints(notification, std::span<const ToolPoint>(LivePoints()));
  notification.Write<std::uint32_t>(kPickFlagAt, 0);
  return true;
}

void ICADToolSelectImp::MakeFinished(ToolNotification& notification) {
  CFerruxTool::MakeFinished(notification);
  notification.Write<std::uint32_t>(kPickFlagAt, 0);
}

}  // namespace Ferrux
