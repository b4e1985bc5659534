#include "velumolib/rectification/distortion_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "distortion_test_support.h"
#include "synthetic_scene.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/report.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoBPDistCoeffs;
using VelumoLib::TVelumoBPDistMarker;
using VelumoLib::TVelumoBPDistMathCalcParms;

using VelumoTest::LineDistance;
using VelumoTest::Polynomial;
using VelumoTest::Undistort;

// Markers and the record pointing at them; reports of the library are kept.
// Points of exact geometry, typed as read closely.
const double kTypedExactly = VelumoLib::ClickPrecisionAtZoom(4.0);

class DistortionFit : public testing::Test {
 protected:
  void SetUp() override { VelumoLib::SetReportProc(&Record, &reports_); }
  void TearDown() override { VelumoLib::SetReportProc(nullptr, nullptr); }

  static void Record(std::u16string_view, std::u16string_view text, void* user) {
    static_cast<std::vector<std::u16string>*>(user)->emplace_back(text);
  }

  void Add(T_POINT2D first, T_POINT2D second, T_POINT2D mid) {
    markers_.push_back({sizeof(TVelumoBPDistMarker), first, second, mid});
  }

  void AddScene(const VelumoTest::CSyntheticScene& scene) {
    for (const auto& m : scene.DistortionMarkers()) Add(m.firstEnd, m.secondEnd, m.midPoint);
    parms_.Center = scene.OpticalAxis();
  }

  // The clicks' precision the fit is given; 0: not known.
  double precision_ = 0.0;

  TVelumoBPDistMathCalcParms& Parms() {
    pointers_.clear();
    for (auto& m : markers_) pointers_.push_back(&m);
    parms_.Size = sizeof parms_;
    parms_.ClickPrecision = precision_;
    parms_.MarkerCount = static_cast<uint32_t>(pointers_.size());
    parms_.Markers = pointers_.data();
    return parms_;
  }

  // Something other than the neutral result, to see it written.
  void Scribble() {
    auto& c = parms_.Coeffs;
    c.R3Coeff = c.R5Coeff = c.R7Coeff = c.R1Coeff = 9.0;
    c.CenterShift = {9.0, 9.0};
  }

  void ExpectNeutral() {
    const auto& c = parms_.Coeffs;
    EXPECT_EQ(+c.R3Coeff, 0.0);
    EXPECT_EQ(+c.R5Coeff, 0.0);
    EXPECT_EQ(+c.R7Coeff, 0.0);
    EXPECT_EQ(+c.R1Coeff, 1.0);
    EXPECT_EQ(+c.CenterShift.x, 0.0);
    EXPECT_EQ(+c.CenterShift.y, 0.0);
  }

  void Recover(const VelumoTest::TSceneParams& params) {
    const VelumoTest::CSyntheticScene scene(params);
    AddScene(scene);
    auto& p = Parms();
    ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 0u);
    const auto& c = p.Coeffs;
    EXPECT_EQ(+c.Size, sizeof(TVelumoBPDistCoeffs));
    EXPECT_EQ(+c.CenterShift.x, 0.0);
    EXPECT_EQ(+c.CenterShift.y, 0.0);
    // Straight lines cannot show a uniform scale: the fit equals the truth
    // taken at a scaled radius, P(s r) = s r + r3 s^3 r^3, with s its R1.
    // (Three points cannot show the S-shaped edges of a higher order
    // distortion, so the scenes keep to r3.)
    const double s = c.R1Coeff;
    const auto& d = scene.Params().distortion;
    EXPECT_NEAR(s, 1.0, 0.05);
    EXPECT_NEAR(+c.R3Coeff, d.r3 * s * s * s, 0.05 * std::abs(d.r3));
    // Over the radii the markers cover the two polynomials part by a tenth
    // of a pixel (of some 4 pixels of distortion there); nearer the centre
    // and beyond, the fit extrapolates.
    double inner = 1e300, reach = 0.0;
    for (const auto& m : scene.DistortionMarkers()) {
      for (T_POINT2D q : {m.firstEnd, m.secondEnd, m.midPoint}) {
        const double r = std::hypot(q.x - p.Center.x, q.y - p.Center.y);
        inner = std::min(inner, r);
        reach = std::max(reach, r);
      }
    }
    for (double r = inner; r <= reach; r += 5.0) {
      const double t = s * r;
      const double truth = t + d.r3 * std::pow(t, 3);
      EXPECT_NEAR(Polynomial(c, r), truth, 0.1) << r;
    }
    EXPECT_TRUE(reports_.empty());
  }

  // The record as it stands fitted, then its first `size` bytes alone as a
  // caller's shorter record: the same coefficients, nothing written beyond
  // its end.
  void ExpectShorterRecordFitsAsTheFullOne(uint32_t size) {
    ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(parms_), 0u);
    const VelumoLib::TVelumoBPDistCoeffs expected = parms_.Coeffs;
    alignas(8) unsigned char bytes[sizeof(TVelumoBPDistMathCalcParms)];
    std::memset(bytes, 0x5A, sizeof bytes);
    std::memcpy(bytes, &parms_, size);
    auto* shorter = reinterpret_cast<TVelumoBPDistMathCalcParms*>(bytes);
    shorter->Size = size;
    shorter->Coeffs.R1Coeff = 9.0;
    EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(*shorter), 0u);
    EXPECT_EQ(+shorter->Coeffs.R3Coeff, expected.R3Coeff);
    EXPECT_EQ(+shorter->Coeffs.R1Coeff, expected.R1Coeff);
    for (std::size_t i = size; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0x5A) << i;
  }

  TVelumoBPDistMathCalcParms parms_{};
  std::vector<TVelumoBPDistMarker> markers_;
  std::vector<TVelumoBPDistMarker*> pointers_;
  std::vector<std::u16string> reports_;
};

// Barrel distortion moving the corners of a 640 x 480 photograph inwards by
// about 12 pixels; a positive r3 gives pincushion distortion.
VelumoTest::TSceneParams BarrelScene(double r3 = -2.0e-7) {
  VelumoTest::TSceneParams p;
  p.camera.omega = 0.05;
  p.camera.phi = -0.04;
  p.distortion.r3 = r3;
  return p;
}

TEST_F(DistortionFit, RecoversTheRadialCoefficientsFromTheSceneMarkers) {
  for (double sceneR3 : {-2.0e-7, 3.0e-7}) {
    SCOPED_TRACE(sceneR3);
    markers_.clear();
    Recover(BarrelScene(sceneR3));
  }
}

TEST_F(DistortionFit, TheFittedModelStraightensTheMarkedEdges) {
  const VelumoTest::CSyntheticScene scene(BarrelScene());
  AddScene(scene);
  auto& p = Parms();
  ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 0u);
  for (const auto& m : scene.DistortionMarkers()) {
    const T_POINT2D a = Undistort(p.Coeffs, p.Center, m.firstEnd);
    const T_POINT2D b = Undistort(p.Coeffs, p.Center, m.secondEnd);
    const T_POINT2D mid = Undistort(p.Coeffs, p.Center, m.midPoint);
    // The markers bow by 0.6 to 1.8 pixels before the correction.
    EXPECT_GT(LineDistance(m.firstEnd, m.secondEnd, m.midPoint), 0.5);
    EXPECT_LT(LineDistance(a, b, mid), 0.02);
  }
}

TEST_F(DistortionFit, EstimatingTheCentreFindsItWhereItIs) {
  const VelumoTest::CSyntheticScene scene(BarrelScene());
  AddScene(scene);
  auto& p = Parms();
  ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 0u);
  const TVelumoBPDistCoeffs fixed = p.Coeffs;
  p.Flags = VelumoLib::kBPDistFlagEstimateCenter;
  ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 0u);
  EXPECT_NEAR(+p.Coeffs.CenterShift.x, 0.0, 1.0);
  EXPECT_NEAR(+p.Coeffs.CenterShift.y, 0.0, 1.0);
  const double corner = std::hypot(320.0, 240.0);
  EXPECT_NEAR(Polynomial(p.Coeffs, corner), Polynomial(fixed, corner), 1.0);
}

TEST_F(DistortionFit, RecordSizeOtherThanItsOwnAnswers10) {
  AddScene(VelumoTest::CSyntheticScene(BarrelScene()));
  for (uint32_t size : {0u, 103u, 104u, static_cast<uint32_t>(sizeof parms_ - 1),
                        static_cast<uint32_t>(sizeof parms_ + 1)}) {
    auto& p = Parms();
    p.Size = size;
    p.Coeffs.Size = 7;
    Scribble();
    EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 10u) << size;
    EXPECT_EQ(+p.Coeffs.Size, 7u);
    EXPECT_EQ(+p.Coeffs.R1Coeff, 9.0);
  }
}

// A caller's record that ends before the clicks' precision is fitted as one
// whose precision is not known, and nothing beyond its end is written.
TEST_F(DistortionFit, ARecordEndingBeforeTheClickPrecisionIsFittedWithoutIt) {
  AddScene(VelumoTest::CSyntheticScene(BarrelScene()));
  auto& full = Parms();
  full.ClickPrecision = 0.0;
  ExpectShorterRecordFitsAsTheFullOne(VelumoLib::kBPDistCalcParmsSizeWithoutPrecision);
}

// A caller's record that ends before the points' own precisions is fitted
// with the clicks' precision for every point, and nothing beyond its end is
// written.
TEST_F(DistortionFit, ARecordEndingBeforeThePointPrecisionsIsFittedWithTheClicksOne) {
  AddScene(VelumoTest::CSyntheticScene(BarrelScene()));
  precision_ = kTypedExactly;
  auto& full = Parms();
  full.PointPrecisions = nullptr;
  ExpectShorterRecordFitsAsTheFullOne(VelumoLib::kBPDistCalcParmsSizeWithoutPointPrecisions);
}

// Each marker is weighed by its own points. Among markers clicked close
// (a tenth of a pixel), one placed at a coarse zoom (4 pixels) that lies a
// few pixels off its edge is within its clicks; one clicked close lying as
// far off is named, however coarsely another was placed. Every point at
// one precision fits as that precision given for all.
TEST_F(DistortionFit, EachMarkerIsJudgedByThePrecisionOfItsOwnPoints) {
  constexpr double kClose = 0.1, kCoarse = 4.0, kOff = 7.0;
  const VelumoTest::CSyntheticScene scene(BarrelScene());
  AddScene(scene);
  const std::size_t n = markers_.size();
  ASSERT_GE(n, 4u);
  // The middle of marker m moved across its chord.
  auto off = [&](std::size_t m) {
    TVelumoBPDistMarker& k = markers_[m];
    const double dx = k.SecondEnd.x - k.FirstEnd.x, dy = k.SecondEnd.y - k.FirstEnd.y;
    const double l = std::hypot(dx, dy);
    k.MidPoint.x += -dy / l * kOff;
    k.MidPoint.y += dx / l * kOff;
  };
  std::vector<double> points(3 * n, kClose);
  for (int i = 0; i < 3; ++i) points[i] = kCoarse;
  const struct {
    const char* name;
    std::size_t moved;
    unsigned code;
  } rows[] = {{"the coarse marker off", 0, 0u}, {"a close marker off", 1, 6u}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    markers_.clear();
    AddScene(scene);
    off(row.moved);
    precision_ = kCoarse;
    auto& p = Parms();
    p.PointPrecisions = points.data();
    VelumoLib::TBPDistVerdict verdict;
    EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), row.code);
    if (row.code == 6u) {
      EXPECT_EQ(verdict.marker, row.moved);
    }
  }

  markers_.clear();
  AddScene(scene);
  off(1);
  const std::vector<double> same(3 * n, kCoarse);
  precision_ = kCoarse;
  auto& one = Parms();
  one.PointPrecisions = nullptr;
  const unsigned alone = VelumoLib::VelumoCalcBPDistCoeffs(one);
  const VelumoLib::TVelumoBPDistCoeffs byClicks = one.Coeffs;
  auto& each = Parms();
  each.PointPrecisions = same.data();
  EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(each), alone);
  EXPECT_EQ(+each.Coeffs.R3Coeff, byClicks.R3Coeff);
  EXPECT_EQ(+each.Coeffs.CenterShift.x, byClicks.CenterShift.x);
}

TEST_F(DistortionFit, NoMarkerGivesTheNeutralResult) {
  for (uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
    auto& p = Parms();
    p.Flags = flags;
    Scribble();
    EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 2u);
    ExpectNeutral();
  }
  EXPECT_TRUE(reports_.empty());
}

struct BadMarker {
  const char* name;
  T_POINT2D first, second, mid;
};

const BadMarker kUnusableMarkers[] = {
    {"ends coincide", {10, 20}, {10, 20}, {155, 30}},
    {"all three at one point", {10, 20}, {10, 20}, {10, 20}},
    {"middle at an end", {10, 20}, {300, 40}, {10, 20}},
    {"not finite", {10, 20}, {300, 40}, {155, std::nan("")}},
};

TEST_F(DistortionFit, AnUnusableMarkerEndsTheFitWithTheNeutralResult) {
  const VelumoTest::CSyntheticScene scene(BarrelScene());
  for (const auto& bad : kUnusableMarkers) {
    for (uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
      markers_.clear();
      AddScene(scene);  // good markers first
      Add(bad.first, bad.second, bad.mid);
      auto& p = Parms();
      p.Flags = flags;
      Scribble();
      EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 2u) << bad.name;
      ExpectNeutral();
    }
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(DistortionFit, NullMarkersAnswer10) {
  AddScene(VelumoTest::CSyntheticScene(BarrelScene()));
  auto& p = Parms();
  p.Markers[1] = nullptr;
  Scribble();
  EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 10u);
  EXPECT_EQ(+p.Coeffs.R1Coeff, 9.0);
  p.Markers = nullptr;
  EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffsNoCenterFix(p), 10u);
  EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffsCenterFix(p), 10u);
}

TEST_F(DistortionFit, ASingularSystemIsReportedAndGivesTheNeutralResult) {
  // A chord through the distortion centre: every radial line meets it at
  // the centre, so every sample has the undistorted radius 0.
  Add({-100.0, -50.0}, {100.0, 50.0}, {0.0, 30.0});
  auto& p = Parms();
  p.Center = {0.0, 0.0};
  Scribble();
  EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 2u);
  ExpectNeutral();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], u"TGenMtx::Solve(): Singular matrix!");
}

TEST(DistortionMarkerPoints, TheEndsAreTheTwoPointsFarthestApart) {
  const T_POINT2D a{100, 100}, b{1500, 100}, mid{800, 110};
  const struct {
    const char* name;
    T_POINT2D p[3];
    T_POINT2D want[3];
  } rows[] = {
      {"end, end, middle", {a, b, mid}, {a, b, mid}},
      {"end, middle, end", {a, mid, b}, {a, b, mid}},
      {"middle, end, end", {mid, b, a}, {b, a, mid}},
  };
  for (const auto& row : rows) {
    const auto got = VelumoLib::OrderedBPDistPoints(row.p[0], row.p[1], row.p[2]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i].x, row.want[i].x) << row.name << " " << i;
      EXPECT_EQ(got[i].y, row.want[i].y) << row.name << " " << i;
    }
  }
  // A point that is not finite moves nothing: the fit then finds the marker
  // unusable.
  const auto got = VelumoLib::OrderedBPDistPoints(a, b, {std::nan(""), 0});
  EXPECT_EQ(got[0].x, a.x);
  EXPECT_EQ(got[1].x, b.x);
  EXPECT_TRUE(std::isnan(got[2].x));
}

// A façade on a 1600 x 1100 photograph whose lens bows its straight edges by
// about 11 pixels: distorted = centre + d (1 + k |d|^2).
constexpr double kFacadeBarrel = -5.0e-8;
constexpr T_POINT2D kFacadeCentre{800, 550};

T_POINT2D FacadeDistort(T_POINT2D u) {
  const double dx = u.x - kFacadeCentre.x, dy = u.y - kFacadeCentre.y;
  const double f = 1.0 + kFacadeBarrel * (dx * dx + dy * dy);
  return {kFacadeCentre.x + dx * f, kFacadeCentre.y + dy * f};
}

// A straight edge as the photograph shows it: its ends and its middle.
struct FacadeEdge {
  T_POINT2D first, second, mid;
};
FacadeEdge Edge(T_POINT2D a, T_POINT2D b) {
  return {FacadeDistort(a), FacadeDistort(b), FacadeDistort({(a.x + b.x) / 2, (a.y + b.y) / 2})};
}
const FacadeEdge kFacadeEdges[] = {Edge({100, 1000}, {1500, 1000}), Edge({100, 100}, {1500, 100}),
                                   Edge({150, 100}, {150, 1000})};

// The orders a user may click a marker's points in.
enum class Order { kEndEndMiddle, kEndMiddleEnd, kMiddleEndEnd };
const Order kOrders[] = {Order::kEndEndMiddle, Order::kEndMiddleEnd, Order::kMiddleEndEnd};

TVelumoBPDistMarker Clicked(const FacadeEdge& e, Order order) {
  const uint32_t size = sizeof(TVelumoBPDistMarker);
  switch (order) {
    case Order::kEndMiddleEnd:
      return {size, e.first, e.mid, e.second};
    case Order::kMiddleEndEnd:
      return {size, e.mid, e.first, e.second};
    case Order::kEndEndMiddle:
      break;
  }
  return {size, e.first, e.second, e.mid};
}

// Where the correction first stops rising, walking out from the centre to
// `reach` by half pixels; 0 when it rises all the way.
double FirstFold(const TVelumoBPDistCoeffs& c, double reach) {
  double last = 0.0;
  for (double r = 0.5; r <= reach + 0.5; r += 0.5) {
    const double v = Polynomial(c, r);
    if (!(v > last)) return r;
    last = v;
  }
  return 0.0;
}

double FarthestCorner(T_POINT2D centre, double width, double height) {
  double reach = 0.0;
  for (double x : {0.0, width}) {
    for (double y : {0.0, height}) reach = std::max(reach, std::hypot(x - centre.x, y - centre.y));
  }
  return reach;
}

TEST_F(DistortionFit, EveryPointOrderStraightensTheBowedEdgesOfAFacade) {
  for (std::size_t count : {std::size_t{1}, std::size_t{3}}) {
    for (Order order : kOrders) {
      SCOPED_TRACE(::testing::Message() << count << " markers, order " << int(order));
      markers_.clear();
      for (std::size_t i = 0; i < count; ++i) markers_.push_back(Clicked(kFacadeEdges[i], order));
      auto& p = Parms();
      p.Center = kFacadeCentre;
      p.ImageWidth = 1600;
      p.ImageHeight = 1100;
      ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p), 0u);
      EXPECT_EQ(FirstFold(p.Coeffs, FarthestCorner(p.Center, 1600, 1100)), 0.0);
      for (std::size_t i = 0; i < count; ++i) {
        const FacadeEdge& e = kFacadeEdges[i];
        EXPECT_GT(LineDistance(e.first, e.second, e.mid), 6.0);
        const T_POINT2D a = Undistort(p.Coeffs, p.Center, e.first);
        const T_POINT2D b = Undistort(p.Coeffs, p.Center, e.second);
        const T_POINT2D mid = Undistort(p.Coeffs, p.Center, e.mid);
        EXPECT_LT(LineDistance(a, b, mid), 0.5) << i;
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// Edges of the sample photograph (868 x 600, y up from the bottom edge), the
// middle point placed by hand a little off the chord, as on a photograph
// whose edges are straight already.
struct NearStraight {
  const char* name;
  T_POINT2D first, second, mid;
};
const NearStraight kSampleEdges[] = {
    {"cornice", {485, 217.5}, {745, 257.5}, {615, 237.5}},
    {"sill", {262.5, 193.5}, {485, 230}, {373.75, 211.75}},
    {"jamb", {152.7, 443}, {150.7, 237}, {151.7, 340}},
};

TEST_F(DistortionFit, AFitIsAnsweredOnlyWhenItsCorrectionRisesToTheFarthestCorner) {
  struct Row {
    std::string name;
    std::vector<TVelumoBPDistMarker> markers;
    T_POINT2D centre;
    double width, height;
  };
  std::vector<Row> rows;
  for (Order order : kOrders) {
    rows.push_back({"facade, one marker, order " + std::to_string(int(order)),
                    {Clicked(kFacadeEdges[1], order)},
                    kFacadeCentre,
                    1600,
                    1100});
  }
  const uint32_t size = sizeof(TVelumoBPDistMarker);
  for (std::size_t i = 0; i < std::size(kSampleEdges); ++i) {
    for (std::size_t j = i + 1; j < std::size(kSampleEdges); ++j) {
      for (double off : {-1.0, -0.5, 0.5, 1.0}) {
        const NearStraight& a = kSampleEdges[i];
        const NearStraight& b = kSampleEdges[j];
        // Off across the chord, to the same side in the picture.
        auto shifted = [off](const NearStraight& e) {
          const double dx = e.second.x - e.first.x, dy = e.second.y - e.first.y;
          const double n = std::hypot(dx, dy);
          return T_POINT2D{e.mid.x - dy / n * off, e.mid.y + dx / n * off};
        };
        rows.push_back(
            {std::string(a.name) + " and " + b.name + " " + std::to_string(off),
             {{size, a.first, a.second, shifted(a)}, {size, b.first, b.second, shifted(b)}},
             {434, 300},
             868,
             600});
      }
    }
  }
  int answered = 0;
  for (const Row& row : rows) {
    for (uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
      SCOPED_TRACE(row.name + (flags ? ", centre estimated" : ""));
      markers_ = row.markers;
      auto& p = Parms();
      p.Center = row.centre;
      p.ImageWidth = row.width;
      p.ImageHeight = row.height;
      p.Flags = flags;
      Scribble();
      const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(p);
      if (code == VelumoLib::kBPDistNotRising || code == VelumoLib::kBPDistStraight ||
          code == VelumoLib::kBPDistUnsupported) {
        ExpectNeutral();
        continue;
      }
      ASSERT_EQ(code, 0u);
      ++answered;
      const T_POINT2D centre{p.Center.x + p.Coeffs.CenterShift.x,
                             p.Center.y + p.Coeffs.CenterShift.y};
      EXPECT_EQ(FirstFold(p.Coeffs, FarthestCorner(centre, row.width, row.height)), 0.0);
    }
  }
  // The façade, at least, is corrected.
  EXPECT_GE(answered, 3);
}

// ---- the terms the markers support

// A grid of straight lines photographed through a radial lens about the
// middle of the photograph: distorted = centre + u (1 + k |u|^2); k < 0
// bows the lines outwards (barrel), k > 0 inwards (pincushion).
struct GridLens {
  double width, height, k;
  T_POINT2D Centre() const { return {width / 2, height / 2}; }
  T_POINT2D Distort(T_POINT2D p) const {
    const T_POINT2D c = Centre();
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double f = 1.0 + k * (dx * dx + dy * dy);
    return {c.x + dx * f, c.y + dy * f};
  }
  double Margin() const { return height / 20; }
  // The grid's lines near the borders: top, bottom, left, right.
  std::vector<std::pair<T_POINT2D, T_POINT2D>> OuterLines() const {
    const double m = Margin();
    return {{{m, height - m}, {width - m, height - m}},
            {{m, m}, {width - m, m}},
            {{m, m}, {m, height - m}},
            {{width - m, m}, {width - m, height - m}}};
  }
  // Lines a user marks, outer ones first, then inner ones.
  std::vector<std::pair<T_POINT2D, T_POINT2D>> MarkedLines() const {
    auto lines = OuterLines();
    const double m = Margin();
    lines.push_back({{m, height / 4}, {width - m, height / 4}});
    lines.push_back({{width / 4, m}, {width / 4, height - m}});
    return lines;
  }
};

// The lens whose top grid line bows by about `sagitta` pixels: the bow of a
// line at h from the centre over half-length L is about |k| h L^2.
GridLens GridWithBow(double width, double height, double sagitta, double sign) {
  const double h = height / 2 - height / 20, l = width / 2 - height / 20;
  return {width, height, sign * sagitta / (h * l * l)};
}

// The largest distance of a curve's points from the chord of its ends.
template <typename Curve>
double Sagitta(Curve curve) {
  const T_POINT2D a = curve(0.0), b = curve(1.0);
  double most = 0.0;
  for (int i = 1; i < 64; ++i) most = std::max(most, LineDistance(a, b, curve(i / 64.0)));
  return most;
}

T_POINT2D Along(T_POINT2D a, T_POINT2D b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

TVelumoBPDistMarker MarkerOn(const GridLens& lens, T_POINT2D a, T_POINT2D b, Order order) {
  const FacadeEdge e{lens.Distort(a), lens.Distort(b), lens.Distort(Along(a, b, 0.5))};
  return Clicked(e, order);
}

// Barrel and pincushion grids at 1200 x 800 and 4000 x 3000 with 1, 3 and 6
// markers clicked in every order: the outer lines of the grid come out
// straight to what the walks measured, with the r^3 term alone.
TEST_F(DistortionFit, GridsComeOutStraightWithTheTermsTheirMarkersSupport) {
  const struct {
    double width, height, sagitta, straight;
  } sizes[] = {{1200, 800, 25, 1.3}, {4000, 3000, 88, 5.5}};
  for (const auto& size : sizes) {
    for (const double sign : {-1.0, 1.0}) {
      const GridLens lens = GridWithBow(size.width, size.height, size.sagitta, sign);
      for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
        for (const Order order : kOrders) {
          SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height
                                            << (sign < 0 ? " barrel, " : " pincushion, ") << count
                                            << " markers, order " << int(order));
          markers_.clear();
          const auto lines = lens.MarkedLines();
          for (std::size_t i = 0; i < count; ++i)
            markers_.push_back(MarkerOn(lens, lines[i].first, lines[i].second, order));
          auto& p = Parms();
          p.Center = lens.Centre();
          p.ImageWidth = size.width;
          p.ImageHeight = size.height;
          VelumoLib::TBPDistVerdict verdict;
          ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), 0u)
              << verdict.terms << " " << verdict.marker << " " << verdict.bow << " " << verdict.left
              << " " << verdict.move;
          EXPECT_GE(verdict.terms, 1u);
          EXPECT_LE(verdict.terms, count);
          EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
          for (const auto& [a, b] : lens.OuterLines()) {
            auto shown = [&](double t) { return lens.Distort(Along(a, b, t)); };
            auto corrected = [&](double t) { return Undistort(p.Coeffs, p.Center, shown(t)); };
            const double before = Sagitta(shown), after = Sagitta(corrected);
            EXPECT_GT(before, size.sagitta * 0.6);
            EXPECT_LT(after, size.straight) << before << " -> " << after;
          }
        }
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// A lens of r^3 and r^5 marked along six lines: the second term is taken
// where it straightens the markers beyond the clicks' scatter, leaving
// none of them (bowed by 11 to 170 pixels) more than a few pixels.
TEST_F(DistortionFit, AFurtherTermIsTakenWhenItStraightensTheMarkersClearly) {
  precision_ = kTypedExactly;
  const double width = 4000, height = 3000;
  const T_POINT2D centre{width / 2, height / 2};
  auto distort = [&](T_POINT2D p) {
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double r2 = (dx * dx + dy * dy) / 1.0e6;
    const double f = 1.0 - 0.012 * r2 + 0.001 * r2 * r2;
    return T_POINT2D{centre.x + dx * f, centre.y + dy * f};
  };
  const GridLens grid{width, height, 0.0};
  for (const auto& [a, b] : grid.MarkedLines())
    Add(distort(a), distort(b), distort(Along(a, b, 0.5)));
  auto& p = Parms();
  p.Center = centre;
  p.ImageWidth = width;
  p.ImageHeight = height;
  VelumoLib::TBPDistVerdict verdict;
  ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), 0u)
      << verdict.terms << " " << verdict.marker << " " << verdict.bow << " " << verdict.left << " "
      << verdict.move;
  EXPECT_GE(verdict.terms, 2u);
  EXPECT_NE(+p.Coeffs.R5Coeff, 0.0);
  for (const auto& m : markers_) {
    const T_POINT2D a = Undistort(p.Coeffs, p.Center, m.FirstEnd);
    const T_POINT2D b = Undistort(p.Coeffs, p.Center, m.SecondEnd);
    EXPECT_LT(LineDistance(a, b, Undistort(p.Coeffs, p.Center, m.MidPoint)), 3.5);
  }
}

struct MarkerRow {
  const char* name;
  std::vector<std::array<T_POINT2D, 3>> markers;  // as typed: end, end, middle
};

// The row's markers on a photograph of 1200 x 800 about its middle, the
// coefficients scribbled over.
class GridDistortionFit : public DistortionFit {
 protected:
  TVelumoBPDistMathCalcParms& GridParms(const MarkerRow& row, uint32_t flags = 0) {
    markers_.clear();
    for (const auto& m : row.markers)
      markers_.push_back({sizeof(TVelumoBPDistMarker), m[0], m[1], m[2]});
    auto& p = Parms();
    p.Center = {600, 400};
    p.ImageWidth = 1200;
    p.ImageHeight = 800;
    p.Flags = flags;
    Scribble();
    return p;
  }
};

// Markers on a straight grid of 1200 x 800 clicked with about a pixel of
// scatter, the clicks' precision not given: nothing is corrected and no
// marker blamed; the neutral result, "not needed" where no line of the
// photograph could bow beyond a pixel, else "cannot tell" (three to six
// markers clicked a pixel off leave the corners open).
TEST_F(GridDistortionFit, MarkersStraightWithinAClickAskForNoCorrection) {
  const MarkerRow rows[] = {
      {"three",
       {{{{200, 645}, {1000, 645}, {600, 646}}},
        {{{186, 100}, {186, 700}, {187, 400}}},
        {{{200, 155}, {1000, 155}, {600, 154.5}}}}},
      {"six",
       {{{{200, 645}, {1000, 645}, {600, 646}}},
        {{{186, 100}, {186, 700}, {187, 400}}},
        {{{200, 155}, {1000, 155}, {600, 154.5}}},
        {{{1014, 100}, {1014, 700}, {1015, 400}}},
        {{{200, 400}, {1000, 400}, {600, 401}}},
        {{{600, 100}, {600, 700}, {599, 400}}}}},
      {"one, bowed a pixel and a half", {{{{186, 100}, {186, 700}, {184.5, 400}}}}},
  };
  for (const MarkerRow& row : rows) {
    for (uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
      SCOPED_TRACE(::testing::Message() << row.name << (flags ? ", centre estimated" : ""));
      auto& p = GridParms(row, flags);
      VelumoLib::TBPDistVerdict verdict;
      const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict);
      EXPECT_TRUE(code == VelumoLib::kBPDistStraight || code == VelumoLib::kBPDistUnsupported)
          << code;
      ExpectNeutral();
      EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
      if (code == VelumoLib::kBPDistStraight) {
        EXPECT_EQ(verdict.terms, 0u);
        EXPECT_LE(verdict.bow, 1.6);
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// Bows no radial lens gives, alone or among markers of a barrel lens: the
// fit refuses them with the neutral result and names the marker at fault.
TEST_F(GridDistortionFit, ABowNoLensGivesIsRefusedByItsMarker) {
  const GridLens lens = GridWithBow(1200, 800, 25, -1.0);
  const auto lines = lens.MarkedLines();
  auto good = [&](std::size_t i) {
    const TVelumoBPDistMarker m =
        MarkerOn(lens, lines[i].first, lines[i].second, Order::kEndEndMiddle);
    return std::array<T_POINT2D, 3>{m.FirstEnd, m.SecondEnd, m.MidPoint};
  };
  const struct {
    MarkerRow row;
    uint32_t culprit;
  } rows[] = {
      {{"chord near the centre", {{{{200, 400}, {600, 400}, {1000, 430}}}}}, 0},
      {{"near the centre", {{{{520, 450}, {680, 450}, {600, 452}}}}}, 0},
      {{"bowed 140 pixels", {{{{150, 740}, {1050, 740}, {600, 600}}}}}, 0},
      {{"bowed 140 pixels after three of a barrel lens",
        {good(0), good(2), good(1), {{{150, 740}, {1050, 740}, {600, 600}}}}},
       3},
      {{"bowed against a barrel lens",
        {good(0), good(1), {{{1014, 100}, {1014, 700}, {1005, 400}}}, good(2)}},
       2},
  };
  for (const auto& [row, culprit] : rows) {
    SCOPED_TRACE(row.name);
    auto& p = GridParms(row);
    VelumoLib::TBPDistVerdict verdict;
    const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict);
    EXPECT_TRUE(code == VelumoLib::kBPDistNotRising || code == VelumoLib::kBPDistTooFar ||
                code == VelumoLib::kBPDistMarkerOff)
        << code;
    ExpectNeutral();
    EXPECT_EQ(verdict.marker, culprit);
    const auto& m = row.markers[culprit];
    const auto [a, b, mid] = VelumoLib::OrderedBPDistPoints(m[0], m[1], m[2]);
    EXPECT_NEAR(verdict.bow, LineDistance(a, b, mid), 1e-9);
  }
}

// A marker whose chord runs through the distortion centre gives the
// normal equations nothing: a fit of it alone is singular. Beside a marker
// no lens straightens, the fit answers by the bowed one; the singular
// system of its trial without that marker stays the fit's own.
TEST_F(GridDistortionFit, ASingularTrialFitIsNotReported) {
  const MarkerRow row{
      "chord through the centre, then bowed 140 pixels",
      {{{{500, 350}, {700, 450}, {600, 430}}}, {{{150, 740}, {1050, 740}, {600, 600}}}}};
  for (uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
    SCOPED_TRACE(flags ? "centre estimated" : "centre fixed");
    reports_.clear();
    auto& p = GridParms(row, flags);
    VelumoLib::TBPDistVerdict verdict;
    const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict);
    EXPECT_TRUE(code == VelumoLib::kBPDistNotRising || code == VelumoLib::kBPDistTooFar) << code;
    ExpectNeutral();
    EXPECT_EQ(verdict.marker, 1u);
    EXPECT_NEAR(verdict.bow, 140.0, 1e-9);
    EXPECT_TRUE(reports_.empty()) << reports_.size();
  }
}

// A centre or an image size that is not a number gives no lens and names
// no marker: the markers are not at fault.
TEST_F(GridDistortionFit, ACentreOrSizeNotFiniteGivesNoDataAndNoMarker) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const MarkerRow row{"barrel",
                      {{{{200, 645}, {1000, 645}, {600, 655}}},
                       {{{186, 100}, {186, 700}, {196, 400}}},
                       {{{200, 155}, {1000, 155}, {600, 145}}}}};
  const struct {
    const char* name;
    T_POINT2D centre;
    double width, height;
  } cases[] = {
      {"centre x not a number", {nan, 400}, 1200, 800},
      {"centre y infinite", {600, -inf}, 1200, 800},
      {"width infinite", {600, 400}, inf, 800},
      {"both sizes infinite", {600, 400}, inf, inf},
      {"height not a number", {600, 400}, 1200, nan},
  };
  for (const auto& c : cases) {
    for (uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
      SCOPED_TRACE(::testing::Message() << c.name << (flags ? ", centre estimated" : ""));
      auto& p = GridParms(row, flags);
      p.Center = c.centre;
      p.ImageWidth = c.width;
      p.ImageHeight = c.height;
      VelumoLib::TBPDistVerdict verdict;
      EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), VelumoLib::kBPDistNoData);
      ExpectNeutral();
      EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
      EXPECT_EQ(verdict.terms, 0u);
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// ---- lenses of r^3 and r^5 on a 6000 x 4000 photograph

// distorted = centre + u (1 + k1 (|u| / R)^2 + k2 (|u| / R)^4), R the half
// diagonal. Of opposite signs the two terms bow edges one way near the
// middle and the other way near the borders (a moustache).
struct TwoTermLens {
  double k1, k2;
  static constexpr double kWidth = 6000, kHeight = 4000;
  double width = kWidth, height = kHeight;
  static T_POINT2D Centre() { return {kWidth / 2, kHeight / 2}; }
  T_POINT2D Distort(T_POINT2D p) const {
    const T_POINT2D c = Centre();
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double t2 = (dx * dx + dy * dy) / (c.x * c.x + c.y * c.y);
    const double f = 1.0 + k1 * t2 + k2 * t2 * t2;
    return {c.x + dx * f, c.y + dy * f};
  }
};

const TwoTermLens kTwoTermLenses[] = {{-0.03, -0.02}, {-0.03, 0.03},  {-0.02, 0.02},
                                      {0.02, -0.02},  {-0.04, 0.035}, {-0.02, -0.01}};

using Line = std::pair<T_POINT2D, T_POINT2D>;

// Straight edges as a user marks them: near the four borders, `margin` in,
// and two inner lines across and up.
std::vector<Line> MarkedEdges(double margin, double across, double up) {
  const double w = TwoTermLens::kWidth, h = TwoTermLens::kHeight, m = margin;
  return {{{m, h - m}, {w - m, h - m}}, {{m, m}, {w - m, m}},           {{m, m}, {m, h - m}},
          {{w - m, m}, {w - m, h - m}}, {{m, across}, {w - m, across}}, {{up, m}, {up, h - m}}};
}

// How far the corrected image of the edge strays from the line through its
// corrected ends, the photograph's curve followed in 64 steps.
double CorrectedStraightness(const TwoTermLens& lens, const TVelumoBPDistCoeffs& c,
                             T_POINT2D centre, const Line& edge) {
  return Sagitta([&](double t) {
    return Undistort(c, centre, lens.Distort(Along(edge.first, edge.second, t)));
  });
}

class TwoTermLensFit : public DistortionFit {
 protected:
  // The edges' markers through the lens, the points clicked in `order`.
  void Place(const TwoTermLens& lens, const std::vector<Line>& edges, Order order) {
    markers_.clear();
    for (const auto& [a, b] : edges) markers_.push_back(MarkerOn(lens, a, b, order));
  }

  TVelumoBPDistMathCalcParms& LensParms(uint32_t flags) {
    auto& p = Parms();
    p.Center = TwoTermLens::Centre();
    p.ImageWidth = TwoTermLens::kWidth;
    p.ImageHeight = TwoTermLens::kHeight;
    p.Flags = flags;
    Scribble();
    return p;
  }

  static TVelumoBPDistMarker MarkerOn(const TwoTermLens& lens, T_POINT2D a, T_POINT2D b,
                                      Order order) {
    return Clicked({lens.Distort(a), lens.Distort(b), lens.Distort(Along(a, b, 0.5))}, order);
  }
};

// Six markers with their ends and middles on the photograph's curves,
// through lenses whose r^5 term matters, the moustache lenses among them:
// every marked edge, and two edges left unmarked, come out straight.
TEST_F(TwoTermLensFit, EdgesOfLensesOfTwoTermsComeOutStraight) {
  precision_ = kTypedExactly;
  const struct {
    const char* name;
    std::vector<Line> edges;
  } layouts[] = {{"borders 200 in, inner lines at a quarter", MarkedEdges(200, 1000, 1500)},
                 {"borders 100 in, inner lines at a third", MarkedEdges(100, 4000.0 / 3, 4000)}};
  const std::vector<Line> unmarked = {{{300, 3000}, {5700, 3000}}, {{4500, 300}, {4500, 3700}}};
  for (const TwoTermLens& lens : kTwoTermLenses) {
    for (const auto& layout : layouts) {
      for (const uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
        for (const Order order : {Order::kEndEndMiddle, Order::kMiddleEndEnd}) {
          SCOPED_TRACE(::testing::Message()
                       << "k1 " << lens.k1 << ", k2 " << lens.k2 << ", " << layout.name
                       << (flags ? ", centre estimated" : "") << ", order " << int(order));
          Place(lens, layout.edges, order);
          auto& p = LensParms(flags);
          VelumoLib::TBPDistVerdict verdict;
          ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), 0u)
              << "marker " << verdict.marker << " bowed " << verdict.bow << ", left "
              << verdict.left;
          EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
          EXPECT_GE(verdict.terms, 1u);
          const T_POINT2D centre{p.Center.x + p.Coeffs.CenterShift.x,
                                 p.Center.y + p.Coeffs.CenterShift.y};
          EXPECT_EQ(FirstFold(p.Coeffs, FarthestCorner(centre, 6000, 4000)), 0.0);
          std::vector<Line> edges = layout.edges;
          edges.insert(edges.end(), unmarked.begin(), unmarked.end());
          for (std::size_t i = 0; i < edges.size(); ++i) {
            auto shown = [&](double t) {
              return lens.Distort(Along(edges[i].first, edges[i].second, t));
            };
            EXPECT_GT(Sagitta(shown), 2.0) << i;
            EXPECT_LT(CorrectedStraightness(lens, p.Coeffs, centre, edges[i]), 1.0) << i;
          }
        }
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// The same six markers and one whose middle lies off its edge, across it by
// 40 pixels either way or by 120: whatever lens bends to take it in, it is
// the marker named, wherever it stands among the others.
TEST_F(TwoTermLensFit, AMarkerOffItsEdgeAmongThemIsRefusedByName) {
  const std::vector<Line> edges = MarkedEdges(200, 1000, 1500);
  const Line off{{1800, 2800}, {4800, 3000}};
  for (const TwoTermLens& lens : kTwoTermLenses) {
    for (const double by : {40.0, -40.0, 120.0}) {
      for (const std::size_t at : {std::size_t{0}, std::size_t{6}}) {
        SCOPED_TRACE(::testing::Message() << "k1 " << lens.k1 << ", k2 " << lens.k2
                                          << ", middle off by " << by << ", marker " << at);
        Place(lens, edges, Order::kEndEndMiddle);
        TVelumoBPDistMarker bad = MarkerOn(lens, off.first, off.second, Order::kEndEndMiddle);
        const double dx = bad.SecondEnd.x - bad.FirstEnd.x, dy = bad.SecondEnd.y - bad.FirstEnd.y;
        const double n = std::hypot(dx, dy);
        bad.MidPoint = {bad.MidPoint.x - dy / n * by, bad.MidPoint.y + dx / n * by};
        markers_.insert(markers_.begin() + std::ptrdiff_t(at), bad);
        VelumoLib::TBPDistVerdict verdict;
        const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(LensParms(0), &verdict);
        EXPECT_TRUE(code == VelumoLib::kBPDistMarkerOff || code == VelumoLib::kBPDistNotRising ||
                    code == VelumoLib::kBPDistTooFar)
            << code;
        ExpectNeutral();
        EXPECT_EQ(verdict.marker, at);
        EXPECT_NEAR(verdict.bow, LineDistance(bad.FirstEnd, bad.SecondEnd, bad.MidPoint), 1e-9);
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// ---- lenses marked in whole lines and in halves

// A photograph through a lens whose correction of the distorted radius is
// 1 - 0.06 rho^2 + 0.08 rho^4, rho the radius over the half diagonal: edges
// bow outwards near the middle and back near the borders.
struct MoustacheLens {
  double width, height;
  T_POINT2D Centre() const { return {width / 2, height / 2}; }
  // The correction of a photograph point's radius.
  double Corrected(double rd) const {
    const double t2 = (rd * rd) / (width * width / 4 + height * height / 4);
    return rd * (1.0 - 0.06 * t2 + 0.08 * t2 * t2);
  }
  T_POINT2D Distort(T_POINT2D u) const {
    const T_POINT2D c = Centre();
    const double dx = u.x - c.x, dy = u.y - c.y, ru = std::hypot(dx, dy);
    if (ru == 0.0) return u;
    double rd = ru;
    for (int i = 0; i < 60; ++i) {
      const double h = 1e-3;
      rd -= (Corrected(rd) - ru) / ((Corrected(rd + h) - Corrected(rd - h)) / (2 * h));
    }
    return {c.x + dx * rd / ru, c.y + dy * rd / ru};
  }
};

using VelumoTest::GridLines;

// The grid lines a user marks, the borders first, then inner ones across
// and up in turn.
std::vector<Line> MarkedGridLines(double width, double height, std::size_t count) {
  const double m = height / 16, step = height / 8;
  auto across = [&](int i) { return Line{{m, m + i * step}, {width - m, m + i * step}}; };
  auto up = [&](int i) { return Line{{m + i * step, m}, {m + i * step, height - m}}; };
  const int top = int((height - 2 * m) / step + 0.5), right = int((width - 2 * m) / step + 0.5);
  std::vector<Line> lines = {across(0), across(top), up(0),         up(right),       across(2),
                             up(3),     across(5),   up(right - 3), across(top / 2), up(right / 2)};
  lines.resize(std::min(count, lines.size()));
  return lines;
}

// A line's markers: one over its whole length, or two from its ends to its
// middle, each with its own middle point.
template <typename Lens>
std::vector<TVelumoBPDistMarker> LineMarkers(const Lens& lens, const Line& line, bool halves) {
  auto marker = [&](T_POINT2D a, T_POINT2D b) {
    return TVelumoBPDistMarker{sizeof(TVelumoBPDistMarker), lens.Distort(a), lens.Distort(b),
                               lens.Distort(Along(a, b, 0.5))};
  };
  if (!halves) return {marker(line.first, line.second)};
  const T_POINT2D mid = Along(line.first, line.second, 0.5);
  return {marker(line.first, mid), marker(line.second, mid)};
}

// The bows of the grid's lines, least first, as the photograph shows them
// or corrected by the coefficients.
template <typename Lens>
std::vector<double> GridBows(const Lens& lens, const TVelumoBPDistCoeffs* c) {
  std::vector<double> bows;
  for (const Line& line : GridLines(lens.width, lens.height)) {
    bows.push_back(Sagitta([&](double t) {
      const T_POINT2D shown = lens.Distort(Along(line.first, line.second, t));
      return c ? Undistort(*c, lens.Centre(), shown) : shown;
    }));
  }
  std::sort(bows.begin(), bows.end());
  return bows;
}

// Clicks off by 0.5 to 2 pixels in any direction, the same for the same
// seed: their precision, the root mean square of each coordinate.
class Clicks {
 public:
  static double Precision() { return std::sqrt((8.0 - 0.125) / 9.0); }
  explicit Clicks(uint32_t seed) : random_(seed) {}
  T_POINT2D Off(T_POINT2D p) {
    const double by = 0.5 + 1.5 * Uniform(), angle = 2 * M_PI * Uniform();
    return {p.x + by * std::cos(angle), p.y + by * std::sin(angle)};
  }

 private:
  double Uniform() { return random_() / 4294967296.0; }
  std::mt19937 random_;
};

class LineMarkersFit : public DistortionFit {
 protected:
  // Every point of the markers clicked with the seed's scatter.
  void Scatter(uint32_t seed) {
    Clicks clicks(seed);
    for (auto& m : markers_) {
      m.FirstEnd = clicks.Off(m.FirstEnd);
      m.SecondEnd = clicks.Off(m.SecondEnd);
      m.MidPoint = clicks.Off(m.MidPoint);
    }
  }

  template <typename Lens>
  TVelumoBPDistMathCalcParms& LineParms(const Lens& lens, std::size_t lines, bool halves) {
    markers_.clear();
    for (const Line& line : MarkedGridLines(lens.width, lens.height, lines)) {
      for (const auto& m : LineMarkers(lens, line, halves)) markers_.push_back(m);
    }
    auto& p = Parms();
    p.Center = lens.Centre();
    p.ImageWidth = lens.width;
    p.ImageHeight = lens.height;
    Scribble();
    return p;
  }
};

// Six, eight and ten grid lines of a moustache lens marked exactly, each in
// two halves or whole, on a small and a large photograph: the grid comes
// out straight to a few hundredths of what the photograph bowed it (6 and
// 32 pixels); three points per marker cannot pin the lens closer, as an
// odd polynomial only approaches the inverse of this one.
TEST_F(LineMarkersFit, AMoustacheLensMarkedInHalvesOrWholeLinesComesOutStraight) {
  precision_ = kTypedExactly;
  const struct {
    MoustacheLens lens;
    double most, median;
  } sizes[] = {{{1200, 800}, 0.5, 0.3}, {{6000, 4000}, 1.6, 1.1}};
  for (const auto& [lens, most, median] : sizes) {
    const std::vector<double> photo = GridBows(lens, nullptr);
    EXPECT_GT(photo.back(), 6.0);
    for (const std::size_t lines : {std::size_t{6}, std::size_t{8}, std::size_t{10}}) {
      for (const bool halves : {true, false}) {
        SCOPED_TRACE(::testing::Message() << lens.width << " x " << lens.height << ", " << lines
                                          << (halves ? " lines in halves" : " whole lines"));
        auto& p = LineParms(lens, lines, halves);
        VelumoLib::TBPDistVerdict verdict;
        ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), 0u)
            << "marker " << verdict.marker << " bowed " << verdict.bow << ", left " << verdict.left;
        EXPECT_GE(verdict.terms, 2u);
        const std::vector<double> corrected = GridBows(lens, &p.Coeffs);
        EXPECT_LT(corrected.back(), most);
        EXPECT_LT(corrected[corrected.size() / 2], median);
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// A lens the polynomial holds, on 6000 x 4000: exact markers give it back
// within a pixel, in halves as in whole lines.
TEST_F(LineMarkersFit, ALensThePolynomialHoldsComesBackWithinAPixelFromHalves) {
  precision_ = kTypedExactly;
  for (const TwoTermLens lens : {TwoTermLens{0.02, -0.02}, TwoTermLens{-0.03, 0.03}}) {
    for (const std::size_t lines : {std::size_t{6}, std::size_t{8}}) {
      for (const bool halves : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << lens.width << " x " << lens.height << ", k1 " << lens.k1 << ", k2 "
                     << lens.k2 << ", " << lines << (halves ? " lines in halves" : " whole lines"));
        auto& p = LineParms(lens, lines, halves);
        VelumoLib::TBPDistVerdict verdict;
        ASSERT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict), 0u)
            << "marker " << verdict.marker << " bowed " << verdict.bow << ", left " << verdict.left;
        EXPECT_GT(GridBows(lens, nullptr).back(), 4.0);
        EXPECT_LT(GridBows(lens, &p.Coeffs).back(), 1.0) << verdict.terms << " terms";
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// A lens of r^3 alone marked along six and along ten grid lines, each
// point clicked with scatter, the fit given the clicks' precision, the
// first six markers alike: the four further markers leave the grid no less
// straight over the table than the six did, within a pixel and a fifth on
// average, and clearly less straight at most twice (their scatter can show
// a term or leave one unsure near the middle at the fit's risk, and the
// correction is then damped). A set may be refused as unsure, never more
// than once in twelve.
TEST_F(LineMarkersFit, MoreMarkersClickedWithScatterAreNeverClearlyWorse) {
  precision_ = Clicks::Precision();
  const GridLens lens = GridWithBow(1200, 800, 12, -1.0);
  double six = 0.0, ten = 0.0;
  constexpr uint32_t kSeeds = 24;
  uint32_t compared = 0, worse = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    double most[2] = {};
    bool delivered[2] = {};
    for (const std::size_t lines : {std::size_t{6}, std::size_t{10}}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << lines << " markers");
      auto& p = LineParms(lens, lines, false);
      Scatter(seed);
      VelumoLib::TBPDistVerdict verdict;
      const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict);
      if (code == VelumoLib::kBPDistUnsupported) continue;
      ASSERT_EQ(code, 0u) << "marker " << verdict.marker << " bowed " << verdict.bow << ", left "
                          << verdict.left;
      delivered[lines == 10] = true;
      most[lines == 10] = GridBows(lens, &p.Coeffs).back();
    }
    if (!delivered[0] || !delivered[1]) continue;
    ++compared;
    worse += most[1] >= most[0] + 0.5;
    six += most[0];
    ten += most[1];
  }
  EXPECT_GE(compared, kSeeds - kSeeds / 12);
  EXPECT_LE(worse, 2u);
  EXPECT_LE(ten, six);
  EXPECT_LT(ten / compared, 1.2);
  EXPECT_TRUE(reports_.empty());
}

// The moustache lens marked along six and eight grid lines, in halves and
// whole, each point clicked with scatter: halves bow little more than the
// clicks scatter. What is delivered with both terms bends no grid line more
// than the photograph did, beyond a pixel (a second term the markers do not
// show is outside the guard: a correction of r^3 alone, within two); the
// rest is refused with the neutral
// result, an unsure correction for the part of the photograph where it
// could bend a line beyond the photograph's bow.
TEST_F(LineMarkersFit, ACorrectionTheScatteredMarkersCannotSupportIsRefusedByItsPart) {
  const MoustacheLens lens{1200, 800};
  const std::vector<Line> grid = GridLines(lens.width, lens.height);
  int delivered = 0, unsure = 0;
  for (const std::size_t lines : {std::size_t{6}, std::size_t{8}}) {
    for (const bool halves : {true, false}) {
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(::testing::Message() << lines << (halves ? " lines in halves" : " whole lines")
                                          << ", seed " << seed);
        auto& p = LineParms(lens, lines, halves);
        Scatter(seed);
        VelumoLib::TBPDistVerdict verdict;
        const unsigned code = VelumoLib::VelumoCalcBPDistCoeffs(p, &verdict);
        if (code == 0) {
          ++delivered;
          for (const Line& line : grid) {
            auto shown = [&](double t) { return lens.Distort(Along(line.first, line.second, t)); };
            const double before = Sagitta(shown);
            const double after =
                Sagitta([&](double t) { return Undistort(p.Coeffs, lens.Centre(), shown(t)); });
            EXPECT_LT(after, before + (verdict.terms >= 2 ? 1.0 : 2.0));
          }
          continue;
        }
        ExpectNeutral();
        if (code == VelumoLib::kBPDistMarkerOff) {
          EXPECT_LT(verdict.marker, markers_.size());  // scattered clicks can bow one by four
          continue;
        }
        if (code == VelumoLib::kBPDistStraight) continue;  // nothing shown beyond the scatter
        ASSERT_EQ(code, VelumoLib::kBPDistUnsupported);
        ++unsure;
        EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
        EXPECT_TRUE(std::isfinite(verdict.left));
        EXPECT_GT(verdict.left, verdict.bow);
        EXPECT_GT(verdict.at.x, 0.0);
        EXPECT_LT(verdict.at.x, lens.width);
        EXPECT_GT(verdict.at.y, 0.0);
        EXPECT_LT(verdict.at.y, lens.height);
      }
    }
  }
  std::printf("delivered %d unsure %d\n", delivered, unsure);
  EXPECT_GE(delivered, 4);
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
