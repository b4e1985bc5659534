#pragma once
// Base of the standard interactive tools: a state machine of points taken
// from the window's requests, the gestures every tool shares, and the
// reports (step, progress, finished, feedback) sent through the manager.
//
// Gestures:
// - A point is taken at a left press or at a click request (kind 3). A
//   release more than 3 device pixels from the press that took the last
//   point takes the next one, so both click-click and press-drag work.
// - List tools (no fixed count) finish on Enter, on a double click (a real
//   kind-3 request, which adds no point) or on a right press; Backspace
//   drops the last point of any tool. Escape is left to the host.
// - A fixed figure takes a double click as a point, unless it falls on the
//   point just taken (the first click of the pair took it).
// - Progress is code 4 when the pointer drives it, 5 otherwise.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/utensa/tool.h"
#include "platform/utensa/tool_records.h"

namespace Ferrux {

using Utensa::MouseToolRequest;
using Utensa::ToolDrawRequest;
using Utensa::ToolNotification;
using Utensa::ToolPoint;
using Utensa::ToolRequestHeader;

// Where the reported points stand in notifications and draw requests.
inline constexpr std::size_t kPointAt[4] = {12, 108, 204, 300};

// Key codes of key requests (Qt::Key values).
inline constexpr std::uint32_t kKeyEscape = 0x01000000;
inline constexpr std::uint32_t kKeyBackspace = 0x01000003;
inline constexpr std::uint32_t kKeyReturn = 0x01000004;
inline constexpr std::uint32_t kKeyEnter = 0x01000005;

// A release this far (device pixels, either axis) from its press is a drag.
inline constexpr int kDragThreshold = 3;

// More than the drag threshold apart on either axis, in device pixels.
bool FarApart(const ToolPoint& a, const ToolPoint& b);

class CFerruxTool : public Utensa::IToolImp {
 public:
  // What a tool takes. A list tool has points 0.
  struct TRules {
    std::uint32_t points = 2;
    std::uint32_t minListPoints = 2;
    bool progressOnEveryInput = false;  // progress at every press, move and release
    bool endsItself = false;            // code 6 after finishing
  };

 protected:
  explicit CFerruxTool(const TRules& rules) : rules_(rules) {}

  // Utensa::IToolImp
  std::uint32_t TakenPointCount() const override {
    return static_cast<std::uint32_t>(points_.size());
  }
  const ToolPoint* TakenPoint(std::uint32_t index) const override;
  void OnReset() override;
  int Input(ToolRequestHeader* request) override;

  // Gestures; a tool with its own road overrides them. 0 when consumed.
  virtual int OnPress(const MouseToolRequest& request);
  virtual int OnMove(const MouseToolRequest& request);
  virtual int OnRelease(const MouseToolRequest& request);
  virtual int OnClick(const MouseToolRequest& request);
  virtual int OnKey(const Utensa::KeyToolRequest& request);
  // Clears a tool's own state when it goes back to step 0.
  virtual void ClearOwnState() {}

  // Step rules of a tool.
  // The point a request gives (the shaped cursor; a tool may mark it).
  virtual ToolPoint NewPoint(const MouseToolRequest& request) const {
    return ShapeCursor(request.Point);
  }
  // The cursor as the next point (a square's second corner is squared).
  virtual ToolPoint ShapeCursor(const ToolPoint& cursor) const { return cursor; }
  // Refuses a point that would make the figure meaningless.
  virtual bool Accepts(const ToolPoint& /*point*/) const { return true; }
  // Draw kind of the rubber band at the current step; kDrawNone for none.
  virtual std::uint32_t FeedbackKind() const { return Utensa::kDrawNone; }
  // Whether taken points leave shapes that stay while points are added (a
  // polyline's segments), drawn again when a point is dropped.
  virtual bool KeepsFixedShapes() const { return false; }
  // The shape that stays for taken point `index`; false for none.
  virtual bool MakeFixedShape(std::size_t /*index*/, ToolDrawRequest& /*request*/) const {
    return false;
  }
  // False when there is nothing to show or report.
  virtual bool MakeFeedback(ToolDrawRequest& request) const;
  virtual bool MakeProgress(ToolNotification& notification) const;
  virtual void MakeFinished(ToolNotification& notification);

  // Services for the tools.
  std::span<const ToolPoint> Points() const { return points_; }
  // The points taken and the shaped cursor after them.
  std::vector<ToolPoint> LivePoints() const;
  // Writes up to four points at 12, 108, 204 and 300.
  template <std::size_t N>
  static void WritePoints(Utensa::OffsetRecord<N>& record, std::span<const ToolPoint> points) {
    for (std::size_t i = 0; i < points.size() && i < 4; ++i)
      record.SetPointAt(kPointAt[i], points[i]);
  }
  // The standard layout of a shape kind from the last points of the figure.
  static bool MakeStandardShape(ToolDrawRequest& request, std::uint32_t kind,
                                std::span<const ToolPoint> live);
  bool IsList() const { return rules_.points == 0; }
  const TRules& Rules() const { return rules_; }
  void SetRules(const TRules& rules) { rules_ = rules; }
  void SetPointCount(std::uint32_t points) { rules_.points = points; }

  // Takes the shaped cursor as the next point; finishes a fixed figure.
  int TakePoint(const MouseToolRequest& request);
  int TakePoint(const ToolPoint& point, const ToolRequestHeader* request);
  // Drops the last point (Backspace).
  int DropLastPoint(const ToolRequestHeader* request);
  // The fixed shape of taken point `index`, when the tool has one.
  bool ShowFixed(std::size_t index);
  // Rubber band and progress of the current state.
  void ShowLive(const ToolRequestHeader* request, std::uint32_t progressCode);
  // Sends finished with the figure, then goes back to step 0 (or ends).
  int Finish(const ToolRequestHeader* request);
  // Ends a list figure: finishes when it has enough points, else drops it.
  int FinishList(const ToolRequestHeader* request);
  // Notifies and answers whether the tool still runs the same figure (a
  // callback may reset it, switch tools or end it).
  bool Report(ToolNotification& notification);
  bool ReportStep(const ToolRequestHeader* request);
  // Counts resets, so that code after a callback knows its figure is gone.
  std::uint64_t Epoch() const { return epoch_; }
  bool StillRunning(std::uint64_t epoch) const { return epoch == epoch_ && Manager(); }
  // 4 for real pointer input, 5 for anything else.
  static std::uint32_t ProgressCode(const ToolRequestHeader* request);

 private:
  TRules rules_;
  std::vector<ToolPoint> points_;
  std::uint64_t epoch_ = 0;
  bool pressArmed_ = false;
  ToolPoint press_{};
  std::size_t pointsAtPress_ = 0;
  std::uint64_t epochAtPress_ = 0;
};

}  // namespace Ferrux
