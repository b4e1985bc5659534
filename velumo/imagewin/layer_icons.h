#pragma once
// The layer state icons (16 x 16) of the layer combo and the layers dialog,
// and the colour swatch both draw: 0 hidden, 1 visible, 4 unlocked,
// 5 locked, 6 not printable, 7 printable, 8 used for cost estimating,
// 9 not used for it.
#include <QPixmap>
#include <QRect>
#include <cstdint>

class QPainter;

namespace velumo {

inline constexpr int kLayerIconSize = 16;

// The icon of an index; an empty pixmap for an index without one.
const QPixmap& LayerStateIcon(int index);

// Fills the rectangle with the colour (red in the lowest byte); black and
// white show as a left half black and a right half white, as colour index 7
// does everywhere.
void FillLayerColor(QPainter& painter, const QRect& rect, std::uint32_t rgb);

// QColor of a colour with red in the lowest byte.
QColor ColorOfRGB(std::uint32_t rgb);

}  // namespace velumo
