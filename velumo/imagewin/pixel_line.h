#pragma once
// Thin solid lines written straight into the pixels of a 32-bit image: the
// display list's lines are mostly a few pixels long, and a painter spends
// more on setting each of them up than on its pixels.
//
// A line from (x1, y1) to (x2, y2) covers one pixel per step along its
// longer axis, from its end with the smaller coordinate on that axis to the
// other, which is left out, as the painter's thin lines do: the other
// coordinate is where the line is at the middle of the step going down or
// right, at its start going up or left, rounded down. Each pixel depends on
// the line alone, not on the clip: a line drawn in bands of rows gives the
// same pixels as drawn whole.
#include <QRect>
#include <cstdint>

namespace velumo {

struct TPixelTarget {
  std::uint32_t* Pixels = nullptr;  // row 0
  std::int64_t Stride = 0;          // in pixels
  QRect Clip;                       // pixels outside are left alone
};

// A dash pattern: lengths of dash, gap, dash, gap ... in pixels (thin
// lines: steps along the longer axis; wide ones: pen widths along the
// line), started at each line's first point Offset into the pattern (thin
// lines: steps; wide ones: pixels), so that a path's lines go on with the
// dashes of the line before. Gaps are left alone or, when Opaque, painted
// with Gap.
struct TPixelDash {
  static constexpr int kMaxLengths = 8;
  int Lengths[kMaxLengths] = {};
  int Count = 0;  // 0: solid
  bool Opaque = false;
  std::uint32_t Gap = 0;
  double Offset = 0;
};

void DrawPixelLine(const TPixelTarget& target, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                   std::int32_t y2, std::uint32_t pixel, const TPixelDash& dash = {});

// A line `width` pixels wide with flat ends: the pixels whose centres lie
// in the rectangle along it, half the width to either side of the line
// through the centres of its end pixels. Each row is worked out on its own,
// so the clip does not change the pixels either.
void DrawWidePixelLine(const TPixelTarget& target, std::int32_t x1, std::int32_t y1,
                       std::int32_t x2, std::int32_t y2, int width, std::uint32_t pixel,
                       const TPixelDash& dash = {});

// The outline of `rect` a thin pen's drawRect gives: its edge columns
// left() and right() + 1, rows top() and bottom() + 1, and what lies
// between them on those lines. Only an outline wholly inside the clip is
// drawn: the painter leaves out pixels of one that it cuts. False, and
// nothing drawn, for any other.
bool DrawPixelFrame(const TPixelTarget& target, const QRect& rect, std::uint32_t pixel);

}  // namespace velumo
