// Markers whose three points fall on one line: an edge the lens left
// straight (one through the distortion centre, or a photograph without
// distortion) is evidence, not a fault.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "distortion_test_support.h"
#include "velumolib/rectification/distortion_fit.h"

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TBPDistVerdict;
using VelumoLib::TVelumoBPDistMarker;
using VelumoLib::TVelumoBPDistMathCalcParms;

// A 4000 x 3000 photograph through a barrel lens moving its corners 40
// pixels inwards: distorted = centre + u (1 + k t^2), t = |u| over the
// half diagonal.
struct Barrel {
  double width = 4000, height = 3000, k = -0.016;
  T_POINT2D Centre() const { return {width / 2, height / 2}; }
  T_POINT2D Distort(T_POINT2D p) const {
    const double dx = p.x - width / 2, dy = p.y - height / 2;
    const double f = 1.0 + k * (dx * dx + dy * dy) / (width * width / 4 + height * height / 4);
    return {width / 2 + dx * f, height / 2 + dy * f};
  }
};

class StraightMarkers : public testing::Test {
 protected:
  // A marker on the edge from a to b as the lens shows it, its middle
  // point halfway.
  void Mark(const Barrel& lens, T_POINT2D a, T_POINT2D b) {
    markers_.push_back({sizeof(TVelumoBPDistMarker), lens.Distort(a), lens.Distort(b),
                        lens.Distort({(a.x + b.x) / 2, (a.y + b.y) / 2})});
  }
  // The four borders, 200 pixels in, and the edge across the middle.
  void MarkFacade(const Barrel& lens) {
    const double w = lens.width, h = lens.height, m = 200;
    Mark(lens, {m, m}, {w - m, m});
    Mark(lens, {m, h - m}, {w - m, h - m});
    Mark(lens, {m, m}, {m, h - m});
    Mark(lens, {w - m, m}, {w - m, h - m});
    Mark(lens, {m, h / 2}, {w - m, h / 2});
  }
  unsigned Fit(const Barrel& lens, uint32_t flags, TBPDistVerdict& verdict) {
    pointers_.clear();
    for (auto& m : markers_) pointers_.push_back(&m);
    parms_ = {};
    parms_.Size = sizeof parms_;
    parms_.ImageWidth = lens.width;
    parms_.ImageHeight = lens.height;
    parms_.Center = lens.Centre();
    parms_.MarkerCount = uint32_t(pointers_.size());
    parms_.Markers = pointers_.data();
    parms_.Flags = flags;
    return VelumoLib::VelumoCalcBPDistCoeffs(parms_, &verdict);
  }
  // How far the corrected middle of a marker strays from its corrected ends.
  double CorrectedBow(const TVelumoBPDistMarker& m) const {
    const auto& c = parms_.Coeffs;
    const T_POINT2D centre{parms_.Center.x + c.CenterShift.x, parms_.Center.y + c.CenterShift.y};
    return VelumoTest::LineDistance(VelumoTest::Undistort(c, centre, m.FirstEnd),
                                    VelumoTest::Undistort(c, centre, m.SecondEnd),
                                    VelumoTest::Undistort(c, centre, m.MidPoint));
  }

  std::vector<TVelumoBPDistMarker> markers_;
  std::vector<TVelumoBPDistMarker*> pointers_;
  TVelumoBPDistMathCalcParms parms_{};
};

// The edge across the middle runs through the distortion centre: its three
// points lie on one line. The set is corrected, that edge with the others.
TEST_F(StraightMarkers, AnEdgeThroughTheCentreTakesPartInTheFit) {
  const Barrel lens;
  MarkFacade(lens);
  for (const uint32_t flags : {0u, VelumoLib::kBPDistFlagEstimateCenter}) {
    SCOPED_TRACE(flags);
    TBPDistVerdict verdict;
    ASSERT_EQ(Fit(lens, flags, verdict), 0u) << "marker " << verdict.marker;
    EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
    for (const auto& m : markers_) EXPECT_LT(CorrectedBow(m), 0.5);
  }
}

// A photograph without distortion marked exactly: every marker is straight
// and the answer is that nothing needs correcting, with no marker blamed.
TEST_F(StraightMarkers, AnUndistortedPhotographMarkedExactlyNeedsNoCorrection) {
  Barrel lens;
  lens.k = 0.0;
  MarkFacade(lens);
  TBPDistVerdict verdict;
  EXPECT_EQ(Fit(lens, 0, verdict), VelumoLib::kBPDistStraight);
  EXPECT_EQ(verdict.marker, VelumoLib::kBPDistNoMarker);
  EXPECT_EQ(+parms_.Coeffs.R3Coeff, 0.0);
  EXPECT_EQ(+parms_.Coeffs.R1Coeff, 1.0);
}

// A marker with two of its points together is still refused by name.
TEST_F(StraightMarkers, AMarkerWithItsPointsTogetherIsNamed) {
  const Barrel lens;
  MarkFacade(lens);
  markers_.push_back({sizeof(TVelumoBPDistMarker), {500, 700}, {3500, 700}, {500, 700}});
  TBPDistVerdict verdict;
  EXPECT_EQ(Fit(lens, 0, verdict), VelumoLib::kBPDistNoData);
  EXPECT_EQ(verdict.marker, 5u);
}

}  // namespace
