#include "velumolib/rectification/warp_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/imarex/raster_resample.h"
#include "velumolib/rectification/cpu_features.h"
#include "velumolib/rectification/warp_mappers.h"

namespace {

using namespace VelumoLib;

constexpr TVectorUnit kUnits[] = {TVectorUnit::kBaseline, TVectorUnit::kAvx2, TVectorUnit::kAvx512};

const char* UnitName(TVectorUnit unit) {
  return unit == TVectorUnit::kAvx512 ? "AVX-512" : unit == TVectorUnit::kAvx2 ? "AVX2" : "SSE2";
}

// The paths chosen within a test go no wider than the unit given.
class CUnitLimit {
 public:
  explicit CUnitLimit(TVectorUnit unit) { LimitVectorUnit(unit); }
  ~CUnitLimit() { UnpinVectorUnit(); }
};

// The kernels of every vector unit the processor has (the narrower ones
// twice where it lacks the wider), and the SSE2 ones.
std::vector<WarpSpanKernel> VectorKernels(uint32_t srcBits, uint32_t dstBits, int method,
                                          bool flipped) {
  std::vector<WarpSpanKernel> kernels;
  for (TVectorUnit unit : kUnits) {
    CUnitLimit limit(unit);
    kernels.push_back(SelectWarpKernel(srcBits, dstBits, method, flipped));
  }
  kernels.push_back(SelectSse2WarpKernel(srcBits, dstBits, method, flipped));
  return kernels;
}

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
  std::vector<double> p = {
      0.0,        -1e-12, 0.5,          size - 1.0,  size - 1.0 + 0.999, size - 2.0 + 0.0004,
      1.0 - 1e-7, -0.5,   double(size), std::nan("")};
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
          const WarpSpanKernel portable =
              SelectPortableWarpKernel(srcBits, dstBits, method, flipped);
          ASSERT_NE(portable, nullptr);
          const uint32_t n = static_cast<uint32_t>(sx.size());
          std::vector<uint8_t> b(n * dstBits / 8, 0x55);
          portable(src.rows, TWarpSpan{b.data(), sx.data(), sy.data(), n});
          for (const WarpSpanKernel fast : VectorKernels(srcBits, dstBits, method, flipped)) {
            ASSERT_NE(fast, nullptr);
            std::vector<uint8_t> a(n * dstBits / 8, 0xAA);
            fast(src.rows, TWarpSpan{a.data(), sx.data(), sy.data(), n});
            EXPECT_EQ(a, b);
          }
        }
      }
    }
  }
}

// Spans of every length up to a few vector widths, inside and across the
// source's edges, and ending at its last pixel: each kernel writes its own
// span, the bytes of the portable kernel, and not one byte beside it.
TEST(WarpKernels, EveryKernelWritesItsSpanAndNothingElse) {
  constexpr size_t kGuard = 64;
  std::mt19937 random(3);
  for (uint32_t srcBits : {24u, 32u}) {
    // Unpadded rows, so that the source's last pixel ends its buffer.
    TSource src(20, 9, srcBits, srcBits + 1);
    src.rows.stride = 20 * srcBits / 8;
    src.bytes.resize(src.rows.stride * 9);
    src.rows.data = src.bytes.data();
    std::uniform_real_distribution<double> inside(0.0, 19.999), across(-0.7, 20.7);
    for (uint32_t dstBits : {24u, 32u}) {
      for (int method : {0, 1, 2}) {
        for (bool flipped : {false, true}) {
          const std::vector<WarpSpanKernel> kernels =
              VectorKernels(srcBits, dstBits, method, flipped);
          const WarpSpanKernel portable =
              SelectPortableWarpKernel(srcBits, dstBits, method, flipped);
          for (uint32_t n = 0; n <= 37; ++n) {
            for (int pattern = 0; pattern < 4; ++pattern) {
              SCOPED_TRACE(testing::Message() << srcBits << " to " << dstBits << " bits, method "
                                              << method << (flipped ? ", flipped" : "") << ", " << n
                                              << " pixels, pattern " << pattern);
              std::vector<double> sx(n), sy(n);
              for (uint32_t i = 0; i < n; ++i) {
                // 0: inside; 1: across the edges; 2: the last column and row;
                // 3: every tap of every method inside.
                sx[i] = pattern == 0   ? inside(random)
                        : pattern == 1 ? across(random)
                        : pattern == 2 ? 19.4
                                       : 1 + inside(random) * 0.7;
                sy[i] = pattern == 0   ? inside(random) / 20 * 9
                        : pattern == 1 ? across(random) / 2
                        : pattern == 2 ? 8.3
                                       : 1 + inside(random) / 4;
              }
              const size_t bytes = size_t{n} * dstBits / 8;
              std::vector<uint8_t> expected(bytes + 2 * kGuard, 0x5A);
              portable(src.rows, TWarpSpan{expected.data() + kGuard, sx.data(), sy.data(), n});
              for (const WarpSpanKernel kernel : kernels) {
                std::vector<uint8_t> out(bytes + 2 * kGuard, 0x5A);
                kernel(src.rows, TWarpSpan{out.data() + kGuard, sx.data(), sy.data(), n});
                ASSERT_EQ(out, expected);
              }
            }
          }
        }
      }
    }
  }
}

// Each bound a vector path tests a group of positions against, the values
// on both sides of it in every place of a group of eight, the other places
// well inside: the bytes of the portable kernels. Groups wholly outside
// the source (taken as a whole by the vector paths) are among them.
TEST(WarpKernels, PositionsAtEveryBoundInEveryPlaceOfAGroup) {
  constexpr uint32_t kW = 29, kH = 17;
  const double inf = std::numeric_limits<double>::infinity();
  // A bound, the doubles beside it, and fractions on each side.
  auto around = [](double v) {
    return std::vector<double>{v - 0.3, std::nextafter(v, -1e300), v, std::nextafter(v, 1e300),
                               v + 0.3};
  };
  // Bounds of a column or a row of a source `size` wide: the edge slack,
  // the last whole taps of each method, the last pixel, the end.
  auto bounds = [&](double size) {
    std::vector<double> v = {std::nan(""), inf, -inf, -0.5, 0.5, 1.0 - 1e-12};
    for (double b :
         {-1e-9, 0.0, 1.0, size - 4.0, size - 3.0, size - 2.0, size - 1.5, size - 1.0, size})
      for (double x : around(b)) v.push_back(x);
    return v;
  };
  const std::vector<double> xs = bounds(kW), ys = bounds(kH);
  std::vector<double> sx, sy;
  for (int place = 0; place < 8; ++place) {
    for (size_t k = 0; k < xs.size() + ys.size(); ++k) {
      for (int j = 0; j < 8; ++j) {
        const bool edge = j == place;
        sx.push_back(edge && k < xs.size() ? xs[k] : 5.25 + j);
        sy.push_back(edge && k >= xs.size() ? ys[k - xs.size()] : 7.75 - 0.5 * j);
      }
    }
  }
  // Whole groups outside, on each side.
  for (double x : {-3.0, kW + 2.0, 4.0})
    for (double y : {-2.0, kH + 0.5})
      for (int j = 0; j < 8; ++j) {
        sx.push_back(x + j);
        sy.push_back(y);
      }
  const uint32_t n = static_cast<uint32_t>(sx.size());
  for (uint32_t srcBits : {24u, 32u}) {
    TSource src(kW, kH, srcBits, srcBits + 7);
    for (uint32_t dstBits : {24u, 32u}) {
      for (int method : {0, 1, 2}) {
        for (bool flipped : {false, true}) {
          SCOPED_TRACE(testing::Message() << srcBits << " to " << dstBits << " bits, method "
                                          << method << (flipped ? ", flipped" : ""));
          std::vector<uint8_t> expected(n * dstBits / 8, 0x55);
          SelectPortableWarpKernel(srcBits, dstBits, method, flipped)(
              src.rows, TWarpSpan{expected.data(), sx.data(), sy.data(), n});
          for (const WarpSpanKernel fast : VectorKernels(srcBits, dstBits, method, flipped)) {
            std::vector<uint8_t> out(n * dstBits / 8, 0xAA);
            fast(src.rows, TWarpSpan{out.data(), sx.data(), sy.data(), n});
            for (uint32_t i = 0; i < n; ++i)
              ASSERT_EQ(std::memcmp(&out[i * dstBits / 8], &expected[i * dstBits / 8], 3), 0)
                  << "position " << sx[i] << ", " << sy[i];
            EXPECT_EQ(out, expected);
          }
        }
      }
    }
  }
}

// Whole rows go four columns at a time where the processor allows; one
// column alone goes by the scalar loop. Both give the same doubles.
TEST(WarpMappers, RowsAndSingleColumnsGiveTheSamePositions) {
  CHomographyMapper homography{{1.02, 0.03, -4.5, -0.01, 0.97, 3.25, 1e-5, -2e-5, 1.0}};
  const CRadialMapper radial{{101.3, 57.9}, 0.998, -4.5e-7, 1e-12, -3e-18};
  // A radial map whose factor turns negative far out samples the centre.
  const CRadialMapper folding{{50.5, 40.0}, 1.0, -1e-3, 0.0, 0.0};
  RM_RectifyEqCoeffs cubic{};
  cubic.Order = 3;
  for (int k = 0; k < 10; ++k) {
    cubic.InvX[k] = (k % 3 - 1) * std::pow(0.37, k) + 0.5;
    cubic.InvY[k] = (1 - k % 2) * std::pow(0.41, k) - 0.25;
  }
  RM_RectifyEqCoeffs linear = cubic;
  linear.Order = 1;
  const CPolynomialMapper polynomial(cubic, {-12.5, 3.75}, {0.013, 0.017});
  const CPolynomialMapper plane(linear, {100.0, -20.0}, {0.5, 0.25});
  std::vector<double> rowX(203), rowY(203);
  auto check = [&](auto& map, const char* name) {
    for (uint32_t y : {0u, 40u, 57u, 199u}) {
      for (uint32_t x0 : {0u, 3u, 97u}) {
        for (uint32_t n : {1u, 4u, 7u, 203u}) {
          map(y, x0, n, rowX.data(), rowY.data());
          for (uint32_t i = 0; i < n; ++i) {
            double x = 0, yy = 0;
            map(y, x0 + i, 1, &x, &yy);
            ASSERT_EQ(std::memcmp(&x, &rowX[i], sizeof x), 0)
                << name << " row " << y << " column " << x0 + i;
            ASSERT_EQ(std::memcmp(&yy, &rowY[i], sizeof yy), 0)
                << name << " row " << y << " column " << x0 + i;
          }
        }
      }
    }
  };
  for (TVectorUnit unit : kUnits) {
    SCOPED_TRACE(UnitName(unit));
    CUnitLimit limit(unit);
    check(homography, "homography");
    check(radial, "radial");
    check(folding, "folding");
    check(polynomial, "polynomial");
    check(plane, "plane");
  }
}

// Each vector unit the processor has brings kernels of its own for the
// 24- and 32-bit forms, and a pinned unit takes its own.
TEST(WarpKernels, APinnedUnitTakesItsOwnKernels) {
  const bool avx2 = CpuHasAvx2(), avx512 = CpuHasAvx512();
  for (uint32_t srcBits : {24u, 32u}) {
    for (uint32_t dstBits : {24u, 32u}) {
      for (int method : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message()
                     << srcBits << " to " << dstBits << " bits, method " << method);
        const std::vector<WarpSpanKernel> k = VectorKernels(srcBits, dstBits, method, false);
        // k: the baseline, AVX2 and AVX-512 choices, then the SSE2 kernel.
        EXPECT_EQ(k[0], k[3]);
        EXPECT_EQ(k[1] != k[0], avx2 && method != 2);
        EXPECT_EQ(k[2] != k[1], avx512);
        // Pinned again: VectorKernels leaves no unit pinned, and unpinned
        // the choice is measured.
        CUnitLimit widest(TVectorUnit::kAvx512);
        EXPECT_EQ(SelectWarpKernel(srcBits, dstBits, method, false), k[2]);
      }
    }
  }
}

// The measurement stood in for by a verdict, counted; each sample run by
// both paths, as a real measurement runs it.
int measured = 0;
template <bool WideIsFaster>
bool FakeMeasure(void (*run)(const void*, bool), const void* context) {
  ++measured;
  run(context, true);
  run(context, false);
  return WideIsFaster;
}

class CFakeMeasure {
 public:
  explicit CFakeMeasure(bool wideIsFaster) {
    measured = 0;
    UnpinVectorUnit();
    SetPathMeasureForTesting(wideIsFaster ? &FakeMeasure<true> : &FakeMeasure<false>);
  }
  ~CFakeMeasure() { SetPathMeasureForTesting(nullptr); }
};

// Unpinned, a kernel with an AVX-512 path takes whichever path its
// measurement found faster (on some processors AVX-512 is the slower),
// measured once per kernel and session.
TEST(WarpKernels, UnpinnedTheFasterPathOfEachKernelIsTaken) {
  for (bool wideIsFaster : {false, true}) {
    for (uint32_t srcBits : {24u, 32u}) {
      for (uint32_t dstBits : {24u, 32u}) {
        for (int method : {0, 1, 2}) {
          for (bool flipped : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << srcBits << " to " << dstBits << " bits, method " << method
                         << (flipped ? ", flipped" : "")
                         << (wideIsFaster ? ", AVX-512 faster" : ", AVX-512 slower"));
            const std::vector<WarpSpanKernel> k = VectorKernels(srcBits, dstBits, method, flipped);
            // k: the baseline, AVX2 and AVX-512 choices, then the SSE2 kernel.
            const bool avx512 = k[2] != k[1];
            CFakeMeasure fake(wideIsFaster);
            const WarpSpanKernel chosen = SelectWarpKernel(srcBits, dstBits, method, flipped);
            EXPECT_EQ(chosen, wideIsFaster ? k[2] : k[1]);
            EXPECT_EQ(SelectWarpKernel(srcBits, dstBits, method, flipped), chosen);
            EXPECT_EQ(measured, avx512 ? 1 : 0);
          }
        }
      }
    }
  }
}

// Timed for real, the choice is one of the kernel's own paths, kept.
TEST(WarpKernels, AMeasuredChoiceIsKeptForTheSession) {
  UnpinVectorUnit();
  SetPathMeasureForTesting(nullptr);
  const std::vector<WarpSpanKernel> k = VectorKernels(24, 32, 1, false);
  UnpinVectorUnit();
  const WarpSpanKernel chosen = SelectWarpKernel(24, 32, 1, false);
  EXPECT_TRUE(chosen == k[1] || chosen == k[2]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SelectWarpKernel(24, 32, 1, false), chosen);
}

// The row mappers measure their paths too, and give the same doubles
// whichever they take.
TEST(WarpMappers, EitherMeasuredPathGivesTheSamePositions) {
  const CHomographyMapper homography{{1.02, 0.03, -4.5, -0.01, 0.97, 3.25, 1e-5, -2e-5, 1.0}};
  const CRadialMapper radial{{101.3, 57.9}, 0.998, -4.5e-7, 1e-12, -3e-18};
  RM_RectifyEqCoeffs cubic{};
  cubic.Order = 3;
  for (int k = 0; k < 10; ++k) {
    cubic.InvX[k] = (k % 3 - 1) * std::pow(0.37, k) + 0.5;
    cubic.InvY[k] = (1 - k % 2) * std::pow(0.41, k) - 0.25;
  }
  const CPolynomialMapper polynomial(cubic, {-12.5, 3.75}, {0.013, 0.017});
  const bool avx512 = [] {
    CUnitLimit limit(TVectorUnit::kAvx512);
    return CpuHasAvx512();
  }();
  auto rows = [&](auto& map) {
    std::vector<double> out;
    std::vector<double> x(203), y(203);
    for (uint32_t row : {0u, 57u, 199u}) {
      map(row, 5, 203, x.data(), y.data());
      out.insert(out.end(), x.begin(), x.end());
      out.insert(out.end(), y.begin(), y.end());
    }
    return out;
  };
  std::vector<double> expected[3];
  {
    CUnitLimit limit(TVectorUnit::kBaseline);
    expected[0] = rows(homography);
    expected[1] = rows(radial);
    expected[2] = rows(polynomial);
  }
  for (bool wideIsFaster : {false, true}) {
    SCOPED_TRACE(wideIsFaster ? "AVX-512 faster" : "AVX-512 slower");
    CFakeMeasure fake(wideIsFaster);
    const std::vector<double> got[3] = {rows(homography), rows(radial), rows(polynomial)};
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(std::memcmp(got[m].data(), expected[m].data(), got[m].size() * sizeof(double)), 0)
          << "mapper " << m;
    EXPECT_EQ(measured, avx512 ? 3 : 0);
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
