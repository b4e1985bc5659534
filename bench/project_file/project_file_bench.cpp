// Saving and loading a work file of 100,000 vectors on one rectified image:
// lines and polylines of 2 to 50 vertices, texts and hatches.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"
#include "velumolib/project/vector_record.h"

namespace {

using namespace VelumoLib;
using ProjectRef = Fondix::StdRef<IVelumoProjectImp>;

constexpr uint32_t kVectors = 100000;

// Builds the same content on each call, since the generator's seed is fixed, so saving and loading
// work on equal files. The rectified image refers to the source image through SrcImageID, which
// must match the ID given to that source.
ProjectRef MakeProject() {
  ProjectRef project = ProjectRef::Adopt(new IVelumoProjectImp(nullptr));
  std::unique_ptr<VLS_SRCIMAGE> src;
  project->AllocVLS_SRCIMAGE(&src);
  src->ID = 1;
  project->AppendSrcImageRec(std::move(src));
  std::unique_ptr<VLS_CMPIMAGE> rect;
  project->AllocVLS_CMPIMAGE(kCompKindRect, &rect);
  rect->ID = 1;
  rect->SrcImageID = 1;
  // A borrowed pointer: the set belongs to rect, so it is filled before rect is moved into the
  // project.
  IVelumoVectorsImp* set = rect->Vectors.get();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coord(0.0, 8000.0);
  std::uniform_int_distribution<int> vertices(2, 50);
  for (uint32_t i = 0; i < kVectors; ++i) {
    // Each ten vectors hold 4 lines, 4 polylines, 1 text and 1 hatch, so 100,000 give 40,000,
    // 40,000, 10,000 and 10,000.
    const uint32_t pick = i % 10;
    const uint32_t kind = pick < 4   ? VVK_LINE
                          : pick < 8 ? VVK_POLYLINE
                          : pick < 9 ? VVK_TEXT
                                     : VVK_HATCH;
    auto v = std::make_unique<VLS_VELUMOVECTOR>(VelumoVectorKind{kind, 0});
    v->UniqueID = i + 1;
    // Only polylines and hatches draw a count from the generator; changing this shifts all later
    // coordinates.
    const int n = kind == VVK_LINE ? 2 : kind == VVK_TEXT ? 1 : vertices(random);
    for (int k = 0; k < n; ++k) {
      VLS_VELUMOVECTORVERTEX vx{};
      vx.ImagePt = {coord(random), coord(random)};
      vx.WorldPt = {vx.ImagePt.x * 0.005, vx.ImagePt.y * 0.005};
      v->Vertices.push_back(vx);
    }
    if (kind == VVK_TEXT) v->Text = u"Window sill, north side";
    // std::get throws if KindData holds another alternative, so this relies on the record having
    // been constructed with the hatch kind.
    if (kind == VVK_HATCH) std::get<VectorHatchData>(v->KindData).PatternName = u"LINES";
    set->AdoptVectorRecord(std::move(v), nullptr);
  }
  project->AppendCmpImageRec(std::move(rect));
  return project;
}

std::u16string BenchFile() {
  return (std::filesystem::temp_directory_path() / "velumo-bench-project.vpr").u16string();
}

void BM_SaveProject(benchmark::State& state) {
  ProjectRef project = MakeProject();
  const std::u16string name = BenchFile();
  for (auto _ : state) {
    if (SaveProjectToFile(project.get(), name.c_str(), 0, 0) != 0) state.SkipWithError("save");
  }
  // The size is read after the loop, when the file exists; one file's size times the passes gives
  // the throughput.
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(std::filesystem::file_size(std::filesystem::path(name))));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
  const std::u16string name = BenchFile();
  {
    // Written before the timed loop, and the inner scope drops this project's reference before
    // loading starts.
    ProjectRef project = MakeProject();
    SaveProjectToFile(project.get(), name.c_str(), 0, 0);
  }
  // One project serves every pass, so from the second on the load meets an already loaded project.
  ProjectRef project = ProjectRef::Adopt(new IVelumoProjectImp(nullptr));
  for (auto _ : state) {
    if (LoadProjectFromFile(project.get(), name.c_str(), nullptr) != 0) state.SkipWithError("load");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(std::filesystem::file_size(std::filesystem::path(name))));
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

}  // namespace
