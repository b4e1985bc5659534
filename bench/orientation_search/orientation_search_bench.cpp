// The grid search evaluates tens of thousands of orientations per photograph,
// each one matrix and two point transforms and an azimuth per segment.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/velumolib/rectification/orientation_fixture.h"

namespace {

using CSegments = VelumoTest::CSearchSegments;

const VelumoTest::CSyntheticScene& Scene() {
  static const VelumoTest::CSyntheticScene scene(VelumoTest::TiltedScene());
  return scene;
}

// 52 plumb lines, or every pair of the 48 window corners (1128 segments).
CSegments Segments(bool pairs) {
  CSegments s;
  if (pairs) {
    VelumoTest::AddControlPointPairs(s, Scene(), Scene().ControlPoints());
  } else {
    VelumoTest::AddPlumbLines(s, Scene());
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
