#include "velumolib/rectification/orientation_upright.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "orientation_fixture.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoMathCameraCalibration;
using VelumoLib::TVelumoMathRectifCalcParms;
using CSearch = VelumoTest::CSearchSegments;

constexpr double kPi = std::numbers::pi;

TVelumoMathCameraCalibration Twin(const TVelumoMathCameraCalibration& cc, uint32_t twin) {
  TVelumoMathCameraCalibration out{};
  out.Size = sizeof out;
  EXPECT_EQ(VelumoLib::VelumoOrientationTwin(cc, twin, out), 0u);
  return out;
}

T_POINT2D Rectified(const TVelumoMathCameraCalibration& cc, T_POINT2D photo) {
  T_POINT2D r;
  VelumoLib::VelumoPhoto2Rectified(photo, r, cc);
  return r;
}

// Twins fit alike to the rounding of their matrices.
void ExpectSameError(double a, double b) {
  EXPECT_NEAR(a, b, 1e-12 * b + 1e-20);
}

double ErrorSum(TVelumoMathRectifCalcParms& p, const TVelumoMathCameraCalibration& cc) {
  double err = -1.0;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err), 0u);
  return err;
}

// How the orientation shows three photo points about `at` (photo y grows
// down the rows, as the rectified plane's does): what stands right of it
// must stay right, what stands below must stay below, and the three must
// keep their turn.
void ExpectPhotographsWayRound(const TVelumoMathCameraCalibration& cc, T_POINT2D at, double step) {
  const T_POINT2D c = Rectified(cc, at);
  const T_POINT2D right = Rectified(cc, {at.x + step, at.y});
  const T_POINT2D below = Rectified(cc, {at.x, at.y + step});
  EXPECT_GT(right.x, c.x) << "left and right swapped";
  EXPECT_GT(below.y, c.y) << "upside down";
  const double turn = (right.x - c.x) * (below.y - c.y) - (right.y - c.y) * (below.x - c.x);
  EXPECT_GT(turn, 0.0) << "mirrored";
}

struct TCameraCase {
  const char* name;
  VelumoTest::TSceneParams scene;
};

std::vector<TCameraCase> Cameras() {
  std::vector<TCameraCase> cases;
  auto add = [&](const char* name, double f, double omega, double phi, double kappa) {
    VelumoTest::TSceneParams p;
    p.camera.focalDist = f;
    p.camera.omega = omega;
    p.camera.phi = phi;
    p.camera.kappa = kappa;
    cases.push_back({name, p});
  };
  add("tilted up, turned right", 0.043, 0.21, -0.27, 0.08);
  add("tilted down, turned left", 0.062, -0.15, 0.33, -0.2);
  add("from far left", 0.035, 0.1, -0.9, 0.05);
  add("from far right, rolled", 0.05, -0.05, 0.85, -0.3);
  add("looking up steeply", 0.028, 0.7, 0.1, 0.0);
  return cases;
}

// The premise: every twin fits plumb lines as well as the camera does, with
// the same focal distance, and shows its rectified points mirrored or
// turned by a half turn.
TEST(OrientationTwins, FitPlumbLinesAlikeAndMirrorOrTurnTheRectifiedPlane) {
  for (const auto& c : Cameras()) {
    SCOPED_TRACE(c.name);
    const VelumoTest::CSyntheticScene scene(c.scene);
    CSearch search;
    VelumoTest::AddPlumbLines(search, scene);
    auto& p = search.Parms();
    const TVelumoMathCameraCalibration& camera = scene.Calibration();
    const double err = ErrorSum(p, camera);
    const T_POINT2D photo{0.0012, -0.0007};
    const T_POINT2D r = Rectified(camera, photo);
    for (uint32_t t = 0; t < 4; ++t) {
      SCOPED_TRACE(t);
      const TVelumoMathCameraCalibration twin = Twin(camera, t);
      EXPECT_EQ(+twin.FocalDist, +camera.FocalDist);
      EXPECT_EQ(+twin.MtxValid, 1u);
      ExpectSameError(ErrorSum(p, twin), err);
      const int* s = VelumoLib::kOrientationTwinSigns[t];
      const T_POINT2D rt = Rectified(twin, photo);
      EXPECT_NEAR(rt.x, s[0] * s[2] * r.x, 1e-12);
      EXPECT_NEAR(rt.y, s[1] * s[2] * r.y, 1e-12);
    }
  }
}

// Whichever twin the search settles on, the step gives back the camera that
// took the photograph, with the same error and focal distance.
TEST(KeepPhotoOrientation, EveryTwinOfTheCameraTurnsBackToIt) {
  for (const auto& c : Cameras()) {
    SCOPED_TRACE(c.name);
    const VelumoTest::CSyntheticScene scene(c.scene);
    const TVelumoMathCameraCalibration& camera = scene.Calibration();
    for (uint32_t t = 0; t < 4; ++t) {
      SCOPED_TRACE(t);
      CSearch search;
      VelumoTest::AddPlumbLines(search, scene);
      auto& p = search.Parms();
      p.CC = Twin(camera, t);
      const double err = ErrorSum(p, p.CC);
      ASSERT_EQ(VelumoLib::VelumoKeepPhotoOrientation(p), 0u);
      EXPECT_EQ(+p.CC.MtxValid, 1u);
      EXPECT_EQ(+p.CC.FocalDist, c.scene.camera.focalDist);
      EXPECT_NEAR(+p.CC.Omega, c.scene.camera.omega, 1e-12);
      EXPECT_NEAR(+p.CC.Fi, c.scene.camera.phi, 1e-12);
      EXPECT_NEAR(+p.CC.Kappa, c.scene.camera.kappa, 1e-12);
      ExpectSameError(ErrorSum(p, p.CC), err);
      ExpectPhotographsWayRound(p.CC, {0.0, 0.0}, 0.0005);
    }
  }
}

// Control-point pairs keep their azimuths only under a half turn of the
// plane: that twin is turned back to the camera. A mirrored fit is no twin
// of the camera (it fits worse); the step never changes how well the answer
// fits, it only turns it upright.
TEST(KeepPhotoOrientation, ControlPointPairsTurnBackAHalfTurnOnly) {
  const VelumoTest::CSyntheticScene scene(Cameras()[0].scene);
  const TVelumoMathCameraCalibration& camera = scene.Calibration();
  const auto all = scene.ControlPoints();
  std::vector<VelumoTest::TSceneControlPoint> points(all.begin(), all.begin() + 4);
  points.insert(points.end(), all.end() - 4, all.end());
  for (uint32_t t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    CSearch search;
    VelumoTest::AddControlPointPairs(search, scene, points);
    auto& p = search.Parms();
    p.CC = Twin(camera, t);
    const double err = ErrorSum(p, p.CC);
    ASSERT_EQ(VelumoLib::VelumoKeepPhotoOrientation(p), 0u);
    ExpectSameError(ErrorSum(p, p.CC), err);
    const bool mirrored = t == 1 || t == 2;
    if (mirrored) {
      EXPECT_GT(err, 1e-6);
      EXPECT_GT(Rectified(p.CC, {0.0, 0.0005}).y, Rectified(p.CC, {0.0, 0.0}).y);
    } else {
      EXPECT_NEAR(+p.CC.Omega, +camera.Omega, 1e-12);
      EXPECT_NEAR(+p.CC.Fi, +camera.Fi, 1e-12);
      EXPECT_NEAR(+p.CC.Kappa, +camera.Kappa, 1e-12);
    }
  }
}

// The sample façade's plumb lines (photo pixels y up, 868 x 600 at 96 dpi,
// axis in the middle): the grid search settles on the mirror twin; after
// the step the orientation is the one that keeps the photograph upright.
struct TPixelLine {
  T_POINT2D a, b;
  double refAngle;
};
constexpr TPixelLine kSampleLines[] = {
    {{154.2, 463.2}, {152.2, 243.6}, 0.0},
    {{511.6, 185.4}, {512.6, 73.1}, 0.0},
    {{279.8, 166.0}, {509.6, 188.5}, kPi / 2},
    {{254.3, 185.4}, {484.0, 216.0}, kPi / 2},
};

void AddSampleLines(CSearch& search) {
  constexpr double k = 0.0254 / 96.0;
  const T_POINT2D axis{434.0, 300.0};
  for (const auto& l : kSampleLines)
    search.Add({(l.a.x - axis.x) * k, (axis.y - l.a.y) * k},
               {(l.b.x - axis.x) * k, (axis.y - l.b.y) * k}, l.refAngle);
}

TEST(KeepPhotoOrientation, TheSampleFacadeComesOutUpright) {
  CSearch search;
  AddSampleLines(search);
  auto& p = search.Parms();
  // Clicked to a hundredth of a pixel, the lines fix their camera (to a
  // pixel, the ratio of height to width is theirs by 5 % and more, and the
  // usual camera is taken).
  VelumoLib::TVelumoSearchVerdict verdict;
  verdict.click = 0.01 * 0.0254 / 96.0;
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, nullptr, nullptr, &verdict), 0u);
  EXPECT_FALSE(verdict.drawnToUsual);
  const double err = ErrorSum(p, p.CC);
  const double focal = p.CC.FocalDist;
  ASSERT_EQ(VelumoLib::VelumoKeepPhotoOrientation(p), 0u);
  EXPECT_EQ(+p.CC.FocalDist, focal);
  ExpectSameError(ErrorSum(p, p.CC), err);
  // The orientation the least-squares search finds from level starts.
  EXPECT_NEAR(+p.CC.Omega, -0.2559, 2e-3);
  EXPECT_NEAR(+p.CC.Fi, -1.1727, 2e-3);
  EXPECT_NEAR(+p.CC.Kappa, -0.2417, 2e-3);
  // The building's left corner: its top stays above its foot.
  constexpr double k = 0.0254 / 96.0;
  const T_POINT2D top = Rectified(p.CC, {(262 - 434) * k, (42 - 300) * k});
  const T_POINT2D foot = Rectified(p.CC, {(262 - 434) * k, (278 - 300) * k});
  EXPECT_LT(top.y, foot.y);
  ExpectPhotographsWayRound(p.CC, {(262 - 434) * k, (160 - 300) * k}, 0.001);
}

TEST(KeepPhotoOrientation, RefusesBadRecords) {
  const VelumoTest::CSyntheticScene scene(Cameras()[0].scene);
  struct TCase {
    const char* name;
    void (*spoil)(TVelumoMathRectifCalcParms&);
    unsigned code;
  };
  const TCase cases[] = {
      {"short record", [](TVelumoMathRectifCalcParms& p) { p.Size -= 1; }, 10},
      {"short calibration", [](TVelumoMathRectifCalcParms& p) { p.CC.Size = 111; }, 10},
      {"three segments", [](TVelumoMathRectifCalcParms& p) { p.CadentiCount = 3; }, 10},
      {"no segments", [](TVelumoMathRectifCalcParms& p) { p.Cadenti = nullptr; }, 10},
      {"a null segment", [](TVelumoMathRectifCalcParms& p) { p.Cadenti[2] = nullptr; }, 10},
      {"no matrix", [](TVelumoMathRectifCalcParms& p) { p.CC.MtxValid = 0; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSearch search;
    VelumoTest::AddPlumbLines(search, scene);
    auto& p = search.Parms();
    p.CC = Twin(scene.Calibration(), 2);
    c.spoil(p);
    const TVelumoMathCameraCalibration before = p.CC;
    EXPECT_EQ(VelumoLib::VelumoKeepPhotoOrientation(p), c.code);
    EXPECT_EQ(+p.CC.Omega, +before.Omega);
    EXPECT_EQ(+p.CC.Kappa, +before.Kappa);
  }
  TVelumoMathCameraCalibration out{};
  out.Size = sizeof out;
  EXPECT_EQ(VelumoLib::VelumoOrientationTwin(scene.Calibration(), 4, out), 10u);
  TVelumoMathCameraCalibration invalid = scene.Calibration();
  invalid.MtxValid = 0;
  EXPECT_EQ(VelumoLib::VelumoOrientationTwin(invalid, 1, out), 2u);
}

}  // namespace
