/*
 * Draws the rows of the thumbnail list. For each row, paint asks the lookup for the entry, derives
 * the box, picture and text rectangles from the row's rectangle, then draws the frame, the fitted
 * thumbnail, the mark and the file name. Row heights come from the zoom through sizeHint, and the
 * box grows with the row, so a new zoom changes the picture size without further state.
 */
#include "velumo/project/thumb_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>

namespace velumo {
namespace {

TEdgeRect Shrink(const TEdgeRect& r, int by) {
  return {r.l + by, r.t + by, r.r - by, r.b - by};
}

// The right and bottom edges lie outside the rectangle, so the size is a plain difference; a
// negative one becomes 0 and gives an empty QRect.
QRect ToQRect(const TEdgeRect& r) {
  return QRect(r.l, r.t, std::max(0, r.r - r.l), std::max(0, r.b - r.t));
}

}  // namespace

TThumbGeometry ThumbGeometry(const TEdgeRect& item, bool computed) {
  // An item from 0,0 to 200,80 has h 81, box 2,2 to 83,79 and picture 5,5 to 80,76. Its text
  // starts at 80 + 18 + 10 = 108. With the mark, the picture ends at 98 and the text starts at 98
  // + 10 = 108 again.
  const int h = item.b - item.t + 1;
  TEdgeRect box{item.l + 2, item.t + 2, item.l + h + 2, item.t + h - 2};
  if (computed) {
    box.l += 18;
    box.r += 18;
  }
  const TEdgeRect picture = Shrink(box, 3);
  // The text starts at one place for both kinds: a source image's picture
  // area counts as moved by the mark's width.
  const int shift = computed ? 0 : 18;
  return {box, picture, {picture.r + shift + 10, item.t + 4, item.r - 2, item.b - 4}};
}

TEdgeRect FitThumbnail(const TEdgeRect& p, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  const int pw = p.r - p.l + 1;
  const int ph = p.b - p.t + 1;
  // The smaller ratio keeps the proportions, and small thumbnails are enlarged too. In a picture
  // area 5,5 to 80,76, a 152 by 72 thumbnail gets scale 0.5, becomes 76 by 36 and is placed at
  // 5,23.
  const double s = std::min(double(pw) / w, double(ph) / h);
  const int dw = int(w * s);
  const int dh = int(h * s);
  const int x = p.l + (pw - dw) / 2;
  const int y = p.t + (ph - dh) / 2;
  return {x, y, x + dw, y + dh};
}

void DrawWrappedPath(QPainter& painter, const QRect& rect, const QString& text) {
  if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return;
  const QFontMetrics fm(painter.font());
  const int lineHeight = fm.lineSpacing();
  const int maxLines = std::max(1, rect.height() / lineHeight);
  QTextLayout layout(text, painter.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  if (lines.size() > maxLines) {
    // The rest of the text joins the last line that fits.
    QString rest;
    // With room for two lines and four in the list, lines two to four become one string. The
    // elision below then cuts its middle, so the end of the path stays visible.
    for (int i = maxLines - 1; i < lines.size(); ++i) rest += lines[i];
    lines = lines.mid(0, maxLines - 1);
    lines << rest;
  }
  int y = rect.top();
  for (const QString& line : lines) {
    const QString shown = fm.elidedText(line.trimmed(), Qt::ElideMiddle, rect.width());
    painter.drawText(QRect(rect.left(), y, rect.width(), lineHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    y += lineHeight;
  }
}

TThumbDelegate::TThumbDelegate(TLookup lookup, QAbstractItemView* view)
    : QStyledItemDelegate(view), lookup_(std::move(lookup)), view_(view) {}

QSize TThumbDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(std::max(view_ ? view_->viewport()->width() - 2 : 1, 1), ThumbItemHeight(zoom_));
}

void TThumbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  painter->save();
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& pal = option.palette;
  painter->setFont(option.font);
  painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
  // Without a lookup the entry counts as not found, and the row shows just its background and an
  // empty frame.
  const TThumbEntry entry = lookup_ ? lookup_(index) : TThumbEntry{};
  // Built from left plus width because QRect::right() is one less than that edge.
  const TEdgeRect item{option.rect.left(), option.rect.top(),
                       option.rect.left() + option.rect.width(),
                       option.rect.top() + option.rect.height()};
  const TThumbGeometry g = ThumbGeometry(item, entry.found && entry.computed);
  painter->fillRect(ToQRect(g.box), Qt::black);
  painter->fillRect(ToQRect(Shrink(g.box, 1)), Qt::white);
  if (entry.found && !entry.thumbnail.isNull()) {
    const TEdgeRect at = FitThumbnail(g.picture, entry.thumbnail.width(), entry.thumbnail.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(ToQRect(at), entry.thumbnail);
  }
  if (entry.found && entry.computed) {
    const QIcon mark = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    mark.paint(painter, QRect(item.l + 2, item.t + 2, 16, 16));
  }
  if (entry.found) {
    painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    DrawWrappedPath(*painter, ToQRect(g.text), entry.fileName);
  }
  painter->restore();
}

}  // namespace velumo
