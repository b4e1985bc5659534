#pragma once
// How far a point placed by hand may lie from where the user meant it: a
// standard deviation of each of its coordinates, in photograph pixels; the
// one click precision the fits and the proportion's question weigh marks
// by.

namespace VelumoLib {

// A click scatters by about a third of a screen pixel in each coordinate
// (the screen's pixels alone scatter it by 0.29 of one).
inline constexpr double kClickShareOfScreenPixel = 1.0 / 3.0;
// Read off a photograph shown larger than 3:1, a point is still no better
// than this.
inline constexpr double kFinestClickPrecision = 0.1;

// The precision of a point placed at `zoom` screen pixels per photograph
// pixel (0.25 for a photograph shown at a quarter); a zoom that is not
// positive gives 0, "not known".
inline double ClickPrecisionAtZoom(double zoom) {
  if (!(zoom > 0)) return 0;
  const double precision = kClickShareOfScreenPixel / zoom;
  return precision < kFinestClickPrecision ? kFinestClickPrecision : precision;
}

// A precision in any unit whose square and fourth power stay ordinary
// numbers: `precision` where it is one, else 0, "not known".
inline constexpr double kLeastWorkablePrecision = 1e-60;
inline constexpr double kMostWorkablePrecision = 1e60;
inline double KnownPrecision(double precision) {
  return precision >= kLeastWorkablePrecision && precision <= kMostWorkablePrecision ? precision
                                                                                     : 0.0;
}

// In the photograph's pixels: finer is no reading, coarser no click.
inline constexpr double kFinestKnownPrecision = 1e-4;
inline constexpr double kCoarsestKnownPrecision = 1e4;

// `precision`, in the photograph's pixels, where a point can have it, else
// 0, "not known".
inline double KnownClickPrecision(double precision) {
  return precision >= kFinestKnownPrecision && precision <= kCoarsestKnownPrecision ? precision
                                                                                    : 0.0;
}

}  // namespace VelumoLib
