// The point transforms run once per destination pixel of a rectification and
// once per plumb-line end per orientation tried; the polynomial evaluation
// once per grid node of a control-point rectification.
#include <benchmark/benchmark.h>

#include <vector>

#include "velumolib/rectification/camera_calibration.h"
#include "velumolib/rectification/polynomial_georef.h"

namespace {

void BM_Photo2Rectified(benchmark::State& state) {
  VelumoLib::TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = 0.035;
  cc.Omega = 0.2;
  cc.Fi = -0.1;
  cc.Kappa = 0.05;
  // Follows the angles it depends on and stays outside the loop, so only the point transform is
  // timed.
  VelumoLib::VelumoCalcCameraMtx(cc);
  std::vector<Kartex::T_POINT2D> row(4096);
  for (size_t i = 0; i < row.size(); ++i) row[i] = {1e-5 * static_cast<double>(i), 0.01};
  for (auto _ : state) {
    // Works in place, so each pass transforms the previous pass's results, not the starting row.
    for (auto& p : row) VelumoLib::VelumoPhoto2Rectified(p, p, cc);
    benchmark::DoNotOptimize(row.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_Photo2Rectified);

void BM_CalcCameraMtx(benchmark::State& state) {
  VelumoLib::TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  double angle = 0;
  for (auto _ : state) {
    // A new angle each time keeps the compiler from computing the matrix once outside the loop.
    cc.Omega = cc.Fi = cc.Kappa = (angle += 1e-6);
    benchmark::DoNotOptimize(VelumoLib::VelumoCalcCameraMtx(cc));
  }
}
BENCHMARK(BM_CalcCameraMtx);

void BM_GeorefCubic(benchmark::State& state) {
  VelumoLib::RM_RectifyEqCoeffs coeffs{};
  coeffs.Valid = 1;
  coeffs.Order = 3;
  // A cubic in two variables has ten terms, here weighted 1, 1/2, 1/3 down to 1/10.
  for (int i = 0; i < 10; ++i) coeffs.FwdX[i] = coeffs.FwdY[i] = 1.0 / (i + 1);
  double x = 0, y = 0, sum = 0;
  for (auto _ : state) {
    VelumoLib::RM_Georef(x, 0.5, &x, &y, &coeffs, 1);
    sum += y;
    // Feeding the scaled result back makes each call wait for the one before, and the factor keeps
    // x small.
    x = x * 1e-3;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GeorefCubic);

}  // namespace
