#pragma once
// How far a point placed by hand may lie from where the user meant it, in
// photograph pixels: the one click precision the fits and the proportion's
// question weigh marks by.

namespace VelumoLib {

// A click lands within about a third of a screen pixel of its aim.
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

}  // namespace VelumoLib
