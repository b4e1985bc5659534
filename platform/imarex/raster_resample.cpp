/*
 * Computes R,G,B colours at real positions in a raster by nearest, bilinear or cubic sampling. The
 * constructor copies the palette into a fixed table of 256 entries, so that an 8 bit index needs
 * no range check. Sample tests the raster and the position, then picks a kernel; the kernel
 * chooses a template by bit depth once per call and reads its pixels through ColorAt. Pixel and
 * the kernels can also be called directly, but then the caller must make sure the sampler is
 * valid.
 */
#include "platform/imarex/raster_resample.h"

#include <algorithm>
#include <cmath>

namespace Imarex {

namespace {

using Palette = std::array<std::array<uint8_t, 3>, 256>;

// Whole-pixel index of a real coordinate, clamped to 0..size-1; a NaN
// gives 0 instead of undefined behaviour.
inline int64_t ClampIndex(double v, uint32_t size) {
  // Negated because every comparison with NaN is false, which sends NaN here too.
  if (!(v >= 0.0)) return 0;
  // Tested before the cast, as converting a double too large for the integer type is undefined.
  if (v >= static_cast<double>(size)) return static_cast<int64_t>(size) - 1;
  return static_cast<int64_t>(v);
}

inline int64_t Clamp(int64_t i, uint32_t size) {
  return i < 0 ? 0 : (i >= size ? static_cast<int64_t>(size) - 1 : i);
}

// Rounds half up and clamps to 0..255; truncation is floor for the
// positive values left, and cheaper than a call to floor.
inline uint8_t ToByte(double v) {
  if (!(v > 0.0)) return 0;
  // From 254.5 up the rounded value is 255 or more, which might not fit the byte.
  if (v >= 254.5) return 255;
  return static_cast<uint8_t>(v + 0.5);
}

// R,G,B of pixel x of a row, for each storage form.
template <uint32_t Bits>
inline const uint8_t* ColorAt(const uint8_t* row, int64_t x, const Palette& pal) {
  if constexpr (Bits == 24) {
    return row + 3 * x;
  } else if constexpr (Bits == 32) {
    // The fourth byte of the pixel is skipped.
    return row + 4 * x;
  } else if constexpr (Bits == 8) {
    return pal[row[x]].data();
  } else if constexpr (Bits == 4) {
    // The even pixel sits in the high four bits, the odd one in the low four.
    uint8_t b = row[x >> 1];
    return pal[(x & 1) ? (b & 15) : (b >> 4)].data();
  } else {
    static_assert(Bits == 1);
    return pal[(row[x >> 3] >> (7 - (x & 7))) & 1].data();
  }
}

// Calls f.template operator()<Bits>() for the raster's storage form.
template <class F>
inline void DispatchBits(uint32_t bits, F&& f) {
  switch (bits) {
    case 24:
      f.template operator()<24>();
      break;
    case 32:
      f.template operator()<32>();
      break;
    case 8:
      f.template operator()<8>();
      break;
    case 4:
      f.template operator()<4>();
      break;
    case 1:
      f.template operator()<1>();
      break;
    default:
      break;
  }
}

}  // namespace

CRasterSampler::CRasterSampler(const TRasterRows& rows) : rows_(rows) {
  // A null data pointer is what IsValid tests, so an empty raster is refused by Sample.
  if (rows_.width == 0 || rows_.height == 0) rows_.data = nullptr;
  for (size_t i = 0; i < rows_.palette.size() && i < palette_.size(); ++i)
    palette_[i] = {rows_.palette[i].r, rows_.palette[i].g, rows_.palette[i].b};
}

// The four weights add up to 1, so an even area keeps its colour. At t = 0 they are 0, 1, 0, 0,
// the pixel itself; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
std::array<double, 4> CRasterSampler::CubicWeights(double t) {
  // Keys: |s| <= 1: (a+2)|s|^3 - (a+3)|s|^2 + 1; 1 < |s| < 2:
  // a|s|^3 - 5a|s|^2 + 8a|s| - 4a; with a = -0.5.
  constexpr double a = -0.5;
  auto near = [](double s) { return ((a + 2) * s - (a + 3)) * s * s + 1; };
  auto far = [](double s) { return ((a * s - 5 * a) * s + 8 * a) * s - 4 * a; };
  return {far(1 + t), near(t), near(1 - t), far(2 - t)};
}

void CRasterSampler::Pixel(uint32_t x, uint32_t y, uint8_t out[3]) const {
  DispatchBits(rows_.bitsPerPixel, [&]<uint32_t Bits>() {
    const uint8_t* c = ColorAt<Bits>(rows_.data + y * rows_.stride, x, palette_);
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
  });
}

bool CRasterSampler::Sample(int method, double x, double y, uint8_t out[3]) const {
  if (!IsValid()) return false;
  // Stated as what must hold, so NaN fails it.
  if (!(x >= 0.0 && x < rows_.width && y >= 0.0 && y < rows_.height)) return false;
  switch (method) {
    case kResampleBilinear:
      Bilinear(x, y, out);
      break;
    case kResampleCubic:
      Cubic(x, y, out);
      break;
    default:
      Nearest(x, y, out);
      break;
  }
  return true;
}

// Adding 0.5 and truncating picks the closest centre, halves going up: 2.5 gives column 3. With
// width 4, 3.7 becomes 4.2 and is clamped back to column 3.
void CRasterSampler::Nearest(double x, double y, uint8_t out[3]) const {
  Pixel(static_cast<uint32_t>(ClampIndex(x + 0.5, rows_.width)),
        static_cast<uint32_t>(ClampIndex(y + 0.5, rows_.height)), out);
}

void CRasterSampler::Bilinear(double x, double y, uint8_t out[3]) const {
  DispatchBits(rows_.bitsPerPixel, [&]<uint32_t Bits>() { BilinearT<Bits>(x, y, out); });
}

void CRasterSampler::Cubic(double x, double y, uint8_t out[3]) const {
  DispatchBits(rows_.bitsPerPixel, [&]<uint32_t Bits>() { CubicT<Bits>(x, y, out); });
}

template <uint32_t Bits>
void CRasterSampler::BilinearT(double x, double y, uint8_t out[3]) const {
  const int64_t x0 = ClampIndex(x, rows_.width), y0 = ClampIndex(y, rows_.height);
  const int64_t x1 = Clamp(x0 + 1, rows_.width), y1 = Clamp(y0 + 1, rows_.height);
  // The clamp matters for direct calls outside the raster: x = -2 gives x0 = 0 and a fraction of
  // 0, so the edge colour is returned instead of an extrapolated one.
  const double fx = std::clamp(x - static_cast<double>(x0), 0.0, 1.0);
  const double fy = std::clamp(y - static_cast<double>(y0), 0.0, 1.0);
  const uint8_t* r0 = rows_.data + y0 * rows_.stride;
  const uint8_t* r1 = rows_.data + y1 * rows_.stride;
  const uint8_t* c00 = ColorAt<Bits>(r0, x0, palette_);
  const uint8_t* c10 = ColorAt<Bits>(r0, x1, palette_);
  const uint8_t* c01 = ColorAt<Bits>(r1, x0, palette_);
  const uint8_t* c11 = ColorAt<Bits>(r1, x1, palette_);
  for (int c = 0; c < 3; ++c) {
    // The byte differences are taken as int and may be negative. Values 10 and 30 with fx = 0.25
    // give 15.
    double top = c00[c] + (c10[c] - c00[c]) * fx;
    double bottom = c01[c] + (c11[c] - c01[c]) * fx;
    out[c] = ToByte(top + (bottom - top) * fy);
  }
}

// The kernel is separable: each of the four rows is first reduced along x to one colour, and those
// four are then weighed along y.
template <uint32_t Bits>
void CRasterSampler::CubicT(double x, double y, uint8_t out[3]) const {
  const int64_t x0 = ClampIndex(x, rows_.width), y0 = ClampIndex(y, rows_.height);
  const auto wx = CubicWeights(std::clamp(x - static_cast<double>(x0), 0.0, 1.0));
  const auto wy = CubicWeights(std::clamp(y - static_cast<double>(y0), 0.0, 1.0));
  int64_t xs[4];
  // The columns are the same for all four rows, so they are clamped once. At x0 = 0 they are 0, 0,
  // 1, 2.
  for (int i = 0; i < 4; ++i) xs[i] = Clamp(x0 - 1 + i, rows_.width);
  double acc[3] = {0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    const uint8_t* row = rows_.data + Clamp(y0 - 1 + j, rows_.height) * rows_.stride;
    double line[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const uint8_t* c = ColorAt<Bits>(row, xs[i], palette_);
      line[0] += wx[i] * c[0];
      line[1] += wx[i] * c[1];
      line[2] += wx[i] * c[2];
    }
    acc[0] += wy[j] * line[0];
    acc[1] += wy[j] * line[1];
    acc[2] += wy[j] * line[2];
  }
  // Rounding waits until the end, because the negative weights can push sums outside the byte
  // range: 0, 255, 255, 255 at t = 0.5 gives about 270.9, stored as 255.
  for (int c = 0; c < 3; ++c) out[c] = ToByte(acc[c]);
}

}  // namespace Imarex
