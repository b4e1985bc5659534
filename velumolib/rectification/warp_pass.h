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
// columns, row by row within a strip, so memory is touched in order; the
// calls come in the same sequence as a column-by-column walk gives them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "velumolib/rectification/grid_frame.h"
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

// Creates the destination at width x height. With `shrink`, while that
// fails and the width is at least 320, tries 95% of the width with the
// same aspect. 0 with the size made, or the last failure.
unsigned CreateWarpDestination(Imarex::IRasterImage* dst, const TWarpSourceInfo& info,
                               uint32_t* width, uint32_t* height, bool shrink);

struct TWarpPassOptions {
  int method = 0;
  uint32_t background = 0xFFFFFF;  // 0x00BBGGRR
  bool flipped = false;            // y of both images runs against the row index
  double progressStep = 5.0;
  VelumoComputeProgressCB callback = nullptr;
  void* user = nullptr;
};

class CWarpPass {
 public:
  // Opens access on the source, then on the destination, and makes the
  // first progress call. Run only when Open answered 0.
  unsigned Open(Imarex::IRasterImage* src, Imarex::IRasterImage* dst,
                const TWarpPassOptions& options);
  // Fills the destination. `map(y, x0, n, sx, sy)` gives the source
  // positions of destination pixels x0 .. x0 + n - 1 of row y, both in the
  // mapping's frame. 0, or 1 when the callback stopped the pass.
  template <class Mapper>
  unsigned Run(const Mapper& map);
  // Closes access on the destination, then on the source.
  void Close();
  ~CWarpPass() { Close(); }

 private:
  static constexpr uint32_t kStripWidth = 256;

  double Percent(uint32_t x) const { return x * 100.0 / dst_.width; }
  // The next column at or after `from` whose check calls back; the width
  // when none does.
  uint32_t NextReport(uint32_t from) const;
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
  std::vector<double> sx_, sy_;
};

template <class Mapper>
void CWarpPass::Fill(const Mapper& map, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  for (uint32_t strip = x0; strip < x1; strip += kStripWidth) {
    const uint32_t n = std::min(kStripWidth, x1 - strip);
    for (uint32_t y = y0; y < y1; ++y) {
      map(y, strip, n, sx_.data(), sy_.data());
      kernel_(source_, TWarpSpan{DstPixel(strip, y), sx_.data(), sy_.data(), n});
    }
  }
}

template <class Mapper>
unsigned CWarpPass::Run(const Mapper& map) {
  if (stopped_) return 1;
  const uint32_t width = dst_.width, height = dst_.height;
  sx_.resize(kStripWidth);
  sy_.resize(kStripWidth);
  uint32_t x = 0, checkFrom = 0;
  while (x < width) {
    const uint32_t report = options_.callback ? NextReport(checkFrom) : width;
    Fill(map, x, report, 0, height);
    if (report >= width) break;
    const double p = Percent(report);
    if (options_.callback(0, static_cast<uint32_t>(std::ceil(p)), options_.user) == 0) {
      Fill(map, report, report + 1, 0, 1);  // the column's first pixel came before the call
      return 1;
    }
    last_ = p;
    x = report;
    checkFrom = report + 1;
  }
  return 0;
}

// Frames and prepares a grid that holds its transform, as the rectifiers
// hand grids out: the source's size and resolutions (raised to 10), the
// image centre, the automatic destination size with the scale corrections;
// a size above `maxEnlargement` times the source's, per axis, is replaced
// by the source's size. 0, an image call's failure or Prepare's.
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
  if (unsigned r = CreateWarpDestination(dst, info, &width, &height, shrink)) return r;
  if (width != planned || height != plannedHeight) {
    grid->SetDestinationImageDims(width, height);
    if (unsigned r = grid->Prepare()) return r;
  }
  dst->SetResolutionX(info.dpiX);
  dst->SetResolutionY(info.dpiY);
  unsigned result;
  {
    CWarpPass pass;
    result = pass.Open(src, dst, options);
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
