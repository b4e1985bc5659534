/*
 * Draws points, lines, circles, texts, grips and hatches for a view, either by recording them in
 * its display list or, without one, by painting them on its canvas. A primitive passes its
 * coordinates through ToDevice, which picks the conversion by option 0, and then takes the list or
 * canvas branch. Width and style setters keep state that SetUpCanvasPen later turns into a QPen,
 * while a list gets the values at once. Hatches need the order BeginHatch, HatchVertex, EndHatch,
 * and on a canvas the boundary is gathered in canvasHatch_ in between. Points, lines, circles,
 * texts and grips answer 10 for a missing argument or view, and 0 when there is nothing to draw
 * on.
 */
#include "velumo/rctfdimg/rctfd_draw_target.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygon>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "dravio/model/drawing.h"
#include "dravio/model/text_util.h"
#include "dravio/render/draw_target.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/zoomer.h"
#include "platform/trattex/hatch_registry.h"
#include "platform/vistra/display_list.h"
#include "velumo/foundation/color_ref.h"
#include "velumo/imagewin/display_list_painter.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/text_font_cache.h"
#include "velumo/imagewin/view_geometry.h"

namespace velumo {
namespace {

// Bit 28 lies clear of the low three bits, which the drawing methods mask out with 7 as the
// drawing mode.
constexpr unsigned kNoStandInLine = 0x10000000u;
// GDI faces are cut to this many characters, the list's to 63.
constexpr int kCanvasFaceChars = 31;

// The sign of the height is dropped, so a height of -12.7 and one of 12.7 both ask the cache for
// 12 pixels. Measuring and drawing both come through here, so a text's box is computed from the
// metrics of the font it is painted with.
const TTextFontCache::TFont& CachedFont(const Dravio::GfxDrawTargetText2PFontSettings& font,
                                        double heightPx) {
  // The count stops at the limit even when no terminator has been met, so the name is passed with
  // an explicit length.
  int n = 0;
  while (n < kCanvasFaceChars && font.Face[n]) ++n;
  // Capping comes before the cast to int: an infinite height becomes the largest size, and a NaN
  // survives the minimum and is turned into 0 by the isfinite test below.
  const double px = std::min(std::abs(std::trunc(heightPx)), double(TTextFontCache::kMaxPixelSize));
  return TTextFontCache::Shared().Get(QString::fromUtf16(font.Face, n),
                                      std::isfinite(px) ? int(px) : 0, font.Bold(), font.Italic(),
                                      font.Underline());
}

}  // namespace

// A view with its own transform uses that; otherwise the base class converts, and the null checks
// here guard just the transform's call.
int IRctfdImgDrawTargetImp::CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) {
  Pixara::IGfxRotoTrans* rt = view_ ? view_->ViewRotoTrans() : nullptr;
  if (!rt) return ISrcImgDrawTargetImp::CvtSpace2Drawing(in, out);
  if (!in || !out) return 10;
  return rt->MapSpaceToDrawing(in, out);
}

int IRctfdImgDrawTargetImp::CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) {
  Pixara::IGfxRotoTrans* rt = view_ ? view_->ViewRotoTrans() : nullptr;
  if (!rt) return ISrcImgDrawTargetImp::CvtDrawing2Space(in, out);
  if (!in || !out) return 10;
  return rt->MapDrawingToSpace(in, out);
}

// The aspect is applied to x in drawing units, before zoom and scroll. CvtDevice2Drawing must undo
// the steps in reverse order, so a change to one needs the matching change to the other.
int IRctfdImgDrawTargetImp::CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  // The zoomer's x is linear, so the stretch may go before it.
  const T_POINT2D stretched{in->x * aspect_, in->y};
  return ISrcImgDrawTargetImp::CvtDrawing2Device(&stretched, out);
}

int IRctfdImgDrawTargetImp::CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) {
  if (const int rc = ISrcImgDrawTargetImp::CvtDevice2Drawing(in, out); rc != 0) return rc;
  // The division relies on aspect_ being finite and positive, which SetDrawingAspect ensures.
  out->x /= aspect_;
  return 0;
}

// Line width, line style and a hatch in progress are not taken over, so the caller has to set
// width and style on this target itself.
void IRctfdImgDrawTargetImp::CopySettingsFrom(IRctfdImgDrawTargetImp& other) {
  int mode = 0;
  other.GetOption(0, &mode);
  SetOption(0, mode);
  resolutionY_ = other.resolutionY_;
  printing_ = other.printing_;
  paperDpi_ = other.paperDpi_;
  aspect_ = other.aspect_;
}

void IRctfdImgDrawTargetImp::SetDrawingAspect(double aspect) {
  // Zero, negative, infinite and NaN values fall back to 1; the comparison with 0 is false for
  // NaN.
  aspect_ = aspect > 0 && std::isfinite(aspect) ? aspect : 1.0;
}

int IRctfdImgDrawTargetImp::GetLineWidth(int* out) {
  if (!out) return 10;
  *out = lineWidth_;
  return 0;
}

int IRctfdImgDrawTargetImp::SetLineWidth(int width) {
  // Two copies are kept because 0 means different things later. After SetLineWidth(0), lineWidth_
  // is -1 and gives a canvas line of 1 pixel, while givenWidth_ stays 0 so that PaperPenWidth
  // chooses its thinnest line.
  lineWidth_ = width == 0 ? -1 : width;
  givenWidth_ = width;
  if (Vistra::IDisplayList* list = view_ ? view_->ViewDisplayList() : nullptr)
    list->PenWidth(width);
  return 0;
}

// Codes 1 and 4 share a name, so a style set by code 4 reads back as DASHED and can't be told from
// code 1. An unknown code counts as continuous.
const char16_t* IRctfdImgDrawTargetImp::LineStyleCodeToName(std::uint32_t code) {
  switch (code) {
    case 1:
    case 4:
      return u"DASHED";
    case 2:
      return u"DOTTED";
    case 3:
      return u"DASH-DOT";
    case Dravio::CAD_LNSTYLE_NUM_BYLAYER:
      return u"BYLAYER";
    case Dravio::CAD_LNSTYLE_NUM_BYBLOCK:
      return u"BYBLOCK";
    default:
      return u"CONTINUOUS";
  }
}

int IRctfdImgDrawTargetImp::PenStyleOfLineStyle(std::u16string_view name) {
  // The position in this table is the pen style number itself, so the order must stay in step with
  // the numbers the canvas and the display list expect.
  static constexpr std::u16string_view kPens[] = {u"CONTINUOUS", u"DASHED", u"DOTTED", u"DASH-DOT",
                                                  u"DASH-DOT-DOT"};
  for (int i = 0; i < int(std::size(kPens)); ++i)
    if (Dravio::EqualNoCase(name, kPens[i])) return i;
  // By layer, by block and the styles of definition files.
  return 0;
}

int IRctfdImgDrawTargetImp::GetLineStyle(Dravio::CADLineStyle* out) {
  if (!out) return 10;
  // The style is reported by name even if it was set by code; other flag bits in the caller's
  // structure are left as they were.
  out->Flags |= Dravio::CAD_LNSTYLE_NAMED;
  Dravio::CADLineStyleSetName(*out, lineStyleName_);
  return 0;
}

int IRctfdImgDrawTargetImp::SetLineStyle(const Dravio::CADLineStyle* style) {
  if (!style) return 10;
  std::u16string_view name;
  if (style->Flags & Dravio::CAD_LNSTYLE_NAMED) {
    const char16_t* named = style->Name;
    // The search is bounded by the field's length, so a name that fills the field without a
    // terminator is still read correctly.
    name = {named, std::find(named, named + Dravio::CAD_LNSTYLE_NAME_LEN, u'\0')};
  } else {
    name = LineStyleCodeToName(Dravio::CADLineStyleNumber(*style));
  }
  // Entities after one another mostly have the same style.
  if (!lineStylePen_ || name != lineStyleName_) {
    lineStyleName_.assign(name);
    lineStylePen_ = PenStyleOfLineStyle(lineStyleName_);
  }
  // The pen style goes out even when the name is unchanged. canvasPenStyle_ changes only while
  // there is no list.
  const int pen = *lineStylePen_;
  if (Vistra::IDisplayList* list = view_ ? view_->ViewDisplayList() : nullptr)
    list->PenStyle(std::uint32_t(pen));
  else
    canvasPenStyle_ = pen;
  return 0;
}

double IRctfdImgDrawTargetImp::PaperPenWidth(int width, double dpi) {
  // INT_MIN is set apart because its absolute value does not fit an int; it ends up as the
  // thinnest line.
  const double points = width == INT_MIN ? 0.0 : std::abs(width);
  if (points == 0 || points > kMaxPenWidth) return kThinnestPaperLineMm / 25.4 * dpi;
  // At 300 dpi a width of 2 gives 2 / 72 * 300 = 8.3 pixels, and a width of 0 leaves above with
  // 0.1 / 25.4 * 300 = 1.2 pixels.
  return points / 72.0 * dpi;
}

double IRctfdImgDrawTargetImp::CanvasLineWidth() const {
  return paperDpi_ > 0 ? PaperPenWidth(givenWidth_, paperDpi_) : std::abs(lineWidth_);
}

double IRctfdImgDrawTargetImp::ThinnestCanvasWidth() const {
  // Off paper the width is 0, which Qt draws as a cosmetic pen, one pixel wide under any
  // transform.
  return paperDpi_ > 0 ? PaperPenWidth(0, paperDpi_) : 0.0;
}

void IRctfdImgDrawTargetImp::FitCanvasPen(QPen& pen, const QPainter& canvas) const {
  if (!(paperDpi_ > 0) || pen.isCosmetic()) return;
  // The square root of the determinant is the mean scale of the painter's transform. A pen of 1.2
  // pixels on a preview reduced to a quarter comes to 0.3, so it is replaced by a cosmetic pen of
  // one pixel; at full size it stays as it is.
  const double scale = std::sqrt(std::abs(canvas.combinedTransform().determinant()));
  if (pen.widthF() * scale >= 1.0) return;
  pen.setCosmetic(true);
  pen.setWidthF(1.0);
}

// Starts from the canvas's current pen, so the colour is whatever the canvas already has. Callers
// wrap this in save and restore, since pen and composition mode stay changed afterwards.
void IRctfdImgDrawTargetImp::SetUpCanvasPen(QPainter& canvas, unsigned flags, double width) const {
  QPen pen = canvas.pen();
  pen.setStyle(CanvasQtPenStyle(canvasPenStyle_));
  // Cleared before FitCanvasPen runs, because that leaves a cosmetic pen alone and would skip the
  // width test.
  pen.setCosmetic(false);
  const unsigned m = flags & 7u;
  if (m == 0) pen.setWidthF(width);
  if (m == 1) pen.setWidth(2);
  FitCanvasPen(pen, canvas);
  canvas.setPen(pen);
  if (m == 0) canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (m == 1) canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
}

int IRctfdImgDrawTargetImp::Point(const T_POINT2D* p, unsigned flags) {
  if (!p || !view_) return 10;
  T_POINT2D d;
  if (const int rc = ToDevice(*p, &d); rc != 0) return rc;
  if (view_->ViewDisplayList()) return Cross(d, flags);
  QPainter* canvas = view_->ViewCanvas();
  if (!canvas) return 0;
  // The arm grows with the zoom and is rounded up: 4 pixels at zoom 1, 10 at 2.5, and still 1 at
  // 0.1.
  const int h = int(std::ceil(4.0 * Zoom()));
  const int x = DevicePixel(d.x), y = DevicePixel(d.y);
  canvas->save();
  SetUpCanvasPen(*canvas, flags, ThinnestCanvasWidth());
  // The strokes end one pixel short of x + h + 1 and y + h + 1.
  canvas->drawLine(x - h, y, x + h, y);
  canvas->drawLine(x, y - h, x, y + h);
  canvas->restore();
  return 0;
}

int IRctfdImgDrawTargetImp::CircleSegments(double deviceRadius) {
  const double rd = std::max(deviceRadius, 1.0);
  // The step between corners is half the angle whose cosine is 1 - 0.8 / rd, which keeps a chord
  // about 0.05 pixel from the arc. A radius of 100 gives acos(0.992) = 0.1266 and so 99 sides. The
  // floor of 1 on rd keeps the argument within the range of acos.
  const double n = 4 * std::numbers::pi / std::acos(1 - 0.8 / rd);
  // Written as a negated comparison so that a NaN or infinite count also takes the cap instead of
  // reaching the cast.
  if (!(n < kMaxCircleSegments)) return kMaxCircleSegments;
  return int(n);
}

int IRctfdImgDrawTargetImp::CanvasCircleSegments(double deviceRadius) {
  const double n = (deviceRadius + 8) * 0.5;
  if (!(n < kMaxCircleSegments)) return kMaxCircleSegments;
  // A radius of 100 gives 54 sides, one of 10 gives 9, and the smallest circles are kept at 4.
  return std::max(int(n), 4);
}

int IRctfdImgDrawTargetImp::Circle(const T_POINT2D* centre, double radius, unsigned flags) {
  if (!centre || !view_) return 10;
  // The negated test turns away NaN as well as zero and negative radii.
  if (!(radius > 0.0)) return 2;
  // The device radius from the corner of the circle's square.
  T_POINT2D c, corner;
  if (const int rc = ToDevice(*centre, &c); rc != 0) return rc;
  if (const int rc = ToDevice({centre->x + radius, centre->y + radius}, &corner); rc != 0)
    return rc;
  // The corner is radius times the square root of 2 away, so the factor brings it back to a
  // radius. With a different stretch in x and y this is a mean of the two, good enough for
  // choosing the number of sides; the corners themselves are converted one by one.
  const double rd = std::hypot(corner.x - c.x, corner.y - c.y) * 0.707106781373095;
  Vistra::IDisplayList* list = view_->ViewDisplayList();
  if (!list) return CircleToCanvas(*centre, radius, rd, flags);
  const int n = CircleSegments(rd);
  const double step = 2 * std::numbers::pi / n;
  T_POINT2D s, d;
  const T_POINT2D start{centre->x + radius, centre->y};
  if (const int rc = ToDevice(start, &s); rc != 0) return rc;
  // The pen is lifted for the move to the start, or the list would join the circle to whatever was
  // drawn before it.
  list->PenUp();
  list->MoveTo(DevicePixel(s.x), DevicePixel(s.y));
  list->PenDown();
  int result = 0;
  for (int k = 1; k < n; ++k) {
    const double a = k * step;
    const T_POINT2D q{centre->x + radius * std::cos(a), centre->y + radius * std::sin(a)};
    // A failed point ends the loop but not the method: the outline so far is closed and the error
    // code is returned with it.
    if ((result = ToDevice(q, &d)) != 0) break;
    list->MoveTo(DevicePixel(d.x), DevicePixel(d.y));
  }
  // Closed also after a failed point.
  list->MoveTo(DevicePixel(s.x), DevicePixel(s.y));
  return result;
}

int IRctfdImgDrawTargetImp::CircleToCanvas(const T_POINT2D& centre, double radius,
                                           double deviceRadius, unsigned flags) {
  QPainter* canvas = view_->ViewCanvas();
  if (!canvas) return 0;
  const int n = CanvasCircleSegments(deviceRadius);
  const double step = 2 * std::numbers::pi / n;
  T_POINT2D s, d;
  // The start is converted before the painter is touched, so this early return needs no restore.
  if (const int rc = ToDevice({centre.x + radius, centre.y}, &s); rc != 0) return rc;
  QPolygon outline;
  outline.reserve(n + 1);
  outline << QPoint(DevicePixel(s.x), DevicePixel(s.y));
  int result = 0;
  for (int k = 1; k < n; ++k) {
    const double a = k * step;
    const T_POINT2D q{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    if ((result = ToDevice(q, &d)) != 0) break;
    outline << QPoint(DevicePixel(d.x), DevicePixel(d.y));
  }
  // Closed also after a failed point.
  outline << outline.front();
  canvas->save();
  canvas->setBrush(Qt::NoBrush);
  SetUpCanvasPen(*canvas, flags, CanvasLineWidth());
  // One polyline: the dashes run on round the corners.
  canvas->drawPolyline(outline);
  canvas->restore();
  return result;
}

int IRctfdImgDrawTargetImp::Line(const T_POINT2D* a, const T_POINT2D* b, unsigned flags) {
  if (!a || !b || !view_) return 10;
  T_POINT2D da, db;
  // Both ends are converted before anything is recorded or painted, so a failure leaves no
  // half-made line.
  if (const int rc = ToDevice(*a, &da); rc != 0) return rc;
  if (const int rc = ToDevice(*b, &db); rc != 0) return rc;
  if (Vistra::IDisplayList* list = view_->ViewDisplayList()) {
    list->PenUp();
    list->MoveTo(DevicePixel(da.x), DevicePixel(da.y));
    list->PenDown();
    list->MoveTo(DevicePixel(db.x), DevicePixel(db.y));
    return 0;
  }
  QPainter* canvas = view_->ViewCanvas();
  if (!canvas) return 0;
  // No end crosses here: those mark a source window's construction lines.
  canvas->save();
  SetUpCanvasPen(*canvas, flags, CanvasLineWidth());
  canvas->drawLine(QPoint(DevicePixel(da.x), DevicePixel(da.y)),
                   QPoint(DevicePixel(db.x), DevicePixel(db.y)));
  canvas->restore();
  return 0;
}

bool IRctfdImgDrawTargetImp::TextHeightPx(const TFont& font, double zoom, std::uint32_t dpi,
                                          double* out) {
  return font.HeightPixels(zoom, dpi, out);
}

Vistra::DLFontDef IRctfdImgDrawTargetImp::DisplayListFont(const TFont& font, double heightPx) {
  Vistra::DLFontDef def;
  for (int i = 0; i < 63 && font.Face[i]; ++i) def.Face[i] = font.Face[i];
  // A hostile size must not wrap round into a small or positive height.
  const double h = std::clamp(-std::trunc(heightPx), -32767.0, 32767.0);
  // The height is stored negated and whole, so 12.7 becomes -12. An infinite height has already
  // been clamped to the limit.
  def.Height = std::int16_t(std::isfinite(h) ? h : 0.0);
  const unsigned b = font.Bits;
  def.Flags =
      std::uint16_t(((b >> 2) & 0x7u) | (((b >> 5) & 0x1u) << 3) | (((b >> 6) & 0x1u) << 4) |
                    (((b >> 7) & 0x3u) << 5) | (((b >> 9) & 0x3u) << 7));
  return def;
}

double IRctfdImgDrawTargetImp::Zoom() const {
  Pixara::IGfxZoomer* zoomer = view_ ? view_->ViewZoomer() : nullptr;
  return zoomer ? zoomer->GetZoom() : 1.0;
}

bool IRctfdImgDrawTargetImp::CoordsRefused() {
  int mode = 0;
  GetOption(0, &mode);
  return mode == 2;
}

// Mode 1 takes the point as drawing coordinates, mode 2 refuses it, and other modes take it as
// space coordinates. Going through here is what makes primitives obey the coordinate option.
int IRctfdImgDrawTargetImp::ToDevice(const T_POINT2D& p, T_POINT2D* out) {
  int mode = 0;
  GetOption(0, &mode);
  if (mode == 2) return 2;
  return mode == 1 ? CvtDrawing2Device(&p, out) : CvtSpace2Device(&p, out);
}

// view_ is used without a check, so callers must have tested it first.
int IRctfdImgDrawTargetImp::FromDevice(const T_POINT2D& d, T_POINT2D* out) {
  int mode = 0;
  GetOption(0, &mode);
  if (mode == 2) return 2;
  // With a list device points are content pixels; the conversion takes client ones.
  T_POINT2D client = d;
  if (view_->ViewDisplayList()) {
    // With the list scrolled by 100, a content x of 500 is the client x 400.
    client.x -= view_->ScrollX();
    client.y -= view_->ScrollY();
  }
  return mode == 1 ? CvtDevice2Drawing(&client, out) : CvtDevice2Space(&client, out);
}

int IRctfdImgDrawTargetImp::Text2P(const T_POINT2D* p1, const T_POINT2D* p2, const char16_t* text,
                                   const TFont* font, unsigned flags) {
  if (!p1 || !p2 || !font || !view_) return 10;
  T_POINT2D d1, d2;
  if (const int rc = ToDevice(*p1, &d1); rc != 0) return rc;
  if (const int rc = ToDevice(*p2, &d2); rc != 0) return rc;
  // Tested after the conversions, so an empty text at a refused position still reports the error.
  if (!text || !*text) return 0;
  Vistra::IDisplayList* list = view_->ViewDisplayList();
  if (!list) return TextToCanvas(d1, d2, text, *font, flags);
  double v = 0;
  if (!TextHeightPx(*font, Zoom(), resolutionY_, &v)) v = 0;
  const Vistra::DLFontDef def = DisplayListFont(*font, v);
  list->PenUp();
  // The pen position carries the first point of the text, and the call after it supplies only the
  // second.
  list->MoveTo(DevicePixel(d1.x), DevicePixel(d1.y));
  list->Text2P(DevicePixel(d2.x), DevicePixel(d2.y), text, &def);
  return 0;
}

int IRctfdImgDrawTargetImp::TextToCanvas(const T_POINT2D& d1, const T_POINT2D& d2,
                                         const char16_t* text, const TFont& font, unsigned flags) {
  QPainter* canvas = view_->ViewCanvas();
  if (!canvas) return 0;
  GfxColor colour{};
  GetColor(&colour);
  const unsigned m = flags & 7u;
  double v = 0;
  const bool sized = TextHeightPx(font, Zoom(), resolutionY_, &v);
  canvas->save();
  if (sized && std::abs(std::trunc(v)) > 3) {
    const TTextFontCache::TFont& cached = CachedFont(font, v);
    const QFont& qf = cached.Font;
    const QString s = QString::fromUtf16(text);
    const double w = cached.Metrics.horizontalAdvance(s);
    const unsigned align = font.Align();
    const QPointF anchor =
        align == 1   ? QPointF(std::trunc((d1.x + d2.x) * 0.5), std::trunc((d1.y + d2.y) * 0.5))
        : align == 2 ? QPointF(std::trunc(d2.x), std::trunc(d2.y))
                     : QPointF(std::trunc(d1.x), std::trunc(d1.y));
    // The shift runs along the base line after the rotation. A centred text 12 wide between (10,
    // 20) and (30, 20) is anchored at (20, 20) and shifted by -6, so it spans x 14 to 26.
    const double shift = align == 1 ? -w / 2 : align == 2 ? -w : 0.0;
    if (m == 1) FrameText(d1, d2, text, font, *canvas);
    if (align != 3) {
      canvas->setFont(qf);
      canvas->setPen(FromColorRef(colour.Value));
      // The origin moves to the anchor before the rotation, so the text turns about its anchor and
      // not about the canvas's corner.
      canvas->translate(anchor);
      canvas->rotate(std::atan2(d2.y - d1.y, d2.x - d1.x) * 180.0 / std::numbers::pi);
      canvas->drawText(QPointF(shift, 0), s);
    }
  } else if ((flags & kNoStandInLine) == 0) {
    // Too small to read: a line where the text would stand.
    QPen pen(FromColorRef(colour.Value));
    pen.setWidthF(m == 1 ? 2.0 : ThinnestCanvasWidth());
    FitCanvasPen(pen, *canvas);
    canvas->setPen(pen);
    if (m == 1) canvas->setCompositionMode(QPainter::RasterOp_NotDestination);
    canvas->drawLine(QPointF(std::trunc(d1.x), std::trunc(d1.y)),
                     QPointF(std::trunc(d2.x), std::trunc(d2.y)));
  }
  canvas->restore();
  return 0;
}

// GetText2PBox takes and returns points in the current coordinate mode, so the device points are
// converted back for it and its corners forward again. If any step fails the frame is left out,
// and the text is drawn without it.
void IRctfdImgDrawTargetImp::FrameText(const T_POINT2D& d1, const T_POINT2D& d2,
                                       const char16_t* text, const TFont& font, QPainter& canvas) {
  T_POINT2D p1, p2, corners[4];
  if (FromDevice(d1, &p1) != 0 || FromDevice(d2, &p2) != 0) return;
  if (GetText2PBox(&p1, &p2, text, &font, corners) != 0) return;
  QPolygonF frame;
  for (const T_POINT2D& c : corners) {
    T_POINT2D d;
    if (ToDevice(c, &d) != 0) return;
    frame << QPointF(std::trunc(d.x), std::trunc(d.y));
  }
  canvas.save();
  QPen pen(QColor(Qt::red), 2, Qt::DotLine);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
  canvas.drawPolygon(frame);
  canvas.restore();
}

int IRctfdImgDrawTargetImp::DrawHandle(const T_POINT2D* p) {
  if (!p || !view_) return 10;
  T_POINT2D d;
  if (const int rc = ToDevice(*p, &d); rc != 0) return rc;
  // The window draws its grips when it replays the list.
  QPainter* canvas = view_->ViewDisplayList() ? nullptr : view_->ViewCanvas();
  if (!canvas) return 0;
  const int x = DevicePixel(d.x), y = DevicePixel(d.y);
  canvas->save();
  // Since xor undoes itself, drawing the same grip again at the same place takes it off the
  // canvas.
  canvas->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // A 7-pixel square: yellow inside a blue outline, both mixed by xor.
  canvas->fillRect(QRect(x - 2, y - 2, 5, 5), QColor(255, 255, 0));
  QPen pen(QColor(0, 0, 255));
  pen.setWidth(0);
  canvas->setPen(pen);
  canvas->setBrush(Qt::NoBrush);
  canvas->drawRect(QRect(x - 3, y - 3, 6, 6));
  canvas->restore();
  return 0;
}

int IRctfdImgDrawTargetImp::GetText2PBox(const T_POINT2D* p1, const T_POINT2D* p2,
                                         const char16_t* text, const TFont* font,
                                         T_POINT2D* corners) {
  if (!p1 || !p2 || !font || !corners || !view_) return 10;
  T_POINT2D d1, d2;
  if (const int rc = ToDevice(*p1, &d1); rc != 0) return rc;
  if (const int rc = ToDevice(*p2, &d2); rc != 0) return rc;
  const unsigned align = font->Align();
  if (align == 3) return 2;
  double v = 0;
  if (!TextHeightPx(*font, Zoom(), resolutionY_, &v)) v = 0;
  const QFontMetricsF& fm = CachedFont(*font, v).Metrics;
  // A null text is measured by a sample; an empty one has width 0 and gives a box with no breadth.
  const double w = fm.horizontalAdvance(text ? QString::fromUtf16(text) : QStringLiteral("|g"));
  // The box runs from the descent below the base line to the ascent above
  // it, where the glyphs are.
  const double a = fm.ascent(), d = fm.descent();
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  // Two points on the same spot: the text runs along +x, as it is drawn.
  const double phi = dx == 0 && dy == 0 ? 0.0
                     : dx == 0          ? (dy >= 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2)
                                        : -std::atan2(dy, dx);
  // The angle was negated for the device. If p2 lies straight above p1, with dx 0 and dy 5, then c
  // = 0 and s = -1, and the box corner {w, d} lands at (d, -w) from the anchor.
  const double c = std::cos(phi), s = std::sin(phi);
  // The anchor puts the text's start where the display list draws it.
  T_POINT2D anchor = d1;
  if (align == 1) anchor = {(d1.x + d2.x) * 0.5 - 0.5 * w * c, (d1.y + d2.y) * 0.5 - 0.5 * w * s};
  if (align == 2) anchor = {d2.x - w * c, d2.y - w * s};
  // Positive y is down here: the descent d lies below the base line and the ascent above it, at
  // -a.
  const T_POINT2D box[4] = {{0, d}, {w, d}, {w, -a}, {0, -a}};
  T_POINT2D out[4];
  for (int i = 0; i < 4; ++i) {
    const T_POINT2D q{anchor.x + box[i].x * c - box[i].y * s,
                      anchor.y + box[i].x * s + box[i].y * c};
    if (const int rc = FromDevice(q, &out[i]); rc != 0) return rc;
  }
  // Copied only once all four have been converted, so the caller's corners are untouched on
  // failure.
  std::copy(out, out + 4, corners);
  return 0;
}

// Subtracting the image of the origin removes the shift and leaves the linear part, as it is at
// the drawing's origin. The result goes from space back to drawing units and on to the device. A
// failed conversion or a map that can't be inverted gives a default frame.
Trattex::HatchFrame IRctfdImgDrawTargetImp::SpaceToDeviceFrame() {
  // Drawing steps along x and y, in space and on the device.
  const T_POINT2D d[3] = {{0, 0}, {1, 0}, {0, 1}};
  T_POINT2D s[3], e[3];
  for (int i = 0; i < 3; ++i)
    if (CvtDrawing2Space(&d[i], &s[i]) != 0 || CvtDrawing2Device(&d[i], &e[i]) != 0) return {};
  const Trattex::HatchFrame toSpace{s[1].x - s[0].x, s[2].x - s[0].x, s[1].y - s[0].y,
                                    s[2].y - s[0].y};
  const Trattex::HatchFrame toDevice{e[1].x - e[0].x, e[2].x - e[0].x, e[1].y - e[0].y,
                                     e[2].y - e[0].y};
  Trattex::HatchFrame fromSpace;
  if (!Trattex::InvertHatchFrame(toSpace, &fromSpace)) return {};
  return Trattex::UnitAreaHatchFrame(Trattex::ComposeHatchFrames(toDevice, fromSpace));
}

bool IRctfdImgDrawTargetImp::IsSolidPattern(std::uint32_t pattern) const {
  Dravio::ICADDrawing* drawing = view_ ? view_->ViewDrawing() : nullptr;
  Trattex::IHatchRegistry* registry = nullptr;
  if (!drawing || drawing->GetHatchRegistry(&registry) != 0 || !registry) return false;
  const Trattex::HatchPatternRecord* info = registry->GetPatternInfo(pattern);
  // The answer is taken before Release, since the record belongs to the registry and must not be
  // read after it.
  const bool solid = info && info->IsSolid();
  registry->Release();
  return solid;
}

int IRctfdImgDrawTargetImp::BeginHatch(std::uint32_t pattern, unsigned fillMode, double scale,
                                       double angle) {
  // Drops a boundary left by a hatch that was not ended. Whether canvasHatch_ is set decides where
  // HatchVertex and EndHatch go, so a stale one would draw a list's hatch on the canvas.
  canvasHatch_.reset();
  if (!view_ || CoordsRefused()) return 2;
  Vistra::IDisplayList* list = view_->ViewDisplayList();
  if (!list) {
    if (!view_->ViewCanvas() || !IsSolidPattern(pattern)) return 2;
    canvasHatch_.emplace();
    // Inner paths are holes, as the hatch library takes them.
    canvasHatch_->path.setFillRule(Qt::OddEvenFill);
    return 0;
  }
  if (const auto rc = list->BeginHatch(pattern, fillMode, scale, angle); rc != 0) return int(rc);
  // The angle turns counter-clockwise in space, as the hatch is exported.
  return int(list->SetHatchFrame(SpaceToDeviceFrame()));
}

int IRctfdImgDrawTargetImp::HatchVertex(unsigned path, unsigned short kind, unsigned short flag,
                                        double x, double y) {
  if (canvasHatch_) return CanvasHatchVertex(path, kind, x, y);
  Vistra::IDisplayList* list = view_ ? view_->ViewDisplayList() : nullptr;
  if (!list) return 2;
  T_POINT2D d;
  if (const int rc = ToDevice({x, y}, &d); rc != 0) return rc;
  // The list takes whole pixels, while the canvas path keeps the fractions.
  return int(list->HatchVertex(path, kind, flag, DevicePixel(d.x), DevicePixel(d.y)));
}

int IRctfdImgDrawTargetImp::CanvasHatchVertex(unsigned path, unsigned short kind, double x,
                                              double y) {
  TCanvasHatch& h = *canvasHatch_;
  if (kind == 1) {
    // A circle comes as its centre, then a point on its rim.
    if (!h.centre || path != h.pathIndex) {
      h.centre = T_POINT2D{x, y};
      h.pathIndex = path;
      h.started = false;
      return 0;
    }
    return CanvasHatchCircle({x, y});
  }
  // Any other kind of vertex discards a centre still waiting for its rim point.
  h.centre.reset();
  T_POINT2D d;
  if (const int rc = ToDevice({x, y}, &d); rc != 0) return rc;
  // started is tested besides the index because pathIndex begins at 0 and a circle may have used
  // the same index; either way the vertex must open a new outline.
  if (!h.started || path != h.pathIndex) {
    h.path.closeSubpath();
    h.path.moveTo(d.x, d.y);
    h.pathIndex = path;
    h.started = true;
  } else {
    h.path.lineTo(d.x, d.y);
  }
  return 0;
}

int IRctfdImgDrawTargetImp::CanvasHatchCircle(const T_POINT2D& rim) {
  TCanvasHatch& h = *canvasHatch_;
  const T_POINT2D c = *h.centre;
  // Cleared before anything can fail, so the next circle vertex is again read as a centre.
  h.centre.reset();
  const double radius = std::hypot(rim.x - c.x, rim.y - c.y);
  // A rim point on the centre adds nothing and counts as success.
  if (!(radius > 0.0)) return 0;
  T_POINT2D dc, dr;
  if (const int rc = ToDevice(c, &dc); rc != 0) return rc;
  if (const int rc = ToDevice({c.x + radius, c.y + radius}, &dr); rc != 0) return rc;
  // Through the device mapping point by point: a circle of drawing units
  // may be an ellipse on paper.
  const int n = CircleSegments(std::hypot(dr.x - dc.x, dr.y - dc.y) * 0.707106781186548);
  const double step = 2 * std::numbers::pi / n;
  h.path.closeSubpath();
  for (int k = 0; k < n; ++k) {
    T_POINT2D d;
    const T_POINT2D q{c.x + radius * std::cos(k * step), c.y + radius * std::sin(k * step)};
    if (const int rc = ToDevice(q, &d); rc != 0) return rc;
    if (k == 0)
      h.path.moveTo(d.x, d.y);
    else
      h.path.lineTo(d.x, d.y);
  }
  h.path.closeSubpath();
  return 0;
}

int IRctfdImgDrawTargetImp::EndHatch() {
  if (canvasHatch_) {
    const QPainterPath path = std::move(canvasHatch_->path);
    // Cleared before painting, so the hatch is over even when the canvas has gone.
    canvasHatch_.reset();
    QPainter* canvas = view_->ViewCanvas();
    if (!canvas) return 0;
    GfxColor colour{};
    GetColor(&colour);
    canvas->save();
    canvas->setPen(Qt::NoPen);
    canvas->setBrush(FromColorRef(colour.Value));
    canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Qt closes open outlines when it fills, so the last one needs no closing here.
    canvas->drawPath(path);
    canvas->restore();
    return 0;
  }
  Vistra::IDisplayList* list = view_ ? view_->ViewDisplayList() : nullptr;
  if (!list || CoordsRefused()) return 2;
  return int(list->EndHatch());
}

}  // namespace velumo
