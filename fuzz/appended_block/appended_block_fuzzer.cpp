// Reads arbitrary bytes as an image file with a project block appended:
// the trailer and the block must be refused or loaded, never crash.
#include <cstdint>
#include <span>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/appended_block.h"
#include "velumolib/project/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace VelumoLib;
  auto project = Fondix::StdRef<IVelumoProjectImp>::Adopt(new IVelumoProjectImp(nullptr));
  uint32_t version = 0;
  LoadDataFromBytes(project.get(), std::span<const uint8_t>(data, size), &version);
  return 0;
}
