#include "velumolib/rectification/warp_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "velumolib/rectification/cpu_features.h"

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
  const __m128i bottom = _mm_srai_epi32(_mm_madd_epi16(PixelPairs<Bits>(r1), wx), kLinearRowShift);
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
  __m128i acc =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(even, odd), WeightPairs(wy[0], wy[1])),
                    _mm_madd_epi16(_mm_unpackhi_epi16(even, odd), WeightPairs(wy[2], wy[3])));
  acc = _mm_add_epi32(acc, _mm_set1_epi32(1 << (kCubicShift - 1)));
  Store<DstBits>(d, _mm_srai_epi32(acc, kCubicShift));
}
#endif

// One destination pixel from its position in the caller's frame.
template <uint32_t SrcBits, uint32_t DstBits, int Method, bool Flipped, bool Simd>
inline void ResamplePixel(const TWarpSourceRows& s, double x, double y, uint8_t* d) {
  const double w = s.width, h = s.height;
  // Written so that NaN fails the test.
  if (!(x >= -kEdgeSlack && x < w && y >= -kEdgeSlack && y < h)) {
    Put<DstBits>(d, s.background);
    return;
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
        return;
      }
    } else {
      if (x0 >= 1 && x0 + 3 + kReach <= W && y0 >= 1 && y0 + 3 <= H) {
        const auto& table = CubicTable();
        const CubicWeights& wx = table[static_cast<int>((x - x0) * kCubicTableSize + 0.5)];
        const CubicWeights& wy = table[static_cast<int>((y - y0) * kCubicTableSize + 0.5)];
        CubicSimd<SrcBits, DstBits>(s.data + (y0 - 1) * s.stride + (x0 - 1) * kBytes, s.stride, wx,
                                    wy, d);
        return;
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

// Pixels [from, to) of a span, one by one.
template <uint32_t SrcBits, uint32_t DstBits, int Method, bool Flipped, bool Simd>
inline void ResampleRange(const TWarpSourceRows& s, const TWarpSpan& span, uint32_t from,
                          uint32_t to) {
  constexpr uint32_t kStep = DstBits / 8;
  uint8_t* d = span.dst + uint64_t{from} * kStep;
  for (uint32_t i = from; i < to; ++i, d += kStep)
    ResamplePixel<SrcBits, DstBits, Method, Flipped, Simd>(s, span.sx[i], span.sy[i], d);
}

template <uint32_t SrcBits, uint32_t DstBits, int Method, bool Flipped, bool Simd>
void ResampleSpan(const TWarpSourceRows& s, const TWarpSpan& span) {
  ResampleRange<SrcBits, DstBits, Method, Flipped, Simd>(s, span, 0, span.count);
}

#if VELUMO_AVX2_PATHS
// Nearest and bilinear of 24- and 32-bit sources, four positions at a time:
// the range test, the frame and the taps in vectors of doubles, by the very
// operations of ResamplePixel, so the bytes are the same. A group with a
// position outside, or taps at the last column or row, goes pixel by pixel.

// The source frame of four positions; the bit mask of those inside.
template <bool Flipped>
__attribute__((target("avx2"))) inline int FrameFour(const double* px, const double* py, __m256d w,
                                                     __m256d h, __m256d* x, __m256d* y) {
  const __m256d slack = _mm256_set1_pd(-kEdgeSlack), zero = _mm256_setzero_pd();
  const __m256d vx = _mm256_loadu_pd(px), vy = _mm256_loadu_pd(py);
  const __m256d inX =
      _mm256_and_pd(_mm256_cmp_pd(vx, slack, _CMP_GE_OQ), _mm256_cmp_pd(vx, w, _CMP_LT_OQ));
  const __m256d inY =
      _mm256_and_pd(_mm256_cmp_pd(vy, slack, _CMP_GE_OQ), _mm256_cmp_pd(vy, h, _CMP_LT_OQ));
  *x = _mm256_max_pd(vx, zero);
  *y = _mm256_max_pd(vy, zero);
  if constexpr (Flipped)
    *y = _mm256_max_pd(_mm256_sub_pd(_mm256_sub_pd(h, _mm256_set1_pd(1.0)), *y), zero);
  return _mm256_movemask_pd(_mm256_and_pd(inX, inY));
}

// Four 4-byte source pixels (R, G, B, next byte) into 4 destination pixels;
// with `room` (two pixels or more of the span after them), the 24-bit form
// may write 4 bytes past them.
template <uint32_t DstBits>
__attribute__((target("avx2"))) inline void StoreFour(uint8_t* d, __m128i pixels, bool room) {
  if constexpr (DstBits == 32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(pixels, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
  } else {
    const __m128i packed = _mm_shuffle_epi8(
        pixels, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    if (room) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packed);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
      const uint32_t last = static_cast<uint32_t>(_mm_extract_epi32(packed, 2));
      std::memcpy(d + 8, &last, 4);
    }
  }
}

// The 4 bytes at each of eight offsets: scalar loads, which beat the
// gather instruction on the processors at hand.
__attribute__((target("avx2"))) inline __m256i GatherEight(const uint8_t* base, __m256i offset) {
  alignas(32) int at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
  auto word = [&](int k) {
    int v;
    std::memcpy(&v, base + at[k], 4);
    return v;
  };
  const __m128i low = _mm_setr_epi32(word(0), word(1), word(2), word(3));
  const __m128i high = _mm_setr_epi32(word(4), word(5), word(6), word(7));
  return _mm256_set_m128i(high, low);
}

template <uint32_t SrcBits, uint32_t DstBits, bool Flipped>
__attribute__((target("avx2"))) void NearestSpanAvx2(const TWarpSourceRows& s,
                                                     const TWarpSpan& span) {
  constexpr uint32_t kStep = DstBits / 8, kBytes = SrcBits / 8;
  const uint32_t n = span.count;
  uint8_t* d = span.dst;
  uint32_t i = 0;
  // Offsets in 32 bits, and 4-byte reads that end inside the rows.
  const uint64_t bytes = s.stride * s.height;
  if (bytes >= 4 && bytes <= uint64_t{INT32_MAX}) {
    const __m256d w = _mm256_set1_pd(s.width), h = _mm256_set1_pd(s.height);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256i lastX = _mm256_set1_epi32(static_cast<int>(s.width) - 1);
    const __m256i lastY = _mm256_set1_epi32(static_cast<int>(s.height) - 1);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(s.stride));
    const __m256i lastRead = _mm256_set1_epi32(static_cast<int>(bytes - 4));
    for (; i + 8 <= n; i += 8, d += 8 * kStep) {
      __m256d x0, y0, x1, y1;
      const int inside = FrameFour<Flipped>(span.sx + i, span.sy + i, w, h, &x0, &y0) &
                         FrameFour<Flipped>(span.sx + i + 4, span.sy + i + 4, w, h, &x1, &y1);
      if (inside == 15) {
        const __m256i ix =
            _mm256_min_epi32(_mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_add_pd(x1, half)),
                                              _mm256_cvttpd_epi32(_mm256_add_pd(x0, half))),
                             lastX);
        const __m256i iy =
            _mm256_min_epi32(_mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_add_pd(y1, half)),
                                              _mm256_cvttpd_epi32(_mm256_add_pd(y0, half))),
                             lastY);
        const __m256i offset =
            _mm256_add_epi32(_mm256_mullo_epi32(iy, stride),
                             _mm256_mullo_epi32(ix, _mm256_set1_epi32(static_cast<int>(kBytes))));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(offset, lastRead)) == 0) {
          const __m256i pixels = GatherEight(s.data, offset);
          StoreFour<DstBits>(d, _mm256_castsi256_si128(pixels), true);
          StoreFour<DstBits>(d + 4 * kStep, _mm256_extracti128_si256(pixels, 1), i + 10 <= n);
          continue;
        }
      }
      ResampleRange<SrcBits, DstBits, 0, Flipped, true>(s, span, i, i + 8);
    }
  }
  ResampleRange<SrcBits, DstBits, 0, Flipped, true>(s, span, i, n);
}

// Four positions that are not all inside the fast path's bounds: the
// background where all four lie outside the source, else one by one.
template <uint32_t SrcBits, uint32_t DstBits, int Method, bool Flipped>
__attribute__((target("avx2"))) void OutsideOrOneByOne(const TWarpSourceRows& s,
                                                       const TWarpSpan& span, uint32_t i,
                                                       uint8_t* d, __m256d vx, __m256d vy,
                                                       __m256d h) {
  const __m256d slack = _mm256_set1_pd(-kEdgeSlack), w = _mm256_set1_pd(s.width);
  const __m256d inside = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(vx, slack, _CMP_GE_OQ), _mm256_cmp_pd(vx, w, _CMP_LT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(vy, slack, _CMP_GE_OQ), _mm256_cmp_pd(vy, h, _CMP_LT_OQ)));
  if (_mm256_movemask_pd(inside) == 0) {
    for (int k = 0; k < 4; ++k) Put<DstBits>(d + k * (DstBits / 8), s.background);
  } else {
    ResampleRange<SrcBits, DstBits, Method, Flipped, true>(s, span, i, i + 4);
  }
}

// The top and bottom taps of one pixel: 8 bytes of each row.
__attribute__((target("avx2"))) inline __m128i TapRows(const uint8_t* p, uint64_t stride) {
  const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(top), reinterpret_cast<const double*>(p + stride)));
}

// TapRows of the pixel `offset` from `top`, its row's next at `below`.
__attribute__((target("avx2"))) inline __m128i TapsAt(uintptr_t top, uintptr_t below,
                                                      uint64_t offset) {
  const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + offset));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(first), reinterpret_cast<const double*>(below + offset)));
}

// BilinearSimd of the pixel in each half: `taps` TapRows of each, `wx` and
// `wy` each half's weight pair in every 32-bit slot. R, G, B and 0 as 32
// bits. Every step stays within its half: the shuffles across halves are
// slow on some AVX2 processors.
template <uint32_t Bits>
__attribute__((target("avx2"))) inline __m256i BilinearHalves(__m256i taps, __m256i wx,
                                                              __m256i wy) {
  constexpr char b = Bits / 8;
  // The two columns' bytes of each channel of a row as 16-bit pairs.
  const __m256i topPairs = _mm256_setr_epi8(
      0, -1, b, -1, 1, -1, char(b + 1), -1, 2, -1, char(b + 2), -1, -1, -1, -1, -1, 0, -1, b, -1, 1,
      -1, char(b + 1), -1, 2, -1, char(b + 2), -1, -1, -1, -1, -1);
  const __m256i bottomPairs = _mm256_setr_epi8(
      8, -1, char(b + 8), -1, 9, -1, char(b + 9), -1, 10, -1, char(b + 10), -1, -1, -1, -1, -1, 8,
      -1, char(b + 8), -1, 9, -1, char(b + 9), -1, 10, -1, char(b + 10), -1, -1, -1, -1, -1);
  const __m256i top = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(taps, topPairs), wx),
                                        kLinearRowShift);
  const __m256i bottom = _mm256_srai_epi32(
      _mm256_madd_epi16(_mm256_shuffle_epi8(taps, bottomPairs), wx), kLinearRowShift);
  // Each channel's top and bottom sums as a 16-bit pair.
  const __m256i rows =
      _mm256_shuffle_epi8(_mm256_packs_epi32(top, bottom),
                          _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
  const __m256i sum =
      _mm256_add_epi32(_mm256_madd_epi16(rows, wy), _mm256_set1_epi32(1 << (kLinearShift - 1)));
  return _mm256_srai_epi32(sum, kLinearShift);
}

// 2^52: an integer below it plus this is held exactly, as its low bits.
constexpr double kIntegerBits = 4503599627370496.0;
constexpr uint64_t kIntegerBitsPattern = 0x4330000000000000u;

// The weight pairs (1 - f, f) of four positions, f as ResamplePixel rounds
// it, each as the low 32 bits of a 64-bit lane: 2048 - f + 65536 f, an
// integer, is computed in doubles and read from their bits.
__attribute__((target("avx2"))) inline __m256i WeightPairsFour(__m256d v, __m256d whole) {
  const __m256d f = _mm256_round_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(kLinearOne)),
                    _mm256_set1_pd(0.5)),
      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return _mm256_castpd_si256(_mm256_add_pd(_mm256_mul_pd(f, _mm256_set1_pd(65535.0)),
                                           _mm256_set1_pd(kIntegerBits + kLinearOne)));
}

template <uint32_t SrcBits, uint32_t DstBits, bool Flipped>
__attribute__((target("avx2"))) void BilinearSpanAvx2(const TWarpSourceRows& s,
                                                      const TWarpSpan& span) {
  constexpr uint32_t kStep = DstBits / 8, kBytes = SrcBits / 8, kReach = SrcBits == 24 ? 1 : 0;
  const uint32_t n = span.count;
  uint8_t* d = span.dst;
  uint32_t i = 0;
  // Byte offsets below 2^52 are computed exactly in doubles.
  if (s.width >= 2 + kReach && s.height >= 2 && s.stride < (uint64_t{1} << 52) / s.height) {
    const __m256d zero = _mm256_setzero_pd(), slack = _mm256_set1_pd(-kEdgeSlack);
    const __m256d h = _mm256_set1_pd(s.height), top = _mm256_set1_pd(s.height - 1.0);
    // Whole taps inside, and 8-byte reads that stay inside the rows: the
    // first tap's column below width - 1 - reach, its row below height - 1.
    const __m256d xEnd = _mm256_set1_pd(s.width - 1.0 - kReach), yEnd = top;
    const __m256d stride = _mm256_set1_pd(static_cast<double>(s.stride));
    const __m256d bytes = _mm256_set1_pd(kBytes), offsetBits = _mm256_set1_pd(kIntegerBits);
    // Plus an offset's bits, the address of the pixel and of the one below
    // it (unsigned arithmetic wraps).
    const uintptr_t base = reinterpret_cast<uintptr_t>(s.data) - kIntegerBitsPattern;
    const uintptr_t below = base + s.stride;
    // Copies the stores to the destination cannot alias.
    const double *sx = span.sx, *sy = span.sy;
    for (; i + 4 <= n; i += 4, d += 4 * kStep) {
      const __m256d vx = _mm256_loadu_pd(sx + i), vy = _mm256_loadu_pd(sy + i);
      const __m256d x = _mm256_max_pd(vx, zero);
      __m256d y = _mm256_max_pd(vy, zero);
      __m256d fits = _mm256_and_pd(
          _mm256_and_pd(_mm256_cmp_pd(vx, slack, _CMP_GE_OQ), _mm256_cmp_pd(vx, xEnd, _CMP_LT_OQ)),
          _mm256_cmp_pd(vy, slack, _CMP_GE_OQ));
      if constexpr (Flipped) {
        y = _mm256_max_pd(_mm256_sub_pd(top, y), zero);
        fits = _mm256_and_pd(fits, _mm256_and_pd(_mm256_cmp_pd(vy, h, _CMP_LT_OQ),
                                                 _mm256_cmp_pd(y, yEnd, _CMP_LT_OQ)));
      } else {
        fits = _mm256_and_pd(fits, _mm256_cmp_pd(vy, yEnd, _CMP_LT_OQ));
      }
      if (_mm256_movemask_pd(fits) != 15) {
        OutsideOrOneByOne<SrcBits, DstBits, 1, Flipped>(s, span, i, d, vx, vy, h);
        continue;
      }
      const __m256d x0 = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
      const __m256d y0 = _mm256_round_pd(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
      const __m256i wx = WeightPairsFour(x, x0), wy = WeightPairsFour(y, y0);
      alignas(32) uint64_t at[4];
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(at),
          _mm256_castpd_si256(_mm256_add_pd(
              _mm256_add_pd(_mm256_mul_pd(y0, stride), _mm256_mul_pd(x0, bytes)), offsetBits)));
      // Positions 0 and 2 in one register, 1 and 3 in the other: each
      // position's weights come from its own half.
      const __m256i even = BilinearHalves<SrcBits>(
          _mm256_inserti128_si256(_mm256_castsi128_si256(TapsAt(base, below, at[0])),
                                  TapsAt(base, below, at[2]), 1),
          _mm256_shuffle_epi32(wx, 0x00), _mm256_shuffle_epi32(wy, 0x00));
      const __m256i odd = BilinearHalves<SrcBits>(
          _mm256_inserti128_si256(_mm256_castsi128_si256(TapsAt(base, below, at[1])),
                                  TapsAt(base, below, at[3]), 1),
          _mm256_shuffle_epi32(wx, 0xAA), _mm256_shuffle_epi32(wy, 0xAA));
      // Saturated to bytes as Store does: positions 0, 1 | 2, 3 in the halves.
      const __m256i words = _mm256_packs_epi32(even, odd);
      const __m256i packed = _mm256_packus_epi16(words, words);
      StoreFour<DstBits>(
          d,
          _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)),
          i + 6 <= n);
    }
  }
  ResampleRange<SrcBits, DstBits, 1, Flipped, true>(s, span, i, n);
}

template <uint32_t SrcBits, uint32_t DstBits>
WarpSpanKernel Avx2Kernel(int method, bool flipped) {
  if (method == 1)
    return flipped ? &BilinearSpanAvx2<SrcBits, DstBits, true>
                   : &BilinearSpanAvx2<SrcBits, DstBits, false>;
  if (method == 2) return nullptr;
  return flipped ? &NearestSpanAvx2<SrcBits, DstBits, true>
                 : &NearestSpanAvx2<SrcBits, DstBits, false>;
}

// Null where the vector kernels above do not apply.
WarpSpanKernel SelectAvx2(uint32_t srcBits, uint32_t dstBits, int method, bool flipped) {
  if (!CpuHasAvx2() || (dstBits != 24 && dstBits != 32)) return nullptr;
  const bool wide = dstBits == 32;
  if (srcBits == 24)
    return wide ? Avx2Kernel<24, 32>(method, flipped) : Avx2Kernel<24, 24>(method, flipped);
  if (srcBits == 32)
    return wide ? Avx2Kernel<32, 32>(method, flipped) : Avx2Kernel<32, 24>(method, flipped);
  return nullptr;
}

// The kernels above eight positions at a time, for processors with
// AVX-512: nearest, bilinear and cubic of 24- and 32-bit sources, by the
// very operations of ResamplePixel. Bilinear and cubic weigh four pixels
// at once, one in each 128-bit lane, by the sums of BilinearSimd and
// CubicSimd.

// The source frame of eight positions; the bit mask of those inside.
template <bool Flipped>
VELUMO_TARGET_AVX512 inline __mmask8 FrameEight(const double* px, const double* py, __m512d w,
                                                __m512d h, __m512d* x, __m512d* y) {
  const __m512d slack = _mm512_set1_pd(-kEdgeSlack), zero = _mm512_setzero_pd();
  const __m512d vx = _mm512_loadu_pd(px), vy = _mm512_loadu_pd(py);
  const __mmask8 inside =
      _mm512_cmp_pd_mask(vx, slack, _CMP_GE_OQ) & _mm512_cmp_pd_mask(vx, w, _CMP_LT_OQ) &
      _mm512_cmp_pd_mask(vy, slack, _CMP_GE_OQ) & _mm512_cmp_pd_mask(vy, h, _CMP_LT_OQ);
  *x = _mm512_max_pd(vx, zero);
  *y = _mm512_max_pd(vy, zero);
  if constexpr (Flipped)
    *y = _mm512_max_pd(_mm512_sub_pd(_mm512_sub_pd(h, _mm512_set1_pd(1.0)), *y), zero);
  return inside;
}

// Eight 4-byte source pixels (R, G, B, next byte) into 8 destination
// pixels; with `room` (three pixels or more of the span after them), the
// 24-bit form may write 8 bytes past them.
template <uint32_t DstBits>
VELUMO_TARGET_AVX512 inline void StoreEight(uint8_t* d, __m256i pixels, bool room) {
  if constexpr (DstBits == 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(pixels, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  } else {
    const __m256i lanes = _mm256_shuffle_epi8(
        pixels, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i packed =
        _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    if (room)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), packed);
    else
      _mm256_mask_storeu_epi8(d, 0xFFFFFF, packed);
  }
}

// Two results of four pixels each, R, G, B and a spare as 32 bits, one
// pixel a lane, saturated to bytes as Store does: the eight pixels in order.
VELUMO_TARGET_AVX512 inline __m256i PackEight(__m512i first, __m512i last) {
  const __m512i words = _mm512_packs_epi32(first, last);
  const __m512i bytes = _mm512_packus_epi16(words, words);
  return _mm512_castsi512_si256(_mm512_permutexvar_epi32(
      _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 0, 0, 0, 0, 0, 0, 0, 0), bytes));
}

// The 16 bytes at four addresses, one in each lane.
VELUMO_TARGET_AVX512 inline __m512i LoadLanes(__m128i a, __m128i b, __m128i c, __m128i d) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set_m128i(b, a)), _mm256_set_m128i(d, c),
                            1);
}

// Each of the first four 32-bit values (`from` 0) or the last four (4)
// across a lane.
VELUMO_TARGET_AVX512 inline __m512i SpreadFour(__m256i v, int from) {
  const __m512i index = _mm512_add_epi32(
      _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3), _mm512_set1_epi32(from));
  return _mm512_permutexvar_epi32(index, _mm512_castsi256_si512(v));
}

template <uint32_t SrcBits, uint32_t DstBits, bool Flipped>
VELUMO_TARGET_AVX512 void NearestSpanAvx512(const TWarpSourceRows& s, const TWarpSpan& span) {
  constexpr uint32_t kStep = DstBits / 8, kBytes = SrcBits / 8;
  const uint32_t n = span.count;
  uint8_t* d = span.dst;
  uint32_t i = 0;
  // Offsets in 32 bits, and 4-byte reads that end inside the rows.
  const uint64_t bytes = s.stride * s.height;
  if (bytes >= 4 && bytes <= uint64_t{INT32_MAX}) {
    const __m512d w = _mm512_set1_pd(s.width), h = _mm512_set1_pd(s.height);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m256i lastX = _mm256_set1_epi32(static_cast<int>(s.width) - 1);
    const __m256i lastY = _mm256_set1_epi32(static_cast<int>(s.height) - 1);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(s.stride));
    const __m256i lastRead = _mm256_set1_epi32(static_cast<int>(bytes - 4));
    for (; i + 8 <= n; i += 8, d += 8 * kStep) {
      __m512d x, y;
      if (FrameEight<Flipped>(span.sx + i, span.sy + i, w, h, &x, &y) == 0xFF) {
        const __m256i ix = _mm256_min_epi32(_mm512_cvttpd_epi32(_mm512_add_pd(x, half)), lastX);
        const __m256i iy = _mm256_min_epi32(_mm512_cvttpd_epi32(_mm512_add_pd(y, half)), lastY);
        const __m256i offset =
            _mm256_add_epi32(_mm256_mullo_epi32(iy, stride),
                             _mm256_mullo_epi32(ix, _mm256_set1_epi32(static_cast<int>(kBytes))));
        if (_mm256_cmpgt_epi32_mask(offset, lastRead) == 0) {
          StoreEight<DstBits>(d, GatherEight(s.data, offset), i + 11 <= n);
          continue;
        }
      }
      ResampleRange<SrcBits, DstBits, 0, Flipped, true>(s, span, i, i + 8);
    }
  }
  ResampleRange<SrcBits, DstBits, 0, Flipped, true>(s, span, i, n);
}

// BilinearSimd of four pixels, one in each 128-bit lane.
template <uint32_t Bits>
VELUMO_TARGET_AVX512 inline __m512i BilinearFour(__m512i taps, __m512i wx, __m512i wy) {
  constexpr int kNext = Bits / 8 * 2;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i t = _mm512_unpacklo_epi8(taps, zero), b = _mm512_unpackhi_epi8(taps, zero);
  const __m512i top = _mm512_srai_epi32(
      _mm512_madd_epi16(_mm512_unpacklo_epi16(t, _mm512_bsrli_epi128(t, kNext)), wx),
      kLinearRowShift);
  const __m512i bottom = _mm512_srai_epi32(
      _mm512_madd_epi16(_mm512_unpacklo_epi16(b, _mm512_bsrli_epi128(b, kNext)), wx),
      kLinearRowShift);
  const __m512i pairs =
      _mm512_unpacklo_epi16(_mm512_packs_epi32(top, top), _mm512_packs_epi32(bottom, bottom));
  const __m512i sum =
      _mm512_add_epi32(_mm512_madd_epi16(pairs, wy), _mm512_set1_epi32(1 << (kLinearShift - 1)));
  return _mm512_srai_epi32(sum, kLinearShift);
}

// The fractions of eight positions in units of 1 / `one`, as ResamplePixel
// rounds them.
VELUMO_TARGET_AVX512 inline __m256i Fractions(__m512d v, __m256i whole, __m512d one) {
  return _mm512_cvttpd_epi32(_mm512_add_pd(
      _mm512_mul_pd(_mm512_sub_pd(v, _mm512_cvtepi32_pd(whole)), one), _mm512_set1_pd(0.5)));
}

template <uint32_t SrcBits, uint32_t DstBits, bool Flipped>
VELUMO_TARGET_AVX512 void BilinearSpanAvx512(const TWarpSourceRows& s, const TWarpSpan& span) {
  constexpr uint32_t kStep = DstBits / 8, kBytes = SrcBits / 8, kReach = SrcBits == 24 ? 1 : 0;
  const uint32_t n = span.count;
  uint8_t* d = span.dst;
  uint32_t i = 0;
  if (s.width >= 2 + kReach && s.height >= 2 && s.width <= uint32_t{INT32_MAX}) {
    const __m512d w = _mm512_set1_pd(s.width), h = _mm512_set1_pd(s.height);
    const __m512d one = _mm512_set1_pd(kLinearOne);
    // Whole taps inside, and 8-byte reads that stay inside the rows.
    const __m256i lastX = _mm256_set1_epi32(static_cast<int>(s.width - 2 - kReach));
    const __m256i lastY = _mm256_set1_epi32(static_cast<int>(s.height - 2));
    const __m256i whole = _mm256_set1_epi32(kLinearOne);
    for (; i + 8 <= n; i += 8, d += 8 * kStep) {
      __m512d x, y;
      if (FrameEight<Flipped>(span.sx + i, span.sy + i, w, h, &x, &y) == 0xFF) {
        const __m256i x0 = _mm512_cvttpd_epi32(x), y0 = _mm512_cvttpd_epi32(y);
        if ((_mm256_cmpgt_epi32_mask(x0, lastX) | _mm256_cmpgt_epi32_mask(y0, lastY)) == 0) {
          const __m256i fx = Fractions(x, x0, one), fy = Fractions(y, y0, one);
          // (1 - f, f) as 16-bit pairs, one per position.
          const __m256i wx =
              _mm256_or_si256(_mm256_sub_epi32(whole, fx), _mm256_slli_epi32(fx, 16));
          const __m256i wy =
              _mm256_or_si256(_mm256_sub_epi32(whole, fy), _mm256_slli_epi32(fy, 16));
          alignas(32) int ix[8], iy[8];
          _mm256_store_si256(reinterpret_cast<__m256i*>(ix), x0);
          _mm256_store_si256(reinterpret_cast<__m256i*>(iy), y0);
          __m128i taps[8];
          for (int k = 0; k < 8; ++k)
            taps[k] =
                TapRows(s.data + uint64_t(iy[k]) * s.stride + uint64_t(ix[k]) * kBytes, s.stride);
          const __m512i first = BilinearFour<SrcBits>(LoadLanes(taps[0], taps[1], taps[2], taps[3]),
                                                      SpreadFour(wx, 0), SpreadFour(wy, 0));
          const __m512i last = BilinearFour<SrcBits>(LoadLanes(taps[4], taps[5], taps[6], taps[7]),
                                                     SpreadFour(wx, 4), SpreadFour(wy, 4));
          StoreEight<DstBits>(d, PackEight(first, last), i + 11 <= n);
          continue;
        }
      }
      ResampleRange<SrcBits, DstBits, 1, Flipped, true>(s, span, i, i + 8);
    }
  }
  ResampleRange<SrcBits, DstBits, 1, Flipped, true>(s, span, i, n);
}

// CubicSimd of four pixels, one in each lane: `rows` the 16 bytes from
// each pixel's top left tap on, row by row; `wx` and `wy` each lane's
// table entry (the first 8 bytes of the lane).
template <uint32_t Bits>
VELUMO_TARGET_AVX512 inline __m512i CubicFour(const __m512i rows[4], __m512i wx, __m512i wy) {
  constexpr char b = Bits / 8;
  // The taps 0, 1 and 2, 3 as 16-bit pairs per channel: [R R G G B B 0 0].
  const __m512i firstPair = _mm512_broadcast_i32x4(
      _mm_setr_epi8(0, -1, b, -1, 1, -1, char(b + 1), -1, 2, -1, char(b + 2), -1, -1, -1, -1, -1));
  const __m512i lastPair = _mm512_broadcast_i32x4(
      _mm_setr_epi8(char(2 * b), -1, char(3 * b), -1, char(2 * b + 1), -1, char(3 * b + 1), -1,
                    char(2 * b + 2), -1, char(3 * b + 2), -1, -1, -1, -1, -1));
  const __m512i wx01 = _mm512_shuffle_epi32(wx, _MM_PERM_AAAA);
  const __m512i wx23 = _mm512_shuffle_epi32(wx, _MM_PERM_BBBB);
  __m512i line[4];
  for (int j = 0; j < 4; ++j) {
    const __m512i sum =
        _mm512_add_epi32(_mm512_madd_epi16(_mm512_shuffle_epi8(rows[j], firstPair), wx01),
                         _mm512_madd_epi16(_mm512_shuffle_epi8(rows[j], lastPair), wx23));
    line[j] = _mm512_srai_epi32(sum, kCubicLineShift);
  }
  const __m512i even = _mm512_packs_epi32(line[0], line[2]);
  const __m512i odd = _mm512_packs_epi32(line[1], line[3]);
  __m512i acc = _mm512_add_epi32(
      _mm512_madd_epi16(_mm512_unpacklo_epi16(even, odd), _mm512_shuffle_epi32(wy, _MM_PERM_AAAA)),
      _mm512_madd_epi16(_mm512_unpackhi_epi16(even, odd), _mm512_shuffle_epi32(wy, _MM_PERM_BBBB)));
  acc = _mm512_add_epi32(acc, _mm512_set1_epi32(1 << (kCubicShift - 1)));
  return _mm512_srai_epi32(acc, kCubicShift);
}

// The cubic taps of four pixels from p[0..3] on, and their weights.
template <uint32_t Bits>
VELUMO_TARGET_AVX512 inline __m512i CubicOfFour(const uint8_t* const p[4], uint64_t stride,
                                                const CubicWeights* const wx[4],
                                                const CubicWeights* const wy[4]) {
  // No lambdas here: they would not take the function's target.
  __m512i rows[4];
  for (uint64_t j = 0; j < 4; ++j) {
    __m128i at[4];
    for (int k = 0; k < 4; ++k)
      at[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[k] + j * stride));
    rows[j] = LoadLanes(at[0], at[1], at[2], at[3]);
  }
  __m128i x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wx[k]->data()));
    y[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wy[k]->data()));
  }
  return CubicFour<Bits>(rows, LoadLanes(x[0], x[1], x[2], x[3]),
                         LoadLanes(y[0], y[1], y[2], y[3]));
}

template <uint32_t SrcBits, uint32_t DstBits, bool Flipped>
VELUMO_TARGET_AVX512 void CubicSpanAvx512(const TWarpSourceRows& s, const TWarpSpan& span) {
  constexpr uint32_t kStep = DstBits / 8, kBytes = SrcBits / 8;
  // 16-byte reads from the first tap on that stay inside the rows.
  constexpr uint32_t kReach = SrcBits == 24 ? 2 : 0;
  const uint32_t n = span.count;
  uint8_t* d = span.dst;
  uint32_t i = 0;
  if (s.width >= 4 + kReach && s.height >= 4 && s.width <= uint32_t{INT32_MAX}) {
    const auto& table = CubicTable();
    const __m512d w = _mm512_set1_pd(s.width), h = _mm512_set1_pd(s.height);
    const __m512d size = _mm512_set1_pd(kCubicTableSize);
    const __m256i firstX = _mm256_set1_epi32(1), firstY = _mm256_set1_epi32(1);
    const __m256i lastX = _mm256_set1_epi32(static_cast<int>(s.width - 3 - kReach));
    const __m256i lastY = _mm256_set1_epi32(static_cast<int>(s.height - 3));
    for (; i + 8 <= n; i += 8, d += 8 * kStep) {
      __m512d x, y;
      if (FrameEight<Flipped>(span.sx + i, span.sy + i, w, h, &x, &y) == 0xFF) {
        const __m256i x0 = _mm512_cvttpd_epi32(x), y0 = _mm512_cvttpd_epi32(y);
        const __mmask8 beyond =
            _mm256_cmpgt_epi32_mask(firstX, x0) | _mm256_cmpgt_epi32_mask(x0, lastX) |
            _mm256_cmpgt_epi32_mask(firstY, y0) | _mm256_cmpgt_epi32_mask(y0, lastY);
        if (beyond == 0) {
          alignas(32) int ix[8], iy[8], fx[8], fy[8];
          _mm256_store_si256(reinterpret_cast<__m256i*>(ix), x0);
          _mm256_store_si256(reinterpret_cast<__m256i*>(iy), y0);
          _mm256_store_si256(reinterpret_cast<__m256i*>(fx), Fractions(x, x0, size));
          _mm256_store_si256(reinterpret_cast<__m256i*>(fy), Fractions(y, y0, size));
          const uint8_t* p[8];
          const CubicWeights *wx[8], *wy[8];
          for (int k = 0; k < 8; ++k) {
            p[k] = s.data + uint64_t(iy[k] - 1) * s.stride + uint64_t(ix[k] - 1) * kBytes;
            wx[k] = &table[size_t(fx[k])];
            wy[k] = &table[size_t(fy[k])];
          }
          const __m512i first = CubicOfFour<SrcBits>(p, s.stride, wx, wy);
          const __m512i last = CubicOfFour<SrcBits>(p + 4, s.stride, wx + 4, wy + 4);
          StoreEight<DstBits>(d, PackEight(first, last), i + 11 <= n);
          continue;
        }
      }
      ResampleRange<SrcBits, DstBits, 2, Flipped, true>(s, span, i, i + 8);
    }
  }
  ResampleRange<SrcBits, DstBits, 2, Flipped, true>(s, span, i, n);
}

template <uint32_t SrcBits, uint32_t DstBits>
WarpSpanKernel Avx512Kernel(int method, bool flipped) {
  if (method == 1)
    return flipped ? &BilinearSpanAvx512<SrcBits, DstBits, true>
                   : &BilinearSpanAvx512<SrcBits, DstBits, false>;
  if (method == 2)
    return flipped ? &CubicSpanAvx512<SrcBits, DstBits, true>
                   : &CubicSpanAvx512<SrcBits, DstBits, false>;
  return flipped ? &NearestSpanAvx512<SrcBits, DstBits, true>
                 : &NearestSpanAvx512<SrcBits, DstBits, false>;
}

// Null where the vector kernels above do not apply.
WarpSpanKernel SelectAvx512(uint32_t srcBits, uint32_t dstBits, int method, bool flipped) {
  if (!CpuHasAvx512() || (dstBits != 24 && dstBits != 32)) return nullptr;
  const bool wide = dstBits == 32;
  if (srcBits == 24)
    return wide ? Avx512Kernel<24, 32>(method, flipped) : Avx512Kernel<24, 24>(method, flipped);
  if (srcBits == 32)
    return wide ? Avx512Kernel<32, 32>(method, flipped) : Avx512Kernel<32, 24>(method, flipped);
  return nullptr;
}
#endif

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

#if VELUMO_AVX2_PATHS
// What one span kernel is timed on: a 64 x 64 source of 24 or 32 bits and
// four runs of 1,024 positions slanting across it, as a rectification's
// rows do.
class CSpanSample {
 public:
  explicit CSpanSample(uint32_t srcBits) : source_(uint64_t{kSide} * kSide * 4) {
    for (size_t i = 0; i < source_.size(); ++i) source_[i] = static_cast<uint8_t>(i * 37 + i / 7);
    rows_.data = source_.data();
    rows_.stride = uint64_t{kSide} * srcBits / 8;
    rows_.width = kSide;
    rows_.height = kSide;
    rows_.bitsPerPixel = srcBits;
    for (uint32_t run = 0; run < kRuns; ++run) {
      for (uint32_t i = 0; i < kCount; ++i) {
        sx_[run][i] = 0.37 + i * (62.0 / kCount);
        sy_[run][i] = 3.81 + run * 14.0 + i * (9.5 / kCount);
      }
    }
  }

  void Run(WarpSpanKernel kernel) {
    for (uint32_t run = 0; run < kRuns; ++run)
      kernel(rows_, TWarpSpan{out_, sx_[run], sy_[run], kCount});
  }

 private:
  static constexpr uint32_t kSide = 64, kRuns = 4, kCount = 1024;
  std::vector<uint8_t> source_;
  TWarpSourceRows rows_;
  double sx_[kRuns][kCount];
  double sy_[kRuns][kCount];
  uint8_t out_[kCount * 4];
};

// The faster of a kernel's AVX-512 path and the one below it, per source
// and destination form, method and frame.
WarpSpanKernel FasterKernel(WarpSpanKernel wide, WarpSpanKernel narrow, uint32_t srcBits,
                            uint32_t dstBits, int method, bool flipped) {
  static CPathChoice choices[2][2][3][2];
  const int m = method == 1 || method == 2 ? method : 0;
  CPathChoice& choice = choices[srcBits == 32][dstBits == 32][m][flipped];
  const bool useWide = choice.Wide([&](bool w) {
    // Made at the first measurement, under its lock.
    static std::unique_ptr<CSpanSample> samples[2];
    std::unique_ptr<CSpanSample>& sample = samples[srcBits == 32];
    if (!sample) sample = std::make_unique<CSpanSample>(srcBits);
    sample->Run(w ? wide : narrow);
  });
  return useWide ? wide : narrow;
}
#endif

}  // namespace

WarpSpanKernel SelectWarpKernel(uint32_t srcBits, uint32_t dstBits, int method, bool flipped) {
  WarpSpanKernel narrow = Select<true>(srcBits, dstBits, method, flipped);
#if VELUMO_AVX2_PATHS
  if (WarpSpanKernel k = SelectAvx2(srcBits, dstBits, method, flipped)) narrow = k;
  if (WarpSpanKernel wide = SelectAvx512(srcBits, dstBits, method, flipped))
    return FasterKernel(wide, narrow, srcBits, dstBits, method, flipped);
#endif
  return narrow;
}

WarpSpanKernel SelectSse2WarpKernel(uint32_t srcBits, uint32_t dstBits, int method, bool flipped) {
  return Select<true>(srcBits, dstBits, method, flipped);
}

WarpSpanKernel SelectPortableWarpKernel(uint32_t srcBits, uint32_t dstBits, int method,
                                        bool flipped) {
  return Select<false>(srcBits, dstBits, method, flipped);
}

}  // namespace VelumoLib
