#include "velumo/imagewin/velumo_display_list.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <numbers>

#include "dravio/model/entity.h"
#include "dravio/render/draw_target.h"
#include "platform/pixara/zoomer.h"
#include "velumo/imagewin/text_font_cache.h"
#include "velumo/imagewin/view_geometry.h"

namespace velumo {

namespace {

constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::int32_t kMaxPenWidth = 32;

Dravio::ICADEntity* EntityOf(const Vistra::TVistraOpInfo* info) {
  return info ? reinterpret_cast<Dravio::ICADEntity*>(info->AppRef) : nullptr;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Dash patterns in pixels of a thin pen, as the windows' drawing has them.
void SetStyle(QPen& pen, std::uint32_t style, bool dotted) {
  if (dotted) style = 2;
  switch (style) {
    case 1:
      pen.setDashPattern({18, 6});
      break;
    case 2:
      pen.setDashPattern({1, 1});
      break;
    case 3:
      pen.setDashPattern({9, 6, 3, 6});
      break;
    case 4:
      pen.setDashPattern({9, 3, 3, 3, 3, 3});
      break;
    default:
      pen.setStyle(Qt::SolidLine);
  }
}

}  // namespace

IVelumoDisplayList::IVelumoDisplayList(Trattex::IHatchRegistry* hatches,
                                       const TVelumoDisplayListParms& parms)
    : IDisplayListImp(hatches), parms_(parms), clock_(SteadyMs) {}

IVelumoDisplayList::~IVelumoDisplayList() {
  // Here, not in the base, so the entity references go through our hooks.
  ClearAll();
  ReleaseBuffers();
}

std::uint32_t IVelumoDisplayList::AddRefGroupRef(Vistra::TVistraOpInfo* info) {
  if (Dravio::ICADEntity* e = EntityOf(info)) e->AddRef();
  return 0;
}

std::uint32_t IVelumoDisplayList::ReleaseGroupRef(Vistra::TVistraOpInfo* info) {
  if (Dravio::ICADEntity* e = EntityOf(info)) e->Release();
  return 0;
}

std::uint32_t IVelumoDisplayList::PrepareBuffer(std::uint32_t width, std::uint32_t height) {
  if (!buffer_.IsNull() &&
      (std::uint32_t(buffer_.Width()) < width || std::uint32_t(buffer_.Height()) < height))
    ReleaseBuffers();
  if (buffer_.IsNull()) {
    if (width > std::uint32_t(Pennix::kMaxBitmapSide) ||
        height > std::uint32_t(Pennix::kMaxBitmapSide))
      return 30;
    const int rc = buffer_.Create(int(std::max(width, 1u)), int(std::max(height, 1u)));
    if (rc != 0) return 30;
  }
  buffer_.Fill(0xFFFFFF);
  return 0;
}

std::uint32_t IVelumoDisplayList::GetBufferSize(std::uint32_t* width, std::uint32_t* height) const {
  if (!width && !height) return 10;
  if (width) *width = buffer_.IsNull() ? 0 : std::uint32_t(buffer_.Width());
  if (height) *height = buffer_.IsNull() ? 0 : std::uint32_t(buffer_.Height());
  return 0;
}

std::uint32_t IVelumoDisplayList::DrawRaster(Imarex::IRasterImage* image, const QRect* source,
                                             const QRect* target) {
  if (!image || !source || !target || source->isEmpty()) return 10;
  if (buffer_.IsNull()) return 2;
  presenter_.SetRaster(image, rasterVersion_);
  const double scale = double(target->width()) / source->width();
  QPainter p(&buffer_.Image());
  presenter_.Draw(p, target->left() - source->left() * scale, target->top() - source->top() * scale,
                  scale, *target);
  return 0;
}

std::uint32_t IVelumoDisplayList::Redraw(const DisplayRedrawParms* parms) {
  if (!parms) return 10;
  if (buffer_.IsNull()) return 2;
  last_ = *parms;
  replayStart_ = clock_();
  Vistra::TVistraExecuteParms e;
  e.ClipXMin = parms->ClipXMin, e.ClipYMin = parms->ClipYMin;
  e.ClipXMax = parms->ClipXMax, e.ClipYMax = parms->ClipYMax;
  e.Offset = {parms->Offset.x, parms->Offset.y};
  e.Origin = {parms->Origin.x, parms->Origin.y};
  e.Scale = parms->Scale;
  e.Render = this;
  e.Flags = (parms->TransformEnabled & 1) ? Vistra::kExecuteTransform : 0;
  return Execute(&e);
}

std::uint32_t IVelumoDisplayList::Present(QPainter* target, const QPoint* at) {
  if (!target || !at) return 10;
  return buffer_.CopyTo(*target, *at) == 0 ? 0 : 2;
}

std::uint32_t IVelumoDisplayList::ReleaseBuffers() {
  canvas_ = nullptr;
  buffer_.Release();
  return 0;
}

std::uint32_t IVelumoDisplayList::CheckAbort() {
  // Only the feedback replay may stop, once it has had its time.
  if (!last_.AbortEnabled) return 0;
  return clock_() - replayStart_ >= kAbortBudgetMs ? 1 : 0;
}

std::uint32_t IVelumoDisplayList::BeginDraw() {
  canvas_ = buffer_.AcquireCanvasDC();
  if (!canvas_) return 2;
  appliedPen_.reset();
  canvas_->setRenderHint(QPainter::Antialiasing, false);
  posX_ = posY_ = 0;
  penColor_ = 0;
  penStyle_ = 0;
  penWidth_ = 0;
  dottedPen_ = false;
  ApplyPen();
  canvas_->setBrush(Qt::NoBrush);
  return 0;
}

std::uint32_t IVelumoDisplayList::EndDraw() {
  if (buffer_.IsNull()) return 2;
  FlushLines();
  canvas_ = nullptr;
  buffer_.ReleaseCanvasDC();
  return 0;
}

void IVelumoDisplayList::ApplyPen() {
  if (!canvas_) return;
  // Groups set colour, width and style one after the other: a pen is made
  // only when they differ from the canvas's.
  const TAppliedPen pen{penColor_, penWidth_, penStyle_, dottedPen_};
  if (appliedPen_ && *appliedPen_ == pen) return;
  appliedPen_ = pen;
  MakePen();
}

void IVelumoDisplayList::FlushLines() {
  if (canvas_ && !pendingLines_.empty())
    canvas_->drawLines(pendingLines_.data(), int(pendingLines_.size()));
  pendingLines_.clear();
}

void IVelumoDisplayList::MakePen() {
  FlushLines();
  QPen pen(QColor(Pennix::ColorRefToRgb(penColor_)));
  pen.setWidth(penWidth_);
  pen.setCapStyle(Qt::FlatCap);
  SetStyle(pen, penStyle_, dottedPen_);
  canvas_->setPen(pen);
}

std::uint32_t IVelumoDisplayList::BeginGroup(Vistra::TVistraOpInfo* info, std::uint32_t flags) {
  groupSelected_ = (flags & 1) != 0;
  dottedPen_ = groupSelected_;
  if (EntityOf(info)) DrawGcpLabel(*info);
  return 0;
}

void IVelumoDisplayList::DrawGcpLabel(const Vistra::TVistraOpInfo& info) {
  if (!parms_.GcpCode) return;
  Dravio::ICADEntity* e = EntityOf(&info);
  unsigned short type = 0;
  unsigned appId = 0;
  if (e->GetIntfID(&type) != 0 || e->GetAppID(&appId) != 0 || type != kGcpEntityIntfId ||
      appId != kGcpEntityAppId)
    return;
  void* idWord = nullptr;
  if (e->GetAppData(0, &idWord) != 0) return;
  const std::optional<std::u16string> code =
      parms_.GcpCode(reinterpret_cast<std::uintptr_t>(idWord));
  if (!code) return;
  double h = 11.0;
  double scale = 1.0;
  if (parms_.Zoomer && parms_.Zoomer->GetScale(&scale) == 0 && scale < 1.0) h = 11.0 * scale;
  if (h < 1.0) return;
  const std::int32_t cx = (info.Left + info.Right) >> 1, cy = (info.Top + info.Bottom) >> 1;
  Vistra::DLFontDef font{};
  std::copy_n(u"Arial", 5, font.Face);
  font.Height = static_cast<std::int16_t>(-std::trunc(h));
  font.Flags = Vistra::kFontBold;
  const std::uint32_t saved = penColor_;
  SetPenColor(kRed);
  Renderer().Text2P(cx + 5, cy - 2, cx + 10, cy - 2, code->c_str(), &font);
  SetPenColor(saved);
}

std::uint32_t IVelumoDisplayList::EndGroup(Vistra::TVistraOpInfo* info, std::uint32_t) {
  if (groupSelected_ && EntityOf(info)) DrawGrips(*info);
  groupSelected_ = false;
  dottedPen_ = false;
  return 0;
}

void IVelumoDisplayList::DrawGrips(const Vistra::TVistraOpInfo& info) {
  Dravio::ICADEntity* e = EntityOf(&info);
  unsigned n = 0;
  if (!canvas_ || e->GetNumHandles(&n) != 0 || n == 0) return;
  FlushLines();
  int option = 0;
  if (parms_.DrawTarget) parms_.DrawTarget->GetOption(0, &option);
  const double ox = ReplayOffsetX(), oy = ReplayOffsetY();
  canvas_->save();
  QPen pen(QColor(Pennix::ColorRefToRgb(kBlue)));
  pen.setWidth(0);
  canvas_->setPen(pen);
  canvas_->setBrush(Qt::NoBrush);
  for (unsigned i = 0; i < n; ++i) {
    Dravio::CADEntityHandleInfo h{};
    h.Size = sizeof(h);
    if (e->GetHandleInfo(i, &h) != 0) continue;
    Kartex::T_POINT2D d = h.Pos;
    if (parms_.DrawTarget) {
      const int rc = option == 1 ? parms_.DrawTarget->CvtDrawing2Device(&h.Pos, &d)
                                 : parms_.DrawTarget->CvtSpace2Device(&h.Pos, &d);
      if (rc != 0) continue;
    }
    const int left = static_cast<int>(d.x - 4 + ox), top = static_cast<int>(d.y - 4 + oy);
    const int right = static_cast<int>(d.x + 5 + ox), bottom = static_cast<int>(d.y + 5 + oy);
    // The outline leaves out the right column and the bottom row: 9 x 9.
    canvas_->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
  }
  canvas_->restore();
}

std::uint32_t IVelumoDisplayList::GetPenColor(std::uint32_t* color) {
  if (color) *color = penColor_;
  return 0;
}

std::uint32_t IVelumoDisplayList::SetPenColor(std::uint32_t color) {
  penColor_ = color;
  ApplyPen();
  return 0;
}

std::uint32_t IVelumoDisplayList::GetPenWidth(std::int32_t* width) {
  if (width) *width = penWidth_;
  return 0;
}

std::uint32_t IVelumoDisplayList::SetPenWidth(std::int32_t width) {
  if (groupSelected_) {
    penWidth_ = 0;
  } else {
    width = width == INT32_MIN ? INT32_MAX : std::abs(width);
    penWidth_ = width > kMaxPenWidth ? 0 : width;
  }
  ApplyPen();
  return 0;
}

std::uint32_t IVelumoDisplayList::GetPenStyle(std::uint32_t* style) {
  if (style) *style = penStyle_;
  return 0;
}

std::uint32_t IVelumoDisplayList::SetPenStyle(std::uint32_t style) {
  penStyle_ = style;
  ApplyPen();
  // Every group sets its style: the painter's state changes only when
  // something left a brush.
  if (canvas_ && canvas_->brush().style() != Qt::NoBrush) canvas_->setBrush(Qt::NoBrush);
  return 0;
}

std::uint32_t IVelumoDisplayList::GetPos(std::int32_t* x, std::int32_t* y) {
  if (x) *x = posX_;
  if (y) *y = posY_;
  return 0;
}

std::uint32_t IVelumoDisplayList::RenderMoveTo(std::int32_t x, std::int32_t y) {
  posX_ = x;
  posY_ = y;
  return 0;
}

std::uint32_t IVelumoDisplayList::SetPixel(std::int32_t x, std::int32_t y) {
  posX_ = x;
  posY_ = y;
  if (!canvas_) return 0;
  FlushLines();
  canvas_->fillRect(QRect(x, y, 1, 1), QColor(Pennix::ColorRefToRgb(penColor_)));
  return 0;
}

std::uint32_t IVelumoDisplayList::Line(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                       std::int32_t y2, std::uint32_t) {
  posX_ = x2;
  posY_ = y2;
  if (!canvas_) return 0;
  if (!groupSelected_) {
    // Drawn together while the pen stays: one call per segment costs more
    // than the segment.
    pendingLines_.emplace_back(x1, y1, x2, y2);
    if (pendingLines_.size() >= kLineBatch) FlushLines();
    return 0;
  }
  // Selected outlines: pen-colour dots on white.
  FlushLines();
  penWidth_ = 0;
  dottedPen_ = true;
  ApplyPen();
  canvas_->setBackgroundMode(Qt::OpaqueMode);
  canvas_->setBackground(QColor(Qt::white));
  canvas_->drawLine(x1, y1, x2, y2);
  canvas_->setBackgroundMode(Qt::TransparentMode);
  return 0;
}

int IVelumoDisplayList::TextEscapement(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                       std::int32_t y2) {
  const double dx = double(x1) - x2, dy = double(y1) - y2;
  const double a =
      dx != 0 ? std::atan2(dy, dx) : (dy >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
  return static_cast<int>(std::trunc((std::numbers::pi - a) * 180.0 / std::numbers::pi * 10.0));
}

std::uint32_t IVelumoDisplayList::Text2P(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                         std::int32_t y2, const char16_t* text,
                                         const Vistra::DLFontDef* font) {
  posX_ = x2;
  posY_ = y2;
  if (!font || !text || !canvas_ || std::abs(int(font->Height)) <= 3) return 0;
  const unsigned align = Vistra::FontAlignment(font->Flags);
  if (align == 3) return 0;
  FlushLines();
  std::size_t faceLen = 0;
  while (faceLen < 32 && font->Face[faceLen]) ++faceLen;
  const TTextFontCache::TFont& cached = TTextFontCache::Shared().Get(
      QString::fromUtf16(font->Face, qsizetype(faceLen)), font->Height,
      font->Flags & Vistra::kFontBold, font->Flags & Vistra::kFontItalic,
      font->Flags & Vistra::kFontUnderline);
  const QFont& qf = cached.Font;
  const QFontMetricsF& fm = cached.Metrics;
  const QString s = QString::fromUtf16(text);
  const double w = fm.horizontalAdvance(s);
  QPointF anchor(x1, y1);
  double shift = 0;  // along the baseline, from the anchor to the text's start
  if (align == 1) {
    anchor = QPointF(std::trunc((x1 + x2) * 0.5), std::trunc((y1 + y2) * 0.5));
    shift = -w / 2.0;
  } else if (align == 2) {
    anchor = QPointF(x2, y2);
    shift = -w;
  }
  const double degrees = TextEscapement(x1, y1, x2, y2) / 10.0;
  canvas_->save();
  canvas_->setFont(qf);
  canvas_->setPen(QColor(Pennix::ColorRefToRgb(penColor_)));
  canvas_->setBackgroundMode(Qt::TransparentMode);
  canvas_->translate(anchor);
  canvas_->rotate(-degrees);  // counter-clockwise on a y-down device
  canvas_->drawStaticText(QPointF(shift, -fm.ascent()), TTextFontCache::Shared().Laid(cached, s));
  if (groupSelected_) {
    // Inverted dotted frame around the text.
    QPen frame(Qt::black);
    frame.setWidth(0);
    frame.setDashPattern({1, 1});
    canvas_->setPen(frame);
    canvas_->setCompositionMode(QPainter::RasterOp_NotDestination);
    canvas_->drawRect(QRectF(shift, fm.descent() - fm.height(), w, fm.height()));
  }
  canvas_->restore();
  return 0;
}

std::uint32_t IVelumoDisplayList::TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX,
                                                 std::int32_t* outY) {
  Kartex::T_POINT2D p{double(x), double(y)};
  const DisplayRedrawParms& t = last_;
  switch (t.TransformMode) {
    case TFeedbackTransform::None:
      break;
    case TFeedbackTransform::Mirror:
      ProjectPointOnLine(t.P0, t.P1, p);
      break;
    case TFeedbackTransform::Rotate: {
      const double dx = x - t.P0.x, dy = y - t.P0.y;
      p = {dx * t.P1.x - dy * t.P1.y + t.P0.x, dx * t.P1.y + dy * t.P1.x + t.P0.y};
      break;
    }
    case TFeedbackTransform::Scale:
      p = {(x - t.P0.x) * t.P1.x + t.P0.x, (y - t.P0.y) * t.P1.x + t.P0.y};
      break;
    case TFeedbackTransform::Stretch:
      if (PointInBox2D(p, t.P0, t.P1)) p = {p.x + t.P3.x - t.P2.x, p.y + t.P3.y - t.P2.y};
      break;
  }
  auto clampTrunc = [](double v) {
    return static_cast<std::int32_t>(
        std::trunc(std::clamp(v, -double(Vistra::kCoordLimit), double(Vistra::kCoordLimit))));
  };
  if (outX) *outX = clampTrunc(p.x);
  if (outY) *outY = clampTrunc(p.y);
  return 0;
}

}  // namespace velumo
