// What the rectified window draws over the image and the drawing after a
// repaint besides the tools' bands: the footprint of the raster pencil and
// eraser around the pointer.
#include <QPainter>

#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {

bool TRectifiedImageForm::RasterBrushFootprint(QRectF* client) const {
  if (!tools_ || !tools_->Manager() || !client) return false;
  if (!IsActiveTool(u"_rpencil") && !IsActiveTool(u"_reraser")) return false;
  Utensa::ITool* tool = nullptr;
  if (tools_->Manager()->GetActiveTool(&tool) != 0 || !tool) return false;
  Utensa::ToolPoint at{};
  const bool known = tool->GetCurrentPoint(0, &at) == 0;
  tool->Release();
  if (!known) return false;
  const double s = rasterPencilSize_;
  // The pencil's dots cover x - s to x + s inclusive: the box ends one
  // pixel further.
  const Kartex::T_POINT2D a = WorldToClient({at.DrawingX - s, at.DrawingY - s});
  const Kartex::T_POINT2D b = WorldToClient({at.DrawingX + s + 1, at.DrawingY + s + 1});
  *client = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
  return true;
}

void TRectifiedImageForm::DrawRasterOverlays(QPainter& buffer) {
  QRectF footprint;
  if (!RasterBrushFootprint(&footprint)) return;
  buffer.save();
  buffer.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen pen(Qt::white);
  pen.setWidth(0);
  buffer.setPen(pen);
  buffer.setBrush(Qt::NoBrush);
  buffer.drawEllipse(footprint);
  buffer.restore();
}

}  // namespace velumo
