#include "velumolib/rectification/distortion_lens.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VelumoLib::lensfit {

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

// A lens moves no point of the photograph by more than this share of the
// distance from the centre to the farthest corner, nor scales its middle
// beyond these bounds.
constexpr double kFarthestMove = 0.25;
constexpr double kLeastScale = 0.8, kMostScale = 1.25;
constexpr int kMoveSteps = 64;
// Nor lies its centre farther from the photograph's middle than this share
// of the diagonal: lenses are centred on the sensor to a few per cent.
constexpr double kFarthestShift = 0.125;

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

TLensKind Judge(const TVelumoBPDistMathCalcParms& parms, const TLens& lens, double* move) {
  const double reach = Reach(parms, lens.shift);
  *move = LargestMove(lens.model, reach);
  if (!Rises(lens.model, reach)) return TLensKind::kFolds;
  const bool scaled = !(lens.model.r1 >= kLeastScale && lens.model.r1 <= kMostScale);
  const TExtent e = ExtentOf(parms);
  const bool offAxis = !(std::hypot(lens.shift.x, lens.shift.y) <=
                         kFarthestShift * std::hypot(e.x1 - e.x0, e.y1 - e.y0));
  return scaled || offAxis || !(*move <= kFarthestMove * reach) ? TLensKind::kTooFar
                                                                : TLensKind::kLens;
}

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

TLens Straighten(const TVelumoBPDistMathCalcParms& parms, TLens lens, uint32_t terms, bool shift) {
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

// Moves `p` in along the photograph's line from `inner` to the farthest
// point the lens carries (`p` itself where it can): beyond where the lens
// turns back the photograph holds nothing it drew. `u` is that point
// undistorted, relative to the centre. False where `inner` is not carried.
bool CarriedEnd(const TLens& lens, T_POINT2D centre, T_POINT2D inner, T_POINT2D& p, T_POINT2D& u) {
  auto carried = [&](T_POINT2D q, T_POINT2D& uq) {
    uq = {q.x - centre.x, q.y - centre.y};
    return lens.model.Undistort(uq);
  };
  if (carried(p, u)) return true;
  T_POINT2D in = inner, out = p, uin;
  if (!carried(in, uin)) return false;
  for (int i = 0; i < 40; ++i) {
    const T_POINT2D mid{(in.x + out.x) / 2, (in.y + out.y) / 2};
    T_POINT2D umid;
    if (carried(mid, umid)) {
      in = mid;
      uin = umid;
    } else {
      out = mid;
    }
  }
  p = in;
  u = uin;
  return true;
}

// Lines of the corrected image as the photograph shows them, through the
// lens: from a to b in the photograph (drawn in to where the lens carries
// them), the middle where the lens puts the middle of their corrected
// ends. False where the lens cannot carry their middle.
bool TrialLine(const TLens& lens, T_POINT2D centre, T_POINT2D a, T_POINT2D b,
               TVelumoBPDistMarker& line) {
  const T_POINT2D middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
  T_POINT2D ua, ub;
  if (!CarriedEnd(lens, centre, middle, a, ua) || !CarriedEnd(lens, centre, middle, b, ub))
    return false;
  const T_POINT2D um{(ua.x + ub.x) / 2, (ua.y + ub.y) / 2};
  const double r = std::hypot(um.x, um.y);
  const double f = r > 0.0 ? lens.model(r) / r : lens.model.r1;
  line = {kBPDistMarkerSize, a, b, {centre.x + um.x * f, centre.y + um.y * f}};
  return std::isfinite(line.MidPoint.x) && std::isfinite(line.MidPoint.y);
}

// Straight lines of the façade across the photograph, by their ends there,
// a margin in from its borders, whole and in halves.
std::vector<TEnds> TrialEnds(const TVelumoBPDistMathCalcParms& parms, int lines) {
  std::vector<TEnds> ends;
  const TExtent e = ExtentOf(parms);
  if (!(e.x1 > e.x0) || !(e.y1 > e.y0)) return ends;
  const double w = e.x1 - e.x0, h = e.y1 - e.y0, margin = std::min(w, h) / 16;
  for (int i = 0; i < lines; ++i) {
    const double y = e.y0 + margin + (h - 2 * margin) * i / (lines - 1);
    const double x = e.x0 + margin + (w - 2 * margin) * i / (lines - 1);
    const T_POINT2D west{e.x0 + margin, y}, east{e.x1 - margin, y}, middle{e.x0 + w / 2, y};
    const T_POINT2D south{x, e.y0 + margin}, north{x, e.y1 - margin}, halfway{x, e.y0 + h / 2};
    for (const TEnds& line : {TEnds{west, east}, TEnds{west, middle}, TEnds{middle, east},
                              TEnds{south, north}, TEnds{south, halfway}, TEnds{halfway, north}})
      ends.push_back(line);
  }
  // Along the borders, into the corners.
  const double edge = margin / 2;
  const T_POINT2D sw{e.x0 + edge, e.y0 + edge}, se{e.x1 - edge, e.y0 + edge};
  const T_POINT2D nw{e.x0 + edge, e.y1 - edge}, ne{e.x1 - edge, e.y1 - edge};
  for (const auto& [a, b] : {TEnds{sw, se}, TEnds{nw, ne}, TEnds{sw, nw}, TEnds{se, ne}}) {
    const T_POINT2D mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    for (const TEnds& line : {TEnds{a, b}, TEnds{a, mid}, TEnds{mid, b}}) ends.push_back(line);
  }
  return ends;
}

std::vector<TEnds> WholeTrialEnds(const TVelumoBPDistMathCalcParms& parms) {
  std::vector<TEnds> ends = TrialEnds(parms, kWholeTrialLines);
  const TExtent e = ExtentOf(parms);
  if (ends.empty()) return ends;
  ends.resize(kReachedWholeTrialEnds);
  const double w = e.x1 - e.x0, h = e.y1 - e.y0, margin = std::min(w, h) / 16;
  for (int i = 0; i < kWholeTrialLines; ++i) {
    const double y = e.y0 + margin + (h - 2 * margin) * i / (kWholeTrialLines - 1);
    const double x = e.x0 + margin + (w - 2 * margin) * i / (kWholeTrialLines - 1);
    ends.push_back({{e.x0, y}, {e.x1, y}});
    ends.push_back({{x, e.y0}, {x, e.y1}});
  }
  // The borders through the outermost pixels' centres.
  const double in = 0.5;
  const T_POINT2D sw{e.x0 + in, e.y0 + in}, se{e.x1 - in, e.y0 + in};
  const T_POINT2D nw{e.x0 + in, e.y1 - in}, ne{e.x1 - in, e.y1 - in};
  for (const auto& [a, b] : {TEnds{sw, se}, TEnds{nw, ne}, TEnds{sw, nw}, TEnds{se, ne}}) {
    const T_POINT2D mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    for (const TEnds& line : {TEnds{a, b}, TEnds{a, mid}, TEnds{mid, b}}) ends.push_back(line);
  }
  return ends;
}

// The bows the lines keep under the correction `by` (none: the bows the
// photograph shows) when `through` is the lens that took the photograph,
// each line drawn in to where that lens carries it; not a number where a
// lens cannot carry even its middle: such a line tells nothing.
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

double ChiSquareTail(double x, double dof) {
  if (!(x > 0.0)) return 1.0;
  // The regularised upper incomplete gamma Q(a, t): its series below a + 1,
  // else its continued fraction.
  const double a = dof / 2, t = x / 2;
  const double front = std::exp(a * std::log(t) - t - std::lgamma(a));
  if (t < a + 1.0) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 500 && std::abs(term) > 1e-15 * std::abs(sum); ++n) {
      term *= t / (a + n);
      sum += term;
    }
    return std::max(0.0, 1.0 - front * sum);
  }
  constexpr double kTiny = 1e-300;
  double b = t + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int n = 1; n < 500; ++n) {
    const double an = -n * (n - a);
    b += 2.0;
    d = an * d + b;
    d = 1.0 / (std::abs(d) < kTiny ? kTiny : d);
    c = b + an / c;
    if (std::abs(c) < kTiny) c = kTiny;
    const double step = d * c;
    h *= step;
    if (std::abs(step - 1.0) < 1e-15) break;
  }
  return front * h;
}

double RatioTail(double ratio, uint32_t q, uint32_t dof) {
  return dof == 0 ? ChiSquareTail(ratio * q, q) : FTail(ratio, q, dof);
}

double ChiSquareLowerBound(double risk, double dof) {
  double lo = 0.0, hi = 10.0 * dof + 100.0;
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (1.0 - ChiSquareTail(mid, dof) < risk ? lo : hi) = mid;
  }
  return hi;
}

double TwoSidedBound(double risk, uint32_t dof) {
  double lo = 0.0, hi = 1e3;
  for (int i = 0; i < 80; ++i) {
    const double mid = (lo + hi) / 2;
    (RatioTail(mid * mid, 1, dof) > risk ? lo : hi) = mid;
  }
  return hi;
}

TScatter ScatterOf(const TVelumoBPDistMathCalcParms& parms, double sum, uint32_t n,
                   uint32_t unknowns) {
  TScatter s{kBowPerClick2 * Square(ClickPrecisionOf(parms)), 0};
  if (n <= unknowns || !std::isfinite(sum)) return s;
  const uint32_t dof = n - unknowns;
  // The markers' own scatter only where it exceeds the clicks' beyond
  // chance: else its few degrees of freedom would widen every judgement.
  if (ChiSquareTail(sum / s.variance, dof) < kRisk) s = {sum / dof, dof};
  return s;
}

// The evidence of the lens of `terms` terms (and the shift): false where
// the markers do not fix its unknowns. The markers' scatter is never taken
// below what the clicks' precision gives, and a line's bow is judged at the
// line risk.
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
  const TScatter scatter = ScatterOf(parms, SumOfSquares(left), uint32_t(left.size()), k);
  e.scatter = scatter.variance;
  e.spread = TwoSidedBound(kLineRisk, scatter.dof);
  return e.covariance != nullptr;
}

}  // namespace VelumoLib::lensfit
