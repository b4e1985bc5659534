/*
 * Renders the synthetic photographs on first use, keeps them for the life of the process, and sets
 * up the objects the benchmarks time on them. The photo functions lend their pointer, while the
 * New functions hand over a fresh object that the caller must adopt. The warp functions build such
 * an object without a destination, run only its gridder setup and read the map from the grid, so
 * another library can be run on the same geometry. A failed equation fit or gridder setup aborts
 * the process.
 */
#include "bench_photo.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace VelumoBench {

namespace {

using Fondix::StdRef;

VelumoTest::TSceneParams Params(double r3) {
  VelumoTest::TSceneParams p;
  p.width = kPhotoWidth;
  p.height = kPhotoHeight;
  p.supersampling = 1;
  p.camera.dpi = 4200;  // a 36 mm wide sensor
  p.camera.omega = 0.12;
  p.camera.phi = -0.1;
  p.camera.kappa = 0.04;
  p.distortion.r3 = r3;
  return p;
}

const VelumoTest::CSyntheticScene& DistortedScene() {
  // Distances are in pixels: at a corner, about 3,606 from the middle, r squared is 13,000,000,
  // and this term adds -0.0585 to the radial factor.
  static const VelumoTest::CSyntheticScene scene(Params(-4.5e-9));
  return scene;
}

}  // namespace

const VelumoTest::CSyntheticScene& TiltedScene() {
  static const VelumoTest::CSyntheticScene scene(Params(0.0));
  return scene;
}

Imarex::IRasterImage* TiltedPhoto() {
  static auto photo = TiltedScene().RenderPhoto();
  return photo.get();
}

Imarex::IRasterImage* DistortedPhoto() {
  static auto photo = DistortedScene().RenderPhoto();
  return photo.get();
}

VelumoLib::IVelumoImageRectifierCCImp* NewRectifier(int method, Imarex::IRasterImage* dst) {
  auto* r = new VelumoLib::IVelumoImageRectifierCCImp();
  r->SetSourceImage(TiltedPhoto());
  r->SetCameraCalibration(&TiltedScene().Calibration());
  const auto centre = TiltedScene().OpticalAxis();
  r->SetImageCenter(&centre);
  r->SetOption(0, method);
  r->SetDestinationImage(dst);
  return r;
}

VelumoLib::IVelumoImageRectifier2Imp* NewRectifier2(int method, Imarex::IRasterImage* dst) {
  const auto points = TiltedScene().ControlPoints();
  std::vector<double> sx, sy, dx, dy;
  for (const auto& p : points) {
    sx.push_back(p.pixel.x);
    // Turns a row counted downwards into one counted upwards: row 0 becomes 3999 and row 3999
    // becomes 0.
    sy.push_back(kPhotoHeight - 1.0 - p.pixel.y);
    dx.push_back(p.facade.x);
    dy.push_back(p.facade.y);
  }
  // The set only points into the four local vectors, so they must stay alive and unresized until
  // the fit below has run.
  VelumoLib::RM_ControlPointsSet set{static_cast<uint32_t>(points.size()), sx.data(), sy.data(),
                                     dx.data(), dy.data()};
  VelumoLib::RM_RectifyEqCoeffs coeffs{};
  if (VelumoLib::RM_ComputeGeorefEquations(&set, 2, &coeffs) != 0) std::abort();
  auto* r = new VelumoLib::IVelumoImageRectifier2Imp();
  r->SetSourceImage(TiltedPhoto());
  r->SetDestinationImage(dst);
  r->SetTransformCoeffs(&coeffs);
  r->SetOption(0, method);
  return r;
}

VelumoLib::IVelumoImageDistortionCorrectorImp* NewCorrector(int method, Imarex::IRasterImage* dst) {
  auto* c = new VelumoLib::IVelumoImageDistortionCorrectorImp();
  c->SetSourceImage(DistortedPhoto());
  c->SetDestinationImage(dst);
  double cx, cy, k[4];
  CorrectorModel(&cx, &cy, k);
  // The descriptor takes r1 last, whereas CorrectorModel puts it first, hence k[0] at the end.
  const VelumoLib::TVelumoDistortionDescriptor d{sizeof d, 0, k[1], k[2], k[3], k[0]};
  c->SetDistortionDescriptor(&d);
  const Kartex::T_POINT2D centre{cx, kPhotoHeight - 1.0 - cy};
  c->SetImageCenter(&centre);
  c->SetOption(0, method);
  return c;
}

void RectifierWarp(uint32_t* width, uint32_t* height, double h[9]) {
  StdRef<VelumoLib::IVelumoImageRectifierCCImp> r =
      StdRef<VelumoLib::IVelumoImageRectifierCCImp>::Adopt(NewRectifier(0, nullptr));
  VelumoLib::IVelumoRectificationGrid* raw = nullptr;
  if (r->SetupGridder(&raw) != 0) std::abort();
  auto grid = StdRef<VelumoLib::IVelumoRectificationGrid>::Adopt(raw);
  grid->GetDestinationImageDims(width, height);
  // The homography is read through the implementing class, so a grid of another class aborts here
  // too.
  auto* own = dynamic_cast<VelumoLib::IVelumoRectificationGridCCImp*>(grid.get());
  if (!own || own->GetDst2SrcHomography(h) != 0) std::abort();
}

VelumoLib::CPolynomialMapper Rectifier2Warp(uint32_t* width, uint32_t* height) {
  auto r = StdRef<VelumoLib::IVelumoImageRectifier2Imp>::Adopt(NewRectifier2(0, nullptr));
  VelumoLib::IVelumoRectificationGrid2* raw = nullptr;
  if (r->SetupGridder(&raw) != 0) std::abort();
  auto grid = StdRef<VelumoLib::IVelumoRectificationGrid2>::Adopt(raw);
  grid->GetDestinationImageDims(width, height);
  auto* own = dynamic_cast<VelumoLib::IVelumoRectificationGrid2Imp*>(grid.get());
  if (!own) std::abort();
  return VelumoLib::CPolynomialMapper(own->Coeffs(), own->PlaneOrigin(), own->PixelSize());
}

void CorrectorModel(double* cx, double* cy, double coeffs[4]) {
  const auto& s = DistortedScene();
  *cx = s.OpticalAxis().x;
  *cy = s.OpticalAxis().y;
  const auto& d = s.Params().distortion;
  coeffs[0] = d.r1;
  coeffs[1] = d.r3;
  coeffs[2] = d.r5;
  coeffs[3] = d.r7;
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Must be called after the loop, when the iteration count is final; with no iterations there is
// nothing to divide by and no counter is set.
void CountProcessCpu(benchmark::State& state, double startMs) {
  if (state.iterations() > 0)
    state.counters["cpu_ms"] = (ProcessCpuMs() - startMs) / double(state.iterations());
}

// Pairs every method with the one thread count: methods 0, 1, 2 on 8 threads give three cases,
// with the method in range(0) and the threads in range(1).
void AllCores(benchmark::internal::Benchmark* b, const char* name, std::vector<int64_t> methods) {
  b->Name(name)
      ->ArgNames({"", "threads"})
      ->ArgsProduct({std::move(methods), {int64_t(VelumoLib::PassThreadCount())}})
      ->Unit(benchmark::kMillisecond);
}

}  // namespace VelumoBench
