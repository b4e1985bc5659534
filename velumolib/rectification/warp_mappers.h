#pragma once
// Maps from a run of destination pixels of one row to source positions,
// for CWarpPass::Run. Each is evaluated inline, without a call per pixel.
#include <cstdint>
#include <limits>

#include "velumolib/rectification/grid_frame.h"
#include "velumolib/rectification/polynomial_georef.h"

namespace VelumoLib {

struct CHomographyMapper;
struct CPolynomialMapper;
struct CRadialMapper;

// The leading pixels of a row, eight or four at a time by the very
// operations of the mappers below, where the processor has AVX-512 or AVX2;
// answers how many were done (0 without either). The rest of the row is left
// to the caller.
uint32_t MapHomographyRowWide(const CHomographyMapper& m, uint32_t y, uint32_t x0, uint32_t n,
                              double* sx, double* sy);
uint32_t MapPolynomialRowWide(const CPolynomialMapper& m, uint32_t y, uint32_t x0, uint32_t n,
                              double* sx, double* sy);
uint32_t MapRadialRowWide(const CRadialMapper& m, uint32_t y, uint32_t x0, uint32_t n, double* sx,
                          double* sy);

// A 3 x 3 map (row-major) of (x, y, 1): numerators and denominator are
// linear along the row.
struct CHomographyMapper {
  static constexpr bool kThreadSafe = true;
  double h[9];

  void operator()(uint32_t y, uint32_t x0, uint32_t n, double* sx, double* sy) const {
    const double bx = h[1] * y + h[2], by = h[4] * y + h[5], bw = h[7] * y + h[8];
    for (uint32_t i = MapHomographyRowWide(*this, y, x0, n, sx, sy); i < n; ++i) {
      const double x = static_cast<double>(x0 + i);
      const double inv = 1.0 / (h[6] * x + bw);
      sx[i] = (h[0] * x + bx) * inv;
      sy[i] = (h[3] * x + by) * inv;
    }
  }
};

// Destination pixel -> plane (origin + pixel * size) -> source by the
// inverse polynomials of control-point equations (order 1 to 3).
struct CPolynomialMapper {
  static constexpr bool kThreadSafe = true;
  T_POINT2D origin;
  T_POINT2D pixelSize;
  double cx[10];  // zero beyond the order's terms
  double cy[10];
  int terms;  // summed: 3, 6 or 10 by the order

  CPolynomialMapper(const RM_RectifyEqCoeffs& c, T_POINT2D planeOrigin, T_POINT2D size)
      : origin(planeOrigin), pixelSize(size) {
    const int used = c.Order == 0 ? 1 : c.Order == 1 ? 3 : c.Order == 2 ? 6 : 10;
    terms = used < 3 ? 3 : used;
    for (int i = 0; i < 10; ++i) {
      cx[i] = i < used ? c.InvX[i] : 0.0;
      cy[i] = i < used ? c.InvY[i] : 0.0;
    }
  }

  void operator()(uint32_t y, uint32_t x0, uint32_t n, double* sx, double* sy) const {
    const double Y = y * pixelSize.y + origin.y;
    for (uint32_t i = MapPolynomialRowWide(*this, y, x0, n, sx, sy); i < n; ++i) {
      const double X = (x0 + i) * pixelSize.x + origin.x;
      const double t[10] = {1.0,   X,         Y,         X * X,     X * Y,
                            Y * Y, X * X * X, X * X * Y, X * Y * Y, Y * Y * Y};
      double ox = 0.0, oy = 0.0;
      for (int k = 0; k < terms; ++k) {
        ox += cx[k] * t[k];
        oy += cy[k] * t[k];
      }
      sx[i] = ox;
      sy[i] = oy;
    }
  }
};

// Radial distortion about a centre: the pixel at radius r samples the
// source along the same ray at r1 r + r3 r^3 + r5 r^5 + r7 r^7, in Horner
// form on r^2 (no root is needed: the ratio to r is a polynomial in r^2).
// The centre itself, and radii whose image is not positive, sample the
// centre.
struct CRadialMapper {
  static constexpr bool kThreadSafe = true;
  T_POINT2D centre;
  double r1, r3, r5, r7;

  void operator()(uint32_t y, uint32_t x0, uint32_t n, double* sx, double* sy) const {
    const double dy = y - centre.y;
    const double dy2 = dy * dy;
    for (uint32_t i = MapRadialRowWide(*this, y, x0, n, sx, sy); i < n; ++i) {
      const double dx = static_cast<double>(x0 + i) - centre.x;
      const double r2 = dx * dx + dy2;
      const double k = r1 + r2 * (r3 + r2 * (r5 + r2 * r7));
      if (r2 > 0.0 && k > 0.0) {
        sx[i] = dx * k + centre.x;
        sy[i] = dy * k + centre.y;
      } else {
        sx[i] = centre.x;
        sy[i] = centre.y;
      }
    }
  }
};

// Any grid, one call per pixel: for grids of other makes. A failed
// mapping gives a position outside every image.
struct CGridMapper {
  static constexpr bool kThreadSafe = false;  // a grid of another make may keep state
  IVelumoRectificationGridFrame* grid;

  void operator()(uint32_t y, uint32_t x0, uint32_t n, double* sx, double* sy) const {
    for (uint32_t i = 0; i < n; ++i) {
      const T_POINT2D d{static_cast<double>(x0 + i), static_cast<double>(y)};
      T_POINT2D s{std::numeric_limits<double>::quiet_NaN(), 0.0};
      if (grid->CalcDst2Src(&d, &s) != 0) s.x = std::numeric_limits<double>::quiet_NaN();
      sx[i] = s.x;
      sy[i] = s.y;
    }
  }
};

}  // namespace VelumoLib
