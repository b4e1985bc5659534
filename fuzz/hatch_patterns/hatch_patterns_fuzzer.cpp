// Reads arbitrary bytes as a pattern file and registers what it gives.
#include <cstdint>

#include "fuzz/fuzz_temp_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path file = FuzzInputFile(data, size, "patterns.pat");
  using Fondix::StdRef;
  auto io = StdRef<Trattex::IHatchPatternIO>::Adopt(Trattex::AllocHatchPatternIO());
  auto registry = StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  Trattex::PatternArray patterns;
  if (io->ReadPatterns(file, 0, Trattex::kMaxPatternsPerFile, patterns) != 0) return 0;
  if (patterns.size() > Trattex::kMaxPatternsPerFile) __builtin_trap();
  for (auto& p : patterns) {
    // Set before registering, because the enumeration below asks for category 1.
    p->CategoryNumber = 1;
    // The result is ignored on purpose of the check below: a refused pattern need not be listed,
    // but an id that is listed must have its info.
    registry->RegisterPattern(io.get(), std::move(p), nullptr);
  }
  for (std::uint32_t id : registry->EnumCategoryPatterns(1))
    if (!registry->GetPatternInfo(id)) __builtin_trap();
  registry->Shutdown();
  return 0;
}
