// Reads arbitrary bytes as a pattern file, writes the patterns back and
// reads them again, and draws and hit-tests each inside a square with a
// circular hole.
#include <cstdint>

#include "fuzz/fuzz_temp_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"

namespace {

// Square corners come first, then two points for the hole, six entries over two paths. PathCount
// and the hit-test points further down rely on this layout, so change them together.
const Trattex::HatchFigurePt kBoundary[] = {{0, 0, 0, 0, 0},     {0, 0, 0, 100, 0},
                                            {0, 0, 0, 100, 100}, {0, 0, 0, 0, 100},
                                            {1, 1, 0, 50, 50},   {1, 1, 0, 70, 50}};

// The index is used unchecked: VertexCount, set to the array's size, is what keeps it in range.
int GetPt(unsigned i, Trattex::HatchFigurePt* out, void*) {
  *out = kBoundary[i];
  return 0;
}

// The 1e-6 of slack allows for rounding where a stroke is clipped at an edge: 100.0000005 passes,
// 100.00001 traps.
int Draw(const Trattex::HatchFigDrawProcParms* p) {
  // Strokes stay inside the boundary's box.
  if (p->X1 < -1e-6 || p->X1 > 100 + 1e-6 || p->Y1 < -1e-6 || p->Y1 > 100 + 1e-6) __builtin_trap();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path file = FuzzInputFile(data, size, "figure.pat");
  using Fondix::StdRef;
  auto io = StdRef<Trattex::IHatchPatternIO>::Adopt(Trattex::AllocHatchPatternIO());
  auto registry = StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  Trattex::PatternArray patterns;
  if (io->ReadPatterns(file, 0, Trattex::kMaxPatternsPerFile, patterns) != 0) return 0;
  std::filesystem::path copy = file;
  copy += ".out";
  // Whatever the reader accepted must be writable, so a failed write is a trap and not an early
  // return.
  if (io->WritePatterns(copy, patterns, patterns.size()) != 0) __builtin_trap();
  Trattex::PatternArray again;
  if (io->ReadPatterns(copy, 0, Trattex::kMaxPatternsPerFile, again) != 0 ||
      again.size() != patterns.size())
    __builtin_trap();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the target.
  std::filesystem::remove(copy, ec);
  Trattex::HatchFigureParms request;
  request.VertexCount = std::size(kBoundary);
  request.PathCount = 2;
  request.GetPt = &GetPt;
  request.Draw = &Draw;
  request.DeviceScaleX = request.DeviceScaleY = 0.5;
  // The patterns drawn are the ones read back from the copy, so they have passed through the
  // writer as well.
  for (auto& p : again) {
    std::uint32_t id = 0;
    // A pattern may be refused here; it is skipped, since without an id there is nothing to draw.
    if (registry->RegisterPattern(io.get(), std::move(p), &id) != 0) continue;
    request.Pattern = id;
    if (registry->DrawHatchFigure(&request) != 0) __builtin_trap();
    if (registry->HitTestHatchFigure(&request, 0.1, 60, 50) != 1) __builtin_trap();  // in the hole
    if (registry->HitTestHatchFigure(&request, 0.1, 10, 10) != 0) __builtin_trap();
  }
  registry->Shutdown();
  return 0;
}
