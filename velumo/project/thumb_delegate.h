#pragma once
// How one entry of the project's thumbnail list is drawn: a framed white
// box with the picture fitted into it, the computed-image mark, and the
// file name beside it. The geometry is a pure function of the item's
// rectangle, so it is tested apart from any painting.
#include <QAbstractItemView>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

namespace velumo {

// A rectangle as left, top, right, bottom with the right and bottom edges
// outside it.
struct TEdgeRect {
  int l = 0, t = 0, r = 0, b = 0;
  bool operator==(const TEdgeRect&) const = default;
};

struct TThumbGeometry {
  TEdgeRect box;      // the black frame
  TEdgeRect picture;  // where the thumbnail is fitted
  TEdgeRect text;     // the file name
};

TThumbGeometry ThumbGeometry(const TEdgeRect& item, bool computed);
// Where a thumbnail of w x h pixels is drawn inside the picture area:
// scaled to fit, proportions kept, centred. Empty for an empty thumbnail.
TEdgeRect FitThumbnail(const TEdgeRect& picture, int w, int h);
// Item heights of the zoom buttons x1 to x4.
inline constexpr int ThumbItemHeight(int zoom) {
  return zoom <= 1 ? 40 : zoom == 2 ? 80 : zoom == 3 ? 120 : 160;
}

struct TThumbEntry {
  bool found = false;  // the project still holds the image
  bool computed = false;
  QString fileName;  // as the project holds it
  QPixmap thumbnail;
};

class TThumbDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using TLookup = std::function<TThumbEntry(const QModelIndex&)>;
  // Items are as wide as the list's viewport.
  TThumbDelegate(TLookup lookup, QAbstractItemView* view);

  void SetZoom(int zoom) { zoom_ = zoom; }
  int Zoom() const { return zoom_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TLookup lookup_;
  QAbstractItemView* view_;
  int zoom_ = 2;
};

// Draws the text into the rectangle broken at words; a line that still
// does not fit, or the last line there is room for, loses its middle to an
// ellipsis, as long paths do.
void DrawWrappedPath(QPainter& painter, const QRect& rect, const QString& text);

}  // namespace velumo
