/*
 * Turns the draw requests of the running tool into the previews seen over the rectified image.
 * Paint picks a method by the request's kind, and the methods fall into two groups. Lines,
 * rectangles, circles, text and splines are mapped from drawing to client pixels, painted at once
 * between Begin and end, and reported to Show as a changed rectangle. Pan, rotate, scale and the
 * point transforms instead hand the view a shape to display its picture by, most with a rubber
 * line in the secondary display list, and clear both at the erase stage. The methods here answer 0
 * when done, 10 for a record that does not fit and 2 for points that cannot be mapped.
 */
#include "velumo/rctfdimg/tools/rctfd_feedback.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "dravio/model/entity_spline.h"
#include "platform/fondix/std_ref.h"
#include "platform/kartex/circle2d.h"
#include "platform/pixara/zoomer.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/text_font_cache.h"
#include "velumo/rctfdimg/tools/rubber_band_spline_source.h"

namespace velumo {
namespace {

using Utensa::ToolDrawRequest;
using Utensa::ToolPoint;

// Coloured rectangle: the colour (0x00BBGGRR) at 204, flags at 208.
constexpr std::size_t kRectColour = 204, kColourRectFlags = 208;
// The flags word closes the record: 208 + 4 = 212.
constexpr std::uint32_t kSizeColourRect = 212;
// Text: the face at 212 (256 characters), height 724, bold 732, italic
// 736, underline 744, alignment 748, angle 752, flags 760.
constexpr std::size_t kFaceAt = 212, kFaceChars = 256, kFaceUsed = 31;
// The height follows the face directly: 212 + 256 characters of 2 bytes = 724.
constexpr std::size_t kHeightAt = 724, kBoldAt = 732, kItalicAt = 736, kUnderlineAt = 744;
constexpr std::size_t kAlignAt = 748, kAngleAt = 752, kTextFlags = 760;
constexpr std::uint32_t kSizeText = 768;
// Spline: the cursor at 112, flags at 208.
constexpr std::size_t kSplineFlags = 208;
constexpr std::uint32_t kSizeSpline = 212;
constexpr std::uint32_t kMinDpi = 10;
// Rotation and scaling: the angle or factor at 208; the four-point shape
// reads up to its fourth point's drawing y.
constexpr std::size_t kShapeValueAt = 208;
// The value is a double, so the record must reach 208 + 8 = 216.
constexpr std::uint32_t kSizePivotShape = 216, kSize4PShape = 324;
// The drawing y lies 16 bytes into a point, so the last double read ends at 300 + 16 + 8 = 324.
constexpr std::size_t kPoint4 = 300;
const QColor kGrey(128, 128, 128);

// A cosmetic pen keeps its width in pixels whatever transform the painter has.
QPen SolidPen(const QColor& colour, int width = 0) {
  QPen pen(colour, width, Qt::SolidLine);
  pen.setCosmetic(true);
  return pen;
}

// Red is in the lowest byte: 0x000000FF gives (255, 0, 0). The top byte is ignored.
QColor FromRgbWord(std::uint32_t c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

// The view and the clock go to the base class; the dpi callback stays here, where PaintText asks
// for it, and may be empty.
TRctfdFeedbackPainter::TRctfdFeedbackPainter(ISrcImgView* view, TClockFn clock, TDpiFn dpi)
    : TSrcImgFeedbackPainter(view, std::move(clock)), dpi_(std::move(dpi)) {}

int TRctfdFeedbackPainter::Paint(const ToolDrawRequest& r) {
  switch (r.Kind()) {
    case Utensa::kDrawSelRect:
      return DrawSelectRectFeedback(r);
    case Utensa::kDrawLine:
      return PaintLine(r);
    case Utensa::kDrawRect:
      return DrawRectFeedback(r);
    case Utensa::kDrawColorRect:
      return PaintColorRect(r);
    case Utensa::kDrawCircleCR:
      return PaintCircleCR(r);
    case Utensa::kDrawCircle3P:
      return PaintCircle3P(r);
    case Utensa::kDrawArc3P: {
      // The arc runs from the first point through the second to the third;
      // the painter takes its ends first.
      Utensa::ToolDrawRequest endsFirst = r;
      // Works on a copy, so the caller's request keeps its order. Points A, B, C become A, C, B. A
      // record too short for three points is passed on unchanged, without its points being read.
      if (Fits(r, Utensa::kDrawArc3P, kSize3P)) {
        endsFirst.SetPointAt(kPoint2, r.PointAt(kPoint3));
        endsFirst.SetPointAt(kPoint3, r.PointAt(kPoint2));
      }
      return DrawArc3PFeedback(endsFirst);
    }
    case Utensa::kDrawText:
      return PaintText(r);
    case Utensa::kDrawXform2P:
      return PaintXform2PShape(r);
    case Utensa::kDrawRotate:
      return PaintRotateShape(r);
    case Utensa::kDrawScale:
      return PaintScaleShape(r);
    case Utensa::kDrawXform4P:
      return PaintXform4PShape(r);
    case Utensa::kDrawGrip:
      return DrawHandleDragFeedback(r);
    case Utensa::kDrawSpline:
      return PaintSpline(r);
    case Utensa::kDrawXLine:
      return DrawXLineFeedback(r);
    case Utensa::kDrawPan:
      return PaintPanShape(r);
    case Utensa::kDrawNothing:
      // A request to draw nothing succeeds, unlike an unknown kind, which gets 1.
      return 0;
    default:
      return 1;
  }
}

int TRctfdFeedbackPainter::PaintLine(const ToolDrawRequest& r) {
  // Without the flag the line is drawn with the pen Paint2P has set up. The flag is read here and
  // captured, as the callback receives only the painter and the two points.
  const bool solid = (r.Read<std::uint32_t>(kFlags2P) & Utensa::kDrawFlagVariant) != 0;
  return Paint2P(r, Utensa::kDrawLine, [solid](QPainter& p, QPointF a, QPointF b) {
    if (solid) {
      p.setPen(SolidPen(Qt::white, 3));
      p.setBackgroundMode(Qt::TransparentMode);
    }
    const QPoint pa = Pixel(a.x(), a.y()), pb = Pixel(b.x(), b.y());
    p.drawLine(pa, pb);
    return BoxOf({pa, pb});
  });
}

int TRctfdFeedbackPainter::PaintColorRect(const ToolDrawRequest& r) {
  // The size test comes before the first read, since the fields are fetched by fixed offsets.
  if (!Fits(r, Utensa::kDrawColorRect, kSizeColourRect)) return 10;
  QPointF a, b;
  if (!ClientOf(r.PointAt(kPoint1), &a) || !ClientOf(r.PointAt(kPoint2), &b)) return 2;
  if (!PaintFlag(r, kColourRectFlags)) return 0;
  const std::uint32_t flags = r.Read<std::uint32_t>(kColourRectFlags);
  const QColor colour = FromRgbWord(r.Read<std::uint32_t>(kRectColour));
  QPainter p;
  if (!Begin(p)) return 0;
  QRect changed;
  if (flags & Utensa::kDrawFlagVariant) {
    // Filled: the inside in the colour, the border inverted, the far border
    // included.
    double x1 = a.x(), x2 = b.x(), y1 = a.y(), y2 = b.y();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // QRect takes its bottom right corner as inclusive. Edges at 10 and 20 therefore give corners
    // 10 and 21 - 1 = 20, a box 11 pixels wide.
    const QRect box(Pixel(x1, y1), Pixel(x2 + 1, y2 + 1) - QPoint(1, 1));
    // A box of 2 pixels or less in a direction is all border; one of 3 by 3 has a single pixel to
    // fill.
    if (box.width() > 2 && box.height() > 2) p.fillRect(box.adjusted(1, 1, -1, -1), colour);
    p.setPen(SolidPen(Qt::white));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setBrush(Qt::NoBrush);
    const QPoint outline[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(),
                              box.topLeft()};
    p.drawPolyline(outline, 5);
    changed = box.adjusted(-2, -2, 2, 2);
  } else {
    p.setPen(DottedPen(colour, Qt::white));
    p.setBackground(Qt::white);
    const QPoint pa = Pixel(a.x(), a.y()), pb = Pixel(b.x(), b.y());
    // The two given points are opposite corners and supply the other two, so they need no sorting
    // here.
    const QPoint outline[] = {pa, {pa.x(), pb.y()}, pb, {pb.x(), pa.y()}, pa};
    p.drawPolyline(outline, 5);
    changed = BoxOf({pa, pb});
  }
  p.end();
  Show(changed);
  return 0;
}

int TRctfdFeedbackPainter::PaintCircleCR(const ToolDrawRequest& r) {
  return Paint2P(r, Utensa::kDrawCircleCR, [](QPainter& p, QPointF c, QPointF on) {
    // The radius is taken in client pixels, after the mapping. A centre at (100,100) and a point
    // at (103,104) give 5, and a square from (95,95) to (105,105).
    const double radius = std::hypot(on.x() - c.x(), on.y() - c.y());
    p.setBrush(Qt::NoBrush);
    const QRect square(Pixel(c.x() - radius, c.y() - radius),
                       Pixel(c.x() + radius, c.y() + radius));
    p.drawEllipse(square);
    return square.adjusted(-2, -2, 2, 2);
  });
}

int TRctfdFeedbackPainter::PaintCircle3P(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawCircle3P, kSize3P)) return 10;
  Kartex::T_POINT2D d[3];
  const std::size_t at[3] = {kPoint1, kPoint2, kPoint3};
  for (int i = 0; i < 3; ++i) {
    double x = 0, y = 0;
    if (!ClientOf(r.PointAt(at[i]), &x, &y)) return 2;
    d[i] = {x, y};
  }
  Kartex::T_CIRCLE2D circle;
  // Fails when no circle can be put through the points. Testing this before Begin means nothing
  // has been painted by then.
  if (!circle.From3P(d[0], d[1], d[2])) return 2;
  if (!PaintFlag(r, kFlags3P)) return 0;
  QPainter p;
  if (!Begin(p)) return 0;
  const double radius = circle.Radius();
  const double cx = circle.Centre().x, cy = circle.Centre().y;
  const QRect square(Pixel(cx - radius, cy - radius), Pixel(cx + radius, cy + radius));
  p.setPen(SolidPen(Qt::white));
  p.setBrush(Qt::NoBrush);
  p.setBackgroundMode(Qt::TransparentMode);
  p.drawEllipse(square);
  // The three points joined, dotted over grey.
  p.setBackgroundMode(Qt::OpaqueMode);
  // The opaque background set just before is what fills the gaps between the dots with grey.
  p.setPen(DottedPen(Qt::white, kGrey));
  const QPoint chord[] = {Pixel(d[0].x, d[0].y), Pixel(d[1].x, d[1].y), Pixel(d[2].x, d[2].y)};
  p.drawPolyline(chord, 3);
  p.setPen(SolidPen(Qt::white));
  const int arm = CentreCrossArm(radius);
  const int x = int(cx), y = int(cy);
  p.drawLine(x - arm, y, x + arm, y);
  p.drawLine(x, y - arm, x, y + arm);
  p.end();
  // The rectangle shown must cover both the circle and the joined points.
  Show(square.adjusted(-2, -2, 2, 2).united(BoxOf({chord[0], chord[1], chord[2]})));
  return 0;
}

int TRctfdFeedbackPainter::PaintText(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawText, kSizeText)) return 10;
  QPointF a, b;
  if (!ClientOf(r.PointAt(kPoint1), &a) || !ClientOf(r.PointAt(kPoint2), &b)) return 2;
  if (!PaintFlag(r, kTextFlags)) return 0;
  QPainter p;
  if (!Begin(p)) return 0;
  const QPoint pa = Pixel(a.x(), a.y()), pb = Pixel(b.x(), b.y());
  p.drawLine(pa, pb);
  QRect changed = BoxOf({pa, pb});
  const std::int32_t align = r.Read<std::int32_t>(kAlignAt);
  // The line between the points is drawn in any case; the glyphs need a text and an alignment of
  // 0, 1 or 2.
  if (r.Text && align >= 0 && align <= 2) {
    std::u16string face(kFaceChars, u'\0');
    for (std::size_t i = 0; i < kFaceChars; ++i) face[i] = r.Read<char16_t>(kFaceAt + 2 * i);
    // The face ends at its first null and is cut to 31 characters. c_str() adds a terminator, so
    // the length is defined even when all 256 characters are used.
    face.resize(std::min(std::char_traits<char16_t>::length(face.c_str()), kFaceUsed));
    const double zoom = View() && View()->ViewZoomer() ? View()->ViewZoomer()->GetZoom() : 1.0;
    // At least 10 dpi is used, also when there is no callback. A height of 12 at zoom 2 and 96 dpi
    // gives 12 * 2 * 96 / 72 = 32 pixels.
    const std::uint32_t dpi = std::max(dpi_ ? dpi_() : 0u, kMinDpi);
    // A height of 0 keeps the font's own size. The font is the one the
    // placed text is drawn with.
    const int pixels = std::max(0, int(r.Read<std::int32_t>(kHeightAt) * zoom * dpi / 72.0));
    const TTextFontCache::TFont& cached = TTextFontCache::Shared().Get(
        QString::fromStdU16String(face), pixels, r.Read<std::int32_t>(kBoldAt) != 0,
        r.Read<std::uint8_t>(kItalicAt) != 0, r.Read<std::uint8_t>(kUnderlineAt) != 0);
    const QFont& font = cached.Font;
    const QString text = QString::fromUtf16(r.Text);
    const double advance = cached.Metrics.horizontalAdvance(text);
    QPainterPath glyphs;
    // The path is shifted so that the alignment point lies at the origin: for an advance of 80 the
    // text starts at 0, -40 or -80.
    glyphs.addText(align == 0 ? 0.0 : align == 1 ? -advance / 2 : -advance, 0.0, font, text);
    // The text runs from the first point towards the second.
    const double degrees = r.Read<double>(kAngleAt) * 180.0 / std::numbers::pi - 180.0;
    const QPoint anchor = align == 0   ? pa
                          : align == 2 ? pb
                                       : Pixel((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
    // Qt applies the later call first, so the glyphs turn about the origin, which is their
    // alignment point, and are then moved to the anchor.
    QTransform place;
    place.translate(anchor.x(), anchor.y());
    // An angle of pi gives 0 degrees and level text. With pi / 2 the value is -90, so the rotation
    // is +90, and as y runs down in the window the text runs downwards.
    place.rotate(-degrees);
    QPainterPathStroker stroker;
    // The stroke grows with the zoom within limits: 1 pixel at zoom 0.25, 4 at zoom 2, 7 at zoom
    // 5.
    stroker.setWidth(int(std::min(7.0, std::max(1.0, 2.0 * zoom))));
    // The stroke is made into a path of its own, which is then filled, so its extent is also known
    // for the changed rectangle.
    const QPainterPath outline = place.map(stroker.createStroke(glyphs));
    // Inverted along the glyphs' outlines.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawPath(outline);
    changed = changed.united(outline.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2));
  }
  p.end();
  Show(changed);
  return 0;
}

int TRctfdFeedbackPainter::PaintSpline(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawSpline, kSizeSpline)) return 10;
  // The source refers to the request itself, so it must not outlive this call.
  const auto source =
      Fondix::StdRef<IRubberBandSplinePtSource3>::Adopt(new IRubberBandSplinePtSource3(&r));
  Pixara::IGfxPtDestination3* raw = nullptr;
  if (const int rc = Dravio::AllocSplinePtDst(&raw); rc != 0) return rc;
  const auto destination = Fondix::StdRef<Pixara::IGfxPtDestination3>::Adopt(raw);
  // The curve is computed in drawing coordinates and each resulting point is mapped to the client
  // below.
  if (const int rc =
          Dravio::CalcSplinePts(source.get(), destination.get(), kSplineDegree, kSplineSampling);
      rc != 0)
    return rc;
  unsigned n = 0;
  destination->GetPtCount(&n);
  std::vector<QPoint> curve;
  curve.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    Kartex::T_POINT3D q{};
    double x = 0, y = 0;
    // One point that cannot be mapped gives up the whole curve, before anything is painted.
    if (destination->GetPoint(i, &q) != 0 || !Client(q.x, q.y, &x, &y)) return 2;
    curve.push_back(Pixel(x, y));
  }
  if (curve.size() < 2 || !PaintFlag(r, kSplineFlags)) return 0;
  QPainter p;
  if (!Begin(p)) return 0;
  // One polyline: a joint is drawn once, not undone by the next segment.
  p.drawPolyline(curve.data(), int(curve.size()));
  p.end();
  QRect changed;
  // The union starts from a null rectangle, which QRect::united ignores, so the first point sets
  // the box.
  for (const QPoint& q : curve) changed = changed.united(QRect(q, QSize(1, 1)));
  changed.adjust(-2, -2, 2, 2);
  Show(changed);
  return 0;
}

bool TRctfdFeedbackPainter::ShapePoint(const ToolPoint& p, Kartex::T_POINT2D* out) const {
  // Points are packed: their doubles are written whole, never through a pointer.
  double x = 0, y = 0;
  // On failure `*out` is not written.
  if (!View() || !Client(p.DrawingX, p.DrawingY, &x, &y)) return false;
  *out = {x, y};
  return true;
}

// Callers must have checked View(), which is used here without a test. When an end cannot be
// mapped the line already recorded stays.
void TRctfdFeedbackPainter::RecordRubberLine(const ToolPoint& from, const ToolPoint& to) const {
  Vistra::IDisplayList* list = View()->ViewDisplayList();
  double ax = 0, ay = 0, bx = 0, by = 0;
  if (!list || !Client(from.DrawingX, from.DrawingY, &ax, &ay) ||
      !Client(to.DrawingX, to.DrawingY, &bx, &by))
    return;
  // The list records content pixels: client ones plus the scroll.
  auto recorded = [](double client, int scroll) {
    // The clamp comes before the cast, as a double outside the 32-bit range cannot be converted. A
    // client x of 120 with a scroll of 300 is recorded as 420.
    return std::int32_t(std::trunc(std::clamp(client + scroll, -1e9, 1e9)));
  };
  const int sx = View()->ScrollX(), sy = View()->ScrollY();
  if (list->SelectSecondaryDList(1) != 0) return;
  // Alone in its list: each request replaces the line.
  list->Clear();
  list->PenUp();
  list->MoveTo(recorded(ax, sx), recorded(ay, sy));
  list->PenDown();
  list->MoveTo(recorded(bx, sx), recorded(by, sy));
  // The primary list is selected again so that later recording does not land in the rubber line's
  // list.
  list->SelectPrimaryDList();
}

bool TRctfdFeedbackPainter::ErasedShape(const ToolDrawRequest& r) const {
  // True means the request was an erase and is dealt with, so the callers return 0 at once. They
  // ask before reading points, which an erase does not need.
  if (r.Stage() != Utensa::kStageErase) return false;
  // The manager takes a preview back before it sends the next one, and
  // when the tool ends: the window shows the plain picture again.
  View()->SetFeedbackShape(nullptr);
  // The view is invalidated even when there is no list to clear, as the shape has been removed
  // either way.
  if (Vistra::IDisplayList* list = View()->ViewDisplayList();
      list && list->SelectSecondaryDList(1) == 0) {
    list->Clear();
    list->SelectPrimaryDList();
  }
  View()->InvalidateSurface();
  return true;
}

int TRctfdFeedbackPainter::PaintPanShape(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawPan, kSizePanShape) || !View()) return 10;
  if (ErasedShape(r)) return 0;
  // A pan records no rubber line; the shifted picture is its whole preview.
  return SetShape(r, MoveShape(r));
}

int TRctfdFeedbackPainter::PaintXform2PShape(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawXform2P, kSize2P) || !View()) return 10;
  if (ErasedShape(r)) return 0;
  RecordRubberLine(r.PointAt(kPoint1), r.PointAt(kPoint2));
  return SetDragFeedback(r);
}

int TRctfdFeedbackPainter::PaintRotateShape(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawRotate, kSizePivotShape) || !View()) return 10;
  if (ErasedShape(r)) return 0;
  // The line runs from the pivot to the cursor, and the shape then holds the same pivot in `a`.
  RecordRubberLine(r.PointAt(kPoint1), r.PointAt(kPoint2));
  FeedbackShape shape;
  shape.kind = 2;
  if (!ShapePoint(r.PointAt(kPoint1), &shape.a)) return 2;
  // The screen's y runs down: the turn is the other way round there.
  shape.b.x = -r.Read<double>(kShapeValueAt);
  return SetShape(r, shape);
}

int TRctfdFeedbackPainter::PaintScaleShape(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawScale, kSizePivotShape) || !View()) return 10;
  if (ErasedShape(r)) return 0;
  RecordRubberLine(r.PointAt(kPoint1), r.PointAt(kPoint2));
  FeedbackShape shape;
  shape.kind = 3;
  if (!ShapePoint(r.PointAt(kPoint1), &shape.a)) return 2;
  // The factor is passed on as it is; only the rotation needs its sign changed for the screen.
  shape.b.x = r.Read<double>(kShapeValueAt);
  return SetShape(r, shape);
}

int TRctfdFeedbackPainter::PaintXform4PShape(const ToolDrawRequest& r) {
  if (!Fits(r, Utensa::kDrawXform4P, kSize4PShape) || !View()) return 10;
  if (ErasedShape(r)) return 0;
  FeedbackShape shape;
  shape.kind = 4;
  // Only the drawing x and y of each point are read: the last one ends the
  // shortest record at 324.
  auto at = [&r](std::size_t offset) {
    ToolPoint p{};
    p.DrawingX = r.Read<double>(offset + 8);
    p.DrawingY = r.Read<double>(offset + 16);
    return p;
  };
  // All four points are mapped before the line is recorded, so a failure leaves the last line in
  // place.
  if (!ShapePoint(at(kPoint1), &shape.a) || !ShapePoint(at(kPoint2), &shape.b) ||
      !ShapePoint(at(kPoint3), &shape.c) || !ShapePoint(at(kPoint4), &shape.d))
    return 2;
  // The line from the base point to the cursor.
  RecordRubberLine(at(kPoint3), at(kPoint4));
  return SetShape(r, shape);
}

}  // namespace velumo
