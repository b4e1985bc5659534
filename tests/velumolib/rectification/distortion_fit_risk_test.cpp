// Façades of a 4000 x 3000 photograph marked along three to eight edges,
// each point clicked as far off as the zoom it was placed at allows, over
// many draws: what the fit delivers, refuses or cannot tell, and what a
// delivered correction does to the photograph's lines, corners included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "distortion_test_support.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_fit.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TBPDistVerdict;
using VelumoLib::TVelumoBPDistMarker;
using VelumoLib::TVelumoBPDistMathCalcParms;

constexpr double kWidth = 4000, kHeight = 3000;

// A lens moving a point along its radius by a3 q^3 + a5 q^5 pixels, q its
// distance from the lens's centre over the half diagonal; the centre `off`
// the middle.
struct Lens {
  double a3 = 0.0, a5 = 0.0;
  T_POINT2D off{0.0, 0.0};
  T_POINT2D Centre() const { return {kWidth / 2 + off.x, kHeight / 2 + off.y}; }
  T_POINT2D Distort(T_POINT2D p) const {
    const T_POINT2D c = Centre();
    const double dx = p.x - c.x, dy = p.y - c.y, r = std::hypot(dx, dy);
    if (r == 0.0) return p;
    const double q = r / std::hypot(kWidth / 2, kHeight / 2);
    const double f = 1.0 + (a3 * q * q * q + a5 * q * q * q * q * q) / r;
    return {c.x + dx * f, c.y + dy * f};
  }
};

using Line = std::pair<T_POINT2D, T_POINT2D>;

T_POINT2D Along(const Line& l, double t) {
  return {l.first.x + (l.second.x - l.first.x) * t, l.first.y + (l.second.y - l.first.y) * t};
}

Line Across(double y) {
  return {{150, y}, {kWidth - 150, y}};
}
Line Up(double x) {
  return {{x, 150}, {x, kHeight - 150}};
}

// The edges a user marks: a façade's six (four across at 300, 900, 2100 and
// 2700, two up at 300 and 3700), its four outer ones, three of them, or
// eight with two more up at 1000 and 3000.
std::vector<Line> Edges(int count) {
  switch (count) {
    case 3:
      return {Across(300), Up(300), Up(3700)};
    case 4:
      return {Across(300), Across(2700), Up(300), Up(3700)};
    case 8:
      return {Across(300), Across(900), Across(2100), Across(2700),
              Up(300),     Up(3700),    Up(1000),     Up(3000)};
    default:
      return {Across(300), Across(900), Across(2100), Across(2700), Up(300), Up(3700)};
  }
}

// Each edge's ends and middle through the lens, each point clicked with a
// precision of `click` pixels, the precision's one meaning: a normal
// scatter of that standard deviation in each coordinate.
template <class AnyLens>
std::vector<TVelumoBPDistMarker> ClickedEdges(const AnyLens& lens, const std::vector<Line>& edges,
                                              double click, uint32_t seed) {
  return VelumoTest::ScatteredMarkers(lens, edges, click, seed);
}

// The edges of `count` (see Edges), clicked so.
std::vector<TVelumoBPDistMarker> Markers(const Lens& lens, int count, double click, uint32_t seed) {
  return ClickedEdges(lens, Edges(count), click, seed);
}

// The photograph's straight lines, across and up, every 150 pixels from
// 25 in from its borders to its corners: their bows in the photograph, or
// corrected by the fit.
std::vector<double> LineBows(const Lens& lens, const TVelumoBPDistMathCalcParms* fit) {
  std::vector<Line> lines;
  for (double y = 25; y <= kHeight - 25; y += 150) lines.push_back({{25, y}, {kWidth - 25, y}});
  for (double x = 25; x <= kWidth - 25; x += 150) lines.push_back({{x, 25}, {x, kHeight - 25}});
  std::vector<double> bows;
  for (const Line& line : lines)
    bows.push_back(VelumoTest::FittedLineBow(lens, fit, line.first, line.second));
  return bows;
}

// The fit as the window asks for it: the centre starts in the middle and
// moves where the markers show it; the clicks' precision given (0: not
// known).
unsigned Fit(std::vector<TVelumoBPDistMarker>& markers, double precision,
             TVelumoBPDistMathCalcParms& parms, TBPDistVerdict& verdict) {
  return VelumoTest::FitAsTheProgram(kWidth, kHeight, markers, parms, verdict, precision);
}

// How a row's draws were answered.
struct Counts {
  uint32_t corrected = 0, notNeeded = 0, cannotTell = 0, named = 0, other = 0;
  double worstBeyond = 0.0;       // the most a correction bent a line beyond its bow
  uint32_t bent = 0;              // corrections that bent one beyond a pixel
  uint32_t bentShown = 0;         // those of them taking every term of the lens
  std::vector<double> leftAfter;  // per correction, the most bowed line it leaves
  // Per correction, the photograph's bow its message gives over the most
  // bowed line's.
  std::vector<double> shownRatio;
};

Counts Draws(const Lens& lens, int count, double click, uint32_t draws) {
  const std::vector<double> photo = LineBows(lens, nullptr);
  const double photoWorst = *std::max_element(photo.begin(), photo.end());
  Counts c;
  for (uint32_t seed = 1; seed <= draws; ++seed) {
    std::vector<TVelumoBPDistMarker> markers = Markers(lens, count, click, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const unsigned code = Fit(markers, click, parms, verdict);
    if (code == 0) {
      ++c.corrected;
      const std::vector<double> after = LineBows(lens, &parms);
      double most = 0.0, beyond = 0.0;
      for (std::size_t i = 0; i < after.size(); ++i) {
        beyond = std::max(beyond, after[i] - photo[i]);
        most = std::max(most, after[i]);
      }
      c.worstBeyond = std::max(c.worstBeyond, beyond);
      c.bent += beyond > 1.0;
      c.bentShown += beyond > 1.0 && verdict.terms >= (lens.a5 != 0.0 ? 2u : 1u);
      c.leftAfter.push_back(most);
      // The message's figures: the bow the correction leaves a line below
      // the photograph's, by the same rule; the photograph's as it bows.
      EXPECT_LT(verdict.kept, verdict.shown) << "draw " << seed;
      if (photoWorst >= 1.0) c.shownRatio.push_back(verdict.shown / photoWorst);

    } else if (code == VelumoLib::kBPDistStraight) {
      ++c.notNeeded;
    } else if (code == VelumoLib::kBPDistUnsupported) {
      ++c.cannotTell;
      // Told only for a line that could be left bowed beyond a pixel.
      EXPECT_GT(verdict.left, 1.0) << "draw " << seed;
    } else if (code == VelumoLib::kBPDistMarkerOff) {
      ++c.named;
    } else {
      ++c.other;
    }
  }
  return c;
}

double Median(std::vector<double> v) {
  if (v.empty()) return HUGE_VAL;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The lens of r^3 alone whose most bowed line of the photograph bows by
// `bow` pixels.
Lens BowingBy(double bow) {
  const std::vector<double> unit = LineBows(Lens{-1.0}, nullptr);
  return Lens{-bow / *std::max_element(unit.begin(), unit.end())};
}

constexpr uint32_t kDraws = 1000;

// Per lens, clicks and edges over a thousand draws, the clicks' precision
// given as the window gives it: a good set is named at most 5 times in 100;
// where the markers can show the lens (about the middle; a moustache's
// second term from clicks a pixel off, where they show it: a further term
// they do not show is outside the guard) a correction bends a line of the
// photograph, corners included, more than a pixel beyond its own bow in at
// most 5 draws of the thousand (the line risk is a quarter of a per cent;
// the moustache once bent its border lines up to 2.8 pixels 92 times),
// a strong barrel is corrected in all but a few (clicked 2 pixels off, its
// lines bowed some 20 pixels are left within 3 in the median set, not
// damped to half), and a mild one, its clicks a pixel from where they were
// meant (0.7 in each coordinate), in 95 of 100, left within a pixel in the
// median set. The table is printed.
TEST(DistortionFitRisk, CorrectionsBendNoLineBeyondAPixelButByChanceAndGoodSetsAreRarelyNamed) {
  const struct {
    const char* name;
    Lens lens;
    double click;
    int edges;
    bool held;  // a lens the markers can show
    uint32_t leastCorrected;
    double mostMedian = HUGE_VAL;  // the median set's most bowed line after
  } rows[] = {
      {"no lens", {}, 2.0, 3, true, 0},
      {"no lens", {}, 2.0, 4, true, 0},
      {"no lens", {}, 2.0, 6, true, 0},
      {"no lens", {}, 2.0, 8, true, 0},
      {"barrel a3 -12", {-12}, 1.0, 6, true, 0},
      {"barrel a3 -12", {-12}, 2.0, 6, true, 0},
      {"barrel a3 -40", {-40}, 1.0, 4, true, 950},
      {"barrel a3 -40", {-40}, 1.0, 6, true, 950},
      {"barrel a3 -40", {-40}, 2.0, 6, true, 950, 3.0},
      {"barrel a3 -40", {-40}, 2.0, 8, true, 950, 3.0},
      {"mustache -60 +50", {-60, 50}, 1.0, 6, true, 0},
      {"mustache -60 +50", {-60, 50}, 1.0, 8, true, 0},
      {"mustache -60 +50", {-60, 50}, 2.0, 6, false, 0},
      {"a3 -40 centred 300 px off", {-40, 0, {300, 0}}, 1.0, 6, false, 0},
      {"a3 -40 centred 300 px off", {-40, 0, {300, 0}}, 1.0, 8, false, 0},
      {"mild, lines bowed 2.5 px", BowingBy(2.5), 0.7, 6, true, 950, 1.0},
  };
  std::printf("%-28s %5s %5s %9s %9s %10s %5s %5s %7s %5s %7s %5s\n", "lens", "click", "edges",
              "corrected", "not need", "cannot tel", "named", "other", "beyond", "bent", "median",
              "shown");
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.name << ", " << row.click << " px, " << row.edges << " edges");
    const Counts c = Draws(row.lens, row.edges, row.click, kDraws);
    std::printf("%-28s %5.1f %5d %9u %9u %10u %5u %5u %7.2f %5u %7.2f %5.2f\n", row.name, row.click,
                row.edges, c.corrected, c.notNeeded, c.cannotTell, c.named, c.other, c.worstBeyond,
                c.bent, Median(c.leftAfter), Median(c.shownRatio));
    EXPECT_LE(c.named, kDraws / 20);
    EXPECT_GE(c.corrected, row.leastCorrected);
    EXPECT_LE(Median(c.leftAfter), row.mostMedian);
    // Where the markers show the lens in nearly every set, the photograph's
    // bow the message gives is the photograph's in the median set (it was
    // 1.1 to 1.6 times that, the uncertainty taken in).
    if (row.leastCorrected >= 950) {
      EXPECT_NEAR(Median(c.shownRatio), 1.0, 0.15);
    }
    if (row.held) {
      EXPECT_LE(c.bentShown, kDraws / 200);
    }
  }
}

// The draws of a moustache lens through a façade's six edges clicked a
// pixel off whose markers do not show its second term: judging the
// correction of r^3 under the lens of r^5 as fitted kept it from bending
// the borders where the lens turns back, but a term the markers do not
// show is outside the guard. The correction of r^3 is delivered, bending a
// line of the photograph beyond its bow by up to 3.5 pixels.
TEST(DistortionFitRisk, AMoustacheSecondTermTheMarkersDoNotShowIsOutsideTheGuard) {
  const Lens lens{-60, 50};
  const std::vector<double> photo = LineBows(lens, nullptr);
  for (const uint32_t seed :
       {22u, 139u, 167u, 191u, 254u, 369u, 447u, 463u, 511u, 715u, 761u, 946u, 987u}) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    std::vector<TVelumoBPDistMarker> markers = Markers(lens, 6, 1.0, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const unsigned code = Fit(markers, 1.0, parms, verdict);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(verdict.terms, 1u);
    const std::vector<double> after = LineBows(lens, &parms);
    double beyond = 0.0;
    for (std::size_t i = 0; i < after.size(); ++i) beyond = std::max(beyond, after[i] - photo[i]);
    EXPECT_LT(beyond, 3.5);
  }
}

// A lens on a photograph of any size: a point moves by a factor
// 1 + k1 t^2 + k2 t^4, t its distance from the middle over the half
// diagonal.
struct FramedLens {
  double width, height, k1, k2;
  T_POINT2D Distort(T_POINT2D u) const {
    const double dx = u.x - width / 2, dy = u.y - height / 2;
    const double t2 = (dx * dx + dy * dy) / (width * width / 4 + height * height / 4);
    const double f = 1 + k1 * t2 + k2 * t2 * t2;
    return {width / 2 + dx * f, height / 2 + dy * f};
  }
};

// The most the fit bends a line of the photograph beyond its bow there:
// lines across and up every 6 % of its size, from 1 % in to its borders.
double WorstBend(const FramedLens& lens, const TVelumoBPDistMathCalcParms& parms) {
  std::vector<Line> lines;
  const double w = lens.width, h = lens.height;
  for (double f = 0.01; f <= 0.991; f += 0.06) {
    lines.push_back({{0.01 * w, f * h}, {0.99 * w, f * h}});
    lines.push_back({{f * w, 0.01 * h}, {f * w, 0.99 * h}});
  }
  lines.push_back({{0.01 * w, 0.99 * h}, {0.99 * w, 0.99 * h}});
  lines.push_back({{0.99 * w, 0.01 * h}, {0.99 * w, 0.99 * h}});
  double worst = 0.0;
  for (const Line& l : lines) {
    worst = std::max(worst, VelumoTest::FittedLineBow(lens, &parms, l.first, l.second) -
                                VelumoTest::FittedLineBow(lens, nullptr, l.first, l.second));
  }
  return worst;
}

// A moustache lens on a 3000 x 2000 photograph (k1 -0.03, k2 0.03), a
// façade's six edges clicked a pixel off. One draw's markers show three
// terms by chance: a lens that turns back before the radius the
// photograph's corners come from. Under it the lines along the borders
// could not be drawn and were left out of the judgement, and a sixteenth
// of it bent the right border 3.7 pixels beyond the photograph's bow. Those
// lines are now judged as far as the lens draws them: the markers cannot
// tell, and no marker is blamed.
TEST(DistortionFitRisk, LinesALensCannotDrawToTheCornersAreJudgedAsFarAsItDrawsThem) {
  const FramedLens lens{3000, 2000, -0.03, 0.03};
  std::vector<TVelumoBPDistMarker> markers = ClickedEdges(lens,
                                                          {{{100, 200}, {2900, 200}},
                                                           {{100, 600}, {2900, 600}},
                                                           {{100, 1400}, {2900, 1400}},
                                                           {{100, 1800}, {2900, 1800}},
                                                           {{225, 100}, {225, 1900}},
                                                           {{2775, 100}, {2775, 1900}}},
                                                          1.0, 177);
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  const unsigned code = VelumoTest::FitAsTheProgram(3000, 2000, markers, parms, verdict, 1.0);
  if (code != 0) {
    EXPECT_EQ(code, VelumoLib::kBPDistUnsupported);
    EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
    return;
  }
  EXPECT_LT(WorstBend(lens, parms), 1.0);
}

// A pincushion lens on a 1200 x 800 photograph (k1 0.015, the lines bowed
// up to 3.9 pixels), eight edges clicked a pixel off. One draw's markers
// show three terms, just beyond chance: a lens that bows the left border
// 45 pixels the other way, sure of it within 11. Its correction, damped,
// passed under it alone and bent the borders 2.2 pixels beyond the
// photograph's bow. A lens of fewer terms the markers do not rule out at
// the line risk now answers for such corrections too: what is delivered
// bends no line beyond a pixel, and no marker is blamed.
TEST(DistortionFitRisk, ALensOfFewerTermsTheMarkersDoNotRuleOutAnswersForMore) {
  const FramedLens lens{1200, 800, 0.015, 0.0};
  std::vector<Line> edges;
  for (const double f : {0.1, 0.3, 0.7, 0.9}) edges.push_back({{48, f * 800}, {1152, f * 800}});
  for (const double f : {0.075, 0.925, 0.25, 0.75})
    edges.push_back({{f * 1200, 40}, {f * 1200, 760}});
  std::vector<TVelumoBPDistMarker> markers = ClickedEdges(lens, edges, 1.0, 52);
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  const unsigned code = VelumoTest::FitAsTheProgram(1200, 800, markers, parms, verdict, 1.0);
  EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
  if (code != 0) {
    EXPECT_EQ(code, VelumoLib::kBPDistUnsupported);
    return;
  }
  EXPECT_LT(WorstBend(lens, parms), 1.0);
}

// Six edges of a moustache lens's photograph, two of them through its
// middle, each marked in two halves from its ends to its middle, typed as
// read zoomed in (a hundredth of a pixel off). The edges through the middle
// are straight under any lens; the radius of a sample of theirs crossed
// their chord anywhere, and such samples once turned the fit into a
// pincushion that bent the photograph's lines 10 pixels beyond their bow,
// or refused the set (nearly half such draws). They tell nothing now: the
// correction leaves every line within a pixel of straight.
TEST(DistortionFitRisk, EdgesThroughTheMiddleTellNothingAndMisleadNothing) {
  const Lens lens{-75, 75};
  const Line edges[] = {{{160, 1500}, {3840, 1500}}, {{160, 150}, {3840, 150}},
                        {{2000, 150}, {2000, 2850}}, {{160, 150}, {160, 2850}},
                        {{160, 2850}, {3840, 2850}}, {{3840, 150}, {3840, 2850}}};
  for (const uint32_t seed : {4u, 7u, 8u, 10u, 48u}) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    std::mt19937 random(seed);
    std::normal_distribution<double> off(0.0, 0.01 / std::sqrt(2.0));
    auto typed = [&](T_POINT2D u) {
      const T_POINT2D p = lens.Distort(u);
      const double dx = off(random);
      return T_POINT2D{p.x + dx, p.y + off(random)};
    };
    std::vector<TVelumoBPDistMarker> markers;
    for (const Line& e : edges) {
      const T_POINT2D middle = Along(e, 0.5);
      for (const Line& half : {Line{e.first, middle}, Line{middle, e.second}}) {
        const T_POINT2D a = typed(half.first), b = typed(half.second);
        markers.push_back({sizeof(TVelumoBPDistMarker), a, b, typed(Along(half, 0.5))});
      }
    }
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    ASSERT_EQ(Fit(markers, 0.1, parms, verdict), 0u);
    const std::vector<double> after = LineBows(lens, &parms);
    EXPECT_LT(*std::max_element(after.begin(), after.end()), 1.0);
  }
}

// A set of six edges of a photograph without a lens as a user typed it,
// ends then middle, read at the window's fit zoom (a screen pixel is six of
// the photograph's): whatever is delivered bends no line of the photograph,
// corners included, by more than a pixel (once by 40), and no marker is
// named.
TEST(DistortionFitRisk, ATypedSetWithoutALensIsNotBent) {
  const std::array<std::array<T_POINT2D, 3>, 6> typed = {{
      {{{151.83, 2702.05}, {3848.95, 2702.93}, {2000.14, 2700.20}}},
      {{{153.23, 2099.64}, {3851.95, 2102.24}, {1999.99, 2101.22}}},
      {{{149.03, 900.86}, {3851.40, 899.11}, {1994.22, 899.53}}},
      {{{151.09, 299.19}, {3851.18, 294.95}, {2001.69, 299.10}}},
      {{{299.69, 2847.13}, {301.28, 148.28}, {298.26, 1498.38}}},
      {{{3695.79, 2851.80}, {3701.68, 149.45}, {3702.60, 1497.65}}},
  }};
  std::vector<TVelumoBPDistMarker> markers;
  for (const auto& p : typed) markers.push_back({sizeof(TVelumoBPDistMarker), p[0], p[1], p[2]});
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  const unsigned code = Fit(markers, VelumoLib::ClickPrecisionAtZoom(1.0 / 6), parms, verdict);
  std::printf("typed set: answer %u, terms %u\n", code, verdict.terms);
  EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
  if (code != 0) return;
  const std::vector<double> after = LineBows(Lens{}, &parms);
  EXPECT_LE(*std::max_element(after.begin(), after.end()), 1.0);
}

}  // namespace

namespace {

// Six whole edges of a 1200 x 800 photograph through a barrel moving the
// corners 40 pixels, typed as a user clicked them at half size, the right
// vertical's middle 40 pixels off its edge: that marker is named, its
// scatter hiding no lens, with the clicks' precision known as without it.
TEST(DistortionFitRisk, TheOneMarkerThatDisagreesIsNamedAtTheClicksPrecision) {
  const T_POINT2D p[] = {{41.98, 787.52},   {41.61, 11.56},    {33.07, 400.50},  {1139.99, 788.40},
                         {1139.85, 12.24},  {1109.08, 400.32}, {18.14, 767.34},  {1182.21, 767.32},
                         {600.21, 780.30},  {18.16, 52.14},    {1181.51, 51.58}, {599.97, 39.89},
                         {369.72, 788.45},  {369.17, 11.62},   {365.81, 478.61}, {17.51, 240.72},
                         {1182.50, 240.79}, {599.72, 235.82}};
  std::vector<TVelumoBPDistMarker> markers;
  for (int i = 0; i < 6; ++i)
    markers.push_back({sizeof(TVelumoBPDistMarker), p[3 * i], p[3 * i + 1], p[3 * i + 2]});
  std::vector<TVelumoBPDistMarker*> pointers;
  for (auto& m : markers) pointers.push_back(&m);
  for (const double precision : {0.0, VelumoLib::ClickPrecisionAtZoom(0.5)}) {
    SCOPED_TRACE(precision);
    TVelumoBPDistMathCalcParms parms{};
    parms.Size = sizeof parms;
    parms.ImageWidth = 1200;
    parms.ImageHeight = 800;
    parms.Center = {600, 400};
    parms.MarkerCount = uint32_t(pointers.size());
    parms.Markers = pointers.data();
    parms.Flags = VelumoLib::kBPDistFlagEstimateCenter;
    parms.ClickPrecision = precision;
    TBPDistVerdict verdict;
    EXPECT_EQ(VelumoLib::VelumoCalcBPDistCoeffs(parms, &verdict), VelumoLib::kBPDistMarkerOff);
    EXPECT_EQ(verdict.marker, 1u);
    EXPECT_GT(verdict.left, 30.0);
  }
}

}  // namespace

namespace {

// Without the clicks' precision the markers' own scatter stands for it, at
// its upper bound and never below that of clicks a pixel from where they
// were meant (0.71 in each coordinate). Exact marks of a lens are judged as
// if clicked so: the same answer and correction as at that precision.
TEST(DistortionFitRisk, WithoutThePrecisionExactMarksAreJudgedAsClickedAPixelOff) {
  for (const Lens& lens : {Lens{}, Lens{-12}, Lens{-40}, BowingBy(2.5), Lens{-60, 50}}) {
    SCOPED_TRACE(::testing::Message() << "a3 " << lens.a3 << ", a5 " << lens.a5);
    std::vector<TVelumoBPDistMarker> markers = Markers(lens, 6, 0.0, 1);
    TVelumoBPDistMathCalcParms unknown, pixel;
    TBPDistVerdict unknownVerdict, pixelVerdict;
    const unsigned code = Fit(markers, 0.0, unknown, unknownVerdict);
    EXPECT_EQ(code, Fit(markers, M_SQRT1_2, pixel, pixelVerdict));
    EXPECT_EQ(+unknown.Coeffs.R3Coeff, +pixel.Coeffs.R3Coeff);
    EXPECT_EQ(+unknown.Coeffs.R5Coeff, +pixel.Coeffs.R5Coeff);
    EXPECT_EQ(+unknown.Coeffs.CenterShift.x, +pixel.Coeffs.CenterShift.x);
    EXPECT_EQ(unknownVerdict.terms, pixelVerdict.terms);
  }
}

// A façade without a lens, its six edges clicked 2 pixels from where they
// were meant (1.41 in each coordinate), the precision not given, over 300 draws: the markers'
// scatter at its upper bound stands for the clicks, and a correction bends a line of the photograph
// beyond a pixel at most once in a hundred (where the scatter falls below the clicks' at the risk),
// never beyond two (once 28 in 1,000 did, by up to 57 pixels).
TEST(DistortionFitRisk, WithoutThePrecisionClickScatterHardlyBendsALine) {
  uint32_t bent = 0, corrected = 0;
  double worst = 0.0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::vector<TVelumoBPDistMarker> markers = Markers(Lens{}, 6, M_SQRT2, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    if (Fit(markers, 0.0, parms, verdict) != 0) continue;
    ++corrected;
    const std::vector<double> after = LineBows(Lens{}, &parms);
    const double most = *std::max_element(after.begin(), after.end());
    bent += most > 1.0;
    worst = std::max(worst, most);
  }
  std::printf("without the precision: %u corrected, %u bent, worst %.2f\n", corrected, bent, worst);
  EXPECT_LE(bent, 3u);
  EXPECT_LT(worst, 2.0);
}

}  // namespace
