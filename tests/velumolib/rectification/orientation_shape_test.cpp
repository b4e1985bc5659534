#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "orientation_shape_support.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/orientation_proportion.h"
#include "velumolib/rectification/orientation_upright.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoMathRectifCalcParms;
using VelumoLib::TVelumoSearchVerdict;
using VelumoTest::CSearchSegments;
using VelumoTest::CSyntheticScene;
using VelumoTest::FacadeShot;
using VelumoTest::TSceneParams;
using VelumoTest::TShapeError;

// What a survey takes as a measure of the ratio of height to width.
constexpr double kSurveyRatio = 0.005;

TVelumoSearchVerdict Search(TVelumoMathRectifCalcParms& p, double click) {
  return VelumoTest::SearchShot(p, click);
}

struct TLongLensShot {
  double mm, tilt, turn;
};

// A façade shot with a long lens, tilted up a little and turned well away:
// its verticals meet far above, so that a click moves the ratio of height
// to width by per cents, yet exact lines fix the camera.
const TLongLensShot kLongLensShots[] = {
    {135, 0.5, 35}, {135, 0.8, 35}, {135, 1.0, 20}, {135, 0.5, 40},
    {85, 0.5, 35},  {85, 1.0, 25},  {85, 0.7, 40},
};

// Exact lines with a known length along each direction: the lines fix the
// camera and the lengths the ratio. The camera delivered meets the lines,
// so the result is square to 0.2 % and 0.05 degrees and right to a few mm
// over the 24 m façade (the usual camera taken instead missed the lines by
// 4 to 8 pixels and the façade by 6 to 11 mm, its axes 0.05 to 0.09
// degrees off square).
TEST(OrientationShape, LengthsBothWaysAndExactLinesGiveTheTrueShape) {
  for (const TLongLensShot& shot : kLongLensShots) {
    SCOPED_TRACE(::testing::Message()
                 << shot.mm << " mm, tilted " << shot.tilt << ", turned " << shot.turn);
    const TSceneParams params = FacadeShot(shot.mm, shot.tilt, shot.turn);
    const CSyntheticScene scene(params);
    CSearchSegments search(VelumoTest::ShotParms(params));
    VelumoTest::AddEdges(search, scene);
    auto& p = search.Parms();
    const double pixel = VelumoTest::ShotPixel(params);
    Search(p, VelumoLib::ClickPrecisionAtZoom(0.25) * pixel);
    EXPECT_LT(VelumoLib::VelumoSegmentMisfit(p, p.CC), 0.1 * pixel);
    const TShapeError e = VelumoTest::MeasureShape(scene, p.CC, true);
    EXPECT_LT(std::abs(e.ratio), 0.002);
    EXPECT_LT(e.axes, 0.05);
    EXPECT_LT(e.lean, 0.05);
    EXPECT_LT(e.rmsMm, 3.0);
  }
}

// The same lines without a length: the result is square, or the ratio is
// said to be open (and the program asks).
TEST(OrientationShape, WithoutLengthsTheResultIsSquareOrSaidOpen) {
  for (const TLongLensShot& shot : kLongLensShots) {
    SCOPED_TRACE(::testing::Message()
                 << shot.mm << " mm, tilted " << shot.tilt << ", turned " << shot.turn);
    const TSceneParams params = FacadeShot(shot.mm, shot.tilt, shot.turn);
    const CSyntheticScene scene(params);
    CSearchSegments search(VelumoTest::ShotParms(params));
    VelumoTest::AddEdges(search, scene);
    auto& p = search.Parms();
    const double pixel = VelumoTest::ShotPixel(params);
    const TVelumoSearchVerdict verdict = Search(p, VelumoLib::ClickPrecisionAtZoom(0.25) * pixel);
    const TShapeError e = VelumoTest::MeasureShape(scene, p.CC, false);
    if (!verdict.proportionOpen) {
      EXPECT_LT(std::abs(e.ratio), 0.002);
      EXPECT_LT(e.axes, 0.05);
    }
    // Whatever is delivered meets the lines within a click.
    EXPECT_LT(VelumoLib::VelumoSegmentMisfit(p, p.CC),
              VelumoLib::ClickPrecisionAtZoom(0.25) * pixel);
  }
}

// End precisions no point can have (their squares beyond the numbers) are
// not known: the verdict is the one the clicks' precision gives (an end
// precision of 1e300 once gave a spread of 0).
TEST(OrientationShape, AnEndPrecisionNoPointCanHaveIsNotKnown) {
  const TSceneParams params = FacadeShot(135, 0.5, 35);
  const CSyntheticScene scene(params);
  const double click = VelumoLib::ClickPrecisionAtZoom(0.25) * VelumoTest::ShotPixel(params);
  CSearchSegments given(VelumoTest::ShotParms(params)), none(VelumoTest::ShotParms(params));
  VelumoTest::AddEdges(given, scene);
  none.Segments() = given.Segments();
  const TVelumoSearchVerdict expected = Search(none.Parms(), click);
  EXPECT_GT(expected.proportionSpread, 0.0);
  for (const double absurd : {1e300, 1e-170, -1.0}) {
    SCOPED_TRACE(::testing::Message() << "end precision " << absurd);
    CSearchSegments search(VelumoTest::ShotParms(params));
    search.Segments() = given.Segments();
    auto& p = search.Parms();
    const std::vector<double> ends(2 * p.CadentiCount, absurd);
    TVelumoSearchVerdict verdict;
    verdict.click = click;
    verdict.endPrecision = ends.data();
    EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCadentiOld(p, nullptr, nullptr, &verdict), 0u);
    EXPECT_EQ(verdict.proportionSpread, expected.proportionSpread);
    EXPECT_EQ(verdict.axesSpread, expected.axesSpread);
  }
}

// A plumb line of weight 0 counts for nothing in the verdict: one drawn
// anywhere changes neither the answer nor what is said of its ratio.
TEST(OrientationShape, ALineOfWeightZeroCountsForNothing) {
  const TLongLensShot shots[] = {{135, 0.5, 35}, {50, 2.0, 25}, {35, 12.0, 26}, {24, 0.0, 25}};
  for (const TLongLensShot& shot : shots) {
    SCOPED_TRACE(::testing::Message()
                 << shot.mm << " mm, tilted " << shot.tilt << ", turned " << shot.turn);
    const TSceneParams params = FacadeShot(shot.mm, shot.tilt, shot.turn);
    const CSyntheticScene scene(params);
    const double pixel = VelumoTest::ShotPixel(params);
    std::mt19937 random(7);
    CSearchSegments plain(VelumoTest::ShotParms(params)), extra(VelumoTest::ShotParms(params));
    VelumoTest::AddEdges(plain, scene, 1.0, 2.0, &random);
    extra.Segments() = plain.Segments();
    // Across the photograph's corner, called vertical.
    extra.Add(VelumoTest::PhotoPoint(scene, {100, 3900}),
              VelumoTest::PhotoPoint(scene, {1400, 3000}), 0.0, 0.0);
    const double click = VelumoLib::ClickPrecisionAtZoom(0.25) * pixel;
    const TVelumoSearchVerdict a = Search(plain.Parms(), click), b = Search(extra.Parms(), click);
    EXPECT_EQ(a.proportionOpen, b.proportionOpen);
    EXPECT_EQ(a.drawnToUsual, b.drawnToUsual);
    EXPECT_NEAR(b.proportionSpread, a.proportionSpread, 1e-6 * a.proportionSpread);
    EXPECT_NEAR(b.axesSpread, a.axesSpread, 1e-6 * a.axesSpread);
    EXPECT_NEAR(+extra.Parms().CC.FocalDist, +plain.Parms().CC.FocalDist,
                1e-6 * plain.Parms().CC.FocalDist);
    EXPECT_EQ(VelumoLib::VelumoSegmentMisfit(plain.Parms(), plain.Parms().CC),
              VelumoLib::VelumoSegmentMisfit(extra.Parms(), plain.Parms().CC));
  }
}

}  // namespace

namespace {

// A row of the table of draws: shots of the 6,000 x 4,000 façade, no
// length, every end clicked 1 to 2 pixels off as at the window's fit zoom
// (a screen pixel 4 photograph pixels).
struct TDrawRow {
  double mm, tilt, turn;
};

struct TDrawCount {
  int draws = 0, asked = 0, outside = 0;  // outside: unasked beyond 0.5 %
  double worstUnasked = 0.0;              // per cent
  double worstAxes = 0.0;                 // degrees, unasked
};

TDrawCount Draw(const TDrawRow& row, int draws, double offLeast, double offMost, unsigned seed) {
  TDrawCount count;
  const TSceneParams params = FacadeShot(row.mm, row.tilt, row.turn);
  const CSyntheticScene scene(params);
  const double click = VelumoLib::ClickPrecisionAtZoom(0.25) * VelumoTest::ShotPixel(params);
  std::mt19937 random(seed);
  for (int i = 0; i < draws; ++i) {
    CSearchSegments search(VelumoTest::ShotParms(params));
    VelumoTest::AddEdges(search, scene, offLeast, offMost, &random);
    auto& p = search.Parms();
    const TVelumoSearchVerdict verdict = Search(p, click);
    const TShapeError e = VelumoTest::MeasureShape(scene, p.CC, false);
    ++count.draws;
    if (verdict.proportionOpen) {
      ++count.asked;
      continue;
    }
    count.outside += std::abs(e.ratio) > kSurveyRatio;
    count.worstUnasked = std::max(count.worstUnasked, 100 * std::abs(e.ratio));
    count.worstAxes = std::max(count.worstAxes, e.axes);
  }
  return count;
}

// Lenses of 24 to 85 mm turned 5 to 40 degrees and tilted 0.5 to 3, no
// length, ends 1 to 2 pixels off: every result is within 0.5 % or the
// ratio is said to be open (before, with the spread judged at 5 %, results
// 1 to 6 % off went unasked).
TEST(OrientationShape, ClickedLinesGiveARatioWithinHalfAPerCentOrAsk) {
  std::vector<TDrawRow> rows;
  for (double mm : {24.0, 35.0, 50.0, 85.0})
    for (double turn : {5.0, 20.0, 40.0})
      for (double tilt : {0.5, 1.0, 3.0}) rows.push_back({mm, tilt, turn});
  for (const TDrawRow& row : rows) {
    const TDrawCount c = Draw(row, 8, 1.0, 2.0, 11);
    std::printf(
        "%3.0f mm tilted %3.1f turned %2.0f: %d draws, %d asked, %d unasked beyond 0.5 %%, "
        "worst unasked %.3f %%, axes %.3f deg\n",
        row.mm, row.tilt, row.turn, c.draws, c.asked, c.outside, c.worstUnasked, c.worstAxes);
    EXPECT_EQ(c.outside, 0) << row.mm << " mm, tilted " << row.tilt << ", turned " << row.turn;
  }
  // Lines that converge strongly fix the ratio to what a survey takes: 35 mm
  // turned 26 and tilted up 12, ends 2 pixels off, are never asked about.
  const TDrawCount c = Draw({35, 12, 26}, 12, 2.0, 2.0, 5);
  std::printf("35 mm tilted 12 turned 26, 2 px: %d draws, %d asked, worst %.3f %%, axes %.3f deg\n",
              c.draws, c.asked, c.worstUnasked, c.worstAxes);
  EXPECT_EQ(c.asked, 0);
  EXPECT_EQ(c.outside, 0);
}

// The ends of a 12 x 9 m façade in a 3,000 x 2,000 photograph (35 mm,
// turned 35, tilted up 1 degree), typed 1 pixel off at a window that shows
// the photograph at half size: the ratio came out 4.4 % off unasked. It is
// said to be open.
TEST(OrientationShape, TheTypedOnePixelSetIsAsked) {
  const T_POINT2D ends[4][2] = {{{586.08, 176.58}, {595.68, 1838.25}},
                                {{2135.97, 410.98}, {2129.89, 1570.22}},
                                {{587.63, 173.62}, {2135.10, 412.32}},
                                {{594.97, 1837.07}, {2130.65, 1571.16}}};
  TSceneParams frame;
  frame.width = 3000;
  frame.height = 2000;
  frame.camera.dpi = 72;
  CSearchSegments search(VelumoTest::ShotParms(frame));
  const double k = VelumoTest::ShotPixel(frame);
  for (int i = 0; i < 4; ++i)
    search.Add({(ends[i][0].x - 1499.5) * k, (ends[i][0].y - 999.5) * k},
               {(ends[i][1].x - 1499.5) * k, (ends[i][1].y - 999.5) * k},
               i < 2 ? 0.0 : std::numbers::pi / 2);
  const TVelumoSearchVerdict verdict =
      Search(search.Parms(), VelumoLib::ClickPrecisionAtZoom(0.5) * k);
  EXPECT_TRUE(verdict.proportionOpen);
  EXPECT_GT(verdict.proportionSpread, VelumoLib::kOpenProportionSpread);
}

}  // namespace
