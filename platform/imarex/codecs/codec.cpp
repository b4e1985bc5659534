/*
 * Routes picture files to the codec for their format code, and holds the size, palette and view
 * checks the codecs can share. Decoding empties the raster, runs one codec, notes the orientation
 * and, when asked, turns the rows upright. Encoding checks the view first, then appends to a byte
 * vector or writes to a stream. Errors travel as return codes: the entry points turn
 * std::bad_alloc into kCodecOutOfMemory and undo partial results in the caller's raster or vector,
 * though bytes already sent to a stream stay there.
 */
#include "platform/imarex/codecs/codec.h"

#include <new>

#include "platform/flumex/streams.h"
#include "platform/fondix/large_pages.h"
#include "platform/imarex/codecs/codec_internal.h"
#include "platform/imarex/codecs/exif_orientation.h"
#include "platform/imarex/raster_orient.h"

namespace Imarex {

// Rounds up to whole bytes, without padding to a wider boundary: 5 pixels of 4 bits are 20 bits,
// and (20 + 7) / 8 gives 3 bytes.
uint64_t RowBytes(uint64_t width, int bitsPerPixel) {
  return (width * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
}

bool IsValidBitsPerPixel(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The view borrows the raster's palette and pixels, so the raster must outlive it and its vectors
// must not be resized meanwhile.
RasterView ViewOf(const DecodedRaster& raster) {
  RasterView view;
  view.width = raster.width;
  view.height = raster.height;
  view.bitsPerPixel = raster.bitsPerPixel;
  view.palette = raster.palette;
  view.dpiX = raster.dpiX;
  view.dpiY = raster.dpiY;
  view.stride = raster.stride;
  view.pixels = raster.pixels.data();
  return view;
}

int Decode(int format, std::span<const uint8_t> data, DecodedRaster& out,
           const DecodeLimits& limits) {
  // Clears what an earlier decode left, so fields that a codec doesn't set hold their defaults,
  // such as orientation 1.
  out = DecodedRaster{};
  int rc = kCodecUnknownFormat;
  try {
    switch (format) {
      case kImgFormatBmp:
        rc = CodecDetail::DecodeBmp(data, out, limits);
        break;
      case kImgFormatJpeg:
        rc = CodecDetail::DecodeJpeg(data, out, limits);
        // Set after the decoder has run, so the value taken from the file is the one MakeUpright
        // receives below.
        out.orientation = JpegOrientation(data);
        break;
      case kImgFormatPng:
        rc = CodecDetail::DecodePng(data, out, limits);
        out.orientation = PngOrientation(data);
        break;
      case kImgFormatTiff:
        rc = CodecDetail::DecodeTiff(data, out, limits);
        break;
      default:
        break;
    }
    // Stays inside the try block, so running out of memory while turning is answered like running
    // out while decoding.
    if (rc == kCodecOk && limits.upright) rc = MakeUpright(out, out.orientation);
  } catch (const std::bad_alloc&) {
    rc = kCodecOutOfMemory;
  }
  // A codec may fail with the raster half filled; this drops the pixels and the header fields
  // together.
  if (rc != kCodecOk) out = DecodedRaster{};
  return rc;
}

int Encode(int format, const RasterView& view, std::vector<uint8_t>& out) {
  return EncodeLike(format, view, {}, out);
}

// Only the JPEG case uses `like`. Bytes already in `out` are kept, and the new file follows them.
int EncodeLike(int format, const RasterView& view, std::span<const uint8_t> like,
               std::vector<uint8_t>& out) {
  if (int rc = CodecDetail::CheckView(view)) return rc;
  // Marks where the caller's own bytes end, so a failed encode can be cut back to exactly that
  // length.
  size_t start = out.size();
  int rc = kCodecUnknownFormat;
  try {
    switch (format) {
      case kImgFormatBmp:
        rc = CodecDetail::EncodeBmp(view, out);
        break;
      case kImgFormatJpeg:
        rc = CodecDetail::EncodeJpeg(view, out, CodecDetail::kJpegQuality, like);
        break;
      case kImgFormatPng:
        rc = CodecDetail::EncodePng(view, out);
        break;
      case kImgFormatTiff:
        rc = CodecDetail::EncodeTiff(view, out, false);
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    rc = kCodecOutOfMemory;
  }
  if (rc != kCodecOk) out.resize(start);
  return rc;
}

// `written` is zeroed before any check and set only on full success, so after a failure it reads 0
// even if the stream took some bytes.
int Encode(int format, const RasterView& view, Flumex::IFlxOStream* stream, uint64_t* written) {
  if (written) *written = 0;
  if (!stream) return kCodecBadArgument;
  if (format == kImgFormatBmp) {
    // Bitmaps go out as they are converted, without a copy of the whole.
    if (int rc = CodecDetail::CheckView(view)) return rc;
    uint64_t total = 0;
    int rc = kCodecOk;
    try {
      rc = CodecDetail::EncodeBmp(view, [&](const uint8_t* bytes, size_t count) {
        // Returning false makes EncodeBmp stop and answer kCodecWriteFailed; `total` counts only
        // chunks the stream accepted.
        if (stream->Write(bytes, count) != Flumex::kFlxOk) return false;
        total += count;
        return true;
      });
    } catch (const std::bad_alloc&) {
      rc = kCodecOutOfMemory;
    }
    if (rc == kCodecOk && written) *written = total;
    return rc;
  }
  // The other formats are built whole in memory first, so a failed encode sends nothing to the
  // stream.
  std::vector<uint8_t> bytes;
  if (int rc = Encode(format, view, bytes)) return rc;
  if (stream->Write(bytes.data(), bytes.size()) != Flumex::kFlxOk) return kCodecWriteFailed;
  if (written) *written = bytes.size();
  return kCodecOk;
}

namespace CodecDetail {

// Tests by division before multiplying, so a huge input saturates at UINT64_MAX instead of
// wrapping. `ratio` must not be 0. An input of 1,000 bytes at ratio 10 may give 10,000 bytes plus
// the 16 MiB allowance.
uint64_t MaxDecodedBytes(uint64_t inputBytes, uint64_t ratio) {
  constexpr uint64_t kSmallImage = uint64_t{16} << 20;
  if (inputBytes > (UINT64_MAX - kSmallImage) / ratio) return UINT64_MAX;
  return inputBytes * ratio + kSmallImage;
}

// The order matters: a width of at least 1 and a valid depth make the stride at least 1, so the
// divisions below can't divide by zero. Comparing height with limit / stride keeps the product
// from overflowing before stride * height is formed.
int CheckRasterSize(uint64_t width, uint64_t height, int bitsPerPixel, const DecodeLimits& limits,
                    uint64_t maxBytes) {
  if (width == 0 || height == 0) return kCodecCorrupt;
  if (!IsValidBitsPerPixel(bitsPerPixel)) return kCodecUnsupported;
  if (width > limits.maxDimension || height > limits.maxDimension) return kCodecTooLarge;
  const uint64_t stride = RowBytes(width, bitsPerPixel);
  if (height > limits.maxPixelBytes / stride || height > maxBytes / stride) return kCodecTooLarge;
  if (stride * height > SIZE_MAX) return kCodecTooLarge;
  return kCodecOk;
}

int AllocateRaster(DecodedRaster& out, uint64_t width, uint64_t height, int bitsPerPixel,
                   const DecodeLimits& limits, uint64_t maxBytes) {
  if (int rc = CheckRasterSize(width, height, bitsPerPixel, limits, maxBytes)) return rc;
  const uint64_t stride = RowBytes(width, bitsPerPixel);
  const uint64_t bytes = stride * height;
  try {
    if (!limits.headerOnly) {
      // Reserving first fixes the block's address, so the large-page request covers the memory
      // that assign then fills with zeros without reallocating.
      out.pixels.reserve(static_cast<size_t>(bytes));
      Fondix::PreferLargePages(out.pixels.data(), out.pixels.capacity());
      out.pixels.assign(static_cast<size_t>(bytes), 0);
    }
    if (bitsPerPixel <= 8)
      out.palette.assign(size_t{1} << bitsPerPixel, PaletteEntry{0, 0, 0, 255});
  } catch (const std::bad_alloc&) {
    out.pixels = {};
    return kCodecOutOfMemory;
  }
  out.width = width;
  out.height = height;
  out.bitsPerPixel = bitsPerPixel;
  out.stride = stride;
  return kCodecOk;
}

// Needs at least 1 bit, as n - 1 is the divisor. Two bits give 0, 85, 170, 255, or 255, 170, 85, 0
// with whiteFirst.
std::vector<PaletteEntry> GreyPalette(int bitsPerPixel, bool whiteFirst) {
  size_t n = size_t{1} << bitsPerPixel;
  std::vector<PaletteEntry> palette(n);
  for (size_t i = 0; i < n; ++i) {
    auto v = static_cast<uint8_t>(i * 255 / (n - 1));
    if (whiteFirst) v = static_cast<uint8_t>(255 - v);
    palette[i] = {v, v, v, 255};
  }
  return palette;
}

// Entries past 1 << bits are dropped, so any index the depth can express has exactly one entry.
std::vector<PaletteEntry> FullPalette(const RasterView& view) {
  std::vector<PaletteEntry> palette(size_t{1} << view.bitsPerPixel, PaletteEntry{0, 0, 0, 255});
  for (size_t i = 0; i < palette.size() && i < view.palette.size(); ++i)
    palette[i] = view.palette[i];
  return palette;
}

// Judges the ramp over the palette's own length, so three entries 0, 127, 255 pass too. Fewer than
// two entries are refused, which also keeps the divisor above zero, and an entry that isn't opaque
// fails.
bool IsGreyRamp(std::span<const PaletteEntry> palette) {
  size_t n = palette.size();
  if (n < 2) return false;
  for (size_t i = 0; i < n; ++i) {
    auto v = static_cast<uint8_t>(i * 255 / (n - 1));
    if (palette[i] != PaletteEntry{v, v, v, 255}) return false;
  }
  return true;
}

// The stride is checked only for views with pixels, since rowProc finds its rows by itself. A
// depth of 16 is valid for a raster, so it gets its own answer, kCodecUnsupported.
int CheckView(const RasterView& view) {
  if (view.width == 0 || view.height == 0 || !IsValidBitsPerPixel(view.bitsPerPixel))
    return kCodecBadArgument;
  if (view.bitsPerPixel == 16) return kCodecUnsupported;
  if (!view.pixels && !view.rowProc) return kCodecBadArgument;
  if (view.pixels && view.stride < RowBytes(view.width, view.bitsPerPixel))
    return kCodecBadArgument;
  return kCodecOk;
}

}  // namespace CodecDetail
}  // namespace Imarex
