#include "velumolib/rectification/orientation_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "orientation_fixture.h"
#include "platform/varix/angles.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoMathCadente;
using VelumoLib::TVelumoMathCameraCalibration;
using VelumoLib::TVelumoMathRectifCalcParms;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using CSearch = VelumoTest::CSearchSegments;
using VelumoTest::AddPlumbLines;
using VelumoTest::PhotoPoint;

TVelumoMathRectifCalcParms DefaultParms() {
  return VelumoTest::DefaultSearchParms();
}

using VelumoTest::TiltedScene;

// Every pair of the corners of the first and the last window.
void AddControlPointPairs(CSearch& search, const VelumoTest::CSyntheticScene& scene) {
  const auto all = scene.ControlPoints();
  std::vector<VelumoTest::TSceneControlPoint> points(all.begin(), all.begin() + 4);
  points.insert(points.end(), all.end() - 4, all.end());
  VelumoTest::AddControlPointPairs(search, scene, points);
}

void ExpectOrientation(const TVelumoMathCameraCalibration& cc, const VelumoTest::TSceneCamera& cam,
                       double angleTolerance, double focalTolerance) {
  EXPECT_EQ(+cc.MtxValid, 1u);
  EXPECT_NEAR(+cc.Omega, cam.omega, angleTolerance);
  EXPECT_NEAR(+cc.Fi, cam.phi, angleTolerance);
  EXPECT_NEAR(+cc.Kappa, cam.kappa, angleTolerance);
  EXPECT_NEAR(+cc.FocalDist, cam.focalDist, focalTolerance);
  TVelumoMathCameraCalibration expected = cc;
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(expected), 0u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(+cc.Mtx[i], +expected.Mtx[i]);
}

// A second camera: longer lens, tilted the other way, principal point off
// the middle of the photograph.
VelumoTest::TSceneParams OtherScene() {
  VelumoTest::TSceneParams p;
  p.camera.focalDist = 0.062;
  p.camera.omega = -0.15;
  p.camera.phi = 0.33;
  p.camera.kappa = -0.2;
  p.camera.opticalAxis = {300.0, 260.0};
  p.distance = 30.0;
  return p;
}

using Evidence = void (*)(CSearch&, const VelumoTest::CSyntheticScene&);
using Method = unsigned (*)(TVelumoMathRectifCalcParms&);

struct RecoveryCase {
  const char* name;
  Evidence evidence;
  Method method;
  // Tolerances in units of the precisions of the search record.
  double precisions;
};

// The grid search stops only when its last steps are at most half the
// precisions and its answer moved by less than them; the least-squares
// finish then goes to the bottom of the valley, so on exact data ten
// precisions are ample. The least-squares variant converges to rounding.
const RecoveryCase kRecoveryCases[] = {
    {"grid search, plumb lines", &AddPlumbLines, &VelumoLib::VelumoCalcOmFiKaFromCadentiOld, 10},
    {"grid search, control-point pairs", &AddControlPointPairs,
     &VelumoLib::VelumoCalcOmFiKaFromCadentiOld, 10},
    {"least squares, plumb lines", &AddPlumbLines, &VelumoLib::VelumoCalcOmFiKaFromCadentiNew,
     1e-3},
    {"least squares, control-point pairs", &AddControlPointPairs,
     &VelumoLib::VelumoCalcOmFiKaFromCadentiNew, 1e-3},
};

TEST(OrientationSearch, RecoversTheCamera) {
  for (const auto& sceneParams : {TiltedScene(), OtherScene()}) {
    const VelumoTest::CSyntheticScene scene(sceneParams);
    for (const auto& c : kRecoveryCases) {
      SCOPED_TRACE(c.name);
      CSearch search;
      c.evidence(search, scene);
      auto& p = search.Parms();
      ASSERT_EQ(c.method(p), 0u);
      ExpectOrientation(p.CC, scene.Params().camera, c.precisions * p.AnglePrec,
                        c.precisions * p.FocalPrec);
    }
  }
}

// The grid passes are shared among threads: the answer is the one walk's,
// to the last bit, whatever the threads.
TEST(OrientationGridSearch, TheAnswerDoesNotDependOnTheThreads) {
  for (const auto& sceneParams : {TiltedScene(), OtherScene()}) {
    const VelumoTest::CSyntheticScene scene(sceneParams);
    for (Evidence evidence : {&AddPlumbLines, &AddControlPointPairs}) {
      std::vector<TVelumoMathCameraCalibration> answers;
      for (unsigned threads : {1u, 2u, 3u, 8u}) {
        VelumoLib::SetPassThreadLimit(threads);
        CSearch search;
        evidence(search, scene);
        auto& p = search.Parms();
        ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 0u);
        answers.push_back(p.CC);
      }
      VelumoLib::SetPassThreadLimit(0);
      for (const auto& cc : answers) {
        EXPECT_EQ(+cc.FocalDist, +answers[0].FocalDist);
        EXPECT_EQ(+cc.Omega, +answers[0].Omega);
        EXPECT_EQ(+cc.Fi, +answers[0].Fi);
        EXPECT_EQ(+cc.Kappa, +answers[0].Kappa);
      }
    }
  }
}

TEST(OrientationSearch, BothSearchesFindTheSameMinimumOfNoisyPlumbLines) {
  // Every end moved by up to half a pixel, as a user's clicks would be.
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  CSearch grid, leastSquares;
  uint32_t seed = 12345;
  auto jitter = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1u << 24) - 0.5;
  };
  for (const auto& l : scene.PlumbLines()) {
    const T_POINT2D a{l.idealStart.x + jitter(), l.idealStart.y + jitter()};
    const T_POINT2D b{l.idealEnd.x + jitter(), l.idealEnd.y + jitter()};
    grid.Add(PhotoPoint(scene, a), PhotoPoint(scene, b), l.refAngle);
    leastSquares.Add(PhotoPoint(scene, a), PhotoPoint(scene, b), l.refAngle);
  }
  auto& g = grid.Parms();
  auto& n = leastSquares.Parms();
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(g), 0u);
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(n), 0u);
  EXPECT_NEAR(+g.CC.Omega, +n.CC.Omega, 10 * g.AnglePrec);
  EXPECT_NEAR(+g.CC.Fi, +n.CC.Fi, 10 * g.AnglePrec);
  EXPECT_NEAR(+g.CC.Kappa, +n.CC.Kappa, 10 * g.AnglePrec);
  EXPECT_NEAR(+g.CC.FocalDist, +n.CC.FocalDist, 10 * g.FocalPrec);
  // Half a pixel across edges of 60 to 380 pixels tilts each by a few
  // thousandths of a radian; fifty of them keep the camera within 0.02.
  ExpectOrientation(g.CC, scene.Params().camera, 0.02, 0.02 * scene.Params().camera.focalDist);
}

TEST(OrientationGridSearch, AKnownFocalDistanceIsKept) {
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  auto parms = DefaultParms();
  parms.FocalMin = parms.FocalMax = scene.Params().camera.focalDist;
  parms.FocalStep = 0.0;
  CSearch search(parms);
  AddPlumbLines(search, scene);
  auto& p = search.Parms();
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 0u);
  EXPECT_EQ(+p.CC.FocalDist, scene.Params().camera.focalDist);
  // With the focal distance fixed the angles are no longer traded against it.
  ExpectOrientation(p.CC, scene.Params().camera, 2 * p.AnglePrec, 0.0);
}

// Two vertical and two horizontal segments, already upright in the photo.
void AddUprightCross(CSearch& search) {
  search.Add({-0.01, -0.01}, {-0.01, 0.01}, 0.0);
  search.Add({0.012, -0.01}, {0.012, 0.01}, 0.0);
  search.Add({-0.01, -0.01}, {0.01, -0.01}, kPi / 2);
  search.Add({-0.01, 0.011}, {0.01, 0.011}, kPi / 2);
}

TEST(OrientationGridSearch, UprightSegmentsGiveLevelAngles) {
  CSearch search;
  AddUprightCross(search);
  auto& p = search.Parms();
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 0u);
  EXPECT_NEAR(+p.CC.Omega, 0.0, +p.AnglePrec);
  EXPECT_NEAR(+p.CC.Fi, 0.0, +p.AnglePrec);
  EXPECT_NEAR(+p.CC.Kappa, 0.0, +p.AnglePrec);
  double err = -1.0;
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, p.CC, &err), 0u);
  EXPECT_NEAR(err, 0.0, 1e-12);
}

TEST(OrientationGridSearch, TooFewIterationsDoNotConverge) {
  for (uint32_t iterations : {1u, 5u}) {
    auto parms = DefaultParms();
    parms.Iterations = iterations;
    CSearch search(parms);
    AddUprightCross(search);
    auto& p = search.Parms();
    p.CC.MtxValid = 1;
    EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 2u) << iterations;
    EXPECT_EQ(+p.CC.MtxValid, 0u);
  }
}

TEST(OrientationGridSearch, APrecisionBelowTheLastBitEndsWithoutConverging) {
  // Steps fall below the last bit of the angles long before they reach the
  // precision; the search must notice that nothing can change any more.
  auto parms = DefaultParms();
  parms.Iterations = 4000000000u;
  parms.AnglePrec = 1e-300;
  parms.FocalPrec = 1e-300;
  CSearch search(parms);
  AddUprightCross(search);
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(search.Parms()), 2u);
}

struct ParmCase {
  const char* name;
  std::function<void(TVelumoMathRectifCalcParms&)> change;
};

const ParmCase kBadParms[] = {
    {"record one byte short", [](auto& p) { p.Size = sizeof p - 1; }},
    {"calibration short", [](auto& p) { p.CC.Size = 111; }},
    {"no segment array", [](auto& p) { p.Cadenti = nullptr; }},
    {"one segment", [](auto& p) { p.CadentiCount = 1; }},
    {"three segments", [](auto& p) { p.CadentiCount = 3; }},
    {"negative focal step", [](auto& p) { p.FocalStep = -0.1; }},
    {"zero focal step over a range", [](auto& p) { p.FocalStep = 0.0; }},
    {"infinite focal step", [](auto& p) { p.FocalStep = kInf; }},
    {"zero angle step", [](auto& p) { p.AngleStep = 0.0; }},
    {"negative angle step", [](auto& p) { p.AngleStep = -0.1; }},
    {"NaN angle step", [](auto& p) { p.AngleStep = kNaN; }},
    {"zero focal precision", [](auto& p) { p.FocalPrec = 0.0; }},
    {"negative angle precision", [](auto& p) { p.AnglePrec = -1e-5; }},
    {"NaN angle precision", [](auto& p) { p.AnglePrec = kNaN; }},
    {"step divisor 1", [](auto& p) { p.StepDivisor = 1.0; }},
    {"step divisor below 1", [](auto& p) { p.StepDivisor = 0.5; }},
    {"negative step divisor", [](auto& p) { p.StepDivisor = -1.5; }},
    {"NaN step divisor", [](auto& p) { p.StepDivisor = kNaN; }},
    {"zero range factor", [](auto& p) { p.RangeFactor = 0.0; }},
    {"zero lowest focal distance", [](auto& p) { p.FocalMin = 0.0; }},
    {"highest focal distance below the lowest", [](auto& p) { p.FocalMax = 0.0005; }},
    {"infinite highest focal distance", [](auto& p) { p.FocalMax = kInf; }},
    {"negative omega range", [](auto& p) { p.OmegaRange = -0.1; }},
    {"infinite kappa range", [](auto& p) { p.KappaRange = kInf; }},
    // Each later iteration spans 2 x 40 x 100 = 8000 steps per angle even at
    // its least windows.
    {"later grids too large",
     [](auto& p) {
       p.RangeFactor = 40.0;
       p.StepDivisor = 100.0;
     }},
};

// A camera turned steeply about both level axes: the first refinement
// moves far from the level start.
VelumoTest::TSceneParams SteepScene() {
  VelumoTest::TSceneParams p = TiltedScene();
  p.camera.omega = 0.6;
  p.camera.phi = -0.65;
  return p;
}

// Opposite corners of the first and the last window: six pairs, for the
// searches with large grids.
void AddFourPointPairs(CSearch& search, const VelumoTest::CSyntheticScene& scene) {
  const auto all = scene.ControlPoints();
  VelumoTest::AddControlPointPairs(search, scene,
                                   {all[0], all[2], all[all.size() - 4], all[all.size() - 2]});
}

// Steps finer than the grid's cap allows in the first iteration (121^3 x
// 150 points for 1 degree and 10 mm, 15 x 2095^3 for 0.001 rad) are walked
// coarser and refined as usual: the same camera as with the defaults. So
// are later windows that a long first move widens: 2 degrees and 300 mm
// divided by 8 would ask 137 x 149 x 23 x 23 points of the second pass.
TEST(OrientationGridSearch, StepsTooFineForTheCapFindTheSameCamera) {
  constexpr double kDegree = kPi / 180.0;
  const struct {
    const char* name;
    VelumoTest::TSceneParams scene;
    Evidence evidence;
    double angleStep, focalStep, divisor;
  } rows[] = {
      {"1 degree, 10 mm", TiltedScene(), &AddControlPointPairs, 1.0 * kDegree, 0.01, 1.5},
      {"0.001 rad", TiltedScene(), &AddControlPointPairs, 0.001, 0.1, 1.5},
      {"steep camera, 2 degrees, 300 mm, steps divided by 8", SteepScene(), &AddFourPointPairs,
       2.0 * kDegree, 0.3, 8.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const VelumoTest::CSyntheticScene scene(r.scene);
    CSearch defaults;
    r.evidence(defaults, scene);
    auto& d = defaults.Parms();
    ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(d), 0u);
    CSearch search;
    r.evidence(search, scene);
    auto& p = search.Parms();
    p.AngleStep = r.angleStep;
    p.FocalStep = r.focalStep;
    p.StepDivisor = r.divisor;
    ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 0u);
    ExpectOrientation(p.CC, scene.Params().camera, 10 * p.AnglePrec, 10 * p.FocalPrec);
    EXPECT_NEAR(+p.CC.FocalDist, +d.CC.FocalDist, 10 * p.FocalPrec);
    EXPECT_NEAR(+p.CC.Omega, +d.CC.Omega, 10 * p.AnglePrec);
    EXPECT_NEAR(+p.CC.Fi, +d.CC.Fi, 10 * p.AnglePrec);
    EXPECT_NEAR(+p.CC.Kappa, +d.CC.Kappa, 10 * p.AnglePrec);
  }
}

TEST(OrientationGridSearch, BadParametersAnswer10) {
  for (const auto& c : kBadParms) {
    CSearch search;
    AddUprightCross(search);
    auto& p = search.Parms();
    p.CC.MtxValid = 1;
    c.change(p);
    EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 10u) << c.name;
    if (p.Size == sizeof p && p.Cadenti != nullptr && p.CadentiCount >= 2) {
      EXPECT_EQ(+p.CC.MtxValid, 0u) << c.name;
    }
  }
}

enum class Found { kCamera, kATwin, kAnything };

// Values a damaged work file may hold: the first grid's axes count beyond
// any number, or the steps below any precision. The search answers, about
// as fast as with sound values. A window beyond a half turn is a half turn,
// where a twin of the camera fits the lines as well.
TEST(OrientationGridSearch, DamagedParametersAnswer) {
  const struct {
    const char* name;
    std::function<void(TVelumoMathRectifCalcParms&)> change;
    Found found;
  } rows[] = {
      {"angular window 1e308", [](auto& p) { p.OmegaRange = p.FiRange = p.KappaRange = 1e308; },
       Found::kATwin},
      {"largest angular window", [](auto& p) { p.FiRange = std::numeric_limits<double>::max(); },
       Found::kATwin},
      {"angle step 1e-310", [](auto& p) { p.AngleStep = 1e-310; }, Found::kCamera},
      {"focal maximum 1e308", [](auto& p) { p.FocalMax = 1e308; }, Found::kAnything},
      {"focal step 1e-310", [](auto& p) { p.FocalStep = 1e-310; }, Found::kCamera},
      {"every axis beyond count",
       [](auto& p) {
         p.FocalMax = 1e308;
         p.FocalStep = 1e-310;
         p.AngleStep = 1e-310;
         p.OmegaRange = p.FiRange = p.KappaRange = 1e308;
       },
       Found::kAnything},
      {"most cycles", [](auto& p) { p.Iterations = 0xFFFFFFFFu; }, Found::kCamera},
  };
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CSearch search;
    AddPlumbLines(search, scene);
    auto& p = search.Parms();
    r.change(p);
    const unsigned code = VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p);
    if (r.found == Found::kCamera) {
      ASSERT_EQ(code, 0u);
      ExpectOrientation(p.CC, scene.Params().camera, 10 * p.AnglePrec, 10 * p.FocalPrec);
    } else if (r.found == Found::kATwin) {
      ASSERT_EQ(code, 0u);
      double err = 1.0;
      ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, p.CC, &err), 0u);
      EXPECT_LT(err, 1e-16);
      EXPECT_NEAR(+p.CC.FocalDist, scene.Params().camera.focalDist, 10 * p.FocalPrec);
    } else {
      EXPECT_EQ(+p.CC.MtxValid, code == 0u ? 1u : 0u);
    }
  }
}

// A probe that says stop from its n-th call on, counting its calls.
struct StopAt {
  std::atomic<uint64_t> calls{0};
  uint64_t at = 0;  // 0: never
  static bool Probe(void* user) {
    auto* self = static_cast<StopAt*>(user);
    const uint64_t n = ++self->calls;
    return self->at != 0 && n >= self->at;
  }
};

// The probe is asked in every phase: in the first grid's walk, in every
// later pass and in the least-squares finish. A stop anywhere ends the
// search with no orientation; a probe that never stops changes nothing.
TEST(OrientationGridSearch, AStopIsHeardInEveryPhase) {
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  CSearch plain;
  AddPlumbLines(plain, scene);
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(plain.Parms()), 0u);
  CSearch counted;
  AddPlumbLines(counted, scene);
  StopAt never;
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(counted.Parms(), &StopAt::Probe, &never), 0u);
  EXPECT_EQ(+counted.Parms().CC.Omega, +plain.Parms().CC.Omega);
  EXPECT_EQ(+counted.Parms().CC.FocalDist, +plain.Parms().CC.FocalDist);
  const uint64_t total = never.calls;
  ASSERT_GT(total, 100u);
  for (uint64_t at : {uint64_t{1}, uint64_t{2}, total / 2, total - 1, total}) {
    SCOPED_TRACE(at);
    CSearch search;
    AddPlumbLines(search, scene);
    auto& p = search.Parms();
    p.CC.MtxValid = 1;
    StopAt stop;
    stop.at = at;
    EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, &StopAt::Probe, &stop), 1u);
    EXPECT_EQ(+p.CC.MtxValid, 0u);
    // Once stopped, the probe is not asked again (threads already past the
    // test may each ask once more).
    EXPECT_LE(stop.calls.load(), at + VelumoLib::PassThreadCount());
  }
}

// A first grid coarsened from damaged steps is as long as a first grid
// gets: a stop during it ends the search there.
TEST(OrientationGridSearch, AStopEndsTheFirstGridOfDamagedSteps) {
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  CSearch search;
  AddControlPointPairs(search, scene);
  auto& p = search.Parms();
  p.AngleStep = 1e-310;
  p.FocalStep = 1e-310;
  StopAt stop;
  stop.at = 3;  // the pass's own test, then two of the walk's
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, &StopAt::Probe, &stop), 1u);
  EXPECT_EQ(+p.CC.MtxValid, 0u);
}

TEST(OrientationSearch, ANullSegmentAnswers10) {
  CSearch search;
  AddUprightCross(search);
  auto& p = search.Parms();
  p.Cadenti[2] = nullptr;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 10u);
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(p), 10u);
  double err = 0.0;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, p.CC, &err), 10u);
}

struct SegmentCase {
  const char* name;
  std::function<void(TVelumoMathCadente&)> change;
};

const SegmentCase kBadSegments[] = {
    {"zero length", [](auto& s) { s.PhotoEnd = s.PhotoStart; }},
    {"NaN end", [](auto& s) { s.PhotoEnd.y = kNaN; }},
    {"infinite start", [](auto& s) { s.PhotoStart.x = kInf; }},
    {"NaN reference", [](auto& s) { s.RefAngle = kNaN; }},
    {"negative weight", [](auto& s) { s.Weight = -1.0; }},
};

TEST(OrientationSearch, SegmentsWithoutADirectionAnswer2) {
  for (const auto& c : kBadSegments) {
    for (auto* search :
         {&VelumoLib::VelumoCalcOmFiKaFromCadentiOld, &VelumoLib::VelumoCalcOmFiKaFromCadentiNew}) {
      CSearch s;
      AddUprightCross(s);
      c.change(s.Segments()[1]);
      auto& p = s.Parms();
      p.CC.MtxValid = 1;
      EXPECT_EQ(search(p), 2u) << c.name;
      EXPECT_EQ(+p.CC.MtxValid, 0u) << c.name;
    }
  }
}

TEST(OrientationLeastSquares, RecordChecks) {
  CSearch search;
  AddUprightCross(search);
  auto& p = search.Parms();
  p.CadentiCount = 1;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(p), 10u);
  p.CadentiCount = 3;  // four unknowns
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(p), 2u);
  p.CadentiCount = 4;
  p.Size = sizeof p - 1;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(p), 10u);
  p.Size = sizeof p;
  // The search parameters are not read.
  p.StepDivisor = kNaN;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiNew(p), 0u);
  EXPECT_NEAR(+p.CC.Omega, 0.0, 1e-9);
}

TEST(OrientationErrorSum, IsTheWeightedMeanSquaredDeviation) {
  CSearch search;
  // Verticals off by 0.1 rad and 0.2 rad, the second weighted 3; two exact
  // horizontals.
  search.Add({0.0, 0.0}, {std::sin(0.1) * 0.01, std::cos(0.1) * 0.01}, 0.0);
  search.Add({0.0, 0.0}, {std::sin(-0.2) * 0.01, std::cos(-0.2) * 0.01}, 0.0, 3.0);
  search.Add({0.0, 0.0}, {0.01, 0.0}, kPi / 2);
  search.Add({0.0, 0.0}, {-0.01, 0.0}, kPi / 2);
  auto& p = search.Parms();
  TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = 0.05;
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);  // identity: rectified = photo
  double err = -1.0;
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err), 0u);
  EXPECT_NEAR(err, (0.1 * 0.1 + 3 * 0.2 * 0.2) / 4, 1e-12);
  for (const auto& s : search.Segments()) {
    EXPECT_NEAR(+s.RctfEnd.x, +s.PhotoEnd.x, 1e-15);
    EXPECT_NEAR(+s.RctfEnd.y, +s.PhotoEnd.y, 1e-15);
  }
}

TEST(OrientationErrorSum, SegmentsAreUndirected) {
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  CSearch forward, backward;
  for (const auto& l : scene.PlumbLines()) {
    forward.Add(PhotoPoint(scene, l.idealStart), PhotoPoint(scene, l.idealEnd), l.refAngle);
    backward.Add(PhotoPoint(scene, l.idealEnd), PhotoPoint(scene, l.idealStart), l.refAngle + kPi);
  }
  TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = 0.05;
  cc.Omega = 0.1;
  cc.Fi = -0.05;
  cc.Kappa = 0.3;
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  double a = 0.0, b = 0.0;
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(forward.Parms(), cc, &a), 0u);
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(backward.Parms(), cc, &b), 0u);
  EXPECT_GT(a, 1e-4);
  EXPECT_NEAR(a, b, 1e-15);
  // At the true camera every plumb line is exact.
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(forward.Parms(), scene.Calibration(), &a), 0u);
  EXPECT_LT(a, 1e-20);
}

TEST(OrientationErrorSum, ShortNearlyLevelSegmentsKeepTheirTilt) {
  // 1 mm long and tilted by 1e-4 rad: its rise is below a micrometre, yet
  // the deviation must be its tilt, not 0.
  CSearch search;
  const double tilt = 1e-4;
  for (int i = 0; i < 4; ++i)
    search.Add({0.0, 0.0}, {0.001 * std::cos(tilt), 0.001 * std::sin(tilt)}, kPi / 2);
  TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = 0.05;
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  double err = 0.0;
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(search.Parms(), cc, &err), 0u);
  EXPECT_NEAR(err, tilt * tilt, 1e-16);
}

TEST(OrientationErrorSum, RefusesBadArguments) {
  CSearch search;
  AddUprightCross(search);
  auto& p = search.Parms();
  TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = 0.05;
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  double err = 123.0;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, nullptr), 10u);
  p.CadentiCount = 3;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err), 10u);
  p.CadentiCount = 4;
  cc.Size = 111;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err), 10u);
  cc.Size = sizeof cc;
  p.Size = sizeof p - 1;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err), 10u);
  p.Size = sizeof p;
  // A zero focal distance puts every point at infinity.
  cc.FocalDist = 0.0;
  EXPECT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, cc, &err), 2u);
  EXPECT_EQ(err, 123.0);
}

}  // namespace

namespace {

// Sixteen control points of a façade's left part on a 6000 x 4000
// photograph at 72 dpi (35 mm equivalent, 25 degrees off square, rolled 1.5
// degrees; pixels from the camera, rows from the top): the grid alone
// settled on a camera with phi the other way and a focal distance 28 times
// too long.
TEST(OrientationGridSearch, SixteenControlPointsFindTheCameraWhereverTheGridFalls) {
  const T_POINT2D object[] = {{0.7, 0.6},  {0.7, 9.0},  {6.8, 3.2},  {10.0, 6.5},
                              {11.1, 4.2}, {12.2, 4.2}, {12.2, 5.8}, {11.1, 5.8},
                              {11.1, 7.2}, {12.2, 7.2}, {12.2, 8.8}, {11.1, 8.8},
                              {11.0, 2.5}, {12.3, 2.5}, {7.9, 4.2},  {7.9, 5.8}};
  const T_POINT2D pixel[] = {{1777, 2265}, {1726, 302},  {3059, 1581}, {3844, 617},
                             {4163, 1231}, {4479, 1206}, {4467, 741},  {4151, 777},
                             {4141, 380},  {4456, 335},  {4444, -130}, {4129, -74},
                             {4147, 1714}, {4522, 1698}, {3319, 1299}, {3308, 873}};
  const double k = 0.0254 / 72, scale = 6000 / 72.0 * 0.0254 / 0.036;
  auto parms = DefaultParms();
  for (double* v :
       {&parms.FocalMin, &parms.FocalMax, &parms.FocalSpan, &parms.FocalStep, &parms.FocalPrec})
    *v *= scale;
  CSearch search(parms);
  for (size_t i = 0; i < 16; ++i)
    for (size_t j = i + 1; j < 16; ++j)
      search.Add({(pixel[i].x - 2999.5) * k, (pixel[i].y - 1999.5) * k},
                 {(pixel[j].x - 2999.5) * k, (pixel[j].y - 1999.5) * k},
                 Varix::aeCalcAzimut({object[i].x, -object[i].y}, {object[j].x, -object[j].y}));
  auto& p = search.Parms();
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p), 0u);
  // The pixels are given to the pixel: the camera within their rounding.
  EXPECT_NEAR(+p.CC.FocalDist, 35.0 / 36.0 * 6000 * k, 0.01 * p.CC.FocalDist);
  EXPECT_NEAR(std::abs(+p.CC.Fi), 0.4363, 0.005);
}

// Edges of the sample photograph (868 x 600 at 96 dpi, rows from the top):
// eight vertical (0-7) and five horizontal (8-12).
const T_POINT2D kSampleVertical[][2] = {{{262, 278}, {262, 42}},  {{299, 253}, {299, 65}},
                                        {{351, 113}, {352, 254}}, {{777, 60}, {790, 248}},
                                        {{751, 144}, {763, 316}}, {{152, 281}, {153, 158}},
                                        {{258, 338}, {258, 194}}, {{222, 356}, {222, 239}}};
const T_POINT2D kSampleHorizontal[][2] = {{{147, 323}, {625, 120}},
                                          {{309, 249}, {763, 54}},
                                          {{249, 347}, {866, 155}},
                                          {{220, 230}, {546, 55}},
                                          {{149, 268}, {647, 0}}};

// Two vertical edges of the sample (0-7) and two horizontal ones (8-12).
struct TSampleSet {
  int edges[4];
};

::testing::Message SampleSetName(const TSampleSet& set) {
  return ::testing::Message() << "{" << set.edges[0] << "," << set.edges[1] << "," << set.edges[2]
                              << "," << set.edges[3] << "}";
}

// The default search parameters, the focal range taken for the sample's
// frame.
TVelumoMathRectifCalcParms SampleParms() {
  const double scale = 868 / 96.0 * 0.0254 / 0.036;
  auto parms = DefaultParms();
  for (double* v :
       {&parms.FocalMin, &parms.FocalMax, &parms.FocalSpan, &parms.FocalStep, &parms.FocalPrec})
    *v *= scale;
  return parms;
}

void AddSampleEdges(CSearch& search, const TSampleSet& set) {
  const double k = 0.0254 / 96;
  auto photo = [&](T_POINT2D a) { return T_POINT2D{(a.x - 434) * k, (a.y - 300) * k}; };
  for (int v : {set.edges[0], set.edges[1]})
    search.Add(photo(kSampleVertical[v][0]), photo(kSampleVertical[v][1]), 0.0);
  for (int h : {set.edges[2] - 8, set.edges[3] - 8})
    search.Add(photo(kSampleHorizontal[h][0]), photo(kSampleHorizontal[h][1]), kPi / 2);
}

// Searches the set's edges on the sample with the default parameters;
// whether the answer is the usual camera.
bool SearchSample(CSearch& search, const TSampleSet& set) {
  AddSampleEdges(search, set);
  bool usual = false;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(search.Parms(), nullptr, nullptr, &usual),
            0u);
  return usual;
}

// The usual camera, as lines that do not fix one give it: in front of the
// plane (the optical axis at most 68 degrees off its normal; along the wall
// it was 70 to 78), its focal distance within the range, every line within
// a degree.
void ExpectUsualCamera(TVelumoMathRectifCalcParms& p) {
  EXPECT_GT(std::abs(std::cos(+p.CC.Omega) * std::cos(+p.CC.Fi)), std::cos(68 * kPi / 180));
  EXPECT_GE(+p.CC.FocalDist, +p.FocalMin);
  EXPECT_LE(+p.CC.FocalDist, +p.FocalMax);
  for (double angle : {+p.CC.Omega, +p.CC.Fi, +p.CC.Kappa}) EXPECT_LE(std::abs(angle), kPi);
  double error = 0.0;  // rectifies the lines by the answer
  ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, p.CC, &error), 0u);
  for (uint32_t i = 0; i < p.CadentiCount; ++i) {
    const TVelumoMathCadente& c = *p.Cadenti[i];
    const double az = std::atan2(c.RctfEnd.x - c.RctfStart.x, c.RctfEnd.y - c.RctfStart.y);
    const double off = std::remainder(az - c.RefAngle, kPi);
    EXPECT_LT(std::abs(off), 1.0 * kPi / 180) << "line " << i;
  }
}

// Plumb lines of the sample photograph whose two vertical lines are
// parallel on the photograph: no camera meets them exactly, and they are
// met ever better as the plane turns edge on (phi a quarter turn). The
// answer is the usual camera that meets them within their scatter, said to
// be so.
TEST(OrientationGridSearch, TheSamplesParallelPlumbLinesGiveTheUsualCamera) {
  // The five sets of the report.
  const TSampleSet sets[] = {
      {{0, 6, 9, 12}}, {{0, 7, 8, 12}}, {{1, 6, 8, 11}}, {{1, 7, 9, 12}}, {{6, 7, 8, 12}}};
  for (const TSampleSet& set : sets) {
    SCOPED_TRACE(SampleSetName(set));
    CSearch search(SampleParms());
    EXPECT_TRUE(SearchSample(search, set));
    ExpectUsualCamera(search.Parms());
  }
}

// Lines that fix their camera only loosely: two horizontal edges drawn
// nearly on one line (11 and 12, whose crossing a tenth of a degree moves
// anywhere along them), or two vertical ones nearly parallel where the
// camera would have them meet (3 and 4). Their exact cameras, a 7 to 35 mm
// lens or one seen 76 degrees off square, turned the sample's other edges
// by 12 to 44 degrees; the answer is the usual camera, said to be so. Lines
// that fix the sample's camera keep it exactly.
TEST(OrientationGridSearch, LinesThatFixTheCameraOnlyLooselyGiveTheUsualCamera) {
  const TSampleSet loose[] = {
      {{3, 4, 11, 12}}, {{4, 5, 11, 12}}, {{1, 2, 11, 12}}, {{2, 7, 11, 12}}, {{3, 4, 9, 10}}};
  for (const TSampleSet& set : loose) {
    SCOPED_TRACE(SampleSetName(set));
    CSearch search(SampleParms());
    EXPECT_TRUE(SearchSample(search, set));
    ExpectUsualCamera(search.Parms());
  }
  // Typed to a thousandth of a pixel they fix the ratio of height to
  // width; clicked to a pixel of the small sample they leave it open.
  const TSampleSet fixing[] = {{{3, 6, 9, 10}}, {{0, 3, 8, 10}}, {{1, 5, 8, 11}}};
  const double pixel = 0.0254 / 96;
  for (const TSampleSet& set : fixing) {
    SCOPED_TRACE(SampleSetName(set));
    CSearch search(SampleParms());
    AddSampleEdges(search, set);
    auto& p = search.Parms();
    VelumoLib::TVelumoSearchVerdict verdict;
    verdict.click = 0.001 * pixel;
    ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, nullptr, nullptr, &verdict), 0u);
    EXPECT_FALSE(verdict.drawnToUsual);
    EXPECT_FALSE(verdict.proportionOpen);
    EXPECT_LT(verdict.proportionSpread, VelumoLib::kOpenProportionSpread);
    double error = 1.0;
    ASSERT_EQ(VelumoLib::VelumoCalcCadentiErrorSum(p, p.CC, &error), 0u);
    EXPECT_LT(error, 1e-20);
    verdict.click = pixel;
    ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, nullptr, nullptr, &verdict), 0u);
    EXPECT_TRUE(verdict.proportionOpen);
    EXPECT_GT(verdict.proportionSpread, VelumoLib::kOpenProportionSpread);
    ExpectUsualCamera(p);
  }
}

// Lines that fix the camera give it as it is, with nothing said.
TEST(OrientationGridSearch, LinesThatFixTheCameraAreNotDrawnToTheUsualOne) {
  for (const auto& sceneParams : {TiltedScene(), OtherScene()}) {
    const VelumoTest::CSyntheticScene scene(sceneParams);
    CSearch search;
    AddPlumbLines(search, scene);
    auto& p = search.Parms();
    bool usual = true;
    ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, nullptr, nullptr, &usual), 0u);
    EXPECT_FALSE(usual);
    ExpectOrientation(p.CC, scene.Params().camera, 10 * p.AnglePrec, 10 * p.FocalPrec);
  }
}

}  // namespace
