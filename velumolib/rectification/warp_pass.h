#pragma once
// The pixel pass shared by the rectifiers and the distortion corrector:
// reads the source, creates the destination, walks it and reports progress.
//
// Progress: (0, 0) once the destination exists and pixel access is open;
// then, for the destination columns in order, (0, ceil(p)) whenever
// p = x * 100 / width has grown by more than `step` since the last call
// that answered non-zero. A 0 answer stops the pass: the columns before the
// one being reported are complete, that column holds its first pixel, and
// nothing else is written. The pixels themselves are filled in strips of
// columns, row by row within a strip, so memory is touched in order, and
// the strips of the columns between two calls are shared among the pass
// threads; the calls come from the calling thread, between those runs, in
// the same sequence as a column-by-column walk gives them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "velumolib/rectification/grid_frame.h"
#include "velumolib/rectification/parallel_tiles.h"
#include "velumolib/rectification/rectifier_types.h"
#include "velumolib/rectification/warp_kernels.h"

namespace VelumoLib {

// What a pass needs of its source, read once.
struct TWarpSourceInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t dpiX = 0;  // raised to at least 10
  uint32_t dpiY = 0;
  std::vector<uint32_t> palette;  // sources of 8 bits or fewer
  uint32_t createFormat = 0;      // the source's bits, or 16 with the palette
};

// 0, or the first failing answer of the image.
unsigned ReadWarpSource(Imarex::IRasterImage* src, TWarpSourceInfo* info);

// Whether the image already is width x height at that depth.
bool HasSizeAndDepth(Imarex::IRasterImage* image, uint32_t width, uint32_t height,
                     uint32_t bitsPerPixel);

// Creates the destination at width x height; one that already has that
// size and the depth to make (24 or 32 bits) is kept as it is, with
// `*kept` set. With `shrink`, while that fails and the width is at least
// 320, tries 95% of the width with the same aspect. 0 with the size made,
// or the last failure.
unsigned CreateWarpDestination(Imarex::IRasterImage* dst, const TWarpSourceInfo& info,
                               uint32_t* width, uint32_t* height, bool shrink, bool* kept);

// The kernels' view of a raster's rows (the background is left as it is).
void SetWarpSource(const Imarex::TRasterRows& rows, TWarpSourceRows* source);

struct TWarpPassOptions {
  int method = 0;
  uint32_t background = 0xFFFFFF;  // 0x00BBGGRR
  bool flipped = false;            // y of both images runs against the row index
  double progressStep = 5.0;
  VelumoComputeProgressCB callback = nullptr;
  void* user = nullptr;
  // The destination was kept with an earlier result: a stopped pass clears
  // what it did not reach. A created one is left as Create made it.
  bool keptDestination = false;
};

class CWarpPass {
 public:
  // Opens access on the source, then on the destination, and makes the
  // first progress call. Run only when Open answered 0.
  unsigned Open(Imarex::IRasterImage* src, Imarex::IRasterImage* dst,
                const TWarpPassOptions& options);
  // Fills the destination. `map(y, x0, n, sx, sy)` gives the source
  // positions of destination pixels x0 .. x0 + n - 1 of row y, both in the
  // mapping's frame, each from its own column and row alone; a mapper
  // with kThreadSafe is called from several threads at once. 0, or 1 when
  // the callback stopped the pass.
  template <class Mapper>
  unsigned Run(const Mapper& map);
  // Closes access on the destination, then on the source.
  void Close();
  ~CWarpPass() { Close(); }

 private:
  static constexpr uint32_t kStripWidth = 256;
  static constexpr uint32_t kBandRows = 32;

  double Percent(uint32_t x) const { return x * 100.0 / dst_.width; }
  // The next column at or after `from` whose check calls back; the width
  // when none does.
  uint32_t NextReport(uint32_t from) const;
  // Asks the memory for the source lines under n positions (in the
  // mapping's frame) and the lines below them the method reads.
  void PrefetchSource(const double* sx, const double* sy, uint32_t n) const;
  // In a kept destination, zeros the pixels a stopped pass did not reach:
  // columns x on, but the first pixel of column x when written. It then
  // reads as a fresh one would.
  void ClearUnreached(uint32_t x, bool firstPixelWritten) const;
  uint8_t* DstPixel(uint32_t x, uint32_t y) const {
    const uint32_t row = options_.flipped ? dst_.height - 1 - y : y;
    return dst_.data + row * dst_.stride + uint64_t{x} * (dst_.bitsPerPixel / 8);
  }
  template <class Mapper>
  void Fill(const Mapper& map, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);

  Imarex::IRasterImage* src_ = nullptr;
  Imarex::IRasterImage* dst_image_ = nullptr;
  bool srcOpen_ = false;
  bool dstOpen_ = false;
  bool stopped_ = false;
  TWarpPassOptions options_;
  TWarpSourceRows source_;
  Imarex::TRasterRows dst_;
  WarpSpanKernel kernel_ = nullptr;
  double last_ = 0.0;
};

template <class Mapper>
void CWarpPass::Fill(const Mapper& map, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  if (x0 >= x1 || y0 >= y1) return;
  // Strips sit at fixed columns whatever the range, so that every pixel is
  // computed the same way however the work is cut and shared.
  const uint32_t firstStrip = x0 / kStripWidth, strips = (x1 - 1) / kStripWidth + 1 - firstStrip;
  const uint32_t bands = (y1 - y0 + kBandRows - 1) / kBandRows;
  auto tile = [&](uint32_t t) {
    // Each row's positions are mapped a row ahead, and the source lines
    // they fall on asked for, while the row before is resampled.
    double sx[2][kStripWidth], sy[2][kStripWidth];
    const uint32_t strip = (firstStrip + t / bands) * kStripWidth;
    const uint32_t from = std::max(strip, x0), to = std::min(strip + kStripWidth, x1);
    const uint32_t top = y0 + t % bands * kBandRows, bottom = std::min(top + kBandRows, y1);
    map(top, from, to - from, sx[0], sy[0]);
    for (uint32_t y = top, row = 0; y < bottom; ++y, row ^= 1) {
      if (y + 1 < bottom) {
        map(y + 1, from, to - from, sx[row ^ 1], sy[row ^ 1]);
        PrefetchSource(sx[row ^ 1], sy[row ^ 1], to - from);
      }
      kernel_(source_, TWarpSpan{DstPixel(from, y), sx[row], sy[row], to - from});
    }
  };
  if constexpr (Mapper::kThreadSafe) {
    RunTiles(strips * bands, tile);
  } else {
    for (uint32_t t = 0; t < strips * bands; ++t) tile(t);
  }
}

template <class Mapper>
unsigned CWarpPass::Run(const Mapper& map) {
  if (stopped_) {
    ClearUnreached(0, false);
    return 1;
  }
  const uint32_t width = dst_.width, height = dst_.height;
  uint32_t x = 0, checkFrom = 0;
  while (x < width) {
    const uint32_t report = options_.callback ? NextReport(checkFrom) : width;
    Fill(map, x, report, 0, height);
    if (report >= width) break;
    const double p = Percent(report);
    if (options_.callback(0, static_cast<uint32_t>(std::ceil(p)), options_.user) == 0) {
      Fill(map, report, report + 1, 0, 1);  // the column's first pixel came before the call
      ClearUnreached(report, true);
      return 1;
    }
    last_ = p;
    x = report;
    checkFrom = report + 1;
  }
  return 0;
}

// Frames and prepares a grid that holds its transform, as the rectifiers
// hand grids out: the source's size, its photo resolution (photo_resolution.h)
// for the source and its resolutions raised to 10 for the destination, the
// image centre, the automatic destination size with the scale corrections;
// a size above `maxEnlargement` times the source's, per axis, is replaced
// by the source's size (a grid of square pixels fits the plane into it).
// 0, an image call's failure or Prepare's.
unsigned SetupRectificationGrid(Imarex::IRasterImage* src, IVelumoRectificationGridFrame* grid,
                                T_POINT2D centre, double scaleX, double scaleY,
                                int32_t maxEnlargement);

// A rectification through a prepared grid: reads the source, creates the
// destination at the grid's size (with `shrink`, smaller sizes after a
// failure, the grid then prepared again for the size made so that the whole
// plane fits), gives it the source's resolutions, runs the pass with
// `run(pass)` and fills the trapezium (may be null) with the grid's
// destination positions of the source corners, or zeros unless the answer
// is 0.
template <class Run>
unsigned RunRectification(Imarex::IRasterImage* src, Imarex::IRasterImage* dst,
                          IVelumoRectificationGridFrame* grid, bool shrink,
                          const TWarpPassOptions& options, T_POINT2D* trapezium, Run&& run) {
  if (trapezium)
    for (int i = 0; i < 4; ++i) trapezium[i] = {0.0, 0.0};
  TWarpSourceInfo info;
  if (unsigned r = ReadWarpSource(src, &info)) return r;
  uint32_t width = 0, height = 0;
  if (unsigned r = grid->GetDestinationImageDims(&width, &height)) return r;
  const uint32_t planned = width, plannedHeight = height;
  TWarpPassOptions passOptions = options;
  if (unsigned r =
          CreateWarpDestination(dst, info, &width, &height, shrink, &passOptions.keptDestination))
    return r;
  if (width != planned || height != plannedHeight) {
    grid->SetDestinationImageDims(width, height);
    if (unsigned r = grid->Prepare()) return r;
  }
  dst->SetResolutionX(info.dpiX);
  dst->SetResolutionY(info.dpiY);
  unsigned result;
  {
    CWarpPass pass;
    result = pass.Open(src, dst, passOptions);
    if (result == 0) result = run(pass);
  }
  if (result == 0 && trapezium) {
    const double w = info.width - 1.0, h = info.height - 1.0;
    const T_POINT2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    for (int i = 0; i < 4; ++i) grid->CalcSrc2Dst(&corners[i], &trapezium[i]);
  }
  return result;
}

}  // namespace VelumoLib
