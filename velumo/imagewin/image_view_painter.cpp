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
  if (displayList_->PrepareBuffer(std::uint32_t(std::max(cw, 1)), std::uint32_t(std::max(ch, 1))) !=
      0)
    return;
  const double ox = kImageContentMargin - surface_->HorzPos();
  const double oy = kImageContentMargin - surface_->VertPos();
  if (raster_) {
    Pennix::TMemBitmap& buffer = displayList_->Buffer();
    QPainter p(&buffer.Image());
    displayList_->RasterPresenter().SetRaster(raster_, version_);
    displayList_->RasterPresenter().Draw(p, ox, oy, scale, dirty & QRect(0, 0, cw, ch));
  }
  DisplayRedrawParms parms;
  parms.Offset = {-double(surface_->HorzPos()), -double(surface_->VertPos())};
  parms.Origin = {ox, oy};
  parms.ClipXMin = dirty.left(), parms.ClipYMin = dirty.top();
  parms.ClipXMax = dirty.right() + 1, parms.ClipYMax = dirty.bottom() + 1;
  parms.Scale = scale;
  if (options.ReplayList) {
    displayList_->Redraw(&parms);
    if (options.Feedback) {
      for (std::uint32_t n = 1; n <= Vistra::kSecondaryListCount; ++n) {
        if (displayList_->HasSecondaryDList(n) != 0) continue;
        displayList_->SelectSecondaryDList(n);
        displayList_->Redraw(&parms);
      }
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
}

}  // namespace velumo
