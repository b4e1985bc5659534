/*
 * Checks the fitting of polynomial transforms of order 1 to 3 to control points and their
 * evaluation in both directions. Synthetic points gathered in Points are handed over through Set()
 * to RM_ComputeGeorefEquations, whose coefficients are compared with known polynomials or passed
 * on to RM_Georef. The expected return codes are 0 for success, 1 for too few points, 2 for
 * degenerate points and 4 for unusable arguments. The last tests fill the coefficients by hand, so
 * evaluation is checked apart from fitting.
 */
#include "velumolib/rectification/polynomial_georef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using VelumoLib::RM_ComputeGeorefEquations;
using VelumoLib::RM_ControlPointsSet;
using VelumoLib::RM_Georef;
using VelumoLib::RM_RectifyEqCoeffs;
using Coeffs = std::array<double, 10>;

// Total degree of each term, in the order Evaluate lists them. A coefficient times range^degree is
// its term's largest contribution, which makes coefficients of different degrees comparable.
constexpr int kDegree[10] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3};

// Terms written out independently of the library: 1, x, y, x^2, xy, y^2, x^3, x^2y, xy^2, y^3.
double Evaluate(const Coeffs& c, double x, double y) {
  const double t[10] = {1, x, y, x * x, x * y, y * y, x * x * x, x * x * y, x * y * y, y * y * y};
  double sum = 0;
  for (int i = 0; i < 10; ++i) sum += c[i] * t[i];
  return sum;
}

// Number of terms of total degree up to order: 3, 6 and 10 for orders 1, 2 and 3. Terms are sorted
// by degree, so an order uses the first Terms(order) coefficients, and it needs at least that many
// points.
int Terms(uint32_t order) {
  return static_cast<int>((order + 1) * (order + 2) / 2);
}

struct Points {
  std::vector<double> sx, sy, dx, dy;

  void Add(double x, double y, double X, double Y) {
    sx.push_back(x);
    sy.push_back(y);
    dx.push_back(X);
    dy.push_back(Y);
  }
  // The set points into the vectors and owns nothing: call this after the last Add, since a
  // reallocation would leave it dangling, and keep the Points alive while the set is in use.
  RM_ControlPointsSet Set() {
    return {static_cast<uint32_t>(sx.size()), sx.data(), sy.data(), dx.data(), dy.data()};
  }
};

// Reproducible scattered values in [lo, hi): no three on a line, no six on a conic.
class Scatter {
 public:
  explicit Scatter(uint32_t seed) : engine_(seed) {}
  // Dividing the 32-bit output by 2^32 keeps the fraction below 1. A standard distribution would
  // not do here, as its sequence may differ between standard libraries.
  double Next(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

// Order-k coefficients of size 1 over range^degree, so every term matters
// across the points' range.
Coeffs Polynomial(uint32_t order, double range, Scatter& s) {
  // Terms above the order stay zero, and the recovery test expects the same of the fit.
  Coeffs c{};
  for (int i = 0; i < Terms(order); ++i) c[i] = s.Next(-2, 2) / std::pow(range, kDegree[i]);
  return c;
}

// A count equal to Terms(order) determines the polynomial exactly; a larger one goes through least
// squares. The destinations carry no noise, so both must return the generating coefficients.
struct RecoveryCase {
  const char* name;
  uint32_t order;
  uint32_t count;
  double range;  // source points lie in [0, range) on both axes
};

const RecoveryCase kRecoveryCases[] = {
    {"affine, exact", 1, 3, 1},
    {"affine, least squares", 1, 20, 1},
    {"quadratic, exact", 2, 6, 1},
    {"quadratic, least squares", 2, 30, 1},
    {"cubic, exact", 3, 10, 1},
    {"cubic, least squares", 3, 50, 1},
    {"cubic on pixel coordinates", 3, 60, 6000},
    {"quadratic on pixel coordinates, exact", 2, 6, 8000},
};

TEST(PolynomialGeoref, RecoversExactPolynomials) {
  for (const RecoveryCase& c : kRecoveryCases) {
    SCOPED_TRACE(c.name);
    // Fixed seeds make failures repeatable. Both six-point quadratic rows get 206, hence the same
    // scatter at two scales.
    Scatter s(c.order * 100 + c.count);
    const Coeffs fx = Polynomial(c.order, c.range, s);
    const Coeffs fy = Polynomial(c.order, c.range, s);
    Points pts;
    for (uint32_t i = 0; i < c.count; ++i) {
      const double x = s.Next(0, c.range), y = s.Next(0, c.range);
      pts.Add(x, y, Evaluate(fx, x, y), Evaluate(fy, x, y));
    }
    const RM_ControlPointsSet set = pts.Set();
    RM_RectifyEqCoeffs out;
    ASSERT_EQ(RM_ComputeGeorefEquations(&set, c.order, &out), 0u);
    EXPECT_EQ(out.Valid, 1u);
    EXPECT_EQ(out.Order, c.order);
    for (int i = 0; i < 10; ++i) {
      // Each coefficient weighed by what its term contributes over the range.
      const double weight = std::pow(c.range, kDegree[i]);
      // At range 6000 the weighted tolerance holds a cubic coefficient to about 5e-21, where an
      // unweighted 1e-9 would accept almost anything.
      EXPECT_NEAR(out.FwdX[i] * weight, fx[i] * weight, 1e-9) << "FwdX[" << i << "]";
      EXPECT_NEAR(out.FwdY[i] * weight, fy[i] * weight, 1e-9) << "FwdY[" << i << "]";
    }
    // The inverse of a quadratic or cubic is in general no polynomial, so with surplus points the
    // inverse fit only approximates and need not return the source points.
    if (c.count == static_cast<uint32_t>(Terms(c.order))) {
      // An exact fit passes through its points both ways.
      for (uint32_t i = 0; i < c.count; ++i) {
        double x = 0, y = 0;
        ASSERT_EQ(RM_Georef(pts.dx[i], pts.dy[i], &x, &y, &out, 0), 0u);
        EXPECT_NEAR(x, pts.sx[i], 1e-9 * c.range);
        EXPECT_NEAR(y, pts.sy[i], 1e-9 * c.range);
      }
    }
  }
}

// The inverse of an affine map is affine too, so both fits are exact even with 12 points, and the
// round trip must also hold outside the fitted area, as at (-200, 5000).
TEST(PolynomialGeoref, AffineFitsInvertEachOther) {
  Points pts;
  Scatter s(7);
  for (int i = 0; i < 12; ++i) {
    const double x = s.Next(0, 4000), y = s.Next(0, 3000);
    // Large offsets with small slopes test for lost digits: doubles near 5 million are about 1e-9
    // apart, which the inverse slope of about 96 turns into 1e-7 source units, within the 1e-6
    // allowed below.
    pts.Add(x, y, 512300.5 + 0.01 * x - 0.002 * y, 4987100.25 - 0.002 * x - 0.01 * y);
  }
  const RM_ControlPointsSet set = pts.Set();
  RM_RectifyEqCoeffs out;
  ASSERT_EQ(RM_ComputeGeorefEquations(&set, 1, &out), 0u);
  for (const auto& [x, y] :
       {std::pair{0.0, 0.0}, std::pair{3999.0, 17.5}, std::pair{-200.0, 5000.0}}) {
    double X = 0, Y = 0, bx = 0, by = 0;
    ASSERT_EQ(RM_Georef(x, y, &X, &Y, &out, 1), 0u);
    ASSERT_EQ(RM_Georef(X, Y, &bx, &by, &out, 0), 0u);
    EXPECT_NEAR(bx, x, 1e-6);
    EXPECT_NEAR(by, y, 1e-6);
  }
}

// Orthogonal residuals identify the least squares solution without a second solver to compare
// with. The noise keeps the residuals from vanishing, which would make the check trivial.
TEST(PolynomialGeoref, LeastSquaresResidualsAreOrthogonalToEveryTerm) {
  for (uint32_t order = 1; order <= 3; ++order) {
    SCOPED_TRACE(order);
    Points pts;
    Scatter s(order);
    for (int i = 0; i < 40; ++i) {
      const double x = s.Next(-1, 1), y = s.Next(-1, 1);
      pts.Add(x, y, x + 0.3 * y + s.Next(-0.05, 0.05), y * y - x + s.Next(-0.05, 0.05));
    }
    const RM_ControlPointsSet set = pts.Set();
    RM_RectifyEqCoeffs out;
    ASSERT_EQ(RM_ComputeGeorefEquations(&set, order, &out), 0u);
    Coeffs fx, fy;
    std::memcpy(fx.data(), out.FwdX, sizeof out.FwdX);
    std::memcpy(fy.data(), out.FwdY, sizeof out.FwdY);
    // The normal equations: sum over the points of residual x term = 0.
    for (int term = 0; term < Terms(order); ++term) {
      // With a single coefficient of 1, Evaluate returns the bare term: x * y for term 4.
      Coeffs unit{};
      unit[term] = 1;
      double dotX = 0, dotY = 0;
      for (size_t p = 0; p < pts.sx.size(); ++p) {
        const double t = Evaluate(unit, pts.sx[p], pts.sy[p]);
        dotX += (pts.dx[p] - Evaluate(fx, pts.sx[p], pts.sy[p])) * t;
        dotY += (pts.dy[p] - Evaluate(fy, pts.sx[p], pts.sy[p])) * t;
      }
      EXPECT_NEAR(dotX, 0, 1e-12) << "term " << term;
      EXPECT_NEAR(dotY, 0, 1e-12) << "term " << term;
    }
  }
}

// Fitted at order 2 although the data is affine: the surplus quadratic terms must come out as zero
// in both directions.
TEST(PolynomialGeoref, IdenticalSystemsGiveTheIdentity) {
  Points pts;
  Scatter s(3);
  for (int i = 0; i < 12; ++i) {
    const double x = s.Next(0, 100), y = s.Next(0, 100);
    pts.Add(x, y, x, y);
  }
  const RM_ControlPointsSet set = pts.Set();
  RM_RectifyEqCoeffs out;
  ASSERT_EQ(RM_ComputeGeorefEquations(&set, 2, &out), 0u);
  const double identityX[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  const double identityY[10] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 10; ++i) {
    const double weight = std::pow(100.0, kDegree[i]);
    EXPECT_NEAR(out.FwdX[i] * weight, identityX[i] * weight, 1e-9);
    EXPECT_NEAR(out.FwdY[i] * weight, identityY[i] * weight, 1e-9);
    EXPECT_NEAR(out.InvX[i] * weight, identityX[i] * weight, 1e-9);
    EXPECT_NEAR(out.InvY[i] * weight, identityY[i] * weight, 1e-9);
  }
}

struct FailureCase {
  const char* name;
  uint32_t order;
  std::vector<std::array<double, 2>> source;  // destinations are source + (10, 20)
  unsigned expected;
};

// On the unit circle x^2 + y^2 = 1, so the terms 1, x^2 and y^2 are linearly dependent and a
// quadratic fit is singular however many points there are.
std::vector<std::array<double, 2>> OnACircle(int n) {
  std::vector<std::array<double, 2>> v;
  for (int i = 0; i < n; ++i) v.push_back({std::cos(0.9 * i + 0.1), std::sin(0.9 * i + 0.1)});
  return v;
}

// The uneven step leaves rounding errors in the coordinates, so the points are collinear only
// nearly and an exact comparison with zero could miss the degeneracy.
std::vector<std::array<double, 2>> OnALine(int n, double x0, double y0, double dx, double dy) {
  std::vector<std::array<double, 2>> v;
  for (int i = 0; i < n; ++i) v.push_back({x0 + dx * (1.37 * i), y0 + dy * (1.37 * i)});
  return v;
}

// The count is judged before the geometry: nine points on a circle give 1 because a cubic needs
// ten, while four equal points suffice in number for an affine fit and give 2. An empty set also
// gives 1, not the 4 of bad arguments.
const FailureCase kFailureCases[] = {
    {"affine from 2 points", 1, {{0, 0}, {1, 0}}, 1},
    {"quadratic from 5 points", 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 3}}, 1},
    {"cubic from 9 points", 3, OnACircle(9), 1},
    {"no points", 1, {}, 1},
    {"three collinear points", 1, {{0, 0}, {1, 1}, {2, 2}}, 2},
    {"collinear with rounding", 1, OnALine(3, 0.1, 0.3, 0.37, 0.11), 2},
    {"many collinear points", 1, OnALine(8, 1e3, -2e3, 0.3, 0.7), 2},
    {"quadratic from six points on a conic", 2, OnACircle(6), 2},
    {"all points the same", 1, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 2},
};

TEST(PolynomialGeoref, TooFewOrDegeneratePointsFail) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    Points pts;
    for (const auto& p : c.source) pts.Add(p[0], p[1], p[0] + 10, p[1] + 20);
    const RM_ControlPointsSet set = pts.Set();
    RM_RectifyEqCoeffs out;
    // The fill pattern shows that the zeros and the order found afterwards were written by the
    // failing call itself.
    std::memset(&out, 0xAB, sizeof out);
    EXPECT_EQ(RM_ComputeGeorefEquations(&set, c.order, &out), c.expected);
    EXPECT_EQ(out.Valid, 0u);
    EXPECT_EQ(out.Order, c.order);
    for (double v : out.FwdX) EXPECT_EQ(v, 0.0);
    // Marker values: a refused evaluation must leave its outputs alone.
    double x = 1, y = 2;
    EXPECT_EQ(RM_Georef(0, 0, &x, &y, &out, 1), 4u);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
  }
}

TEST(PolynomialGeoref, FailureInTheSecondDirectionKeepsTheFirst) {
  // The source points span the plane, their images lie on one line.
  Points pts;
  pts.Add(0, 0, 0, 0);
  pts.Add(1, 0, 1, 1);
  pts.Add(0, 1, 2, 2);
  RM_ControlPointsSet set = pts.Set();
  // Copy of the count and pointers, to catch a fit that exchanges source and destination for the
  // inverse and does not restore them on failure.
  const RM_ControlPointsSet before = set;
  RM_RectifyEqCoeffs out;
  EXPECT_EQ(RM_ComputeGeorefEquations(&set, 1, &out), 2u);
  EXPECT_EQ(out.Valid, 0u);
  // X = Y = x + 2y
  EXPECT_NEAR(out.FwdX[0], 0, 1e-15);
  EXPECT_NEAR(out.FwdX[1], 1, 1e-15);
  EXPECT_NEAR(out.FwdX[2], 2, 1e-15);
  EXPECT_NEAR(out.FwdY[1], 1, 1e-15);
  EXPECT_NEAR(out.FwdY[2], 2, 1e-15);
  for (double v : out.InvX) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(std::memcmp(&set, &before, sizeof set), 0) << "the set's arrays stay where they were";
  EXPECT_EQ(pts.sx, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(pts.dx, (std::vector<double>{0, 1, 2}));
}

// Unlike codes 1 and 2, which clear the coefficients, code 4 must leave the output byte for byte
// as it was.
TEST(PolynomialGeoref, BadArgumentsWriteNothing) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Points good;
  good.Add(0, 0, 1, 1);
  good.Add(1, 0, 2, 1);
  good.Add(0, 1, 1, 2);

  struct Case {
    const char* name;
    uint32_t order;
    bool nullSet;
    // Runs after Set(), so it can replace a pointer in the set or overwrite a coordinate in place,
    // which the set then sees through its pointers.
    void (*spoil)(RM_ControlPointsSet&, Points&);
  };
  const Case cases[] = {
      {"order 0", 0, false, nullptr},
      {"order 4", 4, false, nullptr},
      {"null set", 1, true, nullptr},
      {"null array", 1, false, [](RM_ControlPointsSet& s, Points&) { s.SrcY = nullptr; }},
      {"NaN coordinate", 1, false, [](RM_ControlPointsSet&, Points& p) { p.dx[2] = kNaN; }},
      {"infinite coordinate", 1, false, [](RM_ControlPointsSet&, Points& p) { p.sx[0] = -kInf; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points pts = good;
    RM_ControlPointsSet set = pts.Set();
    if (c.spoil) c.spoil(set, pts);
    RM_RectifyEqCoeffs out;
    std::memset(&out, 0xAB, sizeof out);
    RM_RectifyEqCoeffs untouched = out;
    EXPECT_EQ(RM_ComputeGeorefEquations(c.nullSet ? nullptr : &set, c.order, &out), 4u);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
  }
  RM_ControlPointsSet set = good.Set();
  EXPECT_EQ(RM_ComputeGeorefEquations(&set, 1, nullptr), 4u);
}

// Small whole-number coefficients give exact results in doubles, so these tests can compare with
// EXPECT_EQ.
class GeorefEvaluation : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&coeffs_, 0, sizeof coeffs_);
    coeffs_.Valid = 1;
    coeffs_.Order = 3;
    // Forward: X = 1 + 2x + y^3, Y = 3 - y; inverse: X = x y, Y = x^2.
    coeffs_.FwdX[0] = 1;
    coeffs_.FwdX[1] = 2;
    coeffs_.FwdX[9] = 1;
    coeffs_.FwdY[0] = 3;
    coeffs_.FwdY[2] = -1;
    coeffs_.InvX[4] = 1;
    coeffs_.InvY[3] = 1;
  }
  RM_RectifyEqCoeffs coeffs_;
};

// Any nonzero direction, negative ones included, means forward. At (2, 3) forward gives X = 1 + 4
// + 27 = 32 and Y = 0, inverse gives 2 * 3 = 6 and 2^2 = 4.
TEST_F(GeorefEvaluation, DirectionPicksThePolynomials) {
  const struct {
    int32_t direction;
    double x, y;
  } cases[] = {{1, 1 + 2 * 2 + 27, 3 - 3}, {5, 32, 0}, {-1, 32, 0}, {0, 6, 4}};
  for (const auto& c : cases) {
    double x = 0, y = 0;
    ASSERT_EQ(RM_Georef(2, 3, &x, &y, &coeffs_, c.direction), 0u);
    EXPECT_EQ(x, c.x) << c.direction;
    EXPECT_EQ(y, c.y) << c.direction;
  }
}

// The y^3 coefficient is still set, but at order 1 its 27 must not be added: X = 1 + 2 * 2 = 5.
TEST_F(GeorefEvaluation, LowerOrderIgnoresHigherTerms) {
  coeffs_.Order = 1;
  double x = 0, y = 0;
  ASSERT_EQ(RM_Georef(2, 3, &x, &y, &coeffs_, 1), 0u);
  EXPECT_EQ(x, 5.0);
  EXPECT_EQ(y, 0.0);
}

TEST_F(GeorefEvaluation, RefusesNullPointersAndUnusableCoefficients) {
  double x = 7, y = 8;
  EXPECT_EQ(RM_Georef(2, 3, nullptr, &y, &coeffs_, 1), 4u);
  EXPECT_EQ(RM_Georef(2, 3, &x, nullptr, &coeffs_, 1), 4u);
  EXPECT_EQ(RM_Georef(2, 3, &x, &y, nullptr, 1), 4u);
  for (const uint32_t order : {0u, 4u}) {
    coeffs_.Order = order;
    EXPECT_EQ(RM_Georef(2, 3, &x, &y, &coeffs_, 1), 4u) << order;
  }
  // Back to a usable order, so that the cleared Valid flag alone causes the refusal.
  coeffs_.Order = 2;
  coeffs_.Valid = 0;
  EXPECT_EQ(RM_Georef(2, 3, &x, &y, &coeffs_, 1), 4u);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(y, 8.0);
}

}  // namespace
