// Reads the kept change marks of arbitrary bytes taken for a work file,
// without loading it: never a crash, and never more marks than a chunk
// may hold.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_temp_file.h"
#include "velumolib/project/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = FuzzInputFile(data, size, "marks.vwk");
  std::vector<uint64_t> marks;
  if (VelumoLib::ReadWorkFileKeptMarks(file, &marks) && marks.size() > 1024) abort();
  return 0;
}
