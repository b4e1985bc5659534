#pragma once
// View tools: zoom by a point or a window, hand pan, and selection by pick
// or window.
#include <array>

#include "platform/ferrux/ferrux_tool.h"

namespace Ferrux {

class ICADToolZoom : public virtual Utensa::ITool {
 public:
  // 0: one point (zoom in or out about it); 1: a window of two corners.
  virtual int SetMode(std::uint32_t mode) = 0;
  virtual std::uint32_t GetMode() const = 0;
};

// Finished: the mode at 12, the point or corners at 16 and 112; then code 6.
class ICADToolZoomImp : public CFerruxTool, public ICADToolZoom {
 public:
  static constexpr std::size_t kModeAt = 12;
  static constexpr std::size_t kCornerAt[2] = {16, 112};

  explicit ICADToolZoomImp(int unused = 0);
  int SetMode(std::uint32_t mode) override;
  std::uint32_t GetMode() const override { return mode_; }

 protected:
  std::uint32_t FeedbackKind() const override;
  bool MakeProgress(ToolNotification&) const override { return false; }
  void MakeFinished(ToolNotification& notification) override;

 private:
  std::uint32_t mode_ = 0;
};

// Two values the pan tool keeps for its owner (the scroll positions at the
// start of the drag): index 0 horizontal, 1 vertical.
class ICADToolHandPan : public virtual Utensa::ITool {
 public:
  virtual int SetValue(std::uint32_t index, double value) = 0;
  virtual int GetValue(std::uint32_t index, double* value) const = 0;
  int SetOrigin(std::uint32_t axis, double value) { return SetValue(axis, value); }
  int GetOrigin(std::uint32_t axis, double* value) const { return GetValue(axis, value); }
};

// Press (any button), drag, release. Progress (press point, current point)
// at the press (step 0) and at every move (step 1); shape kind 90. A pan
// running over a suspended tool ends itself on release (code 6).
class ICADToolHandPanImp : public CFerruxTool, public ICADToolHandPan {
 public:
  explicit ICADToolHandPanImp(int unused = 0);
  int SetValue(std::uint32_t index, double value) override;
  int GetValue(std::uint32_t index, double* value) const override;

 protected:
  int OnPress(const MouseToolRequest& request) override;
  int OnMove(const MouseToolRequest& request) override;
  int OnRelease(const MouseToolRequest& request) override;
  int OnClick(const MouseToolRequest&) override { return Utensa::kNo; }
  int OnKey(const Utensa::KeyToolRequest&) override { return Utensa::kNo; }
  std::uint32_t FeedbackKind() const override { return Utensa::kDrawPan; }

 private:
  std::array<double, 2> values_{};
};

// A press picks at once: progress with the pick flag 1 and the pressed
// point at 12 and 108. While the button is held within the drag threshold
// every move repeats that progress with the press request (the owner's long
// press). Beyond it the press becomes a window (step 1, shape kind 5,
// progress with flag 0); the release finishes with the corners and flag 0.
// A release without a window finishes with flag 1.
class ICADToolSelectImp : public CFerruxTool {
 public:
  static constexpr std::size_t kPickFlagAt = 204;

  explicit ICADToolSelectImp(int unused = 0);

 protected:
  int OnPress(const MouseToolRequest& request) override;
  int OnMove(const MouseToolRequest& request) override;
  int OnRelease(const MouseToolRequest& request) override;
  int OnClick(const MouseToolRequest& request) override;
  int OnKey(const Utensa::KeyToolRequest&) override { return Utensa::kNo; }
  void ClearOwnState() override;
  std::uint32_t FeedbackKind() const override;
  bool MakeProgress(ToolNotification& notification) const override;
  void MakeFinished(ToolNotification& notification) override;

 private:
  // Pick flag 1 with the point at 12 and 108.
  int ReportPick(std::uint32_t code, const MouseToolRequest& request, const ToolPoint& at);
  int Pick(const MouseToolRequest& request);
  bool held_ = false;
  bool window_ = false;
  MouseToolRequest press_{};
};

}  // namespace Ferrux
