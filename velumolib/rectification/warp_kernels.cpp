#include "velumolib/rectification/warp_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELUMO_WARP_SSE2 1
#endif

namespace VelumoLib {

namespace {

// Rounding noise of the mapping at the first row or column (a corner that
// maps back to -1e-15) still samples the edge.
constexpr double kEdgeSlack = 1e-9;
constexpr int kLinearBits = 11;  // bilinear fraction: 1/2048 pixel
constexpr int kLinearOne = 1 << kLinearBits;
constexpr int kCubicTableBits = 10;  // cubic fraction: 1/1024 pixel
constexpr int kCubicTableSize = 1 << kCubicTableBits;
constexpr int kCubicWeightBits = 14;
// The horizontal sums are cut to 16 bits before the vertical pass (a
// bilinear sum to 1/128 of a level, a cubic one to 1/64), so that both
// passes run on 16-bit products; the portable code does the same sums.
constexpr int kLinearRowShift = 4;
constexpr int kLinearShift = 2 * kLinearBits - kLinearRowShift;
constexpr int kCubicLineShift = 8;
constexpr int kCubicShift = 2 * kCubicWeightBits - kCubicLineShift;

using CubicWeights = std::array<int16_t, 4>;

// Keys' weights (a = -0.5) of the taps at -1, 0, 1, 2 for every table
// fraction, rounded so that each set sums to exactly 1 << 14.
const std::array<CubicWeights, kCubicTableSize + 1>& CubicTable() {
  static const auto table = [] {
    std::array<CubicWeights, kCubicTableSize + 1> t{};
    constexpr double a = -0.5;
    auto near = [](double s) { return ((a + 2) * s - (a + 3)) * s * s + 1; };
    auto far = [](double s) { return ((a * s - 5 * a) * s + 8 * a) * s - 4 * a; };
    for (int i = 0; i <= kCubicTableSize; ++i) {
      const double f = static_cast<double>(i) / kCubicTableSize;
      const double w[4] = {far(1 + f), near(f), near(1 - f), far(2 - f)};
      int sum = 0;
      for (int k = 0; k < 4; ++k) {
        t[i][k] = static_cast<int16_t>(std::lround(w[k] * (1 << kCubicWeightBits)));
        sum += t[i][k];
      }
      // The rounding error goes to the heavier of the two middle taps.
      t[i][f < 0.5 ? 1 : 2] =
          static_cast<int16_t>(t[i][f < 0.5 ? 1 : 2] + (1 << kCubicWeightBits) - sum);
    }
    return t;
  }();
  return table;
}

inline int ClampInt(int v, int hi) {
  return v < 0 ? 0 : (v > hi ? hi : v);
}

inline uint8_t ClampByte(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// R, G, B of pixel x of a row.
template <uint32_t Bits>
inline const uint8_t* ColorAt(const TWarpSourceRows& s, const uint8_t* row, int x) {
  if constexpr (Bits == 24) {
    return row + 3 * x;
  } else if constexpr (Bits == 32) {
    return row + 4 * x;
  } else if constexpr (Bits == 8) {
    return s.palette[row[x]].data();
  } else if constexpr (Bits == 4) {
    const uint8_t b = row[x >> 1];
    return s.palette[(x & 1) ? (b & 15) : (b >> 4)].data();
  } else {
    static_assert(Bits == 1);
    return s.palette[(row[x >> 3] >> (7 - (x & 7))) & 1].data();
  }
}

template <uint32_t DstBits>
inline void Put(uint8_t* d, const uint8_t* rgb) {
  d[0] = rgb[0];
  d[1] = rgb[1];
  d[2] = rgb[2];
  if constexpr (DstBits == 32) d[3] = 255;
}

template <uint32_t DstBits>
inline void Put(uint8_t* d, int r, int g, int b) {
  d[0] = ClampByte(r);
  d[1] = ClampByte(g);
  d[2] = ClampByte(b);
  if constexpr (DstBits == 32) d[3] = 255;
}

template <uint32_t SrcBits, uint32_t DstBits>
inline void Nearest(const TWarpSourceRows& s, double x, double y, uint8_t* d) {
  const int ix = std::min(static_cast<int>(x + 0.5), static_cast<int>(s.width) - 1);
  const int iy = std::min(static_cast<int>(y + 0.5), static_cast<int>(s.height) - 1);
  Put<DstBits>(d, ColorAt<SrcBits>(s, s.data + iy * s.stride, ix));
}

template <uint32_t SrcBits, uint32_t DstBits>
inline void Bilinear(const TWarpSourceRows& s, double x, double y, uint8_t* d) {
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int fx = static_cast<int>((x - x0) * kLinearOne + 0.5);
  const int fy = static_cast<int>((y - y0) * kLinearOne + 0.5);
  const int x1 = std::min(x0 + 1, static_cast<int>(s.width) - 1);
  const int y1 = std::min(y0 + 1, static_cast<int>(s.height) - 1);
  const uint8_t* r0 = s.data + y0 * s.stride;
  const uint8_t* r1 = s.data + y1 * s.stride;
  const uint8_t* c00 = ColorAt<SrcBits>(s, r0, x0);
  const uint8_t* c10 = ColorAt<SrcBits>(s, r0, x1);
  const uint8_t* c01 = ColorAt<SrcBits>(s, r1, x0);
  const uint8_t* c11 = ColorAt<SrcBits>(s, r1, x1);
  const int gx = kLinearOne - fx, gy = kLinearOne - fy;
  constexpr int kRound = 1 << (kLinearShift - 1);
  int out[3];
  for (int c = 0; c < 3; ++c) {
    const int top = (c00[c] * gx + c10[c] * fx) >> kLinearRowShift;
    const int bottom = (c01[c] * gx + c11[c] * fx) >> kLinearRowShift;
    out[c] = (top * gy + bottom * fy + kRound) >> kLinearShift;
  }
  Put<DstBits>(d, out[0], out[1], out[2]);
}

template <uint32_t SrcBits, uint32_t DstBits>
inline void Cubic(const TWarpSourceRows& s, double x, double y, uint8_t* d) {
  const auto& table = CubicTable();
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const CubicWeights& wx = table[static_cast<int>((x - x0) * kCubicTableSize + 0.5)];
  const CubicWeights& wy = table[static_cast<int>((y - y0) * kCubicTableSize + 0.5)];
  const int maxX = static_cast<int>(s.width) - 1, maxY = static_cast<int>(s.height) - 1;
  int xs[4];
  if (x0 >= 1 && x0 + 2 <= maxX) {
    for (int i = 0; i < 4; ++i) xs[i] = x0 - 1 + i;
  } else {
    for (int i = 0; i < 4; ++i) xs[i] = ClampInt(x0 - 1 + i, maxX);
  }
  const bool rowsInside = y0 >= 1 && y0 + 2 <= maxY;
  int acc[3] = {0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    const int ry = rowsInside ? y0 - 1 + j : ClampInt(y0 - 1 + j, maxY);
    const uint8_t* row = s.data + ry * s.stride;
    int line[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const uint8_t* c = ColorAt<SrcBits>(s, row, xs[i]);
      line[0] += wx[i] * c[0];
      line[1] += wx[i] * c[1];
      line[2] += wx[i] * c[2];
    }
    for (int c = 0; c < 3; ++c) acc[c] += wy[j] * (line[c] >> kCubicLineShift);
  }
  constexpr int kRound = 1 << (kCubicShift - 1);
  Put<DstBits>(d, (acc[0] + kRound) >> kCubicShift, (acc[1] + kRound) >> kCubicShift,
               (acc[2] + kRound) >> kCubicShift);
}

#if VELUMO_WARP_SSE2
// The 16-bit weight pair (a, b) in every 32-bit lane, for _mm_madd_epi16.
inline __m128i WeightPairs(int a, int b) {
  return _mm_set1_epi32(static_cast<int>(static_cast<uint16_t>(a) |
                                         static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

// Two neighbouring pixels from the 8 bytes at p, as 16-bit pairs per
// channel: [R0 R1 G0 G1 B0 B1 x x].
template <uint32_t Bits>
inline __m128i PixelPairs(const uint8_t* p) {
  const __m128i v =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  return _mm_unpacklo_epi16(v, _mm_srli_si128(v, Bits / 8 * 2));
}

template <uint32_t DstBits>
inline void Store(uint8_t* d, __m128i rgb32) {
  const __m128i w = _mm_packs_epi32(rgb32, rgb32);
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
  if constexpr (DstBits == 32) {
    const uint32_t opaque = v | 0xFF000000u;
    std::memcpy(d, &opaque, 4);
  } else {
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v >> 16);
  }
}

// Bilinear of the pixels at r0 and r0 + 1 pixel over those at r1: the same
// sums as the portable code.
template <uint32_t Bits, uint32_t DstBits>
inline void BilinearSimd(const uint8_t* r0, const uint8_t* r1, int fx, int fy, uint8_t* d) {
  const __m128i wx = WeightPairs(kLinearOne - fx, fx);
  const __m128i top = _mm_srai_epi32(_mm_madd_epi16(PixelPairs<Bits>(r0), wx), kLinearRowShift);
  const __m128i bottom =
      _mm_srai_epi32(_mm_madd_epi16(PixelPairs<Bits>(r1), wx), kLinearRowShift);
  const __m128i pairs =
      _mm_unpacklo_epi16(_mm_packs_epi32(top, top), _mm_packs_epi32(bottom, bottom));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs, WeightPairs(kLinearOne - fy, fy)),
                                    _mm_set1_epi32(1 << (kLinearShift - 1)));
  Store<DstBits>(d, _mm_srai_epi32(sum, kLinearShift));
}

// Cubic of the 4 x 4 pixels from p (the top left tap) on.
template <uint32_t Bits, uint32_t DstBits>
inline void CubicSimd(const uint8_t* p, uint64_t stride, const CubicWeights& wx,
                      const CubicWeights& wy, uint8_t* d) {
  constexpr uint32_t kPair = 2 * Bits / 8;
  const __m128i w01 = WeightPairs(wx[0], wx[1]), w23 = WeightPairs(wx[2], wx[3]);
  __m128i line[4];
  for (int j = 0; j < 4; ++j, p += stride) {
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(PixelPairs<Bits>(p), w01),
                                      _mm_madd_epi16(PixelPairs<Bits>(p + kPair), w23));
    line[j] = _mm_srai_epi32(sum, kCubicLineShift);
  }
  const __m128i even = _mm_packs_epi32(line[0], line[2]), odd = _mm_packs_epi32(line[1], line[3]);
  __m128i acc = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(even, odd), WeightPairs(wy[0], wy[1])),
                              _mm_madd_epi16(_mm_unpackhi_epi16(even, odd), WeightPairs(wy[2], wy[3])));
  acc = _mm_add_epi32(acc, _mm_set1_epi32(1 << (kCubicShift - 1)));
  Store<DstBits>(d, _mm_srai_epi32(acc, kCubicShift));
}
#endif

template <uint32_t SrcBits, uint32_t DstBits, int Method, bool Flipped, bool Simd>
void ResampleSpan(const TWarpSourceRows& s, const TWarpSpan& span) {
  constexpr uint32_t kStep = DstBits / 8;
  const double w = s.width, h = s.height;
  uint8_t* d = span.dst;
  for (uint32_t i = 0; i < span.count; ++i, d += kStep) {
    double x = span.sx[i];
    double y = span.sy[i];
    // Written so that NaN fails the test.
    if (!(x >= -kEdgeSlack && x < w && y >= -kEdgeSlack && y < h)) {
      Put<DstBits>(d, s.background);
      continue;
    }
    x = std::max(x, 0.0);
    y = Flipped ? std::max(h - 1.0 - std::max(y, 0.0), 0.0) : std::max(y, 0.0);
#if VELUMO_WARP_SSE2
    if constexpr (Simd && (SrcBits == 24 || SrcBits == 32) && Method != 0) {
      // Whole taps inside, and 8-byte reads that stay inside the rows.
      const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
      const int W = static_cast<int>(s.width), H = static_cast<int>(s.height);
      constexpr int kBytes = SrcBits / 8, kReach = SrcBits == 24 ? 1 : 0;
      if constexpr (Method == 1) {
        if (x0 + 2 + kReach <= W && y0 + 2 <= H) {
          const int fx = static_cast<int>((x - x0) * kLinearOne + 0.5);
          const int fy = static_cast<int>((y - y0) * kLinearOne + 0.5);
          const uint8_t* r0 = s.data + y0 * s.stride + x0 * kBytes;
          BilinearSimd<SrcBits, DstBits>(r0, r0 + s.stride, fx, fy, d);
          continue;
        }
      } else {
        if (x0 >= 1 && x0 + 3 + kReach <= W && y0 >= 1 && y0 + 3 <= H) {
          const auto& table = CubicTable();
          const CubicWeights& wx = table[static_cast<int>((x - x0) * kCubicTableSize + 0.5)];
          const CubicWeights& wy = table[static_cast<int>((y - y0) * kCubicTableSize + 0.5)];
          CubicSimd<SrcBits, DstBits>(s.data + (y0 - 1) * s.stride + (x0 - 1) * kBytes, s.stride,
                                      wx, wy, d);
          continue;
        }
      }
    }
#endif
    if constexpr (Method == 1)
      Bilinear<SrcBits, DstBits>(s, x, y, d);
    else if constexpr (Method == 2)
      Cubic<SrcBits, DstBits>(s, x, y, d);
    else
      Nearest<SrcBits, DstBits>(s, x, y, d);
  }
}

template <uint32_t SrcBits, uint32_t DstBits, bool Flipped, bool Simd>
WarpSpanKernel ForMethod(int method) {
  switch (method) {
    case 1:
      return &ResampleSpan<SrcBits, DstBits, 1, Flipped, Simd>;
    case 2:
      return &ResampleSpan<SrcBits, DstBits, 2, Flipped, Simd>;
    default:
      return &ResampleSpan<SrcBits, DstBits, 0, Flipped, Simd>;
  }
}

template <uint32_t SrcBits, uint32_t DstBits, bool Simd>
WarpSpanKernel ForFrame(int method, bool flipped) {
  return flipped ? ForMethod<SrcBits, DstBits, true, Simd>(method)
                 : ForMethod<SrcBits, DstBits, false, Simd>(method);
}

template <uint32_t DstBits, bool Simd>
WarpSpanKernel ForSource(uint32_t srcBits, int method, bool flipped) {
  switch (srcBits) {
    case 1:
      return ForFrame<1, DstBits, Simd>(method, flipped);
    case 4:
      return ForFrame<4, DstBits, Simd>(method, flipped);
    case 8:
      return ForFrame<8, DstBits, Simd>(method, flipped);
    case 24:
      return ForFrame<24, DstBits, Simd>(method, flipped);
    case 32:
      return ForFrame<32, DstBits, Simd>(method, flipped);
    default:
      return nullptr;
  }
}

template <bool Simd>
WarpSpanKernel Select(uint32_t srcBits, uint32_t dstBits, int method, bool flipped) {
  if (dstBits == 24) return ForSource<24, Simd>(srcBits, method, flipped);
  if (dstBits == 32) return ForSource<32, Simd>(srcBits, method, flipped);
  return nullptr;
}

}  // namespace

WarpSpanKernel SelectWarpKernel(uint32_t srcBits, uint32_t dstBits, int method, bool flipped) {
  return Select<true>(srcBits, dstBits, method, flipped);
}

WarpSpanKernel SelectPortableWarpKernel(uint32_t srcBits, uint32_t dstBits, int method,
                                        bool flipped) {
  return Select<false>(srcBits, dstBits, method, flipped);
}

}  // namespace VelumoLib
