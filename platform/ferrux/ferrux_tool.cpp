/*
 * Turns window requests into a figure of points: the gesture handlers decide whether a request
 * takes a point, drops one or ends the figure, and TakePoint, DropLastPoint and Finish then draw
 * and report the new state. Drawing and notifying can run a callback that resets or ends the tool.
 * The code therefore saves epoch_ before such calls and asks StillRunning before it goes on with
 * the figure. A new step that uses points_ after a report needs the same check.
 */
#include "platform/ferrux/ferrux_tool.h"

#include <cstdlib>

namespace Ferrux {

using namespace Utensa;

namespace {

// Points a standard shape takes, and where its flags word stands.
struct TShapeLayout {
  std::size_t points;
  std::size_t flagsAt;
};

// The flags word follows the last point: points start at 12 and stand 96 bytes apart, so two
// points give 12 + 2 * 96 = 204.
bool StandardLayout(std::uint32_t kind, TShapeLayout* layout) {
  switch (kind) {
    case kDrawSelRect:
    case kDrawLine:
    case kDrawRect:
    case kDrawCircleCR:
    case kDrawPan:
    case kDrawXform2P:
    case kDrawXLine:
      *layout = {2, 204};
      return true;
    case kDrawCircle3P:
    case kDrawArc3P:
      *layout = {3, 300};
      return true;
    case kDrawXform4P:
      *layout = {4, 396};
      return true;
    default:
      return false;
  }
}

}  // namespace

// The index counts from 1. The pointer can go stale as soon as points_ grows or is cleared.
const ToolPoint* CFerruxTool::TakenPoint(std::uint32_t index) const {
  return index >= 1 && index <= points_.size() ? &points_[index - 1] : nullptr;
}

void CFerruxTool::OnReset() {
  points_.clear();
  pressArmed_ = false;
  ++epoch_;
  ClearOwnState();
}

int CFerruxTool::Input(ToolRequestHeader* request) {
  if (request->Kind == kRequestKey) {
    // The size is checked before the cast, so that no field is read past the end of a short
    // request.
    if (request->Size < sizeof(KeyToolRequest)) return kBadArgument;
    return OnKey(*reinterpret_cast<const KeyToolRequest*>(request));
  }
  if (request->Kind > kRequestClick || request->Size < sizeof(MouseToolRequest)) return kNo;
  const auto& mouse = *reinterpret_cast<const MouseToolRequest*>(request);
  switch (mouse.Kind) {
    case kRequestPress:
      return OnPress(mouse);
    case kRequestMove:
      return OnMove(mouse);
    case kRequestRelease:
      return OnRelease(mouse);
    default:
      return OnClick(mouse);
  }
}

int CFerruxTool::OnPress(const MouseToolRequest& request) {
  if (request.Buttons == kButtonRight) return IsList() ? FinishList(request.Header()) : kNo;
  if (request.Buttons != kButtonLeft) return kNo;
  const std::uint64_t epoch = epoch_;
  if (rules_.progressOnEveryInput) {
    ShowLive(request.Header(), ProgressCode(request.Header()));
    if (!StillRunning(epoch)) return kOk;
  }
  // The count is needed because TakePoint answers kOk for a refused point as well.
  const std::size_t before = points_.size();
  const int answer = TakePoint(request);
  // Armed only when this press took a point that did not end the figure.
  pressArmed_ = StillRunning(epoch) && points_.size() == before + 1;
  press_ = request.Point;
  // OnRelease compares this count and the epoch, so a Backspace or a reset while the button is
  // down keeps the release from taking a point.
  pointsAtPress_ = points_.size();
  epochAtPress_ = epoch_;
  return answer;
}

int CFerruxTool::OnMove(const MouseToolRequest& request) {
  ShowLive(request.Header(), ProgressCode(request.Header()));
  return kOk;
}

int CFerruxTool::OnRelease(const MouseToolRequest& request) {
  const std::uint64_t epoch = epoch_;
  if (rules_.progressOnEveryInput) {
    ShowLive(request.Header(), ProgressCode(request.Header()));
    if (!StillRunning(epoch)) return kOk;
  }
  // After a press at x = 100, with y unchanged, a release at 103 takes nothing and one at 104
  // takes the next point.
  const bool dragged = pressArmed_ && request.Buttons == kButtonLeft && epoch_ == epochAtPress_ &&
                       points_.size() == pointsAtPress_ && !IsList() &&
                       points_.size() < rules_.points && FarApart(press_, request.Point);
  pressArmed_ = false;
  return dragged ? TakePoint(request) : kOk;
}

int CFerruxTool::OnClick(const MouseToolRequest& request) {
  if (request.Buttons == kButtonRight) return IsList() ? FinishList(request.Header()) : kNo;
  // A real click request is the second press of a double click: it ends a
  // list, and gives a fixed figure no second point on top of the first.
  if (request.RealEvent) {
    if (IsList()) return FinishList(request.Header());
    if (!points_.empty() && !FarApart(points_.back(), request.Point)) return kOk;
  }
  return TakePoint(request);
}

int CFerruxTool::OnKey(const KeyToolRequest& request) {
  switch (request.KeyCode) {
    case kKeyReturn:
    case kKeyEnter:
      return IsList() ? FinishList(request.Header()) : kNo;
    case kKeyBackspace:
      return points_.empty() ? kNo : DropLastPoint(request.Header());
    default:
      return kNo;
  }
}

std::vector<ToolPoint> CFerruxTool::LivePoints() const {
  std::vector<ToolPoint> live(points_);
  // The cursor makes the result at least one long, and two once a point is taken, which
  // MakeProgress relies on for last(2).
  live.push_back(ShapeCursor(CurrentPoint()));
  return live;
}

bool CFerruxTool::MakeStandardShape(ToolDrawRequest& request, std::uint32_t kind,
                                    std::span<const ToolPoint> live) {
  TShapeLayout layout;
  // Longer figures use their last points: a polyline of five points with kDrawLine shows its
  // newest point and the cursor.
  if (!StandardLayout(kind, &layout) || live.size() < layout.points) return false;
  request.SetKind(kind);
  WritePoints(request, live.last(layout.points));
  request.Write<std::uint32_t>(layout.flagsAt, kDrawFlagPaint);
  return true;
}

bool CFerruxTool::MakeFeedback(ToolDrawRequest& request) const {
  const std::uint32_t kind = FeedbackKind();
  return kind != kDrawNone && MakeStandardShape(request, kind, LivePoints());
}

bool CFerruxTool::MakeProgress(ToolNotification& notification) const {
  if (points_.empty()) return false;
  const std::vector<ToolPoint> live = LivePoints();
  // A list reports the segment being drawn, a fixed figure all its points.
  const std::span<const ToolPoint> shown(live);
  WritePoints(notification, IsList() ? shown.last(2) : shown);
  return true;
}

void CFerruxTool::MakeFinished(ToolNotification& notification) {
  // WritePoints stops at four, so a longer list reports its first four points unless the tool
  // overrides this.
  WritePoints(notification, std::span<const ToolPoint>(points_));
}

int CFerruxTool::TakePoint(const MouseToolRequest& request) {
  return TakePoint(NewPoint(request), request.Header());
}

bool CFerruxTool::ShowFixed(std::size_t index) {
  ToolDrawRequest shape;
  if (!MakeFixedShape(index, shape)) return false;
  DrawFixed(shape);
  return true;
}

int CFerruxTool::TakePoint(const ToolPoint& point, const ToolRequestHeader* request) {
  // A refused point still counts as consumed, but changes and reports nothing.
  if (!Accepts(point)) return kOk;
  // The shape changes with every point: the old one goes first, so a kept
  // request never names a figure that has changed under it. Fixed shapes
  // stay; only the new point's is added.
  const bool keeps = KeepsFixedShapes();
  if (!keeps) EraseFeedback();
  points_.push_back(point);
  // The list test comes first, as a count of 0 would end a list at its first point.
  if (!IsList() && points_.size() >= rules_.points) return Finish(request);
  const std::uint64_t epoch = epoch_;
  if (keeps && ShowFixed(points_.size() - 1) && !StillRunning(epoch)) return kOk;
  if (!ReportStep(request) || !StillRunning(epoch)) return kOk;
  ShowLive(request, ProgressCode(request));
  return kOk;
}

int CFerruxTool::DropLastPoint(const ToolRequestHeader* request) {
  EraseFeedback();
  points_.pop_back();
  const std::uint64_t epoch = epoch_;
  // Fixed shapes went with the feedback, so the remaining ones are drawn again in order; a
  // callback on the way may reset the tool, hence the test in each round.
  for (std::size_t i = 0; i < points_.size() && StillRunning(epoch); ++i) ShowFixed(i);
  if (!StillRunning(epoch)) return kOk;
  if (!ReportStep(request)) return kOk;
  ShowLive(request, ProgressCode(request));
  return kOk;
}

void CFerruxTool::ShowLive(const ToolRequestHeader* request, std::uint32_t progressCode) {
  const std::uint64_t epoch = epoch_;
  ToolDrawRequest shape;
  if (MakeFeedback(shape)) {
    Draw(shape);
    if (!StillRunning(epoch)) return;
  }
  ToolNotification progress(progressCode, request);
  // Progress can go out even when there was no shape to draw, as the two are decided separately.
  if (MakeProgress(progress)) Report(progress);
}

// Sends a step with the points still in place, then the finished record, then, unless the tool
// ends itself, a step back at zero points. A callback that resets the tool cuts the sequence
// short.
int CFerruxTool::Finish(const ToolRequestHeader* request) {
  EraseFeedback();
  if (!ReportStep(request)) return kOk;
  ToolNotification finished(kNotifyFinished, request);
  MakeFinished(finished);
  if (!Report(finished)) return kOk;
  // Comes after the report, since MakeFinished reads points_ and the tool's own state, which the
  // reset clears.
  OnReset();
  if (rules_.endsItself) {
    EndSelf(request);
    return kOk;
  }
  ReportStep(request);
  return kOk;
}

int CFerruxTool::FinishList(const ToolRequestHeader* request) {
  if (points_.empty()) return kNo;
  if (points_.size() >= rules_.minListPoints) return Finish(request);
  // Too few points for the figure: it is dropped.
  EraseFeedback();
  OnReset();
  ReportStep(request);
  return kOk;
}

bool CFerruxTool::Report(ToolNotification& notification) {
  // Read before Notify, as the callback may raise it.
  const std::uint64_t epoch = epoch_;
  Notify(notification);
  return StillRunning(epoch);
}

bool CFerruxTool::ReportStep(const ToolRequestHeader* request) {
  ToolNotification step(kNotifyStep, request);
  return Report(step);
}

bool FarApart(const ToolPoint& a, const ToolPoint& b) {
  return std::abs(a.DeviceX - b.DeviceX) > kDragThreshold ||
         std::abs(a.DeviceY - b.DeviceY) > kDragThreshold;
}

std::uint32_t CFerruxTool::ProgressCode(const ToolRequestHeader* request) {
  // The request is null when a typed value, not the window, moves the figure; that counts as other
  // input.
  const bool pointer = request && request->Kind <= kRequestClick &&
                       request->Size >= sizeof(MouseToolRequest) &&
                       reinterpret_cast<const MouseToolRequest*>(request)->RealEvent;
  return pointer ? kNotifyProgress : kNotifyProgressOther;
}

}  // namespace Ferrux
