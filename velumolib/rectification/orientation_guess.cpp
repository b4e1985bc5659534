#include "velumolib/rectification/orientation_guess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/pixara/roto_trans_3d_imp.h"

namespace VelumoLib {
namespace {

constexpr double kPi = std::numbers::pi;
// Reference azimuths closer than this (modulo a half turn) are one direction.
constexpr double kSameDirection = 1e-9;

struct TVec3 {
  double x, y, z;
};

double Dot(const TVec3& a, const TVec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVec3 Cross(const TVec3& a, const TVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TVec3 Scaled(const TVec3& a, double k) {
  return {a.x * k, a.y * k, a.z * k};
}
TVec3 Sum(const TVec3& a, const TVec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec3 Unit(const TVec3& a) {
  return Scaled(a, 1.0 / std::sqrt(Dot(a, a)));
}

// Eigenvector of the least eigenvalue of a symmetric N x N matrix
// (row-major, N at most 6).
template <size_t N>
std::array<double, N> LeastEigenvector(const std::array<double, N * N>& a) {
  std::array<double, N> values{}, out{};
  std::array<double, N * N> vectors{};
  Pixara::SymmetricEigen(static_cast<int>(N), a.data(), values.data(), vectors.data());
  for (size_t k = 0; k < N; ++k) out[k] = vectors[k * N + N - 1];  // values descend
  return out;
}

// A segment's line through its ends (photo coordinates over the scale,
// homogeneous), of unit length times the square root of its weight, and
// the direction it has on the plane.
struct TLine {
  TVec3 l;
  double ref;  // reference azimuth modulo a half turn
  double dx, dy;
};

double HalfTurnAngle(double a) {
  a = std::fmod(a, kPi);
  return a < 0.0 ? a + kPi : a;
}

bool SameDirection(double a, double b) {
  const double d = std::abs(a - b);
  return d < kSameDirection || d > kPi - kSameDirection;
}

class CGuesser {
 public:
  explicit CGuesser(const TVelumoMathRectifCalcParms& parms) {
    double mx = 0.0, my = 0.0;
    for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
      const TVelumoMathCadente& c = *parms.Cadenti[i];
      scale_ = std::max({scale_, std::abs(c.PhotoStart.x), std::abs(c.PhotoStart.y),
                         std::abs(c.PhotoEnd.x), std::abs(c.PhotoEnd.y)});
      mx += c.PhotoStart.x + c.PhotoEnd.x;
      my += c.PhotoStart.y + c.PhotoEnd.y;
    }
    if (!(scale_ > 0.0) || !std::isfinite(scale_)) return;
    middle_ = {mx / (2.0 * parms.CadentiCount * scale_), my / (2.0 * parms.CadentiCount * scale_),
               1.0};
    for (uint32_t i = 0; i < parms.CadentiCount; ++i) {
      const TVelumoMathCadente& c = *parms.Cadenti[i];
      const TVec3 a{c.PhotoStart.x / scale_, c.PhotoStart.y / scale_, 1.0};
      const TVec3 b{c.PhotoEnd.x / scale_, c.PhotoEnd.y / scale_, 1.0};
      const TVec3 l = Cross(a, b);
      const double length = std::sqrt(Dot(l, l));
      if (!(length > 0.0) || !(c.Weight > 0.0)) continue;
      const double ref = HalfTurnAngle(c.RefAngle);
      lines_.push_back(
          {Scaled(l, std::sqrt(c.Weight) / length), ref, std::sin(ref), std::cos(ref)});
      if (std::none_of(directions_.begin(), directions_.end(),
                       [&](double d) { return SameDirection(d, ref); }))
        directions_.push_back(ref);
    }
  }

  std::vector<TOrientationGuess> Guesses() {
    if (directions_.size() == 2)
      FromTwoDirections();
    else if (directions_.size() >= 3 && lines_.size() >= 5)
      FromManyDirections();
    return std::move(guesses_);
  }

 private:
  // The ray of a photo point (x, y, w) over the scale, for the focal
  // distance scale / sqrt(g): the search's (x / -f, y / -f, 1).
  static TVec3 Ray(const TVec3& p, double g) {
    const double k = std::sqrt(g);
    return {-p.x * k, -p.y * k, p.z};
  }

  // The vanishing point of one direction: the point nearest every line.
  TVec3 VanishingPoint(double direction) const {
    std::array<double, 9> m{};
    for (const TLine& line : lines_) {
      if (!SameDirection(line.ref, direction)) continue;
      const double v[3] = {line.l.x, line.l.y, line.l.z};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] += v[r] * v[c];
    }
    const std::array<double, 3> e = LeastEigenvector<3>(m);
    return {e[0], e[1], e[2]};
  }

  void FromTwoDirections() {
    const double ra = directions_[0], rb = directions_[1];
    // A vanishing point needs two lines.
    for (double d : directions_)
      if (std::count_if(lines_.begin(), lines_.end(),
                        [&](const TLine& l) { return SameDirection(l.ref, d); }) < 2)
        return;
    const TVec3 va = VanishingPoint(ra), vb = VanishingPoint(rb);
    const double dxa = std::sin(ra), dya = std::cos(ra), dxb = std::sin(rb), dyb = std::cos(rb);
    const double c = dxa * dxb + dya * dyb;
    // The rays of the vanishing points meet at the angle of the directions:
    // (P g + Q)^2 = c^2 (A g + Wa) (B g + Wb), g = 1 / F^2.
    const double P = va.x * vb.x + va.y * vb.y, Q = va.z * vb.z;
    const double A = va.x * va.x + va.y * va.y, B = vb.x * vb.x + vb.y * vb.y;
    const double Wa = va.z * va.z, Wb = vb.z * vb.z;
    std::vector<double> roots;
    if (std::abs(c) < 1e-9) {
      if (P != 0.0) roots.push_back(-Q / P);
    } else {
      const double a2 = P * P - c * c * A * B, a1 = 2.0 * P * Q - c * c * (A * Wb + B * Wa),
                   a0 = Q * Q - c * c * Wa * Wb;
      const double disc = a1 * a1 - 4.0 * a2 * a0;
      if (a2 != 0.0 && disc >= 0.0) {
        roots.push_back((-a1 + std::sqrt(disc)) / (2.0 * a2));
        roots.push_back((-a1 - std::sqrt(disc)) / (2.0 * a2));
      }
    }
    const double det = dxa * dyb - dxb * dya;
    for (double g : roots) {
      if (!(g > 0.0) || !std::isfinite(g)) continue;
      const TVec3 ea = Unit(Ray(va, g));
      TVec3 eb = Unit(Ray(vb, g));
      if (Dot(ea, eb) * c < 0.0) eb = Scaled(eb, -1.0);
      // Square directions cannot tell the mirror: both ways round.
      for (int way = 0; way < (std::abs(c) < 1e-9 ? 2 : 1); ++way) {
        const TVec3 b = way == 0 ? eb : Scaled(eb, -1.0);
        const TVec3 c0 = Scaled(Sum(Scaled(ea, dyb), Scaled(b, -dya)), 1.0 / det);
        const TVec3 c1 = Scaled(Sum(Scaled(ea, -dxb), Scaled(b, dxa)), 1.0 / det);
        Add(c0, c1, g);
      }
    }
  }

  void FromManyDirections() {
    // Each line holds the vanishing point dx h1 + dy h2 of its direction.
    std::array<double, 36> m{};
    for (const TLine& line : lines_) {
      const double row[6] = {line.dx * line.l.x, line.dx * line.l.y, line.dx * line.l.z,
                             line.dy * line.l.x, line.dy * line.l.y, line.dy * line.l.z};
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) m[r * 6 + c] += row[r] * row[c];
    }
    const std::array<double, 6> h = LeastEigenvector<6>(m);
    const TVec3 h1{h[0], h[1], h[2]}, h2{h[3], h[4], h[5]};
    // Their rays are square and of one length: least squares for g.
    const double a = h1.x * h2.x + h1.y * h2.y, c1 = h1.z * h2.z;
    const double b = h1.x * h1.x + h1.y * h1.y - h2.x * h2.x - h2.y * h2.y,
                 c2 = h1.z * h1.z - h2.z * h2.z;
    const double g = -(a * c1 + b * c2) / (a * a + b * b);
    if (!(g > 0.0) || !std::isfinite(g)) return;
    Add(Ray(h1, g), Ray(h2, g), g);
  }

  // The camera whose matrix has the plane's x and y directions as its first
  // two columns (made square and of unit length), turned to face the
  // evidence; and its mirror, in case the evidence is behind.
  void Add(const TVec3& x, const TVec3& y, double g) {
    const TVec3 ux = Unit(x), uy = Unit(y);
    const TVec3 p = Unit(Sum(ux, uy)), q = Unit(Sum(ux, Scaled(uy, -1.0)));
    TVec3 c0 = Scaled(Sum(p, q), std::sqrt(0.5)),
          c1 = Scaled(Sum(p, Scaled(q, -1.0)), std::sqrt(0.5));
    TVec3 c2 = Cross(c0, c1);
    if (Dot(c2, Ray(middle_, g)) < 0.0) {
      c0 = Scaled(c0, -1.0);
      c2 = Scaled(c2, -1.0);
    }
    const double f = scale_ / std::sqrt(g);
    TVelumoMathCameraCalibration cc{};
    if (!FromColumns(c0, c1, c2, f, cc)) return;
    // The half turn about the plane's normal fits alike: the one that turns
    // the photograph least.
    if (std::abs(cc.Kappa) > kPi / 2 && !FromColumns(Scaled(c0, -1.0), Scaled(c1, -1.0), c2, f, cc))
      return;
    guesses_.push_back({f, cc.Omega, cc.Fi, cc.Kappa});
  }

  static bool FromColumns(const TVec3& c0, const TVec3& c1, const TVec3& c2, double f,
                          TVelumoMathCameraCalibration& cc) {
    const double mtx[9] = {c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z};
    cc = {};
    cc.Size = kCameraCalibrationSize;
    cc.MtxValid = 1;
    cc.FocalDist = f;
    std::memcpy(cc.Mtx, mtx, sizeof mtx);
    return VelumoCalcOmFiKaFromCameraMtx(cc) == 0 && std::isfinite(f) && std::isfinite(cc.Omega) &&
           std::isfinite(cc.Fi) && std::isfinite(cc.Kappa);
  }

  double scale_ = 0.0;
  TVec3 middle_{0.0, 0.0, 1.0};
  std::vector<TLine> lines_;
  std::vector<double> directions_;
  std::vector<TOrientationGuess> guesses_;
};

}  // namespace

std::vector<TOrientationGuess> VelumoOrientationGuesses(const TVelumoMathRectifCalcParms& parms) {
  if (parms.Cadenti == nullptr) return {};
  for (uint32_t i = 0; i < parms.CadentiCount; ++i)
    if (parms.Cadenti[i] == nullptr) return {};
  return CGuesser(parms).Guesses();
}

}  // namespace VelumoLib
