#include "velumo/imagewin/pixel_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velumo {

namespace {

// The integers not below and not above a / b, b > 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

void DrawPixelLine(const TPixelTarget& target, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                   std::int32_t y2, std::uint32_t pixel, const TPixelDash& dash) {
  const QRect& clip = target.Clip;
  if (!target.Pixels || clip.isEmpty() || (x1 == x2 && y1 == y2)) return;
  const bool xMajor = std::abs(std::int64_t(x2) - x1) >= std::abs(std::int64_t(y2) - y1);
  // Drawn from the end with the smaller major coordinate; the dashes still
  // start at the first point.
  const bool swapped = xMajor ? x2 < x1 : y2 < y1;
  if (swapped) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const std::int64_t major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
  const std::int64_t len = xMajor ? std::int64_t(x2) - x1 : std::int64_t(y2) - y1;
  const std::int64_t dn = xMajor ? std::int64_t(y2) - y1 : std::int64_t(x2) - x1;
  // Step i = 0 .. len - 1 is the major coordinate major0 + i; the minor one
  // is minor0 + floor((a i + b) / c): the line taken at the middle of the
  // pixel going down or right, at its start going up or left.
  const std::int64_t c = 2 * len, a = 2 * dn, b = dn >= 0 ? dn : 0;
  const std::int64_t majorLo = xMajor ? clip.left() : clip.top();
  const std::int64_t majorHi = xMajor ? clip.right() : clip.bottom();
  const std::int64_t qLo = (xMajor ? clip.top() : clip.left()) - minor0;
  const std::int64_t qHi = (xMajor ? clip.bottom() : clip.right()) - minor0;
  std::int64_t first = std::max<std::int64_t>(0, majorLo - major0);
  std::int64_t last = std::min(len - 1, majorHi - major0);
  if (a > 0) {
    // q(i) >= k  <=>  i >= (c k - b) / a;  q(i) <= k  <=>  a i < c (k + 1) - b.
    first = std::max(first, CeilDiv(c * qLo - b, a));
    last = std::min(last, CeilDiv(c * (qHi + 1) - b, a) - 1);
  } else if (a < 0) {
    // q(i) >= k  <=>  -a i <= b - c k;  q(i) <= k  <=>  -a i > b - c (k + 1).
    last = std::min(last, FloorDiv(b - c * qLo, -a));
    first = std::max(first, FloorDiv(b - c * (qHi + 1), -a) + 1);
  } else if (qLo > 0 || qHi < 0) {
    return;
  }
  if (first > last) return;
  const std::int64_t num = a * first + b;
  std::int64_t q = FloorDiv(num, c), rem = num - q * c;
  const std::int64_t majorPitch = xMajor ? 1 : target.Stride;
  const std::int64_t minorPitch = xMajor ? target.Stride : 1;
  std::uint32_t* p = target.Pixels + (major0 + first) * majorPitch + (minor0 + q) * minorPitch;
  // The dash pattern as one flag a pixel, and where the step is in it.
  bool on[TPixelDash::kMaxLengths * 64];
  int period = 0;
  for (int k = 0; k < dash.Count && k < TPixelDash::kMaxLengths; ++k)
    for (int n = 0; n < std::clamp(dash.Lengths[k], 1, 64); ++n) on[period++] = k % 2 == 0;
  const std::int64_t offset = period && std::isfinite(dash.Offset)
                                  ? std::int64_t(std::fmod(std::abs(dash.Offset), period))
                                  : 0;
  const std::int64_t from = (swapped ? len - first : first) + offset;
  int phase = period ? int(from % period) : 0;
  for (std::int64_t i = first; i <= last; ++i) {
    if (!period || on[phase])
      *p = pixel;
    else if (dash.Opaque)
      *p = dash.Gap;
    if (period) phase = swapped ? (phase == 0 ? period - 1 : phase - 1) : (phase + 1) % period;
    p += majorPitch;
    rem += a;
    if (rem >= c) {
      rem -= c;
      p += minorPitch;
    } else if (rem < 0) {
      rem += c;
      p -= minorPitch;
    }
  }
}

namespace {

// Fills, row by row, the pixels whose centres lie in the rectangle from a
// to b (pixel-centre coordinates) reaching h to either side.
void FillLineRect(const TPixelTarget& target, double ax, double ay, double bx, double by, double ux,
                  double uy, double h, std::uint32_t pixel) {
  const QRect& clip = target.Clip;
  const double nx = -uy * h, ny = ux * h;
  const double cx[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
  const double cy[4] = {ay + ny, by + ny, by - ny, ay - ny};
  const double top = std::min({cy[0], cy[1], cy[2], cy[3]});
  const double bottom = std::max({cy[0], cy[1], cy[2], cy[3]});
  // Rows whose centre y + 0.5 lies in [top, bottom).
  const double rowLo = std::max(std::ceil(top - 0.5), double(clip.top()));
  const double rowHi = std::min(std::ceil(bottom - 0.5) - 1, double(clip.bottom()));
  for (double row = rowLo; row <= rowHi; ++row) {
    const double yc = row + 0.5;
    double left = INFINITY, right = -INFINITY;
    for (int e = 0; e < 4; ++e) {
      const double y0 = cy[e], y1 = cy[(e + 1) % 4];
      if (y0 == y1 || yc < std::min(y0, y1) || yc > std::max(y0, y1)) continue;
      const double x = cx[e] + (cx[(e + 1) % 4] - cx[e]) * (yc - y0) / (y1 - y0);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (!(left < right)) continue;
    // Columns whose centre x + 0.5 lies in [left, right).
    const double colLo = std::max(std::ceil(left - 0.5), double(clip.left()));
    const double colHi = std::min(std::ceil(right - 0.5) - 1, double(clip.right()));
    if (colLo > colHi) continue;
    std::uint32_t* line = target.Pixels + std::int64_t(row) * target.Stride;
    std::fill(line + std::int64_t(colLo), line + std::int64_t(colHi) + 1, pixel);
  }
}

}  // namespace

void DrawWidePixelLine(const TPixelTarget& target, std::int32_t x1, std::int32_t y1,
                       std::int32_t x2, std::int32_t y2, int width, std::uint32_t pixel,
                       const TPixelDash& dash) {
  if (!target.Pixels || target.Clip.isEmpty() || (x1 == x2 && y1 == y2) || width <= 0) return;
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double len = std::hypot(dx, dy);
  const double ux = dx / len, uy = dy / len, h = width / 2.0;
  // End pixels' centres.
  const double ax = x1 + 0.5, ay = y1 + 0.5;
  // The rows the line may reach: skip it when they miss the clip.
  const double reach = h + 1;
  if (std::max(ay, ay + dy) + reach < target.Clip.top() ||
      std::min(ay, ay + dy) - reach > target.Clip.bottom() + 1 ||
      std::max(ax, ax + dx) + reach < target.Clip.left() ||
      std::min(ax, ax + dx) - reach > target.Clip.right() + 1)
    return;
  if (dash.Count == 0) {
    FillLineRect(target, ax, ay, ax + dx, ay + dy, ux, uy, h, pixel);
    return;
  }
  double period = 0;
  for (int k = 0; k < dash.Count && k < TPixelDash::kMaxLengths; ++k)
    period += std::max(dash.Lengths[k], 1) * double(width);
  // Dashes along the line, in pen widths; only those that can meet the clip.
  double tLo = 0, tHi = len;
  const double lo[2] = {target.Clip.left() - reach, target.Clip.top() - reach};
  const double hi[2] = {target.Clip.right() + 1 + reach, target.Clip.bottom() + 1 + reach};
  const double from[2] = {ax, ay}, along[2] = {ux, uy};
  for (int axis = 0; axis < 2; ++axis) {
    if (along[axis] == 0) continue;
    double t0 = (lo[axis] - from[axis]) / along[axis], t1 = (hi[axis] - from[axis]) / along[axis];
    if (t0 > t1) std::swap(t0, t1);
    tLo = std::max(tLo, t0);
    tHi = std::min(tHi, t1);
  }
  if (tLo > tHi) return;
  // The pattern starts `shift` before the first point.
  const double shift = std::isfinite(dash.Offset) ? std::fmod(std::abs(dash.Offset), period) : 0;
  for (double start = std::floor((tLo + shift) / period) * period - shift; start < tHi;
       start += period) {
    double at = start;
    for (int k = 0; k < dash.Count && k < TPixelDash::kMaxLengths && at < len; ++k) {
      const double end = std::min(len, at + std::max(dash.Lengths[k], 1) * double(width));
      const double begin = std::max(at, 0.0);
      if (end < tLo || end <= begin) {
        at = end;
        continue;
      }
      if (k % 2 == 0 || dash.Opaque)
        FillLineRect(target, ax + ux * begin, ay + uy * begin, ax + ux * end, ay + uy * end, ux, uy,
                     h, k % 2 == 0 ? pixel : dash.Gap);
      at = end;
    }
  }
}

bool DrawPixelFrame(const TPixelTarget& target, const QRect& rect, std::uint32_t pixel) {
  const QRect& clip = target.Clip;
  const std::int64_t left = rect.left(), top = rect.top();
  const std::int64_t right = left + rect.width(), bottom = top + rect.height();
  if (!target.Pixels || rect.width() < 0 || rect.height() < 0 || left < clip.left() ||
      top < clip.top() || right > clip.right() || bottom > clip.bottom())
    return false;
  std::uint32_t* first = target.Pixels + top * target.Stride;
  std::uint32_t* last = target.Pixels + bottom * target.Stride;
  std::fill(first + left, first + right + 1, pixel);
  std::fill(last + left, last + right + 1, pixel);
  for (std::int64_t y = top + 1; y < bottom; ++y) {
    std::uint32_t* row = target.Pixels + y * target.Stride;
    row[left] = pixel;
    row[right] = pixel;
  }
  return true;
}

}  // namespace velumo
