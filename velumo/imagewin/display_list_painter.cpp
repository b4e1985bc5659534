/*
 * Replays a display list onto a window bitmap or onto a band of rows in a shared frame. BeginDraw
 * obtains the canvas and resets the cached state, groups then set pens and draw, and EndDraw
 * flushes and gives the canvas back. Where the image has 32-bit pixels, lines, dots and grips are
 * written straight to memory; otherwise they go through QPainter, with ordinary lines gathered
 * into batches. Because gathered lines are drawn late, whatever draws something else or changes
 * the pen calls FlushLines first, which preserves the stacking order. Flags record which pen and
 * font the canvas holds, so that they are set only when needed.
 */
#include "velumo/imagewin/display_list_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "dravio/model/entity.h"
#include "dravio/render/draw_target.h"
#include "platform/pennix/mem_bitmap.h"
#include "platform/pixara/zoomer.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/text_font_cache.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/imagewin/view_geometry.h"

namespace velumo {

namespace {

// Colours here have red in the low byte and blue in the third, the reverse of Qt's order;
// ColorRefToRgb converts them before they are drawn.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

// Dash patterns in pixels of a thin pen, as the windows' drawing has them:
// for lines written as pixels and for the canvas's pen.
TPixelDash PixelDash(std::uint32_t style) {
  TPixelDash dash;
  auto set = [&dash](std::initializer_list<int> lengths) {
    for (int n : lengths) dash.Lengths[dash.Count++] = n;
  };
  // Lengths alternate between drawn and left out: style 3 draws 9, skips 6, draws 3, skips 6 and
  // repeats after 24 pixels. Style 0 and unknown styles leave the count at 0, which means a solid
  // line.
  switch (style) {
    case 1:
      set({18, 6});
      break;
    case 2:
      set({1, 1});
      break;
    case 3:
      set({9, 6, 3, 6});
      break;
    case 4:
      set({9, 3, 3, 3, 3, 3});
      break;
    default:
      break;
  }
  return dash;
}

}  // namespace

TDisplayListPainter::TDisplayListPainter(TDisplayReplay& replay, Pennix::TMemBitmap& bitmap)
    : replay_(replay), bitmap_(&bitmap) {}

// The frame's memory is borrowed, not copied: QImage only wraps the buffer, which must outlive the
// painter.
TDisplayListPainter::TDisplayListPainter(TDisplayReplay& replay, uchar* frame, int width,
                                         int height, qsizetype bytesPerLine, QImage::Format format,
                                         const QRect& rows)
    : replay_(replay), band_(frame, width, height, bytesPerLine, format), rows_(rows) {}

std::uint32_t TDisplayListPainter::CheckAbort() {
  // Only the feedback replay may stop, once it has had its time.
  if (!replay_.Last.AbortEnabled) return 0;
  // 1 asks the replay to stop, 0 to go on.
  return replay_.Clock() - replay_.Start >= kAbortBudgetMs ? 1 : 0;
}

void TDisplayListPainter::TakePixels(QImage& image, const QRect& clip) {
  const QImage::Format f = image.format();
  // Cleared first, so an image in another format leaves the pointer null and the drawing methods
  // take the QPainter path.
  pixels_ = {};
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return;
  pixels_.Pixels = reinterpret_cast<std::uint32_t*>(image.bits());
  // The stride is counted in pixels, not bytes: 7680 bytes per line are 1920 pixels. The clip is
  // cut to the image, so a point inside it is also inside the buffer.
  pixels_.Stride = image.bytesPerLine() / 4;
  pixels_.Clip = clip & image.rect();
}

std::uint32_t TDisplayListPainter::BeginDraw() {
  if (bitmap_) {
    canvas_ = bitmap_->AcquireCanvasDC();
    if (canvas_) TakePixels(bitmap_->Image(), bitmap_->Image().rect());
  } else if (!band_.isNull()) {
    // The whole frame with a clip, not the band's rows alone: a line is
    // stepped from the same ends in every band and in the whole window.
    bandPainter_.emplace(&band_);
    bandPainter_->setClipRect(rows_);
    canvas_ = &*bandPainter_;
    TakePixels(band_, rows_);
  }
  // 2 reports that there is nothing to draw on. The other methods check canvas_ and do nothing
  // without one.
  if (!canvas_) return 2;
  // What an earlier replay left on the canvas is no longer known, so every cached pen and font is
  // forgotten. With appliedPen_ empty, the ApplyPen below cannot take its early exit.
  appliedPen_.reset();
  linePenOnCanvas_ = textPenOnCanvas_ = false;
  textPenColor_.reset();
  lastFont_ = canvasFont_ = nullptr;
  drawStartFont_.reset();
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

std::uint32_t TDisplayListPainter::EndDraw() {
  if (bitmap_ ? bitmap_->IsNull() : !bandPainter_) return 2;
  // The last batch must be drawn while the canvas still exists; once canvas_ is null, FlushLines
  // only discards the lines.
  FlushLines();
  if (canvas_) {
    // The canvas is left with the pen of the last lines and its own font.
    SetLinePen();
    if (drawStartFont_) canvas_->setFont(*drawStartFont_);
  }
  drawStartFont_.reset();
  canvas_ = nullptr;
  pixels_ = {};
  if (bitmap_) bitmap_->ReleaseCanvasDC();
  bandPainter_.reset();
  return 0;
}

void TDisplayListPainter::ApplyPen() {
  if (!canvas_) return;
  // Groups set colour, width and style one after the other: a pen is made
  // only when they differ from the canvas's.
  const TAppliedPen pen{penColor_, penWidth_, penStyle_, dottedPen_};
  if (appliedPen_ && *appliedPen_ == pen) return;
  // The lines gathered so far are drawn with the pen they were given.
  FlushLines();
  // Replaced only after the flush, since SetLinePen builds the canvas pen from appliedPen_.
  appliedPen_ = pen;
  MakePen();
}

void TDisplayListPainter::FlushLines() {
  if (canvas_ && !pendingLines_.empty()) {
    SetLinePen();
    canvas_->drawLines(pendingLines_.data(), int(pendingLines_.size()));
  }
  pendingLines_.clear();
}

// Only prepares the dashes and marks the canvas pen as out of date; the QPen is built by
// SetLinePen when a line really goes through the painter. A new pen also starts its dash pattern
// afresh. A dotted pen overrides the style with pattern 2, one pixel on and one off.
void TDisplayListPainter::MakePen() {
  pathOpen_ = false;
  pixelDash_ = PixelDash(appliedPen_->Dotted ? 2 : appliedPen_->Style);
  linePenOnCanvas_ = false;
}

void TDisplayListPainter::SetLinePen() {
  if (linePenOnCanvas_ || !canvas_ || !appliedPen_) return;
  QPen pen(QColor(Pennix::ColorRefToRgb(appliedPen_->Color)));
  pen.setWidth(appliedPen_->Width);
  // Flat caps keep each dash at its length; Qt's default square cap would lengthen it by half the
  // pen width at both ends and narrow the gaps.
  pen.setCapStyle(Qt::FlatCap);
  if (pixelDash_.Count)
    pen.setDashPattern(QList<qreal>(pixelDash_.Lengths, pixelDash_.Lengths + pixelDash_.Count));
  canvas_->setPen(pen);
  linePenOnCanvas_ = true;
  // The canvas holds one pen at a time, so setting the line pen invalidates the text pen, and
  // Text2P does the reverse.
  textPenOnCanvas_ = false;
}

// The plan must list the groups in the order they will be replayed, because BeginGroup matches
// them by position. Grips read ahead for an earlier plan are dropped.
void TDisplayListPainter::PlanGroups(std::vector<TPlannedGroup> groups) {
  plan_ = std::move(groups);
  planNext_ = 0;
  gripsFrom_ = 0;
  gripSpans_.clear();
  gripStore_.clear();
}

std::uint32_t TDisplayListPainter::BeginGroup(Vistra::TVistraOpInfo* info, std::uint32_t flags) {
  // A group out of the plan reads its grips alone.
  planGroup_ = SIZE_MAX;
  if (planNext_ < plan_.size()) {
    if (info && plan_[planNext_].AppRef == info->AppRef && plan_[planNext_].Flags == flags)
      planGroup_ = planNext_;
    // Advances even when the group does not match its entry, so one odd group does not put the
    // following ones out of step.
    ++planNext_;
  }
  // Bit 0 of the flags marks a selected group. The dotted pen takes effect at the next ApplyPen,
  // not here.
  groupSelected_ = (flags & 1) != 0;
  dottedPen_ = groupSelected_;
  pathOpen_ = false;
  if (GroupEntity(info)) DrawGcpLabel(*info);
  return 0;
}

// Writes the code of a matching entity beside the centre of its box. It returns without drawing
// when no code callback is set, the entity's ids differ or the callback has no code.
void TDisplayListPainter::DrawGcpLabel(const Vistra::TVistraOpInfo& info) {
  const TVelumoDisplayListParms& parms = replay_.Parms;
  if (!parms.GcpCode) return;
  Dravio::ICADEntity* e = GroupEntity(&info);
  unsigned short type = 0;
  unsigned appId = 0;
  if (e->GetIntfID(&type) != 0 || e->GetAppID(&appId) != 0 || type != kGcpEntityIntfId ||
      appId != kGcpEntityAppId)
    return;
  void* idWord = nullptr;
  if (e->GetAppData(0, &idWord) != 0) return;
  std::optional<std::u16string> code;
  double scale = 1.0;
  bool scaled = false;
  {
    // Held only for the callback and the zoomer, and released before the text is drawn.
    std::lock_guard<std::mutex> lock(replay_.Outside);
    code = parms.GcpCode(reinterpret_cast<std::uintptr_t>(idWord));
    scaled = parms.Zoomer && parms.Zoomer->GetScale(&scale) == 0;
  }
  if (!code) return;
  double h = 11.0;
  // The label shrinks with the view but never grows beyond 11: scale 0.5 gives 5.5, truncated to
  // 5. At scale 0.3 the height is 3, which Text2P skips as too small.
  if (scaled && scale < 1.0) h = 11.0 * scale;
  if (h < 1.0) return;
  const std::int32_t cx = (info.Left + info.Right) >> 1, cy = (info.Top + info.Bottom) >> 1;
  Vistra::DLFontDef font{};
  std::copy_n(u"Arial", 5, font.Face);
  font.Height = static_cast<std::int16_t>(-std::trunc(h));
  font.Flags = Vistra::kFontBold;
  // The group's own drawing comes after the label and must find its colour unchanged.
  const std::uint32_t saved = penColor_;
  SetPenColor(kRed);
  Text2P(cx + 5, cy - 2, cx + 10, cy - 2, code->c_str(), &font);
  SetPenColor(saved);
}

std::uint32_t TDisplayListPainter::EndGroup(Vistra::TVistraOpInfo* info, std::uint32_t) {
  // Drawn at the end of the group, so that the grips lie over its own lines.
  if (groupSelected_ && GroupEntity(info)) DrawGrips(*info);
  groupSelected_ = false;
  dottedPen_ = false;
  return 0;
}

// Appends the device position of each handle to `out`. A handle that cannot be read or converted
// is skipped, so there may be fewer grips than handles; without a draw target the positions are
// taken as they are.
void TDisplayListPainter::ReadGrips(Dravio::ICADEntity* e, std::vector<Kartex::T_POINT2D>& out) {
  Dravio::ICADDrawTarget* target = replay_.Parms.DrawTarget;
  unsigned n = 0;
  if (e->GetNumHandles(&n) != 0 || n == 0) return;
  int option = 0;
  if (target) target->GetOption(0, &option);
  for (unsigned i = 0; i < n; ++i) {
    Dravio::CADEntityHandleInfo h{};
    h.Size = sizeof(h);
    if (e->GetHandleInfo(i, &h) != 0) continue;
    Kartex::T_POINT2D d = h.Pos;
    if (target) {
      const int rc =
          option == 1 ? target->CvtDrawing2Device(&h.Pos, &d) : target->CvtSpace2Device(&h.Pos, &d);
      if (rc != 0) continue;
    }
    out.push_back(d);
  }
}

// Reads the grips of up to 256 planned groups under a single lock, instead of locking once per
// group. With 600 groups and first = 512, it covers the last 88.
void TDisplayListPainter::ReadGripsAhead(std::size_t first) {
  constexpr std::size_t kAhead = 256;
  const std::size_t end = std::min(plan_.size(), first + kAhead);
  gripsFrom_ = first;
  gripSpans_.assign(end - first, {0, 0});
  gripStore_.clear();
  std::lock_guard<std::mutex> lock(replay_.Outside);
  for (std::size_t i = first; i < end; ++i) {
    const TPlannedGroup& g = plan_[i];
    // Groups that are not selected keep the span {0, 0}, so spans stay indexed by position in the
    // plan.
    if (!(g.Flags & 1) || !g.AppRef) continue;
    // Spans are stored as offsets because the vector may move its contents as it grows.
    const auto begin = std::uint32_t(gripStore_.size());
    ReadGrips(reinterpret_cast<Dravio::ICADEntity*>(g.AppRef), gripStore_);
    gripSpans_[i - first] = {begin, std::uint32_t(gripStore_.size())};
  }
}

void TDisplayListPainter::DrawGrips(const Vistra::TVistraOpInfo& info) {
  if (!canvas_) return;
  std::span<const Kartex::T_POINT2D> grips;
  if (planGroup_ != SIZE_MAX) {
    // Also true on first use after PlanGroups, when no spans exist yet.
    if (planGroup_ < gripsFrom_ || planGroup_ >= gripsFrom_ + gripSpans_.size())
      ReadGripsAhead(planGroup_);
    const auto [begin, end] = gripSpans_[planGroup_ - gripsFrom_];
    grips = std::span(gripStore_).subspan(begin, end - begin);
  } else {
    grips_.clear();
    std::lock_guard<std::mutex> lock(replay_.Outside);
    ReadGrips(GroupEntity(&info), grips_);
    grips = grips_;
  }
  if (grips.empty()) return;
  FlushLines();
  const double ox = Vistra::IDisplayListImp::ReplayOffset(replay_.Last.Offset.x);
  const double oy = Vistra::IDisplayListImp::ReplayOffset(replay_.Last.Offset.y);
  auto outline = [&](const Kartex::T_POINT2D& d) {
    // For a grip at x = 100 with no offset, left is 96 and right 105; the rectangle is 8 wide and
    // its outline covers columns 96 to 104.
    const int left = static_cast<int>(d.x - 4 + ox), top = static_cast<int>(d.y - 4 + oy);
    const int right = static_cast<int>(d.x + 5 + ox), bottom = static_cast<int>(d.y + 5 + oy);
    // The outline leaves out the right column and the bottom row: 9 x 9.
    return QRect(left, top, right - left - 1, bottom - top - 1);
  };
  // Written as pixels where they can be; the painter draws the others, all
  // in the same opaque blue.
  const std::uint32_t blue = Pennix::ColorRefToRgb(kBlue);
  bool saved = false;
  for (const Kartex::T_POINT2D& d : grips) {
    const QRect frame = outline(d);
    if (DrawPixelFrame(pixels_, frame, blue)) continue;
    // The state is saved once, for the first grip that needs the painter. The restore brings back
    // the earlier pen, so the flags for line and text pens remain true.
    if (!saved) {
      canvas_->save();
      QPen pen(QColor(Pennix::ColorRefToRgb(kBlue)));
      pen.setWidth(0);
      canvas_->setPen(pen);
      canvas_->setBrush(Qt::NoBrush);
      saved = true;
    }
    canvas_->drawRect(frame);
  }
  if (saved) canvas_->restore();
}

std::uint32_t TDisplayListPainter::GetPenColor(std::uint32_t* color) {
  if (color) *color = penColor_;
  return 0;
}

std::uint32_t TDisplayListPainter::SetPenColor(std::uint32_t color) {
  penColor_ = color;
  ApplyPen();
  return 0;
}

std::uint32_t TDisplayListPainter::GetPenWidth(std::int32_t* width) {
  if (width) *width = penWidth_;
  return 0;
}

std::uint32_t TDisplayListPainter::SetPenWidth(std::int32_t width) {
  // Selected groups are always drawn thin, whatever width the list asks for.
  if (groupSelected_) {
    penWidth_ = 0;
  } else {
    // The sign is dropped, so -3 draws 3 wide. INT32_MIN has no positive counterpart, and std::abs
    // on it would be undefined. Widths above kMaxPenWidth fall back to 0, the thinnest pen.
    width = width == INT32_MIN ? INT32_MAX : std::abs(width);
    penWidth_ = width > kMaxPenWidth ? 0 : width;
  }
  ApplyPen();
  return 0;
}

std::uint32_t TDisplayListPainter::GetPenStyle(std::uint32_t* style) {
  if (style) *style = penStyle_;
  return 0;
}

std::uint32_t TDisplayListPainter::SetPenStyle(std::uint32_t style) {
  penStyle_ = style;
  ApplyPen();
  // Every group sets its style: the painter's state changes only when
  // something left a brush.
  if (canvas_ && canvas_->brush().style() != Qt::NoBrush) canvas_->setBrush(Qt::NoBrush);
  return 0;
}

std::uint32_t TDisplayListPainter::GetPos(std::int32_t* x, std::int32_t* y) {
  if (x) *x = posX_;
  if (y) *y = posY_;
  return 0;
}

std::uint32_t TDisplayListPainter::RenderMoveTo(std::int32_t x, std::int32_t y) {
  posX_ = x;
  posY_ = y;
  return 0;
}

std::uint32_t TDisplayListPainter::SetPixel(std::int32_t x, std::int32_t y) {
  posX_ = x;
  posY_ = y;
  if (!canvas_) return 0;
  // Lines gathered earlier must be drawn before this pixel, or they would cover it.
  FlushLines();
  if (pixels_.Pixels) {
    if (pixels_.Clip.contains(x, y))
      pixels_.Pixels[y * pixels_.Stride + x] = Pennix::ColorRefToRgb(penColor_);
    return 0;
  }
  canvas_->fillRect(QRect(x, y, 1, 1), QColor(Pennix::ColorRefToRgb(penColor_)));
  return 0;
}

std::uint32_t TDisplayListPainter::Line(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                        std::int32_t y2, std::uint32_t) {
  // The position moves to the end point even without a canvas, so GetPos answers the same either
  // way.
  posX_ = x2;
  posY_ = y2;
  if (!canvas_) return 0;
  if (groupSelected_) {
    // Selected outlines: pen-colour dots on white.
    FlushLines();
    penWidth_ = 0;
    dottedPen_ = true;
    ApplyPen();
  }
  if (pixels_.Pixels) {
    const std::uint32_t pixel = Pennix::ColorRefToRgb(penColor_);
    // The sides of a circle or an arc share one pattern of dashes.
    const bool wide = !groupSelected_ && penWidth_ > 1;
    // A line that starts where the last one ended carries on its dashes. After (0,0) to (10,4)
    // with a thin pen the offset is 10, so with pattern 18, 6 the next line still draws 8 pixels
    // before its gap.
    pixelDash_.Offset = pathOpen_ && x1 == pathX_ && y1 == pathY_ ? pathLength_ : 0;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // Thin lines count steps along the longer axis, wide ones true length: (0,0) to (30,40) counts
    // 40 or 50.
    pathLength_ =
        pixelDash_.Offset + (wide ? std::hypot(dx, dy) : std::max(std::abs(dx), std::abs(dy)));
    pathOpen_ = true;
    pathX_ = x2;
    pathY_ = y2;
    if (groupSelected_) {
      TPixelDash dots = pixelDash_;
      dots.Opaque = true;
      dots.Gap = qRgb(255, 255, 255);
      DrawPixelLine(pixels_, x1, y1, x2, y2, pixel, dots);
    } else if (penWidth_ <= 1) {
      DrawPixelLine(pixels_, x1, y1, x2, y2, pixel, pixelDash_);
    } else {
      DrawWidePixelLine(pixels_, x1, y1, x2, y2, penWidth_, pixel, pixelDash_);
    }
    return 0;
  }
  if (!groupSelected_) {
    // Drawn together while the pen stays: one call per segment costs more
    // than the segment.
    pendingLines_.emplace_back(x1, y1, x2, y2);
    if (pendingLines_.size() >= kLineBatch) FlushLines();
    return 0;
  }
  SetLinePen();
  // With an opaque background the painter fills the gaps between the dots in white, matching the
  // pixel path above.
  canvas_->setBackgroundMode(Qt::OpaqueMode);
  canvas_->setBackground(QColor(Qt::white));
  canvas_->drawLine(x1, y1, x2, y2);
  canvas_->setBackgroundMode(Qt::TransparentMode);
  return 0;
}

std::uint32_t TDisplayListPainter::Text2P(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                          std::int32_t y2, const char16_t* text,
                                          const Vistra::DLFontDef* font) {
  posX_ = x2;
  posY_ = y2;
  // Heights of 3 or less, of either sign, are not drawn, though the position has already moved.
  if (!font || !text || !canvas_ || std::abs(int(font->Height)) <= 3) return 0;
  const unsigned align = Vistra::FontAlignment(font->Flags);
  if (align == 3) return 0;
  FlushLines();
  TTextFontCache& fonts = TTextFontCache::Shared();
  const TTextFontCache::TFont& cached = FontOf(*font);
  // The escapement is in tenths of a degree.
  const double degrees = IVelumoDisplayList::TextEscapement(x1, y1, x2, y2) / 10.0;
  const TTextFontCache::TLaid& laid = fonts.Laid(cached, QStringView(text), degrees);
  const double w = laid.Advance;
  QPointF anchor(x1, y1);
  double shift = 0;  // along the baseline, from the anchor to the text's start
  // Alignment 0 starts the text at the first point, 1 centres it between the points and 2 ends it
  // at the second. Centred between x = 10 and 21, the anchor is 15, and a text 40 wide starts 20
  // before it.
  if (align == 1) {
    anchor = QPointF(std::trunc((x1 + x2) * 0.5), std::trunc((y1 + y2) * 0.5));
    shift = -w / 2.0;
  } else if (align == 2) {
    anchor = QPointF(x2, y2);
    shift = -w;
  }
  // The painter's state is changed and given back piece by piece: saving
  // and restoring it whole costs more than the text.
  if (!drawStartFont_) drawStartFont_ = canvas_->font();
  // The same address is trusted only while the cache's epoch is unchanged.
  if (canvasFont_ != &cached || canvasFontEpoch_ != fonts.Epoch()) {
    canvas_->setFont(cached.Font);
    canvasFont_ = &cached;
    canvasFontEpoch_ = fonts.Epoch();
  }
  if (textPenColor_ != penColor_) {
    textPen_ = QPen(QColor(Pennix::ColorRefToRgb(penColor_)));
    textPenColor_ = penColor_;
    textPenOnCanvas_ = false;
  }
  // Texts one after the other keep the pen: set again, the engine would
  // take it up anew for each.
  if (!textPenOnCanvas_) {
    canvas_->setPen(textPen_);
    textPenOnCanvas_ = true;
  }
  linePenOnCanvas_ = false;
  const Qt::BGMode background = canvas_->backgroundMode();
  if (background != Qt::TransparentMode) canvas_->setBackgroundMode(Qt::TransparentMode);
  // Setting a world transform also switches transforms on, so a canvas that had them off must have
  // them switched off again at the end.
  const bool worldEnabled = canvas_->worldMatrixEnabled();
  const QTransform world = canvas_->worldTransform();
  QTransform turned = world;
  turned.translate(anchor.x(), anchor.y());
  turned.rotate(-degrees);  // counter-clockwise on a y-down device
  canvas_->setWorldTransform(turned);
  // Static text is placed by its top left corner; moving up by the ascent puts the baseline on the
  // anchor.
  canvas_->drawStaticText(QPointF(shift, -cached.Ascent), laid.Text);
  if (groupSelected_) {
    // Inverted dotted frame around the text.
    if (!textFramePen_) {
      textFramePen_.emplace(Qt::black);
      textFramePen_->setWidth(0);
      textFramePen_->setDashPattern({1, 1});
    }
    canvas_->setPen(*textFramePen_);
    // The frame's pen has replaced the text's, so the next text must set its own again.
    textPenOnCanvas_ = false;
    const QPainter::CompositionMode mode = canvas_->compositionMode();
    canvas_->setCompositionMode(QPainter::RasterOp_NotDestination);
    // Drawn in the turned coordinates, so the frame follows the text's angle. With height 14 and
    // descent 3 it runs from 11 above the baseline to 3 below.
    canvas_->drawRect(QRectF(shift, cached.Descent - cached.Height, w, cached.Height));
    canvas_->setCompositionMode(mode);
  }
  canvas_->setWorldTransform(world);
  if (!worldEnabled) canvas_->setWorldMatrixEnabled(false);
  if (background != Qt::TransparentMode) canvas_->setBackgroundMode(background);
  return 0;
}

const TTextFontCache::TFont& TDisplayListPainter::FontOf(const Vistra::DLFontDef& font) {
  TTextFontCache& fonts = TTextFontCache::Shared();
  // Compares the whole definition, including units after the face's NUL; a difference there costs
  // a lookup but never yields a wrong font.
  if (lastFont_ && lastFontEpoch_ == fonts.Epoch() &&
      std::memcmp(&lastFontDef_, &font, sizeof font) == 0)
    return *lastFont_;
  std::size_t faceLen = 0;
  while (faceLen < 32 && font.Face[faceLen]) ++faceLen;
  // Each thread has its own fonts: a font is not shared between threads.
  const TTextFontCache::TFont& cached =
      fonts.Get(QString::fromUtf16(font.Face, qsizetype(faceLen)), font.Height,
                font.Flags & Vistra::kFontBold, font.Flags & Vistra::kFontItalic,
                font.Flags & Vistra::kFontUnderline);
  lastFontDef_ = font;
  lastFont_ = &cached;
  // Read after Get, so that a change of epoch made by that call is already counted.
  lastFontEpoch_ = fonts.Epoch();
  return cached;
}

std::uint32_t TDisplayListPainter::TransformPoint(std::int32_t x, std::int32_t y,
                                                  std::int32_t* outX, std::int32_t* outY) {
  Kartex::T_POINT2D p{double(x), double(y)};
  const DisplayRedrawParms& t = replay_.Last;
  switch (t.TransformMode) {
    case TFeedbackTransform::None:
      break;
    case TFeedbackTransform::Mirror:
      ProjectPointOnLine(t.P0, t.P1, p);
      break;
    case TFeedbackTransform::Rotate: {
      const double dx = x - t.P0.x, dy = y - t.P0.y;
      // P0 is the centre and P1 holds the cosine and sine. About (10,10) with P1 = (0,1), the
      // point (20,10) goes to (10,20).
      p = {dx * t.P1.x - dy * t.P1.y + t.P0.x, dx * t.P1.y + dy * t.P1.x + t.P0.y};
      break;
    }
    case TFeedbackTransform::Scale:
      // One factor, P1.x, serves both axes: from (10,10) with factor 2, (15,20) goes to (20,30).
      p = {(x - t.P0.x) * t.P1.x + t.P0.x, (y - t.P0.y) * t.P1.x + t.P0.y};
      break;
    case TFeedbackTransform::Stretch:
      // Only points inside the box from P0 to P1 move, by P3 - P2. A line with one end inside is
      // therefore stretched, and one wholly inside is shifted.
      if (PointInBox2D(p, t.P0, t.P1)) p = {p.x + t.P3.x - t.P2.x, p.y + t.P3.y - t.P2.y};
      break;
  }
  // Clamped before the cast, because converting a double beyond the integer's range is undefined.
  auto clampTrunc = [](double v) {
    return static_cast<std::int32_t>(
        std::trunc(std::clamp(v, -double(Vistra::kCoordLimit), double(Vistra::kCoordLimit))));
  };
  if (outX) *outX = clampTrunc(p.x);
  if (outY) *outY = clampTrunc(p.y);
  return 0;
}

}  // namespace velumo
