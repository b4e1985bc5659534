#pragma once
// The magnifier overlay: the raster pixels around a centre, enlarged, under
// a black caption strip, with an inverted yellow cross-hair. Drawn into the
// window's overlay, never straight onto the widget.
#include <QRect>
#include <QString>

#include "platform/kartex/types.h"

class QPainter;

namespace Imarex {
class IRasterImage;
}

namespace velumo {

inline constexpr int kMagnifierCaptionHeight = 16;
inline constexpr QRect kMagnifierDefaultBounds{5, 5, 202, 217};
inline constexpr int kMagnifierMinZoom = 8;

// The setting's value as used: at least 8, and even.
int MagnifierZoomFromSetting(int value);

// Paints the magnifier into bounds; z raster pixels across the picture.
// The centre is in the raster's pixel frame with y growing upward from row
// 0, so row 0 of the sampling lands at the bottom of the picture.
void PaintMagnifier(QPainter& painter, const QRect& bounds, Imarex::IRasterImage* raster,
                    const Kartex::T_POINT2D& centre, int z, const QString& caption);

}  // namespace velumo
