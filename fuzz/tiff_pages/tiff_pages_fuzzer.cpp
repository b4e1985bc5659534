// Reads arbitrary bytes as a TIFF turned at its own depth: what of it the
// rewrite carries, its first page turned and its other pages appended to
// the result (or to a page of its own where the first cannot turn).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/deep_rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  Imarex::TiffCarriable(file);
  Imarex::DeepChange change;
  change.turn = size % 2 ? 1 : -1;
  std::vector<uint8_t> fresh;
  const int rc = Imarex::RewriteDeep(Imarex::kImgFormatTiff, file, change, &fresh);
  if (rc != Imarex::kCodecOk) {
    fresh.clear();
    Imarex::DecodedRaster one;
    one.width = one.height = 1;
    one.bitsPerPixel = 24;
    one.stride = 4;
    one.pixels.assign(4, 0);
    if (Imarex::Encode(Imarex::kImgFormatTiff, Imarex::ViewOf(one), fresh) != Imarex::kCodecOk)
      std::abort();
  }
  Imarex::AppendTiffPages(file, &fresh);
  return 0;
}
