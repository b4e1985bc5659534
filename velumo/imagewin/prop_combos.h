#pragma once
// The owner-drawn combos of the property tool bar: the layer combo, whose
// items show a layer's state icons, colour swatch and name, and the colour
// combo, whose items show by layer, by block or a palette swatch. The item
// painters are plain functions of the rectangle and the data, so the closed
// combo, its list and the tests paint alike.
#include <QComboBox>
#include <functional>

#include "velumolib/project/layer_settings.h"

class QPainter;

namespace velumo {

struct TItemPaintState {
  bool selected = false;
  bool enabled = true;
};

// Item 0 by layer, item 1 by block, item k from 2 to 256 palette index k - 1.
void PaintColorItem(QPainter& painter, const QRect& rect, int item, TItemPaintState state);

// A null layer paints a blank window-coloured row.
void PaintLayerItem(QPainter& painter, const QRect& rect,
                    const VelumoLib::VelumoLayerSettings* layer, TItemPaintState state);

// A combo whose current item and list items are painted by one function.
class TOwnerDrawnCombo : public QComboBox {
  Q_OBJECT
 public:
  using TPaintItem = std::function<void(QPainter&, const QRect&, int item, TItemPaintState)>;
  TOwnerDrawnCombo(QWidget* parent, int itemHeight);
  void SetPaintItem(TPaintItem paint) { paint_ = std::move(paint); }
  const TPaintItem& PaintItem() const { return paint_; }
  int ItemHeight() const { return itemHeight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPaintItem paint_;
  int itemHeight_;
};

}  // namespace velumo
