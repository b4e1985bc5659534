// Lenses, marker layouts and clicks with scatter: what the fit delivers
// never bends a line of the photograph more than the photograph did, and
// sets a surveyor would call good are corrected.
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

// distorted = centre + u (1 + k1 t^2 + k2 t^4), t = |u| over the half
// diagonal, the centre `off` the middle of the photograph.
struct Lens {
  const char* name;
  double width, height, k1, k2;
  T_POINT2D off{0.0, 0.0};
  T_POINT2D Centre() const { return {width / 2 + off.x, height / 2 + off.y}; }
  T_POINT2D Distort(T_POINT2D p) const {
    const T_POINT2D c = Centre();
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double t2 = (dx * dx + dy * dy) / (width * width / 4 + height * height / 4);
    const double f = 1.0 + k1 * t2 + k2 * t2 * t2;
    return {c.x + dx * f, c.y + dy * f};
  }
};

const Lens kLenses[] = {
    {"barrel moving the corners 40 px", 4000, 3000, -0.016, 0.0},
    {"mild barrel moving the corners 12 px", 4000, 3000, -0.0048, 0.0},
    {"pincushion", 1200, 800, 0.03, 0.0},
    {"two terms of one sign", 6000, 4000, -0.02, -0.01},
    {"two terms of opposite signs", 6000, 4000, 0.05, -0.04},
    {"moustache", 1200, 800, -0.12, 0.10},
    {"strong moustache", 1200, 800, -0.2, 0.17},
    {"moustache on 4000 x 3000", 4000, 3000, -0.10, 0.085},
    {"centre off the middle", 1200, 800, -0.03, 0.0, {90, -60}},
    {"none", 1200, 800, 0.0, 0.0},
    {"moustache bowing lines 26 px on 4000 x 3000", 4000, 3000, -0.17, 0.145},
};

T_POINT2D Along(T_POINT2D a, T_POINT2D b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The largest distance of a curve's points from the chord of its ends.
template <typename Curve>
double Sagitta(Curve curve) {
  const T_POINT2D a = curve(0.0), b = curve(1.0);
  double most = 0.0;
  for (int i = 1; i < 48; ++i)
    most = std::max(most, VelumoTest::LineDistance(a, b, curve(i / 48.0)));
  return most;
}

using Line = std::pair<T_POINT2D, T_POINT2D>;

using VelumoTest::GridLines;

// The bows of the grid's lines, in the photograph or corrected by the fit.
std::vector<double> GridBows(const Lens& lens, const TVelumoBPDistMathCalcParms* fit) {
  std::vector<double> bows;
  for (const Line& line : GridLines(lens.width, lens.height)) {
    bows.push_back(Sagitta([&](double t) {
      const T_POINT2D shown = lens.Distort(Along(line.first, line.second, t));
      if (!fit) return shown;
      const T_POINT2D c{fit->Center.x + fit->Coeffs.CenterShift.x,
                        fit->Center.y + fit->Coeffs.CenterShift.y};
      return VelumoTest::Undistort(fit->Coeffs, c, shown);
    }));
  }
  return bows;
}

enum class Layout { kBorders, kFacade, kHalves, kQuarter };

const struct {
  Layout layout;
  const char* name;
} kLayouts[] = {{Layout::kBorders, "four borders"},
                {Layout::kFacade, "a facade's six whole edges"},
                {Layout::kHalves, "fourteen half edges"},
                {Layout::kQuarter, "six edges in the top left quarter"}};

// The marked edges: the four borders; with a line across at 30 % and one
// up at 30 %; seven lines in halves; or six edges of the top left quarter
// (drawing points run up).
std::vector<Line> Edges(const Lens& lens, Layout layout) {
  const double w = lens.width, h = lens.height, m = h / 16;
  std::vector<Line> edges = {{{m, m}, {w - m, m}},
                             {{m, h - m}, {w - m, h - m}},
                             {{m, m}, {m, h - m}},
                             {{w - m, m}, {w - m, h - m}}};
  switch (layout) {
    case Layout::kBorders:
      break;
    case Layout::kFacade:
      edges.push_back({{m, 0.3 * h}, {w - m, 0.3 * h}});
      edges.push_back({{0.3 * w, m}, {0.3 * w, h - m}});
      break;
    case Layout::kHalves:
      edges.push_back({{m, 0.35 * h}, {w - m, 0.35 * h}});
      edges.push_back({{0.3 * w, m}, {0.3 * w, h - m}});
      edges.push_back({{0.7 * w, m}, {0.7 * w, h - m}});
      break;
    case Layout::kQuarter:
      edges.clear();
      for (const double y : {h - m, 0.85 * h, 0.65 * h}) edges.push_back({{m, y}, {w / 2 - m, y}});
      for (const double x : {m, 0.2 * w, 0.4 * w}) edges.push_back({{x, h / 2 + m}, {x, h - m}});
      break;
  }
  return edges;
}

// Clicks off by 0.5 to 2 pixels in any direction, the same for the same
// seed; seed 0 clicks exactly.
class Clicks {
 public:
  explicit Clicks(uint32_t seed) : random_(seed), exact_(seed == 0) {}
  T_POINT2D Off(T_POINT2D p) {
    if (exact_) return p;
    const double by = 0.5 + 1.5 * Uniform(), angle = 2 * M_PI * Uniform();
    return {p.x + by * std::cos(angle), p.y + by * std::sin(angle)};
  }

 private:
  double Uniform() { return random_() / 4294967296.0; }
  std::mt19937 random_;
  bool exact_;
};

std::vector<TVelumoBPDistMarker> Markers(const Lens& lens, Layout layout, uint32_t seed) {
  std::vector<TVelumoBPDistMarker> markers;
  Clicks clicks(seed);
  auto add = [&](T_POINT2D a, T_POINT2D b) {
    markers.push_back({sizeof(TVelumoBPDistMarker), clicks.Off(lens.Distort(a)),
                       clicks.Off(lens.Distort(b)), clicks.Off(lens.Distort(Along(a, b, 0.5)))});
  };
  for (const auto& [a, b] : Edges(lens, layout)) {
    if (layout != Layout::kHalves) {
      add(a, b);
    } else {
      add(a, Along(a, b, 0.5));
      add(b, Along(a, b, 0.5));
    }
  }
  return markers;
}

// The clicks' precision the window gives for the draw: exact points typed
// as read closely, else the root mean square of the clicks' scatter in each
// coordinate (their distance's over the square root of two).
double PrecisionOf(uint32_t seed) {
  return seed == 0 ? VelumoLib::ClickPrecisionAtZoom(4.0) : std::sqrt((8.0 - 0.125) / 9.0);
}

// The fit as the program asks for it: the centre where the markers show it,
// the clicks' precision of the draw given.
unsigned Fit(const Lens& lens, std::vector<TVelumoBPDistMarker>& markers,
             TVelumoBPDistMathCalcParms& parms, TBPDistVerdict& verdict, uint32_t seed) {
  return VelumoTest::FitAsTheProgram(lens.width, lens.height, markers, parms, verdict,
                                     PrecisionOf(seed));
}

constexpr uint32_t kDraws = 10;
// The fit holds a pixel beyond the photograph's bow at about two standard
// errors of what the markers tell.
constexpr double kWorse = 1.0;  // click draws per lens and layout, besides exact clicks

// Every lens, layout and draw: a correction delivered bends no grid line
// more than the photograph did, beyond a pixel; a refusal writes the
// neutral result, and an unsure one names a place in the photograph, away
// from the markers of one quarter, and the finite bow the correction could
// leave there. A photograph without distortion marked exactly is never
// corrected, and with click scatter at most once in the table, bending its
// lines by less than two pixels. Whole edges of a lens bowing lines by 3 pixels or more,
// clicked exactly, are corrected; with click scatter, refused at most one
// time in eight.
TEST(DistortionFitTable, DeliveredCorrectionsNeverBendALineMoreThanThePhotograph) {
  uint32_t wholeSets = 0, wholeRefused = 0, straightTaken = 0;
  for (const Lens& lens : kLenses) {
    const std::vector<double> photo = GridBows(lens, nullptr);
    const double worst = *std::max_element(photo.begin(), photo.end());
    for (const auto& [layout, name] : kLayouts) {
      for (uint32_t seed = 0; seed <= kDraws; ++seed) {
        SCOPED_TRACE(::testing::Message() << lens.name << ", " << name << ", draw " << seed);
        std::vector<TVelumoBPDistMarker> markers = Markers(lens, layout, seed);
        TVelumoBPDistMathCalcParms parms;
        TBPDistVerdict verdict;
        const unsigned code = Fit(lens, markers, parms, verdict, seed);
        const bool whole = layout == Layout::kBorders || layout == Layout::kFacade;
        if (whole && worst >= 3.0) {
          if (seed == 0) {
            EXPECT_EQ(code, 0u);
          }
          ++wholeSets;
          wholeRefused += code != 0;
        }
        if (code == 0) {
          const std::vector<double> after = GridBows(lens, &parms);
          // Without distortion, click draws that happen to agree on a lens
          // can still be taken for one, rarely (see below).
          if (worst == 0.0) {
            EXPECT_NE(seed, 0u);
            ++straightTaken;
            EXPECT_LT(*std::max_element(after.begin(), after.end()), 2.0);
            continue;
          }
          for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_LT(after[i], photo[i] + kWorse) << "grid line " << i;
          continue;
        }
        EXPECT_EQ(+parms.Coeffs.R3Coeff, 0.0);
        EXPECT_EQ(+parms.Coeffs.R1Coeff, 1.0);
        if (code != VelumoLib::kBPDistUnsupported) continue;
        EXPECT_TRUE(std::isfinite(verdict.left));
        EXPECT_GT(verdict.left, 0.0);
        EXPECT_GT(verdict.at.x, 0.0);
        EXPECT_LT(verdict.at.x, lens.width);
        EXPECT_GT(verdict.at.y, 0.0);
        EXPECT_LT(verdict.at.y, lens.height);
        if (layout == Layout::kQuarter) {
          EXPECT_FALSE(verdict.at.x < lens.width / 2 && verdict.at.y > lens.height / 2);
        }
      }
    }
  }
  EXPECT_LE(wholeRefused * 8, wholeSets);
  EXPECT_LE(straightTaken, 1u);
}

// A lens whose centre lies off the middle, marked exactly along the
// façade's six edges: the centre is found where it is, and the grid comes
// out straight.
TEST(DistortionFitTable, ACentreOffTheMiddleIsFoundWhereTheMarkersShowIt) {
  const Lens& lens = kLenses[8];
  std::vector<TVelumoBPDistMarker> markers = Markers(lens, Layout::kFacade, 0);
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  ASSERT_EQ(Fit(lens, markers, parms, verdict, 0), 0u);
  EXPECT_NEAR(+parms.Coeffs.CenterShift.x, lens.off.x, 1.0);
  EXPECT_NEAR(+parms.Coeffs.CenterShift.y, lens.off.y, 1.0);
  const std::vector<double> after = GridBows(lens, &parms);
  EXPECT_LT(*std::max_element(after.begin(), after.end()), 0.1);
}

// Lines of a 4000 x 3000 moustache photograph marked in halves whose
// middle points, clicked at the fit zoom, land 8 pixels apart along the
// line: the halves are still taken as one edge, and the photograph comes
// out straight to a pixel and a half in all but one of five draws, which
// the clicks leave less sure (its correction damped, still taking two
// thirds of the photograph's bow off).
TEST(DistortionFitTable, HalvesWhoseMiddlesLandApartAreStillOneEdge) {
  const Lens& lens = kLenses[7];
  const std::vector<double> photo = GridBows(lens, nullptr);
  const double bowed = *std::max_element(photo.begin(), photo.end());
  uint32_t straight = 0;
  constexpr uint32_t kHalvesDraws = 5;
  for (uint32_t seed = 0; seed < kHalvesDraws; ++seed) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    std::vector<TVelumoBPDistMarker> markers = Markers(lens, Layout::kHalves, seed);
    // Each half stops 4 pixels short of the middle.
    for (TVelumoBPDistMarker& m : markers) {
      const double dx = m.SecondEnd.x - m.FirstEnd.x, dy = m.SecondEnd.y - m.FirstEnd.y;
      const double length = std::hypot(dx, dy);
      m.SecondEnd = {m.SecondEnd.x - dx / length * 4, m.SecondEnd.y - dy / length * 4};
    }
    TVelumoBPDistMathCalcParms parms;
    TBPDistVerdict verdict;
    ASSERT_EQ(Fit(lens, markers, parms, verdict, seed), 0u);
    const std::vector<double> after = GridBows(lens, &parms);
    const double most = *std::max_element(after.begin(), after.end());
    EXPECT_LT(most, bowed / 3);
    straight += most < 1.5;
  }
  EXPECT_GE(straight, kHalvesDraws - 1);
}

// Six edges in the top left quarter of photographs whose lenses bow lines
// by 9 to 31 pixels, clicked with scatter over forty draws: nothing is
// corrected, and the user is told the part of the photograph to mark (away
// from that quarter) rather than that no correction is needed, but for a
// rare draw.
TEST(DistortionFitTable, EdgesInOneQuarterNameThePartToMark) {
  constexpr uint32_t kQuarterDraws = 40;
  for (const Lens& lens : {kLenses[0], kLenses[3], kLenses[6], kLenses[7], kLenses[10]}) {
    uint32_t notNeeded = 0;
    for (uint32_t seed = 1; seed <= kQuarterDraws; ++seed) {
      SCOPED_TRACE(::testing::Message() << lens.name << ", draw " << seed);
      std::vector<TVelumoBPDistMarker> markers = Markers(lens, Layout::kQuarter, seed);
      TVelumoBPDistMathCalcParms parms;
      TBPDistVerdict verdict;
      const unsigned code = Fit(lens, markers, parms, verdict, seed);
      EXPECT_NE(code, 0u);
      notNeeded += code == VelumoLib::kBPDistStraight;
      if (code != VelumoLib::kBPDistUnsupported) continue;
      EXPECT_FALSE(verdict.at.x < lens.width / 2 && verdict.at.y > lens.height / 2);
      EXPECT_TRUE(std::isfinite(verdict.left));
      EXPECT_GT(verdict.left, 0.0);
    }
    EXPECT_LE(notNeeded, 2u) << lens.name;
  }
}

// The fit of markers among which one is careless: refused, naming it, and
// nothing corrected; the clicks' precision not given, the markers' own
// scatter stands for it.
void ExpectNamedAndNothingFitted(const Lens& lens, std::vector<TVelumoBPDistMarker>& markers,
                                 uint32_t careless) {
  TVelumoBPDistMathCalcParms parms;
  TBPDistVerdict verdict;
  const unsigned code =
      VelumoTest::FitAsTheProgram(lens.width, lens.height, markers, parms, verdict);
  EXPECT_TRUE(code == VelumoLib::kBPDistMarkerOff || code == VelumoLib::kBPDistNotRising ||
              code == VelumoLib::kBPDistTooFar)
      << code;
  EXPECT_EQ(verdict.marker, careless);
  EXPECT_EQ(+parms.Coeffs.R3Coeff, 0.0);
}

// One careless marker that follows no edge (its middle 50 pixels off the
// chord of its ends, across the upper part of the photograph) among a
// façade's six edges, clicked exactly or with scatter: it is named, and
// nothing is corrected.
TEST(DistortionFitTable, ACarelessMarkerOffAnyEdgeIsNamedNotFitted) {
  for (const Lens& lens : {kLenses[2], kLenses[8], kLenses[9]}) {
    for (uint32_t seed = 0; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << lens.name << ", draw " << seed);
      std::vector<TVelumoBPDistMarker> markers = Markers(lens, Layout::kFacade, seed);
      markers.push_back({sizeof(TVelumoBPDistMarker), {100, 700}, {1100, 700}, {600, 750}});
      ExpectNamedAndNothingFitted(lens, markers, 6);
    }
  }
}

// Lines marked in halves that meet at the middle, one half's middle point
// then moved 40 pixels off its edge: that half is named, not its partner,
// and nothing is corrected.
TEST(DistortionFitTable, ACarelessHalfIsNamedNotItsPartner) {
  for (const Lens& lens : {kLenses[0], kLenses[5], kLenses[9]}) {
    for (uint32_t seed = 0; seed <= 4; ++seed) {
      for (const uint32_t careless : {0u, 5u, 9u}) {
        SCOPED_TRACE(::testing::Message()
                     << lens.name << ", draw " << seed << ", half " << careless);
        std::vector<TVelumoBPDistMarker> markers = Markers(lens, Layout::kHalves, seed);
        TVelumoBPDistMarker& m = markers[careless];
        const double dx = m.SecondEnd.x - m.FirstEnd.x, dy = m.SecondEnd.y - m.FirstEnd.y;
        const double length = std::hypot(dx, dy);
        m.MidPoint = {m.MidPoint.x - dy / length * 40, m.MidPoint.y + dx / length * 40};
        ExpectNamedAndNothingFitted(lens, markers, careless);
      }
    }
  }
}

}  // namespace

namespace {

// Lenses marked along whole edges or in halves that meet at the middle,
// clicked with scatter over forty draws: a photograph without distortion is
// corrected only where the clicks happen to agree on a lens (at most one
// draw in six), bending no line beyond a pixel, and lenses that bow lines
// by several pixels (a mild
// barrel by three) are corrected in all but a few draws, never bending a
// grid line more than the photograph did beyond a pixel. No marker, all on
// their edges, is blamed.
TEST(DistortionFitTable, ScatteredClicksOnEdgesAreCorrectedOrLeftAlone) {
  const struct {
    Lens lens;
    Layout layout;
    uint32_t mostRefused;  // of the forty draws
  } rows[] = {
      {kLenses[9], Layout::kFacade, 0},  // none: seldom corrected, bending nothing
      {kLenses[9], Layout::kBorders, 0},
      {kLenses[5], Layout::kFacade, 4},
      {kLenses[6], Layout::kFacade, 4},
      {kLenses[7], Layout::kFacade, 4},
      {kLenses[0], Layout::kFacade, 4},
      {kLenses[1], Layout::kFacade, 6},
      {kLenses[9], Layout::kHalves, 0},
      {kLenses[0], Layout::kHalves, 4},
      {kLenses[1], Layout::kHalves, 6},
      {kLenses[3], Layout::kHalves, 4},
      {kLenses[5], Layout::kHalves, 4},
      {kLenses[7], Layout::kHalves, 4},
      {kLenses[10], Layout::kFacade, 4},
      {kLenses[10], Layout::kHalves, 4},
      // The borders of a moustache bow little at their middles: mostly
      // straight within a click.
      {kLenses[5], Layout::kBorders, 30},
      {kLenses[6], Layout::kBorders, 12},
  };
  constexpr uint32_t kScatterDraws = 40;
  for (const auto& row : rows) {
    const std::vector<double> photo = GridBows(row.lens, nullptr);
    const bool straight = *std::max_element(photo.begin(), photo.end()) == 0.0;
    uint32_t refused = 0, corrected = 0;
    for (uint32_t seed = 1; seed <= kScatterDraws; ++seed) {
      SCOPED_TRACE(::testing::Message() << row.lens.name << ", draw " << seed);
      std::vector<TVelumoBPDistMarker> markers = Markers(row.lens, row.layout, seed);
      TVelumoBPDistMathCalcParms parms;
      TBPDistVerdict verdict;
      const unsigned code = Fit(row.lens, markers, parms, verdict, seed);
      EXPECT_NE(code, VelumoLib::kBPDistMarkerOff) << "marker " << verdict.marker;
      if (straight) {
        // Corrected only where the clicks happen to agree on a lens,
        // bending no grid line beyond a pixel.
        if (code == 0) {
          ++corrected;
          const std::vector<double> after = GridBows(row.lens, &parms);
          EXPECT_LE(*std::max_element(after.begin(), after.end()), kWorse);
        }
        continue;
      }
      if (code != 0) {
        ++refused;
        continue;
      }
      const std::vector<double> after = GridBows(row.lens, &parms);
      for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_LT(after[i], photo[i] + kWorse) << "grid line " << i;
    }
    EXPECT_LE(refused, row.mostRefused) << row.lens.name;
    EXPECT_LE(corrected, kScatterDraws / 6) << row.lens.name;
  }
}

}  // namespace
