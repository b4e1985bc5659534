// The composition finds the columns of a row by the lines of its tests and
// composes them in runs: the row bounds never contradict the exact
// per-pixel test, and the composed bytes are those of a walk that decides
// every pixel alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/imarex/raster_convert.h"
#include "platform/imarex/raster_resample.h"
#include "velumolib/rectification/mosaic_compose.h"
#include "velumolib/rectification/warp_kernels.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {
namespace {

using Kartex::T_POINT2D;

class CRunsRandom {
 public:
  explicit CRunsRandom(uint64_t seed) : engine_(seed) {}
  double Real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(engine_); }
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(engine_); }
  uint8_t Byte() { return uint8_t(engine_()); }

 private:
  std::mt19937_64 engine_;
};

// A map turned by a random angle or by a right angle (its rows then run
// along the quadrilateral's edges), scaled, sheared now and then.
TMosaicAffine RandomMap(CRunsRandom& rnd, double cx, double cy, double w, double h) {
  const int kind = rnd.Int(0, 4);
  const double a = kind < 3 ? kind * M_PI / 2 : rnd.Real(-M_PI, M_PI);
  const double s = kind == 3 ? 1.0 : rnd.Real(0.3, 2.5);
  TMosaicAffine m;
  m.dx = {std::cos(a) * s, std::sin(a) * s};
  m.dy = {-std::sin(a) * s, std::cos(a) * s};
  if (rnd.Int(0, 3) == 0) m.dy.x += rnd.Real(-0.5, 0.5);
  m.origin = {w / 2 - m.dx.x * cx - m.dy.x * cy, h / 2 - m.dx.y * cx - m.dy.y * cy};
  // Whole origins put positions exactly on the edges of whole quadrilaterals.
  if (rnd.Int(0, 2) == 0) m.origin = {std::round(m.origin.x), std::round(m.origin.y)};
  return m;
}

// The source's corners, pulled about now and then into any quadrilateral,
// twisted or not.
TMosaicQuad RandomQuad(CRunsRandom& rnd, double w, double h) {
  TMosaicQuad q{T_POINT2D{0, 0}, T_POINT2D{w - 1, 0}, T_POINT2D{w - 1, h - 1}, T_POINT2D{0, h - 1}};
  if (rnd.Int(0, 2) == 0)
    for (T_POINT2D& c : q) c = {c.x + rnd.Real(-0.4, 0.4) * w, c.y + rnd.Real(-0.4, 0.4) * h};
  return q;
}

TEST(MosaicRuns, RowBoundsNeverContradictTheExactTest) {
  CRunsRandom rnd(29);
  int64_t sure = 0, passing = 0, exact = 0, columns = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const double w = rnd.Int(1, 120), h = rnd.Int(1, 120);
    const uint32_t dstW = uint32_t(rnd.Int(1, 200)), dstH = uint32_t(rnd.Int(1, 150));
    const TMosaicAffine map = RandomMap(rnd, rnd.Real(0, dstW), rnd.Real(0, dstH), w, h);
    const TMosaicQuad quad = RandomQuad(rnd, w, h);
    const T_POINT2D ref{rnd.Real(0, w), rnd.Real(0, h)};
    const TMosaicPixelTest test{&quad, ref, &map, rnd.Int(0, 1) == 1, uint32_t(w), uint32_t(h)};
    for (uint32_t r = 0; r < dstH; ++r) {
      const int64_t a = rnd.Int(0, int(dstW) - 1), b = rnd.Int(0, int(dstW) - 1);
      const TMosaicRowSpan span{std::min(a, b), std::max(a, b)};
      const TMosaicRowBounds bounds = MosaicRowBounds(test, r, span);
      for (int64_t q = span.first; q <= span.last; ++q) {
        const bool passes = MosaicPixelPasses(test, uint32_t(q), r);
        const bool inSure = q >= bounds.sure.first && q <= bounds.sure.last;
        const bool inMaybe = q >= bounds.maybe.first && q <= bounds.maybe.last;
        ASSERT_TRUE(!inSure || passes) << "trial " << trial << " row " << r << " column " << q;
        ASSERT_TRUE(inMaybe || !passes) << "trial " << trial << " row " << r << " column " << q;
        sure += inSure;
        passing += passes;
        exact += inMaybe && !inSure;
        ++columns;
      }
    }
  }
  // The bounds do the work: nearly every passing column is sure, and only
  // a few columns are left to the exact test.
  EXPECT_GT(sure, passing * 9 / 10);
  EXPECT_LT(exact, columns / 10);
}

TEST(MosaicRuns, RowBoundsOfARowAlongAnEdgeOrOfNoWidth) {
  const TMosaicQuad quad{T_POINT2D{0, 0}, T_POINT2D{10, 0}, T_POINT2D{10, 10}, T_POINT2D{0, 10}};
  TMosaicAffine map;  // the identity: row 0 runs along the top edge
  const TMosaicPixelTest test{&quad, {5, 5}, &map, false, 0, 0};
  const TMosaicRowBounds edge = MosaicRowBounds(test, 0, {0, 20});
  for (int64_t q = 0; q <= 20; ++q) {
    const bool passes = MosaicPixelPasses(test, uint32_t(q), 0);
    EXPECT_EQ(passes, q <= 10);
    EXPECT_FALSE(passes && (q < edge.maybe.first || q > edge.maybe.last)) << q;
    EXPECT_FALSE(!passes && q >= edge.sure.first && q <= edge.sure.last) << q;
  }
  // A map that sends the whole row to one point: either all or none.
  TMosaicAffine flat;
  flat.dx = {0, 0};
  flat.origin = {3, 0};
  const TMosaicPixelTest still{&quad, {5, 5}, &flat, false, 0, 0};
  const TMosaicRowBounds in = MosaicRowBounds(still, 4, {0, 50});
  EXPECT_EQ(in.sure.first, 1);  // one column of slack at each end
  EXPECT_EQ(in.sure.last, 49);
  const TMosaicRowBounds out = MosaicRowBounds(still, 40, {0, 50});
  EXPECT_GT(out.maybe.first, out.maybe.last);
  EXPECT_GT(out.sure.first, out.sure.last);
  // A non-finite map leaves every column to the exact test.
  TMosaicAffine broken;
  broken.dx = {NAN, 0};
  const TMosaicPixelTest lost{&quad, {5, 5}, &broken, false, 0, 0};
  const TMosaicRowBounds open = MosaicRowBounds(lost, 4, {2, 30});
  EXPECT_GT(open.sure.first, open.sure.last);
  EXPECT_EQ(open.maybe.first, 2);
  EXPECT_EQ(open.maybe.last, 30);
}

// Every pixel decided alone: the top two layers covering it by the exact
// test, then the top layer's kernel on that pixel unless it is of the
// transparent colour, or the sampled blend.
void ComposeByPixel(const Imarex::TRasterRows& dst, const std::vector<TMosaicLayer>& layers,
                    const TMosaicComposeOptions& o) {
  const bool hasTransparent = o.transparent != 0xFF000000u;
  const uint8_t key[3] = {uint8_t(o.transparent), uint8_t(o.transparent >> 8),
                          uint8_t(o.transparent >> 16)};
  const uint8_t fill[3] = {uint8_t(o.fill), uint8_t(o.fill >> 8), uint8_t(o.fill >> 16)};
  std::vector<Imarex::CRasterSampler> samplers;
  std::vector<TWarpSourceRows> sources(layers.size());
  std::vector<WarpSpanKernel> kernels(layers.size(), nullptr);
  for (size_t i = 0; i < layers.size(); ++i) {
    samplers.emplace_back(layers[i].rows);
    SetWarpSource(layers[i].rows, &sources[i]);
    if (dst.bitsPerPixel == 24 || dst.bitsPerPixel == 32)
      kernels[i] = SelectWarpKernel(layers[i].rows.bitsPerPixel, dst.bitsPerPixel, o.method, false);
  }
  for (uint32_t r = 0; r < dst.height; ++r) {
    for (uint32_t q = 0; q < dst.width; ++q) {
      int top = -1, second = -1;
      for (size_t i = 0; i < layers.size(); ++i) {
        const TMosaicLayer& L = layers[i];
        const TMosaicPixelTest cover{&L.cut, L.centre, &L.toSource, true, L.width, L.height};
        if (!MosaicPixelPasses(cover, q, r)) continue;
        second = top;
        top = int(i);
      }
      if (top < 0) {
        if (o.fill != 0xFF000000u) Imarex::WritePixel(dst, q, r, fill);
        continue;
      }
      const TMosaicLayer& T = layers[size_t(top)];
      const T_POINT2D pt = T.toSource.Map(q, r);
      const bool inMorph = MosaicQuadContains(T.morph, T.centre, pt);
      uint8_t colour[3], a[3];
      bool transparent = false;
      if (hasTransparent) {
        samplers[size_t(top)].Pixel(uint32_t(pt.x), uint32_t(pt.y), a);
        transparent = std::equal(a, a + 3, key);
      }
      if (kernels[size_t(top)] && (second < 0 || inMorph) && !transparent) {
        const double sx = pt.x, sy = pt.y;
        kernels[size_t(top)](
            sources[size_t(top)],
            TWarpSpan{dst.data + r * dst.stride + q * (dst.bitsPerPixel / 8), &sx, &sy, 1});
        continue;
      }
      samplers[size_t(top)].Sample(o.method, pt.x, pt.y, a);
      if (second < 0 || (!transparent && inMorph)) {
        if (transparent) std::fill(a, a + 3, uint8_t(255));
        Imarex::WritePixel(dst, q, r, a);
        continue;
      }
      const T_POINT2D ps = layers[size_t(second)].toSource.Map(q, r);
      samplers[size_t(second)].Sample(o.method, ps.x, ps.y, colour);
      if (!transparent) {
        const double w = MosaicTopWeight(T, pt, o.weightRule, o.morphBorder);
        for (int c = 0; c < 3; ++c)
          colour[c] = uint8_t(std::clamp(colour[c] * (1 - w) + a[c] * w, 0.0, 255.0));
      }
      Imarex::WritePixel(dst, q, r, colour);
    }
  }
}

// Random sources of every form, some with a block of the transparent
// colour, laid over one another on destinations of every form.
TEST(MosaicRuns, RunsComposeTheBytesOfAPixelByPixelWalk) {
  std::vector<Imarex::PaletteEntry> grey(256);
  for (int i = 0; i < 256; ++i) grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
  constexpr uint32_t kTransparent = 0x070809;
  int differing = 0, layered = 0;
  for (int trial = 0; trial < 240; ++trial) {
    CRunsRandom rnd(uint64_t(trial) + 1000);
    const uint32_t W = uint32_t(rnd.Int(1, 140)), H = uint32_t(rnd.Int(1, 90));
    const int layerCount = rnd.Int(1, 4);
    std::vector<std::vector<uint8_t>> pixels(static_cast<size_t>(layerCount));
    std::vector<TMosaicLayer> layers(static_cast<size_t>(layerCount));
    for (int i = 0; i < layerCount; ++i) {
      const uint32_t w = uint32_t(rnd.Int(1, 90)), h = uint32_t(rnd.Int(1, 90));
      const uint32_t bits = trial % 7 == 0 ? 8 : rnd.Int(0, 1) ? 24 : 32;
      const uint64_t stride = (uint64_t{w} * bits / 8 + 3) & ~uint64_t{3};
      std::vector<uint8_t>& px = pixels[size_t(i)];
      px.resize(stride * h);
      for (uint8_t& b : px) b = rnd.Byte();
      if (bits >= 24)
        for (uint32_t y = h / 3; y < h / 2; ++y)
          for (uint32_t x = w / 3; x < w / 2; ++x)
            std::copy_n("\x09\x08\x07", 3, &px[y * stride + x * (bits / 8)]);
      TMosaicLayer& L = layers[size_t(i)];
      L.rows = {px.data(), stride, w, h, bits, {}};
      if (bits == 8) L.rows.palette = grey;
      L.width = w;
      L.height = h;
      L.toSource = RandomMap(rnd, rnd.Real(-10, W + 10), rnd.Real(-10, H + 10), w, h);
      const int32_t cut = rnd.Int(0, 3) == 0 ? int32_t((1u << 28) | rnd.Int(0, 20)) : rnd.Int(0, 8);
      SetLayerQuads(L, RandomQuad(rnd, w, h), cut, rnd.Int(0, 30));
    }
    TMosaicComposeOptions o;
    o.method = rnd.Int(0, 2);
    o.morphBorder = rnd.Int(0, 30);
    o.transparent = rnd.Int(0, 2) == 0 ? kTransparent : 0xFF000000u;
    o.fill = rnd.Int(0, 2) == 0 ? 0xFF000000u : uint32_t(rnd.Int(0, 0xFFFFFF));
    o.weightRule = rnd.Int(0, 1) ? TMosaicWeightRule::kGeoRef : TMosaicWeightRule::kPoints;
    const uint32_t dstBits = trial % 5 == 0 ? 8 : rnd.Int(0, 1) ? 24 : 32;
    const uint64_t dstStride = (uint64_t{W} * dstBits / 8 + 3) & ~uint64_t{3};
    std::vector<uint8_t> before(dstStride * H);
    for (uint8_t& b : before) b = rnd.Byte();
    std::vector<uint8_t> runs = before, single = before;
    Imarex::TRasterRows dst{runs.data(), dstStride, W, H, dstBits, {}};
    if (dstBits == 8) dst.palette = grey;
    ASSERT_TRUE(ComposeMosaic(dst, layers, o, nullptr));
    dst.data = single.data();
    ComposeByPixel(dst, layers, o);
    differing += runs != single;
    layered += runs != before && layerCount > 1;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(layered, 50);
}

}  // namespace
}  // namespace VelumoLib
