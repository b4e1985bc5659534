/*
 * Paints the colour and layer items of the property combo boxes. A TOwnerDrawnCombo holds one
 * paint callback, used both by its delegate for the rows of the popup list and by paintEvent for
 * the closed field, so an item looks alike in both. Without a callback both fall back to Qt's own
 * drawing.
 */
#include "velumo/imagewin/prop_combos.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "velumo/foundation/colors.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/layer_icons.h"

namespace velumo {

namespace {

// Three state icons and the colour swatch.
constexpr int kIconCells = 4;
constexpr int kByLayerMsg = 1484, kByBlockMsg = 1485;

QString Msg(std::uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

QString NameOf(const VelumoLib::VelumoLayerSettings& layer) {
  // The scan is bounded by the array, so a name that fills it without a terminator is still read
  // correctly.
  std::size_t n = 0;
  while (n < std::size(layer.Name) && layer.Name[n] != u'\0') ++n;
  return QString::fromUtf16(layer.Name, static_cast<qsizetype>(n));
}

void DrawIcon(QPainter& painter, int x, int y, int index, bool enabled) {
  const QPixmap& icon = LayerStateIcon(index);
  if (enabled) {
    painter.drawPixmap(x, y, icon);
    return;
  }
  // The style derives the greyed pixmap from the normal one, so no separate disabled icons are
  // kept.
  QStyleOption option;
  painter.drawPixmap(x, y,
                     QApplication::style()->generatedIconPixmap(QIcon::Disabled, icon, &option));
}

class TOwnerDrawnDelegate : public QStyledItemDelegate {
 public:
  explicit TOwnerDrawnDelegate(TOwnerDrawnCombo* combo)
      : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!combo_->PaintItem()) return QStyledItemDelegate::paint(painter, option, index);
    // Saved and restored because the callback changes the pen of a painter the view goes on using
    // for other rows.
    painter->save();
    combo_->PaintItem()(*painter, option.rect, index.row(),
                        {bool(option.state & QStyle::State_Selected), combo_->isEnabled()});
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is fixed by the combo; the width still comes from the item's content.
    size.setHeight(combo_->ItemHeight());
    return size;
  }

 private:
  TOwnerDrawnCombo* combo_;
};

}  // namespace

// Items 0 and 1 are the by-layer and by-block texts; items 2 to 256 stand for colour indices 1 to
// 255, so item 8 shows index 7. Any other item gets only its background.
void PaintColorItem(QPainter& painter, const QRect& rect, int item, TItemPaintState state) {
  const QPalette& pal = QApplication::palette();
  painter.fillRect(rect, pal.brush(state.selected ? QPalette::Highlight : QPalette::Base));
  const QRect inner = rect.adjusted(1, 1, -1, -1);
  if (item == 0 || item == 1) {
    painter.setPen(pal.color(state.selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     Msg(item == 0 ? kByLayerMsg : kByBlockMsg));
    return;
  }
  if (item < 2 || item > 256) return;
  // The black fill stays visible as a one-pixel frame round the colour.
  painter.fillRect(inner, Qt::black);
  painter.fillRect(inner.adjusted(1, 1, -1, -1),
                   ColorOfRGB(ColorIndexToRGB(std::uint32_t(item - 1))));
}

void PaintLayerItem(QPainter& painter, const QRect& rect,
                    const VelumoLib::VelumoLayerSettings* layer, TItemPaintState state) {
  const QPalette& pal = QApplication::palette();
  painter.fillRect(rect, pal.brush(QPalette::Base));
  if (!layer) return;
  constexpr int icon = kLayerIconSize;
  const QRect icons(rect.left(), rect.top(), kIconCells * icon, rect.height());
  painter.fillRect(icons, pal.brush(QPalette::Base));
  const int y = rect.top() + 1;
  // Each flag bit picks one icon of a pair: Flags 0x05 gives icons 1, 5 and 6.
  DrawIcon(painter, icons.left(), y, (layer->Flags & 0x01) ? 1 : 0, state.enabled);
  DrawIcon(painter, icons.left() + icon, y, (layer->Flags & 0x04) ? 5 : 4, state.enabled);
  DrawIcon(painter, icons.left() + 2 * icon, y, (layer->Flags & 0x08) ? 7 : 6, state.enabled);
  QRect swatch(icons.left() + 3 * icon, rect.top() + (rect.height() - icon) / 2, icon, icon);
  swatch.adjust(2, 2, -2, -2);
  painter.fillRect(swatch, Qt::black);
  painter.fillRect(swatch.adjusted(1, 1, -1, -1), ColorOfRGB(layer->Color));
  // QRect::right() is the last column inside, hence the + 1: with a strip 64 wide in a row 200
  // wide starting at 0, the text starts at 64 and is 199 - 63 = 136 wide.
  QRect text(icons.right() + 1, rect.top(), rect.right() - icons.right(), rect.height());
  QColor ink = pal.color(QPalette::Text);
  QBrush back = pal.brush(QPalette::Base);
  // Selection colours only the text part, leaving the icons on the base colour, and takes
  // precedence over the disabled ink.
  if (state.selected) {
    back = pal.brush(QPalette::Highlight);
    ink = pal.color(QPalette::HighlightedText);
  } else if (!state.enabled) {
    ink = pal.color(QPalette::Disabled, QPalette::Text);
  }
  painter.fillRect(text, back);
  painter.setPen(ink);
  painter.drawText(text.adjusted(2, 0, -2, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, NameOf(*layer));
}

TOwnerDrawnCombo::TOwnerDrawnCombo(QWidget* parent, int itemHeight)
    : QComboBox(parent), itemHeight_(itemHeight) {
  // The combo is the delegate's parent and so deletes it; setItemDelegate alone would not take
  // ownership.
  setItemDelegate(new TOwnerDrawnDelegate(this));
}

void TOwnerDrawnCombo::paintEvent(QPaintEvent* event) {
  if (!paint_) return QComboBox::paintEvent(event);
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are cleared so that the style draws just the frame and arrow, with nothing under
  // the callback's painting.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // With no current item (index -1) the field stays blank. It is painted as unselected, so the
  // closed combo shows no highlight.
  if (currentIndex() >= 0) paint_(painter, field, currentIndex(), {false, isEnabled()});
}

}  // namespace velumo
