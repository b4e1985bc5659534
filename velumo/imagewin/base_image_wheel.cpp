// The pointer after a wheel zoom of an image window.
#include <QCursor>
#include <QGuiApplication>
#include <cmath>

#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/scroll_paint_box.h"

namespace velumo {

void TBaseImageForm::WarpCursorAfterWheel(const QPoint& client, const Kartex::T_POINT2D& world) {
  TScrollPaintBox* box = PaintBox();
  if (!box) return;
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    // The pointer cannot be moved: the point stays under it instead.
    const Kartex::T_POINT2D at = WorldToClient(world);
    ScrollTo(box->HorzPos() + int(std::lround(at.x - client.x())),
             box->VertPos() + int(std::lround(at.y - client.y())), false);
    return;
  }
  const QPoint middle(box->ClientWidth() / 2, box->ClientHeight() / 2);
  QCursor::setPos(box->viewport()->mapToGlobal(middle));
}

}  // namespace velumo
