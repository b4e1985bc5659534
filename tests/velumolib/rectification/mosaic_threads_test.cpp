// The mosaic composition shared among threads: the same bytes for any
// number of threads, one progress call per row from the calling thread,
// and a stop that leaves exactly the rows before it composed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "velumolib/rectification/cpu_features.h"
#include "velumolib/rectification/mosaic_compose.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace VelumoLib {
namespace {

using Kartex::T_POINT2D;

// Sets the pass threads for one scope.
class CMosaicThreadLimit {
 public:
  explicit CMosaicThreadLimit(unsigned n) { SetPassThreadLimit(n); }
  ~CMosaicThreadLimit() { SetPassThreadLimit(0); }
};

constexpr uint32_t kSrcW = 160, kSrcH = 120, kDstW = 333, kDstH = 410;
constexpr uint8_t kUntouched = 0x5A;

// Three turned, scaled and overlapping views of one picture, so that rows
// hold runs of one layer, blend bands and uncovered pixels, with a block of
// the transparent colour in the picture.
class CThreadedMosaic {
 public:
  CThreadedMosaic() : source_(size_t{kSrcW} * 3 * kSrcH) {
    for (uint32_t y = 0; y < kSrcH; ++y)
      for (uint32_t x = 0; x < kSrcW; ++x) {
        uint8_t* p = &source_[(size_t{y} * kSrcW + x) * 3];
        const bool key = x >= 70 && x < 90 && y >= 50 && y < 62;
        p[0] = key ? 9 : uint8_t(x * 3 + y);
        p[1] = key ? 8 : uint8_t(y * 5 ^ x);
        p[2] = key ? 7 : uint8_t(x * y);
      }
    rows_.data = source_.data();
    rows_.stride = kSrcW * 3;
    rows_.width = kSrcW;
    rows_.height = kSrcH;
    rows_.bitsPerPixel = 24;
    const struct {
      double degrees, scale, cx, cy;
    } views[] = {{5, 0.8, 110, 120}, {-20, 0.6, 200, 190}, {33, 0.9, 160, 300}};
    for (const auto& v : views) {
      TMosaicLayer layer;
      layer.rows = rows_;
      layer.width = kSrcW;
      layer.height = kSrcH;
      const double a = v.degrees * M_PI / 180;
      layer.toSource.dx = {std::cos(a) * v.scale, std::sin(a) * v.scale};
      layer.toSource.dy = {-std::sin(a) * v.scale, std::cos(a) * v.scale};
      // Destination (cx, cy) on the picture's centre.
      layer.toSource.origin = {
          kSrcW / 2.0 - layer.toSource.dx.x * v.cx - layer.toSource.dy.x * v.cy,
          kSrcH / 2.0 - layer.toSource.dx.y * v.cx - layer.toSource.dy.y * v.cy};
      const TMosaicQuad quad{T_POINT2D{0, 0}, T_POINT2D{kSrcW - 1.0, 0},
                             T_POINT2D{kSrcW - 1.0, kSrcH - 1.0}, T_POINT2D{0, kSrcH - 1.0}};
      SetLayerQuads(layer, quad, 4, 12);
      layers_.push_back(layer);
    }
  }

  // Composes onto a destination of untouched bytes (or of `before`, when
  // given); false when stopped.
  bool Compose(int method, bool transparent, const TMosaicRowProgress& progress,
               std::vector<uint8_t>* out, uint32_t fill = 0xFF000000,
               const std::vector<uint8_t>* before = nullptr) const {
    if (before)
      *out = *before;
    else
      out->assign(size_t{kDstW} * 3 * kDstH, kUntouched);
    Imarex::TRasterRows dst;
    dst.data = out->data();
    dst.stride = kDstW * 3;
    dst.width = kDstW;
    dst.height = kDstH;
    dst.bitsPerPixel = 24;
    TMosaicComposeOptions options;
    options.method = method;
    options.morphBorder = 12;
    if (transparent) options.transparent = 0x070809;
    options.fill = fill;
    return ComposeMosaic(dst, layers_, options, progress);
  }

 private:
  std::vector<uint8_t> source_;
  Imarex::TRasterRows rows_;
  std::vector<TMosaicLayer> layers_;
};

TEST(MosaicThreads, SameBytesForAnyNumberOfThreads) {
  const CThreadedMosaic mosaic;
  for (bool transparent : {false, true}) {
    for (int method : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", transparent " << transparent);
      std::vector<uint8_t> single;
      {
        CMosaicThreadLimit limit(1);
        ASSERT_TRUE(mosaic.Compose(method, transparent, nullptr, &single));
      }
      // Every kind of pixel is there: covered, blended and left alone.
      EXPECT_NE(std::count(single.begin(), single.end(), kUntouched), 0);
      EXPECT_LT(std::count(single.begin(), single.end(), kUntouched), long(single.size() / 2));
      for (unsigned threads : {2u, 3u, 8u, 13u}) {
        CMosaicThreadLimit limit(threads);
        std::vector<uint8_t> shared;
        ASSERT_TRUE(mosaic.Compose(method, transparent, nullptr, &shared));
        EXPECT_TRUE(shared == single) << threads << " threads";
      }
    }
  }
}

// Each vector unit the processor has (AVX-512, AVX2, none) composes the
// same bytes.
TEST(MosaicThreads, SameBytesOnEveryVectorUnit) {
  const CThreadedMosaic mosaic;
  for (bool transparent : {false, true}) {
    for (int method : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", transparent " << transparent);
      std::vector<uint8_t> baseline;
      for (TVectorUnit unit : {TVectorUnit::kBaseline, TVectorUnit::kAvx2, TVectorUnit::kAvx512}) {
        LimitVectorUnit(unit);
        std::vector<uint8_t> bytes;
        const bool done = mosaic.Compose(method, transparent, nullptr, &bytes);
        UnpinVectorUnit();
        ASSERT_TRUE(done);
        if (unit == TVectorUnit::kBaseline)
          baseline = bytes;
        else
          EXPECT_TRUE(bytes == baseline) << "unit " << int(unit);
      }
    }
  }
}

// One call per row, in order, with the percentage of rows begun, all from
// the calling thread, whatever the number of threads.
TEST(MosaicThreads, OneProgressCallPerRowFromTheCallingThread) {
  const CThreadedMosaic mosaic;
  std::vector<uint32_t> expected;
  for (uint32_t r = 0; r < kDstH; ++r) expected.push_back(uint32_t(std::ceil(r * 100.0 / kDstH)));
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    CMosaicThreadLimit limit(threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<uint32_t> calls;
    int foreign = 0;
    std::vector<uint8_t> out;
    ASSERT_TRUE(mosaic.Compose(
        1, false,
        [&](uint32_t percent) {
          calls.push_back(percent);
          foreign += std::this_thread::get_id() != caller;
          return true;
        },
        &out));
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(foreign, 0);
  }
}

// A stop at the call of row k: rows before k as the whole run made them,
// rows from k on untouched; no call after the one that stopped.
TEST(MosaicThreads, StopLeavesTheRowsBeforeItComposed) {
  const CThreadedMosaic mosaic;
  std::vector<uint8_t> whole;
  {
    CMosaicThreadLimit limit(1);
    ASSERT_TRUE(mosaic.Compose(2, false, nullptr, &whole));
  }
  const size_t rowBytes = size_t{kDstW} * 3;
  for (uint32_t stopRow : {0u, 1u, 150u, 333u, kDstH - 1}) {
    for (unsigned threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message()
                   << "stop at row " << stopRow << ", " << threads << " threads");
      CMosaicThreadLimit limit(threads);
      uint32_t calls = 0;
      std::vector<uint8_t> out;
      EXPECT_FALSE(mosaic.Compose(
          2, false, [&](uint32_t) { return calls++ != stopRow; }, &out));
      EXPECT_EQ(calls, stopRow + 1);
      const size_t done = stopRow * rowBytes;
      EXPECT_EQ(std::memcmp(out.data(), whole.data(), done), 0);
      EXPECT_EQ(size_t(std::count(out.begin() + done, out.end(), kUntouched)), out.size() - done);
    }
  }
}

// The fill gives what composing onto a destination painted with its
// colour gives, for any thread count; a stop fills the rows it leaves.
TEST(MosaicThreads, TheFillIsTheColourOfThePaintedDestination) {
  const CThreadedMosaic mosaic;
  constexpr uint32_t kFill = 0x336699;  // 0x00BBGGRR
  std::vector<uint8_t> painted(size_t{kDstW} * 3 * kDstH);
  for (size_t i = 0; i < painted.size(); i += 3) {
    painted[i] = 0x99;
    painted[i + 1] = 0x66;
    painted[i + 2] = 0x33;
  }
  std::vector<uint8_t> expected;
  {
    CMosaicThreadLimit limit(1);
    ASSERT_TRUE(mosaic.Compose(1, true, nullptr, &expected, 0xFF000000, &painted));
  }
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    CMosaicThreadLimit limit(threads);
    std::vector<uint8_t> filled;
    ASSERT_TRUE(mosaic.Compose(1, true, nullptr, &filled, kFill));
    EXPECT_TRUE(filled == expected);
    uint32_t calls = 0;
    std::vector<uint8_t> stopped;
    EXPECT_FALSE(mosaic.Compose(
        1, true, [&](uint32_t) { return calls++ != 200; }, &stopped, kFill));
    const size_t done = size_t{200} * kDstW * 3;
    EXPECT_EQ(std::memcmp(stopped.data(), expected.data(), done), 0);
    EXPECT_EQ(std::memcmp(stopped.data() + done, painted.data() + done, painted.size() - done), 0);
  }
}

}  // namespace
}  // namespace VelumoLib
