/*
 * Walks the minimised children once, keeping a running x and row bottom.
 */
#include "velumo/shell/mdi_icons.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace velumo {

void ArrangeMinimisedChildren(QMdiArea& area) {
  const QRect room = area.viewport()->rect();
  int x = 0, bottom = room.bottom() + 1, rowHeight = 0;
  for (QMdiSubWindow* child : area.subWindowList(QMdiArea::CreationOrder)) {
    if (!child->isMinimized() || child->isHidden()) continue;
    const QSize size = child->size();
    // Testing x first keeps an over-wide child from wrapping off an empty row. In 500 pixels a
    // third 200-wide child wraps: 400 + 200 > 500.
    if (x > 0 && x + size.width() > room.width()) {
      x = 0;
      bottom -= rowHeight;
      rowHeight = 0;
    }
    child->move(x, bottom - size.height());
    x += size.width();
    rowHeight = std::max(rowHeight, size.height());
  }
}

}  // namespace velumo
