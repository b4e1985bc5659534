// PNG samples of 16 bits read, moved and written as they are, through
// libpng; its errors unwind with longjmp to the call that started the work.
#include "platform/imarex/codecs/deep_rewrite.h"

#include <png.h>

#include <cstring>
#include <new>

#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/codec_internal.h"
#include "platform/imarex/codecs/deep_samples.h"
#include "platform/imarex/codecs/exif_orientation.h"
#include "platform/imarex/codecs/png_memory.h"

namespace Imarex {

namespace {

using CodecDetail::Cut;
using CodecDetail::PngErrorJump;
using CodecDetail::PngFlushNothing;
using CodecDetail::PngMemoryReader;
using CodecDetail::PngReadMemory;
using CodecDetail::PngWarningPassed;
using CodecDetail::PngWriteMemory;
using CodecDetail::Samples;

// What is kept of the old file besides its pixels.
struct Header {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  // Each `has` flag tells whether the values after it were read from the file; RunWrite writes a
  // chunk only when its flag is set.
  bool hasPhys = false;
  png_uint_32 physX = 0, physY = 0;
  int physUnit = 0;
  bool hasGamma = false;
  double gamma = 0;
  bool hasChrm = false;
  double chrm[8] = {};
  bool hasSrgb = false;
  int intent = 0;
  bool hasSbit = false;
  png_color_8 sbit{};
  bool hasBkgd = false;
  png_color_16 bkgd{};
  bool hasTrns = false;
  // Holds the single transparent colour. The per-entry alpha list belongs to palette images, which
  // PNG doesn't allow at 16 bits.
  png_color_16 trnsColour{};
};

// Owned by the caller of RunRead, outside the frame that longjmp returns to, so the destructor
// frees libpng's structures and the row list on errors as well.
struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// A libpng error lands at the setjmp and returns kCodecCorrupt. Objects with destructors must stay
// in the caller, as here with `s` and `out`, because a longjmp doesn't run destructors it skips.
int RunRead(ReadState& s, PngMemoryReader& reader, Header* h, Samples* out) {
  if (setjmp(png_jmpbuf(s.png))) return kCodecCorrupt;
  png_set_read_fn(s.png, &reader, PngReadMemory);
  // Caps the memory libpng may take for one chunk at 8 MiB, and must be set before png_read_info
  // starts reading chunks.
  png_set_chunk_malloc_max(s.png, 8u << 20);
  png_read_info(s.png, s.info);
  int interlace = 0;
  png_get_IHDR(s.png, s.info, &h->width, &h->height, &h->depth, &h->colour, &interlace, nullptr,
               nullptr);
  if (h->depth != 16) return kCodecUnsupported;
  const int channels = png_get_channels(s.png, s.info);
  // Must precede png_read_update_info. It lets png_read_image merge the passes of an interlaced
  // file, so complete rows come out either way.
  if (png_set_interlace_handling(s.png) < 1) return kCodecCorrupt;
  png_read_update_info(s.png, s.info);
  out->width = h->width;
  out->height = h->height;
  // Two bytes a sample: RGBA has 4 channels and so 8 bytes a pixel. No byte swap is requested in
  // reading or writing, so samples keep the file's byte order.
  out->step = size_t(channels) * 2;
  if (png_get_rowbytes(s.png, s.info) != size_t(h->width) * out->step) return kCodecUnsupported;
  // Runs before the resize so that a small file can't claim a huge picture. A 1000 x 1000 RGB
  // image needs 6,000,000 bytes; divided by 4096 that is 1464, so a file under 1464 bytes is
  // refused.
  if (uint64_t(h->width) * h->height * out->step / CodecDetail::kMaxInflation > reader.data.size())
    return kCodecCorrupt;
  out->bytes.resize(size_t(h->width) * h->height * out->step);
  s.rows.resize(h->height);
  // libpng fills rows through these pointers, so `bytes` must not be resized until reading ends.
  for (png_uint_32 y = 0; y < h->height; ++y)
    s.rows[y] = out->bytes.data() + size_t(y) * h->width * out->step;
  png_read_image(s.png, s.rows.data());
  // Reads through to the end of the file, so the queries below see the info struct complete.
  png_read_end(s.png, nullptr);
  h->hasPhys = png_get_pHYs(s.png, s.info, &h->physX, &h->physY, &h->physUnit) != 0;
  h->hasGamma = png_get_gAMA(s.png, s.info, &h->gamma) != 0;
  h->hasChrm = png_get_cHRM(s.png, s.info, &h->chrm[0], &h->chrm[1], &h->chrm[2], &h->chrm[3],
                            &h->chrm[4], &h->chrm[5], &h->chrm[6], &h->chrm[7]) != 0;
  h->hasSrgb = png_get_sRGB(s.png, s.info, &h->intent) != 0;
  // For these chunks libpng hands out pointers into its own info struct; the values are copied
  // because that struct is destroyed before writing starts.
  png_color_8p sbit = nullptr;
  if ((h->hasSbit = png_get_sBIT(s.png, s.info, &sbit) != 0 && sbit)) h->sbit = *sbit;
  png_color_16p bkgd = nullptr;
  if ((h->hasBkgd = png_get_bKGD(s.png, s.info, &bkgd) != 0 && bkgd)) h->bkgd = *bkgd;
  png_color_16p trns = nullptr;
  png_bytep alpha = nullptr;
  int count = 0;
  if ((h->hasTrns = png_get_tRNS(s.png, s.info, &alpha, &count, &trns) != 0 && trns))
    h->trnsColour = *trns;
  return kCodecOk;
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  ~WriteState() { png_destroy_write_struct(&png, &info); }
};

// Sets up the header and chunks, then the rows. The order is required: what is set before
// png_write_info goes out ahead of the pixels. `pixels` gives the new size, while depth and colour
// type come from the old header.
int RunWrite(WriteState& s, const Header& h, bool turned, Samples& pixels,
             std::vector<uint8_t>* out) {
  if (setjmp(png_jmpbuf(s.png))) return kCodecWriteFailed;
  png_set_write_fn(s.png, out, PngWriteMemory, PngFlushNothing);
  png_set_IHDR(s.png, s.info, pixels.width, pixels.height, h.depth, h.colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Resolution belongs to the sides, so it swaps with them: 3000 by 6000 is written as 6000 by
  // 3000 when `turned`.
  if (h.hasPhys)
    png_set_pHYs(s.png, s.info, turned ? h.physY : h.physX, turned ? h.physX : h.physY, h.physUnit);
  if (h.hasGamma) png_set_gAMA(s.png, s.info, h.gamma);
  if (h.hasChrm)
    png_set_cHRM(s.png, s.info, h.chrm[0], h.chrm[1], h.chrm[2], h.chrm[3], h.chrm[4], h.chrm[5],
                 h.chrm[6], h.chrm[7]);
  if (h.hasSrgb) png_set_sRGB(s.png, s.info, h.intent);
  if (h.hasSbit) png_set_sBIT(s.png, s.info, &h.sbit);
  if (h.hasBkgd) png_set_bKGD(s.png, s.info, &h.bkgd);
  if (h.hasTrns) png_set_tRNS(s.png, s.info, nullptr, 0, &h.trnsColour);
  png_write_info(s.png, s.info);
  s.rows.resize(pixels.height);
  for (uint32_t y = 0; y < pixels.height; ++y)
    s.rows[y] = pixels.bytes.data() + size_t(y) * pixels.width * pixels.step;
  png_write_image(s.png, s.rows.data());
  png_write_end(s.png, nullptr);
  return kCodecOk;
}

// Reads the whole picture, changes it in memory, then writes it. The inner block ends the reading
// state first, so libpng's read buffers are gone before the pixels are copied and the writer
// starts.
int RewritePng(std::span<const uint8_t> file, const DeepChange& change, std::vector<uint8_t>* out) {
  Header header;
  Samples pixels;
  {
    ReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningPassed);
    if (!s.png) return kCodecOutOfMemory;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return kCodecOutOfMemory;
    PngMemoryReader reader{file, 0};
    if (const int rc = RunRead(s, reader, &header, &pixels)) return rc;
  }
  if (!CodecDetail::Changed(pixels, PngOrientation(file), change)) return kCodecBadArgument;
  // Orientations 5 to 8 swap the sides, and so does a quarter turn; two swaps cancel. Orientation
  // 6 with no turn gives true, orientation 6 with a turn gives false, and the resolution stays as
  // stored.
  const bool turned = (change.turn != 0) != (PngOrientation(file) >= 5);
  WriteState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningPassed);
  if (!s.png) return kCodecOutOfMemory;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return kCodecOutOfMemory;
  // Emptied only here, so a refusal returned earlier in this function leaves the caller's bytes as
  // they were.
  out->clear();
  return RunWrite(s, header, turned, pixels, out);
}

}  // namespace

// Catches allocation failures from the vectors of both rewriters, and empties `out` then so no
// partial file remains.
int RewriteDeep(int format, std::span<const uint8_t> file, const DeepChange& change,
                std::vector<uint8_t>* out) {
  if (!out) return kCodecUnsupported;
  try {
    if (format == kImgFormatTiff) return CodecDetail::RewriteTiffFirstPage(file, change, out);
    if (format == kImgFormatPng) return RewritePng(file, change, out);
    return kCodecUnsupported;
  } catch (const std::bad_alloc&) {
    out->clear();
    return kCodecOutOfMemory;
  }
}

}  // namespace Imarex
