/*
 * Replays the recorded groups of an image window into a memory buffer and copies that buffer to
 * the window. A frame runs PrepareBuffer, then DrawRaster for the image below, Redraw for the
 * groups over it, and Present; drawing without a buffer answers 2. Redraw goes through the
 * window's one painter, or through a painter for each band on several threads. These painters
 * share replay_, which holds the settings, the clock and the last redraw's parameters.
 */
#include "velumo/imagewin/velumo_display_list.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "dravio/model/entity.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {

namespace {

// Fewer groups are drawn whole: splitting them costs more than it saves.
constexpr std::size_t kBandMinGroups = 2048;
// Rows of the thinnest band.
constexpr std::uint32_t kMinBandRows = 32;

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::unique_ptr<TDisplayReplay> MakeReplay(const TVelumoDisplayListParms& parms) {
  auto replay = std::make_unique<TDisplayReplay>();
  replay->Parms = parms;
  replay->Clock = SteadyMs;
  return replay;
}

}  // namespace

// The painter is given replay_ and buffer_ by reference, so both must stay declared before it in
// the class.
IVelumoDisplayList::IVelumoDisplayList(Trattex::IHatchRegistry* hatches,
                                       const TVelumoDisplayListParms& parms)
    : IDisplayListImp(hatches),
      replay_(MakeReplay(parms)),
      painter_(*replay_, buffer_),
      bandMinGroups_(kBandMinGroups) {}

IVelumoDisplayList::~IVelumoDisplayList() {
  // Here, not in the base, so the entity references go through our hooks.
  ClearAll();
  ReleaseBuffers();
}

// Takes a reference on the group's entity, if it has one; ReleaseGroupRef must look the entity up
// in the same way, or the counts no longer match.
std::uint32_t IVelumoDisplayList::AddRefGroupRef(Vistra::TVistraOpInfo* info) {
  if (Dravio::ICADEntity* e = GroupEntity(info)) e->AddRef();
  return 0;
}

std::uint32_t IVelumoDisplayList::ReleaseGroupRef(Vistra::TVistraOpInfo* info) {
  if (Dravio::ICADEntity* e = GroupEntity(info)) e->Release();
  return 0;
}

// A buffer that is large enough is reused: after 1000 x 800, a request for 900 x 700 keeps the
// larger one. If either side is too small, the old buffer goes first, so an answer of 30 can leave
// no buffer at all. A zero side is raised to 1.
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

// One of the pointers may be null, but not both. The size is the buffer's own, which can exceed
// what was last asked for, and 0 without a buffer.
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
  // The widths alone give the scale for both axes. With source left 10 and width 100, target left
  // 50 and width 200, the scale is 2 and the raster's origin lands at 30, so pixel 10 falls on 50.
  // The empty-source check above also keeps this division from zero.
  const double scale = double(target->width()) / source->width();
  QPainter p(&buffer_.Image());
  presenter_.Draw(p, target->left() - source->left() * scale, target->top() - source->top() * scale,
                  scale, *target);
  return 0;
}

// With 8 threads, 600 rows allow 18 bands and give 8, 100 rows give 3, and 20 rows give 0, raised
// to 1.
unsigned IVelumoDisplayList::BandCount(std::uint32_t height, unsigned threads) {
  if (threads <= 1) return 1;
  // One band a thread: a group across a seam is replayed in both bands, so
  // more bands cost more than they even out.
  return std::max(1u, std::min(threads, height / kMinBandRows));
}

std::uint32_t IVelumoDisplayList::Redraw(const DisplayRedrawParms* parms) {
  if (!parms) return 10;
  if (buffer_.IsNull()) return 2;
  // Set before either way of drawing starts, since the band painters are built on the same
  // replay_.
  replay_->Last = *parms;
  replay_->Start = replay_->Clock();
  Vistra::TVistraExecuteParms e;
  e.ClipXMin = parms->ClipXMin, e.ClipYMin = parms->ClipYMin;
  e.ClipXMax = parms->ClipXMax, e.ClipYMax = parms->ClipYMax;
  e.Offset = {parms->Offset.x, parms->Offset.y};
  e.Origin = {parms->Origin.x, parms->Origin.y};
  e.Scale = parms->Scale;
  e.Render = &painter_;
  e.Flags = (parms->TransformEnabled & 1) ? Vistra::kExecuteTransform : 0;
  // A feedback replay may stop half-way, and a transformed one moves
  // groups out of their boxes: both are drawn whole.
  if (!parms->AbortEnabled && !(parms->TransformEnabled & 1) && GroupCount() >= bandMinGroups_) {
    const unsigned bands = BandCount(std::uint32_t(buffer_.Height()), VelumoLib::PassThreadCount());
    if (bands > 1) return RedrawInBands(e, bands);
  }
  return Execute(&e);
}

std::uint32_t IVelumoDisplayList::RedrawInBands(const Vistra::TVistraExecuteParms& e,
                                                unsigned bands) {
  QImage& frame = buffer_.Image();
  const int width = frame.width(), height = frame.height();
  // Bands split the clip's rows, where the groups are; the first and the
  // last also take the rows above and below it, which groups may reach.
  const bool clip = e.ClipXMax > e.ClipXMin && e.ClipYMax > e.ClipYMin;
  // The added 1 keeps the row at ClipYMax inside: a clip from 100 to 499 gives top 100 and bottom
  // 500. An empty clip splits the whole buffer.
  const int top = clip ? int(std::floor(std::clamp(e.ClipYMin, 0.0, double(height)))) : 0;
  const int bottom =
      clip ? int(std::ceil(std::clamp(e.ClipYMax + 1, double(top), double(height)))) : height;
  const unsigned n = std::max(1u, std::min<unsigned>(bands, std::max(1, bottom - top)));
  std::vector<std::int32_t> edges(n + 1);
  // Rows 100 to 500 in 4 bands give edges 100, 200, 300, 400, 500; in a buffer 600 rows high the
  // outer two then become 0 and 600. The product is taken in 64 bits so that it cannot overflow.
  for (unsigned b = 0; b <= n; ++b) edges[b] = top + int(std::int64_t(bottom - top) * b / n);
  edges.front() = 0;
  edges.back() = height;
  const std::int32_t margin = kGroupInkMargin + (replay_->Parms.GcpCode ? kGcpLabelMargin : 0);
  if (const std::uint32_t rc =
          SplitRows(&e, edges, margin, margin + kSelectedInkMargin, bandGroups_);
      rc != 0)
    return rc;
  // Taken once before the threads start, because bits() may detach a shared image and move its
  // pixels.
  uchar* bits = frame.bits();
  // A slot for each band lets the threads store their answers without a lock.
  std::vector<std::uint32_t> results(n, 0);
  auto band = [&](std::uint32_t b) {
    // Each painter is confined to its band's rows; the bands do not overlap, so threads can write
    // to one image together.
    TDisplayListPainter painter(*replay_, bits, width, height, frame.bytesPerLine(), frame.format(),
                                QRect(0, edges[b], width, edges[b + 1] - edges[b]));
    std::vector<TDisplayListPainter::TPlannedGroup> plan(bandGroups_[b].size());
    for (std::size_t i = 0; i < plan.size(); ++i)
      GetGroupAt(bandGroups_[b][i], &plan[i].AppRef, &plan[i].Flags);
    painter.PlanGroups(std::move(plan));
    // A copy, because each band needs its own Render while the clip, offset and scale stay the
    // same.
    Vistra::TVistraExecuteParms rows = e;
    rows.Render = &painter;
    results[b] = ExecuteGroups(&rows, bandGroups_[b]);
  };
  VelumoLib::RunTiles(n, band);
  // Answers the first failure in band order, whichever band failed earliest.
  for (std::uint32_t rc : results)
    if (rc != 0) return rc;
  return 0;
}

std::uint32_t IVelumoDisplayList::Present(QPainter* target, const QPoint* at) {
  if (!target || !at) return 10;
  return buffer_.CopyTo(*target, *at) == 0 ? 0 : 2;
}

std::uint32_t IVelumoDisplayList::ReleaseBuffers() {
  // Drawing must end before the buffer goes, as the painter works on the buffer's image.
  painter_.EndDraw();
  buffer_.Release();
  return 0;
}

int IVelumoDisplayList::TextEscapement(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                       std::int32_t y2) {
  const double dx = double(x1) - x2, dy = double(y1) - y2;
  // No direction: the text runs along the base of the screen.
  if (dx == 0 && dy == 0) return 0;
  // Screen rows grow downwards, so text going right gives 0, up 900, left 1800 and down 2700. For
  // example (0, 10) to (0, 0) has dx 0 and dy 10, so the angle is a quarter turn and the result
  // 900.
  const double a =
      dx != 0 ? std::atan2(dy, dx) : (dy >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
  return static_cast<int>(std::trunc((std::numbers::pi - a) * 180.0 / std::numbers::pi * 10.0));
}

}  // namespace velumo
