#pragma once
// The provisional shapes of a source-image window's tools: the selection
// rectangle, a line, a rectangle, an arc through three points, a grip being
// dragged and a construction line are drawn on the window's exclusive-or
// overlay, so that the same request drawn again removes its shape; a drag
// hands its displacement to the window, which paints the selection moved.
// The selection rectangle blinks in two colour phases from the idle pass.
#include <QPen>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/utensa/tool_records.h"

class QPainter;

namespace velumo {

class ISrcImgView;
struct FeedbackShape;

class TSrcImgFeedbackPainter {
 public:
  // Milliseconds of a monotonic clock; the program's clock by default.
  using TClockFn = std::function<std::int64_t()>;
  static constexpr std::int64_t kBlinkMs = 100;

  explicit TSrcImgFeedbackPainter(ISrcImgView* view, TClockFn clock = {});

  // A draw request of the window's tool host, by its kind. Kinds that are
  // not shapes of this window (the pan's, whose progress scrolls) answer 0
  // and draw nothing.
  int Paint(const Utensa::ToolDrawRequest& request);

  // Each answers 10 for a request of another kind or too short, and 0 with
  // nothing drawn when the request's paint flag is clear (the selection
  // rectangle does not look at it).
  int DrawSelectRectFeedback(const Utensa::ToolDrawRequest& request);
  int DrawLineFeedback(const Utensa::ToolDrawRequest& request);
  int DrawRectFeedback(const Utensa::ToolDrawRequest& request);
  // 2 for three points on one line (tested before the paint flag).
  int DrawArc3PFeedback(const Utensa::ToolDrawRequest& request);
  int SetDragFeedback(const Utensa::ToolDrawRequest& request);
  // The drawing's answer when the entity or its grip cannot be had.
  int DrawHandleDragFeedback(const Utensa::ToolDrawRequest& request);
  int DrawXLineFeedback(const Utensa::ToolDrawRequest& request);

  // The selection rectangle drawn last, kept for the blinking; the tool
  // manager's erase of it (stage 3) drops it.
  bool HasRememberedRect() const { return remembered_.has_value(); }
  // When the selection tool finishes, a tool is activated or the host goes.
  void DropRememberedRect();
  int ColorPhase() const { return phase_; }
  // Milliseconds between the colour phases.
  void SetBlinkInterval(std::int64_t ms) { blinkMs_ = ms; }
  // The idle step: past the blink interval the rectangle is drawn again to
  // erase the old phase, then in the new one. Answers whether idle work
  // remains (a rectangle to blink).
  bool Blink();

  // Arms of the centre cross of an arc of this radius in pixels.
  static int CentreCrossArm(double radius);
  // The dotted pen over an opaque background of that colour.
  static QPen DottedPen(const QColor& pen, const QColor& background);

 protected:
  // Points of a request, and where the flags word stands after the last.
  static constexpr std::size_t kPoint1 = 12, kPoint2 = 108, kPoint3 = 204;
  static constexpr std::size_t kFlags2P = 204, kFlags3P = 300;
  static constexpr std::uint32_t kSize2P = 208, kSize3P = 304;

  // A request of the kind, at least this long.
  static bool Fits(const Utensa::ToolDrawRequest& r, std::uint32_t kind, std::uint32_t minSize);
  // The paint bit of the flags word at `at`.
  static bool PaintFlag(const Utensa::ToolDrawRequest& r, std::size_t at);
  // A client point truncated toward zero.
  static QPoint Pixel(double x, double y);
  // The pixels' box with room for the pen.
  static QRect BoxOf(std::initializer_list<QPoint> pts);
  // The window's offset from the request's first point to its second.
  static FeedbackShape MoveShape(const Utensa::ToolDrawRequest& r);
  // The preview shape given to the window, painted at the draw stage.
  int SetShape(const Utensa::ToolDrawRequest& request, const FeedbackShape& shape);
  // Client pixels of a drawing point; false without a zoomer.
  bool Client(double x, double y, double* cx, double* cy) const;
  bool ClientOf(const Utensa::ToolPoint& p, double* cx, double* cy) const;
  bool ClientOf(const Utensa::ToolPoint& p, QPointF* out) const;
  // A two-point shape: the request's checks, its client points, the paint
  // flag, then draw on the overlay (answering the changed rectangle).
  // drawable, when given, may decline the points before the flag is read.
  using TDraw2P = std::function<QRect(QPainter&, QPointF, QPointF)>;
  using TDrawable2P = std::function<bool(QPointF, QPointF)>;
  int Paint2P(const Utensa::ToolDrawRequest& r, std::uint32_t kind, const TDraw2P& draw,
              const TDrawable2P& drawable = {});
  // Starts an exclusive-or painter on the overlay with the shapes' pen.
  bool Begin(QPainter& painter) const;
  void Show(const QRect& rect);
  int PaintSelectRect(const Utensa::ToolDrawRequest& request);
  ISrcImgView* View() const { return view_; }

 private:
  ISrcImgView* view_;
  TClockFn clock_;
  std::optional<Utensa::ToolDrawRequest> remembered_;
  std::int64_t rectTime_ = 0;
  int phase_ = 0;
  std::int64_t blinkMs_ = kBlinkMs;
};

}  // namespace velumo
