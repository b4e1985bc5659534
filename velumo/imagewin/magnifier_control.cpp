/*
 * Paints a magnified view of the image around a centre point and lets the user drag the widget
 * within its parent. A press in the top strip stores the grab point, moves keep that point under
 * the pointer, and the release ends the drag.
 */
#include "velumo/imagewin/magnifier_control.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/imarex/raster_image.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/image_magnifier.h"

namespace velumo {

TImageMagnifier::TImageMagnifier(QWidget* parent, Imarex::IRasterImage* image)
    : QWidget(parent), image_(image) {
  // Qt no longer clears the background, so painting has to cover the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (image_) {
    std::uint32_t w = 0, h = 0;
    image_->GetSize(&w, &h);
    // Halving is done in integers: a width of 101 gives 50.0, not 50.5.
    centre_ = {double(w / 2), double(h / 2)};
  }
}

void TImageMagnifier::paintEvent(QPaintEvent*) {
  VelumoGuard("TImageMagnifier", "Paint", [&] {
    QPainter p(this);
    const int zoom = MagnifierZoomFromSetting(AppGlobals ? AppGlobals->MagnifierZoom : 0);
    PaintMagnifier(p, rect(), image_, centre_, zoom, GetMsg(msg::FromRange(1200, 0)));
  });
}

// Only the caption strip drags; the rest lets the click through to the
// surface underneath.
void TImageMagnifier::mousePressEvent(QMouseEvent* event) {
  VelumoGuard("TImageMagnifier", "MouseDown", [&] {
    const QPoint at = event->position().toPoint();
    if (at.y() >= kMagnifierCaptionHeight) return event->ignore();
    dragging_ = true;
    grab_ = at;
    setCursor(Qt::SizeAllCursor);
  });
}

void TImageMagnifier::mouseMoveEvent(QMouseEvent* event) {
  VelumoGuard("TImageMagnifier", "MouseMove", [&] {
    if (!dragging_) return event->ignore();
    // With the widget at (100,50) and the grab at (10,5), a pointer at local (14,8) moves it to
    // (104,53).
    move(mapToParent(event->position().toPoint() - grab_));
  });
}

void TImageMagnifier::mouseReleaseEvent(QMouseEvent* event) {
  VelumoGuard("TImageMagnifier", "MouseUp", [&] {
    if (!dragging_) return event->ignore();
    dragging_ = false;
    unsetCursor();
  });
}

}  // namespace velumo
