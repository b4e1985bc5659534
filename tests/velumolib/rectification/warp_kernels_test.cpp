#include "velumolib/rectification/warp_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/imarex/raster_resample.h"

namespace {

using namespace VelumoLib;

// A source of random bytes, rows padded as a raster pads them.
struct TSource {
  std::vector<uint8_t> bytes;
  TWarpSourceRows rows;

  TSource(uint32_t w, uint32_t h, uint32_t bits, uint32_t seed) {
    std::mt19937 random(seed);
    rows.stride = (uint64_t{w} * bits / 8 + 3) & ~uint64_t{3};
    bytes.resize(rows.stride * h);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    rows.data = bytes.data();
    rows.width = w;
    rows.height = h;
    rows.bitsPerPixel = bits;
    rows.background[0] = 1;
    rows.background[1] = 2;
    rows.background[2] = 3;
  }
};

// Positions over the whole source and past its edges: whole pixels, the
// last columns and rows, fractions near 0 and 1, and some outside.
std::vector<double> Positions(uint32_t size, std::mt19937& random) {
  std::vector<double> p = {0.0, -1e-12, 0.5, size - 1.0, size - 1.0 + 0.999, size - 2.0 + 0.0004,
                           1.0 - 1e-7, -0.5, double(size), std::nan("")};
  std::uniform_real_distribution<double> any(-1.5, size + 0.5);
  for (int i = 0; i < 300; ++i) p.push_back(any(random));
  return p;
}

// The vector kernels give the bytes of the portable ones for every form,
// method and frame, at the edges too.
TEST(WarpKernels, VectorAndPortableKernelsGiveTheSameBytes) {
  std::mt19937 random(11);
  for (uint32_t srcBits : {24u, 32u, 8u}) {
    TSource src(37, 23, srcBits, srcBits);
    for (size_t i = 0; i < src.rows.palette.size(); ++i)
      src.rows.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    const std::vector<double> xs = Positions(37, random), ys = Positions(23, random);
    std::vector<double> sx, sy;
    for (double y : ys)
      for (size_t k = 0; k < 40; ++k) {
        sx.push_back(xs[(k * 7 + sy.size()) % xs.size()]);
        sy.push_back(y);
      }
    for (uint32_t dstBits : {24u, 32u}) {
      for (int method : {0, 1, 2}) {
        for (bool flipped : {false, true}) {
          SCOPED_TRACE(testing::Message() << srcBits << " to " << dstBits << " bits, method "
                                          << method << (flipped ? ", flipped" : ""));
          const WarpSpanKernel fast = SelectWarpKernel(srcBits, dstBits, method, flipped);
          const WarpSpanKernel portable =
              SelectPortableWarpKernel(srcBits, dstBits, method, flipped);
          ASSERT_NE(fast, nullptr);
          ASSERT_NE(portable, nullptr);
          const uint32_t n = static_cast<uint32_t>(sx.size());
          std::vector<uint8_t> a(n * dstBits / 8, 0xAA), b(n * dstBits / 8, 0x55);
          fast(src.rows, TWarpSpan{a.data(), sx.data(), sy.data(), n});
          portable(src.rows, TWarpSpan{b.data(), sx.data(), sy.data(), n});
          EXPECT_EQ(a, b);
        }
      }
    }
  }
}

// Against sampling in doubles: within one level, however the taps fall.
TEST(WarpKernels, FixedPointStaysWithinOneLevelOfDoubles) {
  std::mt19937 random(5);
  TSource src(64, 48, 24, 9);
  Imarex::TRasterRows rows;
  rows.data = src.bytes.data();
  rows.stride = src.rows.stride;
  rows.width = 64;
  rows.height = 48;
  rows.bitsPerPixel = 24;
  const Imarex::CRasterSampler sampler(rows);
  std::uniform_real_distribution<double> x(0.0, 63.999), y(0.0, 47.999);
  std::vector<double> sx(4000), sy(4000);
  for (size_t i = 0; i < sx.size(); ++i) {
    sx[i] = x(random);
    sy[i] = y(random);
  }
  for (int method : {1, 2}) {
    std::vector<uint8_t> out(sx.size() * 3);
    SelectWarpKernel(24, 24, method, false)(
        src.rows, TWarpSpan{out.data(), sx.data(), sy.data(), uint32_t(sx.size())});
    int worst = 0;
    for (size_t i = 0; i < sx.size(); ++i) {
      uint8_t expected[3];
      ASSERT_TRUE(sampler.Sample(method, sx[i], sy[i], expected));
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(out[i * 3 + c] - expected[c]));
    }
    EXPECT_LE(worst, 1) << "method " << method;
  }
}

}  // namespace
