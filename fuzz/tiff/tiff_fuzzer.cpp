// Reads arbitrary bytes as an image file of this format.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_support::FuzzImageReader(Imarex::kImgFormatTiff, data, size, true);
}
