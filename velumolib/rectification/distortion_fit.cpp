#include "velumolib/rectification/distortion_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/kartex/circle2d.h"
#include "platform/kartex/line2d.h"
#include "velumolib/rectification/distortion_lens.h"
#include "velumolib/rectification/matrix.h"

namespace VelumoLib {
namespace {

using namespace lensfit;

using Kartex::T_POINT2D;

constexpr unsigned kOk = 0;
constexpr unsigned kNoData = kBPDistNoData;
constexpr unsigned kBadArgument = 10;

// The least sine of the angle at which a sample's radius crosses its
// marker's chord: below, where it crosses moves by more than 50 times the
// sample's own offset.
constexpr double kLeastCrossing = 0.02;
// Samples per marker: 16 steps over the arc and one step beyond its end.
constexpr int kSampleSteps = 16;
constexpr int kSamples = 18;

// Where OrderedBPDistPoints puts a marker's FirstEnd, SecondEnd and
// MidPoint: the indices of its ends and its middle, in that order.
std::array<int, 3> OrderOfBPDistPoints(T_POINT2D a, T_POINT2D b, T_POINT2D c) {
  const double ab = std::hypot(b.x - a.x, b.y - a.y);
  const double ac = std::hypot(c.x - a.x, c.y - a.y);
  const double bc = std::hypot(c.x - b.x, c.y - b.y);
  // Only a pair strictly farther apart moves the ends (and a NaN none).
  if (ac > ab && ac >= bc) return {0, 2, 1};
  if (bc > ab && bc > ac) return {1, 2, 0};
  return {0, 1, 2};
}

// The precision of point `i` (0 FirstEnd, 1 SecondEnd, 2 MidPoint) of
// marker m.
double PointPrecision(const TVelumoBPDistMathCalcParms& parms, uint32_t m, int i) {
  return KnownClickPrecision(parms.PointPrecisions ? parms.PointPrecisions[3 * std::size_t(m) + i]
                                                   : parms.ClickPrecision);
}

// The square of the one precision that, at each of a marker's points
// (FirstEnd, SecondEnd, MidPoint), would scatter its bow (the middle's
// offset less half of each end's) as the points' own precisions do.
double BowClicks2(const double* p) {
  return (p[2] * p[2] + (p[0] * p[0] + p[1] * p[1]) / 4) / 1.5;
}

// The scatter marker m's clicks give its bow over that of clicks at
// ClickPrecision.
double ClickShare(const TVelumoBPDistMathCalcParms& parms, uint32_t m) {
  if (!parms.PointPrecisions || !PrecisionKnown(parms)) return 1.0;
  return BowClicks2(parms.PointPrecisions + 3 * std::size_t(m)) /
         (parms.ClickPrecision * parms.ClickPrecision);
}

// A marker's coarsest point.
double CoarsestPoint(const TVelumoBPDistMathCalcParms& parms, uint32_t m) {
  return std::max(
      {PointPrecision(parms, m, 0), PointPrecision(parms, m, 1), PointPrecision(parms, m, 2)});
}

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
    const double chordLength = std::hypot(p2.x - p1.x, p2.y - p1.y);
    const T_POINT2D chordDir{(p2.x - p1.x) / chordLength, (p2.y - p1.y) / chordLength};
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
      // Nearly along the chord, the radius crosses it anywhere: an edge
      // through the centre is straight under any lens and tells nothing.
      const double rq = std::hypot(q.x, q.y);
      if (!(std::abs(q.x * chordDir.y - q.y * chordDir.x) > kLeastCrossing * rq)) continue;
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
// Left of a marker's bow by the fitted lens, beyond what three points on an
// arc leave of a lens's bow and clicks two pixels off can bow a straight
// edge: not a straight edge.
constexpr double kFarBow = 4.0, kFarShare = 0.1;
// Nor a marker the lens leaves bowed within this many times the others'
// scatter about it: clicks off by a pixel or two bow a marker by up to four.
constexpr double kOutlier = 4.0;
// Of n markers, the most bowed lies about sqrt(2 ln n) standard deviations
// out by chance: beyond this many times that, not by chance.
constexpr double kOutlierOfMany = 1.6;
// Markers that show no lens while one bows beyond this disagree.
constexpr double kDisagreeingBow = 2 * kFarBow;
// Markers a culprit is looked for among by leaving each out in turn.
constexpr uint32_t kCulpritSearch = 64;

// Whether going from `from` to `to` terms lowers the sum of the markers'
// squared bows (`before` to `after`, `markers` of them) by more than their
// scatter explains at the risk: the markers' own about the further terms,
// never below what the clicks' precision gives; from no lens, that of the
// clicks: a marker off its edge would hide any lens in the scatter, and is
// found by that lens.
bool TermsShow(const TVelumoBPDistMathCalcParms& parms, double before, double after,
               uint32_t markers, uint32_t from, uint32_t to, double risk = kRisk) {
  const double drop = before - after;
  if (!(drop > 0.0) || to <= from) return false;
  const TScatter scatter =
      from == 0 ? ScatterOf(parms, 0.0, markers, markers) : ScatterOf(parms, after, markers, to);
  return RatioTail(drop / (to - from) / scatter.variance, to - from, scatter.dof) < risk;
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
    const double before = SumOfSquares(c.left), now = SumOfSquares(after);
    if (!TermsShow(parms, before, now, parms.MarkerCount, c.terms, terms)) continue;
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
  std::vector<double> precisions;
  TMarkersBut(const TVelumoBPDistMathCalcParms& all, uint32_t left) : parms(all) {
    for (uint32_t m = 0; m < all.MarkerCount; ++m) {
      if (m == left) continue;
      markers.push_back(all.Markers[m]);
      if (all.PointPrecisions)
        for (int i = 0; i < 3; ++i) precisions.push_back(PointPrecision(all, m, i));
    }
    parms.MarkerCount = uint32_t(markers.size());
    parms.Markers = markers.data();
    if (all.PointPrecisions) parms.PointPrecisions = precisions.data();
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

// A correction damped to a share of its action: the corrected radius moves
// that share of the way from the photograph's. Damping trades what the
// correction leaves of a lens the markers show clearly for how far it can
// bend a line they leave unsure.

TLens Damped(TLens lens, double share) {
  lens.model = {1.0 + share * (lens.model.r1 - 1.0), share * lens.model.r3, share * lens.model.r5,
                share * lens.model.r7};
  return lens;
}

// The most a correction that takes `removed` off a line's bow can add to
// it, while the photograph bowed it anywhere from `bow` - `spread` to `bow`
// + `spread`: |u - removed| - |u| over that range, piecewise linear in u.
double MostAdded(double bow, double spread, double removed) {
  double most = -HUGE_VAL;
  for (const double u : {bow - spread, bow + spread, 0.0, removed}) {
    if (u >= bow - spread && u <= bow + spread)
      most = std::max(most, std::abs(u - removed) - std::abs(u));
  }
  return most;
}

// A line's fate under a correction, over every lens that may have taken
// the photograph: the most the correction could add to its bow, the bow it
// could keep and the least the photograph bowed it.
struct TLineHarm {
  double added = -HUGE_VAL;
  double left = 0.0;
  double photo = HUGE_VAL;
  T_POINT2D at{0.0, 0.0};
};

enum class TDeliveryKind { kDeliver, kNothingShown, kUnsure };

struct TDelivery {
  TDeliveryKind kind = TDeliveryKind::kUnsure;
  TLens lens{};
  uint32_t terms = 0;
  TLineJudgement line;  // unsure: the line that could be bent most
  double photo = 0.0;   // and its bow in the photograph
  // Delivered: the largest bow of the photograph's lines, and the largest
  // the correction leaves them, by the lens the markers show.
  double shown = 0.0;
  double kept = 0.0;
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

// The lens of the chosen terms about a centre moved where the markers show
// it: the drop in their squared bows shows it as it would a term. None
// otherwise.
std::optional<TLens> MovedCentre(const TVelumoBPDistMathCalcParms& parms, const TChoice& choice) {
  const uint32_t n = parms.MarkerCount;
  if (n < choice.terms + 3) return std::nullopt;
  const TLens moved = Straighten(parms, *choice.lens, choice.terms, true);
  std::vector<double> after;
  double move = 0.0;
  if (!BowsUnder(parms, moved, after) || Judge(parms, moved, &move) != TLensKind::kLens)
    return std::nullopt;
  return TermsShow(parms, SumOfSquares(choice.left), SumOfSquares(after), n, choice.terms,
                   choice.terms + 2)
             ? std::optional<TLens>(moved)
             : std::nullopt;
}

// Markers on one side only of `centre` (fewer than two of its quarters):
// the verdict becomes unsure, naming the line of `lines` least sure where
// none are, when it could be bowed beyond the tolerance, with its bow in
// the photograph from `photo`.
void OneSided(const TVelumoBPDistMathCalcParms& parms, T_POINT2D centre,
              const std::vector<TLineJudgement>& lines, const std::vector<TLineJudgement>& photo,
              TDelivery& d) {
  bool quarters[4];
  if (MarkedQuarters(parms, centre, quarters) >= kLeastQuarters) return;
  const TLineJudgement* worst = nullptr;
  for (std::size_t l = 0; l < lines.size() && l < photo.size(); ++l) {
    const TLineJudgement& j = lines[l];
    if (quarters[(j.at.x > centre.x ? 1 : 0) + (j.at.y > centre.y ? 2 : 0)]) continue;
    if (!(j.left > kTolerance) || !std::isfinite(j.left)) continue;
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

// The lenses of each number of terms the markers were fitted with, about
// the centre they show (moved where `estimateShift` finds it off the axis
// beyond their scatter), and the corrections to weigh: those lenses, and
// where the centre moved for scatter, which bends lines through the middle,
// those about the middle too.
struct TCandidates {
  std::vector<std::pair<TLens, uint32_t>> fits, corrections;
  bool shifted = false;
};

TCandidates CandidatesOf(const TVelumoBPDistMathCalcParms& parms, const TChoice& choice,
                         bool estimateShift) {
  TCandidates c;
  for (uint32_t t = 3; t >= 1; --t) {
    if (choice.byTerms[t - 1]) c.fits.push_back({*choice.byTerms[t - 1], t});
  }
  if (c.fits.empty()) return c;
  const std::optional<TLens> moved = estimateShift ? MovedCentre(parms, choice) : std::nullopt;
  c.shifted = moved.has_value();
  if (c.shifted) {
    for (auto& [lens, terms] : c.fits)
      lens = Straighten(parms, {lens.model, moved->shift}, terms, true);
  }
  c.corrections = c.fits;
  for (uint32_t t = 3; c.shifted && t >= 1; --t) {
    if (choice.byTerms[t - 1]) c.corrections.push_back({*choice.byTerms[t - 1], t});
  }
  return c;
}

// What a lens that may have taken the photograph tells of its lines: each
// line's bow under it, give or take its spread.
struct TTaker {
  const TEvidence* evidence;
  std::vector<TLineJudgement> photo;
  std::vector<double> shown;
  // A lens of fewer terms than the markers show, which they do not rule out
  // at the line risk: it answers for corrections of more terms as well.
  bool answersForMore = false;
};

// What a correction of `terms` terms does to each line, over every lens
// that may have taken the photograph. It bends a line straight in reality
// by what it takes off the bow the lens gave it: the line comes out worse
// than in the photograph by no more than that, and by that only where the
// photograph may have bowed it the other way. It is judged under the lens
// of as many terms over the whole photograph, corners included, and under
// those of more within the markers' reach, give or take their spread, and
// under the lens of the next term beyond it as fitted (that term's spread
// grows without bound there, yet its course, the way a moustache lens
// turns back near the corners, is what a correction without it must not
// miss; the terms after it are too wild there to tell anything);
// where a lens may have left a line straight, the correction bends it by
// its own bend of the photograph's straight line there, which lies farther
// out than the lens's image of it.
std::vector<TLineHarm> HarmAtPrecision(const TVelumoBPDistMathCalcParms& parms,
                                       const std::vector<TEnds>& ends,
                                       const std::vector<TTaker>& takers, const TLens& by,
                                       uint32_t terms) {
  std::vector<TLineHarm> harm(ends.size());
  std::vector<double> corrected, bend;
  LineBows(parms, ends, TLens{{1.0, 0.0, 0.0, 0.0}, by.shift}, &by, bend);
  for (const TTaker& t : takers) {
    if (t.evidence->u.terms < terms && !t.answersForMore) continue;
    LineBows(parms, ends, t.evidence->lens, &by, corrected);
    const bool next = t.evidence->u.terms == terms + 1;
    const std::size_t reached =
        t.evidence->u.terms <= terms ? ends.size() : std::min(kReachedWholeTrialEnds, ends.size());
    for (std::size_t l = 0; l < (next ? ends.size() : reached); ++l) {
      if (!std::isfinite(t.shown[l]) || !std::isfinite(corrected[l])) continue;
      const double spread = l < reached ? t.photo[l].spread : 0.0;
      TLineHarm& h = harm[l];
      h.added = std::max(h.added, MostAdded(t.shown[l], spread, t.shown[l] - corrected[l]));
      if (std::abs(t.shown[l]) <= spread)
        h.added = std::max(h.added, std::isfinite(bend[l]) ? std::abs(bend[l]) : HUGE_VAL);
      h.left = std::max(h.left, std::abs(corrected[l]) + spread);
      h.photo = std::min(h.photo, std::max(std::abs(t.shown[l]) - spread, 0.0));
      h.at = t.photo[l].at;
    }
  }
  return harm;
}

// The line of `photo` whose bow is least sure, one away from the markers
// that could be bowed beyond the tolerance first.
const TLineJudgement* LeastSure(const TVelumoBPDistMathCalcParms& parms,
                                const std::vector<TLineJudgement>& photo) {
  const TMarked marked(parms);
  const TLineJudgement* worst = nullptr;
  std::pair<bool, double> key{false, -HUGE_VAL};
  for (const TLineJudgement& j : photo) {
    if (!std::isfinite(j.left)) continue;
    const std::pair<bool, double> k{j.left > kTolerance && !marked.At(j.at), j.left};
    if (k > key) {
      key = k;
      worst = &j;
    }
  }
  return worst;
}

// No correction: "not needed" where no line of the photograph could be
// bowed beyond the tolerance, else unsure, naming the line least sure with
// the bow it could have.
void NothingOrUnsure(const TVelumoBPDistMathCalcParms& parms,
                     const std::vector<TLineJudgement>& photo, TDelivery& d) {
  double possible = 0.0;
  for (const TLineJudgement& j : photo)
    possible = std::max(possible, std::isfinite(j.left) ? j.left : HUGE_VAL);
  if (possible <= kTolerance) {
    d.kind = TDeliveryKind::kNothingShown;
    return;
  }
  d.kind = TDeliveryKind::kUnsure;
  if (const TLineJudgement* worst = LeastSure(parms, photo)) {
    d.line = *worst;
    d.photo = worst->kept;
  }
}

// Damped corrections are tried in steps of this share of the whole.
constexpr int kShareSteps = 16;

// Of the corrections at hand, whole or damped, the one that could leave the
// lines least bowed among those that bend no line beyond the photograph by
// more than the tolerance under any of the lenses that may have taken it,
// when it leaves them less bowed than no correction, both as they could be
// and under the lens the markers show; else the line the
// first one could bend most, one away from the markers first.
void BestAtPrecision(const TVelumoBPDistMathCalcParms& parms, const std::vector<TEnds>& ends,
                     const std::vector<TTaker>& takers,
                     const std::vector<std::pair<TLens, uint32_t>>& corrections, uint32_t mostTerms,
                     TDelivery& d) {
  const TMarked marked(parms);
  // What no correction leaves, judged as a correction of as many terms is.
  auto uncorrected = [&](uint32_t terms) {
    double most = 0.0;
    for (const TLineHarm& h :
         HarmAtPrecision(parms, ends, takers, TLens{{1.0, 0.0, 0.0, 0.0}, {}}, terms))
      most = std::max(most, h.left);
    return most;
  };
  // The photograph's lines and the corrected ones by one rule: their bows
  // under the lens the markers show of as many terms as the correction.
  auto largest = [](const std::vector<double>& bows) {
    double most = 0.0;
    for (const double b : bows) {
      if (std::isfinite(b)) most = std::max(most, std::abs(b));
    }
    return most;
  };
  auto takerOf = [&](uint32_t terms) -> const TTaker& {
    for (const TTaker& t : takers) {
      if (t.evidence->u.terms == terms) return t;
    }
    return takers.front();
  };
  std::vector<double> corrected;
  double best = HUGE_VAL;
  bool named = false;
  for (const auto& [fitted, terms] : corrections) {
    if (terms > mostTerms) continue;
    const double none = uncorrected(terms);
    const TTaker& shownBy = takerOf(terms);
    const double shown = largest(shownBy.shown);
    for (int step = kShareSteps; step >= 1; --step) {
      const TLens lens = Damped(fitted, double(step) / kShareSteps);
      double move = 0.0;
      if (Judge(parms, lens, &move) != TLensKind::kLens) continue;
      const std::vector<TLineHarm> harm = HarmAtPrecision(parms, ends, takers, lens, terms);
      std::pair<bool, double> worst{false, -HUGE_VAL};
      std::size_t at = 0;
      double most = 0.0;
      for (std::size_t l = 0; l < harm.size(); ++l) {
        const double worse = harm[l].added - kTolerance;
        const std::pair<bool, double> key{worse > 0.0 && !marked.At(harm[l].at), worse};
        if (key > worst) {
          worst = key;
          at = l;
        }
        most = std::max(most, harm[l].left);
      }
      if (harm.empty()) continue;
      if (worst.second > 0.0) {
        if (!named) {
          // The line the correction could bend most, by the bow it could
          // leave there.
          named = true;
          d.line.at = harm[at].at;
          d.line.left = std::max(harm[at].left, harm[at].added);
          d.photo = harm[at].photo;
        }
        continue;
      }
      if (!(most < none && most < best)) continue;
      LineBows(parms, ends, shownBy.evidence->lens, &lens, corrected);
      const double kept = largest(corrected);
      if (!(kept < shown)) continue;
      best = most;
      d.kind = TDeliveryKind::kDeliver;
      d.lens = lens;
      d.terms = terms;
      d.kept = kept;
      d.shown = shown;
    }
  }
}

// What to deliver where the clicks' precision is known: nothing where no
// line of the photograph, corners included, could be bowed beyond the
// tolerance under the lens of r^3 the markers admit (shown or not) or the
// one they show; unsure where they show none, or where every correction
// at hand (whole or damped, of the terms shown or fewer, about the centre
// moved or not) could bend a line beyond the photograph by more than the
// tolerance or leaves the lines no straighter; else the one that could
// leave them least bowed.
TDelivery DeliverAtPrecision(const TVelumoBPDistMathCalcParms& parms, const TChoice& choice,
                             bool estimateShift) {
  TDelivery d;
  const uint32_t n = parms.MarkerCount;
  const std::vector<TEnds> ends = WholeTrialEnds(parms);
  if (!choice.lens) {
    TEvidence e;
    std::vector<TLineJudgement> photo;
    const std::optional<TLens>& first = choice.byTerms[0] ? choice.byTerms[0] : choice.first;
    d.kind = TDeliveryKind::kNothingShown;
    if (!first || !EvidenceOf(parms, *first, 1, false, e) ||
        !JudgeLines(parms, ends, e, nullptr, photo))
      return d;
    OneSided(parms, parms.Center, photo, photo, d);
    if (d.kind == TDeliveryKind::kNothingShown) NothingOrUnsure(parms, photo, d);
    return d;
  }
  TCandidates candidates = CandidatesOf(parms, choice, estimateShift);
  if (candidates.fits.empty()) return d;
  const bool shifted = candidates.shifted;
  const std::vector<std::pair<TLens, uint32_t>>& fits = candidates.fits;
  const std::vector<std::pair<TLens, uint32_t>>& corrections = candidates.corrections;
  const uint32_t most = choice.terms;
  // The lenses that may have taken the photograph: the one the markers
  // show and those of fewer terms, each answering for the corrections of
  // its own terms, and for those of more where the markers do not rule it
  // out at the line risk (a term shown just beyond chance can swing far
  // past them). A further term or a moved centre the markers do not show
  // at the risk is not among them.
  std::vector<TEvidence> evidence;
  evidence.reserve(fits.size() + 1);
  for (const auto& [lens, terms] : fits) {
    TEvidence e;
    if (terms == most && EvidenceOf(parms, lens, terms, shifted, e)) {
      evidence.push_back(std::move(e));
      break;
    }
  }
  if (evidence.empty()) return d;
  for (const auto& [lens, terms] : fits) {
    double move = 0.0;
    TEvidence e;
    if (terms < most && Judge(parms, lens, &move) == TLensKind::kLens &&
        EvidenceOf(parms, lens, terms, shifted, e))
      evidence.push_back(std::move(e));
  }
  std::vector<TTaker> takers;
  std::vector<double> shownBows;
  const bool bowsShown = BowsUnder(parms, evidence.front().lens, shownBows);
  for (const TEvidence& e : evidence) {
    TTaker t{&e, {}, {}};
    if (!JudgeLines(parms, ends, e, nullptr, t.photo)) return d;
    LineBows(parms, ends, e.lens, nullptr, t.shown);
    std::vector<double> fewer;
    if (e.u.terms < most && e.u.shift == shifted && bowsShown && BowsUnder(parms, e.lens, fewer))
      t.answersForMore = !TermsShow(parms, SumOfSquares(fewer), SumOfSquares(shownBows), n,
                                    e.u.terms, most, kLineRisk);
    takers.push_back(std::move(t));
  }
  const std::vector<TLineJudgement>& photo = takers.front().photo;
  // Markers on one side show the lens there only.
  d.kind = TDeliveryKind::kNothingShown;
  OneSided(parms, parms.Center, photo, photo, d);
  if (d.kind == TDeliveryKind::kUnsure) return d;
  NothingOrUnsure(parms, photo, d);
  if (d.kind == TDeliveryKind::kNothingShown) return d;
  BestAtPrecision(parms, ends, takers, corrections, most, d);
  if (d.kind != TDeliveryKind::kDeliver) return d;
  std::vector<TLineJudgement> after;
  if (JudgeLines(parms, ends, evidence.front(), &d.lens, after))
    OneSided(parms, {parms.Center.x + d.lens.shift.x, parms.Center.y + d.lens.shift.y}, after,
             photo, d);
  return d;
}

// Markers fix a lens's first term where it bows them, taken together (the
// root of the sum of their squared bows), by at least this share of what
// it bows the photograph's most bowed line: edges through the middle stay
// straight under any lens about it and show nothing of it.
constexpr double kLeastShownShare = 0.1;

// Whether the markers fix no term of the lens; `at` then the middle of the
// line of the photograph the lens bows most.
bool FixNoTerm(const TVelumoBPDistMathCalcParms& parms, T_POINT2D& at) {
  const double reach = Reach(parms, {0.0, 0.0});
  if (!(reach > 0.0) || !std::isfinite(reach)) return false;
  // A barrel moving the points at the reach by a pixel.
  const TLens probe{{1.0, -1.0 / (reach * reach * reach), 0.0, 0.0}, {0.0, 0.0}};
  const std::vector<double> without = Bows(parms, nullptr);
  std::vector<double> with, lines;
  if (!BowsUnder(parms, probe, with)) return false;
  double shown = 0.0;
  for (std::size_t m = 0; m < with.size(); ++m) shown += Square(with[m] - without[m]);
  const std::vector<TEnds> ends = WholeTrialEnds(parms);
  LineBows(parms, ends, probe, nullptr, lines);
  double most = 0.0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (!(std::abs(lines[l]) > most)) continue;
    most = std::abs(lines[l]);
    at = {(ends[l].first.x + ends[l].second.x) / 2, (ends[l].first.y + ends[l].second.y) / 2};
  }
  return std::sqrt(shown) < kLeastShownShare * most;
}

// Takes no more terms than the markers show (see Choose): none while every
// marker is straight within a click. A lens that folds back or moves the
// image more than any lens does, or one that leaves a marker far from
// straight, is refused with the marker at fault.
template <typename Add, typename Write>
unsigned FitMarkers(TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add&& add, Write&& write,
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
  // Markers that fix no term cannot tell, but for the most bowed one where
  // its clicks do not explain its bow (at the risk shared among them): no
  // lens bows a line there.
  if (T_POINT2D at; FixNoTerm(parms, at)) {
    const double clicksBow = TwoSidedBound(kRisk / parms.MarkerCount, 0) *
                             std::sqrt(ScatterOf(parms, 0.0, parms.MarkerCount, 0).variance);
    if (v.bow > clicksBow) {
      v.marker = bowed;
      v.left = v.bow;
      return answer(kBPDistMarkerOff);
    }
    v.noTerm = true;
    v.at = at;
    return answer(kBPDistUnsupported);
  }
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
  // Among many markers the most bowed lies the farther out by chance.
  const double outlier =
      std::max(kOutlier, kOutlierOfMany * std::sqrt(2.0 * std::log(double(parms.MarkerCount))));
  // A marker the others' lens cannot carry lies beyond where that lens
  // folds: no evidence against it.
  // Nor one its clicks explain: the others' scatter about their lens (no
  // less than the clicks' precision gives), with what foretelling the
  // marker from them adds, at the risk shared among the markers.
  const uint32_t n = parms.MarkerCount;
  auto byClicks = [&](double rest, uint32_t m) {
    const TScatter s = ScatterOf(parms, std::max(rest, 0.0), n - 1, choice.terms);
    const double foretold = ClickShare(parms, m) + double(choice.terms) / std::max(n - 1, 1u);
    return TwoSidedBound(kRisk / n, s.dof) * std::sqrt(s.variance * foretold);
  };
  auto over = [&](double left, uint32_t m, double rest) {
    if (!std::isfinite(left)) return -1.0;
    const double scatter = spare > 0 ? outlier * std::sqrt(std::max(rest, 0.0) / spare) : 0.0;
    return std::abs(left) -
           std::max({kFarBow + kFarShare * std::abs(bows[m]), scatter, byClicks(rest, m)});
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
    if (!estimateShift || !choice.lens || parms.MarkerCount < choice.terms + 4) return false;
    // Only a centre the others show moved at the risk: a suspect that
    // alone moves it is at fault.
    const TMarkersBut others(parms, worst);
    const TLens centred = Straighten(others.parms, *choice.lens, choice.terms);
    std::vector<double> centredBows, movedBows;
    if (!BowsUnder(others.parms, centred, centredBows) ||
        !BowsUnder(others.parms, Straighten(others.parms, centred, choice.terms, true),
                   movedBows) ||
        !TermsShow(others.parms, SumOfSquares(centredBows), SumOfSquares(movedBows), n - 1,
                   choice.terms, choice.terms + 2))
      return false;
    const TLens moved = Straighten(parms, *choice.lens, choice.terms, true);
    std::vector<double> after;
    double move = 0.0;
    if (!BowsUnder(parms, moved, after) || Judge(parms, moved, &move) != TLensKind::kLens)
      return false;
    const double sum = SumOfSquares(after);
    for (uint32_t m = 0; m < after.size(); ++m) {
      if (over(after[m], m, sum - Square(after[m])) > 0.0) return false;
    }
    // Nor when the others' lens about a moved centre, which foretells a
    // marker less surely, still leaves the suspect bowed far beyond that:
    // the centre moved to take it in.
    const TLens theirs = Straighten(others.parms, moved, choice.terms, true);
    std::vector<double> rest;
    return !BowsUnder(others.parms, theirs, rest) ||
           !(over(Bow(*parms.Markers[worst], parms.Center, &theirs), worst, SumOfSquares(rest)) >
             kFarBow);
  };
  if (!(over(left, worst, rest) <= 0.0) && !explained()) {
    v.marker = worst;
    v.bow = std::abs(bows[worst]);
    return answer(kBPDistMarkerOff);
  }
  // A correction that could bend a line of the photograph more than the
  // photograph did is not delivered: the verdict tells where to mark more.
  const TDelivery d = DeliverAtPrecision(parms, choice, estimateShift);
  if (d.kind == TDeliveryKind::kNothingShown) {
    v.terms = 0;
    v.bow = std::abs(bows[bowed]);
    // Markers that show no lens yet bow far beyond any click disagree:
    // the one the others' lens leaves most bowed is at fault.
    if (v.bow > kDisagreeingBow) {
      v.marker = Culprit(parms, unknowns, add, bows);
      v.bow = std::abs(bows[v.marker]);
      v.left = v.bow;
      return answer(kBPDistMarkerOff);
    }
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
  v.shown = d.shown;
  v.kept = d.kept;
  write(d.lens.model, d.lens.shift);
  return answer(kOk);
}

// Two markers that meet end to end along one edge (ends a few pixels
// apart, on a large photograph a 500th of its diagonal, as clicks at the
// fit zoom land; chords running on within a few degrees) are halves of one
// straight edge: their far ends and the meeting point make a marker of the
// whole edge, whose bow shows the lens as the halves' smaller bows cannot,
// when they turn at the meeting point as their own bows let a curve turn,
// give or take three times the clicks' precision at each end.
constexpr double kJoinGap = 5.0, kJoinGapShare = 1.0 / 500;
constexpr double kJoinAngle = 8.0 * M_PI / 180.0;
constexpr double kJoinClicks = 3.0;

struct TJoinedMarkers {
  std::vector<TVelumoBPDistMarker> joined;
  std::vector<std::pair<uint32_t, uint32_t>> halves;  // of each
  std::vector<TVelumoBPDistMarker*> all;
  std::vector<double> precisions;  // three a marker, of `all`
  TVelumoBPDistMathCalcParms parms;

  explicit TJoinedMarkers(const TVelumoBPDistMathCalcParms& given) : parms(given) {
    const TExtent e = ExtentOf(given);
    const double gap = std::max(kJoinGap, kJoinGapShare * std::hypot(e.x1 - e.x0, e.y1 - e.y0));
    const uint32_t n = given.MarkerCount;
    std::vector<std::array<T_POINT2D, 3>> points(n);
    std::vector<std::array<double, 3>> clicks(n);
    for (uint32_t m = 0; m < n; ++m) {
      const TVelumoBPDistMarker& k = *given.Markers[m];
      const std::array<T_POINT2D, 3> as = {k.FirstEnd, k.SecondEnd, k.MidPoint};
      const std::array<int, 3> order = OrderOfBPDistPoints(as[0], as[1], as[2]);
      for (int i = 0; i < 3; ++i) {
        points[m][i] = as[order[i]];
        clicks[m][i] = PointPrecision(given, m, order[i]);
      }
      if (given.PointPrecisions)
        precisions.insert(precisions.end(), given.PointPrecisions + 3 * std::size_t(m),
                          given.PointPrecisions + 3 * std::size_t(m) + 3);
    }
    std::vector<bool> used(std::size_t(n) * 2, false);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = i + 1; j < n; ++j) {
        for (int ei = 0; ei < 2; ++ei) {
          for (int ej = 0; ej < 2; ++ej) {
            if (used[i * 2 + ei] || used[j * 2 + ej]) continue;
            const T_POINT2D a = points[i][ei], b = points[j][ej];
            const T_POINT2D far1 = points[i][1 - ei], far2 = points[j][1 - ej];
            if (!Meet(far1, a, b, far2, gap) ||
                !Continues(
                    far1, a, points[i][2], b, far2, points[j][2],
                    kJoinClicks * std::max(CoarsestPoint(given, i), CoarsestPoint(given, j))))
              continue;
            used[i * 2 + ei] = used[j * 2 + ej] = true;
            joined.push_back({kBPDistMarkerSize, far1, far2, {(a.x + b.x) / 2, (a.y + b.y) / 2}});
            const double pa = clicks[i][ei], pb = clicks[j][ej];
            precisions.insert(precisions.end(), {clicks[i][1 - ei], clicks[j][1 - ej],
                                                 std::sqrt(pa * pa + pb * pb) / 2});
            halves.push_back({i, j});
          }
        }
      }
    }
    all.assign(given.Markers, given.Markers + n);
    for (TVelumoBPDistMarker& m : joined) all.push_back(&m);
    parms.MarkerCount = uint32_t(all.size());
    parms.Markers = all.data();
    if (given.PointPrecisions) parms.PointPrecisions = precisions.data();
  }

  // From far1 to a, then from b on to far2, along one line.
  static bool Meet(T_POINT2D far1, T_POINT2D a, T_POINT2D b, T_POINT2D far2, double most) {
    const double gap = std::hypot(b.x - a.x, b.y - a.y);
    const T_POINT2D u{a.x - far1.x, a.y - far1.y}, w{far2.x - b.x, far2.y - b.y};
    const double lu = std::hypot(u.x, u.y), lw = std::hypot(w.x, w.y);
    if (!(gap <= most) || !(lu > 10 * most) || !(lw > 10 * most)) return false;
    const double cross = u.x * w.y - u.y * w.x, dot = u.x * w.x + u.y * w.y;
    return dot > 0.0 && std::abs(std::atan2(cross, dot)) <= kJoinAngle;
  }

  // Whether the halves turn at their meeting point no more than their own
  // bows let a curve turn there: a half of bow s and length l leaves the
  // curve's tangent by 4 s / l at its end, give or take `click`. Straight
  // edges meeting at an angle do not continue one line.
  static bool Continues(T_POINT2D far1, T_POINT2D a, T_POINT2D mid1, T_POINT2D b, T_POINT2D far2,
                        T_POINT2D mid2, double click) {
    const T_POINT2D u{a.x - far1.x, a.y - far1.y}, w{far2.x - b.x, far2.y - b.y};
    const double lu = std::hypot(u.x, u.y), lw = std::hypot(w.x, w.y);
    const double turn = std::abs(std::atan2(u.x * w.y - u.y * w.x, u.x * w.x + u.y * w.y));
    const double s1 = std::abs((mid1.x - far1.x) * u.y - (mid1.y - far1.y) * u.x) / lu;
    const double s2 = std::abs((mid2.x - b.x) * w.y - (mid2.y - b.y) * w.x) / lw;
    return turn <= 4 * (s1 + click) / lu + 4 * (s2 + click) / lw;
  }
};

// Without the clicks' precision, the markers' scatter stands for it: about
// the lens of the most terms they admit, at its upper bound at the risk (a
// chi-square bound on its few degrees of freedom), never below that of
// clicks a pixel from where they were meant. A marker that alone lies beyond that scatter (an F
// test at the risk shared among the markers) does not count: one off its edge would hide in it.
constexpr double kLeastPrecision = M_SQRT1_2;

template <typename Add>
double PrecisionOfScatter(const TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add& add) {
  struct TSum {
    double sum = 0.0;
    uint32_t dof = 0;
  };
  const uint32_t n = parms.MarkerCount;
  // As many terms with the marker left out as with all.
  const uint32_t terms = n < 2 ? 0 : n < 3 ? 1 : std::min(MostTerms(n - 1), n - 2);
  auto scatter = [&](const TVelumoBPDistMathCalcParms& p) {
    if (terms == 0) return TSum{};
    bool failed = false;
    const auto fit = Rounds(p, unknowns, terms + 1, add, false, failed);
    std::optional<TLens> arc;
    if (fit) arc = TLens{fit->first, fit->second};
    const TTermsFit f = FitTerms(p, arc, terms, std::nullopt);
    const double sum = SumOfSquares(f.lens ? Bows(p, &*f.lens) : Bows(p, nullptr));
    const uint32_t count = p.MarkerCount;
    return std::isfinite(sum) ? TSum{sum, f.lens ? count - terms : count} : TSum{};
  };
  TSum all = scatter(parms);
  if (n >= 3 && n <= kCulpritSearch) {
    TSum but{HUGE_VAL, 0};
    for (uint32_t m = 0; m < n; ++m) {
      const TSum s = scatter(TMarkersBut(parms, m).parms);
      if (s.dof > 0 && s.sum < but.sum) but = s;
    }
    if (but.dof > 0 && all.dof > but.dof) {
      const double ratio =
          (all.sum - but.sum) / (all.dof - but.dof) / std::max(but.sum / but.dof, 1e-12);
      if (FTail(ratio, all.dof - but.dof, but.dof) < kRisk / n) all = but;
    }
  }
  const double variance = all.dof > 0 ? all.sum / ChiSquareLowerBound(kRisk, all.dof) : 0.0;
  return std::max(kLeastPrecision, std::sqrt(variance / kBowPerClick2));
}

// The markers, with those of whole edges that halves make, fitted; a
// joined marker at fault is named by its half the more bowed.
template <typename Add, typename Write>
unsigned Fit(TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add&& add, Write&& write,
             bool estimateShift, TBPDistVerdict* verdict) {
  if (!PrecisionKnown(parms) && CheckMarkers(parms) == kOk && parms.MarkerCount > 0 &&
      FiniteFrame(parms)) {
    bool usable = true;
    for (uint32_t m = 0; m < parms.MarkerCount; ++m)
      usable = usable && BPDistMarkerUsable(*parms.Markers[m], parms.Center);
    if (usable) {
      TVelumoBPDistMathCalcParms judged = parms;
      judged.ClickPrecision = PrecisionOfScatter(parms, unknowns, add);
      const unsigned code = Fit(judged, unknowns, add, write, estimateShift, verdict);
      if (code != kOk) WriteNeutral(parms.Coeffs);
      return code;
    }
  }
  if (CheckMarkers(parms) != kOk || parms.MarkerCount < 2 || !FiniteFrame(parms))
    return FitMarkers(parms, unknowns, add, write, estimateShift, verdict);
  for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
    if (!BPDistMarkerUsable(*parms.Markers[m], parms.Center))
      return FitMarkers(parms, unknowns, add, write, estimateShift, verdict);
  }
  TJoinedMarkers joined(parms);
  if (joined.joined.empty()) return FitMarkers(parms, unknowns, add, write, estimateShift, verdict);
  TBPDistVerdict v;
  const unsigned code = FitMarkers(joined.parms, unknowns, add, write, estimateShift, &v);
  if (code != kOk) WriteNeutral(parms.Coeffs);
  if (v.marker != kBPDistNoMarker && v.marker >= parms.MarkerCount) {
    // Halves whose joined marker is at fault while each follows the lens
    // are edges meeting at an angle: the markers are fitted as given.
    const auto [i, j] = joined.halves[v.marker - parms.MarkerCount];
    TBPDistVerdict alone;
    const unsigned given = FitMarkers(parms, unknowns, add, write, estimateShift, &alone);
    if (alone.marker != i && alone.marker != j) {
      if (verdict) *verdict = alone;
      return given;
    }
    WriteNeutral(parms.Coeffs);
    const double bi = std::abs(Bow(*parms.Markers[i], parms.Center, nullptr));
    const double bj = std::abs(Bow(*parms.Markers[j], parms.Center, nullptr));
    v.marker = bj > bi ? j : i;
    v.bow = std::max(bi, bj);
  }
  if (verdict) *verdict = v;
  return code;
}

// Each point at its own precision, ClickPrecision where it has none; the
// one precision the markers' scatter is judged by is then that of their
// bows on the whole, each marker's own share kept beside it.
template <typename Add, typename Write>
unsigned FitAtPoints(TVelumoBPDistMathCalcParms& parms, uint32_t unknowns, Add&& add, Write&& write,
                     bool estimateShift, TBPDistVerdict* verdict) {
  if (parms.PointPrecisions && CheckMarkers(parms) == kOk) {
    TVelumoBPDistMathCalcParms own = parms;
    std::vector<double> points(parms.PointPrecisions,
                               parms.PointPrecisions + 3 * std::size_t(parms.MarkerCount));
    own.PointPrecisions = points.data();
    double sum = 0.0;
    bool known = true;
    for (uint32_t m = 0; m < parms.MarkerCount; ++m) {
      for (int i = 0; i < 3; ++i) {
        double& p = points[3 * std::size_t(m) + i];
        p = KnownClickPrecision(p);
        if (p == 0.0) p = ClickPrecisionOf(parms);
        known = known && p > 0.0;
      }
      sum += BowClicks2(&points[3 * std::size_t(m)]);
    }
    if (!known) own.PointPrecisions = nullptr;
    if (known && parms.MarkerCount > 0) own.ClickPrecision = std::sqrt(sum / parms.MarkerCount);
    if (known && !PrecisionKnown(own)) own.PointPrecisions = nullptr;
    const unsigned code = Fit(own, unknowns, add, write, estimateShift, verdict);
    if (code != kOk) WriteNeutral(parms.Coeffs);
    return code;
  }
  return Fit(parms, unknowns, add, write, estimateShift, verdict);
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

unsigned FitCentreHeld(TVelumoBPDistMathCalcParms& parms, TBPDistVerdict* verdict) {
  auto write = [&](const TRadial& model, T_POINT2D) {
    WriteCoefficients(parms.Coeffs, model);
    parms.Coeffs.CenterShift = {0.0, 0.0};
  };
  return FitAtPoints(parms, 4, RadialNormals, write, false, verdict);
}

unsigned FitCentreMoved(TVelumoBPDistMathCalcParms& parms, TBPDistVerdict* verdict) {
  auto write = [&](const TRadial& model, T_POINT2D shift) {
    WriteCoefficients(parms.Coeffs, model);
    parms.Coeffs.CenterShift = shift;
  };
  return FitAtPoints(parms, 4, RadialNormals, write, true, verdict);
}

// The record as its Size gives it: 10 for a size of no kind; one that ends
// before the clicks' precision or the points' own is fitted as one where
// they are not known, its own bytes alone read and written.
template <typename FitRecord>
unsigned WithRecord(TVelumoBPDistMathCalcParms& parms, FitRecord&& fit) {
  if (parms.Size == kBPDistCalcParmsSize) return fit(parms);
  if (parms.Size != kBPDistCalcParmsSizeWithoutPrecision &&
      parms.Size != kBPDistCalcParmsSizeWithoutPointPrecisions)
    return kBadArgument;
  const uint32_t size = parms.Size;
  TVelumoBPDistMathCalcParms full{};
  std::memcpy(&full, &parms, size);
  const unsigned code = fit(full);
  std::memcpy(&parms, &full, size);
  return code;
}

}  // namespace

std::array<T_POINT2D, 3> OrderedBPDistPoints(T_POINT2D a, T_POINT2D b, T_POINT2D c) {
  const std::array<T_POINT2D, 3> as = {a, b, c};
  const std::array<int, 3> order = OrderOfBPDistPoints(a, b, c);
  return {as[order[0]], as[order[1]], as[order[2]]};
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
  return WithRecord(parms, [&](TVelumoBPDistMathCalcParms& p) {
    p.Coeffs.Size = kBPDistCoeffsSize;
    return (p.Flags & kBPDistFlagEstimateCenter) != 0 ? FitCentreMoved(p, verdict)
                                                      : FitCentreHeld(p, verdict);
  });
}

unsigned VelumoCalcBPDistCoeffsNoCenterFix(TVelumoBPDistMathCalcParms& parms,
                                           TBPDistVerdict* verdict) {
  return WithRecord(parms,
                    [&](TVelumoBPDistMathCalcParms& p) { return FitCentreHeld(p, verdict); });
}

unsigned VelumoCalcBPDistCoeffsCenterFix(TVelumoBPDistMathCalcParms& parms,
                                         TBPDistVerdict* verdict) {
  return WithRecord(parms,
                    [&](TVelumoBPDistMathCalcParms& p) { return FitCentreMoved(p, verdict); });
}

}  // namespace VelumoLib
