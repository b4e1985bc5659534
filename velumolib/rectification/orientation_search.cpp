#include "velumolib/rectification/orientation_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/matrix.h"
#include "velumolib/rectification/orientation_guess.h"
#include "velumolib/rectification/orientation_proportion.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace VelumoLib {
namespace {

using Kartex::T_POINT2D;

constexpr unsigned kOk = 0;
constexpr unsigned kStopped = 1;
constexpr unsigned kNoData = 2;
constexpr unsigned kBadArgument = 10;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr uint32_t kMinErrorSegments = 4;

// Photo point to the rectified plane, in the order of VelumoPhoto2Rectified
// (u and v are the point already divided by -f), so that the search and the
// exported error sum agree to the last bit.
inline T_POINT2D RectifyScaled(double u, double v, double minusF, const double* m) {
  const double w = u * m[2] + v * m[5] + m[8];
  return {(u * m[0] + v * m[3] + m[6]) / w * minusF, (u * m[1] + v * m[4] + m[7]) / w * minusF};
}

// Azimuth of a segment in [0, 2 pi], from +y towards +x. atan2 keeps the
// direction of short, nearly level segments instead of snapping them to
// level; a segment of length zero has pi / 2.
inline double Azimuth(const T_POINT2D& s, const T_POINT2D& e) {
  const double dx = e.x - s.x, dy = e.y - s.y;
  if (dx == 0.0 && dy == 0.0) return kPi / 2;
  double az = std::atan2(dx, dy);
  if (az < 0.0) az += kTwoPi;
  return az;
}

// Reference angle reduced to [0, 2 pi) once, so that ref - azimuth needs at
// most one correction.
inline double ReduceAngle(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  return a >= kTwoPi ? 0.0 : a;
}

// Undirected deviation in [0, pi / 2] of an azimuth from a reduced reference.
inline double Deviation(double reducedRef, double az) {
  double d = reducedRef - az;
  if (d < 0.0) d += kTwoPi;
  if (d >= kTwoPi) d -= kTwoPi;
  if (d > kPi) d = kTwoPi - d;
  d = std::abs(d);
  const double e = std::abs(d - kPi);
  return d < e ? d : e;
}

// The same deviation with a sign, in (-pi / 2, pi / 2]: positive when the
// segment turns clockwise of the reference, as azimuths grow.
inline double SignedDeviation(double reducedRef, double az) {
  double d = std::fmod(az - reducedRef, kPi);
  if (d > kPi / 2) d -= kPi;
  if (d <= -kPi / 2) d += kPi;
  return d;
}

// Rotation matrix of VelumoCalcCameraMtx from the sines and cosines.
inline void CameraMatrix(double cw, double sw, double cp, double sp, double ck, double sk,
                         double* m) {
  m[0] = cp * ck;
  m[1] = -cw * sk - sw * sp * ck;
  m[2] = -sw * sk + cw * sp * ck;
  m[3] = cp * sk;
  m[4] = cw * ck - sw * sp * sk;
  m[5] = sw * ck + cw * sp * sk;
  m[6] = -sp;
  m[7] = -sw * cp;
  m[8] = cw * cp;
}

struct TOrientation {
  double f, omega, phi, kappa;
};

// Omega and phi of the level and tilted starts of a least-squares search.
constexpr double kStartTilts[] = {0.0, -0.4, 0.4};

void CameraMatrix(const TOrientation& o, double* m) {
  CameraMatrix(std::cos(o.omega), std::sin(o.omega), std::cos(o.phi), std::sin(o.phi),
               std::cos(o.kappa), std::sin(o.kappa), m);
}

// The calibration record of an orientation, matrix computed.
TVelumoMathCameraCalibration Calibration(const TOrientation& o) {
  TVelumoMathCameraCalibration cc{};
  cc.Size = kCameraCalibrationSize;
  cc.FocalDist = o.f;
  cc.Omega = o.omega;
  cc.Fi = o.phi;
  cc.Kappa = o.kappa;
  VelumoCalcCameraMtx(cc);
  return cc;
}

bool Finite(double v) {
  return std::isfinite(v);
}

// The segments of a search, copied out of the caller's records so that one
// evaluation walks a small contiguous array and allocates nothing.
//
// An orientation no camera in front of the plane could have scores +inf,
// so that no phase of a search answers it: segment ends on both sides of
// the plane's vanishing line, every ray to them meeting the plane at less
// than kLeastGrazing (the plane seen edge on, as with omega or phi at a
// quarter turn), or a focal distance of more than kLongestFocal times the
// evidence's span (no lens: the picture would be a parallel projection).
class CSegmentSet {
 public:
  struct TSegment {
    double x0, y0, x1, y1;  // photo coordinates
    double ref;             // reduced reference azimuth
    double weight;
  };

  explicit CSegmentSet(const TVelumoMathRectifCalcParms& parms)
      : count_(parms.CadentiCount), segments_(count_), scaled_(count_) {
    double lx = std::numeric_limits<double>::infinity(), ly = lx, hx = -lx, hy = -lx;
    for (uint32_t i = 0; i < count_; ++i) {
      const TVelumoMathCadente& c = *parms.Cadenti[i];
      segments_[i] = {c.PhotoStart.x, c.PhotoStart.y,          c.PhotoEnd.x,
                      c.PhotoEnd.y,   ReduceAngle(c.RefAngle), c.Weight};
      lx = std::min({lx, c.PhotoStart.x, c.PhotoEnd.x});
      hx = std::max({hx, c.PhotoStart.x, c.PhotoEnd.x});
      ly = std::min({ly, c.PhotoStart.y, c.PhotoEnd.y});
      hy = std::max({hy, c.PhotoStart.y, c.PhotoEnd.y});
    }
    span_ = std::hypot(hx - lx, hy - ly);
  }

  // Divides the photo points by -f, once per focal distance.
  void SetFocal(double f) {
    minusF_ = -f;
    lensLike_ = f <= kLongestFocal * span_;
    for (uint32_t i = 0; i < count_; ++i) {
      const TSegment& s = segments_[i];
      scaled_[i] = {s.x0 / minusF_, s.y0 / minusF_, s.x1 / minusF_, s.y1 / minusF_};
    }
  }

  // Weighted mean squared deviation under the matrix m; +inf for an
  // orientation no camera could have.
  double ErrorSum(const double* m) const {
    if (!Possible(m)) return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (uint32_t i = 0; i < count_; ++i) {
      const TScaled& p = scaled_[i];
      const T_POINT2D a = RectifyScaled(p.u0, p.v0, minusF_, m);
      const T_POINT2D b = RectifyScaled(p.u1, p.v1, minusF_, m);
      const double dev = Deviation(segments_[i].ref, Azimuth(a, b));
      sum += dev * dev * segments_[i].weight;
    }
    return sum / count_;
  }

  // Square roots of the weights times the signed deviations; false (out
  // untouched) for an orientation no camera could have.
  bool Residuals(const double* m, double* out) const {
    if (!Possible(m)) return false;
    for (uint32_t i = 0; i < count_; ++i) {
      const TScaled& p = scaled_[i];
      const T_POINT2D a = RectifyScaled(p.u0, p.v0, minusF_, m);
      const T_POINT2D b = RectifyScaled(p.u1, p.v1, minusF_, m);
      out[i] = std::sqrt(segments_[i].weight) * SignedDeviation(segments_[i].ref, Azimuth(a, b));
    }
    return true;
  }

  // Whether a possible orientation m lies on the edge of the possible
  // ones: its steepest ray meets the plane at less than 22 degrees (two
  // degrees from the least possible), or its focal distance is beyond half
  // the longest one taken.
  bool OnEdge(const double* m) const {
    if (minusF_ < -kEdgeFocal * kLongestFocal * span_) return true;
    auto steep = [&](double u, double v) {
      const double w = u * m[2] + v * m[5] + m[8];
      return w * w >= kEdgeGrazingSine2 * (u * u + v * v + 1.0);
    };
    for (uint32_t i = 0; i < count_; ++i) {
      const TScaled& p = scaled_[i];
      if (steep(p.u0, p.v0) || steep(p.u1, p.v1)) return false;
    }
    return true;
  }

  uint32_t Count() const { return count_; }

 private:
  struct TScaled {
    double u0, v0, u1, v1;
  };

  // Whether a camera in front of the plane could have the matrix m (with
  // the focal distance of SetFocal): every segment end on one side of the
  // plane's vanishing line, the steepest ray to them meeting the plane at
  // kLeastGrazing at least, and a focal distance a lens can have.
  bool Possible(const double* m) const {
    if (!lensLike_ || count_ == 0) return false;
    const double side = scaled_[0].u0 * m[2] + scaled_[0].v0 * m[5] + m[8];
    bool steep = false;
    auto end = [&](double u, double v) {
      const double w = u * m[2] + v * m[5] + m[8];
      steep = steep || w * w >= kLeastGrazingSine2 * (u * u + v * v + 1.0);
      return w * side > 0.0;
    };
    for (uint32_t i = 0; i < count_; ++i) {
      const TScaled& p = scaled_[i];
      if (!(end(p.u0, p.v0) && end(p.u1, p.v1))) return false;
    }
    return steep;
  }

  static constexpr double kLeastGrazingSine2 = 0.116977778440511;  // sin^2 20 degrees
  static constexpr double kLongestFocal = 1000.0;
  static constexpr double kEdgeGrazingSine2 = 0.140330512055612;  // sin^2 22 degrees
  static constexpr double kEdgeFocal = 0.5;

  uint32_t count_;
  std::vector<TSegment> segments_;
  std::vector<TScaled> scaled_;
  double minusF_ = -1.0;
  double span_ = 0.0;
  bool lensLike_ = true;
};

// Record checks shared by both searches: 10 for a short record, fewer than
// 2 segments or a null array or entry.
unsigned CheckRecord(const TVelumoMathRectifCalcParms& parms) {
  if (parms.Size < kRectifCalcParmsSize || parms.CadentiCount < 2 || parms.Cadenti == nullptr)
    return kBadArgument;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    if (parms.Cadenti[i] == nullptr) return kBadArgument;
  }
  return kOk;
}

// A segment that cannot carry a direction: non-finite values, a negative
// weight, or both ends at one point.
bool SegmentsUsable(const TVelumoMathRectifCalcParms& parms) {
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    const TVelumoMathCadente& c = *parms.Cadenti[i];
    if (!Finite(c.PhotoStart.x) || !Finite(c.PhotoStart.y) || !Finite(c.PhotoEnd.x) ||
        !Finite(c.PhotoEnd.y) || !Finite(c.RefAngle) || !Finite(c.Weight) || c.Weight < 0.0)
      return false;
    if (c.PhotoStart.x == c.PhotoEnd.x && c.PhotoStart.y == c.PhotoEnd.y) return false;
  }
  return true;
}

// Writes the rectified ends of every segment under an orientation.
void WriteRectified(TVelumoMathRectifCalcParms& parms, const TOrientation& o) {
  double m[9];
  CameraMatrix(o, m);
  const double minusF = -o.f;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    TVelumoMathCadente& c = *parms.Cadenti[i];
    c.RctfStart = RectifyScaled(c.PhotoStart.x / minusF, c.PhotoStart.y / minusF, minusF, m);
    c.RctfEnd = RectifyScaled(c.PhotoEnd.x / minusF, c.PhotoEnd.y / minusF, minusF, m);
  }
}

bool PositiveFinite(double v) {
  return std::isfinite(v) && v > 0.0;
}

// Search parameters that would make the grid loop endless, refine nothing or
// divide by zero.
bool SearchParametersValid(const TVelumoMathRectifCalcParms& p) {
  if (!PositiveFinite(p.FocalMin) || !Finite(p.FocalMax) || p.FocalMax < p.FocalMin) return false;
  const bool fixedFocal = p.FocalStep == 0.0 && p.FocalMin == p.FocalMax;
  if (!fixedFocal && !PositiveFinite(p.FocalStep)) return false;
  if (!PositiveFinite(p.FocalPrec) || !PositiveFinite(p.AnglePrec) ||
      !PositiveFinite(p.AngleStep) || !PositiveFinite(p.RangeFactor))
    return false;
  if (!Finite(p.StepDivisor) || p.StepDivisor <= 1.0) return false;
  for (double range : {p.OmegaRange, p.FiRange, p.KappaRange}) {
    if (!Finite(range) || range < 0.0) return false;
  }
  return true;
}

// Iterations as given up to 5000, or derived from how many divisions take
// the steps to the precisions, within 100 to 5000.
uint32_t IterationCount(const TVelumoMathRectifCalcParms& p) {
  if (p.Iterations != 0) return std::min<uint32_t>(p.Iterations, 5000);
  const double focal = std::log2(p.FocalStep / p.FocalPrec);  // -inf for a fixed focal distance
  const double angle = std::log2(p.AngleStep / p.AnglePrec);
  const double c = std::ceil(std::max(focal, angle));
  uint32_t n;
  if (!std::isfinite(c)) {
    n = 3000;
  } else if (c < 0.0 || c > 5000.0) {
    n = 5000;  // a negative count stands for a huge one
  } else {
    n = static_cast<uint32_t>(c);
  }
  return std::clamp<uint32_t>(n, 100, 5000);
}

// The next grid value, or +inf to end the axis: after a step of 0, and when
// the step no longer changes the value (it fell below its last bit).
inline double Next(double v, double step) {
  const double n = v + step;
  return n > v ? n : std::numeric_limits<double>::infinity();
}

// One axis of the grid: from lo upwards by step while at most hi; a step of
// 0 gives lo alone.
struct TAxis {
  double lo, hi, step;

  double Points() const {
    if (!(lo <= hi)) return 0.0;
    if (step == 0.0) return 1.0;
    return std::floor((hi - lo) / step) + 1.0;
  }
};

// Points of the grid over the four axes.
double GridPoints(const TAxis& f, const TAxis& phi, const TAxis& omega, const TAxis& kappa) {
  return f.Points() * phi.Points() * omega.Points() * kappa.Points();
}

// A first grid finer than kMaxGridEvaluations allows: the axes with the
// most points are coarsened to one common count, the largest that keeps the
// grid within kCoarseGridEvaluations, so that the pass still spans every
// range and the later ones refine from it.
void CoarsenToCap(TAxis& f, TAxis& phi, TAxis& omega, TAxis& kappa) {
  if (GridPoints(f, phi, omega, kappa) <= kMaxGridEvaluations) return;
  TAxis* const axes[] = {&f, &phi, &omega, &kappa};
  auto fits = [&axes](double most) {
    double product = 1.0;
    for (const TAxis* a : axes) product *= std::min(a->Points(), most);
    return product <= kCoarseGridEvaluations;
  };
  // No axis of a grid within the cap has more points than the cap: an axis
  // counted beyond it (or beyond any number) ends the bisection there.
  double lo = 2.0, hi = 0.0;  // 2 points an axis always fit
  for (const TAxis* a : axes)
    hi = std::max(hi, std::min(a->Points(), kCoarseGridEvaluations + 1.0));
  while (hi - lo > 1.0) {
    const double mid = std::floor((lo + hi) / 2.0);
    (fits(mid) ? lo : hi) = mid;
  }
  // A hair below the even step keeps the upper end on the grid.
  for (TAxis* a : axes)
    if (a->Points() > lo) a->step = (a->hi / (lo - 1.0) - a->lo / (lo - 1.0)) * (1.0 - 1e-12);
}

// The walks of one grid pass are shared among the pass threads in at most
// this many runs.
constexpr size_t kMaxGridRuns = 4096;

// The values of an axis, lo first.
std::vector<double> Values(const TAxis& axis) {
  std::vector<double> out;
  for (double v = axis.lo; v <= axis.hi; v = Next(v, axis.step)) out.push_back(v);
  return out;
}

// The caller's stop probe, asked from any thread of the search; once it
// said stop, it is not asked again.
class CStopFlag {
 public:
  CStopFlag(VelumoSearchStopProbe probe, void* user) : probe_(probe), user_(user) {}
  bool operator()() {
    if (stopped_.load(std::memory_order_relaxed)) return true;
    if (!probe_ || !probe_(user_)) return false;
    stopped_.store(true, std::memory_order_relaxed);
    return true;
  }
  bool Raised() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  VelumoSearchStopProbe probe_;
  void* user_;
  std::atomic<bool> stopped_{false};
};

// Damped Gauss-Newton on (log f, omega, phi, kappa): log f keeps the focal
// distance positive and of the angles' scale.
class CLeastSquaresSearch {
 public:
  explicit CLeastSquaresSearch(const TVelumoMathRectifCalcParms& parms, CStopFlag* stop = nullptr)
      : stop_(stop),
        segments_(parms),
        rows_(parms.CadentiCount),
        r_(parms.CadentiCount + kUsualRows),
        rPlus_(parms.CadentiCount + kUsualRows),
        rMinus_(parms.CadentiCount + kUsualRows),
        jac_(kParams * (parms.CadentiCount + kUsualRows)) {}

  // From o to the nearest minimum; a fixed focal distance stays. 0, or 2
  // for a singular system, a non-finite value or no convergence.
  unsigned Minimize(TOrientation& o, bool fixedFocal);
  double ErrorSum(const TOrientation& o) {
    double m[9];
    CameraMatrix(o, m);
    segments_.SetFocal(o.f);
    return segments_.ErrorSum(m);
  }
  // With a focal distance (positive), Minimize also draws the camera
  // towards that focal distance and towards the plane seen square, weakly
  // beside lines met to their scatter; with 0, on the lines alone.
  void DrawTowardsUsual(double focal) {
    usual_ = focal > 0.0;
    usualLogF_ = usual_ ? std::log(focal) : 0.0;
    rows_ = segments_.Count() + (usual_ ? kUsualRows : 0);
  }
  // Whether a possible orientation lies on the edge of the possible ones.
  bool OnEdge(const TOrientation& o) {
    double m[9];
    CameraMatrix(o, m);
    segments_.SetFocal(o.f);
    return segments_.OnEdge(m);
  }
  // The cost Minimize lowers: the lines' squared residuals, and the pull
  // towards the usual camera when drawn.
  double Cost(const TOrientation& o) {
    const double q[kParams] = {std::log(o.f), o.omega, o.phi, o.kappa};
    return Evaluate(q, r_);
  }

 private:
  static constexpr uint32_t kParams = 4;
  static constexpr uint32_t kUsualRows = 3;
  // Weights of the pull, against a segment's residual in radians: a focal
  // distance e times the usual one weighs as a line 0.57 degrees off, a
  // plane slanted 45 degrees as one 0.29 degrees off; lines drawn by hand
  // scatter by some tenths of a degree.
  static constexpr double kUsualFocalWeight = 0.01;
  static constexpr double kUsualSquareWeight = 0.005;
  static constexpr uint32_t kMaxIterations = 2000;
  static constexpr double kDerivativeStep = 1e-7;
  static constexpr double kTolerance = 1e-12;

  static TOrientation ToOrientation(const double* q) { return {std::exp(q[0]), q[1], q[2], q[3]}; }
  // Residuals at q into out; the sum of their squares, or +inf when not finite.
  double Evaluate(const double* q, std::vector<double>& out);
  void Jacobian(const double* q, bool fixedFocal);

  CStopFlag* stop_;
  CSegmentSet segments_;
  uint32_t rows_;  // residuals: the segments', and the pull's when drawn
  bool usual_ = false;
  double usualLogF_ = 0.0;
  std::vector<double> r_, rPlus_, rMinus_;
  std::vector<double> jac_;  // kParams values per residual
};

double CLeastSquaresSearch::Evaluate(const double* q, std::vector<double>& out) {
  const TOrientation o = ToOrientation(q);
  double m[9];
  CameraMatrix(o, m);
  segments_.SetFocal(o.f);
  if (!segments_.Residuals(m, out.data())) return std::numeric_limits<double>::infinity();
  if (usual_) {
    // m[2], m[5], m[8]: the plane's normal seen from the camera.
    const uint32_t n = segments_.Count();
    out[n] = kUsualFocalWeight * (q[0] - usualLogF_);
    out[n + 1] = kUsualSquareWeight * m[2] / m[8];
    out[n + 2] = kUsualSquareWeight * m[5] / m[8];
  }
  double cost = 0.0;
  for (uint32_t i = 0; i < rows_; ++i) cost += out[i] * out[i];
  return std::isfinite(cost) ? cost : std::numeric_limits<double>::infinity();
}

void CLeastSquaresSearch::Jacobian(const double* q, bool fixedFocal) {
  const uint32_t n = rows_;
  for (uint32_t k = 0; k < kParams; ++k) {
    if (k == 0 && fixedFocal) {
      for (uint32_t i = 0; i < n; ++i) jac_[i * kParams] = 0.0;
      continue;
    }
    double qp[kParams], qm[kParams];
    std::copy(q, q + kParams, qp);
    std::copy(q, q + kParams, qm);
    qp[k] += kDerivativeStep;
    qm[k] -= kDerivativeStep;
    // On the edge of the cameras that can be, one-sided from the current
    // residuals.
    const bool plus = std::isfinite(Evaluate(qp, rPlus_));
    const bool minus = std::isfinite(Evaluate(qm, rMinus_));
    for (uint32_t i = 0; i < n; ++i) {
      double d = 0.0;
      if (plus && minus)
        d = (rPlus_[i] - rMinus_[i]) / (2.0 * kDerivativeStep);
      else if (plus)
        d = (rPlus_[i] - r_[i]) / kDerivativeStep;
      else if (minus)
        d = (r_[i] - rMinus_[i]) / kDerivativeStep;
      jac_[i * kParams + k] = d;
    }
  }
}

unsigned CLeastSquaresSearch::Minimize(TOrientation& o, bool fixedFocal) {
  const uint32_t n = rows_;
  double q[kParams] = {std::log(o.f), o.omega, o.phi, o.kappa};
  double cost = Evaluate(q, r_);
  if (!std::isfinite(cost)) return kNoData;
  double lambda = 1e-3;
  MtxLib::TGenMtx normal(kParams, kParams);
  MtxLib::TColVec gradient(kParams);
  bool converged = false;
  for (uint32_t it = 0; it < kMaxIterations && !converged; ++it) {
    if (stop_ && (*stop_)()) return kStopped;
    Jacobian(q, fixedFocal);
    double jtj[kParams][kParams] = {};
    double jtr[kParams] = {};
    for (uint32_t i = 0; i < n; ++i) {
      const double* row = &jac_[i * kParams];
      for (uint32_t a = 0; a < kParams; ++a) {
        jtr[a] += row[a] * r_[i];
        for (uint32_t b = 0; b < kParams; ++b) jtj[a][b] += row[a] * row[b];
      }
    }
    for (;;) {
      for (uint32_t a = 0; a < kParams; ++a) {
        for (uint32_t b = 0; b < kParams; ++b) normal(a, b) = jtj[a][b];
        // Marquardt's scaling, with a floor so that a parameter the data do
        // not fix stays where it is instead of making the system singular.
        normal(a, a) += lambda * (jtj[a][a] + 1e-12);
        gradient(a, 0) = -jtr[a];
      }
      const std::unique_ptr<MtxLib::TGenMtx> delta = normal.TrySolve(gradient);
      if (!delta) return kNoData;
      double trial[kParams];
      double largest = 0.0;
      for (uint32_t a = 0; a < kParams; ++a) {
        trial[a] = q[a] + (*delta)(a, 0);
        largest = std::max(largest, std::abs((*delta)(a, 0)));
      }
      if (!std::isfinite(largest)) return kNoData;
      const double trialCost = Evaluate(trial, rPlus_);
      if (trialCost <= cost) {
        std::copy(trial, trial + kParams, q);
        std::swap(r_, rPlus_);
        // Converged when the step or the gain has fallen to rounding.
        converged = largest < kTolerance || cost - trialCost <= 1e-14 * cost;
        cost = trialCost;
        lambda = std::max(lambda * 0.1, 1e-12);
        break;
      }
      lambda *= 10.0;
      // No step downhill at any damping: a minimum to the last bit.
      if (lambda > 1e16 || largest < kTolerance) {
        converged = true;
        break;
      }
    }
  }
  if (!converged) return kNoData;
  const double f0 = o.f;
  o = ToOrientation(q);
  if (fixedFocal) o.f = f0;  // exp(log f) may miss f by a bit
  return kOk;
}

class CGridSearch {
 public:
  CGridSearch(TVelumoMathRectifCalcParms& parms, VelumoSearchStopProbe stop, void* user,
              double click, const double* endPrecision)
      : parms_(parms),
        stop_(stop, user),
        segments_(parms),
        polish_(parms, &stop_),
        click_(click),
        endPrecision_(endPrecision),
        meanClick_(MeanClick()) {}

  unsigned Run();
  // Whether the answer is the usual camera drawn from segments that do not
  // fix one.
  bool DrawnToUsual() const { return drawnToUsual_; }
  // Whether the segments leave the answer's ratio of height to width open,
  // and how far clicks move it.
  bool ProportionOpen() const { return proportionOpen_; }
  double ProportionSpread() const { return spread_.ratio; }
  double AxesSpread() const { return spread_.axes; }
  bool AxesOpen() const { return axesOpen_; }
  const TLinesAgreement& Agreement() const { return agreement_; }

 private:
  // Takes the converged grid answer to the bottom of the lowest valley;
  // false when no camera fits.
  bool Polish();
  // The camera nearest the usual one (the focal distance in the middle of
  // the range, the plane seen square) among those that meet the lines
  // about as well, from the starts and level and tilted ones: for lines
  // whose best fit lies on the edge of the possible cameras.
  // o is the answer on the edge on entry and the usual camera on a true
  // return. Without the level and tilted starts, from o and the guesses
  // alone.
  bool Usual(const std::vector<TOrientation>& guesses, TOrientation& o, bool tilted = true);
  // Whether the lines fix the camera o only loosely: the usual camera
  // drawn from it (along the valley the lines leave) meets them within a
  // click of o's fit (root mean square of the least moves of the segments'
  // ends) while lying far from it: its ratio of height to width off by
  // more than kGuessedProportionSpread, its focal distance off by more than a
  // factor exp(kFarFocal) or the plane's normal turned by more than
  // kFarNormal. o becomes that camera on a true return.
  bool LooselyFixed(TOrientation& o);
  // The usual camera o drawn along a valley of cameras that meet the lines
  // alike is taken to its bottom with its focal distance held, so that
  // lengths along both directions fix its ratio exactly; it stays where
  // that turns the plane by more than a degree or ends on the edge.
  void MeetLines(TOrientation& o);
  // Whether the camera o, taken in place of the lines' own camera own,
  // meets the lines within a click of it.
  bool MeetsAsWell(const TOrientation& o, const TOrientation& own) const;
  // The standard deviations of the shape under o that the clicks give
  // (VelumoShapeSpread).
  TShapeSpread Deviation(const TOrientation& o, bool fixedFocal) const;
  // The root mean square of the ends' precisions, weighted as the lines.
  double MeanClick() const;
  // One pass over the grid; false when it is too large.
  bool Iterate(double& best);
  // The angle axes of the next pass about the solution: at least RangeFactor
  // steps either side, wider by half the last move as far as the pass stays
  // within kCoarseGridEvaluations.
  void Narrow(const TOrientation& solution, double dp, double dw, double dk);

  TVelumoMathRectifCalcParms& parms_;
  CStopFlag stop_;
  CSegmentSet segments_;
  TAxis f_{}, omega_{}, phi_{}, kappa_{};
  TOrientation last_{};
  bool evaluated_ = false;
  bool singlePoint_ = false;  // the last pass evaluated one combination
  bool drawnToUsual_ = false;
  bool proportionOpen_ = false;
  bool axesOpen_ = false;
  TShapeSpread spread_;
  TLinesAgreement agreement_;
  CLeastSquaresSearch polish_;
  double click_;                // photo units
  const double* endPrecision_;  // two a segment, or null
  double meanClick_;
};

bool CGridSearch::Iterate(double& best) {
  if (GridPoints(f_, phi_, omega_, kappa_) > kMaxGridEvaluations) return false;
  const std::vector<double> fs = Values(f_), phis = Values(phi_), omegas = Values(omega_),
                            kappas = Values(kappa_);
  const size_t P = phis.size(), W = omegas.size(), K = kappas.size();
  const size_t count = fs.size() * P * W * K;
  singlePoint_ = count == 1;
  evaluated_ = true;
  if (count == 0) return true;
  last_ = {fs.back(), omegas.back(), phis.back(), kappas.back()};
  std::vector<CSegmentSet> sets(fs.size(), segments_);
  for (size_t i = 0; i < fs.size(); ++i) sets[i].SetFocal(fs[i]);
  // The walk's points in order (kappa fastest, then omega, phi and f) cut
  // into runs, each giving the first of its lowest sums; taking the runs'
  // answers in order with the same test gives the answer of one walk.
  const size_t run = std::max(K, (count + kMaxGridRuns - 1) / kMaxGridRuns);
  struct TRunBest {
    double err = std::numeric_limits<double>::infinity();
    size_t point = 0;
  };
  std::vector<TRunBest> runs((count + run - 1) / run);
  auto walk = [&](uint32_t r) {
    TRunBest found;
    size_t angles = SIZE_MAX;  // the (phi, omega) of cw .. sp
    double cw = 0, sw = 0, cp = 0, sp = 0, m[9];
    for (size_t i = r * run, end = std::min(count, i + run); i < end; ++i) {
      if (i / K != angles) {
        if (stop_()) break;
        angles = i / K;
        const double omega = omegas[angles % W], phi = phis[angles / W % P];
        cw = std::cos(omega), sw = std::sin(omega), cp = std::cos(phi), sp = std::sin(phi);
      }
      const double kappa = kappas[i % K];
      CameraMatrix(cw, sw, cp, sp, std::cos(kappa), std::sin(kappa), m);
      const double err = sets[i / K / W / P].ErrorSum(m);
      // A non-finite sum (an end on the vanishing line) never wins.
      if (err < found.err) found = {err, i};
    }
    runs[r] = found;
  };
  RunTiles(static_cast<uint32_t>(runs.size()), walk);
  TVelumoMathCameraCalibration& cc = parms_.CC;
  for (const TRunBest& r : runs) {
    if (!(r.err < best)) continue;
    best = r.err;
    cc.FocalDist = fs[r.point / K / W / P];
    cc.Omega = omegas[r.point / K % W];
    cc.Fi = phis[r.point / K / W % P];
    cc.Kappa = kappas[r.point % K];
  }
  return true;
}

void CGridSearch::Narrow(const TOrientation& solution, double dp, double dw, double dk) {
  const TVelumoMathRectifCalcParms& p = parms_;
  const TAxis phi = phi_, omega = omega_, kappa = kappa_;
  auto place = [&](double widest) {
    auto axis = [&](const TAxis& last, double at, double delta) {
      const double half = std::max(std::min(delta * 0.5, widest), p.RangeFactor * last.step);
      return TAxis{at - half, at + half, last.step / p.StepDivisor};
    };
    phi_ = axis(phi, solution.phi, dp);
    omega_ = axis(omega, solution.omega, dw);
    kappa_ = axis(kappa, solution.kappa, dk);
    return GridPoints(f_, phi_, omega_, kappa_) <= kCoarseGridEvaluations;
  };
  double hi = std::max({dp, dw, dk}) * 0.5;
  if (place(hi)) return;
  // The least windows alone beyond the budget: they stay (Iterate refuses
  // them beyond the cap).
  if (!place(0.0)) return;
  double lo = 0.0;
  for (int i = 0; i < 60 && lo < hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (place(mid) ? lo : hi) = mid;
  }
  place(lo);
}

unsigned CGridSearch::Run() {
  TVelumoMathRectifCalcParms& p = parms_;
  TVelumoMathCameraCalibration& cc = p.CC;
  const uint32_t n = IterationCount(p);
  TOrientation prev{p.FocalMin, 0.0, 0.0, 0.0};
  f_ = {p.FocalMin, p.FocalMax, p.FocalStep};
  // A window beyond a half turn holds every angle already.
  const double omegaRange = std::min(p.OmegaRange, kPi), fiRange = std::min(p.FiRange, kPi),
               kappaRange = std::min(p.KappaRange, kPi);
  omega_ = {-omegaRange, omegaRange, p.AngleStep};
  phi_ = {-fiRange, fiRange, p.AngleStep};
  kappa_ = {-kappaRange, kappaRange, p.AngleStep};
  CoarsenToCap(f_, phi_, omega_, kappa_);
  double best = kPi;
  bool converged = false;
  unsigned code = kOk;
  for (uint32_t r = 0; r < n; ++r) {
    cc.FocalDist = prev.f;
    cc.Omega = prev.omega;
    cc.Fi = prev.phi;
    cc.Kappa = prev.kappa;
    best *= 1.2;
    if (stop_()) return kStopped;
    if (!Iterate(best)) {
      code = kBadArgument;
      break;
    }
    if (stop_.Raised()) return kStopped;
    const double df = std::abs(cc.FocalDist - prev.f);
    const double dw = std::abs(cc.Omega - prev.omega);
    const double dp = std::abs(cc.Fi - prev.phi);
    const double dk = std::abs(cc.Kappa - prev.kappa);
    prev = {cc.FocalDist, cc.Omega, cc.Fi, cc.Kappa};
    const double ap = p.AnglePrec;
    if (r > 4 && df <= p.FocalPrec && dp <= ap && dw <= ap && dk <= ap && omega_.step <= ap * 0.5 &&
        phi_.step <= ap * 0.5 && kappa_.step <= ap * 0.5 && f_.step <= p.FocalPrec * 0.5) {
      converged = true;
      break;
    }
    // Steps below the last bit of the values with nothing moving: no later
    // iteration can differ, so the precision asked for is out of reach.
    if (singlePoint_ && df == 0.0 && dw == 0.0 && dp == 0.0 && dk == 0.0) break;
    const double half = p.RangeFactor * f_.step;
    f_ = {std::max(p.FocalMin, prev.f - half), std::min(p.FocalMax, prev.f + half),
          f_.step / p.StepDivisor};
    Narrow(prev, dp, dw, dk);
  }
  if (evaluated_) WriteRectified(p, last_);
  if (code != kOk) return code;
  if (!converged) return kNoData;
  const bool found = Polish();
  if (stop_.Raised()) return kStopped;
  if (!found) return kNoData;
  return VelumoCalcCameraMtx(cc);
}

// The grid narrows by a fixed factor per iteration and can settle on the
// wall of a long valley where focal distance and tilt trade against each
// other, short of the minimum, or in the wrong valley altogether. Least
// squares run from the grid's answer and from the cameras the segments give
// in closed form, so that the answer does not hang on where the grid fell;
// the lowest error of those within the focal range wins. A minimum beyond
// the range is held at the range's nearer end, and taken as it is only when
// it halves, by more than rounding, the error of every answer within the
// range (the range then cut off the camera). Orientations no camera could
// have score +inf and are never taken. An answer on the edge of the
// possible ones means the segments do not fix the camera (lines that admit
// no exact camera, met ever better as the plane turns edge on): the usual
// camera that meets them about as well is taken instead, as it is for lines
// that fix the answer only loosely. False when nothing was found.
bool CGridSearch::Polish() {
  TVelumoMathRectifCalcParms& p = parms_;
  TVelumoMathCameraCalibration& cc = p.CC;
  const bool fixedFocal = p.FocalStep == 0.0;
  auto inRange = [&](double f) { return f >= p.FocalMin && f <= p.FocalMax; };
  struct TBest {
    TOrientation o{};
    double error = std::numeric_limits<double>::infinity();
  };
  TBest inside, beyond;
  auto consider = [&](const TOrientation& o) {
    const double error = polish_.ErrorSum(o);
    TBest& best = inRange(o.f) ? inside : beyond;
    if (error < best.error) best = {o, error};
  };
  const TOrientation grid{cc.FocalDist, cc.Omega, cc.Fi, cc.Kappa};
  consider(grid);
  std::vector<TOrientation> starts{grid};
  for (const TOrientationGuess& g : VelumoOrientationGuesses(p))
    starts.push_back({fixedFocal ? p.FocalMin : g.focalDist, g.omega, g.phi, g.kappa});
  for (const TOrientation& start : starts) {
    TOrientation o = start;
    if (polish_.Minimize(o, fixedFocal) == kOk) consider(o);
    if (stop_.Raised()) return false;
    if (fixedFocal || inRange(o.f)) continue;
    TOrientation held = start;
    held.f = std::clamp(o.f, p.FocalMin, p.FocalMax);
    if (polish_.Minimize(held, true) == kOk) consider(held);
    if (stop_.Raised()) return false;
  }
  constexpr double kRoundingError = 1e-20;  // mean squared radians
  const TBest& answer = beyond.error < 0.5 * inside.error - kRoundingError ? beyond : inside;
  if (!std::isfinite(answer.error)) return false;
  TOrientation o = answer.o, own = o;
  drawnToUsual_ = polish_.OnEdge(o) && Usual(starts, o);
  // Lines met best on the edge fix no camera: the one taken is a choice,
  // whatever its spread says.
  bool fixesNone = drawnToUsual_;
  if (stop_.Raised()) return false;
  if (drawnToUsual_) {
    // From the usual camera the lines alone may settle on one they fix
    // after all, away from the edge.
    TOrientation plain = o;
    if (polish_.Minimize(plain, fixedFocal) == kOk && inRange(plain.f) && !polish_.OnEdge(plain) &&
        polish_.ErrorSum(plain) < polish_.ErrorSum(o)) {
      o = own = plain;
      drawnToUsual_ = fixesNone = false;
    }
    if (stop_.Raised()) return false;
  }
  // A camera the lines fix, on its own or found from the usual one, may
  // leave the ratio of height to width to the clicks, or be fixed only
  // loosely: the usual camera is taken where it meets them as well.
  if (!drawnToUsual_) {
    if (Deviation(o, fixedFocal).ratio > kGuessedProportionSpread) {
      // Along the valley the lines leave, then held there at the usual
      // focal distance; the lines' own camera stays unless it meets them
      // within a click of it.
      TOrientation usual = o;
      if (Usual({}, usual, false)) {
        MeetLines(usual);
        if (MeetsAsWell(usual, o)) {
          o = usual;
          drawnToUsual_ = true;
        }
      }
    } else
      drawnToUsual_ = LooselyFixed(o);
    if (stop_.Raised()) return false;
  }
  // Lines that disagree beyond their clicks, judged under the camera they
  // call for, spread the shape by what they show.
  agreement_ = VelumoLinesAgreement(parms_, Calibration(own), endPrecision_, click_, fixedFocal);
  const TShapeSpread deviation = Deviation(o, fixedFocal);
  const double spread = kSpreadDeviations * agreement_.widening;
  spread_ = {spread * deviation.ratio, spread * deviation.axes};
  proportionOpen_ = (fixesNone && !fixedFocal) || !(spread_.ratio <= kOpenProportionSpread);
  axesOpen_ = !(spread_.axes <= kOpenAxesSpread);
  cc.FocalDist = o.f;
  cc.Omega = o.omega;
  cc.Fi = o.phi;
  cc.Kappa = o.kappa;
  return true;
}

bool CGridSearch::Usual(const std::vector<TOrientation>& guesses, TOrientation& o, bool tilted) {
  const TVelumoMathRectifCalcParms& p = parms_;
  const bool fixedFocal = p.FocalStep == 0.0;
  const double focal = fixedFocal ? p.FocalMin : std::sqrt(p.FocalMin * p.FocalMax);
  std::vector<TOrientation> starts{o};
  for (double omega : kStartTilts)
    for (double phi : kStartTilts)
      if (tilted) starts.push_back({focal, omega, phi, 0.0});
  starts.insert(starts.end(), guesses.begin(), guesses.end());
  polish_.DrawTowardsUsual(focal);
  double bestCost = std::numeric_limits<double>::infinity();
  for (TOrientation start : starts) {
    if (stop_.Raised()) break;
    if (fixedFocal) start.f = focal;
    if (polish_.Minimize(start, fixedFocal) != kOk) continue;
    if (start.f < p.FocalMin || start.f > p.FocalMax) {
      start.f = std::clamp(start.f, p.FocalMin, p.FocalMax);
      if (polish_.Minimize(start, true) != kOk) continue;
    }
    const double cost = polish_.Cost(start);
    if (cost < bestCost) {
      bestCost = cost;
      // The steps may have wandered by whole turns.
      o = {start.f, std::remainder(start.omega, kTwoPi), std::remainder(start.phi, kTwoPi),
           std::remainder(start.kappa, kTwoPi)};
    }
  }
  polish_.DrawTowardsUsual(0.0);
  return std::isfinite(bestCost);
}

bool CGridSearch::LooselyFixed(TOrientation& o) {
  // Two lines of one direction drawn nearly on one line, or nearly parallel
  // where the camera would have them meet, place their vanishing point
  // anywhere along them: a tenth of a degree moves the camera by tens of
  // degrees.
  constexpr double kFarFocal = 0.2;
  constexpr double kFarNormal = 5.0 * kPi / 180;
  TOrientation usual = o;
  if (!Usual({}, usual, false)) return false;
  const TVelumoMathCameraCalibration at = Calibration(o), drawn = Calibration(usual);
  if (!MeetsAsWell(usual, o)) return false;
  double m[9], mu[9];
  CameraMatrix(o, m);
  CameraMatrix(usual, mu);
  // m[2], m[5], m[8]: the plane's normal seen from the camera.
  const double cosine = std::abs(m[2] * mu[2] + m[5] * mu[5] + m[8] * mu[8]);
  if (std::abs(std::log(usual.f / o.f)) <= kFarFocal && cosine >= std::cos(kFarNormal) &&
      std::abs(VelumoProportionShift(parms_, at, drawn)) <= kGuessedProportionSpread)
    return false;
  o = usual;
  return true;
}

void CGridSearch::MeetLines(TOrientation& o) {
  constexpr double kLeastNormalCosine = 0.99984769515639127;  // cos 1 degree
  TOrientation met = o;
  if (polish_.Minimize(met, true) != kOk || polish_.OnEdge(met) ||
      !(polish_.ErrorSum(met) < polish_.ErrorSum(o)))
    return;
  double m[9], mm[9];
  CameraMatrix(o, m);
  CameraMatrix(met, mm);
  if (std::abs(m[2] * mm[2] + m[5] * mm[5] + m[8] * mm[8]) < kLeastNormalCosine) return;
  o = {met.f, std::remainder(met.omega, kTwoPi), std::remainder(met.phi, kTwoPi),
       std::remainder(met.kappa, kTwoPi)};
}

bool CGridSearch::MeetsAsWell(const TOrientation& o, const TOrientation& own) const {
  return VelumoSegmentMisfit(parms_, Calibration(o)) <=
         VelumoSegmentMisfit(parms_, Calibration(own)) + meanClick_;
}

TShapeSpread CGridSearch::Deviation(const TOrientation& o, bool fixedFocal) const {
  return VelumoShapeSpread(parms_, Calibration(o), endPrecision_, click_, fixedFocal);
}

double CGridSearch::MeanClick() const {
  if (!endPrecision_) return click_;
  double sum = 0.0, weights = 0.0;
  for (uint32_t i = 0; i < parms_.CadentiCount; ++i) {
    const double w = parms_.Cadenti[i]->Weight;
    if (!(w > 0.0)) continue;
    for (int end = 0; end < 2; ++end) {
      const double p = KnownPrecision(endPrecision_[2 * i + end]);
      const double c = p > 0.0 ? p : click_;
      sum += w * c * c / 2.0;
    }
    weights += w;
  }
  return weights > 0.0 ? std::sqrt(sum / weights) : click_;
}

// A 3000th of the span of the segments' ends.
double DefaultClick(const TVelumoMathRectifCalcParms& parms) {
  double lx = std::numeric_limits<double>::infinity(), ly = lx, hx = -lx, hy = -lx;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    const TVelumoMathCadente& c = *parms.Cadenti[i];
    lx = std::min({lx, c.PhotoStart.x, c.PhotoEnd.x});
    hx = std::max({hx, c.PhotoStart.x, c.PhotoEnd.x});
    ly = std::min({ly, c.PhotoStart.y, c.PhotoEnd.y});
    hy = std::max({hy, c.PhotoStart.y, c.PhotoEnd.y});
  }
  return std::hypot(hx - lx, hy - ly) / 3000.0;
}

}  // namespace

unsigned VelumoCalcCadentiErrorSum(TVelumoMathRectifCalcParms& parms,
                                   const TVelumoMathCameraCalibration& cc, double* err) {
  if (parms.Size < kRectifCalcParmsSize || cc.Size < kCameraCalibrationSize ||
      parms.CadentiCount < kMinErrorSegments || parms.Cadenti == nullptr || err == nullptr)
    return kBadArgument;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    if (parms.Cadenti[i] == nullptr) return kBadArgument;
  }
  const double minusF = -cc.FocalDist;
  double m[9];  // the record is packed: its matrix may sit off alignment
  std::memcpy(m, cc.Mtx, sizeof m);
  double sum = 0.0;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    TVelumoMathCadente& c = *parms.Cadenti[i];
    c.RctfStart = RectifyScaled(c.PhotoStart.x / minusF, c.PhotoStart.y / minusF, minusF, m);
    c.RctfEnd = RectifyScaled(c.PhotoEnd.x / minusF, c.PhotoEnd.y / minusF, minusF, m);
    const double dev = Deviation(ReduceAngle(c.RefAngle), Azimuth(c.RctfStart, c.RctfEnd));
    sum += dev * dev * c.Weight;
  }
  const double mean = sum / parms.CadentiCount;
  if (!std::isfinite(mean)) return kNoData;
  *err = mean;
  return kOk;
}

unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms) {
  return VelumoCalcOmFiKaFromCadentiOld(parms, nullptr, nullptr);
}

unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms,
                                        VelumoSearchStopProbe stop, void* user) {
  return VelumoCalcOmFiKaFromCadentiOld(parms, stop, user,
                                        static_cast<TVelumoSearchVerdict*>(nullptr));
}

unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms,
                                        VelumoSearchStopProbe stop, void* user,
                                        bool* drawnToUsual) {
  TVelumoSearchVerdict verdict;
  const unsigned code = VelumoCalcOmFiKaFromCadentiOld(parms, stop, user, &verdict);
  if (code == kOk && drawnToUsual) *drawnToUsual = verdict.drawnToUsual;
  return code;
}

unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms,
                                        VelumoSearchStopProbe stop, void* user,
                                        TVelumoSearchVerdict* verdict) {
  if (const unsigned code = CheckRecord(parms); code != kOk) return code;
  parms.CC.MtxValid = 0;
  if (!SearchParametersValid(parms)) return kBadArgument;
  // The error sum needs four segments.
  if (parms.CadentiCount < kMinErrorSegments || parms.CC.Size < kCameraCalibrationSize)
    return kBadArgument;
  if (!SegmentsUsable(parms)) return kNoData;
  const double click =
      verdict && KnownPrecision(verdict->click) > 0.0 ? verdict->click : DefaultClick(parms);
  CGridSearch search(parms, stop, user, click, verdict ? verdict->endPrecision : nullptr);
  const unsigned code = search.Run();
  if (code == kOk && verdict) {
    verdict->drawnToUsual = search.DrawnToUsual();
    verdict->proportionOpen = search.ProportionOpen();
    verdict->proportionSpread = search.ProportionSpread();
    verdict->axesSpread = search.AxesSpread();
    verdict->axesOpen = search.AxesOpen();
    verdict->linesDisagree = search.Agreement().disagree;
    verdict->disagreeingLine = search.Agreement().alone;
  }
  return code;
}

unsigned VelumoCalcOmFiKaFromCadentiNew(TVelumoMathRectifCalcParms& parms) {
  if (const unsigned code = CheckRecord(parms); code != kOk) return code;
  parms.CC.MtxValid = 0;
  if (parms.CC.Size < kCameraCalibrationSize) return kBadArgument;
  // Four unknowns need four segments.
  if (parms.CadentiCount < kMinErrorSegments || !SegmentsUsable(parms)) return kNoData;
  // From level and from tilted starts: from level alone a steep camera can
  // slide off towards an endless focal distance, where the picture is nearly
  // affine. The lowest minimum wins.
  CLeastSquaresSearch search(parms);
  TOrientation o{};
  double best = std::numeric_limits<double>::infinity();
  unsigned code = kNoData;
  for (double omega : kStartTilts) {
    for (double phi : kStartTilts) {
      TOrientation start{0.05, omega, phi, 0.0};
      code = search.Minimize(start, false);
      if (code != kOk) continue;
      const double err = search.ErrorSum(start);
      if (err < best) {
        best = err;
        o = start;
      }
    }
  }
  if (!std::isfinite(best)) return code;
  WriteRectified(parms, o);
  const TVelumoMathCameraCalibration local = Calibration(o);
  if (!local.MtxValid) return kNoData;  // angles that give no matrix
  return VelumoCopyCC(local, parms.CC);
}

}  // namespace VelumoLib
