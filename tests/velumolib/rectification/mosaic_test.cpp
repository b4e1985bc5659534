#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/imarex/raster_resample.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans_fit.h"
#include "velumolib/project/project_fixture.h"
#include "velumolib/rectification/mosaic_compose.h"
#include "velumolib/rectification/mosaicator.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;
using MosaicRef = Fondix::StdRef<IVelumoMosaicatorImp>;

// ---- shared pieces on plain data -------------------------------------------

TEST(MosaicPieces, CutWidthAsPercentOfMeanDiagonal) {
  // Diagonals 1000 and 1200 (a 600 x 800 rectangle gives 1000; stretch one
  // corner out so that the other diagonal is 1200).
  const TMosaicQuad q{T_POINT2D{0, 0}, T_POINT2D{0, 0}, T_POINT2D{600, 800}, T_POINT2D{0, 0}};
  TMosaicQuad r = q;
  r[1] = {1200, 0};
  r[3] = {0, 0};
  // |Q0Q2| = 1000, |Q1Q3| = 1200: 5 % of 1100.
  EXPECT_EQ(CutWidth(r, int32_t((1u << 28) | 5)), 55.0);
  EXPECT_EQ(CutWidth(r, 7), 7.0);
}

TEST(MosaicPieces, QuadAndTriangleTests) {
  const TMosaicQuad sq{T_POINT2D{0, 0}, T_POINT2D{10, 0}, T_POINT2D{10, 10}, T_POINT2D{0, 10}};
  const T_POINT2D c{5, 5};
  EXPECT_TRUE(MosaicQuadContains(sq, c, {5, 5}));
  EXPECT_TRUE(MosaicQuadContains(sq, c, {0, 0}));  // edges belong
  EXPECT_FALSE(MosaicQuadContains(sq, c, {-0.5, 5}));
  EXPECT_FALSE(MosaicQuadContains(sq, c, {5, 10.5}));
  EXPECT_TRUE(MosaicTriangleContains({0, 0}, {10, 0}, {0, 10}, {2, 2}));
  EXPECT_FALSE(MosaicTriangleContains({0, 0}, {10, 0}, {0, 10}, {8, 8}));
}

TEST(MosaicPieces, WeightRunsFromCutEdgeToMorphEdge) {
  TMosaicLayer layer;
  SetLayerQuads(layer, {T_POINT2D{0, 0}, T_POINT2D{100, 0}, T_POINT2D{100, 100}, T_POINT2D{0, 100}},
                0, 10);
  // Sector 0 is along the top edge; the morph edge there lies near y = 7.07.
  const double morphY = layer.morph[0].y;
  for (auto rule : {TMosaicWeightRule::kGeoRef, TMosaicWeightRule::kPoints}) {
    EXPECT_NEAR(MosaicTopWeight(layer, {50, 0}, rule, 10), 0.0, 1e-12);
    EXPECT_NEAR(MosaicTopWeight(layer, {50, morphY}, rule, 10), 1.0, 1e-12);
    EXPECT_NEAR(MosaicTopWeight(layer, {50, morphY / 2}, rule, 10), 0.5, 1e-12);
  }
}

TEST(MosaicPieces, RowSpanCoversQuadrilateral) {
  const TMosaicQuad q{T_POINT2D{10, 0}, T_POINT2D{20, 10}, T_POINT2D{10, 20}, T_POINT2D{0, 10}};
  TMosaicRowSpan s = MosaicRowSpan(q, 10, 100);
  EXPECT_LE(s.first, 0);
  EXPECT_GE(s.last, 20);
  s = MosaicRowSpan(q, 25, 100);
  EXPECT_GT(s.first, s.last);
  s = MosaicRowSpan(q, 5, 12);  // clipped to the destination
  EXPECT_GE(s.first, 0);
  EXPECT_EQ(s.last, 11);
}

// Unpadded 24-bit rows over the bytes given.
Imarex::TRasterRows Rows24(uint8_t* data, uint32_t w, uint32_t h) {
  Imarex::TRasterRows rows;
  rows.data = data;
  rows.stride = w * 3;
  rows.width = w;
  rows.height = h;
  rows.bitsPerPixel = 24;
  return rows;
}

// One layer turned and scaled by many angles, cut by a border: exactly the
// pixels whose source position passes the bounds and the quadrilateral
// test get the source's nearest pixel, however the row runs along the
// edges (angles of 0 and 90 degrees run along them).
TEST(MosaicPieces, ComposedPixelsAreThoseThePerPixelTestsCover) {
  constexpr uint32_t kSrcW = 61, kSrcH = 47, kDstW = 90, kDstH = 80;
  std::vector<uint8_t> src(kSrcW * 3 * kSrcH);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / 3);
  const Imarex::TRasterRows rows = Rows24(src.data(), kSrcW, kSrcH);
  const Imarex::CRasterSampler sampler(rows);
  int wrong = 0;
  for (double degrees : {0.0, 90.0, 13.0, -37.5, 180.0, 45.0, 271.0}) {
    for (double scale : {1.0, 0.7}) {
      TMosaicLayer layer;
      layer.rows = rows;
      layer.width = kSrcW;
      layer.height = kSrcH;
      const double a = degrees * M_PI / 180;
      layer.toSource.dx = {std::cos(a) * scale, std::sin(a) * scale};
      layer.toSource.dy = {-std::sin(a) * scale, std::cos(a) * scale};
      // The destination's centre on the source's.
      layer.toSource.origin = {
          kSrcW / 2.0 - layer.toSource.dx.x * kDstW / 2 - layer.toSource.dy.x * kDstH / 2,
          kSrcH / 2.0 - layer.toSource.dx.y * kDstW / 2 - layer.toSource.dy.y * kDstH / 2};
      const TMosaicQuad quad{T_POINT2D{0, 0}, T_POINT2D{kSrcW - 1.0, 0},
                             T_POINT2D{kSrcW - 1.0, kSrcH - 1.0}, T_POINT2D{0, kSrcH - 1.0}};
      SetLayerQuads(layer, quad, 3, 4);
      std::vector<uint8_t> dst(kDstW * 3 * kDstH, 255);
      const Imarex::TRasterRows out = Rows24(dst.data(), kDstW, kDstH);
      ASSERT_TRUE(ComposeMosaic(out, {layer}, TMosaicComposeOptions{}, nullptr));
      for (uint32_t r = 0; r < kDstH; ++r) {
        for (uint32_t q = 0; q < kDstW; ++q) {
          const T_POINT2D p = layer.toSource.Map(q, r);
          uint8_t expected[3] = {255, 255, 255};
          if (p.x >= 0 && p.x < kSrcW && p.y >= 0 && p.y < kSrcH &&
              MosaicQuadContains(layer.cut, layer.centre, p))
            sampler.Nearest(p.x, p.y, expected);
          const uint8_t* got = &dst[(r * kDstW + q) * 3];
          wrong += got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2];
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

std::function<bool(uint32_t, uint32_t)> Links(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  return [pairs = std::move(pairs)](uint32_t a, uint32_t b) {
    for (auto [x, y] : pairs)
      if ((x == a && y == b) || (x == b && y == a)) return true;
    return false;
  };
}

TEST(MosaicPieces, ChainsAreShortestThenSmallestSet) {
  struct Case {
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> links;
    std::vector<std::vector<uint32_t>> chains;
  } cases[] = {
      // Links 1-2, 2-3 and 3-0 only: image 1 reaches 0 through 2 and 3.
      {4, {{1, 2}, {2, 3}, {3, 0}}, {{}, {3, 2, 1}, {3, 2}, {3}}},
      // Two chains of one length: through {0, 1} rather than {0, 2}.
      {4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {{}, {1}, {2}, {1, 3}}},
      // Direct link wins over a longer chain.
      {3, {{0, 1}, {1, 2}, {0, 2}}, {{}, {1}, {2}}},
  };
  for (const Case& c : cases) {
    auto chains = FindMosaicChains(c.count, Links(c.links));
    ASSERT_TRUE(chains);
    EXPECT_EQ(*chains, c.chains);
  }
}

TEST(MosaicPieces, UnlinkedImageAmongManyAnswersAtOnce) {
  // 64 images in a line, the last linked to nothing: a search over
  // combinations would try about 2^63 of them.
  std::vector<std::pair<uint32_t, uint32_t>> links;
  for (uint32_t i = 0; i + 2 < 64; ++i) links.push_back({i, i + 1});
  EXPECT_FALSE(FindMosaicChains(64, Links(links)));
  links.push_back({62, 63});
  auto chains = FindMosaicChains(64, Links(links));
  ASSERT_TRUE(chains);
  EXPECT_EQ((*chains)[63].size(), 63u);
}

// A raster that never gets pixels.
class RefusingRaster : public Imarex::IRfRasterImageImp {
 public:
  using IRfRasterImageImp::Create;
  int Create(uint32_t, uint32_t, uint32_t, std::span<const uint32_t>) override {
    ++attempts;
    return Imarex::kRasterNoMemory;
  }
  int attempts = 0;
};

TEST(MosaicPieces, PointsFixThePlacementTheyCan) {
  const std::vector<T_POINT2D> spot = {{3, 3}, {3, 3}, {3, 3}},
                               vertical = {{30, 5}, {30.6, 25}, {29.7, 50}},
                               diagonal = {{0, 0}, {20, 20.3}, {40, 39.8}},
                               triangle = {{0, 0}, {40, 0}, {10, 30}};
  struct Case {
    const char* name;
    const std::vector<T_POINT2D>* points;
    int32_t flags;
    bool fixed;
  } cases[] = {
      {"spot, one scale", &spot, 2, false},         {"spot, held scale", &spot, 0, false},
      {"line, one scale", &vertical, 2, true},      {"line, scale, rotation", &vertical, 3, true},
      {"line, two scales", &vertical, 6, false},    {"line, all", &vertical, 7, false},
      {"diagonal, two scales", &diagonal, 6, true}, {"diagonal, all", &diagonal, 7, false},
      {"triangle, all", &triangle, 7, true},        {"line, held scales", &vertical, 5, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MosaicPointsFixPlacement(*c.points, c.flags), c.fixed) << c.name;
}

TEST(MosaicPieces, DestinationRetryStopsAtLowerBound) {
  auto dst = Fondix::StdRef<RefusingRaster>::Adopt(new RefusingRaster);
  EXPECT_FALSE(CreateMosaicDestination(dst.get(), 32000, 32000, true, true));
  EXPECT_LE(dst->attempts, 161);
  dst->attempts = 0;
  // A frame of absurd size skips what no raster can hold.
  EXPECT_FALSE(CreateMosaicDestination(dst.get(), 1e14, 5e13, false, false));
  EXPECT_LE(dst->attempts, 5300);
  EXPECT_FALSE(CreateMosaicDestination(dst.get(), 500, 0.5, true, false));
}

// ---- the mosaicator ---------------------------------------------------------

TEST(Mosaicator, FreshObjectAndOptions) {
  auto m = MosaicRef::Adopt(new IVelumoMosaicatorImp);
  uint32_t v = 0;
  EXPECT_EQ(m->GetMaxSrcImages(&v), 0u);
  EXPECT_EQ(v, 64u);
  EXPECT_EQ(m->GetNumSrcImages(&v), 0u);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(m->GetComputeFailReason(&v), 0u);
  EXPECT_EQ(v, 1u);
  const int32_t defaults[] = {0, 24, 32, 0, 2, int32_t(0xFF000000u)};
  for (uint32_t id = 0; id < 6; ++id) {
    int32_t o = -1;
    EXPECT_EQ(m->GetOption(id, &o), 0u);
    EXPECT_EQ(o, defaults[id]);
  }
  EXPECT_EQ(m->SetOption(2, 0), 0u);
  int32_t o = -1;
  m->GetOption(2, &o);
  EXPECT_EQ(o, 32);
  EXPECT_EQ(m->SetOption(6, 1), 10u);
  EXPECT_EQ(m->GetOption(6, &o), 10u);
  EXPECT_EQ(o, 0);
}

// Pixel colour of a smooth picture.
void CanvasColour(double x, double y, uint8_t out[3]) {
  out[0] = uint8_t(2 * x);
  out[1] = uint8_t(3 * y);
  out[2] = uint8_t(x + y);
}

// The part [x0, x0 + w) x [y0, y0 + h) of the canvas.
RasterRef Cut(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  auto r = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
  EXPECT_EQ(r->Create(w, h, 24, nullptr), 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t c[3];
      CanvasColour(x0 + x, y0 + y, c);
      r->SetPixelSample(x, y, c);
    }
  return r;
}

// A source's part of the canvas, in canvas pixels.
struct TCanvasCut {
  double x0, y0, w, h;
};

// The drawing point of canvas pixel (x, y) in the cut: drawing y runs up
// from the cut's bottom edge, a pixel's centre lies half a unit in.
T_POINT2D DrawingOf(const TCanvasCut& c, double x, double y) {
  return {x - c.x0 + 0.5, c.h - (y - c.y0) - 0.5};
}

int Diff(std::array<uint8_t, 3> a, const uint8_t b[3]);

class MosaicScene : public ::testing::Test {
 public:
  RectRef AddRect() {
    const RXL_IMGINFO info = ImgInfo(u"photo.jpg");
    uint32_t src = 0, cmp = 0;
    EXPECT_EQ(project_->AddSourceImage(&info, &src), 0u);
    SrcRef s = Src(project_.get(), src);
    EXPECT_EQ(s->AddComputedImage(kCompKindRect, &info, &cmp), 0u);
    return Rect(s.get(), cmp);
  }
  // A source showing the canvas from (x0, y0) on, georeferenced to it.
  void AddGeoSource(uint32_t x0, uint32_t w, uint32_t h, RasterRef raster = {}) {
    RectRef rect = AddRect();
    auto rt = RotoRef::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.SpaceOrigin = {double(x0), 0};
    rt->SetCoeffs(&c);
    ASSERT_EQ(rect->SetRotoTrans(rt.get()), 0u);
    AddSource(rect, raster ? raster : Cut(x0, 0, w, h));
  }
  // A source whose georeference has the coefficients c.
  void AddGeoSource(const Pixara::GfxRotoTransStreamableCoeffs& c, const RasterRef& raster) {
    RectRef rect = AddRect();
    auto rt = RotoRef::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    ASSERT_EQ(rt->SetCoeffs(&c), 0);
    ASSERT_EQ(rect->SetRotoTrans(rt.get()), 0u);
    AddSource(rect, raster);
  }
  void AddSource(const RectRef& rect, const RasterRef& raster) {
    VelumoMosaicatorSrcImage rec{};
    rec.Size = sizeof rec;
    rec.Image = rect.get();
    rec.Raster = raster.get();
    ASSERT_EQ(mosaic_->AddSrcImage(&rec, nullptr), 0u);
    rects_.push_back(rect);
    rasters_.push_back(raster);
  }
  void AddPoint(const RectRef& rect, const char16_t* code, double x, double y, uint32_t flags = 0) {
    auto p = Item<VelumoRctfdGCPoint>(code);
    p.ImagePt = {x, y};
    p.Flags = flags;
    uint32_t index = 0;
    ASSERT_EQ(rect->AddGCPoint(&p, &index), 0u);
  }
  uint32_t Fail() {
    uint32_t f = 0;
    mosaic_->GetComputeFailReason(&f);
    return f;
  }
  std::array<uint8_t, 3> Px(uint32_t x, uint32_t y) {
    std::array<uint8_t, 3> s{};
    dst_->GetPixelSample(x, y, s.data());
    return s;
  }
  // The worst channel difference between the mosaic and the canvas, where
  // canvasAt(q, r) is the canvas position that mosaic pixel (q, r) shows:
  // the canvas's nearest pixel where one of the cuts covers the position,
  // white where none does. Positions a hair from a cut's edge or halfway
  // between two pixels are left out; `compared` counts the others.
  template <typename F>
  int WorstAgainstCanvas(F canvasAt, std::initializer_list<TCanvasCut> cuts, uint32_t* compared) {
    uint32_t w = 0, h = 0;
    dst_->GetSize(&w, &h);
    int worst = 0;
    *compared = 0;
    auto halfway = [](double v) { return std::abs(v - std::floor(v) - 0.5) < 1e-6; };
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t q = 0; q < w; ++q) {
        const T_POINT2D p = canvasAt(q, r);
        bool covered = false, unsure = halfway(p.x) || halfway(p.y);
        for (const TCanvasCut& c : cuts) {
          const double inside =
              std::min({p.x - c.x0, c.x0 + c.w - 1 - p.x, p.y - c.y0, c.y0 + c.h - 1 - p.y});
          covered |= inside >= 1e-6;
          unsure |= std::abs(inside) < 1e-6;
        }
        if (unsure) continue;
        uint8_t want[3] = {255, 255, 255};
        if (covered) CanvasColour(std::floor(p.x + 0.5), std::floor(p.y + 0.5), want);
        worst = std::max(worst, Diff(Px(q, r), want));
        ++*compared;
      }
    return worst;
  }
  uint32_t DstWidth() {
    uint32_t w = 0, h = 0;
    dst_->GetSize(&w, &h);
    return w;
  }

  ProjectRef project_ = MakeProject();
  MosaicRef mosaic_ = MosaicRef::Adopt(new IVelumoMosaicatorImp);
  RasterRef dst_ = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
  std::vector<RectRef> rects_;
  std::vector<RasterRef> rasters_;
};

int Diff(std::array<uint8_t, 3> a, const uint8_t b[3]) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
  return d;
}

TEST_F(MosaicScene, GeoRefJoinsWithBlendBandAndTransparentColour) {
  // A: canvas columns 0..59, B: 40..99, both 40 rows. B is the canvas with
  // blue raised by 60, and a block of it painted the transparent colour.
  AddGeoSource(0, 60, 40);
  RasterRef b = Cut(40, 0, 60, 40);
  const uint8_t key[3] = {1, 2, 3};
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 60; ++x) {
      uint8_t c[3];
      b->GetPixelSample(x, y, c);
      c[2] = uint8_t(c[2] + 60);
      const bool inKey = y >= 15 && y < 25 && ((x >= 12 && x < 16) || (x >= 50 && x < 54));
      b->SetPixelSample(x, y, inKey ? key : c);
    }
  AddGeoSource(40, 60, 40, b);
  mosaic_->SetOption(kMosaicOptMorphBorder, 8);
  mosaic_->SetOption(kMosaicOptTransparent, 0x030201);

  ASSERT_EQ(mosaic_->ComputeByGeoRef(dst_.get(), nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(Fail(), 0u);
  // World box of pixel centres 99 x 39; one mosaic pixel is one of A's.
  const uint32_t W = DstWidth();
  EXPECT_EQ(W, 100u);
  const double dx = 1, dy = 1;
  auto world = [&](uint32_t q, uint32_t r) { return T_POINT2D{q * dx, r * dy}; };
  uint8_t expect[3];
  // Only A: the canvas. Deep inside B: the canvas with the raised blue.
  CanvasColour(std::round(world(10, 20).x), 20, expect);
  EXPECT_LE(Diff(Px(10, 20), expect), 0);
  const T_POINT2D deepB = world(80, 20);
  CanvasColour(std::round(deepB.x), 20, expect);
  expect[2] = uint8_t(expect[2] + 60);
  EXPECT_LE(Diff(Px(80, 20), expect), 0);
  // B's left edge lies on A: its band blends from A's blue to its own.
  int previous = -1;
  for (uint32_t q = 41; q < 49; ++q) {
    const int blueRise = int(Px(q, 20)[2]) - int(std::round(world(q, 20).x) + 20);
    EXPECT_GE(blueRise, previous - 1) << q;
    previous = blueRise;
  }
  EXPECT_LT(int(Px(41, 20)[2]) - int(std::round(world(41, 20).x) + 20), 20);
  EXPECT_GT(previous, 40);
  // Transparent block over A shows A; over nothing else it is white.
  const uint32_t overA = uint32_t(std::ceil(53 / dx));
  CanvasColour(std::round(world(overA, 20).x), 20, expect);
  EXPECT_LE(Diff(Px(overA, 20), expect), 0);
  const uint32_t alone = uint32_t(std::ceil(91 / dx));
  EXPECT_EQ(Px(alone, 20), (std::array<uint8_t, 3>{255, 255, 255}));
}

// A georeference maps drawing points, whose y runs up from the raster's
// bottom edge, to the world; the mosaic shows the world north up.
TEST_F(MosaicScene, GeoRefPlacesEachSourceWhereItsGeoreferenceSaysNorthUp) {
  // A: canvas columns 0..59, rows 20..59; B: columns 40..99, rows 0..39.
  // World: the canvas's drawing frame, y up from its bottom edge (row 59).
  const TCanvasCut a{0, 20, 60, 40}, b{40, 0, 60, 40};
  for (const TCanvasCut& c : {a, b}) {
    Pixara::GfxRotoTransStreamableCoeffs rt = Pixara::IdentityRotoTransCoeffs();
    rt.SpaceOrigin = {c.x0, 60 - c.y0 - c.h};
    AddGeoSource(rt, Cut(uint32_t(c.x0), uint32_t(c.y0), uint32_t(c.w), uint32_t(c.h)));
  }
  mosaic_->SetOption(kMosaicOptMorphBorder, 4);
  Pixara::IGfxRotoTrans* raw = nullptr;
  ASSERT_EQ(mosaic_->ComputeByGeoRef(dst_.get(), nullptr, nullptr, &raw), 0u);
  const auto georef = RotoRef::Adopt(raw);
  uint32_t w = 0, h = 0;
  dst_->GetSize(&w, &h);
  // The pixel centres span the world box (0.5, 0.5) to (99.5, 59.5), one
  // mosaic pixel a pixel of A.
  EXPECT_EQ(w, 100u);
  EXPECT_EQ(h, 60u);
  const double dx = 1, dy = 1;
  uint32_t compared = 0;
  EXPECT_LE(WorstAgainstCanvas(
                [&](uint32_t q, uint32_t r) {
                  return T_POINT2D{q * dx, r * dy};
                },
                {a, b}, &compared),
            1);
  EXPECT_GT(compared, w * h * 9 / 10);
  // The upper left corner of the canvas is in neither source.
  EXPECT_EQ(Px(5, 5), (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_NE(Px(5, h - 5), (std::array<uint8_t, 3>{255, 255, 255}));
  // The mosaic's own georeference takes its drawing points to that world.
  ASSERT_TRUE(georef);
  for (const auto& [q, r] : {std::pair{0u, 0u}, {w - 1, 0u}, {17u, h - 1}, {w / 2, h / 3}}) {
    const T_POINT2D drawing{q + 0.5, h - r - 0.5};
    T_POINT2D world{};
    ASSERT_EQ(georef->MapDrawingToSpace(&drawing, &world), 0);
    EXPECT_NEAR(world.x, 0.5 + q * dx, 1e-9) << q << "," << r;
    EXPECT_NEAR(world.y, 59.5 - r * dy, 1e-9) << q << "," << r;
  }
}

// A georeference whose y scale is negative mirrors: its image comes out
// upside down.
TEST_F(MosaicScene, GeoRefWithNegativeScaleShowsTheSourceMirrored) {
  const TCanvasCut a{0, 0, 60, 40};
  Pixara::GfxRotoTransStreamableCoeffs rt = Pixara::IdentityRotoTransCoeffs();
  rt.ScaleY = -1;
  AddGeoSource(rt, Cut(0, 0, 60, 40));
  ASSERT_EQ(mosaic_->ComputeByGeoRef(dst_.get(), nullptr, nullptr, nullptr), 0u);
  uint32_t w = 0, h = 0;
  dst_->GetSize(&w, &h);
  EXPECT_EQ(w, 60u);
  EXPECT_EQ(h, 40u);
  const double dx = 1, dy = 1;
  uint32_t compared = 0;
  EXPECT_LE(WorstAgainstCanvas(
                [&](uint32_t q, uint32_t r) {
                  return T_POINT2D{q * dx, 39 - r * dy};
                },
                {a}, &compared),
            0);
  EXPECT_GT(compared, w * h * 9 / 10);
}

// Two rectified images of one façade, of other pixel sizes and a little
// turned against each other, each georeferenced from the same eight
// points (as far off, for this 1.2 m wide image, as a tenth of a
// millimetre on a 50 m one): the mosaic lies on the first one's grid,
// whose pixels it shows unresampled, and both images' points land on one
// place of that grid.
TEST_F(MosaicScene, ImagesGeoreferencedFromTheSamePointsLandOnOneGrid) {
  struct TImage {
    uint32_t w, h;
    Pixara::RotoTransModel truth;  // drawing point to metres
  };
  const TImage images[] = {
      {140, 90, {{0, 0}, {2.0, 1.0}, 0, 0.00857065, 0.00857065}},
      {120, 100, {{0, 0}, {2.61, 1.137}, -0.013, 0.0101, 0.0101}},
  };
  const T_POINT2D points[] = {{2.65, 1.15}, {3.15, 1.16}, {3.18, 1.75}, {2.66, 1.74},
                              {2.9, 1.3},   {3.0, 1.6},   {2.75, 1.5},  {3.1, 1.45}};
  // A texture of unrelated pixels: any resampling of the first image shows.
  auto texture = [](uint32_t x, uint32_t y, uint32_t seed, uint8_t out[3]) {
    for (uint32_t c = 0; c < 3; ++c)
      out[c] = uint8_t(((x * 73856093u) ^ (y * 19349663u) ^ ((c + seed) * 83492791u)) >> 7);
  };
  std::vector<Pixara::RotoTransModel> fitted;
  std::vector<std::vector<T_POINT2D>> drawn(2);
  for (uint32_t i = 0; i < 2; ++i) {
    const TImage& im = images[i];
    auto raster = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
    ASSERT_EQ(raster->Create(im.w, im.h, 24, nullptr), 0);
    for (uint32_t y = 0; y < im.h; ++y)
      for (uint32_t x = 0; x < im.w; ++x) {
        uint8_t c[3];
        texture(x, y, i, c);
        raster->SetPixelSample(x, y, c);
      }
    // The points where the user placed them, and the fit through them.
    std::vector<Pixara::PointPair> pairs;
    for (size_t k = 0; k < std::size(points); ++k) {
      const T_POINT2D at = Pixara::MapInverse(im.truth, points[k]);
      drawn[i].push_back(at);
      const double off = 2.5e-6 * ((k % 3) - 1.0);
      pairs.push_back({at, {points[k].x + off, points[k].y - off}});
    }
    Pixara::RotoTransModel m;
    ASSERT_TRUE(Pixara::FitTwoScales(pairs, {}, &m));
    fitted.push_back(m);
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.DrawingOrigin = m.drawingOrigin;
    c.SpaceOrigin = m.spaceOrigin;
    c.Rotation = m.rotation;
    c.ScaleX = m.scaleX;
    c.ScaleY = m.scaleY;
    c.Kind = Pixara::kRtKindTwoScales;
    AddGeoSource(c, raster);
  }
  mosaic_->SetOption(kMosaicOptResample, 2);
  mosaic_->SetOption(kMosaicOptMorphBorder, 4);
  Pixara::IGfxRotoTrans* raw = nullptr;
  ASSERT_EQ(mosaic_->ComputeByGeoRef(dst_.get(), nullptr, nullptr, &raw), 0u);
  const auto georef = RotoRef::Adopt(raw);
  ASSERT_TRUE(georef);
  uint32_t w = 0, h = 0;
  dst_->GetSize(&w, &h);
  // Drawing point of image i to the mosaic's raster position.
  auto onMosaic = [&](uint32_t i, T_POINT2D drawing) {
    T_POINT2D world = Pixara::MapForward(fitted[i], drawing), d{};
    EXPECT_EQ(georef->MapSpaceToDrawing(&world, &d), 0);
    return T_POINT2D{d.x - 0.5, h - d.y - 0.5};
  };
  // The first image's pixel centres fall on the mosaic's, one to one.
  const T_POINT2D corner = onMosaic(0, {0.5, images[0].h - 0.5});
  const T_POINT2D whole{std::round(corner.x), std::round(corner.y)};
  for (const auto& [x, y] : {std::pair{0u, 0u}, {139u, 0u}, {0u, 89u}, {139u, 89u}, {70u, 45u}}) {
    const T_POINT2D p = onMosaic(0, {x + 0.5, images[0].h - y - 0.5});
    EXPECT_NEAR(p.x, whole.x + x, 0.01) << x << "," << y;
    EXPECT_NEAR(p.y, whole.y + y, 0.01) << x << "," << y;
  }
  // Both images' points land on one place of that grid.
  for (size_t k = 0; k < std::size(points); ++k) {
    const T_POINT2D a = onMosaic(0, drawn[0][k]), b = onMosaic(1, drawn[1][k]);
    EXPECT_NEAR(a.x, b.x, 0.01) << k;
    EXPECT_NEAR(a.y, b.y, 0.01) << k;
  }
  // Where the first image alone lies, the mosaic shows its pixels as they
  // are (the second starts right of x = 2.6 m).
  int differing = 0;
  for (uint32_t y = 5; y < 85; ++y)
    for (uint32_t x = 5; x < 60; ++x) {
      uint8_t want[3];
      texture(x, y, 0, want);
      const std::array<uint8_t, 3> got = Px(uint32_t(whole.x) + x, uint32_t(whole.y) + y);
      differing += Diff(got, want) > 0;
    }
  EXPECT_EQ(differing, 0);
}

// Control points are drawing points, y up from the raster's bottom edge:
// an image whose points lie higher lies higher in the mosaic.
TEST_F(MosaicScene, PointsPlaceAnImageAboveAnotherWhereItsPointsSay) {
  const TCanvasCut a{0, 20, 60, 40}, b{40, 0, 60, 40};
  AddSource(AddRect(), Cut(0, 20, 60, 40));
  AddSource(AddRect(), Cut(40, 0, 60, 40));
  const std::pair<const char16_t*, T_POINT2D> shared[] = {
      {u"c1", {45, 22}}, {u"c2", {57, 25}}, {u"c3", {48, 37}}};
  for (const auto& [code, canvas] : shared)
    for (size_t i = 0; i < 2; ++i) {
      const T_POINT2D d = DrawingOf(i == 0 ? a : b, canvas.x, canvas.y);
      AddPoint(rects_[i], code, d.x, d.y);
    }
  mosaic_->SetOption(kMosaicOptMorphBorder, 4);
  ASSERT_EQ(mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr), 0u);
  uint32_t w = 0, h = 0;
  dst_->GetSize(&w, &h);
  // Source 0's pixel frame, widened 20 rows up for B.
  EXPECT_EQ(w, 99u);
  EXPECT_EQ(h, 59u);
  uint32_t compared = 0;
  EXPECT_LE(WorstAgainstCanvas(
                [&](uint32_t q, uint32_t r) {
                  return T_POINT2D{double(q), double(r)};
                },
                {a, b}, &compared),
            1);
  EXPECT_GT(compared, w * h * 9 / 10);
}

TEST_F(MosaicScene, ThreeImagesLinkedByCodesReproduceThePicture) {
  // Cut from a 120 x 80 picture: I0 columns 0..49, I1 35..84, I2 70..119.
  // I2 shares points only with I1, I1 with I0.
  const uint32_t x0[] = {0, 35, 70};
  for (uint32_t k = 0; k < 3; ++k) AddSource(AddRect(), Cut(x0[k], 0, 50, 80));
  struct P {
    const char16_t* code;
    double x, y;
  } shared01[] = {{u"p1", 40, 10}, {u"P2", 45, 60}, {u"p3", 38, 40}},
    shared12[] = {{u"q1", 75, 15}, {u"q2", 80, 50}, {u"Q3", 72, 70}};
  auto add = [&](uint32_t k, const P& p) {
    const T_POINT2D d = DrawingOf({double(x0[k]), 0, 50, 80}, p.x, p.y);
    AddPoint(rects_[k], p.code, d.x, d.y);
  };
  for (const P& p : shared01) {
    add(0, p);
    add(1, p);
  }
  for (const P& p : shared12) {
    add(1, p);
    add(2, p);
  }
  // A point flagged unused and one not placed take no part.
  AddPoint(rects_[0], u"bad", 5, 5, 1);
  AddPoint(rects_[2], u"bad", 40, 40, 1);
  AddPoint(rects_[0], u"off", 6, 6, 4);
  AddPoint(rects_[2], u"off", 9, 9, 4);
  mosaic_->SetOption(kMosaicOptMorphBorder, 6);

  std::vector<std::pair<uint32_t, uint32_t>> calls;
  auto record = [](uint32_t phase, uint32_t percent, void* user) -> int32_t {
    static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user)->push_back({phase, percent});
    return 1;
  };
  ASSERT_EQ(mosaic_->ComputeByPoints(dst_.get(), record, &calls), 0u);
  EXPECT_EQ(Fail(), 0u);
  uint32_t w = 0, h = 0, bits = 0;
  dst_->GetSize(&w, &h);
  dst_->GetBitsPerPixel(&bits);
  EXPECT_EQ(w, 119u);
  EXPECT_EQ(h, 79u);
  EXPECT_EQ(bits, 24u);
  int worst = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t c[3];
      CanvasColour(x, y, c);
      worst = std::max(worst, Diff(Px(x, y), c));
    }
  // Equal colours blend to themselves, up to the truncation of the mix.
  EXPECT_LE(worst, 1);
  // Progress: start, points gathered, then every row with its percentage.
  ASSERT_EQ(calls.size(), 2 + h);
  EXPECT_EQ(calls[0], std::make_pair(0u, 0u));
  EXPECT_EQ(calls[1], std::make_pair(1u, 0u));
  for (uint32_t r = 0; r < h; ++r)
    EXPECT_EQ(calls[2 + r], std::make_pair(2u, uint32_t(std::ceil(r * 100.0 / h))));
}

TEST_F(MosaicScene, UnusableSourcesAnswerBeforeTheDestination) {
  struct Case {
    const char* name;
    std::function<void(MosaicScene&)> setUp;
    unsigned result;
    uint32_t fail;
  } cases[] = {
      {"no sources", [](MosaicScene&) {}, 2, MosaicFail::kOther},
      {"no raster",
       [](MosaicScene& s) {
         RectRef r = s.AddRect();
         s.AddSource(r, RasterRef{});
       },
       2, MosaicFail::kOther},
      {"no roto-translation (georef) / too few points (points)",
       [](MosaicScene& s) {
         s.AddSource(s.AddRect(), Cut(0, 0, 10, 10));
         s.AddSource(s.AddRect(), Cut(0, 0, 10, 10));
       },
       2, 0},
  };
  for (const Case& c : cases) {
    for (bool byPoints : {false, true}) {
      SCOPED_TRACE(c.name);
      mosaic_->Clear();
      c.setUp(*this);
      dst_ = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
      const unsigned r = byPoints ? mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr)
                                  : mosaic_->ComputeByGeoRef(dst_.get(), nullptr, nullptr, nullptr);
      EXPECT_EQ(r, c.result);
      const uint32_t expectedFail =
          c.fail != 0 ? c.fail : (byPoints ? MosaicFail::kNoChain : MosaicFail::kOther);
      EXPECT_EQ(Fail(), expectedFail);
      EXPECT_EQ(DstWidth(), 0u);
    }
  }
}

TEST_F(MosaicScene, DegeneratePointPairsAnswerBeforeTheDestination) {
  for (uint32_t k = 0; k < 2; ++k) AddSource(AddRect(), Cut(0, 0, 10, 10));
  for (const char16_t* code : {u"a", u"b", u"c"}) {
    AddPoint(rects_[0], code, 3, 3);  // three points on one spot
    AddPoint(rects_[1], code, 4, 4);
  }
  EXPECT_NE(mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr), 0u);
  // A spot is on one line: the pair is named.
  EXPECT_EQ(Fail(), MosaicFail::kPointsOnOneLine);
  VelumoMosaicatorLinePair pair{};
  pair.Size = sizeof pair;
  EXPECT_EQ(mosaic_->GetLinePair(0, &pair), 0u);
  EXPECT_EQ(pair.CodeCount, 3u);
  EXPECT_EQ(DstWidth(), 0u);
}

// Common points on one line fix one scale and a rotation, not a scale per
// axis: such a pair links nothing, and when no chain is left the failure
// names the pair and its points. A chain around it is used.
TEST_F(MosaicScene, PointsOnOneLineDoNotFixTwoScales) {
  for (uint32_t k = 0; k < 2; ++k) AddSource(AddRect(), Cut(0, 0, 60, 60));
  // Images 0 and 1 share three points on a vertical line, a pixel off it
  // as hands place them.
  const std::pair<const char16_t*, T_POINT2D> line[] = {
      {u"T07", {30, 5}}, {u"T12", {30.6, 25}}, {u"T16", {29.7, 50}}};
  for (const auto& [code, p] : line) {
    AddPoint(rects_[0], code, p.x, p.y);
    AddPoint(rects_[1], code, p.x, p.y);
  }
  struct Case {
    int32_t flags;
    bool computed;
  } cases[] = {{7, false}, {6, false}, {3, true}, {2, true}};
  auto pairOf = [&](uint32_t index, VelumoMosaicatorLinePair* out) {
    *out = VelumoMosaicatorLinePair{};
    out->Size = sizeof *out;
    return mosaic_->GetLinePair(index, out);
  };
  VelumoMosaicatorLinePair pair{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    mosaic_->SetOption(kMosaicOptPointFlags, c.flags);
    dst_ = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
    const unsigned result = mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr);
    EXPECT_EQ(pairOf(0, &pair), c.computed ? 1u : 0u);
    if (c.computed) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(DstWidth(), 59u);
      continue;
    }
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(Fail(), MosaicFail::kPointsOnOneLine);
    EXPECT_EQ(pair.First, 0u);
    EXPECT_EQ(pair.Second, 1u);
    ASSERT_EQ(pair.CodeCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(std::u16string(pair.Codes[i]), std::u16string(line[i].first));
    EXPECT_EQ(pairOf(1, &pair), 1u);
    EXPECT_EQ(DstWidth(), 0u);
  }
  // A third image that shares nothing: the line is not what is missing.
  AddSource(AddRect(), Cut(0, 0, 60, 60));
  mosaic_->SetOption(kMosaicOptPointFlags, 7);
  EXPECT_EQ(mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr), 2u);
  EXPECT_EQ(Fail(), MosaicFail::kNoChain);
  EXPECT_EQ(pairOf(0, &pair), 1u);
  // It shares three points off one line with each of them: the chain goes
  // round the pair, and nothing is named.
  const std::pair<const char16_t*, T_POINT2D> with0[] = {
      {u"A", {5, 5}}, {u"B", {55, 10}}, {u"C", {20, 55}}};
  const std::pair<const char16_t*, T_POINT2D> with1[] = {
      {u"E", {50, 50}}, {u"F", {8, 30}}, {u"G", {40, 4}}};
  for (const auto& [code, p] : with0)
    for (uint32_t k : {0u, 2u}) AddPoint(rects_[k], code, p.x, p.y);
  for (const auto& [code, p] : with1)
    for (uint32_t k : {1u, 2u}) AddPoint(rects_[k], code, p.x, p.y);
  dst_ = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
  ASSERT_EQ(mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr), 0u);
  EXPECT_EQ(Fail(), MosaicFail::kNone);
  EXPECT_EQ(pairOf(0, &pair), 1u);
  EXPECT_EQ(DstWidth(), 59u);
}

// A destination of the mosaic's size from an earlier run is not made
// again: finished or stopped, it holds what a fresh one would.
// An image that shares only two points with the others has no chain: the
// check before any pixel names it, the image it shares most with and the
// two points, as the computation would; a third common point links it.
TEST_F(MosaicScene, AnImageSharingTwoPointsIsNamedWithThem) {
  for (uint32_t k = 0; k < 3; ++k) AddSource(AddRect(), Cut(0, 0, 60, 60));
  const std::pair<const char16_t*, T_POINT2D> first[] = {
      {u"A", {5, 5}}, {u"B", {55, 10}}, {u"C", {20, 55}}};
  for (const auto& [code, p] : first)
    for (uint32_t k : {0u, 1u}) AddPoint(rects_[k], code, p.x, p.y);
  // Image 2 shares D and E with image 1, and Z alone with image 0.
  for (const auto& [code, p] : {std::pair{u"D", T_POINT2D{50, 50}}, {u"E", {8, 30}}})
    for (uint32_t k : {1u, 2u}) AddPoint(rects_[k], code, p.x, p.y);
  AddPoint(rects_[0], u"Z", 30, 30);
  AddPoint(rects_[2], u"z", 30, 30);
  auto unlinked = [&](uint32_t index, VelumoMosaicatorLinePair* out) {
    *out = VelumoMosaicatorLinePair{};
    out->Size = sizeof *out;
    return mosaic_->GetUnlinkedSource(index, out);
  };
  VelumoMosaicatorLinePair left{};
  EXPECT_EQ(mosaic_->CheckPointChains(), 2u);
  EXPECT_EQ(Fail(), MosaicFail::kNoChain);
  ASSERT_EQ(unlinked(0, &left), 0u);
  EXPECT_EQ(left.First, 2u);
  EXPECT_EQ(left.Second, 1u);
  ASSERT_EQ(left.CodeCount, 2u);
  EXPECT_EQ(std::u16string(left.Codes[0]), u"D");
  EXPECT_EQ(std::u16string(left.Codes[1]), u"E");
  EXPECT_EQ(unlinked(1, &left), 1u);
  EXPECT_EQ(DstWidth(), 0u);
  // The computation answers the same.
  EXPECT_EQ(mosaic_->ComputeByPoints(dst_.get(), nullptr, nullptr), 2u);
  EXPECT_EQ(Fail(), MosaicFail::kNoChain);
  ASSERT_EQ(unlinked(0, &left), 0u);
  EXPECT_EQ(left.First, 2u);
  // Alone, an image that shares nothing is named by itself.
  AddSource(AddRect(), Cut(0, 0, 60, 60));
  AddPoint(rects_[1], u"F", 40, 4);
  AddPoint(rects_[2], u"F", 40, 4);
  EXPECT_EQ(mosaic_->CheckPointChains(), 2u);
  ASSERT_EQ(unlinked(0, &left), 0u);
  EXPECT_EQ(left.First, 3u);
  EXPECT_EQ(left.Second, 3u);
  EXPECT_EQ(left.CodeCount, 0u);
  EXPECT_EQ(unlinked(1, &left), 1u);
  ASSERT_EQ(mosaic_->DelSrcImageAt(3), 0u);
  EXPECT_EQ(mosaic_->CheckPointChains(), 0u);
  EXPECT_EQ(Fail(), MosaicFail::kNone);
  EXPECT_EQ(unlinked(0, &left), 1u);
}

TEST_F(MosaicScene, AKeptDestinationHoldsWhatAFreshOneWould) {
  AddGeoSource(0, 60, 40);
  AddGeoSource(40, 60, 40);
  for (int stopAfter : {-1, 10}) {
    SCOPED_TRACE(stopAfter);
    auto stop = [](uint32_t, uint32_t, void* user) -> int32_t {
      int& left = *static_cast<int*>(user);
      return left < 0 || left-- > 0 ? 1 : 0;
    };
    RasterRef fresh = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
    int left = stopAfter;
    const unsigned expected = stopAfter < 0 ? 0u : 1u;
    ASSERT_EQ(mosaic_->ComputeByGeoRef(fresh.get(), stop, &left, nullptr), expected);
    // The kept one first holds another picture of the same size.
    ASSERT_EQ(mosaic_->ComputeByGeoRef(dst_.get(), nullptr, nullptr, nullptr), 0u);
    Imarex::TRasterRows rows;
    dst_->GetRows(&rows);
    for (uint32_t y = 0; y < rows.height; ++y) std::memset(rows.Row(y).data(), 0x5A, rows.stride);
    left = stopAfter;
    ASSERT_EQ(mosaic_->ComputeByGeoRef(dst_.get(), stop, &left, nullptr), expected);
    Imarex::TRasterRows want;
    fresh->GetRows(&want);
    ASSERT_EQ(rows.width, want.width);
    ASSERT_EQ(rows.height, want.height);
    for (uint32_t y = 0; y < rows.height; ++y)
      ASSERT_EQ(std::memcmp(rows.Row(y).data(), want.Row(y).data(), rows.width * 3u), 0) << y;
  }
}

TEST_F(MosaicScene, CancelledMosaicAnswersStoppedInBothKinds) {
  AddGeoSource(0, 20, 20);
  AddGeoSource(10, 20, 20);
  for (const char16_t* code : {u"a", u"b", u"c"}) {
    const double x = code[0] == u'a' ? 12 : code[0] == u'b' ? 15 : 18;
    const double y = code[0] == u'a' ? 2 : code[0] == u'b' ? 10 : 17;
    AddPoint(rects_[0], code, x, y);
    AddPoint(rects_[1], code, x - 10, y);
  }
  struct Case {
    uint32_t stopPhase;
    bool byPoints;
  } cases[] = {{0, false}, {2, false}, {0, true}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    dst_ = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
    auto stop = [](uint32_t phase, uint32_t, void* user) -> int32_t {
      return phase == *static_cast<uint32_t*>(user) ? 0 : 1;
    };
    uint32_t phase = c.stopPhase;
    const unsigned r = c.byPoints ? mosaic_->ComputeByPoints(dst_.get(), stop, &phase)
                                  : mosaic_->ComputeByGeoRef(dst_.get(), stop, &phase, nullptr);
    EXPECT_EQ(r, 1u) << c.stopPhase << c.byPoints;
    EXPECT_EQ(Fail(), MosaicFail::kStopped);
    if (c.stopPhase < 2) {
      EXPECT_EQ(DstWidth(), 0u);
    }
  }
}

TEST_F(MosaicScene, RefusedDestinationAnswersOutOfMemory) {
  AddGeoSource(0, 60, 40);
  auto dst = Fondix::StdRef<RefusingRaster>::Adopt(new RefusingRaster);
  EXPECT_EQ(mosaic_->ComputeByGeoRef(dst.get(), nullptr, nullptr, nullptr), 30u);
  EXPECT_EQ(Fail(), MosaicFail::kNoMemory);
  EXPECT_EQ(mosaic_->ComputeByGeoRef(nullptr, nullptr, nullptr, nullptr), 10u);
  EXPECT_EQ(Fail(), MosaicFail::kNoDestination);
}

TEST_F(MosaicScene, EntryIdsAndReferences) {
  RectRef rect = AddRect();
  RasterRef raster = Cut(0, 0, 4, 4);
  const unsigned before = raster->GetRefCount();
  VelumoMosaicatorSrcImage rec{};
  rec.Size = sizeof rec;
  rec.Image = rect.get();
  rec.Raster = raster.get();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mosaic_->AddSrcImage(&rec, nullptr), 0u);
  EXPECT_EQ(mosaic_->DelSrcImage(3), 0u);
  uint32_t id = 0;
  ASSERT_EQ(mosaic_->AddSrcImage(&rec, &id), 0u);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(mosaic_->DelSrcImage(2), 0u);
  ASSERT_EQ(mosaic_->AddSrcImage(&rec, &id), 0u);
  EXPECT_EQ(id, 4u);
  const uint32_t expected[] = {1, 3, 4};
  for (uint32_t i = 0; i < 3; ++i) {
    mosaic_->GetSrcImageIDAt(i, &id);
    EXPECT_EQ(id, expected[i]);
  }
  uint32_t index = 0;
  EXPECT_EQ(mosaic_->GetSrcImageIndex(2, &index), 10u);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  VelumoMosaicatorSrcImage out{};
  out.Size = sizeof out + 8;
  EXPECT_EQ(mosaic_->GetSrcImageAt(0, &out), 10u);
  out.Size = sizeof out;
  ASSERT_EQ(mosaic_->GetSrcImageAt(0, &out), 0u);
  EXPECT_EQ(raster->GetRefCount(), before + 4);
  out.Raster->Release();
  out.Image->Release();
  rec.Size = sizeof rec - 1;
  EXPECT_EQ(mosaic_->AddSrcImage(&rec, nullptr), 10u);
  mosaic_->Clear();
  EXPECT_EQ(raster->GetRefCount(), before);
  rec.Size = sizeof rec;
  ASSERT_EQ(mosaic_->AddSrcImage(&rec, &id), 0u);
  EXPECT_EQ(id, 1u);
  for (int i = 1; i < 64; ++i) ASSERT_EQ(mosaic_->AddSrcImage(&rec, nullptr), 0u);
  EXPECT_EQ(mosaic_->AddSrcImage(&rec, nullptr), 2u);
  mosaic_->Clear();
}

}  // namespace
}  // namespace VelumoLib
