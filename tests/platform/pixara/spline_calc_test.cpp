#include "platform/pixara/spline_calc.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/pt_vector.h"

namespace Pixara {
namespace {

using Kartex::T_POINT3D;

// The in-memory point set, with a destination that can be made to fail.
class PointSet : public CGfxPtVector3 {
 public:
  int addFailsAt = -1;
  int AddPoint(const T_POINT3D* p) override {
    if (static_cast<int>(Points().size()) == addFailsAt) return 30;
    return CGfxPtVector3::AddPoint(p);
  }
};

template <class T>
Fondix::StdRef<T> Make() {
  return Fondix::StdRef<T>::Adopt(new T());
}

int RunCalc(PointSet* src, PointSet* dst, unsigned degree, unsigned count) {
  void* p = pixaraAllocIntf(IID_IGfxSplineCalc);
  if (p == nullptr) return 30;
  auto calc = Fondix::StdRef<IGfxSplineCalc>::Adopt(static_cast<IGfxSplineCalc*>(p));
  calc->SetSource(src);
  calc->SetDestination(dst);
  calc->SetDegree(degree);
  calc->SetCount(count);
  return calc->Calc();
}

TEST(SplineCalc, QuadraticOverThreePointsIsTheBezierCurve) {
  // Clamped quadratic on 3 points: (1-t)^2 P0 + 2t(1-t) P1 + t^2 P2.
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  src->Points() = {{0, 0, 0}, {2, 4, 1}, {4, 0, 2}};
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 2, 4), 0);
  // t = 0, 1/4, 1/2, 3/4, 1; y = 8t(1-t), x = 4t, z = 2t.
  const double want[5][3] = {{0, 0, 0}, {1, 1.5, 0.5}, {2, 2, 1}, {3, 1.5, 1.5}, {4, 0, 2}};
  ASSERT_EQ(dst->Points().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(dst->Points()[i].x, want[i][0], 1e-12) << i;
    EXPECT_NEAR(dst->Points()[i].y, want[i][1], 1e-12) << i;
    EXPECT_NEAR(dst->Points()[i].z, want[i][2], 1e-12) << i;
  }
  EXPECT_FALSE(dst->IsClosed());
  // A second run replaces the points rather than adding to them.
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 2, 4), 0);
  EXPECT_EQ(dst->Points().size(), 5u);
}

TEST(SplineCalc, ClosedCubicPassesThroughTheKnotAverages) {
  // Periodic uniform cubic: at each knot (P[i-1] + 4 P[i] + P[i+1]) / 6.
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  src->Points() = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}};
  src->SetFlag(kPtFlagClosed, 1);
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 3, 8), 0);
  ASSERT_EQ(dst->Points().size(), 4u * 8 + 1);
  EXPECT_TRUE(dst->IsClosed());
  // The first sample is the knot of P1 (spans start at the degree).
  EXPECT_NEAR(dst->Points()[0].x, (0 + 4 * 6 + 6) / 6.0, 1e-12);
  EXPECT_NEAR(dst->Points()[0].y, (0 + 0 + 6) / 6.0, 1e-12);
  EXPECT_NEAR(dst->Points().back().x, dst->Points()[0].x, 1e-12);  // ends where it began
  EXPECT_NEAR(dst->Points().back().y, dst->Points()[0].y, 1e-12);
}

TEST(SplineCalc, CurveStaysInTheControlPointsHull) {
  // A zig-zag: every curve point within the control points' box (a
  // necessary consequence of the convex hull property), ends clamped.
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  for (int i = 0; i < 9; ++i) src->Points().push_back({i * 1.0, (i % 2) ? 10.0 : 0.0, 0});
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 4, 32), 0);
  ASSERT_EQ(dst->Points().size(), (9u - 4) * 32 + 1);
  for (const T_POINT3D& p : dst->Points()) {
    EXPECT_GE(p.x, 0.0);
    EXPECT_LE(p.x, 8.0);
    EXPECT_GE(p.y, 0.0);
    EXPECT_LE(p.y, 10.0);
  }
  EXPECT_DOUBLE_EQ(dst->Points().front().x, 0.0);
  EXPECT_NEAR(dst->Points().back().x, 8.0, 1e-12);
  EXPECT_NEAR(dst->Points().back().y, 0.0, 1e-12);
}

TEST(SplineCalc, FewPointsAndFailures) {
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  EXPECT_EQ(RunCalc(src.get(), dst.get(), 4, 32), 2);  // no control points
  src->Points() = {{1, 2, 0}};
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 4, 32), 0);
  ASSERT_EQ(dst->Points().size(), 1u);
  dst->Points().clear();
  src->Points() = {{0, 0, 0}, {4, 2, 0}};  // degree lowered to a straight line
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 4, 4), 0);
  ASSERT_EQ(dst->Points().size(), 5u);
  EXPECT_NEAR(dst->Points()[1].x, 1.0, 1e-12);
  EXPECT_NEAR(dst->Points()[1].y, 0.5, 1e-12);

  dst->Points().clear();
  dst->addFailsAt = 2;
  EXPECT_EQ(RunCalc(src.get(), dst.get(), 4, 4), 30);  // the destination's answer

  auto calc = Fondix::StdRef<IGfxSplineCalc>::Adopt(CreateSplineCalc());
  EXPECT_EQ(calc->Calc(), 10);
  EXPECT_EQ(calc->SetDegree(0), 10);
  EXPECT_EQ(calc->SetDegree(32), 10);
  EXPECT_EQ(calc->SetCount(0), 10);
  EXPECT_EQ(calc->SetCount(kSplineMaxCount + 1), 10);
}

}  // namespace
}  // namespace Pixara
