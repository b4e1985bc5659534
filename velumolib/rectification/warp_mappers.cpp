/*
 * Works out source positions for the leading pixels of a destination row, several columns per
 * step, for the homography, polynomial and radial maps. The three functions at the end are called
 * by the mappers' own operators: they check the column range, let a lasting path choice pick the
 * eight-column or four-column routine, and return how many positions were written. The mapper's
 * scalar loop goes on from that index, so a count short of the row, or 0, is a normal answer.
 * Vector and scalar code must therefore agree operation for operation, or positions would shift
 * slightly where one hands over to the other.
 */
#include "velumolib/rectification/warp_mappers.h"

#include "velumolib/rectification/cpu_features.h"

namespace VelumoLib {

#if VELUMO_AVX2_PATHS
namespace {

// The rows N columns at a time, by the operations of the scalar loops in
// their order; the file is built without fused multiply-adds, so every
// product is rounded as there.
template <int N>
[[gnu::always_inline]] inline uint32_t HomographyRows(const CHomographyMapper& m, uint32_t y,
                                                      uint32_t x0, uint32_t n, double* sx,
                                                      double* sy) {
  using D = typename TLanes<N>::Doubles;
  const double* h = m.h;
  // Copies the stores cannot alias; whole columns add up exactly.
  const D h0 = Splat<N>(h[0]), h3 = Splat<N>(h[3]), h6 = Splat<N>(h[6]);
  // The terms in y do not change along the row, so they are folded into one constant per
  // coordinate here, grouped as in the scalar operator.
  const D bx = Splat<N>(h[1] * y + h[2]), by = Splat<N>(h[4] * y + h[5]);
  const D bw = Splat<N>(h[7] * y + h[8]), one = Splat<N>(1.0), step = Splat<N>(N);
  D x = ColumnLanes<N>(x0);
  uint32_t i = 0;
  // Only whole groups are done: with n = 10 and N = 4 the loop stops at i = 8 and leaves two
  // columns.
  for (; i + N <= n; i += N, x += step) {
    // One division serves both coordinates. A zero denominator gives infinite or NaN positions,
    // which the kernels paint as background, so no test is needed here.
    const D inv = one / (h6 * x + bw);
    StoreDoubles<N>(sx + i, (h0 * x + bx) * inv);
    StoreDoubles<N>(sy + i, (h3 * x + by) * inv);
  }
  return i;
}

// Terms is 3, 6 or 10, fixed at compile time so that the products of unused orders are not
// computed and the summing loop has a constant length.
template <int N, int Terms>
[[gnu::always_inline]] inline uint32_t PolynomialRows(const CPolynomialMapper& m, uint32_t y,
                                                      uint32_t x0, uint32_t n, double* sx,
                                                      double* sy) {
  using D = typename TLanes<N>::Doubles;
  // Y and its powers hold for the whole row. The cube is multiplied from left to right, as Y * Y *
  // Y is in the scalar operator.
  const double yScalar = y * m.pixelSize.y + m.origin.y;
  const D Y = Splat<N>(yScalar), YY = Splat<N>(yScalar * yScalar);
  const D YYY = Splat<N>(yScalar * yScalar * yScalar);
  // Copies the stores cannot alias; whole columns add up exactly.
  D cx[Terms], cy[Terms];
  for (int k = 0; k < Terms; ++k) {
    cx[k] = Splat<N>(m.cx[k]);
    cy[k] = Splat<N>(m.cy[k]);
  }
  const D size = Splat<N>(m.pixelSize.x), origin = Splat<N>(m.origin.x), step = Splat<N>(N);
  D column = ColumnLanes<N>(x0);
  uint32_t i = 0;
  for (; i + N <= n; i += N, column += step) {
    const D X = column * size + origin;
    // The order of the terms must match that of the coefficients: 1, X, Y, then XX, XY, YY, then
    // the cubic ones. Entries not filled below stay zero and are not read, as the sum stops at
    // Terms.
    D t[10] = {Splat<N>(1.0), X, Y};
    if constexpr (Terms > 3) {
      const D XX = X * X, XY = X * Y;
      t[3] = XX;
      t[4] = XY;
      t[5] = YY;
      if constexpr (Terms > 6) {
        // XX * X rounds like X * X * X, which C++ evaluates from the left. Grouping these products
        // otherwise could change the last bit.
        t[6] = XX * X;
        t[7] = XX * Y;
        t[8] = XY * Y;
        t[9] = YYY;
      }
    }
    D ox = Splat<N>(0.0), oy = Splat<N>(0.0);
    // Adds in ascending k from zero, as the scalar loop does; a different order of addition would
    // round differently.
    for (int k = 0; k < Terms; ++k) {
      ox = ox + cx[k] * t[k];
      oy = oy + cy[k] * t[k];
    }
    StoreDoubles<N>(sx + i, ox);
    StoreDoubles<N>(sy + i, oy);
  }
  return i;
}

// Each row eight columns at a time where the processor has AVX-512, then
// four, or four at a time with AVX2 alone.
__attribute__((target("avx2"))) uint32_t HomographyRowAvx2(const CHomographyMapper& m, uint32_t y,
                                                           uint32_t x0, uint32_t n, double* sx,
                                                           double* sy) {
  return HomographyRows<4>(m, y, x0, n, sx, sy);
}

VELUMO_TARGET_AVX512 uint32_t HomographyRowAvx512(const CHomographyMapper& m, uint32_t y,
                                                  uint32_t x0, uint32_t n, double* sx, double* sy) {
  const uint32_t i = HomographyRows<8>(m, y, x0, n, sx, sy);
  // The four-column routine takes up where the eight-column one stopped, with the column and both
  // outputs moved on by i. For n = 13 the first does 8, the second 4, and 12 is returned, leaving
  // one column to the scalar loop.
  return i + HomographyRows<4>(m, y, x0 + i, n - i, sx + i, sy + i);
}

template <int Terms>
__attribute__((target("avx2"))) uint32_t PolynomialRowAvx2(const CPolynomialMapper& m, uint32_t y,
                                                           uint32_t x0, uint32_t n, double* sx,
                                                           double* sy) {
  return PolynomialRows<4, Terms>(m, y, x0, n, sx, sy);
}

template <int Terms>
VELUMO_TARGET_AVX512 uint32_t PolynomialRowAvx512(const CPolynomialMapper& m, uint32_t y,
                                                  uint32_t x0, uint32_t n, double* sx, double* sy) {
  const uint32_t i = PolynomialRows<8, Terms>(m, y, x0, n, sx, sy);
  // Same hand-over as in HomographyRowAvx512; at most three columns remain for the caller.
  return i + PolynomialRows<4, Terms>(m, y, x0 + i, n - i, sx + i, sy + i);
}

// The radial rows by intrinsics: the compiler's vectors of eight do not
// compare into masks. Columns x .. x + 3 and x .. x + 7 as doubles.
__attribute__((target("avx2"))) inline __m256d Columns(uint32_t x) {
  // The conversion reads signed integers, so a column above INT32_MAX would turn negative. The
  // range check in the Map...RowWide functions keeps such columns out.
  return _mm256_cvtepi32_pd(
      _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)), _mm_setr_epi32(0, 1, 2, 3)));
}

VELUMO_TARGET_AVX512 inline __m512d Columns8(uint32_t x) {
  return _mm512_cvtepi32_pd(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

__attribute__((target("avx2"))) uint32_t RadialRowAvx2(const CRadialMapper& m, uint32_t y,
                                                       uint32_t x0, uint32_t n, double* sx,
                                                       double* sy) {
  // y is converted to double before the subtraction, so rows above the centre give a negative
  // offset and do not wrap.
  const double dyScalar = y - m.centre.y;
  const __m256d dy = _mm256_set1_pd(dyScalar), dy2 = _mm256_set1_pd(dyScalar * dyScalar);
  const __m256d cx = _mm256_set1_pd(m.centre.x), cy = _mm256_set1_pd(m.centre.y);
  const __m256d r1 = _mm256_set1_pd(m.r1), r3 = _mm256_set1_pd(m.r3);
  const __m256d r5 = _mm256_set1_pd(m.r5), r7 = _mm256_set1_pd(m.r7);
  const __m256d zero = _mm256_setzero_pd(), step = _mm256_set1_pd(4.0);
  __m256d column = Columns(x0);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4, column = _mm256_add_pd(column, step)) {
    const __m256d dx = _mm256_sub_pd(column, cx);
    const __m256d r2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), dy2);
    // Horner form on r2, nested exactly as in the scalar operator. With r1 = 1, r3 = 0.01, r5 = r7
    // = 0 and an offset of (3, 4), r2 is 25 and k is 1.25, so the source lies at (3.75, 5) from
    // the centre.
    const __m256d k = _mm256_add_pd(
        r1,
        _mm256_mul_pd(
            r2, _mm256_add_pd(r3, _mm256_mul_pd(r2, _mm256_add_pd(r5, _mm256_mul_pd(r2, r7))))));
    // Ordered comparisons are false for NaN, so a NaN ratio falls back to the centre, just as the
    // scalar if does.
    const __m256d ok =
        _mm256_and_pd(_mm256_cmp_pd(r2, zero, _CMP_GT_OQ), _mm256_cmp_pd(k, zero, _CMP_GT_OQ));
    // The blend takes its second operand where ok is set and the centre elsewhere; both are
    // computed for all four lanes.
    _mm256_storeu_pd(sx + i, _mm256_blendv_pd(cx, _mm256_add_pd(_mm256_mul_pd(dx, k), cx), ok));
    _mm256_storeu_pd(sy + i, _mm256_blendv_pd(cy, _mm256_add_pd(_mm256_mul_pd(dy, k), cy), ok));
  }
  return i;
}

VELUMO_TARGET_AVX512 uint32_t RadialRowAvx512(const CRadialMapper& m, uint32_t y, uint32_t x0,
                                              uint32_t n, double* sx, double* sy) {
  const double dyScalar = y - m.centre.y;
  const __m512d dy = _mm512_set1_pd(dyScalar), dy2 = _mm512_set1_pd(dyScalar * dyScalar);
  const __m512d cx = _mm512_set1_pd(m.centre.x), cy = _mm512_set1_pd(m.centre.y);
  const __m512d r1 = _mm512_set1_pd(m.r1), r3 = _mm512_set1_pd(m.r3);
  const __m512d r5 = _mm512_set1_pd(m.r5), r7 = _mm512_set1_pd(m.r7);
  const __m512d zero = _mm512_setzero_pd(), step = _mm512_set1_pd(8.0);
  __m512d column = Columns8(x0);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8, column = _mm512_add_pd(column, step)) {
    const __m512d dx = _mm512_sub_pd(column, cx);
    const __m512d r2 = _mm512_add_pd(_mm512_mul_pd(dx, dx), dy2);
    const __m512d k = _mm512_add_pd(
        r1,
        _mm512_mul_pd(
            r2, _mm512_add_pd(r3, _mm512_mul_pd(r2, _mm512_add_pd(r5, _mm512_mul_pd(r2, r7))))));
    // Here the comparison yields one bit per lane in place of a full-width mask; the blends below
    // take their last operand where the bit is set.
    const __mmask8 ok =
        _mm512_cmp_pd_mask(r2, zero, _CMP_GT_OQ) & _mm512_cmp_pd_mask(k, zero, _CMP_GT_OQ);
    _mm512_storeu_pd(sx + i, _mm512_mask_blend_pd(ok, cx, _mm512_add_pd(_mm512_mul_pd(dx, k), cx)));
    _mm512_storeu_pd(sy + i, _mm512_mask_blend_pd(ok, cy, _mm512_add_pd(_mm512_mul_pd(dy, k), cy)));
  }
  // Up to seven columns are left; the AVX2 routine does four of them if it can, and its count is
  // added.
  return i + RadialRowAvx2(m, y, x0 + i, n - i, sx + i, sy + i);
}

// A row of 1,024 columns from each mapper, for timing its paths.
constexpr uint32_t kSampleColumns = 1024;

// Runs the row by whichever routine the choice object settles on. The callable handed to it
// computes four rows of kSampleColumns columns from column 0 with the caller's own mapper, by the
// wide or the narrow routine as asked.
template <class Mapper, class Wide, class Narrow>
uint32_t FasterRow(CPathChoice& choice, Wide wide, Narrow narrow, const Mapper& m, uint32_t y,
                   uint32_t x0, uint32_t n, double* sx, double* sy) {
  // Must come before the choice, since both the sample and the real row execute AVX2 instructions.
  // The 0 sends the whole row to the scalar loop.
  if (!CpuHasAvx2()) return 0;
  const bool useWide = choice.Wide([&](bool w) {
    // Sample positions go to scratch arrays, so the caller's sx and sy are left alone.
    static double px[kSampleColumns], py[kSampleColumns];
    for (uint32_t row = 0; row < 4; ++row)
      (w ? wide : narrow)(m, y + row, 0, kSampleColumns, px, py);
  });
  return useWide ? wide(m, y, x0, n, sx, sy) : narrow(m, y, x0, n, sx, sy);
}

}  // namespace
#endif

uint32_t MapHomographyRowWide(const CHomographyMapper& m, uint32_t y, uint32_t x0, uint32_t n,
                              double* sx, double* sy) {
#if VELUMO_AVX2_PATHS
  // Columns beyond 2^31 stay with the scalar loop.
  if (x0 + n <= uint32_t{INT32_MAX}) {
    // Static, so one choice serves all homographies for the life of the process, not one per
    // mapper or row.
    static CPathChoice choice;
    return FasterRow(choice, &HomographyRowAvx512, &HomographyRowAvx2, m, y, x0, n, sx, sy);
  }
#endif
  return 0;
}

uint32_t MapPolynomialRowWide(const CPolynomialMapper& m, uint32_t y, uint32_t x0, uint32_t n,
                              double* sx, double* sy) {
#if VELUMO_AVX2_PATHS
  if (x0 + n <= uint32_t{INT32_MAX}) {
    // One choice per term count, because the work per column differs between 3, 6 and 10 terms and
    // so may the faster path.
    static CPathChoice choices[3];
    switch (m.terms) {
      case 3:
        return FasterRow(choices[0], &PolynomialRowAvx512<3>, &PolynomialRowAvx2<3>, m, y, x0, n,
                         sx, sy);
      case 6:
        return FasterRow(choices[1], &PolynomialRowAvx512<6>, &PolynomialRowAvx2<6>, m, y, x0, n,
                         sx, sy);
      // Ten terms. The mapper's constructor sets terms to 3, 6 or 10 only; order 0 is summed as 3
      // with zero coefficients.
      default:
        return FasterRow(choices[2], &PolynomialRowAvx512<10>, &PolynomialRowAvx2<10>, m, y, x0, n,
                         sx, sy);
    }
  }
#endif
  return 0;
}

uint32_t MapRadialRowWide(const CRadialMapper& m, uint32_t y, uint32_t x0, uint32_t n, double* sx,
                          double* sy) {
#if VELUMO_AVX2_PATHS
  // Same limit as for the homography: Columns and Columns8 convert signed integers.
  if (x0 + n <= uint32_t{INT32_MAX}) {
    static CPathChoice choice;
    return FasterRow(choice, &RadialRowAvx512, &RadialRowAvx2, m, y, x0, n, sx, sy);
  }
#endif
  return 0;
}

}  // namespace VelumoLib
