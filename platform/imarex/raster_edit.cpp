/*
 * Recolours a raster and copies a rectangle of one raster into another. The grey and
 * black-and-white conversions read the old pixels as luma into a fresh indexed raster, which then
 * replaces the old one. Brightness and contrast are written straight into the bytes of 24 and 32
 * bit images, while an indexed image gets a changed palette over the same indexes. A paste clips
 * the rectangle to both rasters first, then copies each row in runs that a polygon may narrow.
 * Rows taken from an image point into it, so they must not be used once its pixels are replaced.
 */
#include "platform/imarex/raster_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/imarex/raster_convert.h"
#include "platform/imarex/raster_resample.h"
#include "platform/imarex/row_bands.h"

namespace Imarex {
namespace {

// Brightness as a whole step added with saturation, contrast as a factor
// about mid grey in fixed point: m = ((t - 128) * 128 * factor) >> 16,
// factor = f * 512 (so at most 64). The scalar and the vector paths use
// exactly these integers, so every path gives the same bytes.
struct TAdjustment {
  int add = 0;     // -255 .. 255
  int factor = 0;  // 0 .. 32767
};

// NaN and infinities count as 0, other values are held to -100 .. 100. Contrast 0 gives f = 1 and
// factor 512, which changes nothing; 50 gives 150 / 50 = 3 and factor 1536. At 100 the quotient
// would divide by zero, hence the fixed 64.
TAdjustment MakeAdjustment(double brightness, double contrast) {
  brightness = std::clamp(std::isfinite(brightness) ? brightness : 0.0, -100.0, 100.0);
  contrast = std::clamp(std::isfinite(contrast) ? contrast : 0.0, -100.0, 100.0);
  // -100 flattens everything to mid grey, 100 leaves (nearly) a threshold.
  const double f = contrast >= 100.0 ? 64.0 : (100.0 + contrast) / (100.0 - contrast);
  TAdjustment a;
  a.add = int(std::lround(brightness * 2.55));
  // 64 * 512 = 32768 is one more than a signed 16-bit lane holds, and the vector paths load the
  // factor into such lanes. Contrasts above about 96.9 all end at 32767.
  a.factor = int(std::clamp<long>(std::lround(f * 512.0), 0, 32767));
  return a;
}

// With add 0 and factor 1536, the value 200 gives (72 * 128 * 1536) >> 16 = 216, and 216 + 128 is
// held to 255; 100 gives -84 and so 44. The largest product, 128 * 128 * 32767 in size, still fits
// an int.
uint8_t Adjust(const TAdjustment& a, uint8_t v) {
  const int t = std::clamp(v + a.add, 0, 255);
  const int m = ((t - 128) * 128 * a.factor) >> 16;
  return static_cast<uint8_t>(std::clamp(m + 128, 0, 255));
}

#if defined(__x86_64__)
// The same on 32 bytes at a time, for processors that have AVX2; answers
// how many bytes it did (a multiple of 32).
__attribute__((target("avx2"))) uint64_t AdjustBytesAvx2(const TAdjustment& a, uint8_t* p,
                                                         uint64_t n, bool alphaEvery4) {
  const __m256i add = _mm256_set1_epi8(static_cast<char>(std::min(std::abs(a.add), 255)));
  const __m256i factor = _mm256_set1_epi16(static_cast<short>(a.factor));
  const __m256i mid = _mm256_set1_epi16(128);
  const __m256i zero = _mm256_setzero_si256();
  // In little-endian order the mask covers the fourth byte of each pixel, so p must point at the
  // start of a pixel. A zero mask takes every byte from the result.
  const __m256i alpha = _mm256_set1_epi32(alphaEvery4 ? int(0xFF000000u) : 0);
  uint64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i t = a.add >= 0 ? _mm256_adds_epu8(in, add) : _mm256_subs_epu8(in, add);
    // Unpacking works per 128-bit lane and packing undoes it the same way.
    __m256i lo = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(t, zero), mid), 7);
    __m256i hi = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(t, zero), mid), 7);
    // After the shift by 7 the lanes hold -16384 .. 16256, which fits signed 16 bits. mulhi keeps
    // the upper half of the 32-bit product, the same as >> 16 in Adjust, and packing with unsigned
    // saturation replaces its last clamp.
    lo = _mm256_add_epi16(_mm256_mulhi_epi16(lo, factor), mid);
    hi = _mm256_add_epi16(_mm256_mulhi_epi16(hi, factor), mid);
    const __m256i out = _mm256_packus_epi16(lo, hi);
    const __m256i kept =
        _mm256_or_si256(_mm256_andnot_si256(alpha, out), _mm256_and_si256(alpha, in));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), kept);
  }
  return i;
}

// Asks the processor once and keeps the answer. AdjustBytesAvx2 may be called only when this is
// true.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// A run of colour bytes in place; `alphaEvery4` keeps every fourth byte.
void AdjustBytes(const TAdjustment& a, uint8_t* p, uint64_t n, bool alphaEvery4) {
  // Each loop takes up where the wider one stopped: with AVX2, 50 bytes go as 32, 16 and 2. Both
  // block sizes are multiples of 4, so (i & 3) == 3 still finds the alpha byte in the last loop.
  uint64_t i = 0;
#if defined(__x86_64__)
  if (HasAvx2()) i = AdjustBytesAvx2(a, p, n, alphaEvery4);
#endif
#if defined(__SSE2__)
  const __m128i add = _mm_set1_epi8(static_cast<char>(std::min(std::abs(a.add), 255)));
  const __m128i factor = _mm_set1_epi16(static_cast<short>(a.factor));
  const __m128i mid = _mm_set1_epi16(128);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi32(alphaEvery4 ? int(0xFF000000u) : 0);
  for (; i + 16 <= n; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i t = a.add >= 0 ? _mm_adds_epu8(in, add) : _mm_subs_epu8(in, add);
    __m128i lo = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(t, zero), mid), 7);
    __m128i hi = _mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(t, zero), mid), 7);
    lo = _mm_add_epi16(_mm_mulhi_epi16(lo, factor), mid);
    hi = _mm_add_epi16(_mm_mulhi_epi16(hi, factor), mid);
    const __m128i out = _mm_packus_epi16(lo, hi);
    const __m128i kept = _mm_or_si128(_mm_andnot_si128(alpha, out), _mm_and_si128(alpha, in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), kept);
  }
#endif
  for (; i < n; ++i)
    if (!alphaEvery4 || (i & 3) != 3) p[i] = Adjust(a, p[i]);
}

bool IsGreyRamp(std::span<const PaletteEntry> palette) {
  if (palette.size() != 256) return false;
  for (size_t i = 0; i < 256; ++i)
    if (palette[i].r != i || palette[i].g != i || palette[i].b != i) return false;
  return true;
}

// The weights add up to 256, so a grey keeps its value and white stays 255 without a clamp. Pure
// green gives (150 * 255 + 128) >> 8 = 149.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((77u * r + 150u * g + 29u * b + 128u) >> 8);
}

// The index of pixel x of an indexed row.
uint32_t IndexAt(const uint8_t* row, uint32_t bits, uint32_t x) {
  switch (bits) {
    case 1:
      // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted right by 5.
      return row[x >> 3] >> (7 - (x & 7)) & 1u;
    case 4:
      return x & 1 ? row[x >> 1] & 0x0Fu : uint32_t{row[x >> 1]} >> 4;
    default:
      return row[x];
  }
}

// Installs new pixels over the image, keeping its resolution.
int Replace(IRasterImage* image, DecodedRaster&& raster) {
  // AdoptPixels overwrites the resolution with the one stored in the raster, so the old values are
  // read before it and set back after it. If it fails, its answer is passed on.
  uint32_t dx = 0, dy = 0;
  image->GetResolutionX(&dx);
  image->GetResolutionY(&dy);
  if (int r = image->AdoptPixels(std::move(raster))) return r;
  image->SetResolutionX(dx);
  image->SetResolutionY(dy);
  return kRasterOk;
}

// Whether (px, py) lies inside the polygon by the non-zero winding rule.
class TWindingSpans {
 public:
  // Keeps only a view of the vertices, which must outlive this object.
  explicit TWindingSpans(std::span<const TClipVertex> polygon) : polygon_(polygon) {}
  // The runs [x0, x1) of row y whose pixel centres are inside.
  void Row(int32_t y, std::vector<std::pair<int64_t, int64_t>>& runs) {
    runs.clear();
    crossings_.clear();
    const double cy = y + 0.5;
    const size_t n = polygon_.size();
    for (size_t i = 0; i < n; ++i) {
      const TClipVertex& a = polygon_[i];
      const TClipVertex& b = polygon_[(i + 1) % n];
      // A vertex exactly on the centre line counts as above it, so an outline passing through that
      // vertex crosses once, not twice. Horizontal edges drop out here, which also keeps the
      // divisor below from being zero.
      if ((a.y <= cy) == (b.y <= cy)) continue;
      const double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
      crossings_.push_back({x, b.y > a.y ? 1 : -1});
    }
    std::sort(crossings_.begin(), crossings_.end(),
              [](const auto& l, const auto& r) { return l.first < r.first; });
    // The sum stays the same between two neighbouring crossings, and any value but 0 means inside.
    // Parts that overlap with the same direction reach 2 or -2 and stay filled.
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings_.size(); ++i) {
      winding += crossings_[i].second;
      if (winding == 0) continue;
      // Pixels whose centre x + 0.5 lies between the two crossings.
      const int64_t x0 = static_cast<int64_t>(std::ceil(crossings_[i].first - 0.5));
      // Both ends round alike, so neighbouring runs never share a pixel. Crossings at 1.2 and 4.5
      // give ceil(0.7) = 1 and ceil(4.0) = 4, thus pixels 1 to 3; the centre at 4.5 is left out.
      const int64_t x1 = static_cast<int64_t>(std::ceil(crossings_[i + 1].first - 0.5));
      if (x0 < x1) runs.push_back({x0, x1});
    }
  }

 private:
  std::span<const TClipVertex> polygon_;
  std::vector<std::pair<double, int>> crossings_;
};

}  // namespace

namespace {

// A raster of the image's size in `bits` bits over `palette`, its pixels
// zero; false without memory.
bool MakeIndexedRaster(const TRasterRows& rows, int bits, std::vector<PaletteEntry> palette,
                       DecodedRaster& out) {
  out.width = rows.width;
  out.height = rows.height;
  out.bitsPerPixel = bits;
  out.palette = std::move(palette);
  uint64_t bytes = 0;
  return ComputeRasterLayout(rows.width, rows.height, uint32_t(bits), &out.stride, &bytes) &&
         AllocatePixels(bytes, out.pixels);
}

// Calls put(outRow, x, luma) for every pixel of the rows, the rows split
// over the cores.
template <class Put>
void ForEachLuma(const TRasterRows& rows, DecodedRaster& out, Put&& put) {
  // Luma is worked out once per palette entry. An index past the end of the palette reads as 0,
  // black.
  uint8_t paletteLuma[256] = {};
  for (size_t i = 0; i < rows.palette.size() && i < 256; ++i)
    paletteLuma[i] = Luma(rows.palette[i].r, rows.palette[i].g, rows.palette[i].b);
  const uint32_t bits = rows.bitsPerPixel;
  // Bands may run at the same time, so `put` must write only to the row it is given. Packed pixels
  // share bytes only within a row, so two bands do not write the same byte.
  ForRowBands(rows.height, uint64_t{rows.width} * rows.height * 3, [&](uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y < y1; ++y) {
      const uint8_t* src = rows.data + y * rows.stride;
      uint8_t* dst = out.Row(y);
      if (bits == 24 || bits == 32) {
        const uint32_t step = bits / 8;
        for (uint32_t x = 0; x < rows.width; ++x, src += step)
          put(dst, x, Luma(src[0], src[1], src[2]));
      } else {
        for (uint32_t x = 0; x < rows.width; ++x) put(dst, x, paletteLuma[IndexAt(src, bits, x)]);
      }
    }
  });
}

}  // namespace

int ConvertToGrayScale(IRasterImage* image) {
  if (!image) return kRasterBadArgument;
  TRasterRows rows;
  if (image->GetRows(&rows) != kRasterOk || rows.width == 0) return kRasterNoData;
  if (rows.bitsPerPixel == 8 && IsGreyRamp(rows.palette)) return kRasterOk;
  DecodedRaster grey;
  // The result is built beside the image, which is first touched in Replace, so running out of
  // memory here changes nothing.
  if (!MakeIndexedRaster(rows, 8, GreyRamp(8), grey)) return kRasterNoMemory;
  ForEachLuma(rows, grey, [](uint8_t* row, uint32_t x, uint8_t luma) { row[x] = luma; });
  return Replace(image, std::move(grey));
}

int ConvertToBlackAndWhite(IRasterImage* image) {
  if (!image) return kRasterBadArgument;
  TRasterRows rows;
  if (image->GetRows(&rows) != kRasterOk || rows.width == 0) return kRasterNoData;
  // A 1-bit source is converted too, because its palette may be coloured or reversed: where entry
  // 0 is white, its pixels come out as 1.
  DecodedRaster bw;
  if (!MakeIndexedRaster(rows, 1, GreyRamp(1), bw)) return kRasterNoMemory;
  ForEachLuma(rows, bw, [](uint8_t* row, uint32_t x, uint8_t luma) {
    // Only white bits are written, which relies on the raster starting as zeros. Pixel 10 sets
    // 0x20 in byte 1.
    if (luma >= kBlackWhiteThreshold) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  });
  return Replace(image, std::move(bw));
}

void BrightnessContrastTable(double brightness, double contrast, uint8_t table[256]) {
  const TAdjustment a = MakeAdjustment(brightness, contrast);
  for (int v = 0; v < 256; ++v) table[v] = Adjust(a, uint8_t(v));
}

int AdjustBrightnessContrast(IRasterImage* image, double brightness, double contrast) {
  if (!image) return kRasterBadArgument;
  TRasterRows rows;
  if (image->GetRows(&rows) != kRasterOk || rows.width == 0) return kRasterNoData;
  uint8_t table[256];
  BrightnessContrastTable(brightness, contrast, table);
  if (rows.bitsPerPixel <= 8) {
    // Indexed pixels keep their indexes; their colours change.
    DecodedRaster copy;
    // The palette in the rows is read-only, so the new colours travel in a full copy of the raster
    // with the same stride and pixel bytes.
    copy.width = rows.width;
    copy.height = rows.height;
    copy.bitsPerPixel = static_cast<int>(rows.bitsPerPixel);
    copy.stride = rows.stride;
    for (const PaletteEntry& e : rows.palette)
      copy.palette.push_back({table[e.r], table[e.g], table[e.b], e.a});
    if (!AllocatePixels(rows.stride * rows.height, copy.pixels)) return kRasterNoMemory;
    std::memcpy(copy.pixels.data(), rows.data, copy.pixels.size());
    return Replace(image, std::move(copy));
  }
  const uint64_t rowBytes = uint64_t{rows.width} * (rows.bitsPerPixel / 8);
  const bool alpha = rows.bitsPerPixel == 32;
  const TAdjustment adjustment = MakeAdjustment(brightness, contrast);
  ForRowBands(rows.height, rowBytes * rows.height, [&](uint32_t y0, uint32_t y1) {
    // Rows follow each other without padding: one run per band.
    if (rows.stride == rowBytes)
      return AdjustBytes(adjustment, rows.data + y0 * rows.stride, rowBytes * (y1 - y0), alpha);
    // With padded rows each row is its own run, so the count that finds alpha starts again at the
    // row's first pixel.
    for (uint32_t y = y0; y < y1; ++y)
      AdjustBytes(adjustment, rows.data + y * rows.stride, rowBytes, alpha);
  });
  return kRasterOk;
}

int AdjustBrightness(IRasterImage* image, double brightness) {
  return AdjustBrightnessContrast(image, brightness, 0.0);
}

int AdjustContrast(IRasterImage* image, double contrast) {
  return AdjustBrightnessContrast(image, 0.0, contrast);
}

int PasteImage(IRasterImage* to, IRasterImage* from, const TPixelRect& source, int32_t dx,
               int32_t dy, std::span<const TClipVertex> clip) {
  if (!to || !from) return kRasterBadArgument;
  TRasterRows dst, src;
  if (to->GetRows(&dst) != kRasterOk || dst.width == 0 || from->GetRows(&src) != kRasterOk ||
      src.width == 0)
    return kRasterNoData;
  // The source rectangle inside the source, then its image inside the
  // destination, in 64 bits so that no shift can overflow.
  int64_t l = std::max<int64_t>(source.left, 0), t = std::max<int64_t>(source.top, 0);
  int64_t r = std::min<int64_t>(source.right, src.width);
  int64_t b = std::min<int64_t>(source.bottom, src.height);
  // Source pixel (x, y) lands on (x + dx, y + dy), whatever the rectangle's own corner is. The
  // destination's edges, moved back by the shift, therefore limit the source: with dx = 90 and a
  // destination width of 100, r is at most 10; with dx = -5, l is at least 5.
  l = std::max<int64_t>(l, -int64_t{dx});
  t = std::max<int64_t>(t, -int64_t{dy});
  r = std::min<int64_t>(r, int64_t{dst.width} - dx);
  b = std::min<int64_t>(b, int64_t{dst.height} - dy);
  if (l >= r || t >= b) return kRasterOk;
  // One or two vertices count as no polygon, and the whole rectangle is pasted.
  const bool polygon = clip.size() >= 3;
  // Indexed images of equal depth do not qualify, since one index can mean different colours in
  // the two palettes. A direct copy of 32-bit pixels takes their alpha along.
  const bool sameForm =
      src.bitsPerPixel == dst.bitsPerPixel && (src.bitsPerPixel == 24 || src.bitsPerPixel == 32);
  const CRasterSampler sampler(src);
  TWindingSpans spans(clip);
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (int64_t sy = t; sy < b; ++sy) {
    const int64_t ty = sy + dy;
    runs.clear();
    if (polygon) {
      spans.Row(static_cast<int32_t>(ty), runs);
    } else {
      runs.push_back({l + dx, r + dx});
    }
    for (auto [x0, x1] : runs) {
      // A polygon's runs know nothing of the rectangle and may even start at negative columns;
      // this cut keeps the offsets below inside both rasters.
      x0 = std::max(x0, l + dx);
      x1 = std::min(x1, r + dx);
      if (x0 >= x1) continue;
      if (sameForm) {
        const uint32_t px = src.bitsPerPixel / 8;
        std::memcpy(dst.data + uint64_t(ty) * dst.stride + uint64_t(x0) * px,
                    src.data + uint64_t(sy) * src.stride + uint64_t(x0 - dx) * px,
                    uint64_t(x1 - x0) * px);
        continue;
      }
      for (int64_t tx = x0; tx < x1; ++tx) {
        uint8_t rgb[3];
        sampler.Pixel(uint32_t(tx - dx), uint32_t(sy), rgb);
        WritePixel(dst, uint32_t(tx), uint32_t(ty), rgb);
      }
    }
  }
  return kRasterOk;
}

}  // namespace Imarex
