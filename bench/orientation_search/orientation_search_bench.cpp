// The grid search evaluates tens of thousands of orientations per photograph,
// each one matrix and two point transforms and an azimuth per segment.
#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

#include "platform/varix/angles.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumolib/rectification/orientation_search.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoMathCadente;
using VelumoLib::TVelumoMathRectifCalcParms;

// The project's default search parameters over a set of segments.
class CSegments {
 public:
  CSegments() {
    parms_.Size = sizeof parms_;
    parms_.FocalMin = 0.001;
    parms_.FocalMax = 1.5;
    parms_.FocalStep = 0.1;
    parms_.FocalPrec = parms_.AnglePrec = 0.00001;
    parms_.AngleStep = 10.0 * std::numbers::pi / 180.0;
    parms_.OmegaRange = parms_.FiRange = parms_.KappaRange = std::numbers::pi / 3;
    parms_.RangeFactor = 1.4;
    parms_.StepDivisor = 1.5;
    parms_.CC.Size = sizeof parms_.CC;
  }

  void Add(T_POINT2D a, T_POINT2D b, double ref) {
    TVelumoMathCadente c{};
    c.Size = sizeof c;
    c.PhotoStart = a;
    c.PhotoEnd = b;
    c.RefAngle = ref;
    c.Weight = 1.0;
    segments_.push_back(c);
  }

  TVelumoMathRectifCalcParms& Parms() {
    pointers_.clear();
    for (auto& s : segments_) pointers_.push_back(&s);
    parms_.CadentiCount = static_cast<uint32_t>(pointers_.size());
    parms_.Cadenti = pointers_.data();
    return parms_;
  }

 private:
  TVelumoMathRectifCalcParms parms_{};
  std::vector<TVelumoMathCadente> segments_;
  std::vector<TVelumoMathCadente*> pointers_;
};

const VelumoTest::CSyntheticScene& Scene() {
  static const VelumoTest::CSyntheticScene scene([] {
    VelumoTest::TSceneParams p;
    p.camera.focalDist = 0.043;
    p.camera.omega = 0.21;
    p.camera.phi = -0.27;
    p.camera.kappa = 0.08;
    return p;
  }());
  return scene;
}

T_POINT2D Photo(T_POINT2D pixel) {
  const double k = 0.0254 / Scene().Params().camera.dpi;
  return {(pixel.x - Scene().OpticalAxis().x) * k, (pixel.y - Scene().OpticalAxis().y) * k};
}

// 52 plumb lines, or every pair of the 48 window corners (1128 segments).
CSegments Segments(bool pairs) {
  CSegments s;
  if (!pairs) {
    for (const auto& l : Scene().PlumbLines())
      s.Add(Photo(l.idealStart), Photo(l.idealEnd), l.refAngle);
    return s;
  }
  const auto points = Scene().ControlPoints();
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      s.Add(Photo(points[i].idealPixel), Photo(points[j].idealPixel),
            Varix::aeCalcAzimut({points[i].facade.x, -points[i].facade.y},
                                {points[j].facade.x, -points[j].facade.y}));
    }
  }
  return s;
}

void BM_GridSearch(benchmark::State& state) {
  CSegments segments = Segments(state.range(0) != 0);
  auto& p = segments.Parms();
  for (auto _ : state) benchmark::DoNotOptimize(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p));
  state.SetLabel(std::to_string(p.CadentiCount) + " segments");
}
BENCHMARK(BM_GridSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LeastSquares(benchmark::State& state) {
  CSegments segments = Segments(state.range(0) != 0);
  auto& p = segments.Parms();
  for (auto _ : state) benchmark::DoNotOptimize(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(p));
  state.SetLabel(std::to_string(p.CadentiCount) + " segments");
}
BENCHMARK(BM_LeastSquares)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ErrorSum(benchmark::State& state) {
  CSegments segments = Segments(false);
  auto& p = segments.Parms();
  const auto& cc = Scene().Calibration();
  double err = 0.0;
  for (auto _ : state) {
    VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err);
    benchmark::DoNotOptimize(err);
  }
  state.SetItemsProcessed(state.iterations() * p.CadentiCount);
}
BENCHMARK(BM_ErrorSum);

}  // namespace
