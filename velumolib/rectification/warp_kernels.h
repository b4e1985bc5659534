#pragma once
// Resampling of runs of destination pixels from a source raster, read
// through direct row pointers. One kernel per source form, destination form,
// method and frame, chosen once per pass: no virtual call per pixel.
//
// Positions are given in the frame of the caller's mapping: x the column;
// y the row, or, in a flipped frame, H - 1 - row. A position is inside
// when 0 <= x < W and 0 <= y < H in that frame (less 1e-9 of a pixel of
// rounding at the first column and row); outside positions (and
// non-finite ones) take the background colour. Inside, nearest takes the
// pixel whose centre is closest, bilinear weighs the 2 x 2 pixels around
// the position, cubic convolution the 4 x 4 (Keys, a = -0.5); neighbours
// beyond an edge repeat it. Weights are fixed point (1/2048 of a pixel for
// bilinear, 1/1024 for cubic), so results may differ from a computation in
// doubles by one level. On x86-64 the 24- and 32-bit sources are weighed
// with SSE2 in the very sums of the portable code; where the processor has
// AVX2 their positions are framed four at a time, and with AVX-512 eight at
// a time, four pixels weighed per register: the bytes are the same.
#include <array>
#include <cstdint>

namespace VelumoLib {

struct TWarpSourceRows {
  const uint8_t* data = nullptr;
  uint64_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  // R, G, B and an unused byte of each index, for sources of 8 bits or fewer.
  std::array<std::array<uint8_t, 4>, 256> palette{};
  // Background colour, R, G, B.
  uint8_t background[3] = {0, 0, 0};
};

// A run of destination pixels along one row.
struct TWarpSpan {
  uint8_t* dst;  // first pixel of the run
  const double* sx;
  const double* sy;
  uint32_t count;
};

using WarpSpanKernel = void (*)(const TWarpSourceRows& src, const TWarpSpan& span);

// Source forms 1, 4, 8, 24 and 32 bits; destination forms 24 and 32 (the
// alpha byte is set to 255). Methods 1 bilinear, 2 cubic, anything else
// nearest. The widest vector unit CpuHasAvx512 or CpuHasAvx2 allows is
// chosen. Null for a form without a kernel.
WarpSpanKernel SelectWarpKernel(uint32_t srcBits, uint32_t dstBits, int method, bool flipped);
// The kernels of machines without AVX2.
WarpSpanKernel SelectSse2WarpKernel(uint32_t srcBits, uint32_t dstBits, int method, bool flipped);
// The same kernels without vector instructions.
WarpSpanKernel SelectPortableWarpKernel(uint32_t srcBits, uint32_t dstBits, int method,
                                        bool flipped);

}  // namespace VelumoLib
