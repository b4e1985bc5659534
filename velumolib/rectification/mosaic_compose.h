#pragma once
// The pieces both mosaic computations share, on plain data: the shrinking
// of each source's quadrilateral, the composition of the mosaic rows, the
// search of point chains between images and the shrinking destination.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "platform/imarex/raster_resample.h"
#include "platform/kartex/types.h"

namespace VelumoLib {

using Kartex::T_POINT2D;

// p = origin + x * dx + y * dy.
struct TMosaicAffine {
  T_POINT2D origin{0, 0};
  T_POINT2D dx{1, 0};
  T_POINT2D dy{0, 1};

  T_POINT2D Map(double x, double y) const {
    return {origin.x + x * dx.x + y * dy.x, origin.y + x * dx.y + y * dy.y};
  }
  // The affine map f samples at three points; exact for affine f.
  template <class F>
  static TMosaicAffine FromMap(F&& f) {
    const T_POINT2D o = f(T_POINT2D{0, 0}), a = f(T_POINT2D{1, 0}), b = f(T_POINT2D{0, 1});
    return {o, {a.x - o.x, a.y - o.y}, {b.x - o.x, b.y - o.y}};
  }
  std::optional<TMosaicAffine> Inverse() const;
};

using TMosaicQuad = std::array<T_POINT2D, 4>;

// The side of an edge a value lies on: 1 from just below zero up, else -1.
inline int MosaicEdgeSign(double e) {
  return e >= -1e-18 ? 1 : -1;
}

// Point-in-quadrilateral and point-in-triangle tests by edge signs against
// a reference point.
bool MosaicQuadContains(const TMosaicQuad& q, T_POINT2D ref, T_POINT2D p);
bool MosaicTriangleContains(T_POINT2D a, T_POINT2D b, T_POINT2D c, T_POINT2D p);

// Every corner moved by `by` pixels towards the centre.
TMosaicQuad ShrinkQuad(const TMosaicQuad& q, T_POINT2D centre, double by);
// Cut width from the cut-border option: a width, or with bit 28 a
// percentage of the mean diagonal.
double CutWidth(const TMosaicQuad& q, int32_t cutOption);

// One source as the composition sees it.
struct TMosaicLayer {
  Imarex::TRasterRows rows;
  uint32_t width = 0;
  uint32_t height = 0;
  TMosaicQuad cut{};
  TMosaicQuad morph{};
  T_POINT2D centre{0, 0};
  // Destination pixel to source pixel.
  TMosaicAffine toSource;
};

// Sets cut, morph and centre from the source quadrilateral.
void SetLayerQuads(TMosaicLayer& layer, const TMosaicQuad& source, int32_t cutOption,
                   int32_t morphBorder);

enum class TMosaicWeightRule {
  kGeoRef,  // a failed distance: 0.5 or 1.0 by sector
  kPoints,  // distances start at half the morph border
};

struct TMosaicComposeOptions {
  int method = 0;
  int32_t morphBorder = 32;
  uint32_t transparent = 0xFF000000;  // 0xFF000000: none
  // 0x00BBGGRR written first to every row the composition reaches, and to
  // the rows a stop leaves; 0xFF000000: those pixels keep their colour.
  uint32_t fill = 0xFF000000;
  TMosaicWeightRule weightRule = TMosaicWeightRule::kGeoRef;
};

// Weight of the top layer at its position p (in the band between its cut
// and morph quadrilaterals).
double MosaicTopWeight(const TMosaicLayer& top, T_POINT2D p, TMosaicWeightRule rule,
                       int32_t morphBorder);

// MosaicTopWeight with what does not depend on the position worked out
// once: the sectors' triangles and the edges' lengths.
class CMosaicWeigher {
 public:
  CMosaicWeigher(const TMosaicLayer& top, TMosaicWeightRule rule, int32_t morphBorder);
  double Weight(T_POINT2D p) const;

  // e(p) = (p.x - u.x)(v.y - u.y) - (p.y - u.y)(v.x - u.x) of the side u v.
  struct TSide {
    T_POINT2D u;
    double dx;  // v.x - u.x
    double dy;  // v.y - u.y
    double Edge(T_POINT2D p) const { return (p.x - u.x) * dy - (p.y - u.y) * dx; }
  };
  struct TTriangle {
    std::array<TSide, 3> sides;
    int sign;
  };
  struct TLine {
    TSide side;
    double length;
  };
  static TSide Side(T_POINT2D u, T_POINT2D v);
  static TTriangle Triangle(T_POINT2D a, T_POINT2D b, T_POINT2D c);
  static bool Contains(const TTriangle& t, T_POINT2D p) {
    return MosaicEdgeSign(t.sides[0].Edge(p)) == t.sign &&
           MosaicEdgeSign(t.sides[1].Edge(p)) == t.sign &&
           MosaicEdgeSign(t.sides[2].Edge(p)) == t.sign;
  }
  static TLine Line(T_POINT2D a, T_POINT2D b);
  // Perpendicular distance from p; none when the line's points coincide.
  static std::optional<double> Distance(const TLine& line, T_POINT2D p) {
    if (!(line.length > 0)) return std::nullopt;
    const TSide& s = line.side;
    return std::fabs(s.dx * (s.u.y - p.y) - (s.u.x - p.x) * s.dy) / line.length;
  }

 private:
  TMosaicWeightRule rule_;
  double half_;
  std::array<TTriangle, 3> sectors_;
  std::array<TLine, 4> cut_;
  std::array<TLine, 4> morph_;
};

// Called before every row with the percentage of rows begun; false stops.
using TMosaicRowProgress = std::function<bool(uint32_t percent)>;

// Composes every row of dst (pixels no layer covers keep their colour, or
// take the fill). Later layers lie on top. False when progress stopped it:
// the rows before the one whose call answered false are composed, the
// others untouched or filled. The rows are shared among the pass threads (the bytes
// do not depend on their number); the calls come from the calling thread,
// one per row in order, those of a band of rows before the band is
// composed, so that a stop is seen within one band.
bool ComposeMosaic(const Imarex::TRasterRows& dst, const std::vector<TMosaicLayer>& layers,
                   const TMosaicComposeOptions& options, const TMosaicRowProgress& progress);

// The span [first, last] of destination columns of row y whose centres may
// fall inside the layer's cut quadrilateral; empty (first > last) when none.
struct TMosaicRowSpan {
  int64_t first = 1;
  int64_t last = 0;
};
// dstCut: the cut quadrilateral in destination pixels.
TMosaicRowSpan MosaicRowSpan(const TMosaicQuad& dstCut, double y, uint32_t width);

// The exact per-pixel test of the composition: the position p = map(q, row)
// of column q lies inside `quad` by MosaicQuadContains against `ref` and,
// when given a source size, inside the source.
struct TMosaicPixelTest {
  const TMosaicQuad* quad = nullptr;
  T_POINT2D ref{0, 0};
  const TMosaicAffine* map = nullptr;
  bool inSource = false;
  uint32_t width = 0;
  uint32_t height = 0;
};
// The columns of `span` along row `row` where the test surely passes
// (every column of `sure`) and where it may pass (no column outside
// `maybe`), found from the conditions' lines with a margin no rounding
// can cross: only the columns of maybe outside sure need the exact test.
struct TMosaicRowBounds {
  TMosaicRowSpan sure;
  TMosaicRowSpan maybe;
};
TMosaicRowBounds MosaicRowBounds(const TMosaicPixelTest& test, uint32_t row, TMosaicRowSpan span);
bool MosaicPixelPasses(const TMosaicPixelTest& test, uint32_t column, uint32_t row);

// Chains from image 0 to every image over the pairs `linked(a, b)` (a map
// from a to b exists): for image i the images after 0 up to i, shortest
// first and, among chains of one length, the lexicographically smallest
// set. Empty for image 0. None when some image has no chain.
std::optional<std::vector<std::vector<uint32_t>>> FindMosaicChains(
    uint32_t count, const std::function<bool(uint32_t, uint32_t)>& linked);

// Whether the positions of common points in one image fix the placement
// that the point-flags option asks for: a scale per axis with rotation
// needs points off one line, without rotation points spread along both
// axes; one scale and a rotation need points apart. Points closer to one
// line (or one axis) than kMosaicLineRatio of their spread along it count
// as on it: the scale across would be a guess.
inline constexpr double kMosaicLineRatio = 0.05;
bool MosaicPointsFixPlacement(const std::vector<T_POINT2D>& points, int32_t pointFlags);

// Creates the destination at width x height, shrinking by 200 columns (and
// rows in proportion) after every failure; false when the width would fall
// to 200 or the height below 1. tryFirst false skips the first attempt. A
// destination that already is of 24 bits at width x height is kept as it
// is, not cleared: the composition fills every pixel it does not cover.
struct TMosaicDestSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
std::optional<TMosaicDestSize> CreateMosaicDestination(Imarex::IRasterImage* dst, double width,
                                                       double height, bool tryFirst,
                                                       bool keepHeightStep);

}  // namespace VelumoLib
