/*
 * Draws the temporary shapes of the window's tools by exclusive-or on the view's overlay, so a
 * second identical drawing takes a shape away. A request is dispatched by kind, checked for size,
 * converted to client pixels, drawn between Begin and end, and its box is then repainted. Erasing
 * works only if the second drawing hits the same pixels with the same colours, so rounding, pen
 * and phase must not differ between the two. The drag of a selection draws nothing here and passes
 * its offset to the view. The selection rectangle alone leaves state behind: a copy of its
 * request, a time and a colour phase, which Blink uses.
 */
#include "velumo/imagewin/source_feedback.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/kartex/circle2d.h"
#include "platform/pixara/zoomer.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/view_navigator.h"

namespace velumo {

namespace {

using Utensa::ToolDrawRequest;
using Utensa::ToolPoint;

// The grip request: the cursor at 12, the entity (pointer-sized) at 108,
// the grip at 116, the flags at 120.
constexpr std::size_t kGripEntity = 108, kGripIndex = 116, kGripFlags = 120;
// The end of the flags word: 120 + 4 bytes.
constexpr std::uint32_t kSizeGrip = 124;
// Half length of a construction line's feedback, device pixels.
constexpr double kXLineReach = 8192.0;
// Exclusive-or with 128 flips the top bit of a channel, so the line shows on dark and light alike:
// 0 becomes 128 and 255 becomes 127.
const QColor kGrey(128, 128, 128);

}  // namespace

TSrcImgFeedbackPainter::TSrcImgFeedbackPainter(ISrcImgView* view, TClockFn clock)
    : view_(view), clock_(clock ? std::move(clock) : TClockFn(&TClock::NowMs)) {}

// Must pass before a request is read, since the offsets used later lie within the size asked for.
// A longer request is accepted.
bool TSrcImgFeedbackPainter::Fits(const ToolDrawRequest& r, std::uint32_t kind,
                                  std::uint32_t minSize) {
  return r.Kind() == kind && r.Size() >= minSize;
}

bool TSrcImgFeedbackPainter::PaintFlag(const ToolDrawRequest& r, std::size_t at) {
  return (r.Read<std::uint32_t>(at) & Utensa::kDrawFlagPaint) != 0;
}

QPoint TSrcImgFeedbackPainter::Pixel(double x, double y) {
  return QPoint(int(x), int(y));  // truncated toward zero
}

// Uniting with the null starting box gives the first pixel's box. Points (10,10) and (20,15) give
// x 10 to 20 and y 10 to 15, then x 8 to 22 and y 8 to 17 with the room for the pen.
QRect TSrcImgFeedbackPainter::BoxOf(std::initializer_list<QPoint> pts) {
  QRect box;
  for (const QPoint& p : pts) box = box.united(QRect(p, QSize(1, 1)));
  return box.adjusted(-2, -2, 2, 2);
}

// The background is laid under the whole line and the dots over it, so a
// dot's exclusive-or colour is taken with the background's to leave the
// pen's own colour on the dots.
QPen TSrcImgFeedbackPainter::DottedPen(const QColor& pen, const QColor& background) {
  // White on grey: 0xFF ^ 0x80 is 0x7F per channel. A dot lands on the grey already laid, and 0x80
  // ^ 0x7F is 0xFF, the white asked for.
  QPen p(QColor::fromRgb(pen.rgb() ^ background.rgb()), 0, Qt::DotLine);
  p.setCosmetic(true);
  return p;
}

// A tenth of the radius, held between 1 and 8 and rounded down: radius 5 gives 1, 47 gives 4, 200
// gives 8.
int TSrcImgFeedbackPainter::CentreCrossArm(double radius) {
  return int(std::floor(std::max(1.0, std::min(8.0, 0.1 * radius))));
}

// The zoomer gives device coordinates, whose y still has to pass MapDeviceY; the margin and the
// scroll offset then lead to client pixels. The outputs are written on success alone, so callers
// must test the answer before they use them.
bool TSrcImgFeedbackPainter::Client(double x, double y, double* cx, double* cy) const {
  Pixara::IGfxZoomer* zoomer = view_ ? view_->ViewZoomer() : nullptr;
  if (!zoomer) return false;
  const Kartex::T_POINT2D in{x, y};
  Kartex::T_POINT2D d{};
  if (zoomer->WorldToDevice(&in, &d) != 0) return false;
  *cx = d.x + kImageContentMargin - view_->ScrollX();
  *cy = zoomer->MapDeviceY(d.y) + kImageContentMargin - view_->ScrollY();
  return true;
}

bool TSrcImgFeedbackPainter::ClientOf(const ToolPoint& p, double* cx, double* cy) const {
  return Client(p.DrawingX, p.DrawingY, cx, cy);
}

bool TSrcImgFeedbackPainter::ClientOf(const ToolPoint& p, QPointF* out) const {
  double x = 0, y = 0;
  if (!Client(p.DrawingX, p.DrawingY, &x, &y)) return false;
  *out = QPointF(x, y);
  return true;
}

// False when there is no overlay to draw on; the callers then answer 0, as a shape that cannot be
// shown is no error of the request.
bool TSrcImgFeedbackPainter::Begin(QPainter& painter) const {
  QImage* overlay = view_ ? view_->XorOverlay() : nullptr;
  if (!overlay || !painter.begin(overlay)) return false;
  // Smoothed edges would be blended by coverage, and a second drawing would not restore those
  // pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(DottedPen(Qt::white, kGrey));
  painter.setBrush(kGrey);
  // The gaps of the dotted pen are drawn too, in the background colour.
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(kGrey);
  return true;
}

void TSrcImgFeedbackPainter::Show(const QRect& rect) {
  if (view_) view_->RepaintRect(rect);
}

int TSrcImgFeedbackPainter::Paint(const ToolDrawRequest& request) {
  switch (request.Kind()) {
    case Utensa::kDrawSelRect:
      return DrawSelectRectFeedback(request);
    case Utensa::kDrawLine:
      return DrawLineFeedback(request);
    case Utensa::kDrawRect:
      return DrawRectFeedback(request);
    case Utensa::kDrawArc3P:
      return DrawArc3PFeedback(request);
    case Utensa::kDrawXform2P:
      return SetDragFeedback(request);
    case Utensa::kDrawGrip:
      return DrawHandleDragFeedback(request);
    case Utensa::kDrawXLine:
      return DrawXLineFeedback(request);
    default:
      return 0;
  }
}

// The order of the checks decides the answer: points that cannot be converted give 2 even when the
// paint flag is clear.
int TSrcImgFeedbackPainter::Paint2P(const ToolDrawRequest& r, std::uint32_t kind,
                                    const TDraw2P& draw, const TDrawable2P& drawable) {
  if (!Fits(r, kind, kSize2P)) return 10;
  QPointF a, b;
  if (!ClientOf(r.PointAt(kPoint1), &a) || !ClientOf(r.PointAt(kPoint2), &b)) return 2;
  if (drawable && !drawable(a, b)) return 0;
  if (!PaintFlag(r, kFlags2P)) return 0;
  QPainter p;
  if (!Begin(p)) return 0;
  const QRect changed = draw(p, a, b);
  // The painter is closed before the repaint is asked for, so the overlay is complete when the
  // window reads it.
  p.end();
  Show(changed);
  return 0;
}

int TSrcImgFeedbackPainter::DrawLineFeedback(const ToolDrawRequest& r) {
  return Paint2P(r, Utensa::kDrawLine, [](QPainter& p, QPointF a, QPointF b) {
    const QPoint pa = Pixel(a.x(), a.y()), pb = Pixel(b.x(), b.y());
    p.drawLine(pa, pb);
    return BoxOf({pa, pb});
  });
}

int TSrcImgFeedbackPainter::DrawRectFeedback(const ToolDrawRequest& r) {
  return Paint2P(r, Utensa::kDrawRect, [](QPainter& p, QPointF a, QPointF b) {
    const QPoint pa = Pixel(a.x(), a.y()), pb = Pixel(b.x(), b.y());
    // The first corner is repeated because a polyline does not close itself. It is not filled
    // either, so the brush set in Begin has no effect.
    const QPoint outline[] = {pa, {pa.x(), pb.y()}, pb, {pb.x(), pa.y()}, pa};
    p.drawPolyline(outline, 5);
    return BoxOf({pa, pb});
  });
}

int TSrcImgFeedbackPainter::DrawXLineFeedback(const ToolDrawRequest& r) {
  // Points that meet on the screen give no direction: nothing is drawn.
  auto apart = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) > 0.0; };
  return Paint2P(
      r, Utensa::kDrawXLine,
      [this](QPainter& p, QPointF a, QPointF b) {
        const QPointF m = (a + b) / 2;
        const QPointF d = a - m;
        // The length is not zero, because apart has declined points that meet. For a = (0,0) and b
        // = (6,8), m is (3,4), d is (-3,-4) and u is (-0.6,-0.8), so the line runs from pixel
        // (-4912,-6549) to (4918,6557).
        const QPointF u = d / std::hypot(d.x(), d.y());
        p.drawLine(Pixel(m.x() + kXLineReach * u.x(), m.y() + kXLineReach * u.y()),
                   Pixel(m.x() - kXLineReach * u.x(), m.y() - kXLineReach * u.y()));
        // The line runs far beyond its two points, so the whole overlay is repainted and not just
        // their box.
        return QRect(QPoint(0, 0), view_->XorOverlay()->size());
      },
      apart);
}

int TSrcImgFeedbackPainter::DrawArc3PFeedback(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawArc3P, kSize3P)) return 10;
  const ToolPoint p1 = r.PointAt(kPoint1), p2 = r.PointAt(kPoint2), p3 = r.PointAt(kPoint3);
  Kartex::T_POINT2D d1, d2, d3;
  if (!ClientOf(p1, &d1.x, &d1.y) || !ClientOf(p2, &d2.x, &d2.y) || !ClientOf(p3, &d3.x, &d3.y))
    return 2;
  // Orientation in drawing coordinates; the arc is drawn counter-clockwise
  // on the screen from the first point to the second.
  const double turn = (p1.DrawingX - p3.DrawingX) * (p2.DrawingY - p3.DrawingY) -
                      (p1.DrawingY - p3.DrawingY) * (p2.DrawingX - p3.DrawingX);
  // The swap makes the counter-clockwise arc pass through the third point. With points at 0, 90
  // and 180 degrees on a circle, turn is positive: the arc then starts at 90 and runs 270 degrees
  // to 0, by way of 180.
  if (turn >= 0) std::swap(d1, d2);
  Kartex::T_CIRCLE2D circle;
  if (!circle.From3P(d1, d2, d3)) return 2;
  const std::uint32_t flags = r.Read<std::uint32_t>(kFlags3P);
  if (!(flags & Utensa::kDrawFlagPaint)) return 0;
  QPainter p;
  if (!Begin(p)) return 0;
  const int cx = int(circle.Centre().x), cy = int(circle.Centre().y);
  const double radius = circle.Radius();
  const QRect square(QPoint(int(circle.Centre().x - radius), int(circle.Centre().y - radius)),
                     QPoint(int(circle.Centre().x + radius), int(circle.Centre().y + radius)));
  // Client y runs downward while Qt counts arc angles counter-clockwise, so y is negated.
  auto screenAngle = [&circle](const Kartex::T_POINT2D& q) {
    return std::atan2(-(q.y - circle.Centre().y), q.x - circle.Centre().x) * 180.0 /
           std::numbers::pi;
  };
  const double start = screenAngle(d1);
  double span = screenAngle(d2) - start;
  // Brings the span into the range above 0 up to 360, since a negative one would be drawn
  // clockwise: from 90 to 0 the difference of -90 becomes 270.
  if (span <= 0) span += 360.0;
  p.setBrush(Qt::NoBrush);
  // Qt takes sixteenths of a degree: 270 degrees are passed as 4320.
  p.drawArc(square, int(start * 16), int(span * 16));
  if (!(flags & Utensa::kDrawFlagVariant)) {
    p.drawLine(Pixel(d1.x, d1.y), Pixel(d2.x, d2.y));
    QPen solid(Qt::white, 0, Qt::SolidLine);
    solid.setCosmetic(true);
    p.setPen(solid);
    const int a = CentreCrossArm(radius);
    // Arms of a pixels each way, their end pixels included.
    p.drawLine(cx - a, cy, cx + a, cy);
    p.drawLine(cx, cy - a, cx, cy + a);
  }
  p.end();
  Show(square.adjusted(-2, -2, 2, 2).united(BoxOf({Pixel(d1.x, d1.y), Pixel(d2.x, d2.y)})));
  return 0;
}

int TSrcImgFeedbackPainter::DrawHandleDragFeedback(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawGrip, kSizeGrip)) return 10;
  Dravio::ICADDrawing* drawing = view_ ? view_->ViewDrawing() : nullptr;
  if (!drawing) return 2;
  // The word from the request serves only as a key for the drawing's lookup; it is not
  // dereferenced here.
  auto* id = reinterpret_cast<Dravio::CADEntityRuntimeID_Dummy*>(
      static_cast<std::uintptr_t>(r.Read<std::uint64_t>(kGripEntity)));
  Dravio::ICADEntity* entity = nullptr;
  if (const int rc = drawing->GetEntityByID(id, &entity); rc != 0 || !entity) return rc ? rc : 2;
  Dravio::CADEntityHandleInfo info{};
  info.Size = sizeof info;
  const int rc = entity->GetHandleInfo(r.Read<std::uint32_t>(kGripIndex), &info);
  if (rc != 0) {
    entity->Release();
    return rc;
  }
  std::vector<QPoint> to;
  double gx, gy, cx, cy;
  // The four coordinates are set only when both conversions succeed, so nothing may use them
  // before placed has been tested.
  const bool placed =
      Client(info.Pos.x, info.Pos.y, &gx, &gy) && ClientOf(r.PointAt(kPoint1), &cx, &cy);
  double nx, ny;
  if ((info.Flags & Dravio::CADHF_NEXT1) && Client(info.Next1Pos.x, info.Next1Pos.y, &nx, &ny))
    to.push_back(Pixel(nx, ny));
  if ((info.Flags & Dravio::CADHF_NEXT2) && Client(info.Next2Pos.x, info.Next2Pos.y, &nx, &ny))
    to.push_back(Pixel(nx, ny));
  // The neighbours' pixels are already copied, so the grip's data can go back now, through the
  // entity and thus before the entity's own reference. Both happen ahead of the early returns
  // below.
  entity->ReleaseHandleInfo(&info);
  entity->Release();
  if (!placed) return 2;
  if (!PaintFlag(r, kGripFlags)) return 0;
  QPainter p;
  if (!Begin(p)) return 0;
  const QPoint grip = Pixel(gx, gy), cursor = Pixel(cx, cy);
  p.drawLine(grip, cursor);
  QRect box = BoxOf({grip, cursor});
  // The neighbours are joined to the cursor and not to the old grip, which shows the entity's
  // sides as they would run after the drop.
  for (const QPoint& n : to) {
    p.drawLine(cursor, n);
    box = box.united(BoxOf({n}));
  }
  p.end();
  Show(box);
  return 0;
}

// The offset is in drawing units, not pixels: from (10,50) to (14,47) dx is 4 and dy is 3.
FeedbackShape TSrcImgFeedbackPainter::MoveShape(const ToolDrawRequest& r) {
  const ToolPoint a = r.PointAt(kPoint1), b = r.PointAt(kPoint2);
  FeedbackShape shape;
  shape.dx = b.DrawingX - a.DrawingX;
  // The window's offset runs downward, the drawing's y upward.
  shape.dy = a.DrawingY - b.DrawingY;
  shape.kind = 0;
  return shape;
}

// The caller must have checked the view. The shape may be a temporary, as in SetDragFeedback, so
// its address holds good only during this call.
int TSrcImgFeedbackPainter::SetShape(const ToolDrawRequest& r, const FeedbackShape& shape) {
  view_->SetFeedbackShape(&shape);
  if (r.Stage() == Utensa::kStageDraw) view_->InvalidateSurface();
  return 0;
}

int TSrcImgFeedbackPainter::SetDragFeedback(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawXform2P, kSize2P) || !view_) return 10;
  return SetShape(r, MoveShape(r));
}

int TSrcImgFeedbackPainter::PaintSelectRect(const ToolDrawRequest& r) {
  Pixara::IGfxZoomer* zoomer = view_ ? view_->ViewZoomer() : nullptr;
  if (!zoomer) return 2;
  // Device corners before the scroll offset, truncated, then offset whole.
  double x1, y1, x2, y2;
  if (!ClientOf(r.PointAt(kPoint1), &x1, &y1) || !ClientOf(r.PointAt(kPoint2), &x2, &y2)) return 2;
  const int ox = kImageContentMargin - view_->ScrollX(),
            oy = kImageContentMargin - view_->ScrollY();
  // Truncating before the scroll offset is added ties the corner to one content pixel, on
  // whichever side of the client origin it lies. With ox = -100, a client x of -50.5 is 49.5 in
  // the content, becomes 49 and ends at -51; truncated directly it would be -50.
  const int left = int(std::min(x1, x2) - ox) + ox, right = int(std::max(x1, x2) - ox) + ox;
  const int top = int(std::min(y1, y2) - oy) + oy, bottom = int(std::max(y1, y2) - oy) + oy;
  QPainter p;
  if (!Begin(p)) return 0;
  // Phase 0 inverts the pixels under the dots and leaves the gaps alone, phase 1 does the
  // opposite. A rectangle must therefore be erased in the phase in which it was drawn.
  const QColor pen = phase_ == 0 ? Qt::white : Qt::black;
  const QColor brush = phase_ == 0 ? Qt::black : Qt::white;
  p.setPen(DottedPen(pen, brush));
  p.setBrush(brush);
  p.setBackground(brush);
  const QPoint outline[] = {
      {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  p.drawPolyline(outline, 5);
  p.end();
  Show(QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-2, -2, 2, 2));
  return 0;
}

int TSrcImgFeedbackPainter::DrawSelectRectFeedback(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawSelRect, kSize2P)) return 10;
  const int rc = PaintSelectRect(r);
  if (rc != 0) return rc;
  // The tool manager's erase of its last shape: nothing is left to blink,
  // even when the tool ends without the host hearing of it.
  if (r.Stage() == Utensa::kStageErase) {
    // Comes after the drawing above, which needs the old phase to remove the rectangle; a reset
    // before it would leave marks on the overlay.
    DropRememberedRect();
    return 0;
  }
  // The address test keeps the stored copy from being assigned to itself. Any other request
  // replaces it and restarts the blink interval.
  if (!remembered_ || &*remembered_ != &r) {
    remembered_ = r;
    rectTime_ = clock_();
  }
  return 0;
}

// Forgets the rectangle without touching the overlay; its pixels stay unless it was drawn once
// more before. The next rectangle starts in phase 0.
void TSrcImgFeedbackPainter::DropRememberedRect() {
  remembered_.reset();
  phase_ = 0;
}

bool TSrcImgFeedbackPainter::Blink() {
  if (!remembered_) return false;
  const std::int64_t now = clock_();
  // At the default interval nothing happens at 100 ms, and the change comes from 101 ms on. The
  // answer is still true, so that idle calls go on.
  if (std::abs(now - rectTime_) <= blinkMs_) return true;
  // The same shape again erases the current phase.
  PaintSelectRect(*remembered_);
  // Changed between the two drawings, so the first removes the old colours and the second lays the
  // new ones. PaintSelectRect is called directly because a remembered request must not go through
  // the erase and remember steps again.
  phase_ = (phase_ + 1) % 2;
  PaintSelectRect(*remembered_);
  rectTime_ = now;
  return true;
}

}  // namespace velumo
