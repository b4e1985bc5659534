// Windows bitmap files: BITMAPCOREHEADER, BITMAPINFOHEADER and its later
// forms; 1, 4, 8 bits with palette, 16 and 32 bits (masks), 24 bits. The
// project file keeps such files as thumbnails, with or without the 14-byte
// file header, so both are read.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imarex/codecs/codec_internal.h"

namespace Imarex::CodecDetail {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
// Run-length data may end a picture early or skip over it; what it can
// describe is still held to this many bytes out per byte in.
constexpr uint64_t kMaxRleRatio = 4096;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr uint32_t kFileHeaderSize = 14;
constexpr double kInchesPerMetre = 0.0254;

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  // Masks must be contiguous runs of bits.
  bool Valid() const { return mask == 0 || ((max + 1) & max) == 0; }
  uint8_t Get(uint32_t pixel) const {
    if (!mask) return 0;
    uint32_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
  }
};

double DpiOf(int32_t pelsPerMetre) {
  return pelsPerMetre > 0 ? pelsPerMetre * kInchesPerMetre : 0.0;
}

int32_t PelsPerMetre(double dpi) {
  return dpi > 0 && dpi < 1e6 ? static_cast<int32_t>(std::lround(dpi / kInchesPerMetre)) : 0;
}

// Unpacks the masked pixels of one row into R,G,B(,A).
void UnpackMaskedRow(const uint8_t* src, uint8_t* dst, uint64_t width, int bits,
                     const Channel (&ch)[4], bool alpha) {
  for (uint64_t x = 0; x < width; ++x) {
    uint32_t pixel = bits == 16 ? Get16(src + x * 2) : Get32(src + x * 4);
    *dst++ = ch[0].Get(pixel);
    *dst++ = ch[1].Get(pixel);
    *dst++ = ch[2].Get(pixel);
    if (alpha) *dst++ = ch[3].Get(pixel);
  }
}

// Run-length encoded 8- or 4-bit pixels, rows bottom-up, into a zeroed
// raster. Pixels past the width are dropped, as readers of the format do;
// indices past the palette, data ending before the end-of-bitmap mark: errors.
int DecodeRle(const uint8_t* p, const uint8_t* end, int bits, uint32_t colours,
              DecodedRaster& out) {
  uint64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    if (index >= colours) return false;
    if (x < out.width && y < out.height) {
      uint8_t* row = out.Row(out.height - 1 - y);
      if (bits == 8)
        row[x] = static_cast<uint8_t>(index);
      else
        row[x / 2] = static_cast<uint8_t>(row[x / 2] | index << (x % 2 ? 0 : 4));
    }
    ++x;
    return true;
  };
  auto nibble = [](const uint8_t* q, uint32_t i) -> uint32_t {
    return i % 2 ? q[i / 2] & 0x0F : q[i / 2] >> 4;
  };
  while (end - p >= 2) {
    const uint32_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i)
        if (!put(bits == 8 ? value : i % 2 ? value & 0x0F : value >> 4)) return kCodecCorrupt;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return kCodecOk;
    } else if (value == 2) {  // move right and up
      if (end - p < 2) return kCodecTruncated;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // `value` literal pixels, padded to 16 bits
      const uint32_t bytes = bits == 8 ? value : (value + 1) / 2;
      const uint32_t padded = (bytes + 1) & ~1u;
      if (static_cast<uint64_t>(end - p) < padded) return kCodecTruncated;
      for (uint32_t i = 0; i < value; ++i)
        if (!put(bits == 8 ? p[i] : nibble(p, i))) return kCodecCorrupt;
      p += padded;
    }
    if (y > out.height) return kCodecCorrupt;
  }
  return kCodecTruncated;
}

}  // namespace

int DecodeBmp(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits) {
  const uint8_t* base = data.data();
  uint64_t size = data.size();
  uint64_t headerAt = 0;
  uint64_t pixelOffset = 0;  // 0: right after the palette
  if (size >= 2 && base[0] == 'B' && base[1] == 'M') {
    if (size < kFileHeaderSize + 4) return kCodecTruncated;
    pixelOffset = Get32(base + 10);
    headerAt = kFileHeaderSize;
  }
  if (size < headerAt + 4) return kCodecTruncated;
  const uint32_t headerSize = Get32(base + headerAt);
  if (headerSize != 12 && (headerSize < 40 || headerSize > 4096)) return kCodecCorrupt;
  if (size < headerAt + headerSize) return kCodecTruncated;
  const uint8_t* h = base + headerAt;

  int64_t width = 0, height = 0;
  uint32_t planes = 0, bits = 0, compression = kBiRgb, coloursUsed = 0;
  int32_t pelsX = 0, pelsY = 0;
  uint32_t masks[4] = {};
  uint64_t paletteAt = headerAt + headerSize;
  uint32_t paletteEntrySize = 4;
  if (headerSize == 12) {
    width = Get16(h + 4);
    height = Get16(h + 6);
    planes = Get16(h + 8);
    bits = Get16(h + 10);
    paletteEntrySize = 3;
  } else {
    width = static_cast<int32_t>(Get32(h + 4));
    height = static_cast<int32_t>(Get32(h + 8));
    planes = Get16(h + 12);
    bits = Get16(h + 14);
    compression = Get32(h + 16);
    pelsX = static_cast<int32_t>(Get32(h + 24));
    pelsY = static_cast<int32_t>(Get32(h + 28));
    coloursUsed = Get32(h + 32);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      // The masks follow a 40-byte header, or are part of a longer one.
      uint32_t count = compression == kBiAlphaBitfields ? 4 : 3;
      uint64_t at = headerAt + 40;
      if (headerSize == 40) paletteAt += count * 4;
      if (headerSize >= 56) count = 4;
      if (size < at + count * 4) return kCodecTruncated;
      for (uint32_t i = 0; i < count; ++i) masks[i] = Get32(base + at + i * 4);
    }
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (planes != 1) return kCodecCorrupt;
  if (width <= 0 || height <= 0) return kCodecCorrupt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return kCodecUnsupported;
  const bool masked = compression == kBiBitfields || compression == kBiAlphaBitfields;
  const bool rle = (compression == kBiRle8 && bits == 8) || (compression == kBiRle4 && bits == 4);
  if (compression != kBiRgb && !rle && !(masked && (bits == 16 || bits == 32)))
    return kCodecUnsupported;
  if (rle && topDown) return kCodecCorrupt;

  // Palette.
  uint32_t colours = 0;
  if (bits <= 8) {
    colours = coloursUsed ? coloursUsed : 1u << bits;
    if (colours > (1u << bits)) return kCodecCorrupt;
    if (paletteAt + uint64_t{colours} * paletteEntrySize > size) return kCodecTruncated;
  }
  const uint64_t srcStride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  // Without a file header the pixels follow the colour table, which deeper
  // images may carry too (as a hint for displays).
  const uint64_t tableEntries = bits <= 8 ? colours : coloursUsed;
  if (pixelOffset == 0) pixelOffset = paletteAt + tableEntries * paletteEntrySize;
  // A header read from the start of a file is checked against the whole.
  const uint64_t whole =
      limits.headerOnly && limits.wholeBytes > size ? limits.wholeBytes : uint64_t{size};
  if (pixelOffset < paletteAt || pixelOffset > whole) return kCodecCorrupt;
  if (!rle && static_cast<uint64_t>(height) > (whole - pixelOffset) / srcStride)
    return kCodecTruncated;

  // 16 bits and masks without alpha become 24, 32 bits with alpha stay 32.
  if (!masked && bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (!masked && bits == 32) {
    masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
  }
  const Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]),
                               Channel(masks[3])};
  for (const Channel& c : channels)
    if (!c.Valid()) return kCodecCorrupt;
  const bool alpha = bits == 32 && masks[3] != 0;
  const int outBits = bits <= 8 ? static_cast<int>(bits) : alpha ? 32 : 24;

  if (int rc = AllocateRaster(
          out, static_cast<uint64_t>(width), static_cast<uint64_t>(height), outBits, limits,
          rle ? MaxDecodedBytes(whole - pixelOffset, kMaxRleRatio) : UINT64_MAX))
    return rc;
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* p = base + paletteAt + uint64_t{i} * paletteEntrySize;
    out.palette[i] = {p[2], p[1], p[0], 255};
  }
  out.dpiX = DpiOf(pelsX);
  out.dpiY = DpiOf(pelsY);
  if (limits.headerOnly) return kCodecOk;
  if (rle) return DecodeRle(base + pixelOffset, base + size, static_cast<int>(bits), colours, out);

  const uint64_t w = out.width;
  bool anyAlpha = false;
  for (uint64_t y = 0; y < out.height; ++y) {
    const uint64_t srcRow = topDown ? y : out.height - 1 - y;
    const uint8_t* src = base + pixelOffset + srcRow * srcStride;
    uint8_t* dst = out.Row(y);
    if (bits <= 8) {
      if (!IndicesInPalette(src, w, static_cast<int>(bits), colours)) return kCodecCorrupt;
      std::memcpy(dst, src, out.stride);
    } else if (bits == 24) {
      for (uint64_t x = 0; x < w; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    } else {
      UnpackMaskedRow(src, dst, w, static_cast<int>(bits), channels, alpha);
      if (alpha && !anyAlpha)
        for (uint64_t x = 0; x < w && !anyAlpha; ++x) anyAlpha = dst[x * 4 + 3] != 0;
    }
  }
  // Plain 32-bit files mostly leave the fourth byte 0: then it means opaque.
  if (alpha && !anyAlpha && !masked)
    for (uint64_t y = 0; y < out.height; ++y)
      for (uint64_t x = 0; x < w; ++x) out.Row(y)[x * 4 + 3] = 255;
  return kCodecOk;
}

namespace {

// The file's row stride for the view: rows padded to four bytes.
uint64_t BmpStride(const RasterView& view) {
  return (view.width * static_cast<uint64_t>(view.bitsPerPixel) + 31) / 32 * 4;
}

// Appends the file header, the information header and the palette; the
// pixel rows follow, bottom-up.
int PutBmpHeader(const RasterView& view, std::vector<uint8_t>& out) {
  const int bits = view.bitsPerPixel;
  if (view.width > INT32_MAX || view.height > INT32_MAX) return kCodecTooLarge;
  const uint32_t headerSize = bits == 32 ? 108 : 40;  // 32 bits: V4 header with an alpha mask
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint64_t offset = kFileHeaderSize + headerSize + colours * 4;
  const uint64_t imageBytes = BmpStride(view) * view.height;
  if (offset + imageBytes > UINT32_MAX) return kCodecTooLarge;
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(offset + imageBytes));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(offset));
  Put32(out, headerSize);
  Put32(out, static_cast<uint32_t>(view.width));
  Put32(out, static_cast<uint32_t>(view.height));  // bottom-up
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bits));
  Put32(out, bits == 32 ? kBiBitfields : kBiRgb);
  Put32(out, static_cast<uint32_t>(imageBytes));
  Put32(out, static_cast<uint32_t>(PelsPerMetre(view.dpiX)));
  Put32(out, static_cast<uint32_t>(PelsPerMetre(view.dpiY)));
  Put32(out, colours);
  Put32(out, 0);
  if (bits == 32) {
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put32(out, mask);
    Put32(out, 0x73524742);          // 'sRGB'
    out.resize(out.size() + 48, 0);  // end points and gamma, unused
  }
  if (colours) {
    for (const PaletteEntry& e : FullPalette(view)) {
      out.push_back(e.b);
      out.push_back(e.g);
      out.push_back(e.r);
      out.push_back(0);
    }
  }
  return kCodecOk;
}

#if defined(__x86_64__)
// R,G,B to B,G,R five pixels at a time; answers the bytes done, a multiple
// of three. Each store's last byte is the next group's first, written
// again by the next store or by the caller's tail.
__attribute__((target("ssse3"))) uint64_t SwapRgbSsse3(const uint8_t* src, uint8_t* dst,
                                                       uint64_t bytes) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  uint64_t i = 0;
  for (; i + 16 <= bytes; i += 15)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(dst + i),
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), order));
  return i;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Row `y` of the file (counted from the bottom) into dst, its padding zero.
void PutBmpRow(const RasterView& view, uint64_t y, uint64_t stride, uint8_t* dst) {
  const int bits = view.bitsPerPixel;
  const uint8_t* src = view.Row(view.height - 1 - y);
  const uint64_t rowBytes = RowBytes(view.width, bits);
  std::memset(dst + rowBytes, 0, stride - rowBytes);
  if (bits <= 8) {
    std::memcpy(dst, src, rowBytes);
  } else if (bits == 24) {
    uint64_t done = 0;
#if defined(__x86_64__)
    if (HasSsse3()) done = SwapRgbSsse3(src, dst, rowBytes);
#endif
    for (uint64_t x = done / 3; x < view.width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  } else {
    for (uint64_t x = 0; x < view.width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
}

// Rows converted at a time when streaming: a few megabytes.
constexpr uint64_t kStreamChunkBytes = uint64_t{4} << 20;

}  // namespace

int EncodeBmp(const RasterView& view, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  if (int rc = PutBmpHeader(view, out)) {
    out.resize(start);
    return rc;
  }
  const uint64_t stride = BmpStride(view);
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(stride * view.height));
  for (uint64_t y = 0; y < view.height; ++y)
    PutBmpRow(view, y, stride, out.data() + at + y * stride);
  return kCodecOk;
}

int EncodeBmp(const RasterView& view, const ChunkSink& sink) {
  std::vector<uint8_t> chunk;
  if (int rc = PutBmpHeader(view, chunk)) return rc;
  if (!sink(chunk.data(), chunk.size())) return kCodecWriteFailed;
  const uint64_t stride = BmpStride(view);
  const uint64_t rows = std::clamp<uint64_t>(kStreamChunkBytes / std::max<uint64_t>(stride, 1), 1,
                                             std::max<uint64_t>(view.height, 1));
  chunk.resize(static_cast<size_t>(rows * stride));
  for (uint64_t y = 0; y < view.height; y += rows) {
    const uint64_t n = std::min(rows, view.height - y);
    for (uint64_t i = 0; i < n; ++i) PutBmpRow(view, y + i, stride, chunk.data() + i * stride);
    if (!sink(chunk.data(), static_cast<size_t>(n * stride))) return kCodecWriteFailed;
  }
  return kCodecOk;
}

}  // namespace Imarex::CodecDetail
