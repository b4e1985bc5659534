#include "velumolib/rectification/mosaic_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/imarex/raster_convert.h"
#include "velumolib/rectification/cpu_features.h"
#include "velumolib/rectification/parallel_tiles.h"
#include "velumolib/rectification/warp_kernels.h"
#include "velumolib/rectification/warp_pass.h"

namespace VelumoLib {

namespace {

double Dist(T_POINT2D a, T_POINT2D b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The edge a b of a quadrilateral at pt: which side pt lies on.
double QuadEdge(T_POINT2D a, T_POINT2D b, T_POINT2D pt) {
  return (pt.x - b.x) * (a.y - b.y) - (pt.y - b.y) * (a.x - b.x);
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
  const int s = MosaicEdgeSign(QuadEdge(q[0], q[1], ref));
  for (int k = 0; k < 4; ++k)
    if (MosaicEdgeSign(QuadEdge(q[k], q[(k + 1) % 4], p)) != s) return false;
  return true;
}

CMosaicWeigher::TSide CMosaicWeigher::Side(T_POINT2D u, T_POINT2D v) {
  return {u, v.x - u.x, v.y - u.y};
}

CMosaicWeigher::TTriangle CMosaicWeigher::Triangle(T_POINT2D a, T_POINT2D b, T_POINT2D c) {
  TTriangle t{{Side(b, c), Side(a, b), Side(c, a)}, 0};
  // The sign the centroid gives.
  t.sign = MosaicEdgeSign(t.sides[0].Edge({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}));
  return t;
}

CMosaicWeigher::TLine CMosaicWeigher::Line(T_POINT2D a, T_POINT2D b) {
  return {Side(a, b), Dist(a, b)};
}

CMosaicWeigher::CMosaicWeigher(const TMosaicLayer& top, TMosaicWeightRule rule, int32_t morphBorder)
    : rule_(rule), half_(double(morphBorder >> 1)) {
  const TMosaicQuad& k = top.cut;
  const TMosaicQuad& m = top.morph;
  for (int i = 0; i < 3; ++i) sectors_[size_t(i)] = Triangle(top.centre, k[i + 1], k[i]);
  for (int i = 0; i < 4; ++i) {
    cut_[size_t(i)] = Line(k[i], k[(i + 1) % 4]);
    morph_[size_t(i)] = Line(m[i], m[(i + 1) % 4]);
  }
}

double CMosaicWeigher::Weight(T_POINT2D p) const {
  size_t sector = 3;
  for (size_t i = 0; i < 3; ++i) {
    if (Contains(sectors_[i], p)) {
      sector = i;
      break;
    }
  }
  std::optional<double> d1 = Distance(cut_[sector], p);
  std::optional<double> d2 = Distance(morph_[sector], p);
  double w;
  if (rule_ == TMosaicWeightRule::kPoints) {
    const double a = d1.value_or(half_), b = d2.value_or(half_);
    w = (a + b) != 0 ? a / (a + b) : 0.1;
  } else if (d1 && d2) {
    w = (*d1 + *d2) != 0 ? *d1 / (*d1 + *d2) : 0.1;
  } else {
    w = sector < 2 ? 0.5 : 1.0;
  }
  return Ease(w);
}

bool MosaicTriangleContains(T_POINT2D a, T_POINT2D b, T_POINT2D c, T_POINT2D p) {
  return CMosaicWeigher::Contains(CMosaicWeigher::Triangle(a, b, c), p);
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
  return CMosaicWeigher(top, rule, morphBorder).Weight(p);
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

TMosaicRowBounds MosaicRowBounds(const TMosaicPixelTest& test, uint32_t row, TMosaicRowSpan span) {
  TMosaicRowBounds out;
  if (span.first > span.last) return out;
  const TMosaicAffine& map = *test.map;
  const T_POINT2D p0 = map.Map(0.0, double(row)), d = map.dx;
  // Every condition is linear along the row, f0 + q * fd, and passes where
  // it is at least zero; sure keeps the columns where f >= margin, maybe
  // drops those where f <= -margin.
  double lo = double(span.first), hi = double(span.last);
  double maybeLo = lo, maybeHi = hi;
  bool finite = true;
  auto keep = [&](double f0, double fd, double margin) {
    if (!std::isfinite(f0) || !std::isfinite(fd) || !std::isfinite(margin)) {
      finite = false;
    } else if (fd > 0) {
      lo = std::max(lo, (margin - f0) / fd);
      maybeLo = std::max(maybeLo, (-margin - f0) / fd);
    } else if (fd < 0) {
      hi = std::min(hi, (margin - f0) / fd);
      maybeHi = std::min(maybeHi, (-margin - f0) / fd);
    } else {
      if (!(f0 >= margin)) hi = -INFINITY;
      if (!(f0 > -margin)) maybeHi = -INFINITY;
    }
  };
  // Rounding grows with the size of the coordinates multiplied.
  constexpr double kMargin = 1e-6;
  const double reach =
      std::fabs(p0.x) + std::fabs(p0.y) + (std::fabs(d.x) + std::fabs(d.y)) * (std::fabs(hi) + 1);
  if (test.inSource) {
    const double margin = kMargin + 1e-12 * (reach + test.width + test.height);
    keep(p0.x, d.x, margin);
    keep(test.width - p0.x, -d.x, margin);
    keep(p0.y, d.y, margin);
    keep(test.height - p0.y, -d.y, margin);
  }
  // The quadrilateral's edges on the side of the reference point, as
  // MosaicQuadContains computes them.
  const TMosaicQuad& q = *test.quad;
  const double side = MosaicEdgeSign(QuadEdge(q[0], q[1], test.ref));
  for (int k = 0; k < 4; ++k) {
    const T_POINT2D a = q[k], b = q[(k + 1) % 4];
    const double f0 = QuadEdge(a, b, p0);
    const double fd = d.x * (a.y - b.y) - d.y * (a.x - b.x);
    const double size = reach + std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y);
    keep(side * f0, side * fd, (kMargin + 1e-12 * size) * (1.0 + Dist(a, b)));
  }
  if (!finite) {
    out.maybe = span;
    return out;
  }
  // One more column of slack on each side of both.
  if (lo <= hi) {
    out.sure.first = int64_t(std::ceil(lo)) + 1;
    out.sure.last = int64_t(std::floor(hi)) - 1;
  }
  if (maybeLo <= maybeHi) {
    out.maybe.first = std::max(span.first, int64_t(std::floor(maybeLo)) - 1);
    out.maybe.last = std::min(span.last, int64_t(std::ceil(maybeHi)) + 1);
  }
  return out;
}

bool MosaicPixelPasses(const TMosaicPixelTest& test, uint32_t column, uint32_t row) {
  const T_POINT2D p = test.map->Map(column, row);
  if (test.inSource && !(p.x >= 0 && p.x < test.width && p.y >= 0 && p.y < test.height))
    return false;
  return MosaicQuadContains(*test.quad, test.ref, p);
}

namespace {

// Calls f(first, last, passes) for the consecutive runs of columns of span
// along row r with one answer of the test, left to right; the exact test
// runs only where the bounds leave the answer open.
template <class F>
void ForEachTestRun(const TMosaicPixelTest& test, uint32_t r, TMosaicRowSpan span, F&& f) {
  if (span.first > span.last) return;
  const TMosaicRowBounds bounds = MosaicRowBounds(test, r, span);
  const TMosaicRowSpan maybe = bounds.maybe;
  if (maybe.first > maybe.last) {
    f(span.first, span.last, false);
    return;
  }
  int64_t start = span.first;
  bool state = false;
  bool open = false;
  // Column q starts a stretch that answers `passes`.
  auto put = [&](int64_t q, bool passes) {
    if (open && passes == state) return;
    if (open) f(start, q - 1, state);
    start = q;
    state = passes;
    open = true;
  };
  auto exact = [&](int64_t from, int64_t to) {
    for (int64_t q = from; q <= to; ++q) put(q, MosaicPixelPasses(test, uint32_t(q), r));
  };
  if (span.first < maybe.first) put(span.first, false);
  const int64_t sureFirst = std::max(bounds.sure.first, maybe.first);
  const int64_t sureLast = std::min(bounds.sure.last, maybe.last);
  if (sureFirst > sureLast) {
    exact(maybe.first, maybe.last);
  } else {
    exact(maybe.first, sureFirst - 1);
    put(sureFirst, true);
    exact(sureLast + 1, maybe.last);
  }
  if (maybe.last < span.last) put(maybe.last + 1, false);
  f(start, span.last, state);
}

// sx[k] = cx[k] + yx and sy[k] = cy[k] + yy for k < n: a row's source
// positions from the column terms and the row's terms.
void AddRowTerms(const double* cx, const double* cy, double yx, double yy, double* sx, double* sy,
                 uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) {
    sx[k] = cx[k] + yx;
    sy[k] = cy[k] + yy;
  }
}

#if VELUMO_AVX2_PATHS
// The same sums N at a time, for as many as that takes; answers how many.
template <int N>
[[gnu::always_inline]] inline uint32_t AddRowTermsLanes(const double* cx, const double* cy,
                                                        double yx, double yy, double* sx,
                                                        double* sy, uint32_t n) {
  const auto tx = Splat<N>(yx), ty = Splat<N>(yy);
  uint32_t k = 0;
  for (; k + N <= n; k += N) {
    StoreDoubles<N>(sx + k, LoadDoubles<N>(cx + k) + tx);
    StoreDoubles<N>(sy + k, LoadDoubles<N>(cy + k) + ty);
  }
  return k;
}

// Four at a time, for processors that have AVX2.
__attribute__((target("avx2"))) void AddRowTermsAvx2(const double* cx, const double* cy, double yx,
                                                     double yy, double* sx, double* sy,
                                                     uint32_t n) {
  const uint32_t k = AddRowTermsLanes<4>(cx, cy, yx, yy, sx, sy, n);
  AddRowTerms(cx + k, cy + k, yx, yy, sx + k, sy + k, n - k);
}

// Eight at a time, then four, for processors that have AVX-512.
VELUMO_TARGET_AVX512 void AddRowTermsAvx512(const double* cx, const double* cy, double yx,
                                            double yy, double* sx, double* sy, uint32_t n) {
  uint32_t k = AddRowTermsLanes<8>(cx, cy, yx, yy, sx, sy, n);
  k += AddRowTermsLanes<4>(cx + k, cy + k, yx, yy, sx + k, sy + k, n - k);
  AddRowTerms(cx + k, cy + k, yx, yy, sx + k, sy + k, n - k);
}
#endif

using AddRowTermsFunction = void (*)(const double*, const double*, double, double, double*, double*,
                                     uint32_t);

AddRowTermsFunction SelectAddRowTerms() {
#if VELUMO_AVX2_PATHS
  if (!CpuHasAvx2()) return &AddRowTerms;
  static CPathChoice choice;
  return choice.Wide([](bool wide) {
    static double cx[1024], cy[1024], sx[1024], sy[1024];
    for (int row = 0; row < 4; ++row)
      (wide ? AddRowTermsAvx512 : AddRowTermsAvx2)(cx, cy, row * 0.5, row * 0.25, sx, sy, 1024);
  })
             ? &AddRowTermsAvx512
             : &AddRowTermsAvx2;
#else
  return &AddRowTerms;
#endif
}

// Columns [first, last] of a row with one top layer and one below it
// (-1: none).
struct TColumnRun {
  int64_t first;
  int64_t last;
  int32_t top;
  int32_t second;
};

// origin.x + x * dx.x and origin.y + x * dx.y of a layer's map for the
// columns x from `first` on.
struct TColumnTerms {
  int64_t first = 0;
  std::vector<double> x;
  std::vector<double> y;
};

// Each thread's scratch for the rows it composes, kept from row to row.
struct TMosaicRowScratch {
  std::vector<TColumnRun> runs;
  std::vector<TColumnRun> next;
};

// The composition's read-only state, shared by the threads; each row is
// composed from it alone, so any cut of the rows gives the same bytes.
class CMosaicComposer {
 public:
  CMosaicComposer(const Imarex::TRasterRows& dst, const std::vector<TMosaicLayer>& layers,
                  const TMosaicComposeOptions& options)
      : dst_(dst),
        layers_(layers),
        options_(options),
        dstCuts_(layers.size()),
        usable_(layers.size(), false),
        coverTests_(layers.size()),
        morphTests_(layers.size()),
        sources_(layers.size()),
        kernels_(layers.size(), nullptr) {
    const size_t n = layers.size();
    samplers_.reserve(n);
    weighers_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const TMosaicLayer& L = layers[i];
      samplers_.emplace_back(L.rows);
      weighers_.emplace_back(L, options.weightRule, options.morphBorder);
      coverTests_[i] = {&L.cut, L.centre, &L.toSource, true, L.width, L.height};
      morphTests_[i] = {&L.morph, L.centre, &L.toSource, false, 0, 0};
      auto inv = L.toSource.Inverse();
      if (!inv || !samplers_[i].IsValid()) continue;
      for (int k = 0; k < 4; ++k) dstCuts_[i][k] = inv->Map(L.cut[k].x, L.cut[k].y);
      usable_[i] = true;
    }
    columnTerms_.resize(n);
    hasTransparent_ = options.transparent != 0xFF000000u;
    for (int c = 0; c < 3; ++c) transparent_[c] = uint8_t(options.transparent >> (8 * c));
    // A pixel of one layer alone is that layer's sample, unless it is of
    // the transparent colour: runs of them are resampled by the row kernels
    // and their transparent pixels painted again.
    if (dst.bitsPerPixel == 24 || dst.bitsPerPixel == 32) {
      for (size_t i = 0; i < n; ++i) {
        if (!usable_[i]) continue;
        SetWarpSource(layers[i].rows, &sources_[i]);
        kernels_[i] =
            SelectWarpKernel(layers[i].rows.bitsPerPixel, dst.bitsPerPixel, options.method, false);
        if (kernels_[i]) SetColumnTerms(i);
      }
    }
    const uint8_t rgb[3] = {uint8_t(options.fill), uint8_t(options.fill >> 8),
                            uint8_t(options.fill >> 16)};
    for (size_t k = 0; k < sizeof fill24_; ++k) fill24_[k] = rgb[k % 3];
    fill32_ = uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16 | 0xFF000000u;
    if (dst.bitsPerPixel == 8) fillIndex_ = Imarex::NearestPaletteIndex(dst.palette, rgb);
  }

  // Composes rows [r0, r1).
  void ComposeRows(uint32_t r0, uint32_t r1, TMosaicRowScratch& scratch) const {
    for (uint32_t r = r0; r < r1; ++r) ComposeRow(r, scratch);
  }
  // Only the fill of rows [r0, r1).
  void FillRows(uint32_t r0, uint32_t r1) const {
    if (dst_.width == 0) return;
    for (uint32_t r = r0; r < r1; ++r) FillColumns(r, 0, dst_.width - 1);
  }

 private:
  static constexpr uint32_t kRun = 512;

  // The fill of columns [first, last] of row r.
  void FillColumns(uint32_t r, uint32_t first, uint32_t last) const {
    if (options_.fill == 0xFF000000u) return;
    uint8_t* row = dst_.data + r * dst_.stride;
    const uint64_t n = uint64_t{last} - first + 1;
    switch (dst_.bitsPerPixel) {
      case 24: {
        uint8_t* p = row + uint64_t{first} * 3;
        uint64_t bytes = n * 3;
        for (; bytes >= sizeof fill24_; bytes -= sizeof fill24_, p += sizeof fill24_)
          std::memcpy(p, fill24_, sizeof fill24_);
        std::memcpy(p, fill24_, bytes);
        return;
      }
      case 32: {
        uint8_t* p = row + uint64_t{first} * 4;
        for (uint64_t k = 0; k < n; ++k, p += 4) std::memcpy(p, &fill32_, 4);
        return;
      }
      case 8:
        std::memset(row + first, fillIndex_, n);
        return;
      default: {
        const uint8_t rgb[3] = {fill24_[0], fill24_[1], fill24_[2]};
        for (uint32_t q = first; q <= last; ++q) Imarex::WritePixel(dst_, q, r, rgb);
      }
    }
  }

  // The part of the source positions of layer i that only the column
  // gives, origin + x * dx, for the columns its cut may reach.
  void SetColumnTerms(size_t i) {
    double lo = INFINITY, hi = -INFINITY;
    for (const T_POINT2D& c : dstCuts_[i]) {
      lo = std::min(lo, c.x);
      hi = std::max(hi, c.x);
    }
    if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi) || dst_.width == 0) return;
    const int64_t first = int64_t(std::max(0.0, std::floor(lo) - 2));
    const int64_t last = int64_t(std::min(double(dst_.width) - 1, std::ceil(hi) + 2));
    if (first > last) return;
    TColumnTerms& terms = columnTerms_[i];
    terms.first = first;
    terms.x.resize(size_t(last - first + 1));
    terms.y.resize(terms.x.size());
    const TMosaicAffine& m = layers_[i].toSource;
    for (size_t k = 0; k < terms.x.size(); ++k) {
      const double x = double(first + int64_t(k));
      terms.x[k] = m.origin.x + x * m.dx.x;
      terms.y[k] = m.origin.y + x * m.dx.y;
    }
  }

  bool IsTransparent(size_t i, T_POINT2D p) const {
    if (!hasTransparent_) return false;
    const Imarex::TRasterRows& rows = layers_[i].rows;
    const uint32_t x = uint32_t(p.x), y = uint32_t(p.y);
    uint8_t s[3];
    const uint8_t* c = s;
    // R, G, B in the row itself for the forms of three and four bytes.
    if (rows.bitsPerPixel == 24)
      c = rows.data + y * rows.stride + uint64_t{x} * 3;
    else if (rows.bitsPerPixel == 32)
      c = rows.data + y * rows.stride + uint64_t{x} * 4;
    else
      samplers_[i].Pixel(x, y, s);
    return c[0] == transparent_[0] && c[1] == transparent_[1] && c[2] == transparent_[2];
  }

  // One pixel of row r, written in place for the forms of three and four
  // bytes, byte by byte: the colour was just stored so, and a wider load of
  // it would wait for the stores to retire.
  void PutPixel(uint32_t q, uint32_t r, const uint8_t colour[3]) const {
    uint8_t* row = dst_.data + r * dst_.stride;
    uint8_t* p = row + uint64_t{q} * (dst_.bitsPerPixel / 8);
    switch (dst_.bitsPerPixel) {
      case 32:
        p[3] = 255;
        [[fallthrough]];
      case 24:
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
        return;
      default:
        Imarex::WritePixel(dst_, q, r, colour);
    }
  }

  // Columns q .. q + n - 1 of row r, resampled from layer t at (sx, sy):
  // those whose pixel there is of the transparent colour show the layer s
  // below, or white without one.
  void RepaintTransparent(uint32_t r, size_t t, int32_t s, uint32_t q, uint32_t n, const double* sx,
                          const double* sy) const {
    for (uint32_t k = 0; k < n; ++k) {
      if (!IsTransparent(t, T_POINT2D{sx[k], sy[k]})) continue;
      uint8_t colour[3] = {255, 255, 255};
      if (s >= 0) {
        const T_POINT2D ps = layers_[size_t(s)].toSource.Map(q + k, r);
        samplers_[size_t(s)].Sample(options_.method, ps.x, ps.y, colour);
      }
      PutPixel(q + k, r, colour);
    }
  }

  // Columns [first, last] of row r, where every column has the first
  // layer t above and `s` below (-1: none); inMorph: inside t's morph
  // quadrilateral.
  void ComposeColumns(uint32_t r, size_t t, int32_t s, uint32_t first, uint32_t last,
                      bool inMorph) const {
    const TMosaicLayer& T = layers_[t];
    if (kernels_[t] && (s < 0 || inMorph)) {
      // Pixels of one layer alone go through the row kernel, their
      // positions computed as Map computes them.
      const uint32_t dstBytes = dst_.bitsPerPixel / 8;
      uint8_t* row = dst_.data + r * dst_.stride;
      double sx[kRun], sy[kRun];
      const TMosaicAffine& m = T.toSource;
      const double y = r, yx = y * m.dy.x, yy = y * m.dy.y;
      const TColumnTerms& terms = columnTerms_[t];
      const bool tabled = first >= terms.first && last < terms.first + int64_t(terms.x.size());
      for (uint32_t q = first;; q += kRun) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kRun, uint64_t{last} - q + 1));
        if (tabled) {
          addRowTerms_(terms.x.data() + (q - terms.first), terms.y.data() + (q - terms.first), yx,
                       yy, sx, sy, n);
        } else {
          for (uint32_t k = 0; k < n; ++k) {
            const double x = q + k;
            sx[k] = m.origin.x + x * m.dx.x + yx;
            sy[k] = m.origin.y + x * m.dx.y + yy;
          }
        }
        kernels_[t](sources_[t], TWarpSpan{row + uint64_t{q} * dstBytes, sx, sy, n});
        if (hasTransparent_) RepaintTransparent(r, t, s, q, n, sx, sy);
        if (last - q < kRun) break;
      }
      return;
    }
    for (uint32_t q = first; q <= last; ++q) {
      const T_POINT2D pt = T.toSource.Map(q, r);
      uint8_t colour[3];
      const bool transparent = IsTransparent(t, pt);
      const bool blend = s >= 0 && (transparent || !inMorph);
      if (!blend) {
        if (transparent)
          colour[0] = colour[1] = colour[2] = 255;
        else
          samplers_[t].Sample(options_.method, pt.x, pt.y, colour);
      } else {
        const T_POINT2D ps = layers_[size_t(s)].toSource.Map(q, r);
        uint8_t b[3];
        samplers_[size_t(s)].Sample(options_.method, ps.x, ps.y, b);
        if (transparent) {
          std::copy(b, b + 3, colour);
        } else {
          uint8_t a[3];
          samplers_[t].Sample(options_.method, pt.x, pt.y, a);
          const double w = weighers_[t].Weight(pt);
          for (int c = 0; c < 3; ++c)
            colour[c] = uint8_t(std::clamp(b[c] * (1 - w) + a[c] * w, 0.0, 255.0));
        }
      }
      PutPixel(q, r, colour);
    }
  }

  void ComposeRow(uint32_t r, TMosaicRowScratch& scratch) const {
    const uint32_t W = dst_.width;
    if (W == 0) return;
    // The row as runs of columns of one top layer and one below it; later
    // layers are laid over the earlier.
    std::vector<TColumnRun>& runs = scratch.runs;
    runs.assign(1, TColumnRun{0, int64_t{W} - 1, -1, -1});
    for (size_t i = 0; i < layers_.size(); ++i) {
      if (!usable_[i]) continue;
      const TMosaicRowSpan span = MosaicRowSpan(dstCuts_[i], r, W);
      ForEachTestRun(coverTests_[i], r, span, [&](int64_t first, int64_t last, bool covered) {
        if (covered) LayOver(scratch, first, last, int32_t(i));
      });
    }
    for (const TColumnRun& run : runs) {
      if (run.top < 0) {
        FillColumns(r, uint32_t(run.first), uint32_t(run.last));
      } else if (run.second < 0) {
        ComposeColumns(r, size_t(run.top), -1, uint32_t(run.first), uint32_t(run.last), true);
      } else {
        // Inside the top layer's morph quadrilateral the top layer alone
        // shows; between its cut and morph quadrilaterals the two blend.
        ForEachTestRun(morphTests_[size_t(run.top)], r, {run.first, run.last},
                       [&](int64_t first, int64_t last, bool inMorph) {
                         ComposeColumns(r, size_t(run.top), run.second, uint32_t(first),
                                        uint32_t(last), inMorph);
                       });
      }
    }
  }

  // Lays `layer` over columns [first, last] of the row's runs.
  static void LayOver(TMosaicRowScratch& scratch, int64_t first, int64_t last, int32_t layer) {
    std::vector<TColumnRun>& next = scratch.next;
    next.clear();
    for (const TColumnRun& run : scratch.runs) {
      if (run.last < first || run.first > last) {
        next.push_back(run);
        continue;
      }
      if (run.first < first) next.push_back({run.first, first - 1, run.top, run.second});
      next.push_back({std::max(run.first, first), std::min(run.last, last), layer, run.top});
      if (run.last > last) next.push_back({last + 1, run.last, run.top, run.second});
    }
    scratch.runs.swap(next);
  }

  const Imarex::TRasterRows& dst_;
  const std::vector<TMosaicLayer>& layers_;
  const TMosaicComposeOptions& options_;
  std::vector<Imarex::CRasterSampler> samplers_;
  std::vector<CMosaicWeigher> weighers_;
  std::vector<TMosaicQuad> dstCuts_;
  std::vector<bool> usable_;
  std::vector<TMosaicPixelTest> coverTests_;
  std::vector<TMosaicPixelTest> morphTests_;
  bool hasTransparent_ = false;
  uint8_t transparent_[3] = {0, 0, 0};
  std::vector<TWarpSourceRows> sources_;
  std::vector<WarpSpanKernel> kernels_;
  std::vector<TColumnTerms> columnTerms_;
  const AddRowTermsFunction addRowTerms_ = SelectAddRowTerms();
  // The fill: sixteen 24-bit pixels, one 32-bit pixel, a palette index.
  uint8_t fill24_[48] = {};
  uint32_t fill32_ = 0;
  uint8_t fillIndex_ = 0;
};

}  // namespace

bool ComposeMosaic(const Imarex::TRasterRows& dst, const std::vector<TMosaicLayer>& layers,
                   const TMosaicComposeOptions& options, const TMosaicRowProgress& progress) {
  const uint32_t H = dst.height;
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
      // Each thread keeps its scratch from row to row and pass to pass.
      thread_local TMosaicRowScratch scratch;
      const uint32_t from = r0 + t * kTileRows;
      composer.ComposeRows(from, std::min(from + kTileRows, r1), scratch);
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

bool MosaicPointsFixPlacement(const std::vector<T_POINT2D>& points, int32_t pointFlags) {
  if (points.empty()) return false;
  const double n = double(points.size());
  T_POINT2D mean{0, 0};
  for (const T_POINT2D& p : points) {
    mean.x += p.x / n;
    mean.y += p.y / n;
  }
  // Second moments of the centred points.
  double a = 0, b = 0, c = 0;
  for (const T_POINT2D& p : points) {
    const double dx = p.x - mean.x, dy = p.y - mean.y;
    a += dx * dx;
    b += dy * dy;
    c += dx * dy;
  }
  const double half = 0.5 * (a + b), spread = std::hypot(0.5 * (a - b), c);
  const double major = half + spread, minor = std::max(0.0, half - spread);
  if (!(major > 0) || !std::isfinite(major)) return false;
  const bool scaled = pointFlags & 2, twoScales = pointFlags & 4, rotation = pointFlags & 1;
  if (!scaled || !twoScales) return true;
  const double ratio2 = kMosaicLineRatio * kMosaicLineRatio;
  if (rotation) return minor >= ratio2 * major;
  return a >= ratio2 * (a + b) && b >= ratio2 * (a + b);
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
      (HasSizeAndDepth(dst, uint32_t(W), uint32_t(H), 24) ||
       dst->Create(uint32_t(W), uint32_t(H), Imarex::kFormatResampled, nullptr) == 0))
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
