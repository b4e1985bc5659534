/*
 * Checks the 3D transform fit and the length of an arc through three points against answers known
 * in advance. The fit tests build pairs by sending points through a known rotation, scale and
 * translation, then run AddPointPair, Prepare and Calc and compare what comes back with the truth.
 * Too few or aligned pairs must be refused. The arc table needs no object, just three points and a
 * length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/arc3p_length.h"
#include "platform/pixara/roto_trans.h"

namespace Pixara {
namespace {

using Fondix::StdRef;
using std::numbers::pi;

// Rotation by `angle` about the unit axis (x, y, z), row-major (Rodrigues).
std::vector<double> AxisRotation(double x, double y, double z, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
          t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

// Rotates, then scales, then translates, so `t` is not scaled. The nine entries of `r` are read
// row by row, the layout in which GetTransform is compared below.
T_POINT3D Apply(const std::vector<double>& r, double scale, T_POINT3D t, T_POINT3D p) {
  return {t.x + scale * (r[0] * p.x + r[1] * p.y + r[2] * p.z),
          t.y + scale * (r[3] * p.x + r[4] * p.y + r[5] * p.z),
          t.z + scale * (r[6] * p.x + r[7] * p.y + r[8] * p.z)};
}

struct Helmert {
  const char* name;
  std::vector<T_POINT3D> from;
  uint32_t mode;
  double scale;
};

TEST(RotoTrans3D, RecoversAHelmertTransform) {
  // The axis (1, -2, 3) has squared length 1 + 4 + 9 = 14, and the rotation formula holds for a
  // unit axis only.
  const double n = 1 / std::sqrt(14.0);
  const auto R = AxisRotation(1 * n, -2 * n, 3 * n, 1.234);
  const T_POINT3D t{1000.5, -250.25, 42};
  const std::vector<Helmert> cases = {
      {"spatial", {{0, 0, 0}, {10, 0, 1}, {0, 10, 2}, {5, 5, 9}, {-3, 7, -4}}, 0, 1.7},
      // A rectified image's world plane (z = 0) carried into 3D.
      {"plane", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {7, 3, 0}}, 0, 0.9},
      {"rigid", {{0, 0, 0}, {10, 0, 1}, {0, 10, 2}, {5, 5, 9}}, 1, 1.0},
  };
  for (const Helmert& c : cases) {
    auto rt = StdRef<IGfxRotoTrans3D>::Adopt(CreateGfxRotoTrans3D());
    for (const T_POINT3D& p : c.from) {
      const T_POINT3D q = Apply(R, c.scale, t, p);
      ASSERT_EQ(rt->AddPointPair(&p, &q, 0, 0), kRtOk);
    }
    ASSERT_EQ(rt->Prepare(c.mode, 0), kRtOk);
    ASSERT_EQ(rt->Calc(), kRtOk) << c.name;
    double rotation[9], scale = 0;
    T_POINT3D translation;
    ASSERT_EQ(rt->GetTransform(rotation, &scale, &translation), kRtOk);
    EXPECT_NEAR(scale, c.scale, 1e-9) << c.name;
    // In the plane case a mirrored matrix with its third column negated would fit the pairs
    // equally well, since z is 0 in them. Comparing all nine entries rules that out.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(rotation[i], R[i], 1e-9) << c.name << " " << i;
    EXPECT_NEAR(translation.x, t.x, 1e-9);
    EXPECT_NEAR(translation.z, t.z, 1e-9);
    // The probe is not one of the fitted points, so it tests the transform away from its input.
    const T_POINT3D probe{3, -4, 5};
    T_POINT3D mapped, back;
    ASSERT_EQ(rt->MapPoint(&probe, &mapped), kRtOk);
    ASSERT_EQ(rt->MapPointInverse(&mapped, &back), kRtOk);
    EXPECT_NEAR(back.x, probe.x, 1e-9);
    EXPECT_NEAR(back.y, probe.y, 1e-9);
    EXPECT_NEAR(back.z, probe.z, 1e-9);
    double rms = 1;
    ASSERT_EQ(rt->GetRMSError(&rms), kRtOk);
    EXPECT_LT(rms, 1e-9);
  }
}

TEST(RotoTrans3D, RefusesTooFewOrAlignedPairs) {
  auto rt = StdRef<IGfxRotoTrans3D>::Adopt(CreateGfxRotoTrans3D());
  const T_POINT3D a{0, 0, 0}, b{1, 1, 1}, c{2, 2, 2};
  ASSERT_EQ(rt->AddPointPair(&a, &a, 0, 0), kRtOk);
  ASSERT_EQ(rt->AddPointPair(&b, &b, 0, 0), kRtOk);
  EXPECT_EQ(rt->Calc(), kRtNoData);
  // The third pair meets the count but not the geometry: points on one line leave the turn about
  // that line open.
  ASSERT_EQ(rt->AddPointPair(&c, &c, 0, 0), kRtOk);
  EXPECT_EQ(rt->Calc(), kRtNoData);  // all on one line
  T_POINT3D out;
  EXPECT_EQ(rt->MapPoint(&a, &out), kRtNoData);
  const T_POINT3D bad{std::nan(""), 0, 0};
  EXPECT_EQ(rt->AddPointPair(&bad, &a, 0, 0), kRtBadArgument);
  EXPECT_EQ(rt->AddPointPair(&a, &a, -1, 0), kRtBadArgument);
  EXPECT_EQ(rt->Prepare(2, 0), kRtBadArgument);
}

struct ArcCase {
  const char* name;
  T_POINT2D p0, p1, p2;
  double length;
};

// The middle point picks the way round. In three_quarters the path from (2, 0) by (0, -2) to (0,
// 2) sweeps 3/2 pi at radius 2, giving 3 pi. Collinear points have no circle, so the two legs are
// added: 0 to 2 and back to 1 gives 3.
TEST(Arc3PLength, Table) {
  const double r2 = std::sqrt(2.0);
  const std::vector<ArcCase> cases = {
      {"quarter_ccw", {2, 0}, {r2, r2}, {0, 2}, pi},
      {"quarter_cw", {0, 2}, {r2, r2}, {2, 0}, pi},
      {"three_quarters", {2, 0}, {0, -2}, {0, 2}, 3 * pi},
      {"half_far_from_origin", {1e6 + 1, 5e6}, {1e6, 5e6 + 1}, {1e6 - 1, 5e6}, pi},
      {"collinear_in_order", {0, 0}, {1, 1}, {3, 3}, 3 * std::sqrt(2.0)},
      {"collinear_back", {0, 0}, {2, 0}, {1, 0}, 3},
      {"coincident", {1, 1}, {1, 1}, {1, 1}, 0},
  };
  for (const ArcCase& c : cases)
    EXPECT_NEAR(gfxuCalcArc3PLength(c.p0, c.p1, c.p2), c.length, 1e-9) << c.name;
}

}  // namespace
}  // namespace Pixara
