#pragma once
// The rectified window's status row: read-outs side by side in reading
// order, each as wide as its text asks. When the row is too narrow for all
// of them the least important go (zero size) until the rest fit; those of
// the first rank are never dropped and make the row's minimum width.
#include <QLayout>
#include <vector>

namespace velumo {

class TReadoutRow : public QLayout {
 public:
  explicit TReadoutRow(QWidget* parent);
  ~TReadoutRow() override;

  // Rank 0 stays; a higher rank goes before a lower one, equal ranks go
  // together. The read-out is never narrower than `reserved` (so that its
  // neighbours stay put while the text changes) nor than its text.
  void AddReadout(QWidget* widget, int rank, int reserved = 0);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return {}; }

 private:
  struct TEntry {
    QLayoutItem* item;
    int rank;
    int reserved;
  };
  static int Width(const TEntry& e);
  // Width of the entries of rank at most `rank`, with the spacing between
  // them.
  int WidthUpTo(int rank) const;
  // The highest rank of any entry.
  int TopRank() const;
  int Height() const;

  std::vector<TEntry> entries_;
};

}  // namespace velumo
