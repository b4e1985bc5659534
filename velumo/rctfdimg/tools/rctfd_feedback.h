#pragma once
// The rubber bands of a rectified-image window's tools on the window's
// exclusive-or overlay: those the source window draws too (selection window,
// line, rectangle, arc, grip drag, construction line, the drag's displaced
// selection) and the rectified window's own: a line of the solid variant,
// a coloured rectangle, the two circles, a text along its base line and the
// spline through the points fixed so far and the cursor.
#include <cstdint>
#include <functional>

#include "platform/kartex/types.h"
#include "velumo/imagewin/source_feedback.h"

namespace velumo {

struct FeedbackShape;

class TRctfdFeedbackPainter : public TSrcImgFeedbackPainter {
 public:
  // The raster's vertical resolution, for text heights in points.
  using TDpiFn = std::function<std::uint32_t()>;

  explicit TRctfdFeedbackPainter(ISrcImgView* view, TClockFn clock = {}, TDpiFn dpi = {});

  // A draw request by its kind; 1 for a kind this window does not draw.
  int Paint(const Utensa::ToolDrawRequest& request);

  // Each answers 10 for a request of another kind or too short, and 0 with
  // nothing drawn when the paint flag is clear.
  int PaintLine(const Utensa::ToolDrawRequest& request);
  int PaintColorRect(const Utensa::ToolDrawRequest& request);
  int PaintCircleCR(const Utensa::ToolDrawRequest& request);
  // 2 for three points on one line, whatever the paint flag.
  int PaintCircle3P(const Utensa::ToolDrawRequest& request);
  int PaintText(const Utensa::ToolDrawRequest& request);
  // The spline calculator's failure when it has one.
  int PaintSpline(const Utensa::ToolDrawRequest& request);
  // The pan: the picture moved by the drawing offset from where the drag
  // began to where the pointer is.
  int PaintPanShape(const Utensa::ToolDrawRequest& request);
  // Previews through the window's feedback shape: the selection turned
  // about the centre, scaled from the base, or the part inside the window
  // moved by the base-to-target step.
  // The two-point drag: the selection displaced by base to cursor.
  int PaintXform2PShape(const Utensa::ToolDrawRequest& request);
  int PaintRotateShape(const Utensa::ToolDrawRequest& request);
  int PaintScaleShape(const Utensa::ToolDrawRequest& request);
  int PaintXform4PShape(const Utensa::ToolDrawRequest& request);

  // Degree and sampling of the spline rubber band: those of the drawing's
  // spline entities.
  static constexpr unsigned kSplineDegree = 4;
  static constexpr unsigned kSplineSampling = 32;
  // A pan request is read up to its second point's drawing y.
  static constexpr std::uint32_t kSizePanShape = 132;

 private:
  // A drawing point where the display list's replay transforms it: the
  // recorded pixels moved by the scroll offset, i.e. client pixels.
  bool ShapePoint(const Utensa::ToolPoint& p, Kartex::T_POINT2D* out) const;
  // Each preview's rubber line, alone in the display list's secondary list
  // 1, which the window replays while a shape is set; the tool host empties
  // it when a tool starts.
  void RecordRubberLine(const Utensa::ToolPoint& from, const Utensa::ToolPoint& to) const;
  // An erase request of a preview: the shape and its line are removed.
  bool ErasedShape(const Utensa::ToolDrawRequest& request) const;
  TDpiFn dpi_;
};

}  // namespace velumo
