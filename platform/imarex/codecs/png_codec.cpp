// PNG through libpng. Errors unwind with longjmp to the call that started
// the work, as libpng expects.
#include <cmath>
#include <cstring>
#include <memory>

#include <png.h>

#include "platform/imarex/codecs/codec_internal.h"
#include "platform/imarex/codecs/png_memory.h"

namespace Imarex::CodecDetail {

namespace {

// Deflate gives at most 1032 bytes out per byte in.
constexpr uint64_t kMaxInflateRatio = 1032;
// pHYs counts pixels per metre: 2835 of them times 0.0254 is about 72 dpi.
constexpr double kInchesPerMetre = 0.0254;

// Held by DecodePng outside the frame that calls setjmp, so a jump out of libpng skips none of
// these destructors. The vectors RunDecode fills live here for that reason and must not become its
// locals.
struct DecodeState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngMemoryReader reader;
  std::vector<png_bytep> rows;
  std::vector<PaletteEntry> palette;
  std::vector<uint8_t> wide;
  ~DecodeState() { png_destroy_read_struct(&png, &info, nullptr); }
};

int RunDecode(DecodeState& s, DecodedRaster& out, const DecodeLimits& limits) {
  // An error in a libpng call below lands here a second time. The reader's flag, set before it
  // raises its error, tells input that ran out from input that is damaged.
  if (setjmp(png_jmpbuf(s.png))) return s.reader.truncated ? kCodecTruncated : kCodecCorrupt;
  png_set_read_fn(s.png, &s.reader, PngReadMemory);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Lets the fuzzer reach past the chunk checksums.
  png_set_crc_action(s.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  // Sizes are checked against the limits below, with an answer of their own.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Caps what libpng may allocate for one chunk at 8 MiB, as a small compressed chunk can inflate
  // to a very large one.
  png_set_chunk_malloc_max(s.png, 8u << 20);
  png_read_info(s.png, s.info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  const bool transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  int bits = 24;
  std::vector<PaletteEntry>& palette = s.palette;
  // Grey with a tRNS chunk takes the other branch, since its transparent shade needs an alpha
  // channel and so becomes RGBA.
  if (colour == PNG_COLOR_TYPE_PALETTE || (colour == PNG_COLOR_TYPE_GRAY && !transparency)) {
    // Indexed output; 2 bits widen to 4 and 16-bit grey narrows to 8.
    bits = depth == 2 ? 4 : depth == 16 ? 8 : depth;
    if (depth == 2) {
      png_set_packing(s.png);  // one index per byte, packed to 4 bits below
    }
    if (depth == 16) png_set_strip_16(s.png);
    if (colour == PNG_COLOR_TYPE_GRAY) {
      palette = GreyPalette(depth == 16 ? 8 : depth);
    } else {
      // tRNS may list fewer entries than PLTE, and those it leaves out are opaque: with 10 colours
      // and 3 alphas, entries 3 to 9 get 255. Without tRNS alphaCount stays 0 and all get 255.
      png_colorp entries = nullptr;
      int count = 0;
      png_get_PLTE(s.png, s.info, &entries, &count);
      png_bytep alpha = nullptr;
      int alphaCount = 0;
      if (transparency) png_get_tRNS(s.png, s.info, &alpha, &alphaCount, nullptr);
      palette.resize(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i)
        palette[static_cast<size_t>(i)] = {entries[i].red, entries[i].green, entries[i].blue,
                                           static_cast<uint8_t>(i < alphaCount ? alpha[i] : 255)};
    }
  } else {
    // Every remaining layout ends as 8-bit RGB or RGBA. Expanding also turns tRNS into an alpha
    // channel, which is why transparency makes bits 32 below even for a colour type without alpha.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    bits = (colour & PNG_COLOR_MASK_ALPHA) || transparency ? 32 : 24;
  }
  // libpng allocates its row buffers in png_read_update_info: check first.
  const uint64_t maxBytes = MaxDecodedBytes(s.reader.data.size(), kMaxInflateRatio);
  if (int rc = CheckRasterSize(width, height, bits, limits, maxBytes)) return rc;
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);

  if (int rc = AllocateRaster(out, width, height, bits, limits, maxBytes)) return rc;
  const size_t paletteSize = palette.size();
  // Copied entry by entry up to the shorter of the two, so the raster's own palette keeps its size
  // when the file has fewer colours.
  for (size_t i = 0; i < paletteSize && i < out.palette.size(); ++i) out.palette[i] = palette[i];

  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  if (png_get_pHYs(s.png, s.info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER) {
    out.dpiX = xRes * kInchesPerMetre;
    out.dpiY = yRes * kInchesPerMetre;
  }
  // By now size, palette and resolution are filled in, and no pixel has been read.
  if (limits.headerOnly) return kCodecOk;
  // 2-bit indices arrive one a byte: read them into a scratch block, then pack.
  const bool widen = depth == 2;
  std::vector<uint8_t>& wide = s.wide;
  // The scratch block covers the whole picture, not one row, because png_read_image goes over the
  // rows several times when the file is interlaced.
  if (widen) wide.resize(static_cast<size_t>(width) * height);
  s.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    s.rows[y] = widen ? wide.data() + static_cast<size_t>(y) * width : out.Row(y);
  png_read_image(s.png, s.rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is still reported as truncated.
  png_read_end(s.png, nullptr);
  if (widen) {
    for (png_uint_32 y = 0; y < height; ++y) {
      uint8_t* dst = out.Row(y);
      const uint8_t* src = wide.data() + static_cast<size_t>(y) * width;
      // Even columns go to the high half of a byte and odd ones to the low half: indices 2 and 1
      // become 0x21. The OR needs the row to be zero beforehand.
      for (png_uint_32 x = 0; x < width; ++x)
        dst[x / 2] = static_cast<uint8_t>(dst[x / 2] | (src[x] & 0x0F) << (x % 2 ? 0 : 4));
    }
  }
  // An index past the palette is refused rather than shown as black.
  if (colour == PNG_COLOR_TYPE_PALETTE && paletteSize < (size_t{1} << bits)) {
    // Only palettes that leave some index values unused are scanned: 200 colours at 8 bits are,
    // 256 are not. A 2-bit file has been widened to 4 bits, so its 4 colours at most always fall
    // short of 16.
    for (uint64_t y = 0; y < out.height; ++y)
      if (!IndicesInPalette(out.Row(y), out.width, bits, paletteSize)) return kCodecCorrupt;
  }
  return kCodecOk;
}

// The output vector belongs to the caller. EncodePng fills in the palette and alpha before
// RunEncode, so that no vector grows between setjmp and a jump.
struct EncodeState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t>* out = nullptr;
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  ~EncodeState() { png_destroy_write_struct(&png, &info); }
};

int RunEncode(EncodeState& s, const RasterView& view) {
  if (setjmp(png_jmpbuf(s.png))) return kCodecCorrupt;
  // Bytes reach the caller's vector as libpng produces them, so after a failure it may already
  // hold the start of a file.
  png_set_write_fn(s.png, s.out, PngWriteMemory, PngFlushNothing);
  const int bits = view.bitsPerPixel;
  // Grey rasters are written as palette pictures too, their ramp going out as PLTE.
  const int colour = bits <= 8    ? PNG_COLOR_TYPE_PALETTE
                     : bits == 24 ? PNG_COLOR_TYPE_RGB
                                  : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(view.width),
               static_cast<png_uint_32>(view.height), bits <= 8 ? bits : 8, colour,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (bits <= 8) {
    png_set_PLTE(s.png, s.info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.alpha.empty())
      png_set_tRNS(s.png, s.info, s.alpha.data(), static_cast<int>(s.alpha.size()), nullptr);
  }
  // 300 dpi divided by 0.0254 is 11811.02, stored as 11811 pixels per metre.
  if (view.dpiX > 0 && view.dpiY > 0)
    png_set_pHYs(s.png, s.info, static_cast<png_uint_32>(std::lround(view.dpiX / kInchesPerMetre)),
                 static_cast<png_uint_32>(std::lround(view.dpiY / kInchesPerMetre)),
                 PNG_RESOLUTION_METER);
  png_set_compression_level(s.png, 6);
  png_write_info(s.png, s.info);
  for (uint64_t y = 0; y < view.height; ++y)
    png_write_row(s.png, const_cast<png_bytep>(view.Row(y)));
  png_write_end(s.png, nullptr);
  return kCodecOk;
}

}  // namespace

int DecodePng(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits) {
  // Too little data to hold the signature counts as truncated, whatever the bytes are. The reader
  // still starts at 0, because libpng reads the signature again itself.
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
    return data.size() < 8 ? kCodecTruncated : kCodecCorrupt;
  auto s = std::make_unique<DecodeState>();
  s->reader.data = data;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningPassed);
  if (!s->png) return kCodecOutOfMemory;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return kCodecOutOfMemory;
  return RunDecode(*s, out, limits);
}

int EncodePng(const RasterView& view, std::vector<uint8_t>& out) {
  if (view.width > PNG_UINT_31_MAX || view.height > PNG_UINT_31_MAX) return kCodecTooLarge;
  auto s = std::make_unique<EncodeState>();
  s->out = &out;
  if (view.bitsPerPixel <= 8) {
    bool anyAlpha = false;
    for (const PaletteEntry& e : FullPalette(view)) {
      s->palette.push_back({e.r, e.g, e.b});
      s->alpha.push_back(e.a);
      anyAlpha |= e.a != 255;
    }
    // One entry below 255 keeps the alpha of the whole palette; if there is none, the empty list
    // makes RunEncode leave out tRNS.
    if (!anyAlpha) s->alpha.clear();
  }
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningPassed);
  if (!s->png) return kCodecOutOfMemory;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return kCodecOutOfMemory;
  return RunEncode(*s, view);
}

}  // namespace Imarex::CodecDetail
