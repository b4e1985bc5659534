#pragma once
// Helpers of the rectifier and corrector tests: a progress recorder, plain
// images, and the sequence of progress calls a column-by-column walk makes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumolib/rectification/camera_calibration.h"
#include "velumolib/rectification/polynomial_georef.h"
#include "velumolib/rectification/rectifier_types.h"

namespace VelumoTest {

using Image = Fondix::StdRef<Imarex::IRasterImage>;

// Records (phase, percent) and answers 0 at call number `stopAt` (0 = the
// first call), or never when negative.
struct TProgressRecorder {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  int stopAt = -1;

  static int32_t Callback(uint32_t phase, uint32_t percent, void* user) {
    auto* self = static_cast<TProgressRecorder*>(user);
    self->calls.emplace_back(phase, percent);
    return static_cast<int>(self->calls.size()) - 1 == self->stopAt ? 0 : 1;
  }
};

// The calls of a walk over `width` columns: (0, 0), then (0, ceil(p)) when
// p = x * 100 / width has grown by more than `step` since the last call;
// and the column of each.
struct TExpectedProgress {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  std::vector<uint32_t> columns;
};
inline TExpectedProgress ExpectedProgress(uint32_t width, double step) {
  TExpectedProgress e;
  e.calls.emplace_back(0, 0);
  double last = 0.0;
  for (uint32_t x = 0; x < width; ++x) {
    const double p = x * 100.0 / width;
    if (p - last > step) {
      e.calls.emplace_back(0, static_cast<uint32_t>(std::ceil(p)));
      e.columns.push_back(x);
      last = p;
    }
  }
  return e;
}

// A calibration with its matrix computed.
inline VelumoLib::TVelumoMathCameraCalibration Calibration(double omega, double fi, double kappa,
                                                           double focal) {
  VelumoLib::TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = focal;
  cc.Omega = omega;
  cc.Fi = fi;
  cc.Kappa = kappa;
  VelumoLib::VelumoCalcCameraMtx(cc);
  return cc;
}

// First-order equations that map every point to itself, both ways.
inline VelumoLib::RM_RectifyEqCoeffs IdentityCoeffs() {
  VelumoLib::RM_RectifyEqCoeffs c{};
  c.Valid = 1;
  c.Order = 1;
  c.FwdX[1] = c.InvX[1] = 1.0;
  c.FwdY[2] = c.InvY[2] = 1.0;
  return c;
}

inline Image NewImage() {
  return Image::Adopt(new Imarex::IRfRasterImageImp());
}

// An RGB image whose pixel (x, y) has the given colour function.
template <class Color>
Image MakeImage(uint32_t w, uint32_t h, uint32_t bits, uint32_t dpi, Color&& color) {
  Image img = NewImage();
  img->Create(w, h, bits);
  img->SetResolutionX(dpi);
  img->SetResolutionY(dpi);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img->SetPixelColor(x, y, color(x, y));
  return img;
}

inline uint32_t PixelColor(Imarex::IRasterImage* img, uint32_t x, uint32_t y) {
  uint8_t s[3] = {0, 0, 0};
  img->GetPixelSample(x, y, s);
  return uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16;
}

// A destination that tells the pixels a pass wrote from those it did not:
// Create leaves every byte at kUnwrittenByte instead of zero.
class CMarkedImage : public Imarex::IRfRasterImageImp {
 public:
  static constexpr uint8_t kUnwrittenByte = 0x5A;
  static constexpr uint32_t kUnwritten = 0x5A5A5A;
  using IRfRasterImageImp::Create;
  int Create(uint32_t w, uint32_t h, uint32_t format, std::span<const uint32_t> pal) override {
    const int r = IRfRasterImageImp::Create(w, h, format, pal);
    Imarex::TRasterRows rows;
    if (r == 0 && GetRows(&rows) == 0)
      std::memset(rows.data, kUnwrittenByte, rows.stride * rows.height);
    return r;
  }
};

inline Image NewMarkedImage() {
  return Image::Adopt(new CMarkedImage());
}

// True when every pixel is still black, as Create left it.
inline bool AllBlack(Imarex::IRasterImage* img) {
  uint32_t w = 0, h = 0;
  img->GetSize(&w, &h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (PixelColor(img, x, y) != 0) return false;
  return true;
}

// How many pixels differ from what a pass leaves when its callback stops it
// at call `stopAt` (0 = the first) of a walk with `step`: the columns before
// the reported one and that column's pixel in row `firstRow` hold
// `written`, every other pixel `unwritten`.
inline int WrongAfterStop(Imarex::IRasterImage* img, int stopAt, double step, uint32_t firstRow,
                          uint32_t written, uint32_t unwritten) {
  uint32_t w = 0, h = 0;
  img->GetSize(&w, &h);
  const std::vector<uint32_t> columns = ExpectedProgress(w, step).columns;
  const uint32_t stopColumn = stopAt == 0 ? 0 : columns.at(static_cast<size_t>(stopAt) - 1);
  int wrong = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool reached = stopAt > 0 && (x < stopColumn || (x == stopColumn && y == firstRow));
      wrong += PixelColor(img, x, y) != (reached ? written : unwritten);
    }
  return wrong;
}

inline bool AllZero(const Kartex::T_POINT2D (&trapezium)[4]) {
  for (const auto& p : trapezium)
    if (p.x != 0.0 || p.y != 0.0) return false;
  return true;
}

}  // namespace VelumoTest
