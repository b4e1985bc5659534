#pragma once
// What the codecs share among themselves.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/deep_rewrite.h"
#include "platform/imarex/codecs/file_holds.h"

namespace Imarex::CodecDetail {

int DecodeBmp(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits);
int EncodeBmp(const RasterView& view, std::vector<uint8_t>& out);
// Takes the next bytes of a file being written; false stops the writing.
using ChunkSink = std::function<bool(const uint8_t* bytes, size_t count)>;
// The same bitmap handed out a few megabytes at a time, never whole;
// kCodecWriteFailed when the sink refuses.
int EncodeBmp(const RasterView& view, const ChunkSink& sink);
int DecodeJpeg(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits);
// `like`, when given, is a JPEG whose coding (sampling, quantisation tables,
// restart interval) the new one takes where it has as many components.
int EncodeJpeg(const RasterView& view, std::vector<uint8_t>& out, int quality,
               std::span<const uint8_t> like = {});
int DecodePng(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits);
int EncodePng(const RasterView& view, std::vector<uint8_t>& out);
int DecodeTiff(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits);
// The pages of a TIFF file and the bits of its first page's samples.
bool TiffHolds(std::span<const uint8_t> data, FileHolds* holds);
// The first page of a TIFF turned or cut at its depth, alone.
int RewriteTiffFirstPage(std::span<const uint8_t> data, const DeepChange& change,
                         std::vector<uint8_t>* out);
// BigTIFF when forced or when the file could pass 4 GB.
int EncodeTiff(const RasterView& view, std::vector<uint8_t>& out, bool forceBigTiff);

inline constexpr int kJpegQuality = 90;

// Checks a size against the limits and against `maxBytes`, before a
// library allocates for it.
int CheckRasterSize(uint64_t width, uint64_t height, int bitsPerPixel, const DecodeLimits& limits,
                    uint64_t maxBytes);
// Checks the size against the limits and against `maxBytes`, what the input
// can possibly hold, then gives `out` its pixels (zero) and palette size.
int AllocateRaster(DecodedRaster& out, uint64_t width, uint64_t height, int bitsPerPixel,
                   const DecodeLimits& limits, uint64_t maxBytes);

// What a compressed input of `inputBytes` may decode to at `ratio` bytes
// out per byte in, with room for small images whatever the input.
uint64_t MaxDecodedBytes(uint64_t inputBytes, uint64_t ratio);

// The grey ramp of 1 << bits entries (black first), or its inverse.
std::vector<PaletteEntry> GreyPalette(int bitsPerPixel, bool whiteFirst = false);
// The view's palette padded with black to 1 << bits entries.
std::vector<PaletteEntry> FullPalette(const RasterView& view);
// True when every palette entry is grey in ramp order (r = g = b = i * 255 / (n - 1)).
bool IsGreyRamp(std::span<const PaletteEntry> palette);
// Checks a view before encoding: size, depth, rows.
int CheckView(const RasterView& view);

// The palette index of pixel x of an indexed row (1, 4 or 8 bits).
inline uint32_t IndexAt(const uint8_t* row, uint64_t x, int bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// False when an index of the row lies past the palette's `colours` entries.
inline bool IndicesInPalette(const uint8_t* row, uint64_t width, int bits, uint64_t colours) {
  if (colours >= (uint64_t{1} << bits)) return true;
  for (uint64_t x = 0; x < width; ++x)
    if (IndexAt(row, x, bits) >= colours) return false;
  return true;
}

// Little-endian field access.
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}

}  // namespace Imarex::CodecDetail
