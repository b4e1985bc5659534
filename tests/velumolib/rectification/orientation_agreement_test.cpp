// Plumb lines that disagree with each other beyond what their clicks
// explain (one drawn along a pilaster that is not plumb): the verdict says
// so, widens the shape's spread by what the lines show and names the line
// that alone disagrees; and the angle between the axes is asked about as
// the ratio is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "orientation_shape_support.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/orientation_proportion.h"
#include "velumolib/rectification/orientation_upright.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoSearchVerdict;
using VelumoTest::CSearchSegments;
using VelumoTest::TSceneParams;

constexpr double kUp = 0.0;
constexpr double kDegree = 180.0 / std::numbers::pi;

TVelumoSearchVerdict Search(VelumoLib::TVelumoMathRectifCalcParms& p, double click) {
  return VelumoTest::SearchShot(p, click);
}

// A 50 mm camera tilted up 1 degree and turned 20, its four edges exact.
struct TPilasterShot {
  TSceneParams params = VelumoTest::FacadeShot(50, 1.0, 20);
  VelumoTest::CSyntheticScene scene{params};
  double pixel = VelumoTest::ShotPixel(params);
  // Ends typed zoomed in: a tenth of a pixel.
  double click = VelumoLib::ClickPrecisionAtZoom(4.52) * pixel;

  CSearchSegments Edges() const {
    CSearchSegments search(VelumoTest::ShotParms(params));
    VelumoTest::AddEdges(search, scene);
    return search;
  }
  // A vertical up the façade at x (metres), its top `off` pixels to the
  // right of plumb.
  void AddPilaster(CSearchSegments& search, double x, double off, double weight = 1.0) const {
    const double h = params.facadeHeight;
    T_POINT2D top = scene.FacadeToIdealPixel({x, 0.95 * h});
    top.x += off;
    search.Add(VelumoTest::PhotoPoint(scene, scene.FacadeToIdealPixel({x, 0.05 * h})),
               VelumoTest::PhotoPoint(scene, top), kUp, weight);
  }
};

// The edges typed exact and a fifth vertical along a pilaster in the
// middle whose top is 15 px off plumb: the result is a per cent and more
// out of proportion and off square, which the spread of the clicks alone
// (a fifth of a per cent) did not cover. The lines are said to disagree,
// the spread widens to cover the error, and the ratio is open. Without the
// fifth line, or with it at weight 0, the lines agree.
TEST(OrientationAgreement, ALineOffPlumbWidensTheSpreadBeyondTheError) {
  const TPilasterShot shot;
  CSearchSegments five = shot.Edges();
  shot.AddPilaster(five, shot.params.facadeWidth / 2, 15.0);
  const TVelumoSearchVerdict verdict = Search(five.Parms(), shot.click);
  const VelumoTest::TShapeError e = VelumoTest::MeasureShape(shot.scene, five.Parms().CC, false);
  EXPECT_GT(std::abs(e.ratio), 0.005);
  EXPECT_TRUE(verdict.linesDisagree);
  EXPECT_TRUE(verdict.proportionOpen);
  EXPECT_GT(verdict.proportionSpread, std::abs(e.ratio));
  EXPECT_GT(verdict.axesSpread * kDegree, e.axes);
  // Five lines are one beyond the camera's unknowns: any of them could be
  // the one off.
  EXPECT_EQ(verdict.disagreeingLine, -1);

  for (const double weight : {-1.0, 0.0}) {
    CSearchSegments four = shot.Edges();
    if (weight == 0.0) shot.AddPilaster(four, shot.params.facadeWidth / 2, 15.0, 0.0);
    const TVelumoSearchVerdict agreed = Search(four.Parms(), shot.click);
    EXPECT_FALSE(agreed.linesDisagree) << weight;
    EXPECT_FALSE(agreed.proportionOpen) << weight;
    EXPECT_EQ(agreed.disagreeingLine, -1);
  }
}

// With a further exact vertical the lines are enough to tell which one
// disagrees: it is named, wherever it stands among them.
TEST(OrientationAgreement, TheLineThatAloneDisagreesIsNamed) {
  const TPilasterShot shot;
  const double w = shot.params.facadeWidth;
  for (const bool offFirst : {false, true}) {
    CSearchSegments six = shot.Edges();
    shot.AddPilaster(six, offFirst ? w / 2 : w / 4, offFirst ? 15.0 : 0.0);
    shot.AddPilaster(six, offFirst ? w / 4 : w / 2, offFirst ? 0.0 : 15.0);
    const TVelumoSearchVerdict verdict = Search(six.Parms(), shot.click);
    EXPECT_TRUE(verdict.linesDisagree);
    EXPECT_EQ(verdict.disagreeingLine, offFirst ? 4 : 5);
  }
  // The same six exact: nothing disagrees, nothing is named.
  CSearchSegments exact = shot.Edges();
  shot.AddPilaster(exact, w / 4, 0.0);
  shot.AddPilaster(exact, w / 2, 0.0);
  const TVelumoSearchVerdict verdict = Search(exact.Parms(), shot.click);
  EXPECT_FALSE(verdict.linesDisagree);
  EXPECT_EQ(verdict.disagreeingLine, -1);
}

// Lines clicked as precisely as they are said to be disagree only by
// chance: at the 5 % risk, in few draws of six lines a pixel off.
TEST(OrientationAgreement, LinesClickedAsTheirPrecisionSaysRarelyDisagree) {
  const TPilasterShot shot;
  const double w = shot.params.facadeWidth, h = shot.params.facadeHeight;
  const double precision = 1.0;  // pixels in each coordinate
  std::mt19937 random(3);
  std::normal_distribution<double> scatter(0.0, precision);
  auto end = [&](T_POINT2D facade) {
    T_POINT2D px = shot.scene.FacadeToIdealPixel(facade);
    return VelumoTest::PhotoPoint(shot.scene, {px.x + scatter(random), px.y + scatter(random)});
  };
  constexpr int kDraws = 60;
  int disagree = 0;
  for (int i = 0; i < kDraws; ++i) {
    CSearchSegments search(VelumoTest::ShotParms(shot.params));
    for (const double x : {0.0, w / 2, w}) search.Add(end({x, 0}), end({x, h}), kUp);
    for (const double y : {0.0, h / 2, h})
      search.Add(end({0, y}), end({w, y}), std::numbers::pi / 2);
    disagree += Search(search.Parms(), precision * shot.pixel).linesDisagree;
  }
  std::printf("%d of %d draws disagree\n", disagree, kDraws);
  EXPECT_LE(disagree, kDraws / 6);
}

// Shots of lenses of 24 to 135 mm turned 10 to 35 degrees and tilted up
// 0.5 to 3, their focal distance given (as from EXIF data) and their ends
// clicked at the window's fit zoom (1 to 2 pixels off, a click 1.33
// pixels): the ratio is mostly within half a per cent, yet results off
// square by more than 0.05 degrees are said to have their axes open, so
// that the user is asked. Before, the ratio alone was asked about, and
// nearly every result off square went unasked.
TEST(OrientationAgreement, AResultOffSquareBeyondTheSurveysAngleIsAsked) {
  int offSquare = 0, unasked = 0, byRatioAlone = 0;
  double worst = 0.0;
  for (const double mm : {24.0, 35.0, 50.0, 85.0, 135.0}) {
    for (const double turn : {10.0, 20.0, 35.0}) {
      for (const double tilt : {0.5, 1.0, 3.0}) {
        const TSceneParams params = VelumoTest::FacadeShot(mm, tilt, turn);
        const VelumoTest::CSyntheticScene scene(params);
        const double click = VelumoLib::ClickPrecisionAtZoom(0.25) * VelumoTest::ShotPixel(params);
        std::mt19937 random(17);
        for (int i = 0; i < 10; ++i) {
          CSearchSegments search(VelumoTest::ShotParms(params));
          VelumoTest::AddEdges(search, scene, 1.0, 2.0, &random);
          auto& p = search.Parms();
          p.FocalMin = p.FocalMax = params.camera.focalDist;
          p.FocalSpan = p.FocalStep = 0.0;
          const TVelumoSearchVerdict verdict = Search(p, click);
          const VelumoTest::TShapeError e = VelumoTest::MeasureShape(scene, p.CC, false);
          if (e.axes <= 0.05) continue;
          ++offSquare;
          byRatioAlone += !verdict.proportionOpen;
          if (!verdict.axesOpen && !verdict.proportionOpen) {
            ++unasked;
            worst = std::max(worst, e.axes);
          }
        }
      }
    }
  }
  std::printf("%d off square, %d unasked (worst %.3f deg), %d unasked by the ratio alone\n",
              offSquare, unasked, worst, byRatioAlone);
  ASSERT_GT(offSquare, 20);
  // The spread spans 2.5 standard deviations: a rare miss, by a hair.
  EXPECT_LE(unasked, offSquare / 20);
  EXPECT_LT(worst, 0.06);
}

}  // namespace
