#include "velumolib/rectification/orientation_proportion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "orientation_fixture.h"
#include "velumolib/rectification/photo_focal.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoMathRectifCalcParms;
using VelumoLib::TVelumoSearchVerdict;
using VelumoTest::CSearchSegments;
using VelumoTest::CSyntheticScene;
using VelumoTest::FacadeShot;
using VelumoTest::TSceneParams;

constexpr double kPi = std::numbers::pi;

// The default search parameters, the focal range taken for the shot's frame.
TVelumoMathRectifCalcParms FrameParms(const TSceneParams& shot) {
  auto parms = VelumoTest::DefaultSearchParms();
  VelumoLib::TPhotoFrame frame;
  frame.width = shot.width;
  frame.height = shot.height;
  frame.dpiX = frame.dpiY = shot.camera.dpi;
  const double scale = VelumoLib::FrameDiagonal(frame) / VelumoLib::kFullFrameDiagonal;
  for (double* v :
       {&parms.FocalMin, &parms.FocalMax, &parms.FocalSpan, &parms.FocalStep, &parms.FocalPrec})
    *v *= scale;
  return parms;
}

// How the façade's edges are marked: the two side edges, the plinth and
// the cornice; or the left edge twice, or in two halves, for the sides.
enum class TMarks { kEdges, kLeftTwice, kLeftInHalves };

struct TShot {
  const char* name;
  double mm, omega, phi;
  TMarks marks;
};

void AddMarks(CSearchSegments& search, const CSyntheticScene& scene, TMarks marks) {
  auto add = [&](T_POINT2D a, T_POINT2D b, double ref) {
    search.Add(VelumoTest::PhotoPoint(scene, scene.FacadeToIdealPixel(a)),
               VelumoTest::PhotoPoint(scene, scene.FacadeToIdealPixel(b)), ref);
  };
  const double w = scene.Params().facadeWidth, h = scene.Params().facadeHeight;
  switch (marks) {
    case TMarks::kEdges:
      add({0, 0}, {0, h}, 0.0);
      add({w, 0}, {w, h}, 0.0);
      break;
    case TMarks::kLeftTwice:
      add({0, 0}, {0, h}, 0.0);
      add({0, 0.02 * h}, {0, 0.98 * h}, 0.0);
      break;
    case TMarks::kLeftInHalves:
      add({0, 0}, {0, h / 2}, 0.0);
      add({0, h / 2}, {0, h}, 0.0);
      break;
  }
  add({0, 0}, {w, 0}, kPi / 2);
  add({0, h}, {w, h}, kPi / 2);
}

// A pixel of the shot, in photo units.
double Pixel(const TSceneParams& shot) {
  return 0.0254 / shot.camera.dpi;
}

// The search of the marks, a click a pixel off: its verdict.
TVelumoSearchVerdict SearchMarks(CSearchSegments& search, const CSyntheticScene& scene,
                                 TMarks marks) {
  AddMarks(search, scene, marks);
  TVelumoSearchVerdict verdict;
  verdict.click = Pixel(scene.Params());
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(search.Parms(), nullptr, nullptr, &verdict),
            0u);
  return verdict;
}

// The commonest shots of a façade: a level camera turned to it (its
// verticals parallel), a camera square to it tilted up (its horizontals
// parallel), and one tilted 10 degrees whose only vertical edge is marked
// twice or in two halves (one direction, no vanishing point).
const TShot kOpenShots[] = {
    {"level, turned 22", 24, 0, 22, TMarks::kEdges},
    {"level, turned 25", 50, 0, 25, TMarks::kEdges},
    {"level, turned 30", 85, 0, 30, TMarks::kEdges},
    {"level, turned 25", 24, 0, 25, TMarks::kEdges},
    {"tilted up 15", 24, 15, 0, TMarks::kEdges},
    {"tilted up 20", 50, 20, 0, TMarks::kEdges},
    {"tilted up 17", 85, 17, 0, TMarks::kEdges},
    {"tilted 10, left edge twice", 24, 10, 0, TMarks::kLeftTwice},
    {"tilted 10, left edge twice", 50, 10, 0, TMarks::kLeftTwice},
    {"tilted 10, left edge in halves", 85, 10, 0, TMarks::kLeftInHalves},
};

// Such lines leave the ratio of height to width open: the search says so
// and answers the usual camera, which meets them. Any focal distance meets
// them as well: the ratio the usual camera gives is a guess (off by 1 to 12
// per cent on these shots).
TEST(OrientationProportion, LinesThatLeaveTheRatioOpenAreSaidToDoSo) {
  for (const TShot& shot : kOpenShots) {
    SCOPED_TRACE(::testing::Message() << shot.name << ", " << shot.mm << " mm");
    const TSceneParams params = FacadeShot(shot.mm, shot.omega, shot.phi);
    const CSyntheticScene scene(params);
    CSearchSegments search(FrameParms(params));
    const TVelumoSearchVerdict verdict = SearchMarks(search, scene, shot.marks);
    auto& p = search.Parms();
    EXPECT_TRUE(verdict.proportionOpen);
    EXPECT_TRUE(verdict.drawnToUsual);
    EXPECT_GT(verdict.proportionSpread, 10 * VelumoLib::kOpenProportionSpread);
    EXPECT_EQ(VelumoLib::VelumoProportionSpread(p, scene.Calibration(), Pixel(params), false),
              std::numeric_limits<double>::infinity());
    // The usual camera meets the lines exactly.
    EXPECT_LT(VelumoLib::VelumoSegmentMisfit(p, p.CC), 1e-6 * Pixel(params));
    EXPECT_NEAR(p.CC.FocalDist, std::sqrt(p.FocalMin * p.FocalMax), 0.2 * p.CC.FocalDist);
  }
}

// The same lines with the focal distance given (EXIF, image information):
// the search holds it and finds the camera, whose ratio the lines then fix.
TEST(OrientationProportion, AGivenFocalDistanceFixesTheRatio) {
  for (const TShot& shot : kOpenShots) {
    SCOPED_TRACE(::testing::Message() << shot.name << ", " << shot.mm << " mm");
    const TSceneParams params = FacadeShot(shot.mm, shot.omega, shot.phi);
    const CSyntheticScene scene(params);
    TVelumoMathRectifCalcParms parms = FrameParms(params);
    parms.FocalMin = parms.FocalMax = params.camera.focalDist;
    parms.FocalSpan = parms.FocalStep = 0.0;
    CSearchSegments search(parms);
    const TVelumoSearchVerdict verdict = SearchMarks(search, scene, shot.marks);
    auto& p = search.Parms();
    EXPECT_FALSE(verdict.proportionOpen);
    EXPECT_LT(verdict.proportionSpread, VelumoLib::kOpenProportionSpread);
    const double focalDist = p.CC.FocalDist;  // a packed record's field, read by copy
    EXPECT_EQ(focalDist, params.camera.focalDist);
    EXPECT_LT(std::abs(VelumoLib::VelumoProportionShift(p, scene.Calibration(), p.CC)), 2e-4);
  }
}

// Exact lines of a level camera turned 25 degrees and tilted a little: the
// verticals meet 14 to 56 pixels off parallel over their 2,500 pixels,
// which fixes the camera. Each gives its own camera, its ratio exact, with
// nothing drawn to the usual one; the spread a pixel's clicks give grows as
// the tilt shrinks. Clicked to a pixel of the 6,000 the ratio is known to
// no better than 0.8 to 7 per cent, beyond what a survey takes as a measure:
// it is said to be open (the program asks), the camera still the lines' own.
TEST(OrientationProportion, LinesThatFixTheCameraKeepIt) {
  for (double mm : {24.0, 50.0, 85.0}) {
    double lastSpread = 0.0;
    for (double tilt : {2.0, 0.5}) {
      SCOPED_TRACE(::testing::Message() << mm << " mm, tilted " << tilt);
      const TSceneParams params = FacadeShot(mm, tilt, 25);
      const CSyntheticScene scene(params);
      CSearchSegments search(FrameParms(params));
      const TVelumoSearchVerdict verdict = SearchMarks(search, scene, TMarks::kEdges);
      auto& p = search.Parms();
      EXPECT_FALSE(verdict.drawnToUsual);
      EXPECT_TRUE(verdict.proportionOpen);
      EXPECT_GT(verdict.proportionSpread, VelumoLib::kOpenProportionSpread);
      EXPECT_GT(verdict.proportionSpread, lastSpread);
      lastSpread = verdict.proportionSpread;
      EXPECT_NEAR(p.CC.FocalDist, params.camera.focalDist, 1e-6 * params.camera.focalDist);
      EXPECT_NEAR(p.CC.Omega, params.camera.omega, 1e-6);
      EXPECT_NEAR(p.CC.Fi, params.camera.phi, 1e-6);
      EXPECT_LT(std::abs(VelumoLib::VelumoProportionShift(p, scene.Calibration(), p.CC)), 1e-5);
    }
  }
}

// The spread grows as the clicks' scatter; nothing is judged of a record
// without segments or a click.
TEST(OrientationProportion, TheSpreadFollowsTheClicks) {
  const TSceneParams params = FacadeShot(35, 10, 25, 3);
  const CSyntheticScene scene(params);
  CSearchSegments search(FrameParms(params));
  AddMarks(search, scene, TMarks::kEdges);
  auto& p = search.Parms();
  const double one =
      VelumoLib::VelumoProportionSpread(p, scene.Calibration(), Pixel(params), false);
  const double two =
      VelumoLib::VelumoProportionSpread(p, scene.Calibration(), 2 * Pixel(params), false);
  EXPECT_GT(one, 0.0);
  EXPECT_LT(one, 0.01);
  EXPECT_NEAR(two, 2 * one, 1e-3 * one);
  // Holding the focal distance narrows it.
  EXPECT_LT(VelumoLib::VelumoProportionSpread(p, scene.Calibration(), Pixel(params), true), one);
  EXPECT_EQ(VelumoLib::VelumoProportionSpread(p, scene.Calibration(), 0.0, false), 0.0);
  TVelumoMathRectifCalcParms empty = p;
  empty.CadentiCount = 3;
  EXPECT_EQ(VelumoLib::VelumoProportionSpread(empty, scene.Calibration(), Pixel(params), false),
            0.0);
  EXPECT_LT(VelumoLib::VelumoSegmentMisfit(p, scene.Calibration()), 1e-9 * Pixel(params));
  EXPECT_EQ(VelumoLib::VelumoProportionShift(p, scene.Calibration(), scene.Calibration()), 0.0);
}

}  // namespace
