/*
 * Composes the dirty part of the viewport in the display list's buffer: raster first, then vector
 * lists, then the overlay. Paint shows the buffer and passes the same part to Hold, which keeps a
 * copy together with its scale and origin. PaintHeld later draws that copy at another scale or
 * scroll position without replaying any list.
 */
#include "velumo/imagewin/image_view_painter.h"

#include <QPainter>
#include <cmath>

#include "platform/imarex/raster_image.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/imagewin/view_navigator.h"

namespace velumo {

void TImageViewPainter::SetRaster(Imarex::IRasterImage* raster, std::uint64_t version) {
  raster_ = raster;
  version_ = version;
}

void TImageViewPainter::Paint(QPainter& painter, const QRect& dirty, double scale,
                              const TPaintOptions& options) {
  if (!displayList_ || !surface_) return;
  const int cw = surface_->ClientWidth(), ch = surface_->ClientHeight();
  // At least 1 by 1 is asked for, even when the viewport is empty. A failure leaves both the
  // screen and the held picture as they were.
  if (displayList_->PrepareBuffer(std::uint32_t(std::max(cw, 1)), std::uint32_t(std::max(ch, 1))) !=
      0)
    return;
  const QPointF origin = Origin();
  const double ox = origin.x(), oy = origin.y();
  if (raster_) {
    Pennix::TMemBitmap& buffer = displayList_->Buffer();
    QPainter p(&buffer.Image());
    displayList_->RasterPresenter().SetRaster(raster_, version_);
    displayList_->RasterPresenter().Draw(p, ox, oy, scale, dirty & QRect(0, 0, cw, ch));
  }
  DisplayRedrawParms parms;
  parms.Offset = {-double(surface_->HorzPos()), -double(surface_->VertPos())};
  parms.Origin = {ox, oy};
  // QRect's right() is the last pixel inside, while the clip maximum lies one past it: a dirty
  // part at x 10, 20 wide, has right() 29 and ClipXMax 30.
  parms.ClipXMin = dirty.left(), parms.ClipYMin = dirty.top();
  parms.ClipXMax = dirty.right() + 1, parms.ClipYMax = dirty.bottom() + 1;
  parms.Scale = scale;
  if (options.ReplayList) {
    displayList_->Redraw(&parms);
    if (options.Feedback) {
      for (std::uint32_t n = 1; n <= Vistra::kSecondaryListCount; ++n) {
        // Here 0 is the answer that lets a list be replayed.
        if (displayList_->HasSecondaryDList(n) != 0) continue;
        displayList_->SelectSecondaryDList(n);
        displayList_->Redraw(&parms);
      }
      // The primary list must be selected again before the adjusted redraw, which would otherwise
      // repeat the last secondary list.
      displayList_->SelectPrimaryDList();
      DisplayRedrawParms moved = parms;
      options.Feedback(moved);
      displayList_->Redraw(&moved);
    }
  }
  if (options.Overlay) {
    QPainter p(&displayList_->Buffer().Image());
    options.Overlay(p);
  }
  const QPoint at(0, 0);
  painter.setClipRect(dirty);
  displayList_->Present(&painter, &at);
  Hold(dirty & QRect(0, 0, cw, ch), scale, origin);
}

QPointF TImageViewPainter::Origin() const {
  return {double(kImageContentMargin - surface_->HorzPos()),
          double(kImageContentMargin - surface_->VertPos())};
}

void TImageViewPainter::Hold(const QRect& part, double scale, const QPointF& origin) {
  const QImage& shown = displayList_->Buffer().Image();
  const QSize size(surface_->ClientWidth(), surface_->ClientHeight());
  // In an unchanged view the new part is patched into the held picture. After a scroll, zoom or
  // resize, only a paint of the full viewport can start a new one.
  if (held_.size() != size || heldScale_ != scale || heldOrigin_ != origin) {
    // A part of another view holds no whole picture.
    if (part != QRect(QPoint(0, 0), size)) {
      held_ = QImage();
      return;
    }
    if (held_.size() != size || held_.format() != shown.format())
      held_ = QImage(size, shown.format());
    heldScale_ = scale;
    heldOrigin_ = origin;
  }
  QPainter p(&held_);
  // Source mode replaces the old pixels, alpha included, instead of blending over them.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(part.topLeft(), shown, part);
}

bool TImageViewPainter::PaintHeld(QPainter& painter, const QRect& dirty, double scale) const {
  if (held_.isNull() || heldScale_ <= 0 || !surface_) return false;
  // Content points sit at origin + scale * q: the held pixel at p shows
  // at origin' + (p - origin) * scale' / scale.
  const QPointF origin = Origin();
  const double k = scale / heldScale_;
  painter.save();
  painter.setClipRect(dirty);
  painter.fillRect(dirty, Qt::white);
  // Points pass through these transforms last to first. Held at scale 2 with origin 5 and shown at
  // scale 4 with origin 1, pixel 25 becomes 20, then 40, then 41.
  painter.translate(origin);
  painter.scale(k, k);
  painter.translate(-heldOrigin_);
  painter.drawImage(QPointF(0, 0), held_);
  painter.restore();
  return true;
}

}  // namespace velumo
