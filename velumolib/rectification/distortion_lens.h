#pragma once
// The lens model the distortion fit works with and how a correction is
// judged on the lines of the photograph; used by distortion_fit.cpp only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/kartex/types.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_fit.h"
#include "velumolib/rectification/matrix.h"

namespace VelumoLib::lensfit {

using Kartex::T_POINT2D;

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

struct TLens {
  TRadial model;
  T_POINT2D shift;
};

inline double Square(double v) {
  return v * v;
}

enum class TLensKind { kLens, kFolds, kTooFar };

// The coefficient of r^(2 term + 3), term from 0.
inline double& Term(TRadial& model, uint32_t term) {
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

// The photograph's extent: the image, or without a size the markers'.
struct TExtent {
  double x0, y0, x1, y1;
};

using TEnds = std::pair<T_POINT2D, T_POINT2D>;

// What the markers tell of the lens: the lens of the most terms they admit,
// its unknowns, their covariance over the scatter, and the scatter.
struct TEvidence {
  TLens lens;
  TUnknowns u;
  std::unique_ptr<MtxLib::TGenMtx> covariance;
  double scatter = 0.0;
  double spread = 2.0;  // how many standard errors a line's bow may be off
};

// The one risk the fit takes in each of its judgements: that the clicks'
// scatter alone shows a term or a moved centre, or names a good marker, or
// that the markers' scatter falls below the clicks' where their precision
// is not given.
inline constexpr double kRisk = 0.05;
// A line's bow is judged within a band that misses it at the risk among the
// sets of markers that show a lens by chance alone (which chance gives at
// the risk): the markers' lens is then the chance's, and a band of the
// risk alone would let its correction through as often.
inline constexpr double kLineRisk = kRisk * kRisk;
// The one tolerance: a correction leaves no line of the photograph more
// bowed than it was by more than this, and none is needed where the lens
// could bow no line by more (pixels).
inline constexpr double kTolerance = 1.0;
// Each point of a marker clicked with a precision p (a standard deviation
// of each coordinate) scatters its bow by this times p squared: the
// middle's share and a quarter of each end's.
inline constexpr double kBowPerClick2 = 1.5;

// The precision the markers' points were clicked with; 0: not known.
inline double ClickPrecisionOf(const TVelumoBPDistMathCalcParms& parms) {
  return KnownClickPrecision(parms.ClickPrecision);
}

// Whether the caller gave the clicks' precision.
inline bool PrecisionKnown(const TVelumoBPDistMathCalcParms& parms) {
  return ClickPrecisionOf(parms) > 0.0;
}

// The chance that a chi-square of `dof` degrees of freedom exceeds x.
double ChiSquareTail(double x, double dof);
// The chance that `ratio`, a mean square of `q` degrees of freedom over a
// scatter, comes from the scatter alone: F of `dof` degrees of freedom, or
// with `dof` 0 (the scatter known) chi-square.
double RatioTail(double ratio, uint32_t q, uint32_t dof);
// The value a chi-square of `dof` degrees of freedom falls below at `risk`.
double ChiSquareLowerBound(double risk, double dof);
// The deviate, in standard errors, exceeded either way at `risk`: normal
// with `dof` 0, else Student's t.
double TwoSidedBound(double risk, uint32_t dof);

// The scatter of a marker's bow that `n` bows whose squares sum to `sum`,
// about a lens of `unknowns` unknowns, are weighed with where the clicks'
// precision is known: never below what that precision gives; above it, the
// markers' own scatter, of `dof` degrees of freedom (0: the precision's).
struct TScatter {
  double variance = 0.0;
  uint32_t dof = 0;
};
TScatter ScatterOf(const TVelumoBPDistMathCalcParms& parms, double sum, uint32_t n,
                   uint32_t unknowns);

// A line's fate under a correction: the bow it keeps, at most, at
// its spread of standard errors, and where it is.
struct TLineJudgement {
  double kept = 0.0;    // the bow the lens the markers show leaves it
  double left = 0.0;    // the bow it could keep, its uncertainty taken in
  double spread = 0.0;  // that uncertainty
  T_POINT2D at{0.0, 0.0};
};

// The marker's points relative to the centre c.
TMarkerPoints RelativePoints(const TVelumoBPDistMarker& marker, T_POINT2D c);
// Whether the slope of the model stays positive over radii 0 to reach.
bool Rises(const TRadial& m, double reach);
// How far from the centre moved by `shift` the correction must rise.
double Reach(const TVelumoBPDistMathCalcParms& parms, T_POINT2D shift);
// The chance that an F ratio of `q` and `df` degrees of freedom exceeds f.
double FTail(double f, uint32_t q, uint32_t df);
// A marker's signed bow, its points undistorted by the lens (none: as
// clicked); not finite where the lens cannot undistort them.
double Bow(const TVelumoBPDistMarker& marker, T_POINT2D centre, const TLens* lens);
std::vector<double> Bows(const TVelumoBPDistMathCalcParms& parms, const TLens* lens);
double SumOfSquares(const std::vector<double>& bows);
// The index of the largest bow.
uint32_t Largest(const std::vector<double>& bows);
// The largest move the correction gives a point within `reach`.
double LargestMove(const TRadial& model, double reach);
// Whether the lens rises over the image and moves it as a lens can.
TLensKind Judge(const TVelumoBPDistMathCalcParms& parms, const TLens& lens, double* move);
// The bows the lens leaves the markers; false where it cannot undistort one.
bool BowsUnder(const TVelumoBPDistMathCalcParms& parms, const TLens& lens,
               std::vector<double>& bows);
// The lens's first `terms` coefficients beyond r, and with `shift` its
// centre, refined on the markers' own bows.
TLens Straighten(const TVelumoBPDistMathCalcParms& parms, TLens lens, uint32_t terms,
                 bool shift = false);
// The photograph's extent: the image, or without a size the markers'.
TExtent ExtentOf(const TVelumoBPDistMathCalcParms& parms);
// Straight lines of the façade across the photograph, by their ends there:
// `lines` across and as many up, a sixteenth of the shorter side in from
// its borders, each whole and in halves (the first 6 `lines`), then the
// four borders a 32nd in, whole and in halves.
std::vector<TEnds> TrialEnds(const TVelumoBPDistMathCalcParms& parms, int lines);
// Those eleven each way (a correction about a centre other than the
// lens's bends most the lines near the lens's centre, which the photograph
// shows straight), then the same from border to border and the four
// borders from corner to corner, whole and in halves: the whole
// photograph.
inline constexpr int kWholeTrialLines = 11;
inline constexpr std::size_t kReachedWholeTrialEnds = kWholeTrialLines * 6;
std::vector<TEnds> WholeTrialEnds(const TVelumoBPDistMathCalcParms& parms);
// The signed bows the lines keep under the correction `by` (none: as the
// photograph shows them) when `through` took the photograph, each line
// drawn in to where that lens carries it; not a number where it cannot
// carry the line's middle.
void LineBows(const TVelumoBPDistMathCalcParms& parms, const std::vector<TEnds>& ends,
              const TLens& through, const TLens* by, std::vector<double>& bows);
// Per line, what the correction `by` (none: the photograph) leaves it while
// the lens that took the photograph is any the evidence admits; false
// without lines.
bool JudgeLines(const TVelumoBPDistMathCalcParms& parms, const std::vector<TEnds>& ends,
                const TEvidence& evidence, const TLens* by, std::vector<TLineJudgement>& judged);
// The evidence of the lens of `terms` terms (and the shift): false where the
// markers do not fix its unknowns.
bool EvidenceOf(const TVelumoBPDistMathCalcParms& parms, const TLens& lens, uint32_t terms,
                bool shift, TEvidence& e);

}  // namespace VelumoLib::lensfit
