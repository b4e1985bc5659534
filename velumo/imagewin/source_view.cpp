/*
 * Freezes a window's view for drawing elsewhere, and keeps the exclusive-or overlay that is
 * combined into the window's frame.
 */
#include "velumo/imagewin/source_view.h"

#include <QPainter>

namespace velumo {

TFixedView::TFixedView(ISrcImgView& view, Vistra::IDisplayList* list)
    : parts_{view.ViewZoomer(), view.ScrollX(),     view.ScrollY(),      list,
             nullptr,           view.ViewDrawing(), view.ViewRotoTrans()} {}

void TXorOverlay::Ensure(const QSize& size) {
  if (!size.isValid() || size.isEmpty()) return;
  if (image_.width() >= size.width() && image_.height() >= size.height()) return;
  // Each side takes the larger value: 800x600 asked for 600x900 becomes 800x900. Shapes drawn
  // before are lost, so they must not be drawn again to remove them.
  image_ = QImage(size.expandedTo(image_.size()), QImage::Format_RGB32);
  image_.fill(0);
}

void TXorOverlay::Clear() {
  if (!image_.isNull()) image_.fill(0);
}

void TXorOverlay::CombineInto(QPainter& frame) const {
  if (image_.isNull()) return;
  const QPainter::CompositionMode mode = frame.compositionMode();
  frame.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  frame.drawImage(0, 0, image_);
  frame.setCompositionMode(mode);
}

}  // namespace velumo
