#include "velumolib/rectification/mosaic_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/imarex/raster_convert.h"
#include "velumolib/rectification/parallel_tiles.h"
#include "velumolib/rectification/warp_kernels.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {

namespace {

constexpr double kSignEps = -1e-18;

int Sign(double e) {
  return e >= kSignEps ? 1 : -1;
}

double Dist(T_POINT2D a, T_POINT2D b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Perpendicular distance from p to the line through a and b; none when the
// two points coincide.
std::optional<double> LineDistance(T_POINT2D a, T_POINT2D b, T_POINT2D p) {
  const double len = Dist(a, b);
  if (!(len > 0)) return std::nullopt;
  return std::fabs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / len;
}

double Ease(double w) {
  static const double s = std::sin(0.1);
  if (w < 0.1) return w * std::sin(w) / s;
  if (w > 0.9) {
    const double v = 1 - w;
    return 1 - v * std::sin(v) / s;
  }
  return w;
}

// The columns of the span whose source position lies inside the layer and
// its cut quadrilateral by a margin that no rounding of the position can
// cross: the exact test would pass them all. Every condition is linear
// along the row.
TMosaicRowSpan SurelyCovered(const TMosaicLayer& L, uint32_t r, TMosaicRowSpan span) {
  const T_POINT2D p0 = L.toSource.Map(0.0, double(r)), d = L.toSource.dx;
  double lo = double(span.first), hi = double(span.last);
  // Keeps the columns q with f0 + q * fd >= margin.
  auto keep = [&](double f0, double fd, double margin) {
    if (fd > 0)
      lo = std::max(lo, (margin - f0) / fd);
    else if (fd < 0)
      hi = std::min(hi, (margin - f0) / fd);
    else if (!(f0 >= margin))
      hi = -INFINITY;
  };
  constexpr double kMargin = 1e-6;
  keep(p0.x, d.x, kMargin);
  keep(L.width - p0.x, -d.x, kMargin);
  keep(p0.y, d.y, kMargin);
  keep(L.height - p0.y, -d.y, kMargin);
  // Edge k: e(p) = (p.x - b.x)(a.y - b.y) - (p.y - b.y)(a.x - b.x), on the
  // side of the centre.
  auto e = [](T_POINT2D a, T_POINT2D b, T_POINT2D pt) {
    return (pt.x - b.x) * (a.y - b.y) - (pt.y - b.y) * (a.x - b.x);
  };
  const double side = Sign(e(L.cut[0], L.cut[1], L.centre));
  for (int k = 0; k < 4; ++k) {
    const T_POINT2D a = L.cut[k], b = L.cut[(k + 1) % 4];
    const double f0 = e(a, b, p0);
    const double fd = d.x * (a.y - b.y) - d.y * (a.x - b.x);
    // Rounding grows with the size of the coordinates multiplied.
    const double size = std::fabs(p0.x) + std::fabs(p0.y) +
                        (std::fabs(d.x) + std::fabs(d.y)) * (std::fabs(hi) + 1) +
                        std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y);
    keep(side * f0, side * fd, (kMargin + 1e-12 * size) * (1.0 + Dist(a, b)));
  }
  TMosaicRowSpan sure;
  // One more column of slack on each side.
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return sure;
  sure.first = int64_t(std::ceil(lo)) + 1;
  sure.last = int64_t(std::floor(hi)) - 1;
  return sure;
}

}  // namespace

std::optional<TMosaicAffine> TMosaicAffine::Inverse() const {
  const double det = dx.x * dy.y - dy.x * dx.y;
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return std::nullopt;
  TMosaicAffine inv;
  inv.dx = {dy.y / det, -dx.y / det};
  inv.dy = {-dy.x / det, dx.x / det};
  inv.origin = {-(inv.dx.x * origin.x + inv.dy.x * origin.y),
                -(inv.dx.y * origin.x + inv.dy.y * origin.y)};
  return inv;
}

bool MosaicQuadContains(const TMosaicQuad& q, T_POINT2D ref, T_POINT2D p) {
  auto e = [](T_POINT2D a, T_POINT2D b, T_POINT2D pt) {
    return (pt.x - b.x) * (a.y - b.y) - (pt.y - b.y) * (a.x - b.x);
  };
  const int s = Sign(e(q[0], q[1], ref));
  for (int k = 0; k < 4; ++k)
    if (Sign(e(q[k], q[(k + 1) % 4], p)) != s) return false;
  return true;
}

bool MosaicTriangleContains(T_POINT2D a, T_POINT2D b, T_POINT2D c, T_POINT2D p) {
  auto e = [](T_POINT2D u, T_POINT2D v, T_POINT2D pt) {
    return (pt.x - u.x) * (v.y - u.y) - (pt.y - u.y) * (v.x - u.x);
  };
  const T_POINT2D g{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
  const int s = Sign(e(b, c, g));
  return Sign(e(b, c, p)) == s && Sign(e(a, b, p)) == s && Sign(e(c, a, p)) == s;
}

TMosaicQuad ShrinkQuad(const TMosaicQuad& q, T_POINT2D centre, double by) {
  TMosaicQuad out = q;
  for (T_POINT2D& k : out) {
    const double d = Dist(centre, k);
    // A corner on the centre has no direction to move in.
    if (!(d > 0)) continue;
    k.x += by * (centre.x - k.x) / d;
    k.y += by * (centre.y - k.y) / d;
  }
  return out;
}

double CutWidth(const TMosaicQuad& q, int32_t cutOption) {
  const double c = double(uint32_t(cutOption) & 0xFFFF);
  if (uint32_t(cutOption) & (1u << 28))
    return std::trunc(0.5 * (Dist(q[0], q[2]) + Dist(q[1], q[3])) * c * 0.01);
  return c;
}

void SetLayerQuads(TMosaicLayer& layer, const TMosaicQuad& source, int32_t cutOption,
                   int32_t morphBorder) {
  layer.centre = {(source[0].x + source[1].x + source[2].x + source[3].x) * 0.25,
                  (source[0].y + source[1].y + source[2].y + source[3].y) * 0.25};
  layer.cut = ShrinkQuad(source, layer.centre, CutWidth(source, cutOption));
  layer.morph = ShrinkQuad(layer.cut, layer.centre, morphBorder);
}

double MosaicTopWeight(const TMosaicLayer& top, T_POINT2D p, TMosaicWeightRule rule,
                       int32_t morphBorder) {
  const TMosaicQuad& k = top.cut;
  const TMosaicQuad& m = top.morph;
  const T_POINT2D c = top.centre;
  int sector = 3;
  if (MosaicTriangleContains(c, k[1], k[0], p))
    sector = 0;
  else if (MosaicTriangleContains(c, k[2], k[1], p))
    sector = 1;
  else if (MosaicTriangleContains(c, k[3], k[2], p))
    sector = 2;
  const int next = (sector + 1) % 4;
  std::optional<double> d1 = LineDistance(k[sector], k[next], p);
  std::optional<double> d2 = LineDistance(m[sector], m[next], p);
  double w;
  if (rule == TMosaicWeightRule::kPoints) {
    const double half = double(morphBorder >> 1);
    const double a = d1.value_or(half), b = d2.value_or(half);
    w = (a + b) != 0 ? a / (a + b) : 0.1;
  } else if (d1 && d2) {
    w = (*d1 + *d2) != 0 ? *d1 / (*d1 + *d2) : 0.1;
  } else {
    w = sector < 2 ? 0.5 : 1.0;
  }
  return Ease(w);
}

TMosaicRowSpan MosaicRowSpan(const TMosaicQuad& dstCut, double y, uint32_t width) {
  // The scanline's extent over the convex hull: crossings of every edge and
  // both diagonals, so that a twisted quadrilateral is covered too.
  double lo = INFINITY, hi = -INFINITY;
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      const T_POINT2D p = dstCut[a], q = dstCut[b];
      if ((p.y - y) * (q.y - y) > 0) continue;
      if (p.y == q.y) {
        lo = std::min({lo, p.x, q.x});
        hi = std::max({hi, p.x, q.x});
        continue;
      }
      const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  TMosaicRowSpan span;
  if (!(lo <= hi) || width == 0) return span;
  // One column of slack on each side: the exact test runs per pixel anyway.
  span.first = std::max<int64_t>(0, int64_t(std::max(-1.0, std::floor(lo) - 1)));
  span.last = std::min<int64_t>(int64_t(width) - 1, int64_t(std::min(4e9, std::ceil(hi) + 1)));
  return span;
}

namespace {

// The composition's read-only state, shared by the threads; each row is
// composed from it alone, so any cut of the rows gives the same bytes.
class CMosaicComposer {
 public:
  CMosaicComposer(const Imarex::TRasterRows& dst, const std::vector<TMosaicLayer>& layers,
                  const TMosaicComposeOptions& options)
      : dst_(dst), layers_(layers), options_(options), dstCuts_(layers.size()),
        usable_(layers.size(), false), sources_(layers.size()), kernels_(layers.size(), nullptr) {
    const size_t n = layers.size();
    samplers_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      samplers_.emplace_back(layers[i].rows);
      auto inv = layers[i].toSource.Inverse();
      if (!inv || !samplers_[i].IsValid()) continue;
      for (int k = 0; k < 4; ++k)
        dstCuts_[i][k] = inv->Map(layers[i].cut[k].x, layers[i].cut[k].y);
      usable_[i] = true;
    }
    hasTransparent_ = options.transparent != 0xFF000000u;
    for (int c = 0; c < 3; ++c) transparent_[c] = uint8_t(options.transparent >> (8 * c));
    // Without a transparent colour, a pixel of one layer alone is that
    // layer's sample: runs of them are resampled by the row kernels.
    if (!hasTransparent_ && (dst.bitsPerPixel == 24 || dst.bitsPerPixel == 32)) {
      for (size_t i = 0; i < n; ++i) {
        if (!usable_[i]) continue;
        SetWarpSource(layers[i].rows, &sources_[i]);
        kernels_[i] =
            SelectWarpKernel(layers[i].rows.bitsPerPixel, dst.bitsPerPixel, options.method, false);
      }
    }
  }

  // Composes rows [r0, r1); `top` and `second` hold one entry per column.
  void ComposeRows(uint32_t r0, uint32_t r1, int16_t* top, int16_t* second) const {
    for (uint32_t r = r0; r < r1; ++r) {
      FillRow(r);
      ComposeRow(r, top, second);
    }
  }
  // Only the fill of rows [r0, r1).
  void FillRows(uint32_t r0, uint32_t r1) const {
    for (uint32_t r = r0; r < r1; ++r) FillRow(r);
  }

 private:
  static constexpr uint32_t kRun = 256;

  void FillRow(uint32_t r) const {
    if (options_.fill == 0xFF000000u) return;
    const uint8_t rgb[3] = {uint8_t(options_.fill), uint8_t(options_.fill >> 8),
                            uint8_t(options_.fill >> 16)};
    if (dst_.bitsPerPixel != 24) {
      for (uint32_t q = 0; q < dst_.width; ++q) Imarex::WritePixel(dst_, q, r, rgb);
      return;
    }
    uint8_t* p = dst_.data + r * dst_.stride;
    for (uint32_t q = 0; q < dst_.width; ++q, p += 3) std::memcpy(p, rgb, 3);
  }

  bool IsTransparent(size_t i, T_POINT2D p) const {
    if (!hasTransparent_) return false;
    uint8_t s[3];
    samplers_[i].Pixel(uint32_t(p.x), uint32_t(p.y), s);
    return s[0] == transparent_[0] && s[1] == transparent_[1] && s[2] == transparent_[2];
  }

  void ComposeRow(uint32_t r, int16_t* top, int16_t* second) const {
    const uint32_t W = dst_.width;
    std::fill(top, top + W, int16_t(-1));
    std::fill(second, second + W, int16_t(-1));
    // Per column of the row: the top covering layer and the one below it.
    for (size_t i = 0; i < layers_.size(); ++i) {
      if (!usable_[i]) continue;
      const TMosaicLayer& L = layers_[i];
      const TMosaicRowSpan span = MosaicRowSpan(dstCuts_[i], r, W);
      const TMosaicRowSpan sure = SurelyCovered(L, r, span);
      // The columns near the ends by the exact test, those between at once.
      const int64_t bulkFirst = std::max(sure.first, span.first);
      const int64_t bulkLast = std::min(sure.last, span.last);
      auto exact = [&](int64_t from, int64_t to) {
        for (int64_t q = from; q <= to; ++q) {
          const T_POINT2D p = L.toSource.Map(double(q), double(r));
          if (!(p.x >= 0 && p.x < L.width && p.y >= 0 && p.y < L.height)) continue;
          if (!MosaicQuadContains(L.cut, L.centre, p)) continue;
          second[q] = top[q];
          top[q] = int16_t(i);
        }
      };
      if (bulkFirst > bulkLast) {
        exact(span.first, span.last);
        continue;
      }
      exact(span.first, bulkFirst - 1);
      std::copy(top + bulkFirst, top + bulkLast + 1, second + bulkFirst);
      std::fill(top + bulkFirst, top + bulkLast + 1, int16_t(i));
      exact(bulkLast + 1, span.last);
    }
    const uint32_t dstBytes = dst_.bitsPerPixel / 8;
    double sx[kRun], sy[kRun];
    for (uint32_t q = 0; q < W; ++q) {
      if (top[q] < 0) continue;
      const size_t t = size_t(top[q]);
      const TMosaicLayer& T = layers_[t];
      const T_POINT2D pt = T.toSource.Map(q, r);
      if (kernels_[t] && (second[q] < 0 || MosaicQuadContains(T.morph, T.centre, pt))) {
        // A run of pixels of one layer alone goes through the row kernel.
        uint32_t n = 1;
        while (n < kRun && q + n < W && top[q + n] == top[q] &&
               (second[q + n] < 0 ||
                MosaicQuadContains(T.morph, T.centre, T.toSource.Map(q + n, r))))
          ++n;
        for (uint32_t k = 0; k < n; ++k) {
          const T_POINT2D p = T.toSource.Map(q + k, r);
          sx[k] = p.x;
          sy[k] = p.y;
        }
        kernels_[t](sources_[t], TWarpSpan{dst_.data + r * dst_.stride + uint64_t{q} * dstBytes,
                                           sx, sy, n});
        q += n - 1;
        continue;
      }
      uint8_t colour[3];
      const bool transparent = IsTransparent(t, pt);
      const bool blend =
          second[q] >= 0 && (transparent || !MosaicQuadContains(T.morph, T.centre, pt));
      if (!blend) {
        if (transparent)
          colour[0] = colour[1] = colour[2] = 255;
        else
          samplers_[t].Sample(options_.method, pt.x, pt.y, colour);
      } else {
        const size_t s = size_t(second[q]);
        const T_POINT2D ps = layers_[s].toSource.Map(q, r);
        uint8_t b[3];
        samplers_[s].Sample(options_.method, ps.x, ps.y, b);
        if (transparent) {
          std::copy(b, b + 3, colour);
        } else {
          uint8_t a[3];
          samplers_[t].Sample(options_.method, pt.x, pt.y, a);
          const double w = MosaicTopWeight(T, pt, options_.weightRule, options_.morphBorder);
          for (int c = 0; c < 3; ++c)
            colour[c] = uint8_t(std::clamp(b[c] * (1 - w) + a[c] * w, 0.0, 255.0));
        }
      }
      Imarex::WritePixel(dst_, q, r, colour);
    }
  }

  const Imarex::TRasterRows& dst_;
  const std::vector<TMosaicLayer>& layers_;
  const TMosaicComposeOptions& options_;
  std::vector<Imarex::CRasterSampler> samplers_;
  std::vector<TMosaicQuad> dstCuts_;
  std::vector<bool> usable_;
  bool hasTransparent_ = false;
  uint8_t transparent_[3] = {0, 0, 0};
  std::vector<TWarpSourceRows> sources_;
  std::vector<WarpSpanKernel> kernels_;
};

}  // namespace

bool ComposeMosaic(const Imarex::TRasterRows& dst, const std::vector<TMosaicLayer>& layers,
                   const TMosaicComposeOptions& options, const TMosaicRowProgress& progress) {
  const uint32_t W = dst.width, H = dst.height;
  const CMosaicComposer composer(dst, layers, options);
  // Rows go to the threads in tiles, a band of them between two rounds of
  // calls: without calls the whole image is one band, since each band waits
  // for its slowest tile; with them a band is a thirty-second of the image,
  // or four tiles a thread when that is more, so that a stop comes soon.
  // One thread takes a row at a time, so that its calls and pixels
  // interleave as the rows come.
  constexpr uint32_t kTileRows = 4;
  const unsigned threads = PassThreadCount();
  const uint32_t bandRows = threads <= 1 ? 1
                            : !progress  ? std::max(H, 1u)
                                         : std::max(kTileRows * 4 * threads, (H + 31) / 32);
  for (uint32_t r0 = 0; r0 < H; r0 += bandRows) {
    uint32_t r1 = std::min(H, r0 + bandRows);
    bool stopped = false;
    if (progress) {
      for (uint32_t r = r0; r < r1; ++r) {
        if (!progress(uint32_t(std::ceil(double(r) * 100.0 / H)))) {
          r1 = r;
          stopped = true;
          break;
        }
      }
    }
    const uint32_t tiles = (r1 - r0 + kTileRows - 1) / kTileRows;
    auto tile = [&](uint32_t t) {
      // Each thread keeps its columns from row to row and pass to pass.
      thread_local std::vector<int16_t> columns;
      if (columns.size() < size_t{W} * 2) columns.resize(size_t{W} * 2);
      const uint32_t from = r0 + t * kTileRows;
      composer.ComposeRows(from, std::min(from + kTileRows, r1), columns.data(),
                           columns.data() + W);
    };
    RunTiles(tiles, tile);
    if (stopped) {
      const uint32_t rest = (H - r1 + kTileRows - 1) / kTileRows;
      auto fill = [&](uint32_t t) {
        const uint32_t from = r1 + t * kTileRows;
        composer.FillRows(from, std::min(from + kTileRows, H));
      };
      RunTiles(rest, fill);
      return false;
    }
  }
  return true;
}

std::optional<std::vector<std::vector<uint32_t>>> FindMosaicChains(
    uint32_t count, const std::function<bool(uint32_t, uint32_t)>& linked) {
  std::vector<std::vector<uint32_t>> chains(count);
  if (count == 0) return chains;
  // Breadth first from image 0. For each image: the sorted set of images
  // before it on its best chain, and the chain itself. Adding one image to
  // sets of equal size keeps their order, so the best chain of an image
  // extends the best chain of one of its predecessors.
  std::vector<int> dist(count, -1);
  std::vector<std::vector<uint32_t>> set(count);
  dist[0] = 0;
  set[0] = {0};
  std::vector<uint32_t> layer{0};
  while (!layer.empty()) {
    std::vector<uint32_t> next;
    for (uint32_t v = 0; v < count; ++v) {
      if (dist[v] >= 0) continue;
      std::optional<uint32_t> best;
      std::vector<uint32_t> bestSet;
      for (uint32_t u : layer) {
        if (!linked(u, v)) continue;
        std::vector<uint32_t> s = set[u];
        if (u != 0) s.insert(std::upper_bound(s.begin(), s.end(), u), u);
        if (!best || s < bestSet) {
          best = u;
          bestSet = std::move(s);
        }
      }
      if (!best) continue;
      dist[v] = dist[layer.front()] + 1;
      set[v] = std::move(bestSet);
      chains[v] = chains[*best];
      chains[v].push_back(v);
      next.push_back(v);
    }
    layer = std::move(next);
  }
  for (uint32_t v = 1; v < count; ++v)
    if (dist[v] < 0) return std::nullopt;
  return chains;
}

std::optional<TMosaicDestSize> CreateMosaicDestination(Imarex::IRasterImage* dst, double width,
                                                       double height, bool tryFirst,
                                                       bool keepHeightStep) {
  double W = std::trunc(width), H = std::trunc(height);
  if (!(W >= 1 && H >= 1)) return std::nullopt;
  if (tryFirst && W <= 4294967295.0 && H <= 4294967295.0 &&
      dst->Create(uint32_t(W), uint32_t(H), Imarex::kFormatResampled, nullptr) == 0)
    return TMosaicDestSize{uint32_t(W), uint32_t(H)};
  const double ratio = W / H;
  const double limit = Imarex::kMaxRasterDimension;
  if (W > 1e15 || H > 1e15) return std::nullopt;
  for (;;) {
    // Sizes the raster refuses anyway are passed over in one step.
    double steps = 1;
    if (W - 200 > limit || H > limit)
      steps = std::max({1.0, std::ceil((W - limit) / 200), std::ceil((W - limit * ratio) / 200)});
    W -= 200 * steps;
    H = std::trunc(keepHeightStep ? H - 200 * steps / ratio : W / ratio);
    if (W <= 200 || H < 1) return std::nullopt;
    if (W > limit || H > limit) continue;
    if (dst->Create(uint32_t(W), uint32_t(H), Imarex::kFormatResampled, nullptr) == 0)
      return TMosaicDestSize{uint32_t(W), uint32_t(H)};
  }
}

}  // namespace VelumoLib
