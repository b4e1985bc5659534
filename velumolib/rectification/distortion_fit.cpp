#include "velumolib/rectification/distortion_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"
#include "velumolib/rectification/matrix.h"

namespace VelumoLib {
namespace {

using Kartex::T_POINT2D;

constexpr unsigned kOk = 0;
constexpr unsigned kNoData = kBPDistNoData;
constexpr unsigned kBadArgument = 10;

// Samples per marker: 16 steps over the arc and one step beyond its end.
constexpr int kSampleSteps = 16;
constexpr int kSamples = 18;

// Polynomial terms in the order of the unknowns: r^3, r^5, r^7, r.
struct TPowers {
  double p[4];
};

TPowers Powers(double r) {
  const double r2 = r * r, r3 = r2 * r, r5 = r3 * r2;
  return {{r3, r5, r5 * r2, r}};
}

// One sample of a marker: the distorted point q and its undistorted radius
// ru, relative to the assumed centre.
struct TSample {
  T_POINT2D q;
  double ru;
};

// A fitted polynomial in pixels: distorted radius of an undistorted one.
struct TRadial {
  double r1, r3, r5, r7;

  double operator()(double r) const {
    const double r2 = r * r;
    return r * (r1 + r2 * (r3 + r2 * (r5 + r2 * r7)));
  }
  double Slope(double r) const {
    const double r2 = r * r;
    return r1 + r2 * (3.0 * r3 + r2 * (5.0 * r5 + r2 * 7.0 * r7));
  }
  // The undistorted radius of rd > 0, by Newton; false where the
  // polynomial does not turn back there.
  bool Inverse(double rd, double& r) const {
    r = rd / r1;
    for (int i = 0; i < 50; ++i) {
      const double step = ((*this)(r)-rd) / Slope(r);
      r -= step;
      if (!std::isfinite(r) || r <= 0.0) return false;
      if (std::abs(step) <= 1e-12 * r) return true;
    }
    return false;
  }
  // The undistorted point of p (relative to the centre).
  bool Undistort(T_POINT2D& p) const {
    const double rd = std::hypot(p.x, p.y);
    if (rd == 0.0) return true;
    double r = 0.0;
    if (!Inverse(rd, r)) return false;
    p = {p.x * r / rd, p.y * r / rd};
    return true;
  }
};

// The marker's points relative to the centre: the ends, then the middle.
struct TMarkerPoints {
  T_POINT2D p1, p2, p3;
};
TMarkerPoints RelativePoints(const TVelumoBPDistMarker& marker, T_POINT2D c) {
  const auto [e1, e2, mid] =
      OrderedBPDistPoints(marker.FirstEnd, marker.SecondEnd, marker.MidPoint);
  return {{e1.x - c.x, e1.y - c.y}, {e2.x - c.x, e2.y - c.y}, {mid.x - c.x, mid.y - c.y}};
}

// Whether the slope of the model stays positive over radii 0 to reach. The
// slope is a cubic in t = (r / reach)^2: its least value on [0, 1] is at an
// end or where its derivative vanishes.
bool Rises(const TRadial& m, double reach) {
  if (!std::isfinite(reach) || reach <= 0.0) return m.r1 > 0.0;
  const double s = reach * reach;
  const double c0 = m.r1, c1 = 3.0 * m.r3 * s, c2 = 5.0 * m.r5 * s * s, c3 = 7.0 * m.r7 * s * s * s;
  auto slope = [&](double t) { return c0 + t * (c1 + t * (c2 + t * c3)); };
  if (!(slope(0.0) > 0.0) || !(slope(1.0) > 0.0)) return false;
  // Roots of c1 + 2 c2 t + 3 c3 t^2.
  const double a = 3.0 * c3, b = 2.0 * c2, c = c1;
  std::vector<double> turns;
  if (a == 0.0) {
    if (b != 0.0) turns.push_back(-c / b);
  } else {
    const double d = b * b - 4.0 * a * c;
    if (d >= 0.0) {
      const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
      if (q != 0.0) turns.push_back(c / q);
      turns.push_back(q / a);
    }
  }
  for (const double t : turns) {
    if (t > 0.0 && t < 1.0 && !(slope(t) > 0.0)) return false;
  }
  return true;
}

// How far from the distortion centre the correction must rise: to the
// farthest corner of the image, or without a size to the farthest marker
// point.
double Reach(const TVelumoBPDistMathCalcParms& parms, T_POINT2D shift) {
  const T_POINT2D c{parms.Center.x + shift.x, parms.Center.y + shift.y};
  double reach = 0.0;
  if (parms.ImageWidth > 0.0 && parms.ImageHeight > 0.0) {
    for (const double x : {0.0, parms.ImageWidth}) {
      for (const double y : {0.0, parms.ImageHeight})
        reach = std::max(reach, std::hypot(x - c.x, y - c.y));
    }
    return reach;
  }
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    const TVelumoBPDistMarker& marker = *parms.Markers[m];
    for (const T_POINT2D p : {marker.FirstEnd, marker.SecondEnd, marker.MidPoint})
      reach = std::max(reach, std::hypot(p.x - c.x, p.y - c.y));
  }
  return reach;
}

bool ChordDegenerate(const Kartex::T_LINE2D& chord) {
  return chord.a() == 0.0 && chord.b() == 0.0 && chord.c() == 0.0;
}

// Walks the samples of every marker. The chord joins the marker's ends, or,
// given a model, the ends undistorted by it. False, after the markers before
// it, when a marker is straight or its ends coincide (or cannot be
// undistorted).
template <typename Visit>
bool ForEachSample(const TVelumoBPDistMathCalcParms& parms, const TRadial* model, Visit&& visit) {
  const T_POINT2D c = parms.Center;
  const T_POINT2D origin{0.0, 0.0};
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    auto [p1, p2, p3] = RelativePoints(*parms.Markers[m], c);
    // Three points on one line: the edge is straight there, and its
    // samples say so.
    const Kartex::T_ARC3P2D arc(p1, p3, p2);
    const bool straight = !arc.IsValid();
    const T_POINT2D e1 = p1, e2 = p2;
    if (model != nullptr && !(model->Undistort(p1) && model->Undistort(p2))) return false;
    const Kartex::T_LINE2D chord(p1, p2);
    if (ChordDegenerate(chord) || ChordDegenerate(Kartex::T_LINE2D(e1, e2))) return false;
    const double a0 = straight ? 0.0 : arc.StartAngle();
    const double step = straight ? 1.0 / kSampleSteps : (arc.EndAngle() - a0) / kSampleSteps;
    for (int i = 0; i < kSamples; ++i) {
      const double angle = a0 + i * step;
      const T_POINT2D q =
          straight ? T_POINT2D{e1.x + (e2.x - e1.x) * angle, e1.y + (e2.y - e1.y) * angle}
                   : T_POINT2D{arc.Centre().x + arc.Radius() * std::cos(angle),
                               arc.Centre().y + arc.Radius() * std::sin(angle)};
      const Kartex::T_LINE2D radial(origin, q);
      if (radial.a() == 0.0 && radial.b() == 0.0 && radial.c() == 0.0) continue;
      T_POINT2D ip;
      if (radial.Intersect(chord, &ip) != Kartex::kLinesCross) continue;
      visit(TSample{q, std::hypot(ip.x, ip.y)});
    }
  }
  return true;
}

void WriteNeutral(TVelumoBPDistCoeffs& coeffs) {
  coeffs.R3Coeff = 0.0;
  coeffs.R5Coeff = 0.0;
  coeffs.R7Coeff = 0.0;
  coeffs.R1Coeff = 1.0;
  coeffs.CenterShift = {0.0, 0.0};
}

// The centre and the image size: a value that is not finite would reach the
// fits as a marker's fault or an unbounded image.
bool FiniteFrame(const TVelumoBPDistMathCalcParms& parms) {
  return std::isfinite(parms.Center.x) && std::isfinite(parms.Center.y) &&
         std::isfinite(parms.ImageWidth) && std::isfinite(parms.ImageHeight);
}

unsigned CheckMarkers(const TVelumoBPDistMathCalcParms& parms) {
  if (parms.MarkerCount == 0) return kOk;
  if (parms.Markers == nullptr) return kBadArgument;
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    if (parms.Markers[m] == nullptr) return kBadArgument;
  }
  return kOk;
}

// Builds the normal equations of `unknowns` parameters with `add` per
// sample and solves them; the last four unknowns are the coefficients of
// r^3, r^5, r^7 and r, of which those beyond the first `powers` - 1 odd
// powers are held at 0. Radii are divided by the largest one first: powers
// up to r^14 of raw pixel radii would span thirty orders of magnitude. Null
// on failure, with `usable` false for an unusable marker. Only a solve whose
// failure is the fit's answer (`report`) tells of a singular system.
template <typename Add>
std::unique_ptr<MtxLib::TGenMtx> Solve(const TVelumoBPDistMathCalcParms& parms, uint32_t unknowns,
                                       uint32_t powers, const TRadial* model, Add& add, bool report,
                                       double& scale, bool& usable) {
  std::vector<TSample> samples;
  usable = ForEachSample(parms, model, [&](const TSample& s) { samples.push_back(s); });
  if (!usable) return nullptr;
  scale = 0.0;
  for (const TSample& s : samples) scale = std::max(scale, s.ru);
  if (scale == 0.0) scale = 1.0;  // no radius: the solver tells of the singular system
  if (!std::isfinite(scale)) return nullptr;
  MtxLib::TGenMtx normal(unknowns, unknowns);
  MtxLib::TColVec rhs(unknowns);
  for (const TSample& s : samples)
    add(normal, rhs, TSample{{s.q.x / scale, s.q.y / scale}, s.ru / scale});
  for (uint32_t held = unknowns - 4 + powers - 1; held < unknowns - 1; ++held) {
    for (uint32_t j = 0; j < unknowns; ++j) normal(held, j) = normal(j, held) = 0.0;
    normal(held, held) = 1.0;
    rhs(held, 0) = 0.0;
  }
  for (uint32_t i = 0; i < unknowns; ++i) {
    if (!std::isfinite(rhs(i, 0))) return nullptr;
    for (uint32_t j = 0; j < unknowns; ++j) {
      if (!std::isfinite(normal(i, j))) return nullptr;
    }
  }
  std::unique_ptr<MtxLib::TGenMtx> x = report ? normal.Solve(rhs) : normal.TrySolve(rhs);
  for (uint32_t i = 0; x && i < unknowns; ++i) {
    if (!std::isfinite((*x)(i, 0))) x.reset();
  }
  return x;
}

TRadial RadialOf(const MtxLib::TGenMtx& x, uint32_t unknowns, double s) {
  const uint32_t k = unknowns - 4;
  const double s2 = s * s, s4 = s2 * s2;
  return {x(k + 3, 0), x(k, 0) / s2, x(k + 1, 0) / s4, x(k + 2, 0) / (s4 * s2)};
}

// The first fit takes the chord through the distorted ends for the straight
// edge, which holds the ends in place: markers whose ends lie at different
// radii then pull against each other and the fit leaves part of the bow.
// Refitting against chords through the ends undistorted by the last fit
// removes that. Straight edges do not fix the scale of the refits, which can
// drift: the rounds end when a refit fails or moves the model more than the
// round before did, and the answer is the last fit whose correction rises
// over the image.
constexpr int kRefits = 30;

T_POINT2D ShiftOf(const MtxLib::TGenMtx& x, uint32_t unknowns, double scale) {
  return unknowns > 4 ? T_POINT2D{x(0, 0) * scale, x(1, 0) * scale} : T_POINT2D{0.0, 0.0};
}

// The last fit of the rounds with `powers` terms whose correction rises over
// the image, with its centre shift; none when no such fit rises, or when
// even the first fails (`failed` then true, reported only when `report`: the
// refits are trials).
template <typename Add>
std::optional<std::pair<TRadial, T_POINT2D>> Rounds(const TVelumoBPDistMathCalcParms& parms,
                                                    uint32_t unknowns, uint32_t powers, Add& add,
                                                    bool report, bool& failed,
                                                    int refits = kRefits) {
  double scale = 1.0;
  bool usable = false;
  std::unique_ptr<MtxLib::TGenMtx> x =
      Solve(parms, unknowns, powers, nullptr, add, report, scale, usable);
  failed = !x;
  if (!x) return std::nullopt;
  TRadial model = RadialOf(*x, unknowns, scale);
  T_POINT2D shift = ShiftOf(*x, unknowns, scale);
  std::optional<std::pair<TRadial, T_POINT2D>> good;
  if (Rises(model, Reach(parms, shift))) good.emplace(model, shift);
  double lastChange = std::numeric_limits<double>::infinity();
  for (int i = 0; i < refits; ++i) {
    double refitScale = 1.0;
    std::unique_ptr<MtxLib::TGenMtx> refit =
        Solve(parms, unknowns, powers, &model, add, false, refitScale, usable);
    if (!refit) break;
    const TRadial next = RadialOf(*refit, unknowns, refitScale);
    const double change = std::abs(next(scale) - model(scale));
    if (!(change < lastChange)) break;
    scale = refitScale;
    model = next;
    shift = ShiftOf(*refit, unknowns, refitScale);
    lastChange = change;
    if (Rises(model, Reach(parms, shift))) good.emplace(model, shift);
    if (change <= 1e-9 * scale) break;
  }
  return good;
}

// Bows in pixels.
// A further term is taken when the drop in the markers' squared bows it
// brings would come from their scatter alone less often than once in a
// hundred; with no marker to spare it must be this, squared.
constexpr double kTermGain = 2.0;
constexpr double kTermRisk = 0.01;
// The least scatter of the bows a term is weighed against: drops far below a
// pixel straighten nothing.
constexpr double kLeastScatter = 0.05;
// Left of a marker's bow by the fitted lens, beyond what three points on an
// arc leave of a lens's bow: not a straight edge.
constexpr double kFarBow = 3.0, kFarShare = 0.1;
// Nor a marker the lens leaves bowed within this many times the others'
// scatter about it: clicks off by a pixel or two bow a marker by up to four.
constexpr double kOutlier = 4.0;
// A lens moves no point of the photograph by more than this share of the
// distance from the centre to the farthest corner, nor scales its middle
// beyond these bounds.
constexpr double kFarthestMove = 0.25;
constexpr double kLeastScale = 0.8, kMostScale = 1.25;
// Markers a culprit is looked for among by leaving each out in turn.
constexpr uint32_t kCulpritSearch = 64;
constexpr int kMoveSteps = 64;

struct TLens {
  TRadial model;
  T_POINT2D shift;
};

double Square(double v) {
  return v * v;
}

// The chance that an F-distributed ratio of `q` and `df` degrees of freedom
// comes out above f: the regularised incomplete beta function at
// df / (df + q f), by its continued fraction.
double IncompleteBeta(double a, double b, double x) {
  if (!(x > 0.0)) return 0.0;
  if (!(x < 1.0)) return 1.0;
  if (x > (a + 1.0) / (a + b + 2.0)) return 1.0 - IncompleteBeta(b, a, 1.0 - x);
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log1p(-x)) /
                       a;
  constexpr double kTiny = 1e-300;
  double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
  d = 1.0 / (std::abs(d) < kTiny ? kTiny : d);
  double f = d;
  for (int m = 1; m <= 300; ++m) {
    for (const bool odd : {false, true}) {
      const double num = odd ? -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))
                             : m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m));
      d = 1.0 + num * d;
      d = 1.0 / (std::abs(d) < kTiny ? kTiny : d);
      c = 1.0 + num / c;
      if (std::abs(c) < kTiny) c = kTiny;
      f *= c * d;
      if (odd && std::abs(c * d - 1.0) < 1e-12) return front * f;
    }
  }
  return front * f;
}

double FTail(double f, uint32_t q, uint32_t df) {
  if (!(f > 0.0)) return 1.0;
  return IncompleteBeta(0.5 * df, 0.5 * q, df / (df + q * f));
}

// Whether going from `from` to `to` terms lowers the sum of the markers'
// squared bows (`before` to `after`, `markers` of them) by more than their
// scatter explains: the scatter is what the further terms leave, no less
// than a small part of a pixel; with no marker to spare, the clicks'
// scatter is taken for it, as it is for the first term: a marker off its
// edge would hide any lens in the scatter, and is found by that lens.
bool TermsShow(double before, double after, uint32_t markers, uint32_t from, uint32_t to) {
  const double drop = before - after;
  if (!(drop > 0.0) || to <= from) return false;
  if (from == 0 || markers <= to) return drop > Square(kTermGain);
  const uint32_t spare = markers - to;
  const double scatter = std::max(after / spare, Square(kLeastScatter));
  return FTail(drop / (to - from) / scatter, to - from, spare) < kTermRisk;
}

// The signed distance of the marker's middle from the chord of its ends,
// the three points undistorted by the lens (as clicked without one); not
// finite where the lens cannot undistort them.
double Bow(const TVelumoBPDistMarker& marker, T_POINT2D centre, const TLens* lens) {
  const T_POINT2D c = lens ? T_POINT2D{centre.x + lens->shift.x, centre.y + lens->shift.y} : centre;
  auto [p1, p2, p3] = RelativePoints(marker, c);
  if (lens &&
      !(lens->model.Undistort(p1) && lens->model.Undistort(p2) && lens->model.Undistort(p3)))
    return std::numeric_limits<double>::infinity();
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  return ((p3.x - p1.x) * dy - (p3.y - p1.y) * dx) / std::hypot(dx, dy);
}

std::vector<double> Bows(const TVelumoBPDistMathCalcParms& parms, const TLens* lens) {
  std::vector<double> bows;
  bows.reserve(parms.MarkerCount);
  for (uint32_t m = 0; m < parms.MarkerCount; ++m)
    bows.push_back(Bow(*parms.Markers[m], parms.Center, lens));
  return bows;
}

double SumOfSquares(const std::vector<double>& bows) {
  double sum = 0.0;
  for (const double b : bows) sum += Square(b);
  return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
}

uint32_t Largest(const std::vector<double>& bows) {
  uint32_t worst = 0;
  for (uint32_t m = 1; m < bows.size(); ++m) {
    if (!(std::abs(bows[m]) <= std::abs(bows[worst]))) worst = m;
  }
  return worst;
}

// The largest move the correction gives a point of the image: a point at
// radius P(r) of the photograph goes to radius r.
double LargestMove(const TRadial& model, double reach) {
  double most = 0.0;
  for (int i = 1; i <= kMoveSteps; ++i) {
    const double r = reach * i / kMoveSteps;
    most = std::max(most, std::abs(model(r) - r));
  }
  return most;
}

enum class TLensKind { kLens, kFolds, kTooFar };

TLensKind Judge(const TVelumoBPDistMathCalcParms& parms, const TLens& lens, double* move) {
  const double reach = Reach(parms, lens.shift);
  *move = LargestMove(lens.model, reach);
  if (!Rises(lens.model, reach)) return TLensKind::kFolds;
  const bool scaled = !(lens.model.r1 >= kLeastScale && lens.model.r1 <= kMostScale);
  return scaled || !(*move <= kFarthestMove * reach) ? TLensKind::kTooFar : TLensKind::kLens;
}

// The coefficient of r^(2 term + 3), term from 0.
double& Term(TRadial& model, uint32_t term) {
  return term == 0 ? model.r3 : term == 1 ? model.r5 : model.r7;
}

// The unknowns a refinement moves: the first `terms` coefficients beyond r,
// each in pixels at the reach, and with `shift` the centre's shift in
// pixels. R1 is held: straight lines fix no scale.
struct TUnknowns {
  uint32_t terms = 0;
  bool shift = false;
  double unit[3] = {1.0, 1.0, 1.0};

  TUnknowns() = default;
  TUnknowns(double reach, uint32_t count, bool moveShift) : terms(count), shift(moveShift) {
    for (uint32_t t = 0; t < terms; ++t) unit[t] = std::pow(reach, double(2 * t + 3));
  }
  uint32_t Count() const { return terms + (shift ? 2 : 0); }
  TLens Moved(TLens lens, uint32_t i, double by) const {
    if (i < terms)
      Term(lens.model, i) += by / unit[i];
    else if (i == terms)
      lens.shift.x += by;
    else
      lens.shift.y += by;
    return lens;
  }
  // Central differences: a twentieth of a pixel of the terms, a quarter of
  // one of the centre.
  double Step(uint32_t i) const { return i < terms ? 0.05 : 0.25; }
};

// The bows the lens leaves the markers; false where it cannot undistort one.
bool BowsUnder(const TVelumoBPDistMathCalcParms& parms, const TLens& lens,
               std::vector<double>& bows) {
  bows = Bows(parms, &lens);
  for (const double b : bows) {
    if (!std::isfinite(b)) return false;
  }
  return true;
}

// The slopes of the bows along the unknowns, marker by marker.
bool Slopes(const TVelumoBPDistMathCalcParms& parms, const TLens& lens, const TUnknowns& u,
            std::vector<double>& slopes) {
  const uint32_t k = u.Count(), n = parms.MarkerCount;
  slopes.assign(std::size_t(n) * k, 0.0);
  std::vector<double> up, down;
  for (uint32_t i = 0; i < k; ++i) {
    const double h = u.Step(i);
    if (!BowsUnder(parms, u.Moved(lens, i, h), up) || !BowsUnder(parms, u.Moved(lens, i, -h), down))
      return false;
    for (uint32_t m = 0; m < n; ++m) slopes[m * k + i] = (up[m] - down[m]) / (2 * h);
  }
  return true;
}

// The normal matrix of the slopes.
MtxLib::TGenMtx Normal(const std::vector<double>& slopes, uint32_t k) {
  MtxLib::TGenMtx normal(k, k);
  const std::size_t n = slopes.size() / k;
  for (std::size_t m = 0; m < n; ++m) {
    for (uint32_t i = 0; i < k; ++i) {
      for (uint32_t j = 0; j < k; ++j) normal(i, j) += slopes[m * k + i] * slopes[m * k + j];
    }
  }
  return normal;
}

// Least-squares refinement of a lens's first `terms` coefficients beyond r,
// and with `shift` of the centre, on the markers' own bows: the arcs
// through three points only approach a curve whose bow changes along it (a
// lens of r^5 and beyond), while the points themselves lie on it.
// Levenberg-Marquardt steps that keep the correction rising over the image.
constexpr int kRefineSteps = 60;

TLens Straighten(const TVelumoBPDistMathCalcParms& parms, TLens lens, uint32_t terms,
                 bool shift = false) {
  const double reach = Reach(parms, lens.shift);
  if (!std::isfinite(reach) || reach <= 0.0 || terms == 0 || terms > 3) return lens;
  const TUnknowns u(reach, terms, shift);
  const uint32_t k = u.Count(), n = parms.MarkerCount;
  std::vector<double> now, slopes, after;
  if (!Rises(lens.model, reach) || !BowsUnder(parms, lens, now)) return lens;
  double sum = SumOfSquares(now);
  double damping = 1e-3;
  for (int step = 0; step < kRefineSteps && sum > 0.0 && std::isfinite(sum); ++step) {
    if (!Slopes(parms, lens, u, slopes)) break;
    const MtxLib::TGenMtx normal = Normal(slopes, k);
    MtxLib::TColVec rhs(k);
    for (uint32_t m = 0; m < n; ++m) {
      for (uint32_t i = 0; i < k; ++i) rhs(i, 0) -= slopes[m * k + i] * now[m];
    }
    bool better = false;
    while (!better && damping < 1e12) {
      MtxLib::TGenMtx damped = normal;
      for (uint32_t i = 0; i < k; ++i) damped(i, i) += damping * std::max(normal(i, i), 1e-12);
      const std::unique_ptr<MtxLib::TGenMtx> x = damped.TrySolve(rhs);
      TLens trial = lens;
      for (uint32_t i = 0; x && i < k; ++i) trial = u.Moved(trial, i, (*x)(i, 0));
      const bool valid =
          x && Rises(trial.model, Reach(parms, trial.shift)) && BowsUnder(parms, trial, after);
      const double trialSum = valid ? SumOfSquares(after) : HUGE_VAL;
      if (trialSum < sum) {
        better = true;
        const double gain = sum - trialSum;
        lens = trial;
        std::swap(now, after);
        sum = trialSum;
        damping = std::max(damping / 10.0, 1e-9);
        // Settled: what is left to gain is far below a pixel.
        if (gain <= 1e-9 * sum + 1e-10) return lens;
      } else {
        damping *= 10.0;
      }
    }
    if (!better) break;
  }
  return lens;
}

// The photograph's extent: the image, or without a size the markers'.
struct TExtent {
  double x0, y0, x1, y1;
};
TExtent ExtentOf(const TVelumoBPDistMathCalcParms& parms) {
  if (parms.ImageWidth > 0.0 && parms.ImageHeight > 0.0)
    return {0.0, 0.0, parms.ImageWidth, parms.ImageHeight};
  TExtent e{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    const TVelumoBPDistMarker& marker = *parms.Markers[m];
    for (const T_POINT2D p : {marker.FirstEnd, marker.SecondEnd, marker.MidPoint}) {
      e = {std::min(e.x0, p.x), std::min(e.y0, p.y), std::max(e.x1, p.x), std::max(e.y1, p.y)};
    }
  }
  return e;
}

// Lines of the corrected image as the photograph shows them, through the
// lens: from a to b in the photograph, the middle where the lens puts the
// middle of their corrected ends. False where the lens cannot carry them.
bool TrialLine(const TLens& lens, T_POINT2D centre, T_POINT2D a, T_POINT2D b,
               TVelumoBPDistMarker& line) {
  T_POINT2D ua{a.x - centre.x, a.y - centre.y}, ub{b.x - centre.x, b.y - centre.y};
  if (!lens.model.Undistort(ua) || !lens.model.Undistort(ub)) return false;
  const T_POINT2D um{(ua.x + ub.x) / 2, (ua.y + ub.y) / 2};
  const double r = std::hypot(um.x, um.y);
  const double f = r > 0.0 ? lens.model(r) / r : lens.model.r1;
  line = {kBPDistMarkerSize, a, b, {centre.x + um.x * f, centre.y + um.y * f}};
  return std::isfinite(line.MidPoint.x) && std::isfinite(line.MidPoint.y);
}

// What a correction does to the lines of the photograph, judged by what the
// markers can tell against their scatter: a line straight in reality keeps
// the bow the correction leaves it under the lens the markers show, give or
// take its standard error from their scatter through the lens's covariance
// times Student's t for the markers to spare (two in a hundred beyond it on
// each side; a scatter from few markers is itself unsure). A correction is
// delivered only when it bends no line more than the photograph did, beyond
// a pixel (on a large photograph a 4000th of its diagonal).
// A lens is shown beyond this many standard errors: one of r^3 alone, and
// one of more terms, which can follow the scatter of few clicks closer.
constexpr double kShownFirst = 3.5, kShown = 4.5;
constexpr double kWorseBow = 1.0, kWorseShare = 1.0 / 4000;

// Student's t at 0.975 for `dof` degrees of freedom, closely enough.
double Spread(double dof) {
  const double v = std::max(dof, 1.0);
  return 1.96 + 2.4 / v + 3.0 / (v * v);
}

constexpr int kTrialLines = 7;  // across and up, each whole and in halves

using TEnds = std::pair<T_POINT2D, T_POINT2D>;

// Straight lines of the façade across the photograph, by their ends there,
// a margin in from its borders, whole and in halves.
std::vector<TEnds> TrialEnds(const TVelumoBPDistMathCalcParms& parms) {
  std::vector<TEnds> ends;
  const TExtent e = ExtentOf(parms);
  if (!(e.x1 > e.x0) || !(e.y1 > e.y0)) return ends;
  const double w = e.x1 - e.x0, h = e.y1 - e.y0, margin = std::min(w, h) / 16;
  for (int i = 0; i < kTrialLines; ++i) {
    const double y = e.y0 + margin + (h - 2 * margin) * i / (kTrialLines - 1);
    const double x = e.x0 + margin + (w - 2 * margin) * i / (kTrialLines - 1);
    const T_POINT2D west{e.x0 + margin, y}, east{e.x1 - margin, y}, middle{e.x0 + w / 2, y};
    const T_POINT2D south{x, e.y0 + margin}, north{x, e.y1 - margin}, halfway{x, e.y0 + h / 2};
    for (const TEnds& line : {TEnds{west, east}, TEnds{west, middle}, TEnds{middle, east},
                              TEnds{south, north}, TEnds{south, halfway}, TEnds{halfway, north}})
      ends.push_back(line);
  }
  return ends;
}

// The bows the lines keep under the correction `by` (none: the bows the
// photograph shows) when `through` is the lens that took the photograph;
// not a number where a lens cannot carry a line (near a fold in a corner):
// such a line tells nothing.
void LineBows(const TVelumoBPDistMathCalcParms& parms, const std::vector<TEnds>& ends,
              const TLens& through, const TLens* by, std::vector<double>& bows) {
  const T_POINT2D centre{parms.Center.x + through.shift.x, parms.Center.y + through.shift.y};
  bows.clear();
  for (const auto& [a, b] : ends) {
    TVelumoBPDistMarker line;
    const double bow = TrialLine(through, centre, a, b, line) ? Bow(line, parms.Center, by) : NAN;
    bows.push_back(std::isfinite(bow) ? bow : NAN);
  }
}

// What the markers tell of the lens: the lens of the most terms they admit,
// its unknowns, their covariance over the scatter, and the scatter.
struct TEvidence {
  TLens lens;
  TUnknowns u;
  std::unique_ptr<MtxLib::TGenMtx> covariance;
  double scatter = 0.0;
  double spread = 2.0;   // how many standard errors a line's bow may be off
  double clicked = 0.0;  // the scatter, taking clicks good to half a pixel
};

// A line's fate under a correction: the bow it keeps, at most, at
// its spread of standard errors, and where it is.
struct TLineJudgement {
  double kept = 0.0;    // the bow the lens the markers show leaves it
  double left = 0.0;    // the bow it could keep, its uncertainty taken in
  double spread = 0.0;  // that uncertainty
  T_POINT2D at{0.0, 0.0};
};

// Per line, what the correction `by` (none: the photograph) leaves it
// while the lens that took the photograph is any the markers admit (not a
// number for a line a lens cannot carry). False without lines.
bool JudgeLines(const TVelumoBPDistMathCalcParms& parms, const std::vector<TEnds>& ends,
                const TEvidence& evidence, const TLens* by, std::vector<TLineJudgement>& judged) {
  const uint32_t k = evidence.u.Count();
  std::vector<double> now, up, down;
  LineBows(parms, ends, evidence.lens, by, now);
  std::vector<double> slopes(now.size() * k);
  for (uint32_t i = 0; i < k; ++i) {
    const double h = evidence.u.Step(i);
    LineBows(parms, ends, evidence.u.Moved(evidence.lens, i, h), by, up);
    LineBows(parms, ends, evidence.u.Moved(evidence.lens, i, -h), by, down);
    for (std::size_t l = 0; l < now.size(); ++l) slopes[l * k + i] = (up[l] - down[l]) / (2 * h);
  }
  judged.clear();
  const MtxLib::TGenMtx& c = *evidence.covariance;
  for (std::size_t l = 0; l < now.size(); ++l) {
    double variance = 0.0;
    for (uint32_t i = 0; i < k; ++i) {
      for (uint32_t j = 0; j < k; ++j) variance += slopes[l * k + i] * c(i, j) * slopes[l * k + j];
    }
    TLineJudgement j;
    j.kept = std::abs(now[l]);
    j.spread = evidence.spread * std::sqrt(std::max(variance, 0.0) * evidence.scatter);
    j.left = j.kept + j.spread;
    j.at = {(ends[l].first.x + ends[l].second.x) / 2, (ends[l].first.y + ends[l].second.y) / 2};
    judged.push_back(j);
  }
  return !judged.empty();
}

// A lens of `terms` terms: the arcs' fit refined on the markers' bows
// (from `before` when the arcs give none), or the arcs' fit as it was when
// the refined one is no lens; none when neither is.
struct TTermsFit {
  std::optional<TLens> lens;
  double move = 0.0;
  TLensKind arcKind = TLensKind::kFolds;  // what the arcs' fit was
  double arcMove = 0.0;
};

TTermsFit FitTerms(const TVelumoBPDistMathCalcParms& parms, const std::optional<TLens>& arc,
                   uint32_t terms, const std::optional<TLens>& before) {
  TTermsFit f;
  if (arc) f.arcKind = Judge(parms, *arc, &f.arcMove);
  const TLens start = arc ? *arc : before ? *before : TLens{{1.0, 0.0, 0.0, 0.0}, {0.0, 0.0}};
  const TLens refined = Straighten(parms, start, terms);
  if (Judge(parms, refined, &f.move) == TLensKind::kLens) {
    f.lens = refined;
  } else if (arc && f.arcKind == TLensKind::kLens) {
    f.lens = arc;
    f.move = f.arcMove;
  }
  return f;
}

// The lens the markers support: none while no lens straightens them
// clearly, else the fewest of r^3, r^5 and r^7, taken together, beyond
// which no further term lowers the sum of the markers' squared bows by more
// than the clicks' scatter. Every count of terms is tried, whether or not a
// smaller one helped: a lens of r^3 and r^5 can bow an edge both ways, and
// r^3 alone then straightens nothing.
struct TChoice {
  std::optional<TLens> lens;
  uint32_t terms = 0;
  std::vector<double> left;  // the markers' bows the lens leaves
  double move = 0.0;
  std::optional<TLens> arc;  // the arcs' fit of as many terms, when it rises
  // The r^3 lens, taken or not, and what it was when none.
  std::optional<TLens> first;
  TLensKind firstKind = TLensKind::kLens;
  double firstMove = 0.0;
  bool failed = false;              // the first solve failed
  std::optional<TLens> byTerms[3];  // the lens of each count of terms, taken or not
};

// r^5 from three markers, r^7 from six: the terms leave markers to spare,
// so that one off its edge still shows.
uint32_t MostTerms(uint32_t markers) {
  return markers < 3 ? 1 : markers < 6 ? 2 : 3;
}

template <typename Add>
TChoice Choose(const TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add& add,
               const std::vector<double>& bows, bool report) {
  TChoice c;
  c.left = bows;
  const uint32_t most = MostTerms(parms.MarkerCount);
  for (uint32_t terms = 1; terms <= most; ++terms) {
    // A further term is a trial: its failure keeps the terms before it.
    bool failed = false;
    const auto fit = Rounds(parms, unknowns, terms + 1, add, report && terms == 1, failed);
    if (failed && terms == 1) {
      c.failed = true;
      return c;
    }
    std::optional<TLens> arc;
    if (fit) arc = TLens{fit->first, fit->second};
    const TTermsFit tf = FitTerms(parms, arc, terms, c.lens);
    if (terms == 1) {
      c.firstKind = tf.arcKind;
      c.firstMove = tf.arcMove;
    }
    if (!tf.lens) continue;
    const TLens& lens = *tf.lens;
    const double move = tf.move;
    if (terms == 1) {
      c.first = lens;
      c.firstKind = TLensKind::kLens;
    }
    c.byTerms[terms - 1] = lens;
    std::vector<double> after = Bows(parms, &lens);
    if (!TermsShow(SumOfSquares(c.left), SumOfSquares(after), parms.MarkerCount, c.terms, terms))
      continue;
    c.lens = lens;
    c.left = std::move(after);
    c.terms = terms;
    c.move = move;
    c.arc = arc;
  }
  return c;
}

// The markers but one, in the same record.
struct TMarkersBut {
  TVelumoBPDistMathCalcParms parms;
  std::vector<TVelumoBPDistMarker*> markers;
  TMarkersBut(const TVelumoBPDistMathCalcParms& all, uint32_t left) : parms(all) {
    for (uint32_t m = 0; m < all.MarkerCount; ++m) {
      if (m != left) markers.push_back(all.Markers[m]);
    }
    parms.MarkerCount = uint32_t(markers.size());
    parms.Markers = markers.data();
  }
};

// The marker a lens of the others leaves most bowed, when some others
// admit one; else the most bowed marker.
template <typename Add>
uint32_t Culprit(const TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add& add,
                 const std::vector<double>& bows) {
  uint32_t culprit = Largest(bows);
  if (parms.MarkerCount < 2 || parms.MarkerCount > kCulpritSearch) return culprit;
  double worst = -1.0;
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    const TMarkersBut others(parms, m);
    const TChoice choice = Choose(others.parms, unknowns, add, Bows(others.parms, nullptr), false);
    const std::optional<TLens>& lens = choice.lens ? choice.lens : choice.first;
    if (!lens) continue;
    double move = 0.0;
    if (Judge(parms, *lens, &move) != TLensKind::kLens) continue;
    const double left = std::abs(Bow(*parms.Markers[m], parms.Center, &*lens));
    if (!(left <= worst)) {
      worst = left;
      culprit = m;
    }
  }
  return culprit;
}

// Leaving one marker out: the lens of as many terms refitted to the others
// alone, the bow it leaves that marker and the sum of the squared bows it
// leaves the others.
struct TApart {
  double bow;
  double rest;
};

// The others' lens starts from their first fit against the arcs, else
// from the arcs' fit of all.
template <typename Add>
std::vector<TApart> LeftApart(const TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add& add,
                              const TChoice& choice) {
  std::vector<TApart> apart;
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    const TMarkersBut others(parms, m);
    bool failed = false;
    const auto fit = Rounds(others.parms, unknowns, choice.terms + 1, add, false, failed, 0);
    std::optional<TLens> arc = choice.arc;
    if (fit) arc = TLens{fit->first, fit->second};
    const TTermsFit refit = FitTerms(others.parms, arc, choice.terms, choice.lens);
    const TLens& by = refit.lens ? *refit.lens : *choice.lens;
    apart.push_back(
        {Bow(*parms.Markers[m], parms.Center, &by), SumOfSquares(Bows(others.parms, &by))});
  }
  return apart;
}

// The scatter of the markers' bows about a lens of `unknowns` unknowns that
// leaves them `left`: what they show, pooled with that of clicks good to
// half a pixel as if from two markers more (a few markers can sit closer
// to a lens than their clicks are good for).
constexpr double kClickBow = 0.1, kClickWeight = 2.0, kShownClick = 1.0;

double Scatter(const std::vector<double>& left, uint32_t unknowns, double click = kClickBow) {
  const double spare = left.size() > unknowns ? double(left.size() - unknowns) : 0.0;
  return (SumOfSquares(left) + kClickWeight * Square(click)) / (spare + kClickWeight);
}

// The thirds of the photograph, three across and three up, with marker
// points in them.
struct TMarked {
  TExtent e;
  bool part[3][3] = {};
  static int Third(double v, double from, double to) {
    const double t = (v - from) / (to - from);
    return t < 1.0 / 3 ? 0 : t > 2.0 / 3 ? 2 : 1;
  }
  explicit TMarked(const TVelumoBPDistMathCalcParms& parms) : e(ExtentOf(parms)) {
    for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
      const TVelumoBPDistMarker& marker = *parms.Markers[m];
      for (const T_POINT2D p : {marker.FirstEnd, marker.SecondEnd, marker.MidPoint})
        part[Third(p.x, e.x0, e.x1)][Third(p.y, e.y0, e.y1)] = true;
    }
  }
  bool At(T_POINT2D p) const { return part[Third(p.x, e.x0, e.x1)][Third(p.y, e.y0, e.y1)]; }
};

constexpr uint32_t kPlausibleSpare = 2;

enum class TDeliveryKind { kDeliver, kNothingShown, kUnsure };

struct TDelivery {
  TDeliveryKind kind = TDeliveryKind::kUnsure;
  TLens lens{};
  uint32_t terms = 0;
  TLineJudgement line;                // unsure: the line that could be bent most
  double photo = 0.0;                 // and its bow in the photograph
  std::vector<TLineJudgement> lines;  // deliver: what the correction leaves
};

// The quarters about the centre with marker points in them: a lens is
// radial about its own centre, which the markers of one side cannot fix.
constexpr int kLeastQuarters = 2;

int MarkedQuarters(const TVelumoBPDistMathCalcParms& parms, T_POINT2D centre, bool marked[4]) {
  for (int q = 0; q < 4; ++q) marked[q] = false;
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    const TVelumoBPDistMarker& marker = *parms.Markers[m];
    for (const T_POINT2D p : {marker.FirstEnd, marker.SecondEnd, marker.MidPoint})
      marked[(p.x > centre.x ? 1 : 0) + (p.y > centre.y ? 2 : 0)] = true;
  }
  return int(marked[0]) + marked[1] + marked[2] + marked[3];
}

// The evidence of the lens of `terms` terms (and the shift): false where
// the markers do not fix its unknowns.
bool EvidenceOf(const TVelumoBPDistMathCalcParms& parms, const TLens& lens, uint32_t terms,
                bool shift, TEvidence& e) {
  e.lens = lens;
  e.u = TUnknowns(Reach(parms, lens.shift), terms, shift);
  std::vector<double> slopes, left;
  const uint32_t k = e.u.Count();
  if (!BowsUnder(parms, lens, left) || !Slopes(parms, lens, e.u, slopes)) return false;
  MtxLib::TGenMtx identity(k, k);
  for (uint32_t i = 0; i < k; ++i) identity(i, i) = 1.0;
  e.covariance = Normal(slopes, k).TrySolve(identity);
  e.scatter = Scatter(left, k);
  e.clicked = Scatter(left, k, kShownClick);
  e.spread = Spread(double(left.size() > k ? left.size() - k : 0) + kClickWeight);
  return e.covariance != nullptr;
}

// What to deliver of the lenses fitted: nothing while no line of the
// photograph bows beyond what the markers' scatter explains; else, of the
// corrections that bend no line more than the photograph did, the one that
// could leave the lines least bowed; none when every one could. Each is
// judged under every lens the markers admit with the terms they show (their
// evidence), so a correction of fewer terms answers for what it leaves of
// that lens. With `estimateShift` the centre moves where the markers show
// it off the axis beyond their scatter.
TDelivery Deliver(const TVelumoBPDistMathCalcParms& parms, const TChoice& choice,
                  bool estimateShift) {
  TDelivery d;
  const uint32_t n = parms.MarkerCount;
  std::vector<std::pair<TLens, uint32_t>> fits;
  for (uint32_t t = 3; t >= 1; --t) {
    if (choice.byTerms[t - 1]) fits.push_back({*choice.byTerms[t - 1], t});
  }
  if (fits.empty()) return d;
  bool shifted = false;
  if (estimateShift && n >= choice.terms + 3) {
    const TLens moved = Straighten(parms, *choice.lens, choice.terms, true);
    std::vector<double> after;
    double move = 0.0;
    if (BowsUnder(parms, moved, after) && Judge(parms, moved, &move) == TLensKind::kLens) {
      const double drop = SumOfSquares(choice.left) - SumOfSquares(after);
      const double scatter = Scatter(after, choice.terms + 2);
      shifted = drop > 0.0 && FTail(drop / 2 / scatter, 2, n - choice.terms - 2) < kTermRisk;
    }
    if (shifted) {
      for (auto& [lens, terms] : fits)
        lens = Straighten(parms, {lens.model, moved.shift}, terms, true);
    }
  }
  TEvidence evidence;
  const std::vector<TEnds> ends = TrialEnds(parms);
  std::vector<TLineJudgement> photo;
  bool judged = false;
  for (const auto& [lens, terms] : fits) {
    if (terms > choice.terms) continue;
    judged = EvidenceOf(parms, lens, terms, shifted, evidence) &&
             JudgeLines(parms, ends, evidence, nullptr, photo);
    if (judged) break;
  }
  if (!judged) return d;
  bool shown = false;
  // Shown beyond clicks good to a pixel: a lens from few markers can fit
  // their scatter closely.
  const double clicked = std::sqrt(std::max(evidence.clicked / evidence.scatter, 1.0));
  for (const TLineJudgement& j : photo)
    shown = shown || j.kept > j.spread / evidence.spread *
                                  (evidence.u.terms > 1 ? kShown : kShownFirst) * clicked;
  if (!shown) {
    d.kind = TDeliveryKind::kNothingShown;
    return d;
  }
  // The lenses that may have taken the photograph: the one the markers
  // show and those of more terms, each taken with its own uncertainty (one
  // that leaves fewer than two markers to spare says nothing). The
  // photograph bowed a line at least as the least of them says, less half
  // its uncertainty.
  std::vector<TEvidence> plausible;
  for (const auto& [lens, terms] : fits) {
    double move = 0.0;
    TEvidence e;
    if (terms > choice.terms && n >= terms + (shifted ? 2 : 0) + kPlausibleSpare &&
        Judge(parms, lens, &move) == TLensKind::kLens && EvidenceOf(parms, lens, terms, shifted, e))
      plausible.push_back(std::move(e));
  }
  std::vector<double> least(photo.size());
  for (std::size_t l = 0; l < photo.size(); ++l)
    least[l] = std::max(photo[l].kept - photo[l].spread / 2, 0.0);
  for (const TEvidence& p : plausible) {
    std::vector<TLineJudgement> shown;
    if (!JudgeLines(parms, ends, p, nullptr, shown)) continue;
    for (std::size_t l = 0; l < photo.size(); ++l)
      least[l] = std::min(least[l], std::max(shown[l].kept - shown[l].spread / 2, 0.0));
  }
  const TMarked marked(parms);
  const TExtent extent = ExtentOf(parms);
  const double tolerance =
      std::max(kWorseBow, kWorseShare * std::hypot(extent.x1 - extent.x0, extent.y1 - extent.y0));
  double best = HUGE_VAL;
  bool named = false;
  for (const auto& [lens, terms] : fits) {
    std::vector<TLineJudgement> after;
    double move = 0.0;
    if (terms > choice.terms || Judge(parms, lens, &move) != TLensKind::kLens ||
        !JudgeLines(parms, ends, evidence, &lens, after))
      continue;
    // What the correction leaves of each plausible lens counts.
    bool carried = true;
    for (const TEvidence& p : plausible) {
      std::vector<TLineJudgement> kept;
      carried = carried && JudgeLines(parms, ends, p, &lens, kept);
      for (std::size_t l = 0; carried && l < after.size(); ++l) {
        after[l].left =
            std::max(after[l].left, std::max(kept[l].kept - kept[l].spread, 0.0) + after[l].spread);
      }
    }
    if (!carried) continue;
    double most = 0.0;
    // The line bent most beyond the least the photograph bowed it, one
    // away from the markers first.
    std::pair<bool, double> worst{false, -HUGE_VAL};
    std::size_t at = 0;
    for (std::size_t l = 0; l < after.size(); ++l) {
      most = std::max(most, after[l].left);
      const double worse = after[l].left - least[l] - tolerance;
      const std::pair<bool, double> key{worse > 0.0 && !marked.At(after[l].at), worse};
      if (key > worst) {
        worst = key;
        at = l;
      }
    }
    if (!(worst.second > 0.0)) {
      if (most < best) {
        best = most;
        d.kind = TDeliveryKind::kDeliver;
        d.lens = lens;
        d.terms = terms;
        d.lines = after;
      }
    } else if (!named && !after.empty()) {
      named = true;
      d.line = after[at];
      d.photo = least[at];
    }
  }
  // Markers on one side only: the line least sure where none are is named.
  bool quarters[4];
  const T_POINT2D centre{parms.Center.x + d.lens.shift.x, parms.Center.y + d.lens.shift.y};
  if (d.kind == TDeliveryKind::kDeliver &&
      MarkedQuarters(parms, centre, quarters) < kLeastQuarters) {
    const TLineJudgement* worst = nullptr;
    for (std::size_t l = 0; l < d.lines.size(); ++l) {
      const TLineJudgement& j = d.lines[l];
      if (quarters[(j.at.x > centre.x ? 1 : 0) + (j.at.y > centre.y ? 2 : 0)]) continue;
      if (!worst || j.left > worst->left) {
        worst = &j;
        d.photo = photo[l].kept;
      }
    }
    if (worst) {
      d.kind = TDeliveryKind::kUnsure;
      d.line = *worst;
    }
  }
  return d;
}

// Takes no more terms than the markers show (see Choose): none while every
// marker is straight within a click. A lens that folds back or moves the
// image more than any lens does, or one that leaves a marker far from
// straight, is refused with the marker at fault.
template <typename Add, typename Write>
unsigned Fit(TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add&& add, Write&& write,
             bool estimateShift, TBPDistVerdict* verdict) {
  TBPDistVerdict v;
  auto answer = [&](unsigned code) {
    if (code != kOk) WriteNeutral(parms.Coeffs);
    if (verdict) *verdict = v;
    return code;
  };
  if (const unsigned code = CheckMarkers(parms); code != kOk) return code;
  if (parms.MarkerCount == 0 || !FiniteFrame(parms)) return answer(kNoData);
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    if (!BPDistMarkerUsable(*parms.Markers[m], parms.Center)) {
      v.marker = m;
      return answer(kNoData);
    }
  }
  const std::vector<double> bows = Bows(parms, nullptr);
  const uint32_t bowed = Largest(bows);
  v.bow = std::abs(bows[bowed]);
  if (!(v.bow > 0.0)) return answer(kBPDistStraight);

  const TChoice choice = Choose(parms, unknowns, add, bows, true);
  if (choice.failed) return answer(kNoData);
  if (!choice.lens && choice.firstKind != TLensKind::kLens) {
    v.marker = Culprit(parms, unknowns, add, bows);
    v.bow = std::abs(bows[v.marker]);
    v.move = choice.firstMove;
    return answer(choice.firstKind == TLensKind::kFolds ? kBPDistNotRising : kBPDistTooFar);
  }
  v.terms = choice.terms;
  v.move = choice.move;
  // Left beyond what the clicks and three points on an arc leave, and
  // beyond the scatter of the other markers about the lens (`rest` the sum
  // of their squared bows) by far.
  const uint32_t spare =
      parms.MarkerCount > choice.terms + 1 ? parms.MarkerCount - choice.terms - 1 : 0;
  // A marker the others' lens cannot carry lies beyond where that lens
  // folds: no evidence against it.
  auto over = [&](double left, uint32_t m, double rest) {
    if (!std::isfinite(left)) return -1.0;
    const double scatter = spare > 0 ? kOutlier * std::sqrt(std::max(rest, 0.0) / spare) : 0.0;
    return std::abs(left) - std::max(kFarBow + kFarShare * std::abs(bows[m]), scatter);
  };
  const double leftSum = SumOfSquares(choice.left);
  auto overAll = [&](uint32_t m) {
    return over(choice.left[m], m, leftSum - Square(choice.left[m]));
  };
  uint32_t worst = 0;
  for (uint32_t m = 1; m < choice.left.size(); ++m) {
    if (!(overAll(m) <= overAll(worst))) worst = m;
  }
  double left = choice.left[worst];
  double rest = leftSum - Square(left);
  // A lens may bend to take in a marker off its edge, spreading that
  // marker's bow over the others. With markers to spare, the one whose
  // leaving out lets a lens straighten the others best is the suspect, and
  // it is judged by that lens.
  if (choice.lens && parms.MarkerCount >= choice.terms + 2 && parms.MarkerCount <= kCulpritSearch) {
    const std::vector<TApart> apart = LeftApart(parms, unknowns, add, choice);
    uint32_t suspect = 0;
    for (uint32_t m = 1; m < apart.size(); ++m) {
      if (apart[m].rest < apart[suspect].rest) suspect = m;
    }
    if (!(over(apart[suspect].bow, suspect, apart[suspect].rest) <= 0.0)) {
      worst = suspect;
      left = apart[suspect].bow;
      rest = apart[suspect].rest;
    }
  }
  v.left = std::abs(left);
  // A centre off the axis bows the markers as no lens about the axis does:
  // no marker is at fault when a lens about a centre moved leaves none far
  // from straight.
  auto explained = [&] {
    if (!estimateShift || !choice.lens || parms.MarkerCount < choice.terms + 3) return false;
    const TLens moved = Straighten(parms, *choice.lens, choice.terms, true);
    std::vector<double> after;
    double move = 0.0;
    if (!BowsUnder(parms, moved, after) || Judge(parms, moved, &move) != TLensKind::kLens)
      return false;
    const double sum = SumOfSquares(after);
    for (uint32_t m = 0; m < after.size(); ++m) {
      if (over(after[m], m, sum - Square(after[m])) > 0.0) return false;
    }
    return true;
  };
  if (!(over(left, worst, rest) <= 0.0) && !explained()) {
    v.marker = worst;
    v.bow = std::abs(bows[worst]);
    return answer(kBPDistMarkerOff);
  }
  if (!choice.lens) return answer(kBPDistStraight);
  // A correction that could bend a line of the photograph more than the
  // photograph did is not delivered: the verdict tells where to mark more.
  const TDelivery d = Deliver(parms, choice, estimateShift);
  if (d.kind == TDeliveryKind::kNothingShown) {
    v.terms = 0;
    v.bow = std::abs(bows[bowed]);
    return answer(kBPDistStraight);
  }
  if (d.kind == TDeliveryKind::kUnsure) {
    v.left = d.line.left;
    v.bow = d.photo;
    v.at = d.line.at;
    return answer(kBPDistUnsupported);
  }
  v.terms = d.terms;
  v.move = LargestMove(d.lens.model, Reach(parms, d.lens.shift));
  write(d.lens.model, d.lens.shift);
  return answer(kOk);
}

// One sample in the normal equations of the coefficients about the centre.
void RadialNormals(MtxLib::TGenMtx& n, MtxLib::TGenMtx& b, const TSample& s) {
  const TPowers p = Powers(s.ru);
  const double rd = std::hypot(s.q.x, s.q.y);
  for (uint32_t i = 0; i < 4; ++i) {
    b(i, 0) += p.p[i] * rd;
    for (uint32_t j = 0; j < 4; ++j) n(i, j) += p.p[i] * p.p[j];
  }
}

void WriteCoefficients(TVelumoBPDistCoeffs& c, const TRadial& model) {
  c.R3Coeff = model.r3;
  c.R5Coeff = model.r5;
  c.R7Coeff = model.r7;
  c.R1Coeff = model.r1;
}

}  // namespace

std::array<T_POINT2D, 3> OrderedBPDistPoints(T_POINT2D a, T_POINT2D b, T_POINT2D c) {
  const double ab = std::hypot(b.x - a.x, b.y - a.y);
  const double ac = std::hypot(c.x - a.x, c.y - a.y);
  const double bc = std::hypot(c.x - b.x, c.y - b.y);
  // Only a pair strictly farther apart moves the ends (and a NaN none).
  if (ac > ab && ac >= bc) return {a, c, b};
  if (bc > ab && bc > ac) return {b, c, a};
  return {a, b, c};
}

bool BPDistMarkerUsable(const TVelumoBPDistMarker& marker, T_POINT2D centre) {
  const auto [p1, p2, p3] = RelativePoints(marker, centre);
  auto apart = [](T_POINT2D a, T_POINT2D b) { return a.x != b.x || a.y != b.y; };
  return std::isfinite(p3.x) && std::isfinite(p3.y) && apart(p1, p3) && apart(p2, p3) &&
         !ChordDegenerate(Kartex::T_LINE2D(p1, p2));
}

unsigned VelumoCalcBPDistCoeffs(TVelumoBPDistMathCalcParms& parms) {
  return VelumoCalcBPDistCoeffs(parms, nullptr);
}

unsigned VelumoCalcBPDistCoeffs(TVelumoBPDistMathCalcParms& parms, TBPDistVerdict* verdict) {
  if (parms.Size != kBPDistCalcParmsSize) return kBadArgument;
  parms.Coeffs.Size = kBPDistCoeffsSize;
  return (parms.Flags & kBPDistFlagEstimateCenter) != 0
             ? VelumoCalcBPDistCoeffsCenterFix(parms, verdict)
             : VelumoCalcBPDistCoeffsNoCenterFix(parms, verdict);
}

unsigned VelumoCalcBPDistCoeffsNoCenterFix(TVelumoBPDistMathCalcParms& parms,
                                           TBPDistVerdict* verdict) {
  auto write = [&](const TRadial& model, T_POINT2D) {
    WriteCoefficients(parms.Coeffs, model);
    parms.Coeffs.CenterShift = {0.0, 0.0};
  };
  return Fit(parms, 4, RadialNormals, write, false, verdict);
}

unsigned VelumoCalcBPDistCoeffsCenterFix(TVelumoBPDistMathCalcParms& parms,
                                         TBPDistVerdict* verdict) {
  auto write = [&](const TRadial& model, T_POINT2D shift) {
    WriteCoefficients(parms.Coeffs, model);
    parms.Coeffs.CenterShift = shift;
  };
  return Fit(parms, 4, RadialNormals, write, true, verdict);
}

}  // namespace VelumoLib
