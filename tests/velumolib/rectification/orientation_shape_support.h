#pragma once
// Façade shots of known truth searched from plumb lines as a user marks
// them, and the rectified result measured against the truth: its ratio of
// a pixel's height to width, the angle between its axes, how far its
// verticals lean, and its points' error in millimetres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "orientation_fixture.h"
#include "velumolib/rectification/orientation_search.h"
#include "velumolib/rectification/orientation_upright.h"
#include "velumolib/rectification/photo_focal.h"

namespace VelumoTest {

// The default search parameters, the focal range taken for the shot's frame.
inline VelumoLib::TVelumoMathRectifCalcParms ShotParms(const TSceneParams& shot) {
  auto parms = DefaultSearchParms();
  VelumoLib::TPhotoFrame frame;
  frame.width = shot.width;
  frame.height = shot.height;
  frame.dpiX = frame.dpiY = shot.camera.dpi;
  const double scale = VelumoLib::FrameDiagonal(frame) / VelumoLib::kFullFrameDiagonal;
  for (double* v :
       {&parms.FocalMin, &parms.FocalMax, &parms.FocalSpan, &parms.FocalStep, &parms.FocalPrec})
    *v *= scale;
  return parms;
}

// The search of the record, its clicks `click` photo units off, the answer
// turned the way the photograph was taken.
inline VelumoLib::TVelumoSearchVerdict SearchShot(VelumoLib::TVelumoMathRectifCalcParms& p,
                                                  double click) {
  VelumoLib::TVelumoSearchVerdict verdict;
  verdict.click = click;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, nullptr, nullptr, &verdict), 0u);
  EXPECT_EQ(VelumoLib::VelumoKeepPhotoOrientation(p), 0u);
  return verdict;
}

// A pixel of the shot, in photo units.
inline double ShotPixel(const TSceneParams& shot) {
  return 0.0254 / shot.camera.dpi;
}

// The façade's two side edges, its plinth and its cornice, each end moved
// by `off` pixels in a direction of its own drawn from `random` (0: exact).
inline void AddEdges(CSearchSegments& search, const CSyntheticScene& scene, double offLeast = 0.0,
                     double offMost = 0.0, std::mt19937* random = nullptr) {
  std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi), off(offLeast, offMost);
  auto end = [&](T_POINT2D facade) {
    T_POINT2D px = scene.FacadeToIdealPixel(facade);
    if (random) {
      const double a = turn(*random), d = off(*random);
      px = {px.x + d * std::cos(a), px.y + d * std::sin(a)};
    }
    return PhotoPoint(scene, px);
  };
  const double w = scene.Params().facadeWidth, h = scene.Params().facadeHeight;
  const double kUp = 0.0, kAcross = std::numbers::pi / 2;
  search.Add(end({0, 0}), end({0, h}), kUp);
  search.Add(end({w, 0}), end({w, h}), kUp);
  search.Add(end({0, 0}), end({w, 0}), kAcross);
  search.Add(end({0, h}), end({w, h}), kAcross);
}

// The rectified result measured against the truth.
struct TShapeError {
  double ratio = 0.0;  // a pixel's height over its width, relative, less 1
  double axes = 0.0;   // the angle between the result's axes less 90, degrees
  double lean = 0.0;   // the most an edge leans off upright or level, degrees
  double rmsMm = 0.0;  // the points' error, millimetres, root mean square
};

// The result of cc: scaled as the rectifier scales by known lengths along
// the plinth and the left edge (`lengths`), else by one scale; measured on
// the façade's corners and its windows' corners.
inline TShapeError MeasureShape(const CSyntheticScene& scene,
                                const VelumoLib::TVelumoMathCameraCalibration& cc, bool lengths) {
  constexpr double kDegree = 180.0 / std::numbers::pi;
  const double w = scene.Params().facadeWidth, h = scene.Params().facadeHeight;
  auto rectified = [&](T_POINT2D facade) {
    T_POINT2D r{};
    VelumoLib::VelumoPhoto2Rectified(PhotoPoint(scene, scene.FacadeToIdealPixel(facade)), r, cc);
    return r;
  };
  const T_POINT2D bl = rectified({0, 0}), br = rectified({w, 0}), tr = rectified({w, h}),
                  tl = rectified({0, h});
  // Scales along the plane's x and y: from the two lengths, or the plinth's
  // for both.
  double sx = w / std::hypot(br.x - bl.x, br.y - bl.y), sy = sx;
  if (lengths) {
    // w^2 = sx^2 dx^2 + sy^2 dy^2 along the plinth, h^2 likewise up the edge.
    const double a = (br.x - bl.x) * (br.x - bl.x), b = (br.y - bl.y) * (br.y - bl.y);
    const double c = (tl.x - bl.x) * (tl.x - bl.x), d = (tl.y - bl.y) * (tl.y - bl.y);
    const double det = a * d - b * c;
    sx = std::sqrt((w * w * d - b * h * h) / det);
    sy = std::sqrt((a * h * h - c * w * w) / det);
  }
  auto scaled = [&](T_POINT2D r) { return T_POINT2D{sx * r.x, sy * r.y}; };
  const T_POINT2D p[4] = {scaled(bl), scaled(br), scaled(tr), scaled(tl)};
  auto length = [](T_POINT2D a, T_POINT2D b) { return std::hypot(b.x - a.x, b.y - a.y); };
  TShapeError e;
  const double across = (length(p[0], p[1]) + length(p[3], p[2])) / (2 * w);
  const double up = (length(p[0], p[3]) + length(p[1], p[2])) / (2 * h);
  e.ratio = up / across - 1.0;
  // Plane y grows down the façade: its up is -y.
  auto direction = [](T_POINT2D a, T_POINT2D b) { return std::atan2(b.y - a.y, b.x - a.x); };
  const double horizontal = 0.5 * (direction(p[0], p[1]) + direction(p[3], p[2]));
  const double vertical = 0.5 * (direction(p[0], p[3]) + direction(p[1], p[2]));
  e.axes =
      std::abs(std::remainder(vertical - horizontal, std::numbers::pi) + std::numbers::pi / 2) *
      kDegree;
  e.axes = std::min(e.axes, std::abs(e.axes - 180.0));
  for (const double a : {direction(p[0], p[1]), direction(p[3], p[2])})
    e.lean = std::max(e.lean, std::abs(std::remainder(a, std::numbers::pi)) * kDegree);
  for (const double a : {direction(p[0], p[3]), direction(p[1], p[2])})
    e.lean = std::max(
        e.lean, std::abs(std::remainder(a + std::numbers::pi / 2, std::numbers::pi)) * kDegree);
  // The points against the truth, placed by the translation that fits them
  // (the result's scales are the lengths', or the plinth's).
  std::vector<T_POINT2D> truth, got;
  for (const T_POINT2D c : scene.FacadeCorners()) truth.push_back(c);
  for (const TSceneWindow& win : scene.Windows())
    for (const T_POINT2D c : win.corners) truth.push_back(c);
  T_POINT2D mean{0, 0};
  for (const T_POINT2D t : truth) {
    const T_POINT2D g = scaled(rectified(t));
    got.push_back(g);
    mean.x += (g.x - t.x) / truth.size();
    mean.y += (g.y + t.y) / truth.size();
  }
  double sum = 0.0;
  for (size_t i = 0; i < truth.size(); ++i) {
    const double dx = got[i].x - truth[i].x - mean.x, dy = got[i].y + truth[i].y - mean.y;
    sum += dx * dx + dy * dy;
  }
  e.rmsMm = 1000.0 * std::sqrt(sum / truth.size());
  return e;
}

}  // namespace VelumoTest
