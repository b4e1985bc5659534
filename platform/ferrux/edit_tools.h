#pragma once
// Tools that edit the selection or a grip: drag (move, copy), mirror,
// rotate, scale, stretch, align, offset and the grip drag.
#include <optional>

#include "platform/ferrux/figure_tools.h"

namespace Ferrux {

// A typed value (the command line) in place of pointing: an angle
// (radians), a factor or a distance.
class ICADToolTypedValue : public virtual Utensa::ITool {
 public:
  virtual int SetValue(double value) = 0;
};

// Base point and target at 12 and 108; shape kind 120.
class ICADToolDrag2PImp : public CFigureTool {
 public:
  explicit ICADToolDrag2PImp(int unused = 0);
};

// The mirror line at 12 and 108; shape kind 10 (a line, not a transform).
class ICADToolMirrorImp : public CFigureTool {
 public:
  explicit ICADToolMirrorImp(int unused = 0);
};

// Window corners, base point, target (12, 108, 204, 300); shape kind 5 for
// the window, then 123.
class ICADToolStretchImp : public CFigureTool {
 public:
  explicit ICADToolStretchImp(int unused = 0);

 protected:
  bool MakeProgress(ToolNotification&) const override { return false; }
};

// First source, first destination, second source, second destination
// (12, 108, 204, 300); shape kind 10 from the last point.
class ICADToolAlignImp : public CFigureTool {
 public:
  explicit ICADToolAlignImp(int unused = 0);
};

// A pivot (centre or base point), a reference point and a target. The
// finished record holds the pivot at 12, the target at 108 and the value at
// 204; the pivot never doubles as reference or target. SetValue after the
// pivot finishes with a typed value; then 212 holds 1 (the value is taken
// in space coordinates), else 0.
class CPivotTool : public CFigureTool, public ICADToolTypedValue {
 public:
  static constexpr std::size_t kValueAt = 204;
  static constexpr std::size_t kTypedAt = 212;
  static constexpr std::size_t kShapeValueAt = 208;
  static constexpr std::size_t kShapeSize = 216;

  int SetValue(double value) override;

 protected:
  explicit CPivotTool(std::uint32_t shapeKind);
  // The value of a target against the reference; false when it has none.
  virtual bool Value(const ToolPoint& reference, const ToolPoint& target, double* value) const = 0;
  // The target the value gives from the reference; false for a bad value.
  virtual bool TargetOf(const ToolPoint& reference, double value, ToolPoint* target) const = 0;
  // The value a typed one stands for, the reference given or not.
  virtual double FromTyped(double typed, const ToolPoint*) const { return typed; }

  bool Accepts(const ToolPoint& point) const override;
  bool MakeFeedback(ToolDrawRequest& request) const override;
  bool MakeProgress(ToolNotification& notification) const override;
  void MakeFinished(ToolNotification& notification) override;
  void ClearOwnState() override { typed_.reset(); }
  const ToolPoint& Pivot() const { return Points().front(); }

 private:
  std::uint32_t shapeKind_;
  std::optional<double> typed_;
};

// Centre, reference, target: the angle (radians, counter-clockwise, in
// (-pi, pi]) from the reference direction to the target direction; shape
// kind 121. A typed angle is a turn in space; after a reference point it
// is the reference's new direction in space, the turn being the
// difference.
class ICADToolRotateImp : public CPivotTool {
 public:
  explicit ICADToolRotateImp(int unused = 0);

 protected:
  bool Value(const ToolPoint& reference, const ToolPoint& target, double* value) const override;
  bool TargetOf(const ToolPoint& reference, double value, ToolPoint* target) const override;
  double FromTyped(double typed, const ToolPoint* reference) const override;
};

// Base, reference, target: factor dist(base, target) / dist(base,
// reference); shape kind 122.
class ICADToolScaleImp : public CPivotTool {
 public:
  explicit ICADToolScaleImp(int unused = 0);

 protected:
  bool Value(const ToolPoint& reference, const ToolPoint& target, double* value) const override;
  bool TargetOf(const ToolPoint& reference, double value, ToolPoint* target) const override;
};

class ICADToolOffset : public virtual Utensa::ITool {
 public:
  // 1: through a point; anything else: by a distance.
  virtual int SetMode(std::uint32_t mode) = 0;
  virtual std::uint32_t GetMode() const = 0;
  // A typed distance waits for its side point.
  virtual bool HasTypedDistance() const = 0;
};

// Through mode: one point, at 12 (and 108, 204). Distance mode: two points
// giving the distance and a side point (12, 108, 204). A typed distance, in
// either mode, takes only the side point, reported as side, side +
// (distance, 0), side, in distance mode; the next figure is in the tool's
// mode again. The mode is at 300. Shape kind 10.
class ICADToolOffsetImp : public CFigureTool, public ICADToolOffset, public ICADToolTypedValue {
 public:
  static constexpr std::uint32_t kModeThrough = 1;
  static constexpr std::size_t kModeAt = 300;

  explicit ICADToolOffsetImp(int unused = 0);
  int SetMode(std::uint32_t mode) override;
  std::uint32_t GetMode() const override { return mode_; }
  bool HasTypedDistance() const override { return typed_.has_value(); }
  int SetValue(double distance) override;

 protected:
  void MakeFinished(ToolNotification& notification) override;
  void ClearOwnState() override;

 private:
  void UpdatePointCount();
  std::uint32_t mode_ = 0;
  std::optional<double> typed_;
};

class ICADToolHandleDrag : public virtual Utensa::ITool {
 public:
  // The grip the next drag moves.
  virtual int SetHandle(std::uintptr_t entity, std::uint32_t grip) = 0;
};

// Press on the grip, then the target by drag or a second click. Finished:
// the target at 12, the entity id (pointer-sized) at 108, the grip at 116;
// then code 6. Shape kind 300: the cursor at 12, entity at 108, grip at 116,
// flags at 120.
class ICADToolHandleDragImp : public CFigureTool, public ICADToolHandleDrag {
 public:
  static constexpr std::size_t kEntityAt = 108;
  static constexpr std::size_t kGripAt = 116;
  static constexpr std::size_t kShapeFlagsAt = 120;

  explicit ICADToolHandleDragImp(int unused = 0);
  int SetHandle(std::uintptr_t entity, std::uint32_t grip) override;
  std::uintptr_t Entity() const { return entity_; }
  std::uint32_t Grip() const { return grip_; }

 protected:
  bool MakeFeedback(ToolDrawRequest& request) const override;
  bool MakeProgress(ToolNotification&) const override { return false; }
  void MakeFinished(ToolNotification& notification) override;

 private:
  std::uintptr_t entity_ = 0;
  std::uint32_t grip_ = 0;
};

}  // namespace Ferrux
