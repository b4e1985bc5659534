#include "velumolib/rectification/warp_mappers.h"

#include "velumolib/rectification/cpu_features.h"

namespace VelumoLib {

#if VELUMO_AVX2_PATHS
namespace {

// Columns x0 + i .. x0 + i + 3 as doubles.
__attribute__((target("avx2"))) inline __m256d Columns(uint32_t x0, uint32_t i) {
  return _mm256_cvtepi32_pd(
      _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x0 + i)), _mm_setr_epi32(0, 1, 2, 3)));
}

// No fused multiply-add: the target enables none, so every product is
// rounded as in the scalar loops.
__attribute__((target("avx2"))) uint32_t HomographyRowAvx2(const CHomographyMapper& m, uint32_t y,
                                                           uint32_t x0, uint32_t n, double* sx,
                                                           double* sy) {
  const double* h = m.h;
  const __m256d bx = _mm256_set1_pd(h[1] * y + h[2]), by = _mm256_set1_pd(h[4] * y + h[5]);
  const __m256d bw = _mm256_set1_pd(h[7] * y + h[8]);
  const __m256d h0 = _mm256_set1_pd(h[0]), h3 = _mm256_set1_pd(h[3]), h6 = _mm256_set1_pd(h[6]);
  const __m256d one = _mm256_set1_pd(1.0);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = Columns(x0, i);
    const __m256d inv = _mm256_div_pd(one, _mm256_add_pd(_mm256_mul_pd(h6, x), bw));
    _mm256_storeu_pd(sx + i, _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(h0, x), bx), inv));
    _mm256_storeu_pd(sy + i, _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(h3, x), by), inv));
  }
  return i;
}

template <int Terms>
__attribute__((target("avx2"))) uint32_t PolynomialRowAvx2(const CPolynomialMapper& m, uint32_t y,
                                                           uint32_t x0, uint32_t n, double* sx,
                                                           double* sy) {
  const double yScalar = y * m.pixelSize.y + m.origin.y;
  const __m256d Y = _mm256_set1_pd(yScalar), YY = _mm256_set1_pd(yScalar * yScalar);
  const __m256d YYY = _mm256_set1_pd(yScalar * yScalar * yScalar);
  const __m256d size = _mm256_set1_pd(m.pixelSize.x), origin = _mm256_set1_pd(m.origin.x);
  __m256d cx[Terms], cy[Terms];
  for (int k = 0; k < Terms; ++k) {
    cx[k] = _mm256_set1_pd(m.cx[k]);
    cy[k] = _mm256_set1_pd(m.cy[k]);
  }
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d X = _mm256_add_pd(_mm256_mul_pd(Columns(x0, i), size), origin);
    __m256d t[10] = {_mm256_set1_pd(1.0), X, Y};
    if constexpr (Terms > 3) {
      const __m256d XX = _mm256_mul_pd(X, X), XY = _mm256_mul_pd(X, Y);
      t[3] = XX;
      t[4] = XY;
      t[5] = YY;
      if constexpr (Terms > 6) {
        t[6] = _mm256_mul_pd(XX, X);
        t[7] = _mm256_mul_pd(XX, Y);
        t[8] = _mm256_mul_pd(XY, Y);
        t[9] = YYY;
      }
    }
    __m256d ox = _mm256_setzero_pd(), oy = _mm256_setzero_pd();
    for (int k = 0; k < Terms; ++k) {
      ox = _mm256_add_pd(ox, _mm256_mul_pd(cx[k], t[k]));
      oy = _mm256_add_pd(oy, _mm256_mul_pd(cy[k], t[k]));
    }
    _mm256_storeu_pd(sx + i, ox);
    _mm256_storeu_pd(sy + i, oy);
  }
  return i;
}

__attribute__((target("avx2"))) uint32_t RadialRowAvx2(const CRadialMapper& m, uint32_t y,
                                                       uint32_t x0, uint32_t n, double* sx,
                                                       double* sy) {
  const double dyScalar = y - m.centre.y;
  const __m256d dy = _mm256_set1_pd(dyScalar), dy2 = _mm256_set1_pd(dyScalar * dyScalar);
  const __m256d cx = _mm256_set1_pd(m.centre.x), cy = _mm256_set1_pd(m.centre.y);
  const __m256d r1 = _mm256_set1_pd(m.r1), r3 = _mm256_set1_pd(m.r3);
  const __m256d r5 = _mm256_set1_pd(m.r5), r7 = _mm256_set1_pd(m.r7);
  const __m256d zero = _mm256_setzero_pd();
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d dx = _mm256_sub_pd(Columns(x0, i), cx);
    const __m256d r2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), dy2);
    const __m256d k = _mm256_add_pd(
        r1,
        _mm256_mul_pd(
            r2, _mm256_add_pd(r3, _mm256_mul_pd(r2, _mm256_add_pd(r5, _mm256_mul_pd(r2, r7))))));
    const __m256d ok =
        _mm256_and_pd(_mm256_cmp_pd(r2, zero, _CMP_GT_OQ), _mm256_cmp_pd(k, zero, _CMP_GT_OQ));
    _mm256_storeu_pd(sx + i, _mm256_blendv_pd(cx, _mm256_add_pd(_mm256_mul_pd(dx, k), cx), ok));
    _mm256_storeu_pd(sy + i, _mm256_blendv_pd(cy, _mm256_add_pd(_mm256_mul_pd(dy, k), cy), ok));
  }
  return i;
}

// The same rows eight columns at a time, for processors with AVX-512.
VELUMO_TARGET_AVX512 inline __m512d Columns8(uint32_t x0, uint32_t i) {
  return _mm512_cvtepi32_pd(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x0 + i)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

VELUMO_TARGET_AVX512 uint32_t HomographyRowAvx512(const CHomographyMapper& m, uint32_t y,
                                                  uint32_t x0, uint32_t n, double* sx, double* sy) {
  const double* h = m.h;
  const __m512d bx = _mm512_set1_pd(h[1] * y + h[2]), by = _mm512_set1_pd(h[4] * y + h[5]);
  const __m512d bw = _mm512_set1_pd(h[7] * y + h[8]);
  const __m512d h0 = _mm512_set1_pd(h[0]), h3 = _mm512_set1_pd(h[3]), h6 = _mm512_set1_pd(h[6]);
  const __m512d one = _mm512_set1_pd(1.0);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d x = Columns8(x0, i);
    const __m512d inv = _mm512_div_pd(one, _mm512_add_pd(_mm512_mul_pd(h6, x), bw));
    _mm512_storeu_pd(sx + i, _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(h0, x), bx), inv));
    _mm512_storeu_pd(sy + i, _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(h3, x), by), inv));
  }
  return i + HomographyRowAvx2(m, y, x0 + i, n - i, sx + i, sy + i);
}

template <int Terms>
VELUMO_TARGET_AVX512 uint32_t PolynomialRowAvx512(const CPolynomialMapper& m, uint32_t y,
                                                  uint32_t x0, uint32_t n, double* sx, double* sy) {
  const double yScalar = y * m.pixelSize.y + m.origin.y;
  const __m512d Y = _mm512_set1_pd(yScalar), YY = _mm512_set1_pd(yScalar * yScalar);
  const __m512d YYY = _mm512_set1_pd(yScalar * yScalar * yScalar);
  const __m512d size = _mm512_set1_pd(m.pixelSize.x), origin = _mm512_set1_pd(m.origin.x);
  __m512d cx[Terms], cy[Terms];
  for (int k = 0; k < Terms; ++k) {
    cx[k] = _mm512_set1_pd(m.cx[k]);
    cy[k] = _mm512_set1_pd(m.cy[k]);
  }
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d X = _mm512_add_pd(_mm512_mul_pd(Columns8(x0, i), size), origin);
    __m512d t[10] = {_mm512_set1_pd(1.0), X, Y};
    if constexpr (Terms > 3) {
      const __m512d XX = _mm512_mul_pd(X, X), XY = _mm512_mul_pd(X, Y);
      t[3] = XX;
      t[4] = XY;
      t[5] = YY;
      if constexpr (Terms > 6) {
        t[6] = _mm512_mul_pd(XX, X);
        t[7] = _mm512_mul_pd(XX, Y);
        t[8] = _mm512_mul_pd(XY, Y);
        t[9] = YYY;
      }
    }
    __m512d ox = _mm512_setzero_pd(), oy = _mm512_setzero_pd();
    for (int k = 0; k < Terms; ++k) {
      ox = _mm512_add_pd(ox, _mm512_mul_pd(cx[k], t[k]));
      oy = _mm512_add_pd(oy, _mm512_mul_pd(cy[k], t[k]));
    }
    _mm512_storeu_pd(sx + i, ox);
    _mm512_storeu_pd(sy + i, oy);
  }
  return i + PolynomialRowAvx2<Terms>(m, y, x0 + i, n - i, sx + i, sy + i);
}

VELUMO_TARGET_AVX512 uint32_t RadialRowAvx512(const CRadialMapper& m, uint32_t y, uint32_t x0,
                                              uint32_t n, double* sx, double* sy) {
  const double dyScalar = y - m.centre.y;
  const __m512d dy = _mm512_set1_pd(dyScalar), dy2 = _mm512_set1_pd(dyScalar * dyScalar);
  const __m512d cx = _mm512_set1_pd(m.centre.x), cy = _mm512_set1_pd(m.centre.y);
  const __m512d r1 = _mm512_set1_pd(m.r1), r3 = _mm512_set1_pd(m.r3);
  const __m512d r5 = _mm512_set1_pd(m.r5), r7 = _mm512_set1_pd(m.r7);
  const __m512d zero = _mm512_setzero_pd();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d dx = _mm512_sub_pd(Columns8(x0, i), cx);
    const __m512d r2 = _mm512_add_pd(_mm512_mul_pd(dx, dx), dy2);
    const __m512d k = _mm512_add_pd(
        r1,
        _mm512_mul_pd(
            r2, _mm512_add_pd(r3, _mm512_mul_pd(r2, _mm512_add_pd(r5, _mm512_mul_pd(r2, r7))))));
    const __mmask8 ok =
        _mm512_cmp_pd_mask(r2, zero, _CMP_GT_OQ) & _mm512_cmp_pd_mask(k, zero, _CMP_GT_OQ);
    _mm512_storeu_pd(sx + i, _mm512_mask_blend_pd(ok, cx, _mm512_add_pd(_mm512_mul_pd(dx, k), cx)));
    _mm512_storeu_pd(sy + i, _mm512_mask_blend_pd(ok, cy, _mm512_add_pd(_mm512_mul_pd(dy, k), cy)));
  }
  return i + RadialRowAvx2(m, y, x0 + i, n - i, sx + i, sy + i);
}

}  // namespace
#endif

uint32_t MapHomographyRowWide(const CHomographyMapper& m, uint32_t y, uint32_t x0, uint32_t n,
                              double* sx, double* sy) {
#if VELUMO_AVX2_PATHS
  // Columns beyond 2^31 stay with the scalar loop.
  if (x0 + n <= uint32_t{INT32_MAX}) {
    if (CpuHasAvx512()) return HomographyRowAvx512(m, y, x0, n, sx, sy);
    if (CpuHasAvx2()) return HomographyRowAvx2(m, y, x0, n, sx, sy);
  }
#endif
  return 0;
}

uint32_t MapPolynomialRowWide(const CPolynomialMapper& m, uint32_t y, uint32_t x0, uint32_t n,
                              double* sx, double* sy) {
#if VELUMO_AVX2_PATHS
  if (x0 + n <= uint32_t{INT32_MAX} && CpuHasAvx512()) {
    if (m.terms == 3) return PolynomialRowAvx512<3>(m, y, x0, n, sx, sy);
    if (m.terms == 6) return PolynomialRowAvx512<6>(m, y, x0, n, sx, sy);
    return PolynomialRowAvx512<10>(m, y, x0, n, sx, sy);
  }
  if (CpuHasAvx2() && x0 + n <= uint32_t{INT32_MAX}) {
    if (m.terms == 3) return PolynomialRowAvx2<3>(m, y, x0, n, sx, sy);
    if (m.terms == 6) return PolynomialRowAvx2<6>(m, y, x0, n, sx, sy);
    return PolynomialRowAvx2<10>(m, y, x0, n, sx, sy);
  }
#endif
  return 0;
}

uint32_t MapRadialRowWide(const CRadialMapper& m, uint32_t y, uint32_t x0, uint32_t n, double* sx,
                          double* sy) {
#if VELUMO_AVX2_PATHS
  if (x0 + n <= uint32_t{INT32_MAX}) {
    if (CpuHasAvx512()) return RadialRowAvx512(m, y, x0, n, sx, sy);
    if (CpuHasAvx2()) return RadialRowAvx2(m, y, x0, n, sx, sy);
  }
#endif
  return 0;
}

}  // namespace VelumoLib
