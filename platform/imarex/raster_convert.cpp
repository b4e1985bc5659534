/*
 * Allocates zeroed pixel storage within the memory the system can give, and converts rasters
 * between direct and indexed colour. Source pixels are read as three bytes through CRasterSampler.
 * For an indexed result the colours come first: ChoosePalette collects the exact ones and hands
 * over to MedianCut when there are too many. ConvertPixels then gives each pixel its nearest entry
 * and remembers the answer per colour. Its packing of 1-bit and 4-bit pixels relies on the zeros
 * that AllocatePixels leaves.
 */
#include "platform/imarex/raster_convert.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/fondix/large_pages.h"
#include "platform/imarex/raster_resample.h"

namespace Imarex {

namespace {

// The result stays below 1 << 24, so ConvertPixels can use it directly as a table index.
inline uint32_t Key(const uint8_t* rgb) {
  return uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16;
}

// A box of the 5-bit-per-channel colour cube for the median cut.
struct Box {
  // Both ends are inclusive, in cells from 0 to 31.
  uint8_t lo[3];
  uint8_t hi[3];
  uint64_t count;
};

constexpr int kCubeBits = 5;
constexpr int kCubeSide = 1 << kCubeBits;

inline int CubeIndex(int r, int g, int b) {
  return (r << (2 * kCubeBits)) | (g << kCubeBits) | b;
}

struct Histogram {
  std::vector<uint64_t> count = std::vector<uint64_t>(kCubeSide * kCubeSide * kCubeSide);
  // Full 8-bit channel values, three sums per cell, so that the final averages are finer than the
  // 5-bit cells.
  std::vector<uint64_t> sum = std::vector<uint64_t>(3 * kCubeSide * kCubeSide * kCubeSide);
};

template <class F>
void ForEachCell(const Box& b, F&& f) {
  for (int r = b.lo[0]; r <= b.hi[0]; ++r)
    for (int g = b.lo[1]; g <= b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) f(CubeIndex(r, g, bl), r, g, bl);
}

// Shrinks the box to the cells that hold pixels and counts them.
void Fit(Box& b, const Histogram& h) {
  // Starts inside out, so that the first cell with pixels sets both ends. A box without pixels
  // keeps its old bounds and gets count 0.
  uint8_t lo[3] = {kCubeSide - 1, kCubeSide - 1, kCubeSide - 1}, hi[3] = {0, 0, 0};
  uint64_t n = 0;
  ForEachCell(b, [&](int i, int r, int g, int bl) {
    if (!h.count[i]) return;
    n += h.count[i];
    const int c[3] = {r, g, bl};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min<uint8_t>(lo[k], static_cast<uint8_t>(c[k]));
      hi[k] = std::max<uint8_t>(hi[k], static_cast<uint8_t>(c[k]));
    }
  });
  b.count = n;
  if (n) {
    std::memcpy(b.lo, lo, 3);
    std::memcpy(b.hi, hi, 3);
  }
}

std::vector<PaletteEntry> MedianCut(const TRasterRows& rows, size_t maxColors) {
  Histogram h;
  CRasterSampler sampler(rows);
  uint8_t rgb[3];
  for (uint32_t y = 0; y < rows.height; ++y)
    for (uint32_t x = 0; x < rows.width; ++x) {
      sampler.Pixel(x, y, rgb);
      // Dropping three bits turns 200, 100, 50 into cell 25, 12, 6.
      const int i = CubeIndex(rgb[0] >> 3, rgb[1] >> 3, rgb[2] >> 3);
      ++h.count[i];
      for (int k = 0; k < 3; ++k) h.sum[3 * i + k] += rgb[k];
    }
  std::vector<Box> boxes{{{0, 0, 0}, {kCubeSide - 1, kCubeSide - 1, kCubeSide - 1}, 0}};
  Fit(boxes[0], h);
  while (boxes.size() < maxColors) {
    // Split the most populous box that still spans more than one cell,
    // along its longest side, where half its pixels lie on either side.
    Box* pick = nullptr;
    for (Box& b : boxes)
      if ((b.lo[0] != b.hi[0] || b.lo[1] != b.hi[1] || b.lo[2] != b.hi[2]) &&
          (!pick || b.count > pick->count))
        pick = &b;
    // Every box is down to a single cell, so the palette comes out smaller than maxColors.
    if (!pick) break;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (pick->hi[k] - pick->lo[k] > pick->hi[axis] - pick->lo[axis]) axis = k;
    std::vector<uint64_t> slab(kCubeSide);
    ForEachCell(*pick, [&](int i, int r, int g, int bl) {
      const int c[3] = {r, g, bl};
      slab[c[axis]] += h.count[i];
    });
    uint64_t acc = 0;
    int cut = pick->lo[axis];
    // Stops one slab short of hi, so each half gets at least one slab. Fit has left pixels in the
    // first and last slabs, so neither half is empty. Slabs of 10, 50 and 40 pixels add up to 10,
    // then 60, and the cut falls after the second.
    for (int v = pick->lo[axis]; v < pick->hi[axis]; ++v) {
      acc += slab[v];
      cut = v;
      if (2 * acc >= pick->count) break;
    }
    // Copied before pick is narrowed. The push_back below may move the boxes and leave pick
    // dangling, so it has to come last.
    Box upper = *pick;
    pick->hi[axis] = static_cast<uint8_t>(cut);
    upper.lo[axis] = static_cast<uint8_t>(cut + 1);
    Fit(*pick, h);
    Fit(upper, h);
    boxes.push_back(upper);
  }
  std::vector<PaletteEntry> palette;
  for (const Box& b : boxes) {
    uint64_t n = 0, s[3] = {0, 0, 0};
    ForEachCell(b, [&](int i, int, int, int) {
      n += h.count[i];
      for (int k = 0; k < 3; ++k) s[k] += h.sum[3 * i + k];
    });
    if (!n) continue;
    // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives 4.
    palette.push_back({static_cast<uint8_t>((s[0] + n / 2) / n),
                       static_cast<uint8_t>((s[1] + n / 2) / n),
                       static_cast<uint8_t>((s[2] + n / 2) / n), 255});
  }
  return palette;
}

// Only sets bits, so the row must start as zeros and each pixel be written once. The leftmost
// pixel takes the high bits: index 5 at x = 0 and 3 at x = 1 make 0x53.
void PutIndex(uint8_t* row, uint32_t x, uint32_t bits, uint8_t index) {
  if (bits == 8) {
    row[x] = index;
  } else if (bits == 4) {
    row[x >> 1] |= (x & 1) ? index : static_cast<uint8_t>(index << 4);
  } else {
    if (index) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

}  // namespace

uint64_t MaxRasterBytes() {
  // Memory the system can give without swapping (it counts reclaimable
  // caches); pages a fresh block would only receive on first touch, so an
  // overcommitted allocation would succeed here and fail later, fatally.
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kib) * 1024;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // With neither figure available, 4 GiB is assumed.
  if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 32;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool AllocatePixels(uint64_t bytes, std::vector<uint8_t>& pixels) {
  if (bytes > MaxRasterBytes()) return false;
  try {
    // Reserving maps the block without touching it, so that the zeroing
    // touches it in large pages.
    std::vector<uint8_t> block;
    block.reserve(static_cast<size_t>(bytes));
    Fondix::PreferLargePages(block.data(), bytes);
    // Fits the reserved capacity, so the block advised above is the one that gets zeroed. The swap
    // comes after everything that can throw, which leaves pixels untouched on failure.
    block.resize(static_cast<size_t>(bytes));
    pixels.swap(block);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

void CPixelBlock::CFree::operator()(uint8_t* p) const {
  std::free(p);
}

bool CPixelBlock::AllocateZeros(uint64_t bytes) {
  if (bytes > MaxRasterBytes() || bytes > SIZE_MAX) return false;
  // calloc leaves the fresh pages of a large block as the system gave
  // them, already zero.
  auto* p = static_cast<uint8_t*>(std::calloc(std::max<uint64_t>(bytes, 1), 1));
  if (!p) return false;
  Fondix::PreferLargePages(p, bytes);
  fresh_.reset(p);
  freshSize_ = bytes;
  vector_ = {};
  return true;
}

bool CPixelBlock::ClearIfSize(uint64_t bytes) {
  if (bytes == 0 || size() != bytes) return false;
  std::memset(data(), 0, static_cast<size_t>(bytes));
  return true;
}

std::vector<PaletteEntry> GreyRamp(uint32_t bits) {
  const uint32_t n = 1u << bits;
  std::vector<PaletteEntry> palette(n);
  for (uint32_t i = 0; i < n; ++i) {
    // 2 bits give 0, 85, 170, 255. The test for n == 1 avoids dividing by zero.
    const auto v = static_cast<uint8_t>(n == 1 ? 0 : i * 255 / (n - 1));
    palette[i] = {v, v, v, 255};
  }
  return palette;
}

std::vector<PaletteEntry> ChoosePalette(const TRasterRows& rows, size_t maxColors) {
  std::unordered_map<uint32_t, uint32_t> seen;
  std::vector<PaletteEntry> exact;
  CRasterSampler sampler(rows);
  uint8_t rgb[3];
  for (uint32_t y = 0; y < rows.height; ++y)
    for (uint32_t x = 0; x < rows.width; ++x) {
      sampler.Pixel(x, y, rgb);
      if (seen.emplace(Key(rgb), 0).second) {
        // Exactly maxColors colours are still returned as they are, in order of first appearance;
        // one more abandons the list, and MedianCut scans the raster again from the start.
        if (exact.size() == maxColors) return MedianCut(rows, maxColors);
        exact.push_back({rgb[0], rgb[1], rgb[2], 255});
      }
    }
  return exact;
}

uint8_t NearestPaletteIndex(std::span<const PaletteEntry> palette, const uint8_t rgb[3]) {
  uint32_t best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry always
  // replaces it.
  int bestDistance = 1 << 30;
  // Stops at 256 because the index is returned in one byte. An empty palette gives 0.
  for (uint32_t i = 0; i < palette.size() && i < 256; ++i) {
    const int dr = palette[i].r - rgb[0], dg = palette[i].g - rgb[1], db = palette[i].b - rgb[2];
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

void WritePixel(const TRasterRows& rows, uint32_t x, uint32_t y, const uint8_t rgb[3]) {
  uint8_t* row = rows.data + y * rows.stride;
  switch (rows.bitsPerPixel) {
    case 24:
      std::memcpy(row + 3 * uint64_t{x}, rgb, 3);
      break;
    case 32:
      std::memcpy(row + 4 * uint64_t{x}, rgb, 3);
      row[4 * uint64_t{x} + 3] = 255;
      break;
    case 8:
      row[x] = NearestPaletteIndex(rows.palette, rgb);
      break;
    case 4: {
      uint8_t& b = row[x >> 1];
      const uint8_t i = NearestPaletteIndex(rows.palette, rgb);
      // Replaces this pixel's half and keeps its neighbour's, so unlike PutIndex it can overwrite
      // pixels already set.
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | i)
                  : static_cast<uint8_t>((b & 0x0F) | i << 4);
      break;
    }
    case 1: {
      uint8_t& b = row[x >> 3];
      const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
      b = NearestPaletteIndex(rows.palette, rgb) ? (b | mask) : static_cast<uint8_t>(b & ~mask);
      break;
    }
    default:
      break;
  }
}

int ConvertPixels(const TRasterRows& src, uint32_t bits, std::vector<PaletteEntry>& palette,
                  std::vector<uint8_t>& outPixels, uint64_t& outStride) {
  uint64_t bytes = 0;
  if (!ComputeRasterLayout(src.width, src.height, bits, &outStride, &bytes))
    return kRasterBadArgument;
  if (!AllocatePixels(bytes, outPixels)) return kRasterNoMemory;
  CRasterSampler sampler(src);
  uint8_t rgb[3];
  if (bits > 8) {
    const uint32_t step = bits / 8;
    for (uint32_t y = 0; y < src.height; ++y) {
      uint8_t* row = outPixels.data() + y * outStride;
      for (uint32_t x = 0; x < src.width; ++x) {
        uint8_t* p = row + uint64_t{x} * step;
        // Alpha survives a 32 -> 32 copy only; other sources are opaque.
        sampler.Pixel(x, y, p);
        if (step == 4) p[3] = src.bitsPerPixel == 32 ? src.Row(y)[4 * uint64_t{x} + 3] : 255;
      }
    }
    return kRasterOk;
  }
  const size_t capacity = size_t{1} << bits;
  // Cut before the search, so that no index needs more than `bits` bits.
  if (palette.size() > capacity) palette.resize(capacity);
  // Photographs repeat colours: remember each colour's index once found.
  // Large images index a table of every 24-bit colour (32 MB); small ones
  // keep a map of the colours they have.
  constexpr uint16_t kUnknown = 0xFFFF;
  std::vector<uint16_t> table;
  std::unordered_map<uint32_t, uint8_t> cache;
  // From 4194304 pixels on, such as 2048 by 2048, the table is tried first.
  if (uint64_t{src.width} * src.height >= (uint64_t{1} << 22)) {
    try {
      table.assign(size_t{1} << 24, kUnknown);
    } catch (const std::bad_alloc&) {
      table.clear();  // the map still works, more slowly
    }
  }
  try {
    for (uint32_t y = 0; y < src.height; ++y) {
      uint8_t* row = outPixels.data() + y * outStride;
      for (uint32_t x = 0; x < src.width; ++x) {
        sampler.Pixel(x, y, rgb);
        uint8_t index;
        if (!table.empty()) {
          uint16_t& slot = table[Key(rgb)];
          // Palette indices end at 255, so the 0xFFFF mark cannot be mistaken for one.
          if (slot == kUnknown) slot = NearestPaletteIndex(palette, rgb);
          index = static_cast<uint8_t>(slot);
        } else {
          auto [it, added] = cache.try_emplace(Key(rgb), 0);
          if (added) it->second = NearestPaletteIndex(palette, rgb);
          index = it->second;
        }
        PutIndex(row, x, bits, index);
      }
    }
  } catch (const std::bad_alloc&) {
    outPixels.clear();
    return kRasterNoMemory;
  }
  // Padded only after the mapping, so no pixel can have matched a filler black.
  palette.resize(capacity, PaletteEntry{0, 0, 0, 255});
  return kRasterOk;
}

}  // namespace Imarex
