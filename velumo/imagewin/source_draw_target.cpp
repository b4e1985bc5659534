/*
 * Draws points, lines and three-point arcs into the view's display list when it has one, else
 * straight onto its canvas. Every shape is first converted to device pixels, from space through
 * drawing coordinates, which are the same here. The display list gets positions without the scroll
 * offset, the canvas gets them with it. Colour and pen are state of the list or canvas, so
 * SetColor affects what is drawn after it. Results are 0 for success, 10 for bad arguments and 2
 * when a view, zoomer or usable arc is lacking; the zoomer's own codes are passed on.
 */
#include "velumo/imagewin/source_draw_target.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/kartex/circle2d.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/view_geometry.h"
#include "velumo/imagewin/view_navigator.h"

namespace velumo {

namespace {

using Kartex::T_POINT2D;

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor WindowsColor(std::uint32_t v) {
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Pen width by the entity's selected flag: 0 plain, 2 selected, else kept.
void SetFlagPen(QPainter& canvas, unsigned flags) {
  QPen pen = canvas.pen();
  pen.setStyle(Qt::SolidLine);
  pen.setCosmetic(true);
  if ((flags & 7u) == 0)
    pen.setWidth(0);
  else if ((flags & 7u) == 1)
    pen.setWidth(2);
  canvas.setPen(pen);
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Qt angle (degrees, counter-clockwise on the screen) of p about c.
double ScreenAngle(const T_POINT2D& c, const T_POINT2D& p) {
  // The y difference is negated because device y grows downwards: a point straight above the
  // centre gives 90, not -90.
  return std::atan2(-(p.y - c.y), p.x - c.x) * 180.0 / std::numbers::pi;
}

}  // namespace

Qt::PenStyle CanvasQtPenStyle(int style) {
  switch (style) {
    case 1:
      return Qt::DashLine;
    case 2:
      return Qt::DotLine;
    case 3:
      return Qt::DashDotLine;
    case 4:
      return Qt::DashDotDotLine;
    default:
      return Qt::SolidLine;
  }
}

int ISrcImgDrawTargetImp::GetOption(unsigned id, int* value) {
  // An unknown id still writes 0 to the value before 10 is returned.
  if (!value) return 10;
  *value = id == 0 ? option0_ : 0;
  return id == 0 ? 0 : 10;
}

int ISrcImgDrawTargetImp::SetOption(unsigned id, int value) {
  // Option 0 tells Arc3P how to read its points: 0 as space, 1 as drawing coordinates. A stored 2
  // makes Arc3P return 2 without drawing.
  if (id != 0 || value < 0 || value > 2) return 10;
  option0_ = value;
  return 0;
}

// A plain copy, so `in` and `out` may be the same point; ArcToList relies on that.
int ISrcImgDrawTargetImp::CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  *out = *in;
  return 0;
}

int ISrcImgDrawTargetImp::CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) {
  return CvtSpace2Drawing(in, out);
}

int ISrcImgDrawTargetImp::CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  Pixara::IGfxZoomer* zoomer = view_ ? view_->ViewZoomer() : nullptr;
  if (!zoomer) return 2;
  if (const int rc = zoomer->WorldToDevice(in, out); rc != 0) return rc;
  // The y mapping works on the zoomer's own coordinates, so it has to come before the margin is
  // added. CvtDevice2Drawing takes the margin off first for the same reason.
  out->y = zoomer->MapDeviceY(out->y);
  out->x += kImageContentMargin;
  out->y += kImageContentMargin;
  // Positions in a display list leave out the scroll, so what is recorded does not depend on where
  // the view was scrolled at the time.
  if (!view_->ViewDisplayList()) {
    out->x -= view_->ScrollX();
    out->y -= view_->ScrollY();
  }
  return 0;
}

int ISrcImgDrawTargetImp::CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  Pixara::IGfxZoomer* zoomer = view_ ? view_->ViewZoomer() : nullptr;
  if (!zoomer) return 2;
  // Takes a position in the scrolled window: the scroll is added with or without a display list,
  // whereas CvtDrawing2Device subtracts it only without one.
  T_POINT2D device{view_->ScrollX() + in->x - kImageContentMargin,
                   view_->ScrollY() + in->y - kImageContentMargin};
  device.y = zoomer->MapDeviceY(device.y);
  return zoomer->DeviceToWorld(&device, out);
}

int ISrcImgDrawTargetImp::CvtSpace2Device(const T_POINT2D* in, T_POINT2D* out) {
  T_POINT2D drawing;
  // A null `out` is handed on as null, so the inner call does the check and returns 10.
  if (const int rc = CvtSpace2Drawing(in, out ? &drawing : nullptr); rc != 0) return rc;
  return CvtDrawing2Device(&drawing, out);
}

int ISrcImgDrawTargetImp::CvtDevice2Space(const T_POINT2D* in, T_POINT2D* out) {
  T_POINT2D drawing;
  if (const int rc = CvtDevice2Drawing(in, out ? &drawing : nullptr); rc != 0) return rc;
  return CvtDrawing2Space(&drawing, out);
}

int ISrcImgDrawTargetImp::BeginVistraGroup(void* entity, unsigned flags) {
  Vistra::IDisplayList* list = view_ ? view_->ViewDisplayList() : nullptr;
  if (!list) return 0;
  Vistra::TVistraOpInfo info;
  // The group carries the entity's address as a number; nothing here keeps the entity alive.
  info.AppRef = reinterpret_cast<std::uintptr_t>(entity);
  // Only the lowest flag bit reaches the list. The drawing methods ignore their flags when they
  // record, so this is where a group's flag is set.
  return int(list->BeginGroup(&info, flags & 1u));
}

int ISrcImgDrawTargetImp::EndVistraGroup(void*) {
  Vistra::IDisplayList* list = view_ ? view_->ViewDisplayList() : nullptr;
  return list ? int(list->EndGroup()) : 0;
}

int ISrcImgDrawTargetImp::GetColor(GfxColor* out) {
  if (!out) return 10;
  *out = GfxColor{0, 0};
  // Only a canvas pen can be read back. With a display list the colour stays at GfxColor{0, 0} and
  // the call still returns 0.
  QPainter* canvas = view_ && !view_->ViewDisplayList() ? view_->ViewCanvas() : nullptr;
  if (canvas) {
    const QColor c = canvas->pen().color();
    GfxColor::SetRGB(out, Pixara::MakeRGB(std::uint32_t(c.red()), std::uint32_t(c.green()),
                                          std::uint32_t(c.blue())));
  }
  return 0;
}

int ISrcImgDrawTargetImp::SetColor(const GfxColor* color) {
  if (!color || !view_) return 10;
  if (Vistra::IDisplayList* list = view_->ViewDisplayList()) {
    list->PenColor(color->Value);
  } else if (QPainter* canvas = view_->ViewCanvas()) {
    QPen pen = canvas->pen();
    pen.setColor(WindowsColor(color->Value));
    canvas->setPen(pen);
    // The canvas gets the colour as its brush too; the list gets a pen colour only.
    canvas->setBrush(WindowsColor(color->Value));
  }
  return 0;
}

// Uses the view unchecked, so callers must have tested it, as Point and Line do.
int ISrcImgDrawTargetImp::Cross(const T_POINT2D& device, unsigned flags) {
  Pixara::IGfxZoomer* zoomer = view_->ViewZoomer();
  double scale = 1.0;
  if (zoomer) zoomer->GetScale(&scale);
  // Four drawing units each way at the current zoom.
  const int r = int(std::ceil(4.0 * scale));
  const int x = int(device.x), y = int(device.y);
  if (Vistra::IDisplayList* list = view_->ViewDisplayList()) {
    list->PenUp();
    list->MoveTo(x - r, y);
    list->PenDown();
    list->MoveTo(x + r + 1, y);
    list->PenUp();
    list->MoveTo(x, y - r);
    list->PenDown();
    list->MoveTo(x, y + r + 1);
  } else if (QPainter* canvas = view_->ViewCanvas()) {
    SetFlagPen(*canvas, flags);
    // The end pixel is left out, as a line to (x + r + 1) leaves it out.
    canvas->drawLine(x - r, y, x + r, y);
    canvas->drawLine(x, y - r, x, y + r);
  }
  return 0;
}

int ISrcImgDrawTargetImp::Point(const T_POINT2D* p, unsigned flags) {
  if (!view_) return 2;
  T_POINT2D d;
  if (const int rc = CvtSpace2Device(p, &d); rc != 0) return rc;
  return Cross(d, flags);
}

int ISrcImgDrawTargetImp::Line(const T_POINT2D* a, const T_POINT2D* b, unsigned flags) {
  if (!view_) return 2;
  T_POINT2D da, db;
  if (const int rc = CvtSpace2Device(a, &da); rc != 0) return rc;
  // Both ends are converted before anything is drawn, so a failure leaves no half line behind.
  if (const int rc = CvtSpace2Device(b, &db); rc != 0) return rc;
  if (Vistra::IDisplayList* list = view_->ViewDisplayList()) {
    list->PenUp();
    list->MoveTo(DevicePixel(da.x), DevicePixel(da.y));
    list->PenDown();
    list->MoveTo(DevicePixel(db.x), DevicePixel(db.y));
  } else if (QPainter* canvas = view_->ViewCanvas()) {
    SetFlagPen(*canvas, flags);
    canvas->drawLine(QPoint(int(da.x), int(da.y)), QPoint(int(db.x), int(db.y)));
    // The end crosses show only on the canvas.
    Cross(da, flags);
    Cross(db, flags);
  }
  return 0;
}

// Both ways end in CvtDrawing2Device; the flag only says whether the space conversion comes first.
int ISrcImgDrawTargetImp::ToDevice(const T_POINT2D& p, bool drawing, T_POINT2D* out) {
  return drawing ? CvtDrawing2Device(&p, out) : CvtSpace2Device(&p, out);
}

int ISrcImgDrawTargetImp::ArcSegments(double sweep, double radius, double scale) {
  if (!(radius > 0.0)) return 7;
  // One segment for each 6 pi units of arc length, plus five, times the zoom. A full circle of
  // radius 31 at scale 1 gives 10.33 + 5, so 15 segments; at scale 2 it gives 30.
  const double n = (std::abs(sweep) / (3.0 * 2.0 * std::numbers::pi / radius) + 5.0) * scale;
  // Written as a negation so that a NaN is caught too. The cap comes before the cast, since
  // converting a double too large for int is undefined.
  if (!(n < kMaxArcSegments)) return kMaxArcSegments;
  return std::max(7, int(n));
}

int ISrcImgDrawTargetImp::ArcToList(const Dravio::Arc3PDrawParams& p, bool drawing) {
  Vistra::IDisplayList* list = view_->ViewDisplayList();
  // First, third and second: start, a point on the arc, end.
  const Kartex::T_ARC3P2D arc(p.Pt1, p.Pt3, p.Pt2);
  if (!arc.IsValid()) return 2;
  double scale = 1.0;
  if (Pixara::IGfxZoomer* zoomer = view_->ViewZoomer()) zoomer->GetScale(&scale);
  const double r = arc.Radius();
  const double sweep = arc.EndAngle() - arc.StartAngle();
  const T_POINT2D& c = arc.Centre();
  // The count of segments goes by the radius in drawing units.
  double drawingRadius = r;
  // Measures the radius along both axes after conversion and takes the longer one. If a conversion
  // fails, the unconverted radius stays.
  if (!drawing) {
    T_POINT2D d0, ends[2] = {{c.x + r, c.y}, {c.x, c.y + r}};
    if (CvtSpace2Drawing(&c, &d0) == 0 && CvtSpace2Drawing(&ends[0], &ends[0]) == 0 &&
        CvtSpace2Drawing(&ends[1], &ends[1]) == 0)
      drawingRadius = std::max(std::hypot(ends[0].x - d0.x, ends[0].y - d0.y),
                               std::hypot(ends[1].x - d0.x, ends[1].y - d0.y));
  }
  const int n = ArcSegments(sweep, drawingRadius, scale);
  const double step = sweep / n;
  // The counter-clockwise sweep starts at the end point of a clockwise arc.
  const T_POINT2D& start = arc.Inverted() ? p.Pt2 : p.Pt1;
  const T_POINT2D& end = arc.Inverted() ? p.Pt1 : p.Pt2;
  T_POINT2D d;
  if (const int rc = ToDevice(start, drawing, &d); rc != 0) return rc;
  list->PenUp();
  list->MoveTo(int(d.x), int(d.y));
  list->PenDown();
  for (int i = 1; i <= n; ++i) {
    const double a = arc.StartAngle() + i * step;
    // The last point is the given end itself, not one computed from the angle, so rounding cannot
    // leave a gap there.
    const T_POINT2D q = i == n ? end : T_POINT2D{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    // A failure here returns with the segments so far already in the list.
    if (const int rc = ToDevice(q, drawing, &d); rc != 0) return rc;
    list->MoveTo(int(d.x), int(d.y));
  }
  return 0;
}

int ISrcImgDrawTargetImp::ArcToCanvas(const Dravio::Arc3PDrawParams& p, bool drawing) {
  T_POINT2D d1, d2, d3;
  if (const int rc = ToDevice(p.Pt1, drawing, &d1); rc != 0) return rc;
  if (const int rc = ToDevice(p.Pt2, drawing, &d2); rc != 0) return rc;
  if (const int rc = ToDevice(p.Pt3, drawing, &d3); rc != 0) return rc;
  // Cross product of the two ends as seen from the middle point. From (1, 0) over (0, 1) to (-1,
  // 0) it is -2, counter-clockwise with y up, and the ends stay; from 0 upwards they are swapped,
  // while the middle point keeps its place.
  const double turn =
      (p.Pt1.x - p.Pt3.x) * (p.Pt2.y - p.Pt3.y) - (p.Pt1.y - p.Pt3.y) * (p.Pt2.x - p.Pt3.x);
  // The canvas draws counter-clockwise on the screen, y down.
  if (turn >= 0) std::swap(d1, d2);
  Kartex::T_CIRCLE2D circle;
  if (!circle.From3P(d1, d2, d3)) return 2;
  QPainter* canvas = view_->ViewCanvas();
  if (!canvas) return 0;
  const T_POINT2D& c = circle.Centre();
  const double radius = circle.Radius();
  canvas->setBrush(Qt::NoBrush);
  QPen pen = canvas->pen();
  pen.setStyle(CanvasQtPenStyle(CanvasArcPenStyle()));
  // Widths in device pixels, scaled with the canvas as lines are.
  pen.setCosmetic(false);
  const bool selected = (p.Flags & Dravio::CAD_DRAW_SELECTED) != 0;
  pen.setWidthF(selected ? 2.0 : CanvasArcWidth());
  FitCanvasPen(pen, *canvas);
  canvas->setPen(pen);
  // A selected arc inverts the pixels under it, so the pen's colour plays no part there.
  canvas->setCompositionMode(selected ? QPainter::RasterOp_NotDestination
                                      : QPainter::CompositionMode_SourceOver);
  const double a1 = ScreenAngle(c, d1);
  double span = ScreenAngle(c, d2) - a1;
  // Brings the span into the range above 0 and up to 360. From 170 to -170 degrees the difference
  // is -340, which becomes 20.
  if (span <= 0) span += 360.0;
  // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so 90
  // degrees are passed as 1440.
  canvas->drawArc(QRect(QPoint(int(c.x - radius), int(c.y - radius)),
                        QPoint(int(c.x + radius), int(c.y + radius))),
                  int(a1 * 16), int(span * 16));
  // Only the composition mode is set back; the pen and the empty brush stay on the canvas for
  // whatever is drawn next.
  canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return 0;
}

int ISrcImgDrawTargetImp::Arc3P(const Dravio::Arc3PDrawParams* params) {
  if (!params || !view_) return 10;
  if (option0_ != 0 && option0_ != 1) return 2;
  const bool drawing = option0_ == 1;
  return view_->ViewDisplayList() ? ArcToList(*params, drawing) : ArcToCanvas(*params, drawing);
}

}  // namespace velumo
