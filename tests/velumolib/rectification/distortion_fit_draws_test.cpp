// The façade's markers of a one-term barrel clicked with a pixel of normal
// scatter, over many draws; the window's careless-marker and one-corner
// sets; straight markers that meet end to end at an angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "distortion_test_support.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_fit.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TBPDistVerdict;
using VelumoLib::TVelumoBPDistMarker;
using VelumoLib::TVelumoBPDistMathCalcParms;

// A one-term barrel about the middle moving the corners `corner` pixels.
struct Barrel {
  double width, height, corner;
  T_POINT2D Distort(T_POINT2D p) const {
    const double cx = width / 2, cy = height / 2, dx = p.x - cx, dy = p.y - cy;
    const double rc = std::hypot(cx, cy), k = -corner / (rc * rc * rc);
    const double f = 1.0 + k * (dx * dx + dy * dy);
    return {cx + dx * f, cy + dy * f};
  }
};

using Line = std::pair<T_POINT2D, T_POINT2D>;

T_POINT2D Along(const Line& l, double t) {
  return {l.first.x + (l.second.x - l.first.x) * t, l.first.y + (l.second.y - l.first.y) * t};
}

using VelumoTest::FitAsTheProgram;

// The clicks' precision as the window gives it: clicks a pixel off in
// each coordinate, and points typed as read at half size.
const double kFacadeClicks = 1.0;
const double kTypedAtHalf = VelumoLib::ClickPrecisionAtZoom(0.5);
// Points of exact geometry, typed as read closely.
const double kTypedExactly = VelumoLib::ClickPrecisionAtZoom(4.0);

// The photograph's lines every 100 pixels from 100 in from its edges,
// across and up: their bows in the photograph or corrected by the fit.
std::vector<double> LineBows(const Barrel& lens, const TVelumoBPDistMathCalcParms* fit) {
  std::vector<Line> lines;
  for (double y = 100; y <= lens.height - 100; y += 100)
    lines.push_back({{100, y}, {lens.width - 100, y}});
  for (double x = 100; x <= lens.width - 100; x += 100)
    lines.push_back({{x, 100}, {x, lens.height - 100}});
  std::vector<double> bows;
  for (const Line& line : lines)
    bows.push_back(VelumoTest::FittedLineBow(lens, fit, line.first, line.second));
  return bows;
}

// The façade's six edges of a 4000 x 3000 photograph (or its four
// outer ones), each point clicked with a pixel of normal scatter in each
// coordinate.
std::vector<TVelumoBPDistMarker> FacadeMarkers(const Barrel& lens, bool six, uint32_t seed) {
  std::vector<Line> edges;
  for (const double y : {300.0, 900.0, 2100.0, 2700.0}) {
    if (six || y == 300.0 || y == 2700.0) edges.push_back({{150, y}, {3850, y}});
  }
  for (const double x : {300.0, 3700.0}) edges.push_back({{x, 150}, {x, 2850}});
  return VelumoTest::ScatteredMarkers(lens, edges, 1.0, seed);
}

// How a run of draws was answered: "not needed", and refused at all.
struct TDrawCounts {
  uint32_t notNeeded = 0, refused = 0;
};

// Draws 1 to `draws` of the façade's markers through the lens: every
// correction delivered leaves each line no more bowed than the photograph
// did beyond a pixel, and none beyond `most`.
TDrawCounts Draws(const Barrel& lens, bool six, uint32_t draws, double most = HUGE_VAL) {
  const std::vector<double> photo = LineBows(lens, nullptr);
  TDrawCounts counts;
  for (uint32_t seed = 1; seed <= draws; ++seed) {
    SCOPED_TRACE(::testing::Message()
                 << "corner " << lens.corner << (six ? ", six" : ", four") << ", draw " << seed);
    std::vector<TVelumoBPDistMarker> markers = FacadeMarkers(lens, six, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const unsigned code =
        FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks);
    counts.notNeeded += code == VelumoLib::kBPDistStraight;
    counts.refused += code != 0;
    if (code != 0) continue;
    const std::vector<double> after = LineBows(lens, &parms);
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_LT(after[i], photo[i] + 1.0) << "line " << i;
      EXPECT_LE(after[i], most) << "line " << i;
    }
  }
  return counts;
}

// Over a hundred draws on the lenses moving the corners 12 and 40 pixels,
// marked along the façade's six edges or its four outer ones: no delivered
// correction leaves a line more bowed than the photograph did beyond a
// pixel (the terms of a few clicks' scatter once bent lines towards the
// corners by 20 pixels), and the strong lens is never taken for none and
// corrected in all but a few draws (from four edges once refused one time
// in six).
TEST(DistortionFitDraws, FacadeMarkersClickedWithScatterNeverBendTheCorners) {
  constexpr uint32_t kDraws = 100;
  for (const double corner : {12.0, 40.0}) {
    const Barrel lens{4000, 3000, corner};
    for (const bool six : {true, false}) {
      const TDrawCounts counts = Draws(lens, six, kDraws);
      if (corner == 40.0) {
        EXPECT_EQ(counts.notNeeded, 0u) << (six ? "six" : "four");
        EXPECT_LE(counts.refused, 2u) << (six ? "six" : "four");
      }
    }
  }
}

// The same draws on a photograph without distortion: corrected only where
// the clicks happen to agree on a lens (at most 15 in 100), never by terms
// that bend its lines beyond a pixel (once by 24).
TEST(DistortionFitDraws, AnUndistortedFacadeClickedWithScatterIsLeftAlone) {
  constexpr uint32_t kDraws = 100;
  const Barrel lens{4000, 3000, 0.0};
  for (const bool six : {true, false}) {
    uint32_t corrected = 0;
    for (uint32_t seed = 1; seed <= kDraws; ++seed) {
      SCOPED_TRACE(::testing::Message() << (six ? "six" : "four") << ", draw " << seed);
      std::vector<TVelumoBPDistMarker> markers = FacadeMarkers(lens, six, seed);
      TVelumoBPDistMathCalcParms parms;
      TBPDistVerdict verdict;
      if (FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks) != 0)
        continue;
      ++corrected;
      const std::vector<double> after = LineBows(lens, &parms);
      EXPECT_LE(*std::max_element(after.begin(), after.end()), 1.0);
    }
    EXPECT_LE(corrected, 15u) << (six ? "six" : "four");
  }
}

std::vector<TVelumoBPDistMarker> Typed(const std::vector<std::array<T_POINT2D, 3>>& points) {
  std::vector<TVelumoBPDistMarker> markers;
  for (const auto& p : points) markers.push_back({sizeof(TVelumoBPDistMarker), p[0], p[1], p[2]});
  return markers;
}

// Six whole edges of a 1200 x 800 photograph through a barrel moving the
// corners 40 pixels, typed as a user clicked them, the right vertical's
// middle 40 pixels off its edge: that marker is named, not the
// photograph called straight.
TEST(DistortionFitDraws, TheOneMarkerThatDisagreesIsNamed) {
  std::vector<TVelumoBPDistMarker> markers =
      Typed({{{{41.98, 787.52}, {41.61, 11.56}, {33.07, 400.50}}},
             {{{1139.99, 788.40}, {1139.85, 12.24}, {1109.08, 400.32}}},
             {{{18.14, 767.34}, {1182.21, 767.32}, {600.21, 780.30}}},
             {{{18.16, 52.14}, {1181.51, 51.58}, {599.97, 39.89}}},
             {{{369.72, 788.45}, {369.17, 11.62}, {365.81, 478.61}}},
             {{{17.51, 240.72}, {1182.50, 240.79}, {599.72, 235.82}}}});
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  EXPECT_EQ(FitAsTheProgram(1200, 800, markers, parms, verdict, kTypedAtHalf),
            VelumoLib::kBPDistMarkerOff);
  EXPECT_EQ(verdict.marker, 1u);
  EXPECT_GT(verdict.left, 30.0);
  EXPECT_EQ(+parms.Coeffs.R3Coeff, 0.0);
  // Its middle put back on its edge, the set is corrected.
  markers[1].MidPoint = {1148.9, 400.32};
  EXPECT_EQ(FitAsTheProgram(1200, 800, markers, parms, verdict, kTypedAtHalf), 0u);
}

// Four markers in the upper left corner of a 1200 x 800 photograph
// (drawing points run up) through a barrel moving the corners 12 pixels:
// the user is asked to mark another part, not told that no correction is
// needed.
TEST(DistortionFitDraws, MarkersInOneCornerAskForMarksElsewhere) {
  std::vector<TVelumoBPDistMarker> markers =
      Typed({{{{71.77, 788.35}, {69.80, 533.82}, {70.27, 661.21}}},
             {{{170.00, 787.91}, {167.63, 533.83}, {168.27, 660.58}}},
             {{{17.69, 778.83}, {399.96, 782.31}, {207.25, 781.76}}},
             {{{17.93, 680.81}, {399.56, 684.19}, {207.44, 683.41}}}});
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  ASSERT_EQ(FitAsTheProgram(1200, 800, markers, parms, verdict, kTypedAtHalf),
            VelumoLib::kBPDistUnsupported);
  EXPECT_FALSE(verdict.at.x < 600 && verdict.at.y > 400);
  EXPECT_GT(verdict.left, 0.0);
}

// Straight edges of an undistorted photograph, two of them meeting end to
// end at an angle of 0.4 to 8 degrees: they are not one edge, no marker is
// blamed and nothing is corrected.
TEST(DistortionFitDraws, StraightEdgesMeetingAtAnAngleAreNotJoined) {
  for (const double degrees : {0.4, 1.0, 2.0, 4.0, 8.0}) {
    SCOPED_TRACE(::testing::Message() << degrees << " degrees");
    const double turn = degrees * M_PI / 180.0;
    const T_POINT2D meet{600, 300};
    const T_POINT2D before{100, 300}, after{600 + 500 * std::cos(turn), 300 + 500 * std::sin(turn)};
    std::vector<TVelumoBPDistMarker> markers = Typed({{{before, meet, Along({before, meet}, 0.5)}},
                                                      {{meet, after, Along({meet, after}, 0.5)}},
                                                      {{{100, 700}, {1100, 700}, {600, 700}}},
                                                      {{{100, 100}, {100, 700}, {100, 400}}},
                                                      {{{1100, 100}, {1100, 700}, {1100, 400}}}});
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    EXPECT_EQ(FitAsTheProgram(1200, 800, markers, parms, verdict, kTypedExactly),
              VelumoLib::kBPDistStraight);
    EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
  }
}

// Seventy-two long straight edges of an undistorted 4000 x 3000
// photograph, across and up, each point clicked with a pixel of normal
// scatter, over fifty draws: the most bowed of so many lies farther out by
// chance, and none is blamed, nor a line bent; one careless among them (its
// middle 40 pixels off its edge) is named.
TEST(DistortionFitDraws, ManyStraightMarkersBlameNoneButACarelessOne) {
  const Barrel lens{4000, 3000, 0.0};
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    std::mt19937 random(seed);
    std::normal_distribution<double> click(0.0, 1.0);
    std::vector<TVelumoBPDistMarker> markers;
    for (int i = 0; i < 72; ++i) {
      const double t = (i % 36) / 35.0;
      const Line e = i < 36 ? Line{{150, 150 + 2700 * t}, {3850, 150 + 2700 * t}}
                            : Line{{150 + 3700 * t, 150}, {150 + 3700 * t, 2850}};
      T_POINT2D p[3] = {e.first, e.second, Along(e, 0.5)};
      for (T_POINT2D& q : p) q = {q.x + click(random), q.y + click(random)};
      markers.push_back({sizeof(TVelumoBPDistMarker), p[0], p[1], p[2]});
    }
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    // Not needed, or where the clicks leave the borders open, unsure; a
    // correction bends no line beyond a pixel.
    const unsigned code =
        FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks);
    EXPECT_NE(code, VelumoLib::kBPDistMarkerOff) << "marker " << verdict.marker;
    EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
    if (code == 0) {
      const std::vector<double> after = LineBows(lens, &parms);
      EXPECT_LE(*std::max_element(after.begin(), after.end()), 1.0);
    }
    if (seed > 5) continue;
    markers[42].MidPoint.x += 40;  // an upright edge
    EXPECT_EQ(FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks),
              VelumoLib::kBPDistMarkerOff);
    EXPECT_EQ(verdict.marker, 42u);
  }
}

}  // namespace

namespace {

// Draws of the undistorted façade whose clicks once bought a correction:
// two or three terms of alternating sign that bent the lines towards the
// corners by 5 to 10 pixels (four edges: draw 118; six: 269, 463, 676), or
// the first term alone bending them by 1.7 to 3 (four edges, draw 807:
// markers bowed beyond what such clicks explain, the correction delivered
// whole). Whatever is delivered now bends no line of the photograph beyond
// a pixel and a half: these draws, the worst of a thousand, lie at the edge
// of the risk at which a correction is judged to bend none beyond a pixel.
TEST(DistortionFitDraws, AnUndistortedFacadeIsNotBentByTheClicksScatter) {
  const Barrel lens{4000, 3000, 0.0};
  const struct {
    bool six;
    std::vector<uint32_t> seeds;
  } rows[] = {
      {false, {118, 357, 434, 529, 553, 785, 807, 818, 833}},
      {true, {114, 239, 269, 463, 590, 649, 676, 712, 982}},
  };
  for (const auto& row : rows) {
    for (const uint32_t seed : row.seeds) {
      SCOPED_TRACE(::testing::Message() << (row.six ? "six" : "four") << ", draw " << seed);
      std::vector<TVelumoBPDistMarker> markers = FacadeMarkers(lens, row.six, seed);
      TVelumoBPDistMathCalcParms parms;
      TBPDistVerdict verdict;
      const unsigned code =
          FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks);
      if (code != 0) {
        EXPECT_EQ(code, VelumoLib::kBPDistStraight);
        continue;
      }
      const std::vector<double> after = LineBows(lens, &parms);
      EXPECT_LE(*std::max_element(after.begin(), after.end()), 1.5);
    }
  }
}

// Per lens and layout over 150 draws: how often the fit answers "not
// needed" and how often it refuses at all, how often it corrects an
// undistorted façade (each such correction bending no line beyond a
// pixel), and no delivered correction leaving a line more bowed than the
// photograph did beyond a pixel. The mild lens (its lines bowed some 3.5
// pixels) was told "not needed" 21 times in a hundred from the six edges
// and 32 from the four: the scatter foretold marker by marker hid what the
// one term over all the markers shows.
TEST(DistortionFitDraws, EachLensAndLayoutIsRefusedNoMoreOftenThanItsMarkersLeaveUnsure) {
  constexpr uint32_t kDraws = 150, kAny = kDraws;
  const struct {
    double corner;
    bool six;
    uint32_t leastNotNeeded, mostNotNeeded, mostRefused, mostCorrected;
  } rows[] = {
      // No lens: not needed only where no line could bow beyond a pixel,
      // which such clicks on four to six edges leave open; corrected only
      // where the clicks happen to agree on a lens, bending no line.
      {0.0, true, 0, kAny, kAny, 20}, {0.0, false, 0, kAny, kAny, 20}, {12.0, true, 0, 3, 6, kAny},
      {12.0, false, 0, 4, 9, kAny},   {40.0, true, 0, 0, 1, kAny},     {40.0, false, 0, 0, 1, kAny},
  };
  for (const auto& row : rows) {
    const Barrel lens{4000, 3000, row.corner};
    const auto [notNeeded, refused] =
        Draws(lens, row.six, kDraws, row.corner == 0.0 ? 1.0 : HUGE_VAL);
    SCOPED_TRACE(::testing::Message() << "corner " << row.corner << (row.six ? ", six" : ", four"));
    EXPECT_GE(notNeeded, row.leastNotNeeded);
    EXPECT_LE(notNeeded, row.mostNotNeeded);
    EXPECT_LE(refused, row.mostRefused);
    EXPECT_LE(kDraws - refused, row.mostCorrected);
  }
}

// Four border edges of the mild lens whose clicks once only hinted at it
// (draws 135 and 184): the fit never tells that no correction is needed;
// it corrects without bending a line beyond the photograph's bow by more
// than a pixel, or names a line near a border with the bow it could keep
// there, beyond the one it shows.
TEST(DistortionFitDraws, AMildLensTheMarkersOnlyHintAtAsksForEdgesNearTheBorders) {
  const Barrel lens{4000, 3000, 12.0};
  const std::vector<double> photo = LineBows(lens, nullptr);
  for (const uint32_t seed : {135u, 184u}) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    std::vector<TVelumoBPDistMarker> markers = FacadeMarkers(lens, false, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const unsigned code =
        FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks);
    if (code == 0) {
      const std::vector<double> after = LineBows(lens, &parms);
      for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_LT(after[i], photo[i] + 1.0) << "line " << i;
      continue;
    }
    ASSERT_EQ(code, VelumoLib::kBPDistUnsupported);
    EXPECT_TRUE(verdict.at.y < 300 || verdict.at.y > 2700 || verdict.at.x < 300 ||
                verdict.at.x > 3700)
        << verdict.at.x << ", " << verdict.at.y;
    EXPECT_GT(verdict.bow, 1.0);
    EXPECT_GT(verdict.left, 2 * verdict.bow);
    EXPECT_EQ(+parms.Coeffs.R3Coeff, 0.0);
  }
}

// Draws of the six edges whose clicks once bought a correction bending
// lines beyond the photograph: through the lens moving the corners 40
// pixels they moved the centre 272 to 371 pixels off the middle to take in
// their scatter, bending lines 1.3 to 1.7 pixels beyond (draws 507, 650,
// 698); through the one moving them 12, a term of r^5 fitted to the
// scatter bent the border lines 1.25 pixels beyond (draw 676), where the
// lens of r^3 the markers admit as well tells them. No line comes out more
// bowed than the photograph beyond a pixel, whether the centre stays or the
// clicks show it moved at the fit's risk (draw 650: by 390 pixels, the
// correction about it still bending no line).
TEST(DistortionFitDraws, ClicksDoNotMoveTheCentreNorBendTheBordersToTakeInTheirScatter) {
  const struct {
    double corner;
    uint32_t seed;
  } draws[] = {{40.0, 507}, {40.0, 650}, {40.0, 698}, {12.0, 676}};
  for (const auto& [corner, seed] : draws) {
    SCOPED_TRACE(::testing::Message() << "corner " << corner << ", draw " << seed);
    const Barrel lens{4000, 3000, corner};
    const std::vector<double> photo = LineBows(lens, nullptr);
    std::vector<TVelumoBPDistMarker> markers = FacadeMarkers(lens, true, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    ASSERT_EQ(FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, kFacadeClicks), 0u);
    const std::vector<double> after = LineBows(lens, &parms);
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_LT(after[i], photo[i] + 1.0) << "line " << i;
  }
}

}  // namespace
