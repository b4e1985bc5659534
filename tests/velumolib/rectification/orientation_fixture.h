#pragma once
// Segments for the orientation search taken from a synthetic scene, with the
// record pointing at them (shared by the tests and the benchmark).
#include <numbers>
#include <vector>

#include "platform/varix/angles.h"
#include "synthetic_scene.h"
#include "velumolib/rectification/orientation_search.h"

namespace VelumoTest {

// The project's default search parameters.
inline VelumoLib::TVelumoMathRectifCalcParms DefaultSearchParms() {
  constexpr double kDegree = std::numbers::pi / 180.0;
  VelumoLib::TVelumoMathRectifCalcParms p{};
  p.Size = sizeof p;
  p.FocalMin = 0.001;
  p.FocalMax = 1.5;
  p.FocalSpan = 1.499;
  p.FocalStep = 0.1;
  p.FocalPrec = 0.00001;
  p.AnglePrec = 0.00001;
  p.AngleStep = 10.0 * kDegree;
  p.OmegaRange = p.FiRange = p.KappaRange = 60.0 * kDegree;
  p.RangeFactor = 1.4;
  p.StepDivisor = 1.5;
  p.CC.Size = sizeof p.CC;
  return p;
}

class CSearchSegments {
 public:
  explicit CSearchSegments(
      const VelumoLib::TVelumoMathRectifCalcParms& parms = DefaultSearchParms())
      : parms_(parms) {}

  void Add(T_POINT2D start, T_POINT2D end, double refAngle, double weight = 1.0) {
    VelumoLib::TVelumoMathCadente c{};
    c.Size = sizeof c;
    c.PhotoStart = start;
    c.PhotoEnd = end;
    c.RefAngle = refAngle;
    c.Weight = weight;
    segments_.push_back(c);
  }

  // The record, with the pointer array rebuilt over the current segments.
  VelumoLib::TVelumoMathRectifCalcParms& Parms() {
    pointers_.clear();
    for (auto& s : segments_) pointers_.push_back(&s);
    parms_.CadentiCount = static_cast<uint32_t>(pointers_.size());
    parms_.Cadenti = pointers_.data();
    return parms_;
  }

  std::vector<VelumoLib::TVelumoMathCadente>& Segments() { return segments_; }

 private:
  VelumoLib::TVelumoMathRectifCalcParms parms_;
  std::vector<VelumoLib::TVelumoMathCadente> segments_;
  std::vector<VelumoLib::TVelumoMathCadente*> pointers_;
};

// Photo coordinates of an undistorted pixel, metres from the optical axis.
inline T_POINT2D PhotoPoint(const CSyntheticScene& scene, T_POINT2D pixel) {
  const double k = 0.0254 / scene.Params().camera.dpi;
  return {(pixel.x - scene.OpticalAxis().x) * k, (pixel.y - scene.OpticalAxis().y) * k};
}

inline void AddPlumbLines(CSearchSegments& search, const CSyntheticScene& scene) {
  for (const auto& l : scene.PlumbLines())
    search.Add(PhotoPoint(scene, l.idealStart), PhotoPoint(scene, l.idealEnd), l.refAngle);
}

// Every pair of the points. The rectified plane's y grows down the
// photograph, the façade's up: the reference azimuth is taken with the
// façade mirrored to match.
inline void AddControlPointPairs(CSearchSegments& search, const CSyntheticScene& scene,
                                 const std::vector<TSceneControlPoint>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      const T_POINT2D a{points[i].facade.x, -points[i].facade.y};
      const T_POINT2D b{points[j].facade.x, -points[j].facade.y};
      search.Add(PhotoPoint(scene, points[i].idealPixel), PhotoPoint(scene, points[j].idealPixel),
                 Varix::aeCalcAzimut(a, b));
    }
  }
}

}  // namespace VelumoTest
