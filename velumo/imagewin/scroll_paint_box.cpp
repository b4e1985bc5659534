/*
 * Turns the events of a scroll area into calls of replaceable handlers and keeps the scroll bars
 * in step with the content ranges and the viewport size. SetScrollRanges stores the content size
 * and UpdateBars derives the bar limits from it, again after each resize. A change of a bar's
 * value comes back through scrollContentsBy, which repaints the viewport and calls OnScrolled.
 * Paint and key events are bracketed by Notice, and mouse events go to their handlers in viewport
 * coordinates.
 */
#include "velumo/imagewin/scroll_paint_box.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <utility>

#include "velumo/foundation/velumo_guard.h"

namespace velumo {

TScrollPaintBox::TScrollPaintBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not clear the background before painting, so OnPaint has to cover the whole dirty
  // rectangle.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  // With tracking on, moves arrive even while no button is held.
  viewport()->setMouseTracking(true);
}

TScrollPaintBox::~TScrollPaintBox() {
  // No notices while the surface goes.
  destroying_ = true;
  ToolNotice = nullptr;
}

void TScrollPaintBox::Notice(std::uint32_t phase) {
  if (!destroying_ && ToolNotice) ToolNotice(phase);
}

void TScrollPaintBox::UpdateBars() {
  // An arrow of a bar moves a tenth of the page.
  horizontalScrollBar()->setPageStep(ClientWidth());
  horizontalScrollBar()->setSingleStep(std::max(1, ClientWidth() / 10));
  verticalScrollBar()->setPageStep(ClientHeight());
  verticalScrollBar()->setSingleStep(std::max(1, ClientHeight() / 10));
  // The range ends where the last page begins: content of 1000 in a client width of 300 gives 0 to
  // 700, and content that fits gives 0 to 0. Shrinking the range can move the value and so trigger
  // scrollContentsBy.
  horizontalScrollBar()->setRange(0, std::max(0, horzRange_ - ClientWidth()));
  verticalScrollBar()->setRange(0, std::max(0, vertRange_ - ClientHeight()));
}

void TScrollPaintBox::SetScrollRanges(int horizontal, int vertical) {
  horzRange_ = std::max(0, horizontal);
  vertRange_ = std::max(0, vertical);
  UpdateBars();
}

// The bars clamp to their current range, so new ranges must be set before a position that depends
// on them.
void TScrollPaintBox::SetScrollPos(int horizontal, int vertical) {
  horizontalScrollBar()->setValue(horizontal);
  verticalScrollBar()->setValue(vertical);
}

int TScrollPaintBox::HorzPos() const {
  return horizontalScrollBar()->value();
}
int TScrollPaintBox::VertPos() const {
  return verticalScrollBar()->value();
}
int TScrollPaintBox::ClientWidth() const {
  return viewport()->width();
}
int TScrollPaintBox::ClientHeight() const {
  return viewport()->height();
}

void TScrollPaintBox::paintEvent(QPaintEvent* event) {
  Notice(kPaintNoticeBeforePaint);
  if (OnPaint) {
    QPainter painter(viewport());
    OnPaint(painter, event->rect());
  }
  // The painter's scope has closed by now, so painting on the viewport has ended before the host
  // is told.
  Notice(kPaintNoticeAfterPaint);
}

void TScrollPaintBox::keyPressEvent(QKeyEvent* event) {
  // Backspace is passed on like other keys but sends no notices, neither here nor on release.
  const bool notify = event->key() != Qt::Key_Backspace;
  if (notify) Notice(kPaintNoticeBefore);
  int key = event->key();
  VelumoGuard("TScrollPaintBox", "KeyDown", [&] {
    if (OnKeyDown) OnKeyDown(key, event->modifiers());
  });
  // The handler changes only the local copy: 0 stops the base class from scrolling, and with any
  // other value the base class gets the original event.
  if (key != 0)
    QAbstractScrollArea::keyPressEvent(event);
  else
    event->accept();
  if (notify) Notice(kPaintNoticeAfter);
}

void TScrollPaintBox::mouseMoveEvent(QMouseEvent* event) {
  VelumoGuard("TScrollPaintBox", "MouseMove", [&] {
    if (OnMouseMove) OnMouseMove(event->position().toPoint(), event->modifiers());
  });
}

void TScrollPaintBox::Press(QMouseEvent* event, bool doubleClick) {
  // Remembered for the release, because Qt's release event does not tell whether it ends a double
  // click.
  doubleClickHeld_ = doubleClick;
  VelumoGuard("TScrollPaintBox", "MouseDown", [&] {
    if (OnMouseDown)
      OnMouseDown(event->button(), event->modifiers(), event->position().toPoint(), doubleClick);
  });
}

void TScrollPaintBox::mousePressEvent(QMouseEvent* event) {
  Press(event, false);
}

void TScrollPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  Press(event, true);
}

void TScrollPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared as it is read, so it marks only the first release after the double click.
  const bool doubleClick = std::exchange(doubleClickHeld_, false);
  VelumoGuard("TScrollPaintBox", "MouseUp", [&] {
    if (OnMouseUp)
      OnMouseUp(event->button(), event->modifiers(), event->position().toPoint(), doubleClick);
  });
}

void TScrollPaintBox::keyReleaseEvent(QKeyEvent* event) {
  const bool notify = event->key() != Qt::Key_Backspace;
  if (notify) Notice(kPaintNoticeBefore);
  QAbstractScrollArea::keyReleaseEvent(event);
  if (notify) Notice(kPaintNoticeAfter);
}

void TScrollPaintBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The bar limits depend on the viewport size, so they are derived again once the base class has
  // handled the resize.
  UpdateBars();
}

bool TScrollPaintBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ContextMenu &&
      viewport()->contextMenuPolicy() == Qt::CustomContextMenu) {
    emit viewport()->customContextMenuRequested(static_cast<QContextMenuEvent*>(event)->pos());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TScrollPaintBox::scrollContentsBy(int, int) {
  // The whole viewport is repainted instead of shifting its pixels. Setting both positions can
  // come through here twice, once per bar.
  viewport()->update();
  if (OnScrolled) OnScrolled();
}

}  // namespace velumo
