// A façade drawing of 100,000 vectors exported to DXF in both versions:
// rectangles, lines, circles and texts over sixteen layers. And one solid
// hatch in R12, where it becomes SOLIDs: star polygons {n / (n - 1) / 2},
// every edge crossing most others.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "platform/fondix/std_ref.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace VelumoLib;
using SetRef = Fondix::StdRef<IVelumoVectorsImp>;

// Times DXF export through PerformDxxOut on two kinds of input, and reports the size of the file
// written. BuildFacade lays out a repeating mix of vectors on a grid, built once and exported in
// either format; the star benchmark makes one hatch for a given vertex count. Both write to a
// temporary file with the process id in its name, so that runs side by side don't overwrite each
// other, and delete it after reading its size.
constexpr uint32_t kVectors = 100000;
constexpr uint32_t kLayers = 16;

SetRef BuildFacade() {
  auto set = SetRef::Adopt(new IVelumoVectorsImp());
  for (uint32_t i = 1; i < kLayers; ++i) {
    VelumoLayerSettings s = IVelumoLayersImp::DefaultLayer();
    s.Name[0] = static_cast<char16_t>(u'A' + i);
    // The largest product, 0x102030 * 15 = 0xF1E2D0, still fits in 24 bits.
    s.Color = 0x102030 * i;
    set->LayersImp()->AddLayer(&s, nullptr);
  }
  for (uint32_t i = 0; i < kVectors; ++i) {
    // Of every ten vectors five are rectangles, three lines, one a circle and one a text: 50,000,
    // 30,000, 10,000 and 10,000 in all.
    const uint32_t kind = i % 10 < 5   ? VVK_POLYGON
                          : i % 10 < 8 ? VVK_LINE
                          : i % 10 < 9 ? VVK_CIRCLE
                                       : VVK_TEXT;
    const VelumoVectorKind k{kind, 0};
    IVelumoVector* v = nullptr;
    set->NewVector(&k, &v, nullptr, nullptr);
    // One unit cell per vector, 400 to a row and 250 rows; the points added reach at most 0.8 x
    // 0.6 into it, which leaves a gap to the neighbours.
    const double x = i % 400, y = double(i / 400);
    auto add = [&](double dx, double dy) {
      const VelumoVectorVertex p{sizeof p, {x + dx, y + dy}, {x + dx, y + dy}, 0};
      v->AddVtx(&p, nullptr);
    };
    if (kind == VVK_POLYGON)
      for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.8, 0.0}, {0.8, 0.6}, {0.0, 0.6}}) add(dx, dy);
    else
      add(0, 0), add(0.4, 0.3);
    if (kind == VVK_TEXT) v->SetText(u"Finestra");
    v->SetLayerIndex(i % kLayers);
    v->SetColor(i % 3 ? kVectorColorByLayer : 0x0000FF);
    v->Release();
  }
  return set;
}

void BM_ExportDxf(benchmark::State& state) {
  static SetRef set = BuildFacade();
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("velumo-bench-" + std::to_string(::getpid()) + ".dxf");
  K9R5::DxxOutParms p;
  p.Vectors = set.get();
  p.OutputFile = out;
  p.Format = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    const K9R5::DxxOutStatus st = K9R5::PerformDxxOut(p);
    if (st.code != K9R5::kDxxOk) state.SkipWithError("export failed");
  }
  state.counters["MB"] = double(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove(out);
}
BENCHMARK(BM_ExportDxf)
    ->Arg(K9R5::kFormatDxfR12)
    ->Arg(K9R5::kFormatDxf2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ExportR12SolidStar(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  auto set = SetRef::Adopt(new IVelumoVectorsImp());
  const VelumoVectorKind k{VVK_HATCH, 0};
  IVelumoVector* v = nullptr;
  set->NewVector(&k, &v, nullptr, nullptr);
  if (auto* hatch = dynamic_cast<IVelumoVectorHatch*>(v)) {
    for (int i = 0; i < n; ++i) {
      // Steps (n - 1) / 2 places round the circle each time: for n = 201 the order is 0, 100, 200,
      // 99, 199. n must be odd; it then has no factor in common with the step, and every place is
      // visited once.
      const double a = 2 * std::numbers::pi * double(i * ((n - 1) / 2) % n) / n + 0.1;
      VelumoHatchPathVertex p{};
      p.Size = sizeof p;
      p.ImagePt = p.WorldPt = {1000 * std::cos(a), 1000 * std::sin(a)};
      p.ElementKind = kHatchPathPolygonal;
      hatch->AddPathVertex(&p, nullptr);
    }
  }
  v->Release();
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("velumo-bench-star-" + std::to_string(::getpid()) + ".dxf");
  K9R5::DxxOutParms p;
  p.Vectors = set.get();
  p.OutputFile = out;
  p.Format = K9R5::kFormatDxfR12;
  for (auto _ : state) {
    const K9R5::DxxOutStatus st = K9R5::PerformDxxOut(p);
    if (st.code != K9R5::kDxxOk) state.SkipWithError("export failed");
  }
  state.counters["MB"] = double(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove(out);
}
// The star's edges cross n(n - 3) / 2 times, so 19,899 for 201 vertices and 319,599 for 801: about
// sixteen times as many for four times the edges.
BENCHMARK(BM_ExportR12SolidStar)->Arg(201)->Arg(401)->Arg(801)->Unit(benchmark::kMillisecond);

}  // namespace
