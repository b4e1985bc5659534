/*
 * Lays out ranked items on one line, in the order they were added. The size hints and setGeometry
 * share one width sum, so a row given its hinted width drops nothing. Ranks are judged afresh on
 * each layout pass, so dropped items return when the row widens.
 */
#include "velumo/rctfdimg/rctfd_readout_row.h"

#include <QWidget>
#include <algorithm>

namespace velumo {

TReadoutRow::TReadoutRow(QWidget* parent) : QLayout(parent) {}

// takeAt returns null once the list is empty, which ends the loop; deleting a QWidgetItem leaves
// its widget alone.
TReadoutRow::~TReadoutRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TReadoutRow::AddReadout(QWidget* widget, int rank, int reserved) {
  addChildWidget(widget);
  // Negative ranks become 0, the rank setGeometry never drops.
  entries_.push_back({new QWidgetItem(widget), std::max(rank, 0), reserved});
  invalidate();
}

void TReadoutRow::addItem(QLayoutItem* item) {
  entries_.push_back({item, 0, 0});
}

int TReadoutRow::Width(const TEntry& e) {
  return std::max({e.item->sizeHint().width(), e.item->minimumSize().width(), e.reserved});
}

QLayoutItem* TReadoutRow::itemAt(int index) const {
  return index >= 0 && index < count() ? entries_[std::size_t(index)].item : nullptr;
}

QLayoutItem* TReadoutRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = entries_[std::size_t(index)].item;
  entries_.erase(entries_.begin() + index);
  return item;
}

int TReadoutRow::count() const {
  return int(entries_.size());
}

int TReadoutRow::WidthUpTo(int rank) const {
  int width = 0, shown = 0;
  for (const TEntry& e : entries_) {
    if (e.rank > rank || e.item->isEmpty()) continue;
    width += Width(e);
    ++shown;
  }
  const QMargins m = contentsMargins();
  // Shown widths 50, 30 and 20 with spacing 6 and no margins give 100 + 2 * 6 = 112. The clamps
  // keep an empty row or a negative spacing from reducing the sum.
  return width + std::max(shown - 1, 0) * std::max(spacing(), 0) + m.left() + m.right();
}

int TReadoutRow::Height() const {
  int height = 0;
  for (const TEntry& e : entries_) height = std::max(height, e.item->sizeHint().height());
  const QMargins m = contentsMargins();
  return height + m.top() + m.bottom();
}

int TReadoutRow::TopRank() const {
  int top = 0;
  for (const TEntry& e : entries_) top = std::max(top, e.rank);
  return top;
}

QSize TReadoutRow::sizeHint() const {
  return {WidthUpTo(TopRank()), Height()};
}

QSize TReadoutRow::minimumSize() const {
  return {WidthUpTo(0), Height()};
}

void TReadoutRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  int keep = TopRank();
  while (keep > 0 && WidthUpTo(keep) > rect.width()) --keep;
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.left();
  for (const TEntry& e : entries_) {
    if (e.item->isEmpty()) continue;
    if (e.rank > keep) {
      // Dropped: no room, nothing painted.
      e.item->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
      continue;
    }
    // QRect::right() is left + width - 1, hence the + 1. Below the minimum width, items that no
    // longer fit are cut short, down to 0.
    const int width = std::min(Width(e), std::max(area.right() + 1 - x, 0));
    e.item->setGeometry(QRect(x, area.top(), width, area.height()));
    x += width + std::max(spacing(), 0);
  }
}

}  // namespace velumo
