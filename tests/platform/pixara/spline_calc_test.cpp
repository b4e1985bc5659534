#include "platform/pixara/spline_calc.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/pixara_factory.h"

namespace Pixara {
namespace {

using Kartex::T_POINT3D;

// A point set in memory serving as source and destination.
class PointSet : public IGfxPtDestination3, public Fondix::IStdInterfaceImp {
 public:
  std::vector<T_POINT3D> pts;
  bool closed = false;
  int addFailsAt = -1;

  int CheckFlag(unsigned code) override { return code == kPtFlagClosed && closed ? 0 : 1; }
  int SetFlag(unsigned code, unsigned value) override {
    if (code == kPtFlagClosed) closed = value != 0;
    return 0;
  }
  int GetFlags(unsigned* out) override {
    *out = closed ? 1 : 0;
    return 0;
  }
  int SetFlags(unsigned value) override {
    closed = value & 1;
    return 0;
  }
  int GetPtCount(unsigned* out) override {
    *out = static_cast<unsigned>(pts.size());
    return 0;
  }
  int GetPoint(unsigned index, T_POINT3D* out) override {
    if (index >= pts.size()) return 2;
    *out = pts[index];
    return 0;
  }
  int GetPointPtr(unsigned, const T_POINT3D**) override { return 21; }
  int BeginPoints() override { return 0; }
  int SetPtCount(unsigned) override { return 21; }
  int SetPoint(unsigned, const T_POINT3D*) override { return 21; }
  int AddPoint(const T_POINT3D* p) override {
    if (static_cast<int>(pts.size()) == addFailsAt) return 30;
    pts.push_back(*p);
    return 0;
  }
  int DeletePoint(unsigned) override { return 21; }
  int ReservePoints(unsigned) override { return 21; }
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
  src->pts = {{0, 0, 0}, {2, 4, 1}, {4, 0, 2}};
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 2, 4), 0);
  // t = 0, 1/4, 1/2, 3/4, 1; y = 8t(1-t), x = 4t, z = 2t.
  const double want[5][3] = {{0, 0, 0}, {1, 1.5, 0.5}, {2, 2, 1}, {3, 1.5, 1.5}, {4, 0, 2}};
  ASSERT_EQ(dst->pts.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(dst->pts[i].x, want[i][0], 1e-12) << i;
    EXPECT_NEAR(dst->pts[i].y, want[i][1], 1e-12) << i;
    EXPECT_NEAR(dst->pts[i].z, want[i][2], 1e-12) << i;
  }
  EXPECT_FALSE(dst->closed);
}

TEST(SplineCalc, ClosedCubicPassesThroughTheKnotAverages) {
  // Periodic uniform cubic: at each knot (P[i-1] + 4 P[i] + P[i+1]) / 6.
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  src->pts = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}};
  src->closed = true;
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 3, 8), 0);
  ASSERT_EQ(dst->pts.size(), 4u * 8 + 1);
  EXPECT_TRUE(dst->closed);
  // The first sample is the knot of P1 (spans start at the degree).
  EXPECT_NEAR(dst->pts[0].x, (0 + 4 * 6 + 6) / 6.0, 1e-12);
  EXPECT_NEAR(dst->pts[0].y, (0 + 0 + 6) / 6.0, 1e-12);
  EXPECT_NEAR(dst->pts.back().x, dst->pts[0].x, 1e-12);  // ends where it began
  EXPECT_NEAR(dst->pts.back().y, dst->pts[0].y, 1e-12);
}

TEST(SplineCalc, CurveStaysInTheControlPointsHull) {
  // A zig-zag: every curve point within the control points' box (a
  // necessary consequence of the convex hull property), ends clamped.
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  for (int i = 0; i < 9; ++i) src->pts.push_back({i * 1.0, (i % 2) ? 10.0 : 0.0, 0});
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 4, 32), 0);
  ASSERT_EQ(dst->pts.size(), (9u - 4) * 32 + 1);
  for (const T_POINT3D& p : dst->pts) {
    EXPECT_GE(p.x, 0.0);
    EXPECT_LE(p.x, 8.0);
    EXPECT_GE(p.y, 0.0);
    EXPECT_LE(p.y, 10.0);
  }
  EXPECT_DOUBLE_EQ(dst->pts.front().x, 0.0);
  EXPECT_NEAR(dst->pts.back().x, 8.0, 1e-12);
  EXPECT_NEAR(dst->pts.back().y, 0.0, 1e-12);
}

TEST(SplineCalc, FewPointsAndFailures) {
  auto src = Make<PointSet>();
  auto dst = Make<PointSet>();
  EXPECT_EQ(RunCalc(src.get(), dst.get(), 4, 32), 2);  // no control points
  src->pts = {{1, 2, 0}};
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 4, 32), 0);
  ASSERT_EQ(dst->pts.size(), 1u);
  dst->pts.clear();
  src->pts = {{0, 0, 0}, {4, 2, 0}};  // degree lowered to a straight line
  ASSERT_EQ(RunCalc(src.get(), dst.get(), 4, 4), 0);
  ASSERT_EQ(dst->pts.size(), 5u);
  EXPECT_NEAR(dst->pts[1].x, 1.0, 1e-12);
  EXPECT_NEAR(dst->pts[1].y, 0.5, 1e-12);

  dst->pts.clear();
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
