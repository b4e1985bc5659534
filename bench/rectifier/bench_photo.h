#pragma once
// The photographs the rectifier benchmarks share: a 6000 x 4000 RGB façade
// taken by a tilted camera, once without and once with barrel distortion,
// and the maps the rectifier and the corrector use on them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "velumolib/rectification/distortion_corrector.h"
#include "velumolib/rectification/image_rectifier.h"
#include "velumolib/rectification/image_rectifier2.h"
#include "velumolib/rectification/warp_mappers.h"

namespace VelumoTest {
class CSyntheticScene;
}

namespace VelumoBench {

inline constexpr uint32_t kPhotoWidth = 6000;
inline constexpr uint32_t kPhotoHeight = 4000;

// The scene the tilted photograph shows: its camera, plumb lines and
// control points.
const VelumoTest::CSyntheticScene& TiltedScene();
Imarex::IRasterImage* TiltedPhoto();
Imarex::IRasterImage* DistortedPhoto();

// A rectifier set up on the tilted photograph, with an empty destination.
VelumoLib::IVelumoImageRectifierCCImp* NewRectifier(int method, Imarex::IRasterImage* dst);
// A control-point rectifier on the tilted photograph, second-order
// equations fitted from the scene's control points.
VelumoLib::IVelumoImageRectifier2Imp* NewRectifier2(int method, Imarex::IRasterImage* dst);
// A corrector set up on the distorted photograph.
VelumoLib::IVelumoImageDistortionCorrectorImp* NewCorrector(int method, Imarex::IRasterImage* dst);

// The rectifier's destination size and its map from destination pixel to
// source pixel, row-major.
void RectifierWarp(uint32_t* width, uint32_t* height, double h[9]);
// The control-point rectifier's destination size and its map, in its frame
// (rows counted upwards on both sides).
VelumoLib::CPolynomialMapper Rectifier2Warp(uint32_t* width, uint32_t* height);
// The corrector's model: centre (column, row) and coefficients r1, r3, r5, r7.
void CorrectorModel(double* cx, double* cy, double coeffs[4]);

// CPU time of all the process's threads, in milliseconds: beside the wall
// time of an all-core case, what it costs the machine (on a busy machine
// the steadier figure).
double ProcessCpuMs();
// Sets the counter cpu_ms: the process's CPU time per iteration since
// `startMs` (ProcessCpuMs before the loop).
void CountProcessCpu(benchmark::State& state, double startMs);

// Registers a case of the resampling methods `methods` under `name` with
// a `threads` part, on every core the passes use.
void AllCores(benchmark::internal::Benchmark* b, const char* name,
              std::vector<int64_t> methods = {0, 1, 2});

}  // namespace VelumoBench
