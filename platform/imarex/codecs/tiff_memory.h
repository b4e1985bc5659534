/*
 * Lets libtiff work on a byte range or a growing vector as though it were a file. OpenMemory
 * passes libtiff a pointer to a MemoryFile, and the callbacks cast that handle back and share its
 * position. The caller owns the MemoryFile and the bytes behind it; both must outlive the TIFF
 * handle, because closing one opened for writing may still flush through the callbacks.
 */
#pragma once
// libtiff on memory, by client procedures: a file image read, or bytes
// written (and read back) in a vector.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Imarex::CodecDetail {

struct MemoryFile {
  const uint8_t* in = nullptr;  // reading
  uint64_t inSize = 0;
  std::vector<uint8_t>* out = nullptr;  // writing
  uint64_t position = 0;

  uint64_t Size() const { return out ? out->size() : inSize; }
};

inline tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (size < 0) return -1;
  uint64_t total = f->Size();
  // At or past the end nothing is read; else the count is cut to what is left: 100 bytes asked at
  // position 90 of 96 give 6.
  uint64_t n = f->position < total
                   ? std::min<uint64_t>(static_cast<uint64_t>(size), total - f->position)
                   : 0;
  const uint8_t* src = f->out ? f->out->data() : f->in;
  if (n) std::memcpy(buf, src + f->position, n);
  f->position += n;
  return static_cast<tsize_t>(n);
}

inline tsize_t WriteProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (!f->out || size < 0) return -1;
  uint64_t end = f->position + static_cast<uint64_t>(size);
  try {
    // Growing fills any gap left by a seek past the end with zeros.
    if (end > f->out->size()) f->out->resize(end);
  } catch (...) {
    // An exception must not unwind through libtiff's C frames, so it becomes a write error.
    return -1;
  }
  std::memcpy(f->out->data() + f->position, buf, static_cast<size_t>(size));
  f->position = end;
  return size;
}

inline toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->Size();
  // toff_t is unsigned, so a step back arrives as a huge number; the signed view recovers it.
  auto delta = static_cast<int64_t>(offset);
  if (delta < 0 && static_cast<uint64_t>(-delta) > base) return static_cast<toff_t>(-1);
  f->position = base + static_cast<uint64_t>(delta);
  return f->position;
}

inline int CloseProc(thandle_t) {
  return 0;
}
inline toff_t SizeProc(thandle_t h) {
  return static_cast<MemoryFile*>(h)->Size();
}
inline int MapProc(thandle_t, tdata_t*, toff_t*) {
  // Zero means no mapping, so libtiff falls back to ReadProc.
  return 0;
}
inline void UnmapProc(thandle_t, tdata_t, toff_t) {}

// libtiff reports through handlers; this file installs ones that say nothing.
inline int SilentHandler(TIFF*, void*, const char*, const char*, va_list) {
  // Nonzero counts as handled, which keeps libtiff from calling its global handler too.
  return 1;
}

inline TIFF* OpenMemory(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, SilentHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 << 20);
  TIFF* tif = TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

}  // namespace Imarex::CodecDetail
