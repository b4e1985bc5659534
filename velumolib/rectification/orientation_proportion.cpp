#include "velumolib/rectification/orientation_proportion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_lens.h"

namespace VelumoLib {
namespace {

using Kartex::T_POINT2D;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kParams = 4;  // log f, omega, phi, kappa
using TParams = std::array<double, kParams>;

bool Usable(const TVelumoMathRectifCalcParms& parms) {
  if (parms.Size < kRectifCalcParmsSize || parms.CadentiCount < 4 || parms.Cadenti == nullptr)
    return false;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i)
    if (parms.Cadenti[i] == nullptr) return false;
  return true;
}

TParams ParamsOf(const TVelumoMathCameraCalibration& cc) {
  return {std::log(cc.FocalDist), cc.Omega, cc.Fi, cc.Kappa};
}

TVelumoMathCameraCalibration CameraOf(const TParams& q) {
  TVelumoMathCameraCalibration cc{};
  cc.Size = kCameraCalibrationSize;
  cc.FocalDist = std::exp(q[0]);
  cc.Omega = q[1];
  cc.Fi = q[2];
  cc.Kappa = q[3];
  VelumoCalcCameraMtx(cc);
  return cc;
}

T_POINT2D Rectified(const TVelumoMathCameraCalibration& cc, T_POINT2D photo) {
  T_POINT2D r{};
  VelumoPhoto2Rectified(photo, r, cc);
  return r;
}

// Signed deviation of the rectified segment a-b from its reference azimuth,
// undirected, in (-pi / 2, pi / 2].
double Deviation(const TVelumoMathCameraCalibration& cc, T_POINT2D a, T_POINT2D b, double ref) {
  const T_POINT2D ra = Rectified(cc, a), rb = Rectified(cc, b);
  return std::remainder(std::atan2(rb.x - ra.x, rb.y - ra.y) - ref, std::numbers::pi);
}

// How a segment's deviation moves with its four end coordinates.
std::array<double, 4> EndGradient(const TVelumoMathCameraCalibration& cc,
                                  const TVelumoMathCadente& c, double step) {
  std::array<double, 4> g{};
  for (int k = 0; k < 4; ++k) {
    T_POINT2D plus[2] = {c.PhotoStart, c.PhotoEnd}, minus[2] = {c.PhotoStart, c.PhotoEnd};
    double& p = k % 2 == 0 ? plus[k / 2].x : plus[k / 2].y;
    double& m = k % 2 == 0 ? minus[k / 2].x : minus[k / 2].y;
    p += step;
    m -= step;
    g[k] = (Deviation(cc, plus[0], plus[1], c.RefAngle) -
            Deviation(cc, minus[0], minus[1], c.RefAngle)) /
           (2.0 * step);
  }
  return g;
}

double Norm2(const std::array<double, 4>& g) {
  return g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3];
}

// The photo points the shape is measured between: the middle of the ends
// of the segments that carry weight, and a step along x and one along y of
// cc's plane from it, a thousandth of those ends' span there.
struct TRatioPoints {
  T_POINT2D middle, alongX, alongY;
  bool valid = false;
};

bool Counts(const TVelumoMathCadente& c, bool anyWeighs) {
  return !anyWeighs || c.Weight > 0.0;
}

bool AnyWeighs(const TVelumoMathRectifCalcParms& parms) {
  for (uint32_t i = 0; i < parms.CadentiCount; ++i)
    if (parms.Cadenti[i]->Weight > 0.0) return true;
  return false;
}

TRatioPoints RatioPoints(const TVelumoMathRectifCalcParms& parms,
                         const TVelumoMathCameraCalibration& cc) {
  TRatioPoints out;
  const bool anyWeighs = AnyWeighs(parms);
  uint32_t n = 0;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) n += Counts(*parms.Cadenti[i], anyWeighs);
  T_POINT2D mid{0.0, 0.0};
  double lx = kInf, ly = kInf, hx = -kInf, hy = -kInf;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    const TVelumoMathCadente& c = *parms.Cadenti[i];
    if (!Counts(c, anyWeighs)) continue;
    mid.x += (c.PhotoStart.x + c.PhotoEnd.x) / (2.0 * n);
    mid.y += (c.PhotoStart.y + c.PhotoEnd.y) / (2.0 * n);
    for (const T_POINT2D p : {c.PhotoStart, c.PhotoEnd}) {
      const T_POINT2D r = Rectified(cc, p);
      lx = std::min(lx, r.x);
      hx = std::max(hx, r.x);
      ly = std::min(ly, r.y);
      hy = std::max(hy, r.y);
    }
  }
  const double step = 1e-3 * std::hypot(hx - lx, hy - ly);
  const T_POINT2D r = Rectified(cc, mid);
  T_POINT2D x{}, y{};
  VelumoRectified2Photo({r.x + step, r.y}, x, cc);
  VelumoRectified2Photo({r.x, r.y + step}, y, cc);
  out = {mid, x, y, std::isfinite(step) && step > 0.0 && std::isfinite(x.x + x.y + y.x + y.y)};
  return out;
}

// Log of the ratio of height to width between the points under cc.
double LogRatio(const TRatioPoints& p, const TVelumoMathCameraCalibration& cc) {
  const T_POINT2D m = Rectified(cc, p.middle), x = Rectified(cc, p.alongX),
                  y = Rectified(cc, p.alongY);
  return std::log(std::hypot(y.x - m.x, y.y - m.y) / std::hypot(x.x - m.x, x.y - m.y));
}

// The angle between the plane's axes under cc, less a quarter turn, between
// the points.
double AxesSkew(const TRatioPoints& p, const TVelumoMathCameraCalibration& cc) {
  const T_POINT2D m = Rectified(cc, p.middle), x = Rectified(cc, p.alongX),
                  y = Rectified(cc, p.alongY);
  const double ax = x.x - m.x, ay = x.y - m.y, bx = y.x - m.x, by = y.y - m.y;
  return std::atan2(ax * by - ay * bx, ax * bx + ay * by) - std::numbers::pi / 2;
}

// Eigenvalues and vectors of a small symmetric matrix, by Jacobi's
// rotations: a's diagonal ends as the values, v's columns as the vectors.
void SymmetricEigen(std::vector<std::vector<double>>& a, std::vector<std::vector<double>>& v) {
  const size_t n = a.size();
  v.assign(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, diag = 0.0;
    for (size_t i = 0; i < n; ++i) {
      diag += a[i][i] * a[i][i];
      for (size_t j = i + 1; j < n; ++j) off += a[i][j] * a[i][j];
    }
    if (off <= 1e-32 * diag) return;
    for (size_t p = 0; p < n; ++p) {
      for (size_t q = p + 1; q < n; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::hypot(theta, 1.0));
        const double c = 1.0 / std::hypot(t, 1.0), s = t * c;
        for (size_t k = 0; k < n; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (size_t k = 0; k < n; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (size_t k = 0; k < n; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

// The segments' deviations about a camera, as the least squares see them:
// each weighted deviation, its slopes in the camera's free parameters and
// its variance from the clicks; and the shape's slopes in them.
struct TLinearLines {
  size_t m = 0;
  std::vector<std::vector<double>> jac;  // segments x free parameters
  std::vector<double> residual, scatter, ratio, skew;
  // The normal matrix's eigenvalues (its diagonal) and vectors.
  std::vector<std::vector<double>> values, vectors;
  double largest = 0.0;
  bool open = false;  // a value not finite: every shape open
};

// False for a bad record, fewer than 4 segments or no precision.
bool LinearLines(const TVelumoMathRectifCalcParms& parms, const TVelumoMathCameraCalibration& cc,
                 const double* endPrecision, double click, bool fixedFocal, TLinearLines& out) {
  if (!Usable(parms) || !(cc.FocalDist > 0.0)) return false;
  const uint32_t n = parms.CadentiCount;
  auto precision = [&](uint32_t i, int end) {
    const double p = KnownPrecision(endPrecision ? endPrecision[2 * i + end] : 0.0);
    return p > 0.0 ? p : KnownPrecision(click);
  };
  bool anyPrecision = false;
  for (uint32_t i = 0; i < n; ++i)
    anyPrecision = anyPrecision || precision(i, 0) > 0.0 || precision(i, 1) > 0.0;
  if (!anyPrecision) return false;
  const TParams q0 = ParamsOf(cc);
  const TVelumoMathCameraCalibration camera = CameraOf(q0);
  const TRatioPoints points = RatioPoints(parms, camera);
  if (!points.valid) {
    out.open = true;
    return true;
  }
  std::vector<uint32_t> free;
  for (uint32_t k = fixedFocal ? 1 : 0; k < kParams; ++k) free.push_back(k);
  const size_t m = out.m = free.size();
  constexpr double kStep = 1e-6;
  out.jac.assign(n, std::vector<double>(m, 0.0));
  out.ratio.assign(m, 0.0);
  out.skew.assign(m, 0.0);
  out.scatter.assign(n, 0.0);
  out.residual.assign(n, 0.0);
  for (size_t j = 0; j < m; ++j) {
    TParams plus = q0, minus = q0;
    plus[free[j]] += kStep;
    minus[free[j]] -= kStep;
    const TVelumoMathCameraCalibration cp = CameraOf(plus), cm = CameraOf(minus);
    out.ratio[j] = (LogRatio(points, cp) - LogRatio(points, cm)) / (2.0 * kStep);
    out.skew[j] =
        std::remainder(AxesSkew(points, cp) - AxesSkew(points, cm), 2.0 * std::numbers::pi) /
        (2.0 * kStep);
    for (uint32_t i = 0; i < n; ++i) {
      const TVelumoMathCadente& c = *parms.Cadenti[i];
      out.jac[i][j] = std::sqrt(c.Weight) *
                      (Deviation(cp, c.PhotoStart, c.PhotoEnd, c.RefAngle) -
                       Deviation(cm, c.PhotoStart, c.PhotoEnd, c.RefAngle)) /
                      (2.0 * kStep);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const TVelumoMathCadente& c = *parms.Cadenti[i];
    const double ps = precision(i, 0), pe = precision(i, 1);
    const double least = std::max(std::min(ps, pe), 1e-3 * std::max(ps, pe));
    const std::array<double, 4> g = EndGradient(camera, c, 1e-3 * least);
    out.scatter[i] =
        c.Weight * ((g[0] * g[0] + g[1] * g[1]) * ps * ps + (g[2] * g[2] + g[3] * g[3]) * pe * pe);
    out.residual[i] = c.Weight > 0.0 ? std::sqrt(c.Weight) *
                                           Deviation(camera, c.PhotoStart, c.PhotoEnd, c.RefAngle)
                                     : 0.0;
  }
  out.values.assign(m, std::vector<double>(m, 0.0));
  for (uint32_t i = 0; i < n; ++i)
    for (size_t a = 0; a < m; ++a)
      for (size_t b = 0; b < m; ++b) out.values[a][b] += out.jac[i][a] * out.jac[i][b];
  for (const auto& row : out.values)
    for (double v : row)
      if (!std::isfinite(v)) {
        out.open = true;
        return true;
      }
  SymmetricEigen(out.values, out.vectors);
  for (size_t k = 0; k < m; ++k) out.largest = std::max(out.largest, std::abs(out.values[k][k]));
  return true;
}

// Whether the segments see the camera's k-th eigendirection.
bool Seen(const TLinearLines& l, size_t k) {
  return l.values[k][k] > 1e-18 * l.largest;
}

// The spread of a quantity of the given slopes in the camera.
double SpreadOf(const TLinearLines& l, const std::vector<double>& slope) {
  const size_t m = l.m;
  double gradient = 0.0;
  for (double v : slope) {
    if (!std::isfinite(v)) return kInf;
    gradient += v * v;
  }
  if (!(l.largest > 0.0)) return gradient > 0.0 ? kInf : 0.0;
  // x = normal^-1 slope over the eigenvectors; a direction the segments
  // do not see along which the quantity moves leaves it open.
  std::vector<double> x(m, 0.0);
  for (size_t k = 0; k < m; ++k) {
    double along = 0.0;
    for (size_t a = 0; a < m; ++a) along += l.vectors[a][k] * slope[a];
    if (!Seen(l, k)) {
      if (along * along > 1e-18 * gradient) return kInf;
      continue;
    }
    for (size_t a = 0; a < m; ++a) x[a] += l.vectors[a][k] * along / l.values[k][k];
  }
  double variance = 0.0;
  for (size_t i = 0; i < l.jac.size(); ++i) {
    double jx = 0.0;
    for (size_t a = 0; a < m; ++a) jx += l.jac[i][a] * x[a];
    variance += l.scatter[i] * jx * jx;
  }
  const double spread = std::sqrt(variance);
  return std::isfinite(spread) ? spread : kInf;
}

// Solves the small system a x = b by Gauss's elimination with pivots;
// false when it is singular against `scale`.
bool SolveSmall(std::vector<std::vector<double>> a, std::vector<double>& b, double scale) {
  const size_t m = b.size();
  for (size_t c = 0; c < m; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < m; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    if (!(std::abs(a[pivot][c]) > 1e-12 * scale)) return false;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (size_t r = c + 1; r < m; ++r) {
      const double k = a[r][c] / a[c][c];
      for (size_t j = c; j < m; ++j) a[r][j] -= k * a[c][j];
      b[r] -= k * b[c];
    }
  }
  for (size_t c = m; c-- > 0;) {
    for (size_t j = c + 1; j < m; ++j) b[c] -= a[c][j] * b[j];
    b[c] /= a[c][c];
  }
  return true;
}

// One step of the least squares without the segment `left`: the move of
// the free parameters; false where the rest leave the camera open.
bool StepWithout(const TLinearLines& l, size_t left, std::vector<double>& delta) {
  const size_t n = l.jac.size(), m = l.m;
  std::vector<std::vector<double>> normal(m, std::vector<double>(m, 0.0));
  delta.assign(m, 0.0);
  for (size_t i = 0; i < n; ++i) {
    if (i == left) continue;
    for (size_t a = 0; a < m; ++a) {
      delta[a] -= l.jac[i][a] * l.residual[i];
      for (size_t b = 0; b < m; ++b) normal[a][b] += l.jac[i][a] * l.jac[i][b];
    }
  }
  return SolveSmall(normal, delta, l.largest);
}

// The deviations' sum of squares over their scatter once the camera is
// fitted again without the segment `left`, by Gauss-Newton from cc; NaN
// where the rest leave the camera open.
double ChiSquareWithout(const TVelumoMathRectifCalcParms& parms,
                        const TVelumoMathCameraCalibration& cc, const double* endPrecision,
                        double click, bool fixedFocal, size_t left) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr int kSteps = 8;
  TParams q = ParamsOf(cc);
  TLinearLines l;
  for (int step = 0; step <= kSteps; ++step) {
    if (!LinearLines(parms, CameraOf(q), endPrecision, click, fixedFocal, l) || l.open) return kNaN;
    if (step == kSteps) break;
    std::vector<double> delta;
    if (!StepWithout(l, left, delta)) return kNaN;
    double move = 0.0;
    for (size_t a = 0; a < l.m; ++a) {
      q[a + (fixedFocal ? 1 : 0)] += delta[a];
      move = std::max(move, std::abs(delta[a]));
    }
    if (move < 1e-12) {
      if (!LinearLines(parms, CameraOf(q), endPrecision, click, fixedFocal, l) || l.open)
        return kNaN;
      break;
    }
  }
  double sum = 0.0;
  for (size_t i = 0; i < l.jac.size(); ++i)
    if (i != left && l.scatter[i] > 0.0) sum += l.residual[i] * l.residual[i] / l.scatter[i];
  return sum;
}

}  // namespace

TShapeSpread VelumoShapeSpread(const TVelumoMathRectifCalcParms& parms,
                               const TVelumoMathCameraCalibration& cc, const double* endPrecision,
                               double click, bool fixedFocal) {
  TLinearLines l;
  if (!LinearLines(parms, cc, endPrecision, click, fixedFocal, l)) return {};
  if (l.open) return {kInf, kInf};
  return {SpreadOf(l, l.ratio), SpreadOf(l, l.skew)};
}

TLinesAgreement VelumoLinesAgreement(const TVelumoMathRectifCalcParms& parms,
                                     const TVelumoMathCameraCalibration& cc,
                                     const double* endPrecision, double click, bool fixedFocal) {
  TLinesAgreement out;
  TLinearLines l;
  if (!LinearLines(parms, cc, endPrecision, click, fixedFocal, l) || l.open) return out;
  uint32_t counted = 0, seen = 0;
  for (size_t i = 0; i < l.jac.size(); ++i) counted += l.scatter[i] > 0.0;
  for (size_t k = 0; k < l.m; ++k) seen += Seen(l, k);
  if (counted <= seen) return out;
  out.dof = counted - seen;
  // At the camera the segments call for, the least squares have left each
  // deviation what no camera takes up.
  double sum = 0.0;
  for (size_t i = 0; i < l.jac.size(); ++i)
    if (l.scatter[i] > 0.0) sum += l.residual[i] * l.residual[i] / l.scatter[i];
  if (!std::isfinite(sum)) return out;
  out.chiSquare = sum;
  out.disagree = lensfit::ChiSquareTail(sum, out.dof) < lensfit::kRisk;
  if (!out.disagree) return out;
  out.widening = std::sqrt(sum / out.dof);
  // The one segment without which the others agree, where the others are
  // enough to tell.
  if (out.dof < 2) return out;
  for (size_t j = 0; j < l.jac.size(); ++j) {
    if (!(l.scatter[j] > 0.0)) continue;
    const double rest = ChiSquareWithout(parms, cc, endPrecision, click, fixedFocal, j);
    // Without it the rest may not fix the camera: it is then no culprit.
    if (std::isnan(rest) || lensfit::ChiSquareTail(rest, out.dof - 1) < lensfit::kRisk) continue;
    if (out.alone >= 0) {
      out.alone = -1;
      return out;
    }
    out.alone = static_cast<int32_t>(j);
  }
  return out;
}

double VelumoProportionSpread(const TVelumoMathRectifCalcParms& parms,
                              const TVelumoMathCameraCalibration& cc, double click,
                              bool fixedFocal) {
  if (!(click > 0.0) || !std::isfinite(click)) return 0.0;
  return VelumoShapeSpread(parms, cc, nullptr, click, fixedFocal).ratio;
}

double VelumoProportionShift(const TVelumoMathRectifCalcParms& parms,
                             const TVelumoMathCameraCalibration& cc,
                             const TVelumoMathCameraCalibration& other) {
  if (!Usable(parms)) return 0.0;
  const TVelumoMathCameraCalibration a = CameraOf(ParamsOf(cc)), b = CameraOf(ParamsOf(other));
  const TRatioPoints points = RatioPoints(parms, a);
  if (!points.valid) return kInf;
  const double shift = LogRatio(points, b) - LogRatio(points, a);
  return std::isfinite(shift) ? shift : kInf;
}

double VelumoSegmentMisfit(const TVelumoMathRectifCalcParms& parms,
                           const TVelumoMathCameraCalibration& cc) {
  if (!Usable(parms)) return 0.0;
  const TVelumoMathCameraCalibration camera = CameraOf(ParamsOf(cc));
  const bool anyWeighs = AnyWeighs(parms);
  double sum = 0.0, weights = 0.0;
  for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
    const TVelumoMathCadente& c = *parms.Cadenti[i];
    const double weight = anyWeighs ? c.Weight : 1.0;
    if (!(weight > 0.0)) continue;
    const double span = std::hypot(c.PhotoEnd.x - c.PhotoStart.x, c.PhotoEnd.y - c.PhotoStart.y);
    const double dev = Deviation(camera, c.PhotoStart, c.PhotoEnd, c.RefAngle);
    const double slope = std::sqrt(Norm2(EndGradient(camera, c, 1e-6 * span)));
    const double move = dev == 0.0 ? 0.0 : std::abs(dev) / slope;
    sum += weight * move * move;
    weights += weight;
  }
  const double misfit = std::sqrt(sum / weights);
  return std::isfinite(misfit) ? misfit : kInf;
}

}  // namespace VelumoLib
