/*
 * Sets up the editing tools on the shared point-taking machine, which calls back to draw, report
 * progress and write the finished record. Drag, mirror, stretch and align are a point count and a
 * list of rubber-band kinds. Rotate and scale share a pivot base that asks them for two inverse
 * conversions, points to value and value to target, so a typed value runs through the same steps
 * as pointing. Offset and the grip drag hold settings that go in before the points, as giving one
 * starts the figure anew.
 */
#include "platform/ferrux/edit_tools.h"

#include <cmath>
#include <numbers>

namespace Ferrux {

using namespace Utensa;

namespace {

// Same drawing position: the pivot cannot give a direction or a length.
bool SamePlace(const ToolPoint& a, const ToolPoint& b) {
  return a.DrawingX == b.DrawingX && a.DrawingY == b.DrawingY;
}

double Direction(const ToolPoint& from, const ToolPoint& to) {
  return std::atan2(to.DrawingY - from.DrawingY, to.DrawingX - from.DrawingX);
}

double SpaceDirection(const ToolPoint& from, const ToolPoint& to) {
  return std::atan2(to.SpaceY - from.SpaceY, to.SpaceX - from.SpaceX);
}

double Distance(const ToolPoint& from, const ToolPoint& to) {
  return std::hypot(to.DrawingX - from.DrawingX, to.DrawingY - from.DrawingY);
}

// Into (-pi, pi].
double NormalAngle(double angle) {
  // std::remainder gives [-pi, pi]: 3pi/2 becomes -pi/2. The next line moves the doubled end, -pi,
  // to pi.
  angle = std::remainder(angle, 2 * std::numbers::pi);
  return angle <= -std::numbers::pi ? angle + 2 * std::numbers::pi : angle;
}

// point moved so that (point - pivot) becomes m * (point - pivot), m the
// 2x2 matrix {a, b; c, d}, in drawing and in space coordinates alike.
ToolPoint Transformed(const ToolPoint& pivot, const ToolPoint& point, double a, double b, double c,
                      double d) {
  ToolPoint out = point;
  const double dx = point.DrawingX - pivot.DrawingX, dy = point.DrawingY - pivot.DrawingY;
  out.DrawingX = pivot.DrawingX + a * dx + b * dy;
  out.DrawingY = pivot.DrawingY + c * dx + d * dy;
  const double sx = point.SpaceX - pivot.SpaceX, sy = point.SpaceY - pivot.SpaceY;
  out.SpaceX = pivot.SpaceX + a * sx + b * sy;
  out.SpaceY = pivot.SpaceY + c * sx + d * sy;
  out.DeviceX = out.DeviceY = -1;
  return out;
}

// The pivot one drawing unit along +x: the reference of a value typed
// before any reference was given.
ToolPoint UnitReference(const ToolPoint& pivot) {
  // At length 1, a typed factor of 2.5 puts the target 2.5 units from the pivot, and a typed angle
  // is the target's own direction.
  ToolPoint reference = pivot;
  reference.DrawingX += 1.0;
  reference.SpaceX += 1.0;
  reference.DeviceX = reference.DeviceY = -1;
  return reference;
}

}  // namespace

ICADToolDrag2PImp::ICADToolDrag2PImp(int) : CFigureTool({.points = 2}, {kDrawNone, kDrawXform2P}) {}

ICADToolMirrorImp::ICADToolMirrorImp(int) : CFigureTool({.points = 2}, {kDrawNone, kDrawLine}) {}

// Entries go by points already taken: the window from the first corner, nothing while the base
// point is awaited, then the transform, which needs three points and the cursor.
ICADToolStretchImp::ICADToolStretchImp(int)
    : CFigureTool({.points = 4}, {kDrawNone, kDrawSelRect, kDrawNone, kDrawXform4P}) {}

ICADToolAlignImp::ICADToolAlignImp(int)
    : CFigureTool({.points = 4}, {kDrawNone, kDrawLine, kDrawLine, kDrawLine}) {}

// Two kinds for three steps: once the reference is taken, MakeFeedback draws shapeKind_ itself.
CPivotTool::CPivotTool(std::uint32_t shapeKind)
    : CFigureTool({.points = 3}, {kDrawNone, kDrawLine}), shapeKind_(shapeKind) {}

bool CPivotTool::Accepts(const ToolPoint& point) const {
  return Points().empty() || !SamePlace(Pivot(), point);
}

bool CPivotTool::MakeFeedback(ToolDrawRequest& request) const {
  if (Points().size() != 2) return CFigureTool::MakeFeedback(request);
  double value;
  const ToolPoint cursor = CurrentPoint();
  if (SamePlace(Pivot(), cursor) || !Value(Points()[1], cursor, &value)) return false;
  request.SetKind(shapeKind_);
  request.SetPointAt(kPointAt[0], Pivot());
  request.SetPointAt(kPointAt[1], cursor);
  // The draw record has its value at 208, not at 204 as the finished one; its eight bytes end at
  // 216, the size set below.
  request.Write<double>(kShapeValueAt, value);
  request.SetSize(kShapeSize);
  return true;
}

bool CPivotTool::MakeProgress(ToolNotification& notification) const {
  if (Points().empty()) return false;
  notification.SetPointAt(kPointAt[0], Pivot());
  notification.SetPointAt(kPointAt[1], CurrentPoint());
  return true;
}

void CPivotTool::MakeFinished(ToolNotification& notification) {
  const auto points = Points();
  double value = typed_.value_or(0.0);
  if (!typed_ && !Value(points[1], points[2], &value)) value = 0.0;
  notification.SetPointAt(kPointAt[0], points[0]);
  notification.SetPointAt(kPointAt[1], points[2]);
  notification.Write<double>(kValueAt, value);
  notification.Write<std::uint32_t>(kTypedAt, typed_ ? 1 : 0);
}

int CPivotTool::SetValue(double value) {
  if (Points().empty()) return kWrongState;
  const bool referenced = Points().size() > 1;
  // A copy, not a reference into Points(): taking a point below can move the vector's storage.
  const ToolPoint reference = referenced ? Points()[1] : UnitReference(Pivot());
  if (std::isfinite(value)) value = FromTyped(value, referenced ? &reference : nullptr);
  ToolPoint target;
  if (!std::isfinite(value) || !TargetOf(reference, value, &target)) return kBadArgument;
  if (Points().size() == 1) {
    const std::uint64_t epoch = Epoch();
    TakePoint(reference, nullptr);
    // The step report may have ended or reset the tool.
    if (!StillRunning(epoch) || Points().size() != 2) return kWrongState;
  }
  // Set before the last point, since TakePoint finishes the figure at once and MakeFinished reads
  // typed_; the reset that follows clears it again.
  typed_ = value;
  return TakePoint(target, nullptr);
}

ICADToolRotateImp::ICADToolRotateImp(int) : CPivotTool(kDrawRotate) {}

// Both directions lie in [-pi, pi], so their difference can pass half a turn: from 170 to -170
// degrees it is -340, folded to 20.
bool ICADToolRotateImp::Value(const ToolPoint& reference, const ToolPoint& target,
                              double* value) const {
  *value = NormalAngle(Direction(Pivot(), target) - Direction(Pivot(), reference));
  return true;
}

bool ICADToolRotateImp::TargetOf(const ToolPoint& reference, double value,
                                 ToolPoint* target) const {
  const double c = std::cos(value), s = std::sin(value);
  *target = Transformed(Pivot(), reference, c, -s, s, c);
  return true;
}

// With the reference at 30 degrees in space, a typed 90 gives a turn of 60; without a reference
// the typed angle is the turn.
double ICADToolRotateImp::FromTyped(double typed, const ToolPoint* reference) const {
  return reference ? NormalAngle(typed - SpaceDirection(Pivot(), *reference)) : typed;
}

ICADToolScaleImp::ICADToolScaleImp(int) : CPivotTool(kDrawScale) {}

bool ICADToolScaleImp::Value(const ToolPoint& reference, const ToolPoint& target,
                             double* value) const {
  const double base = Distance(Pivot(), reference);
  if (base == 0.0) return false;
  *value = Distance(Pivot(), target) / base;
  return true;
}

bool ICADToolScaleImp::TargetOf(const ToolPoint& reference, double value, ToolPoint* target) const {
  // Zero would drop the target onto the pivot, and a negative factor would throw it to the far
  // side.
  if (value <= 0.0) return false;
  *target = Transformed(Pivot(), reference, value, 0.0, 0.0, value);
  return true;
}

ICADToolOffsetImp::ICADToolOffsetImp(int)
    : CFigureTool({.points = 3}, {kDrawNone, kDrawLine, kDrawLine}) {}

void ICADToolOffsetImp::UpdatePointCount() {
  SetPointCount(mode_ == kModeThrough || typed_ ? 1 : 3);
}

int ICADToolOffsetImp::SetMode(std::uint32_t mode) {
  Reset();
  mode_ = mode;
  UpdatePointCount();
  return kOk;
}

// Runs after a finished figure too, so a typed distance serves one figure and the count falls back
// to the mode's.
void ICADToolOffsetImp::ClearOwnState() {
  typed_.reset();
  UpdatePointCount();
}

int ICADToolOffsetImp::SetValue(double distance) {
  if (!std::isfinite(distance) || distance <= 0.0) return kBadArgument;
  Reset();
  // Set after Reset, which clears typed_ through ClearOwnState.
  typed_ = distance;
  UpdatePointCount();
  return kOk;
}

void ICADToolOffsetImp::MakeFinished(ToolNotification& notification) {
  const auto points = Points();
  // Through mode leaves its one point in all three places. A typed 5 with the side point (10, 20)
  // gives (10, 20), (15, 20), (10, 20).
  ToolPoint reported[3] = {points[0], points[0], points[0]};
  if (typed_) {
    // The distance along +x from the side point.
    reported[1].DrawingX += *typed_;
    reported[1].SpaceX += *typed_;
    reported[1].DeviceX = reported[1].DeviceY = -1;
  } else if (points.size() == 3) {
    reported[1] = points[1];
    reported[2] = points[2];
  }
  WritePoints(notification, std::span<const ToolPoint>(reported));
  // A typed distance goes out as mode 0 even in through mode, so that it is read from the first
  // two points.
  notification.Write<std::uint32_t>(kModeAt, typed_ ? 0u : mode_);
}

ICADToolHandleDragImp::ICADToolHandleDragImp(int)
    : CFigureTool({.points = 2, .endsItself = true}, {}) {}

int ICADToolHandleDragImp::SetHandle(std::uintptr_t entity, std::uint32_t grip) {
  Reset();
  // Kept across resets, so later drags move the same grip until another is set.
  entity_ = entity;
  grip_ = grip;
  return kOk;
}

bool ICADToolHandleDragImp::MakeFeedback(ToolDrawRequest& request) const {
  if (Points().empty()) return false;
  request.SetKind(kDrawGrip);
  request.SetPointAt(kPointAt[0], CurrentPoint());
  request.Write<std::uint64_t>(kEntityAt, entity_);
  request.Write<std::uint32_t>(kGripAt, grip_);
  request.Write<std::uint32_t>(kShapeFlagsAt, kDrawFlagPaint);
  return true;
}

void ICADToolHandleDragImp::MakeFinished(ToolNotification& notification) {
  notification.SetPointAt(kPointAt[0], Points().back());
  notification.Write<std::uint64_t>(kEntityAt, entity_);
  notification.Write<std::uint32_t>(kGripAt, grip_);
}

}  // namespace Ferrux
