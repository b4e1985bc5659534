#pragma once
// Resampling kernels over the rows of a raster, for pixel loops that must
// not pay a virtual call per pixel. The raster image's own
// GetResampledPixel goes through the same code.
//
// Pixel centres are at whole coordinates. Nearest takes the pixel whose
// centre is closest; bilinear weighs the 2 x 2 pixels around the position;
// cubic convolution the 4 x 4, with Keys' kernel and a = -0.5. Neighbours
// past an edge repeat the edge pixel, so a position between the last pixel
// centre and the image border is still sampled.
#include <array>
#include <cstdint>

#include "platform/imarex/raster_image.h"

namespace Imarex {

class CRasterSampler {
 public:
  // The rows must stay valid while the sampler is used. Indexed rasters
  // are read through their palette; entries past it are black.
  explicit CRasterSampler(const TRasterRows& rows);

  bool IsValid() const { return rows_.data != nullptr; }
  uint32_t Width() const { return rows_.width; }
  uint32_t Height() const { return rows_.height; }
  const TRasterRows& Rows() const { return rows_; }

  // R,G,B of the pixel (x, y), which must lie inside.
  void Pixel(uint32_t x, uint32_t y, uint8_t out[3]) const;
  // False (out untouched) when floor(x), floor(y) lie outside the raster.
  // Methods other than bilinear and cubic sample the nearest pixel.
  bool Sample(int method, double x, double y, uint8_t out[3]) const;

  void Nearest(double x, double y, uint8_t out[3]) const;
  void Bilinear(double x, double y, uint8_t out[3]) const;
  void Cubic(double x, double y, uint8_t out[3]) const;

  // Keys' cubic convolution weights (a = -0.5) of the taps at offsets
  // -1, 0, 1, 2 from floor(position), for the fraction t in [0, 1).
  static std::array<double, 4> CubicWeights(double t);

 private:
  template <uint32_t Bits>
  void BilinearT(double x, double y, uint8_t out[3]) const;
  template <uint32_t Bits>
  void CubicT(double x, double y, uint8_t out[3]) const;

  TRasterRows rows_;
  std::array<std::array<uint8_t, 3>, 256> palette_{};
};

}  // namespace Imarex
