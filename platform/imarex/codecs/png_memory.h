#pragma once
// libpng on memory: a file image read, or bytes written to a vector; its
// errors a jump back to the caller, its warnings passed over.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace Imarex::CodecDetail {

struct PngMemoryReader {
  std::span<const uint8_t> data;
  size_t at = 0;
  bool truncated = false;
};

inline void PngReadMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
  if (count > r->data.size() - r->at) {
    r->truncated = true;
    png_error(png, "truncated");
  }
  std::memcpy(out, r->data.data() + r->at, count);
  r->at += count;
}

inline void PngWriteMemory(png_structp png, png_bytep in, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), in, in + count);
}

inline void PngFlushNothing(png_structp) {}
inline void PngWarningPassed(png_structp, png_const_charp) {}
[[noreturn]] inline void PngErrorJump(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

}  // namespace Imarex::CodecDetail
