// The lens's centre, a careless marker and markers through the middle on a
// 6000 x 4000 photograph: the centre moves, and a marker is explained away,
// only where the markers show it; markers that fix no term say so.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "distortion_test_support.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_fit.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TBPDistVerdict;
using VelumoLib::TVelumoBPDistMarker;
using VelumoLib::TVelumoBPDistMathCalcParms;

// A lens about the middle of a width x height photograph moving a point
// along its radius by a3 q^3 pixels, q its distance from the middle over
// the half diagonal (a3 -80: a barrel moving the corners 80 pixels in).
struct Lens {
  double width = 6000, height = 4000, a3 = 0.0;
  T_POINT2D Distort(T_POINT2D p) const {
    const double dx = p.x - width / 2, dy = p.y - height / 2, r = std::hypot(dx, dy);
    if (r == 0.0) return p;
    const double q = r / std::hypot(width / 2, height / 2);
    const double f = 1.0 + a3 * q * q * q / r;
    return {width / 2 + dx * f, height / 2 + dy * f};
  }
};

using Line = std::pair<T_POINT2D, T_POINT2D>;

// A façade's six edges: four across and two up near the borders (a
// portrait's turned).
std::vector<Line> SixEdges(const Lens& lens) {
  const double w = lens.width, h = lens.height;
  std::vector<Line> edges;
  const bool portrait = h > w;
  const double along = portrait ? h : w, across = portrait ? w : h;
  auto line = [&](T_POINT2D a, T_POINT2D b) {
    return portrait ? Line{{a.y, a.x}, {b.y, b.x}} : Line{a, b};
  };
  for (const double y : {300.0, 1000.0, across - 1000, across - 300})
    edges.push_back(line({300, y}, {along - 300, y}));
  for (const double x : {350.0, along - 350}) edges.push_back(line({x, 200}, {x, across - 200}));
  return edges;
}

// Three edges along the borders, each marked in halves meeting at its
// middle.
std::vector<Line> ThreeEdgesInHalves(const Lens& lens) {
  const double w = lens.width, h = lens.height;
  std::vector<Line> halves;
  for (const Line& l : {Line{{300, 300}, {w - 300, 300}}, Line{{350, 200}, {350, h - 200}},
                        Line{{w - 350, 200}, {w - 350, h - 200}}}) {
    const T_POINT2D m{(l.first.x + l.second.x) / 2, (l.first.y + l.second.y) / 2};
    halves.push_back({l.first, m});
    halves.push_back({m, l.second});
  }
  return halves;
}

// The photograph's lines across and up every 200 pixels, 25 in from its
// borders: the most bowed one, in the photograph or corrected by the fit.
double MostBowed(const Lens& lens, const TVelumoBPDistMathCalcParms* fit) {
  double most = 0.0;
  for (double y = 25; y <= lens.height - 25; y += 200)
    most = std::max(most, VelumoTest::FittedLineBow(lens, fit, {25, y}, {lens.width - 25, y}));
  for (double x = 25; x <= lens.width - 25; x += 200)
    most = std::max(most, VelumoTest::FittedLineBow(lens, fit, {x, 25}, {x, lens.height - 25}));
  return most;
}

unsigned Fit(const Lens& lens, std::vector<TVelumoBPDistMarker>& markers, double precision,
             TVelumoBPDistMathCalcParms& parms, TBPDistVerdict& verdict) {
  return VelumoTest::FitAsTheProgram(lens.width, lens.height, markers, parms, verdict, precision);
}

// A correction damped: it leaves the most bowed line more than half of the
// photograph's worst bow (a refusal leaves all of it).
struct Damping {
  uint32_t corrected = 0, damped = 0, bent = 0;
};

Damping CountDamped(const Lens& lens, const std::vector<Line>& edges, double click,
                    uint32_t draws) {
  const double photo = MostBowed(lens, nullptr);
  Damping d;
  for (uint32_t seed = 1; seed <= draws; ++seed) {
    std::vector<TVelumoBPDistMarker> markers =
        VelumoTest::ScatteredMarkers(lens, edges, click, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const bool corrected = Fit(lens, markers, click, parms, verdict) == 0;
    const double left = corrected ? MostBowed(lens, &parms) : photo;
    d.corrected += corrected;
    d.damped += left > photo / 2;
    d.bent += left > photo + 1.0;
  }
  return d;
}

constexpr uint32_t kDraws = 40;

// Six edges (three in halves) clicked 2 pixels off in each coordinate, the
// precision given: a centre the markers only hint at once judged the
// centred correction under a lens about another centre and damped it in a
// third to nearly half of the draws. Now few are damped, none bent.
TEST(DistortionFitCentre, AStrongLensIsNotDampedForACentreTheMarkersOnlyHintAt) {
  const struct {
    const char* name;
    Lens lens;
    bool halves;
    uint32_t mostDamped;  // of kDraws
  } rows[] = {
      {"barrel moving the corners 80 px", {6000, 4000, -80}, false, 8},
      {"portrait barrel", {4000, 6000, -80}, false, 8},
      {"pincushion", {6000, 4000, 80}, false, 8},
      {"three edges in halves", {6000, 4000, -80}, true, 8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Line> edges = row.halves ? ThreeEdgesInHalves(row.lens) : SixEdges(row.lens);
    const Damping d = CountDamped(row.lens, edges, 2.0, kDraws);
    EXPECT_LE(d.damped, row.mostDamped);
    EXPECT_EQ(d.bent, 0u);
  }
}

// One of six edges of a barrel whose middle point lies 8 pixels across its
// edge, clicks half a pixel off: the marker is named, not explained away by
// a centre moved to take it in.
TEST(DistortionFitCentre, ACarelessMarkerIsNamedNotExplainedByAMovedCentre) {
  const Lens lens{6000, 4000, -80};
  uint32_t named = 0;
  for (uint32_t seed = 1; seed <= kDraws; ++seed) {
    std::vector<TVelumoBPDistMarker> markers =
        VelumoTest::ScatteredMarkers(lens, SixEdges(lens), 0.5, seed);
    TVelumoBPDistMarker& m = markers[1];
    const double dx = m.SecondEnd.x - m.FirstEnd.x, dy = m.SecondEnd.y - m.FirstEnd.y;
    const double length = std::hypot(dx, dy);
    m.MidPoint = {m.MidPoint.x - dy / length * 8, m.MidPoint.y + dx / length * 8};
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const unsigned code = Fit(lens, markers, 0.5, parms, verdict);
    named += code == VelumoLib::kBPDistMarkerOff && verdict.marker == 1;
  }
  EXPECT_GE(named, kDraws - 1);
}

std::vector<TVelumoBPDistMarker> Typed(const std::vector<std::array<T_POINT2D, 3>>& points) {
  std::vector<TVelumoBPDistMarker> markers;
  for (const auto& p : points) markers.push_back({sizeof(TVelumoBPDistMarker), p[0], p[1], p[2]});
  return markers;
}

// Six edges of a barrel moving the corners 80 pixels, as clicked: corrected
// in full at every precision, the finer never weaker than the coarser (at
// 1.84 pixels, the window's at 18.1 %, a centre hinted at once damped it to
// leave 33.7 of the photograph's 31.4 pixels, and finer clicks left more).
TEST(DistortionFitCentre, FinerClicksNeverGiveAWeakerCorrection) {
  const Lens lens{6000, 4000, -80};
  const std::vector<std::array<T_POINT2D, 3>> points = {
      {{{290.60, 272.34}, {5708.78, 272.93}, {2971.01, 247.69}}},
      {{{278.80, 1014.02}, {5720.27, 1015.82}, {3341.32, 1000.25}}},
      {{{280.81, 2984.82}, {5718.95, 2984.20}, {2628.25, 2997.80}}},
      {{{293.17, 3728.90}, {5708.95, 3727.78}, {2895.39, 3750.45}}},
      {{{348.57, 193.85}, {348.50, 3808.16}, {334.79, 2353.78}}},
      {{{5651.95, 195.64}, {5649.70, 3807.27}, {5665.98, 1755.06}}},
  };
  const double photo = MostBowed(lens, nullptr);
  double coarser = HUGE_VAL;
  for (const double precision :
       {2.0, 1.85, VelumoLib::ClickPrecisionAtZoom(0.181), 1.5, 1.0, 0.8, 0.5, 0.3}) {
    SCOPED_TRACE(::testing::Message() << "precision " << precision);
    std::vector<TVelumoBPDistMarker> markers = Typed(points);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    ASSERT_EQ(Fit(lens, markers, precision, parms, verdict), 0u);
    const double left = MostBowed(lens, &parms);
    EXPECT_LT(left, photo / 4);
    EXPECT_LE(left, coarser + 1.0);
    coarser = std::min(coarser, left);
  }
}

// Markers on the two diagonals, the middle row and the middle column of a
// 3000 x 2000 photograph whose barrel bows lines 16 pixels, typed at the
// fit zoom: lines through the middle stay straight under any lens about
// it. The fit once answered that no correction is needed, or named a good
// marker by an absurd figure: it cannot tell, and says the markers fix no
// term.
TEST(DistortionFitCentre, MarkersThroughTheMiddleCannotTell) {
  const std::vector<std::array<T_POINT2D, 3>> sets[] = {
      {{{{203.68, 134.74}, {2797.46, 1864.81}, {1564.83, 1042.10}}},
       {{{202.94, 1864.69}, {2796.84, 135.22}, {1482.73, 1011.77}}},
       {{{138.05, 1000.52}, {2863.02, 999.44}, {1524.06, 999.95}}},
       {{{1499.75, 85.09}, {1501.32, 1914.70}, {1500.10, 874.41}}}},
      {{{{202.66, 135.88}, {2796.42, 1865.18}, {1307.65, 870.44}}},
       {{{203.04, 1864.28}, {2797.32, 135.08}, {1652.54, 898.48}}},
       {{{139.26, 999.53}, {2862.20, 1000.03}, {1469.77, 999.54}}},
       {{{1500.14, 85.98}, {1500.45, 1914.77}, {1500.59, 1015.00}}}},
  };
  for (const auto& set : sets) {
    std::vector<TVelumoBPDistMarker> markers = Typed(set);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    EXPECT_EQ(
        Fit({3000, 2000, -40}, markers, VelumoLib::ClickPrecisionAtZoom(0.361), parms, verdict),
        VelumoLib::kBPDistUnsupported);
    EXPECT_TRUE(verdict.noTerm);
    EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
  }
}

// The same layout on a 6000 x 4000 barrel, clicked 2 pixels off: never
// "not needed" nor a figure; a marker named only where its clicks do not
// explain its bow, at the risk.
TEST(DistortionFitCentre, MarkersThroughTheMiddleClickedWithScatterCannotTell) {
  const Lens lens{6000, 4000, -40};
  const std::vector<Line> edges = {{{200, 133}, {5800, 3867}},
                                   {{200, 3867}, {5800, 133}},
                                   {{140, 2000}, {5860, 2000}},
                                   {{3000, 85}, {3000, 3915}}};
  uint32_t named = 0;
  for (uint32_t seed = 1; seed <= kDraws; ++seed) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    std::vector<TVelumoBPDistMarker> markers = VelumoTest::ScatteredMarkers(lens, edges, 2.0, seed);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    const unsigned code = Fit(lens, markers, 2.0, parms, verdict);
    if (code == VelumoLib::kBPDistMarkerOff) {
      ++named;
      continue;
    }
    EXPECT_EQ(code, VelumoLib::kBPDistUnsupported);
    EXPECT_TRUE(verdict.noTerm);
  }
  EXPECT_LE(named, kDraws / 20);
}

// A barrel's six edges fitted with precisions no point can have: fitted as
// with the precision not known.
TEST(DistortionFitCentre, APrecisionNoPointCanHaveIsNotKnown) {
  const Lens lens{6000, 4000, -80};
  std::vector<TVelumoBPDistMarker> markers =
      VelumoTest::ScatteredMarkers(lens, SixEdges(lens), 1.0, 3);
  TVelumoBPDistMathCalcParms unknown;
  TBPDistVerdict unknownVerdict;
  const unsigned expected = Fit(lens, markers, 0.0, unknown, unknownVerdict);
  for (const double precision :
       {1e-170, 1e100, 1e300, -1.0, HUGE_VAL, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(::testing::Message() << "precision " << precision);
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    EXPECT_EQ(Fit(lens, markers, precision, parms, verdict), expected);
    EXPECT_EQ(+parms.Coeffs.R3Coeff, +unknown.Coeffs.R3Coeff);
    EXPECT_EQ(verdict.left, unknownVerdict.left);
  }
}

// The entry points of each way of fitting read the record as its Size
// gives it: a record of the size without the precision, ending where a
// page no one may read begins, is fitted; another size answers 10.
TEST(DistortionFitCentre, TheFitsOfEachModeReadTheRecordAsItsSizeGivesIt) {
  const Lens lens{6000, 4000, -80};
  std::vector<TVelumoBPDistMarker> markers =
      VelumoTest::ScatteredMarkers(lens, SixEdges(lens), 1.0, 3);
  std::vector<TVelumoBPDistMarker*> pointers;
  for (TVelumoBPDistMarker& m : markers) pointers.push_back(&m);
  const long page = sysconf(_SC_PAGESIZE);
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
  auto* parms = reinterpret_cast<TVelumoBPDistMathCalcParms*>(
      static_cast<char*>(pages) + page - VelumoLib::kBPDistCalcParmsSizeWithoutPrecision);
  for (const bool centre : {false, true}) {
    std::memset(static_cast<void*>(parms), 0, VelumoLib::kBPDistCalcParmsSizeWithoutPrecision);
    parms->Size = VelumoLib::kBPDistCalcParmsSizeWithoutPrecision;
    parms->ImageWidth = lens.width;
    parms->ImageHeight = lens.height;
    parms->Center = {lens.width / 2, lens.height / 2};
    parms->MarkerCount = uint32_t(pointers.size());
    parms->Markers = pointers.data();
    parms->Flags = centre ? VelumoLib::kBPDistFlagEstimateCenter : 0u;
    const unsigned code = centre ? VelumoLib::VelumoCalcBPDistCoeffsCenterFix(*parms)
                                 : VelumoLib::VelumoCalcBPDistCoeffsNoCenterFix(*parms);
    EXPECT_EQ(code, 0u);
    EXPECT_LT(+parms->Coeffs.R3Coeff, 0.0);
    parms->Size = 0;
    parms->Coeffs.R1Coeff = 9.0;
    EXPECT_EQ(centre ? VelumoLib::VelumoCalcBPDistCoeffsCenterFix(*parms)
                     : VelumoLib::VelumoCalcBPDistCoeffsNoCenterFix(*parms),
              10u);
    EXPECT_EQ(+parms->Coeffs.R1Coeff, 9.0);
  }
  munmap(pages, 2 * page);
}

}  // namespace
