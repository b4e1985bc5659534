#pragma once
// The radial polynomial of a lens fit, applied the way the corrector does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "velumolib/rectification/distortion_fit.h"

namespace VelumoTest {

inline double Polynomial(const VelumoLib::TVelumoBPDistCoeffs& c, double r) {
  const double r2 = r * r;
  return r * (c.R1Coeff + r2 * (c.R3Coeff + r2 * (c.R5Coeff + r2 * c.R7Coeff)));
}

// Undistorts a photo point with the fitted model: Newton on the radius.
inline Kartex::T_POINT2D Undistort(const VelumoLib::TVelumoBPDistCoeffs& c,
                                   Kartex::T_POINT2D centre, Kartex::T_POINT2D p) {
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  const double rd = std::hypot(dx, dy);
  if (rd == 0.0) return p;
  double r = rd;
  for (int i = 0; i < 30; ++i) {
    const double h = 1e-3;
    const double slope = (Polynomial(c, r + h) - Polynomial(c, r - h)) / (2 * h);
    r -= (Polynomial(c, r) - rd) / slope;
  }
  return {centre.x + dx * r / rd, centre.y + dy * r / rd};
}

// Distance of p from the line through a and b.
inline double LineDistance(Kartex::T_POINT2D a, Kartex::T_POINT2D b, Kartex::T_POINT2D p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::hypot(dx, dy);
}

// How far the line from a to b, taken through `lens` (anything with
// Distort) and corrected by the fit (none: as the photograph shows it),
// leaves the chord of its ends, over 31 points between them.
template <class Lens>
double FittedLineBow(const Lens& lens, const VelumoLib::TVelumoBPDistMathCalcParms* fit,
                     Kartex::T_POINT2D a, Kartex::T_POINT2D b) {
  auto point = [&](double t) {
    const Kartex::T_POINT2D shown = lens.Distort({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    if (!fit) return shown;
    const Kartex::T_POINT2D c{fit->Center.x + fit->Coeffs.CenterShift.x,
                              fit->Center.y + fit->Coeffs.CenterShift.y};
    return Undistort(fit->Coeffs, c, shown);
  };
  double most = 0.0;
  for (int i = 1; i < 32; ++i)
    most = std::max(most, LineDistance(point(0), point(1), point(i / 32.0)));
  return most;
}

// Each edge's ends and middle through `lens` (anything with Distort), each
// coordinate then moved by a normal scatter of `sigma` pixels drawn from
// `seed`, in that order.
template <class Lens>
std::vector<VelumoLib::TVelumoBPDistMarker> ScatteredMarkers(
    const Lens& lens, const std::vector<std::pair<Kartex::T_POINT2D, Kartex::T_POINT2D>>& edges,
    double sigma, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> off(0.0, sigma);
  std::vector<VelumoLib::TVelumoBPDistMarker> markers;
  for (const auto& [a, b] : edges) {
    const Kartex::T_POINT2D middle{a.x + (b.x - a.x) * 0.5, a.y + (b.y - a.y) * 0.5};
    Kartex::T_POINT2D p[3] = {lens.Distort(a), lens.Distort(b), lens.Distort(middle)};
    for (Kartex::T_POINT2D& q : p) q = {q.x + off(random), q.y + off(random)};
    markers.push_back({sizeof(VelumoLib::TVelumoBPDistMarker), p[0], p[1], p[2]});
  }
  return markers;
}

// The grid drawn on a façade photographed `width` x `height`: lines every
// eighth of the height, a sixteenth in from the borders, across and up.
inline std::vector<std::pair<Kartex::T_POINT2D, Kartex::T_POINT2D>> GridLines(double width,
                                                                              double height) {
  const double m = height / 16, step = height / 8;
  std::vector<std::pair<Kartex::T_POINT2D, Kartex::T_POINT2D>> lines;
  for (double y = m; y <= height - m + 1e-9; y += step) lines.push_back({{m, y}, {width - m, y}});
  for (double x = m; x <= width - m + 1e-9; x += step) lines.push_back({{x, m}, {x, height - m}});
  return lines;
}

// The fit as the program asks for it of a `width` x `height` photograph:
// the centre starts in the middle and moves where the markers show it;
// the clicks' `precision` given (0: not known).
inline unsigned FitAsTheProgram(double width, double height,
                                std::vector<VelumoLib::TVelumoBPDistMarker>& markers,
                                VelumoLib::TVelumoBPDistMathCalcParms& parms,
                                VelumoLib::TBPDistVerdict& verdict, double precision = 0.0) {
  std::vector<VelumoLib::TVelumoBPDistMarker*> pointers;
  for (auto& m : markers) pointers.push_back(&m);
  parms = {};
  parms.Size = sizeof parms;
  parms.ImageWidth = width;
  parms.ImageHeight = height;
  parms.Center = {width / 2, height / 2};
  parms.MarkerCount = uint32_t(pointers.size());
  parms.Markers = pointers.data();
  parms.Flags = VelumoLib::kBPDistFlagEstimateCenter;
  parms.ClickPrecision = precision;
  const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(parms, &verdict);
  parms.Markers = nullptr;
  return code;
}

}  // namespace VelumoTest
