#pragma once
// Tools that take points until the user ends the figure: polyline and
// polygon, spline, complex polyline, free hand.
#include <vector>

#include "platform/ferrux/ferrux_tool.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/ptr_list.h"

namespace Ferrux {

// A list figure the command line can end as a closed one.
class ICADToolClosable : public virtual Utensa::ITool {
 public:
  // Finishes the figure taken so far as closed; kWrongState with fewer
  // than three points, which leaves the figure as it was.
  virtual int CloseFigure() = 0;
};

// Finished: at 12 (the List member) the figure's tool points in the order
// given, valid until the tool finishes its next figure; u32 at 16, bit 0
// set for a closed figure.
class CListTool : public CFerruxTool, public ICADToolClosable {
 public:
  static constexpr std::size_t kClosedAt = 16;

  int CloseFigure() override;

 protected:
  explicit CListTool(std::uint32_t minPoints);
  void MakeFinished(ToolNotification& notification) override;
  std::uint32_t FeedbackKind() const override;
  // The segments between the points taken stay on the screen (kind 10),
  // the rubber band runs from the last one to the pointer.
  bool KeepsFixedShapes() const override { return FeedbackKind() == Utensa::kDrawLine; }
  bool MakeFixedShape(std::size_t index, ToolDrawRequest& request) const override;
  void SetClosed(bool closed);
  bool Closed() const { return closed_; }

 private:
  bool closed_ = false;
  // The last finished figure, kept apart from the points being taken so a
  // handler that switches tools still reads it.
  std::vector<ToolPoint> figure_;
  Fondix::StdRef<Tabrex::IPtrList> figureList_;
};

class ICADToolPolyline : public virtual Utensa::ITool {
 public:
  // 3: a closed polygon (at least three points); anything else open.
  virtual int SetMode(std::uint32_t mode) = 0;
  virtual std::uint32_t GetMode() const = 0;
};

class ICADToolPolylineImp : public CListTool, public ICADToolPolyline {
 public:
  static constexpr std::uint32_t kModeClosed = 3;

  explicit ICADToolPolylineImp(int unused = 0);
  int SetMode(std::uint32_t mode) override;
  std::uint32_t GetMode() const override { return mode_; }

 private:
  std::uint32_t mode_ = 0;
};

// A point taken with Shift held is the middle of an arc from the point
// before it to the point after it (vertex type 1 at byte 68).
class ICADToolComplexPolylineImp : public ICADToolPolylineImp {
 public:
  explicit ICADToolComplexPolylineImp(int unused = 0);

 protected:
  ToolPoint NewPoint(const MouseToolRequest& request) const override;
};

// Shape kind 400: the fixed points (List member, layout 12), the cursor at
// 112, flags at 208.
class ICADToolSplineImp : public CListTool {
 public:
  static constexpr std::size_t kCursorAt = 112;
  static constexpr std::size_t kFlagsAt = 208;

  explicit ICADToolSplineImp(int unused = 0);

 protected:
  std::uint32_t FeedbackKind() const override { return Utensa::kDrawSpline; }
  bool MakeFeedback(ToolDrawRequest& request) const override;

 private:
  // What the kept shape names; changes only after the shape was erased.
  mutable std::vector<ToolPoint> shownPoints_;
  Fondix::StdRef<Tabrex::IPtrList> shownList_;
};

// Press, drag (a point whenever the pointer has moved 2 device pixels on
// either axis from the last one), release finishes. Typed points are taken
// one by one, as by any list.
class ICADToolFreeHandImp : public CListTool {
 public:
  static constexpr int kSpacing = 2;

  explicit ICADToolFreeHandImp(int unused = 0);

 protected:
  int OnPress(const MouseToolRequest& request) override;
  int OnMove(const MouseToolRequest& request) override;
  int OnRelease(const MouseToolRequest& request) override;
  void ClearOwnState() override { held_ = false; }

 private:
  bool held_ = false;
};

}  // namespace Ferrux
