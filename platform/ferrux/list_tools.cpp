/*
 * Collects points for figures of open length and hands each finished one over as a list of point
 * addresses. CListTool holds the shared part: the closed flag, the minimum point count, the
 * segments already fixed and the copy of the finished figure. The derived tools change how points
 * come in or what is shown: a mode, a vertex type, a spline preview, or points taken along a drag.
 */
#include "platform/ferrux/list_tools.h"

#include <cstdlib>

#include "platform/tabrex/ptr_list_imp.h"

namespace Ferrux {

using namespace Utensa;

namespace {

Fondix::StdRef<Tabrex::IPtrList> NewPointList() {
  return Fondix::StdRef<Tabrex::IPtrList>::Adopt(new Tabrex::IPtrListImp());
}

// Fills list with the addresses of the points.
void ListPoints(Tabrex::IPtrList& list, std::vector<ToolPoint>& points) {
  list.RemoveAll(0);
  for (ToolPoint& point : points) list.Append(&point);
}

}  // namespace

CListTool::CListTool(std::uint32_t minPoints)
    : CFerruxTool({.points = 0, .minListPoints = minPoints}), figureList_(NewPointList()) {}

void CListTool::SetClosed(bool closed) {
  closed_ = closed;
  TRules rules = Rules();
  rules.minListPoints = closed ? 3 : 2;
  SetRules(rules);
}

int CListTool::CloseFigure() {
  if (Points().size() < 3) return kWrongState;
  // This figure only: the tool's own mode holds for the next one.
  const bool closed = closed_;
  // MakeFinished writes closed_ into the record, so the flag is set before Finish and put back
  // after it.
  closed_ = true;
  const int answer = Finish(nullptr);
  closed_ = closed;
  return answer;
}

std::uint32_t CListTool::FeedbackKind() const {
  return Points().empty() ? kDrawNone : kDrawLine;
}

// Shape i is the segment from point i - 1 to point i: index 2 uses points 1 and 2. Index 0 has no
// point before it, hence no segment.
bool CListTool::MakeFixedShape(std::size_t index, ToolDrawRequest& request) const {
  const std::span<const ToolPoint> points = Points();
  if (!KeepsFixedShapes() || index == 0 || index >= points.size()) return false;
  return MakeStandardShape(request, kDrawLine, points.subspan(index - 1, 2));
}

void CListTool::MakeFinished(ToolNotification& notification) {
  figure_.assign(Points().begin(), Points().end());
  ListPoints(*figureList_, figure_);
  notification.List = figureList_.get();
  notification.Write<std::uint32_t>(kClosedAt, closed_ ? 1 : 0);
}

ICADToolPolylineImp::ICADToolPolylineImp(int) : CListTool(2) {}

// The value is kept as given, so GetMode returns it even when it only means open.
int ICADToolPolylineImp::SetMode(std::uint32_t mode) {
  mode_ = mode;
  SetClosed(mode == kModeClosed);
  return kOk;
}

ICADToolComplexPolylineImp::ICADToolComplexPolylineImp(int) {}

ToolPoint ICADToolComplexPolylineImp::NewPoint(const MouseToolRequest& request) const {
  ToolPoint point = ShapeCursor(request.Point);
  point.VertexType = request.Shift ? 1 : 0;
  return point;
}

ICADToolSplineImp::ICADToolSplineImp(int) : CListTool(2), shownList_(NewPointList()) {}

bool ICADToolSplineImp::MakeFeedback(ToolDrawRequest& request) const {
  if (Points().empty()) return false;
  shownPoints_.assign(Points().begin(), Points().end());
  ListPoints(*shownList_, shownPoints_);
  request.SetKind(kDrawSpline);
  request.List = shownList_.get();
  request.SetPointAt(kCursorAt, CurrentPoint());
  request.Write<std::uint32_t>(kFlagsAt, kDrawFlagPaint);
  return true;
}

ICADToolFreeHandImp::ICADToolFreeHandImp(int) : CListTool(2) {}

int ICADToolFreeHandImp::OnPress(const MouseToolRequest& request) {
  if (request.Buttons != kButtonLeft || held_) return kNo;
  const std::uint64_t epoch = Epoch();
  TakePoint(request);
  // The drag starts only if the run that began with this press still goes on after TakePoint and a
  // point is really held.
  held_ = StillRunning(epoch) && !Points().empty();
  return kOk;
}

// With the last point at device (100, 100), a move to (101, 101) goes to the base class as a plain
// move, while (102, 100) is taken as a new point.
int ICADToolFreeHandImp::OnMove(const MouseToolRequest& request) {
  if (!held_ || Points().empty()) return kOk;
  const ToolPoint& last = Points().back();
  const bool spaced = std::abs(request.Point.DeviceX - last.DeviceX) >= kSpacing ||
                      std::abs(request.Point.DeviceY - last.DeviceY) >= kSpacing;
  if (spaced) return TakePoint(request);
  return CFerruxTool::OnMove(request);
}

int ICADToolFreeHandImp::OnRelease(const MouseToolRequest& request) {
  if (!held_) return kOk;
  held_ = false;
  return FinishList(request.Header());
}

}  // namespace Ferrux
