/*
 * Checks the 2D map between drawing and space coordinates, its fitting from observations and the
 * fixed-layout record that stores it. Most fits follow one path: a known model maps the drawing
 * points, the pairs go through BeginCalc, AddObservation and Calc, and the result is compared by
 * parameters or by mapped points. The object keeps its observations after Calc, so clearing a
 * parameter or moving a frame can be followed by a refit. Other tests install a record by hand,
 * where there is nothing to refit. Answers are kRtOk, kRtNoData when no usable map or fit exists,
 * and kRtBadArgument.
 */
#include "platform/pixara/roto_trans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans_fit.h"

namespace Pixara {
namespace {

using Fondix::StdRef;
using std::numbers::pi;

// Offsets the project file and the rectifier read.
static_assert(offsetof(GfxRotoTransStreamableCoeffs, ScaleX) == 52);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, ScaleY) == 60);
static_assert(sizeof(GfxRotoTransStreamableCoeffs) == 308);
static_assert(sizeof(GfxRotoTransObservation) == 204);

StdRef<IGfxRotoTrans> NewRotoTrans() {
  return StdRef<IGfxRotoTrans>::Adopt(CreateGfxRotoTrans());
}

// Builds a record with every other byte zero and Size filled in, since AddObservation refuses a
// wrong Size. For the point kinds First is a drawing point and Second its place in space. For
// kRtKindScaleFromLengths both are ends of one drawn segment and Length is what it measures in
// space.
GfxRotoTransObservation Observation(T_POINT2D first, T_POINT2D second, double length = 0) {
  GfxRotoTransObservation o;
  std::memset(&o, 0, sizeof o);
  o.Size = sizeof o;
  o.First = first;
  o.Second = second;
  o.Length = length;
  return o;
}

// Seven points that are neither coincident nor on one line, so each point kind can be fitted. Some
// tests below write the count as a plain 7, so adding or removing a point means changing those
// too.
const std::vector<T_POINT2D> kDrawing = {{10, 20},   {900, 35},  {870, 610}, {40, 650},
                                         {455, 330}, {200, 500}, {700, 100}};

// Size has to be set before the call because GetCoeffs refuses a record whose Size is wrong.
// Zeroing first gives any byte that is not written a fixed value, which the memcmp checks rely on.
GfxRotoTransStreamableCoeffs Coeffs(IGfxRotoTrans* rt) {
  GfxRotoTransStreamableCoeffs c;
  std::memset(&c, 0, sizeof c);
  c.Size = sizeof c;
  EXPECT_EQ(rt->GetCoeffs(&c), kRtOk);
  return c;
}

// Fits `kind` to the drawing points mapped exactly through `truth`.
StdRef<IGfxRotoTrans> FitExact(uint32_t kind, const RotoTransModel& truth) {
  // EXPECT is used because ASSERT cannot return from a function that yields a value. A failed step
  // is therefore reported, but the object is still handed back with its observations in it.
  auto rt = NewRotoTrans();
  EXPECT_EQ(rt->BeginCalc(0, kind), kRtOk);
  for (const T_POINT2D& p : kDrawing) {
    const auto o = Observation(p, MapForward(truth, p));
    EXPECT_EQ(rt->AddObservation(&o, 0), kRtOk);
  }
  EXPECT_EQ(rt->Calc(0), kRtOk);
  return rt;
}

// Compares where points land instead of the stored origins, because many pairs of origins describe
// the same map. An ASSERT failing here leaves this helper only, not the calling test.
void ExpectSameMap(IGfxRotoTrans* rt, const RotoTransModel& truth, double tolerance) {
  for (const T_POINT2D& p : kDrawing) {
    T_POINT2D s;
    ASSERT_EQ(rt->MapDrawingToSpace(&p, &s), kRtOk);
    const T_POINT2D e = MapForward(truth, p);
    EXPECT_NEAR(s.x, e.x, tolerance);
    EXPECT_NEAR(s.y, e.y, tolerance);
  }
}

// One parameter set to be recovered by a fit of the given kind. A negative scaleY stands for a
// mirrored map.
struct FitCase {
  const char* name;
  uint32_t kind;
  double rotation, scaleX, scaleY;
};

class ExactFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ExactFit, RecoversTheParameters) {
  const FitCase& c = GetParam();
  RotoTransModel truth;
  truth.drawingOrigin = {0, 0};
  truth.spaceOrigin = {2500123.25, 4980456.5};  // world coordinates far from 0
  truth.rotation = c.rotation;
  truth.scaleX = c.scaleX;
  truth.scaleY = c.scaleY;
  auto rt = FitExact(c.kind, truth);
  const auto k = Coeffs(rt.get());
  EXPECT_EQ(k.Kind, c.kind);
  // Masked, so other flag bits may be set without failing the check.
  EXPECT_EQ(k.Flags & kRtFlagValid, kRtFlagValid);
  // Adding pi to the rotation and negating both scales gives the same map. These three checks
  // therefore also fix which of the two forms is reported: the one with positive ScaleX.
  EXPECT_NEAR(k.Rotation, c.rotation, 1e-9) << c.name;
  EXPECT_NEAR(k.ScaleX, c.scaleX, 1e-9) << c.name;
  EXPECT_NEAR(k.ScaleY, c.scaleY, 1e-9) << c.name;
  // The tolerance is wider than for the parameters because doubles near 5e6 are about 9e-10 apart,
  // so 1e-9 would allow hardly one rounding step.
  ExpectSameMap(rt.get(), truth, 1e-6);
  T_POINT2D direct, inverse;
  ASSERT_EQ(rt->GetRMSErrors(&direct, &inverse), kRtOk);
  EXPECT_LT(direct.x, 1e-6);
  EXPECT_LT(inverse.y, 1e-6);
  uint32_t used = 0;
  rt->GetPointCount(&used);
  EXPECT_EQ(used, kDrawing.size());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. The last case checks that a kind which may mirror does not do so when
// the points are not mirrored.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExactFit,
    ::testing::Values(FitCase{"similarity", kRtKindSimilarity, 0.3, 2.5, 2.5},
                      FitCase{"similarity_large_turn", kRtKindSimilarity, -2.9, 0.01, 0.01},
                      FitCase{"two_scales", kRtKindTwoScales, -0.7, 1.5, 0.8},
                      // Image rows down, world y up.
                      FitCase{"two_scales_mirrored", kRtKindTwoScales, 0.2, 0.05, -0.0375},
                      FitCase{"similarity_mirrored", kRtKindSimilarityMirror, 1.1, 0.02, -0.02},
                      FitCase{"similarity_mirror_allowed_not_used", kRtKindSimilarityMirror, 1.1,
                              0.02, 0.02}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RotoTrans, TwoScaleFitIsTheLeastSquaresOptimum) {
  // Noisy pairs: no small change of any parameter lowers the residual sum.
  RotoTransModel truth{{0, 0}, {100, -50}, 0.4, 1.3, 0.9};
  auto rt = NewRotoTrans();
  ASSERT_EQ(rt->BeginCalc(0, kRtKindTwoScales), kRtOk);
  std::vector<PointPair> pairs;
  for (size_t i = 0; i < kDrawing.size(); ++i) {
    T_POINT2D s = MapForward(truth, kDrawing[i]);
    // Offsets derived from the index keep the run repeatable: point 0 is shifted by (1.5, -1.1)
    // and point 1 by (-0.7, 0.9).
    s.x += (i % 3 == 0 ? 1.5 : -0.7);
    s.y += (i % 2 == 0 ? -1.1 : 0.9);
    pairs.push_back({kDrawing[i], s});
    const auto o = Observation(kDrawing[i], s);
    ASSERT_EQ(rt->AddObservation(&o, 0), kRtOk);
  }
  ASSERT_EQ(rt->Calc(0), kRtOk);
  const auto k = Coeffs(rt.get());
  // Filled by position, so the order must match the members of RotoTransModel.
  const RotoTransModel fit{k.DrawingOrigin, k.SpaceOrigin, k.Rotation, k.ScaleX, k.ScaleY};
  auto sse = [&](const RotoTransModel& m) {
    double e = 0;
    for (const auto& p : pairs) {
      const T_POINT2D f = MapForward(m, p.drawing);
      e += (f.x - p.space.x) * (f.x - p.space.x) + (f.y - p.space.y) * (f.y - p.space.y);
    }
    return e;
  };
  const double best = sse(fit);
  for (int param = 0; param < 5; ++param)
    for (double h : {-1e-5, 1e-5}) {
      // Starts from the fit each time so that one parameter differs. The drawing origin is left
      // out because shifting it has the same effect as shifting the space origin. At the optimum,
      // moving a space coordinate by 1e-5 raises the sum by 7 * 1e-10, small but still above
      // rounding; much smaller steps would not be.
      RotoTransModel m = fit;
      double* v[5] = {&m.rotation, &m.scaleX, &m.scaleY, &m.spaceOrigin.x, &m.spaceOrigin.y};
      *v[param] += h;
      EXPECT_GE(sse(m), best) << "parameter " << param << " step " << h;
    }
}

TEST(RotoTrans, MapsInvertEachOtherOverPointArrays) {
  auto rt = FitExact(kRtKindTwoScales, {{0, 0}, {-30, 12}, 2.2, 0.7, -1.9});
  std::vector<T_POINT2D> space(kDrawing.size()), back(kDrawing.size());
  ASSERT_EQ(rt->MapDrawingToSpacePts(kDrawing.data(), space.data(), 7), kRtOk);
  ASSERT_EQ(rt->MapSpaceToDrawingPts(space.data(), back.data(), 7), kRtOk);
  for (size_t i = 0; i < kDrawing.size(); ++i) {
    EXPECT_NEAR(back[i].x, kDrawing[i].x, 1e-9);
    EXPECT_NEAR(back[i].y, kDrawing[i].y, 1e-9);
    T_POINT2D one;
    ASSERT_EQ(rt->MapSpaceToDrawing(&space[i], &one), kRtOk);
    // Exact equality: the single-point call and the array call must give the same result to the
    // last bit.
    EXPECT_EQ(one.x, back[i].x);
  }
  // In place.
  std::vector<T_POINT2D> pts = kDrawing;
  // Source and target are the same array, so both coordinates of a point must be read before
  // either is written.
  ASSERT_EQ(rt->MapDrawingToSpacePts(pts.data(), pts.data(), 7), kRtOk);
  EXPECT_EQ(pts[3].x, space[3].x);
}

TEST(RotoTrans, NewObjectIsTheValidIdentity) {
  auto rt = NewRotoTrans();
  const auto k = Coeffs(rt.get());
  EXPECT_EQ(k.Kind, kRtKindSetByHand);
  EXPECT_EQ(k.Flags, kRtFlagValid);
  // The braces make a copy of the double. ScaleX sits at offset 52, which is not a multiple of 8,
  // and EXPECT_EQ takes its arguments by reference.
  EXPECT_EQ(double{k.ScaleX}, 1.0);
  EXPECT_EQ(double{k.ScaleY}, 1.0);
  const T_POINT2D p{3, -4};
  T_POINT2D q;
  ASSERT_EQ(rt->MapDrawingToSpace(&p, &q), kRtOk);
  EXPECT_EQ(q.x, 3);
  EXPECT_EQ(q.y, -4);
  const auto id = IdentityRotoTransCoeffs();
  // Compares all 308 bytes, so fields not named in this test must agree as well.
  EXPECT_EQ(0, std::memcmp(&id, &k, sizeof k));
}

TEST(RotoTrans, CoefficientRecordRoundTrips) {
  auto rt = FitExact(kRtKindTwoScales, {{0, 0}, {7, 8}, 0.9, 3.0, -2.0});
  const auto k = Coeffs(rt.get());
  unsigned char bytes[308];
  std::memcpy(bytes, &k, sizeof bytes);
  double scaleX, scaleY;
  std::memcpy(&scaleX, bytes + 52, 8);
  std::memcpy(&scaleY, bytes + 60, 8);
  EXPECT_EQ(scaleX, double{k.ScaleX});
  EXPECT_EQ(scaleY, double{k.ScaleY});

  GfxRotoTransStreamableCoeffs loaded;
  std::memcpy(&loaded, bytes, sizeof loaded);
  auto copy = NewRotoTrans();
  ASSERT_EQ(copy->LoadCoeffs(&loaded, 0), kRtOk);
  const auto again = Coeffs(copy.get());
  // Loading and reading back must leave every byte as it was, so LoadCoeffs may not normalize or
  // recompute a stored value.
  EXPECT_EQ(0, std::memcmp(&again, bytes, sizeof bytes));
  for (const T_POINT2D& p : kDrawing) {
    T_POINT2D a, b;
    rt->MapDrawingToSpace(&p, &a);
    copy->MapDrawingToSpace(&p, &b);
    // Equal coefficients must give bit-equal results, hence no tolerance.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }
}

TEST(RotoTrans, RefusesBadCoefficientRecords) {
  auto rt = NewRotoTrans();
  auto k = IdentityRotoTransCoeffs();
  k.Size = 300;
  EXPECT_EQ(rt->SetCoeffs(&k), kRtBadArgument);
  // GetCoeffs looks at the Size the caller passes in, so the same short record is refused for
  // reading too.
  EXPECT_EQ(rt->GetCoeffs(&k), kRtBadArgument);
  k = IdentityRotoTransCoeffs();
  k.ScaleY = 0;
  EXPECT_EQ(rt->SetCoeffs(&k), kRtBadArgument);
  k = IdentityRotoTransCoeffs();
  k.Rotation = std::nan("");
  EXPECT_EQ(rt->SetCoeffs(&k), kRtBadArgument);
  EXPECT_EQ(rt->SetCoeffs(nullptr), kRtBadArgument);
  // Extreme but finite scales: a map that overflows answers 2.
  k = IdentityRotoTransCoeffs();
  k.ScaleX = 1e300;
  ASSERT_EQ(rt->SetCoeffs(&k), kRtOk);
  // 1e300 * 1e10 is 1e310, beyond the largest double of about 1.8e308.
  T_POINT2D far{1e10, 0};
  EXPECT_EQ(rt->MapDrawingToSpace(&far, &far), kRtNoData);
  // An invalid record is kept; its maps answer 2.
  k = IdentityRotoTransCoeffs();
  k.Flags = 0;
  ASSERT_EQ(rt->SetCoeffs(&k), kRtOk);
  T_POINT2D p{1, 1};
  EXPECT_EQ(rt->MapDrawingToSpace(&p, &p), kRtNoData);
}

TEST(RotoTrans, CalcRefusesTooFewOrDegenerateObservations) {
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<GfxRotoTransObservation> obs;
  };
  // A similarity needs two distinct drawing points, and two scales need three that are not on one
  // line. The length kind needs a segment and a measured length that are both above zero.
  const std::vector<Case> cases = {
      {"similarity_one_point", kRtKindSimilarity, {Observation({0, 0}, {1, 1})}},
      {"similarity_coincident",
       kRtKindSimilarity,
       {Observation({5, 5}, {1, 1}), Observation({5, 5}, {2, 2})}},
      {"two_scales_two_points",
       kRtKindTwoScales,
       {Observation({0, 0}, {1, 1}), Observation({10, 0}, {2, 2})}},
      {"two_scales_aligned",
       kRtKindTwoScales,
       {Observation({0, 0}, {0, 0}), Observation({10, 10}, {5, 1}), Observation({20, 20}, {9, 3})}},
      {"lengths_none", kRtKindScaleFromLengths, {}},
      {"lengths_zero_segment", kRtKindScaleFromLengths, {Observation({3, 3}, {3, 3}, 10)}},
      {"lengths_zero_length", kRtKindScaleFromLengths, {Observation({0, 0}, {3, 3}, 0)}},
  };
  for (const Case& c : cases) {
    auto rt = NewRotoTrans();
    ASSERT_EQ(rt->BeginCalc(0, c.kind), kRtOk);
    // The observations themselves are accepted; it is Calc that finds the set insufficient.
    for (const auto& o : c.obs) ASSERT_EQ(rt->AddObservation(&o, 0), kRtOk);
    EXPECT_EQ(rt->Calc(0), kRtNoData) << c.name;
    T_POINT2D p{1, 1};
    // A new object maps as the identity, so this shows that a failed calculation leaves no usable
    // map behind, neither the old one nor a partial one.
    EXPECT_EQ(rt->MapDrawingToSpace(&p, &p), kRtNoData) << c.name;
  }
}

TEST(RotoTrans, CallsOutOfOrderOrWithBadArguments) {
  auto rt = NewRotoTrans();
  const auto o = Observation({0, 0}, {1, 1});
  EXPECT_EQ(rt->AddObservation(&o, 0), kRtNoData);  // no calculation begun
  EXPECT_EQ(rt->Calc(0), kRtNoData);
  EXPECT_EQ(rt->BeginCalc(0, 4), kRtBadArgument);
  EXPECT_EQ(rt->BeginCalc(1, 0), kRtBadArgument);
  ASSERT_EQ(rt->BeginCalc(0, 0), kRtOk);
  auto small = o;
  small.Size = 100;
  EXPECT_EQ(rt->AddObservation(&small, 0), kRtBadArgument);
  EXPECT_EQ(rt->AddObservation(nullptr, 0), kRtBadArgument);
  uint32_t n = 9;
  ASSERT_EQ(rt->GetObservationCount(&n), kRtOk);
  // Refused observations are not counted. The starting value 9 shows that the call really wrote
  // the 0.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(rt->ApplyDelta(nullptr, nullptr), kRtBadArgument);
  EXPECT_EQ(rt->ApplyRotation(nullptr, nullptr, 1), kRtBadArgument);
  // Null arrays with a count of 0 answer kRtNoData, unlike the null arguments above.
  EXPECT_EQ(rt->MapDrawingToSpacePts(nullptr, nullptr, 0), kRtNoData);
}

// A segment (dx, dy) measures sqrt((scaleX * dx)^2 + (scaleY * dy)^2). That is one linear equation
// in the two squared scales, so two segments of different steepness determine both. With
// one_diagonal the drawn length 5 stands for 10, which gives the common scale 2.
TEST(RotoTrans, ScaleFromLengths) {
  struct Case {
    const char* name;
    std::vector<GfxRotoTransObservation> obs;
    double scaleX, scaleY;
  };
  const double p = 100 * 39.37007874015748;  // pixels in one metre at 100 dpi
  const std::vector<Case> cases = {
      // One metre of the photograph along each axis stands for 100 m.
      {"focal_and_object_distance",
       {Observation({0, 0}, {p, 0}, 100), Observation({0, 0}, {0, p}, 100)},
       100 / p,
       100 / p},
      // Horizontal segments twice as long as drawn, vertical as drawn.
      {"two_axes",
       {Observation({0, 0}, {10, 0}, 20), Observation({5, 5}, {5, 35}, 30),
        Observation({1, 2}, {4, 2}, 6)},
       2,
       1},
      // Slanted segments still separate the axes: (3, 4) and (4, -3)
      // with scales 2 and 0.5 measure sqrt(36 + 4) and sqrt(64 + 2.25).
      {"slanted",
       {Observation({0, 0}, {3, 4}, std::sqrt(40.0)),
        Observation({10, 10}, {14, 7}, std::sqrt(66.25))},
       2,
       0.5},
      // A single diagonal cannot tell the axes apart: one scale.
      {"one_diagonal", {Observation({0, 0}, {3, 4}, 10)}, 2, 2},
  };
  for (const Case& c : cases) {
    auto rt = NewRotoTrans();
    ASSERT_EQ(rt->BeginCalc(0, kRtKindScaleFromLengths), kRtOk);
    for (const auto& o : c.obs) ASSERT_EQ(rt->AddObservation(&o, 0), kRtOk);
    ASSERT_EQ(rt->Calc(0), kRtOk) << c.name;
    const auto k = Coeffs(rt.get());
    EXPECT_NEAR(k.ScaleX, c.scaleX, 1e-12) << c.name;
    EXPECT_NEAR(k.ScaleY, c.scaleY, 1e-12) << c.name;
    // Lengths say nothing about direction, so the rotation stays 0.
    EXPECT_EQ(double{k.Rotation}, 0) << c.name;
    EXPECT_EQ(k.Kind, kRtKindScaleFromLengths);
  }
}

TEST(RotoTrans, ClearRotationAndScaleRefitTheRest) {
  // Pure turn by 0.5 and scale 2 about the centroid: with the rotation held
  // at 0 the best scale is 2 cos 0.5; with the scale held at 1 the turn stays.
  const RotoTransModel truth{{0, 0}, {10, 20}, 0.5, 2, 2};
  auto rt = FitExact(kRtKindSimilarity, truth);
  ASSERT_EQ(rt->ClearRotation(), kRtOk);
  auto k = Coeffs(rt.get());
  EXPECT_EQ(double{k.Rotation}, 0);
  // With the turn fixed at 0 only the part of the turned points along the original directions
  // counts, which gives 2 * 0.8776, about 1.755.
  EXPECT_NEAR(k.ScaleX, 2 * std::cos(0.5), 1e-12);
  ASSERT_EQ(rt->ClearScale(), kRtOk);
  k = Coeffs(rt.get());
  EXPECT_EQ(double{k.ScaleX}, 1);
  EXPECT_EQ(double{k.ScaleY}, 1);
  // Only the translation is left: centroid onto centroid.
  T_POINT2D mean{0, 0}, mapped;
  for (const auto& p : kDrawing) mean = {mean.x + p.x / 7, mean.y + p.y / 7};
  ASSERT_EQ(rt->MapDrawingToSpace(&mean, &mapped), kRtOk);
  // The map is affine, so the image of the mean is the mean of the images and can serve as the
  // centroid in space.
  const T_POINT2D expected = MapForward(truth, mean);
  EXPECT_NEAR(mapped.x, expected.x, 1e-9);
  EXPECT_NEAR(mapped.y, expected.y, 1e-9);

  auto two = FitExact(kRtKindTwoScales, {{0, 0}, {0, 0}, 0.25, 3, -2});
  ASSERT_EQ(two->ClearScale(), kRtOk);
  k = Coeffs(two.get());
  EXPECT_EQ(double{k.ScaleX}, 1);
  EXPECT_EQ(double{k.ScaleY}, -1);  // the mirror stays
}

// With no observations there is nothing to refit, so the two calls edit the stored values
// directly. Each scale goes to size 1 and keeps its sign: 4 becomes 1 and -4 becomes -1.
TEST(RotoTrans, ClearingWithoutObservationsChangesTheRecord) {
  auto rt = NewRotoTrans();
  auto k = IdentityRotoTransCoeffs();
  k.Rotation = 0.3;
  k.ScaleX = 4;
  k.ScaleY = -4;
  ASSERT_EQ(rt->SetCoeffs(&k), kRtOk);
  ASSERT_EQ(rt->ClearRotation(), kRtOk);
  ASSERT_EQ(rt->ClearScale(), kRtOk);
  k = Coeffs(rt.get());
  EXPECT_EQ(double{k.Rotation}, 0);
  EXPECT_EQ(double{k.ScaleX}, 1);
  EXPECT_EQ(double{k.ScaleY}, -1);
}

struct MoveCase {
  uint32_t kind;
  double scaleX, scaleY;
};

class MovedFrames : public ::testing::TestWithParam<MoveCase> {};

// After ApplyDelta a drawing point moved by `d` must land where the unmoved one did, shifted by
// `w`. The first pass checks the adjusted map. The second, after Calc, checks that the stored
// observations were moved too, since a refit to the old ones would undo the shift.
TEST_P(MovedFrames, DeltaThenCalcFitsTheMovedPoints) {
  const MoveCase& c = GetParam();
  const RotoTransModel truth{{0, 0}, {1000, 2000}, -0.35, c.scaleX, c.scaleY};
  auto rt = FitExact(c.kind, truth);
  const T_POINT2D d{10, -5}, w{-300, 40};
  ASSERT_EQ(rt->ApplyDelta(&d, &w), kRtOk);
  for (int calc = 0; calc < 2; ++calc) {
    for (const T_POINT2D& p : kDrawing) {
      const T_POINT2D moved{p.x + d.x, p.y + d.y};
      T_POINT2D s;
      ASSERT_EQ(rt->MapDrawingToSpace(&moved, &s), kRtOk);
      const T_POINT2D e = MapForward(truth, p);
      EXPECT_NEAR(s.x, e.x + w.x, 1e-9);
      EXPECT_NEAR(s.y, e.y + w.y, 1e-9);
    }
    ASSERT_EQ(rt->Calc(0), kRtOk);
  }
}

// Same two passes as for the delta. A quarter turn just swaps the drawing axes, so a map with a
// different scale on each axis can still express the result; at other angles it could not fit
// exactly.
TEST_P(MovedFrames, QuarterTurnThenCalcFitsTheTurnedPoints) {
  const MoveCase& c = GetParam();
  const RotoTransModel truth{{0, 0}, {1000, 2000}, 0.6, c.scaleX, c.scaleY};
  auto rt = FitExact(c.kind, truth);
  const T_POINT2D centre{0, 0};
  // The image turned a quarter clockwise on screen: (10, 0) goes to (0, -10).
  ASSERT_EQ(rt->ApplyRotation(&centre, nullptr, -pi / 2), kRtOk);
  for (int calc = 0; calc < 2; ++calc) {
    for (const T_POINT2D& p : kDrawing) {
      // Turning by -pi/2 sends (x, y) to (y, -x), so (900, 35) becomes (35, -900). The null second
      // centre leaves the space frame unturned.
      const T_POINT2D turned{p.y, -p.x};
      T_POINT2D s;
      ASSERT_EQ(rt->MapDrawingToSpace(&turned, &s), kRtOk);
      const T_POINT2D e = MapForward(truth, p);
      EXPECT_NEAR(s.x, e.x, 1e-9);
      EXPECT_NEAR(s.y, e.y, 1e-9);
    }
    ASSERT_EQ(rt->Calc(0), kRtOk);
  }
}

// Test names are built from the kind number, so a second case of the same kind would clash.
INSTANTIATE_TEST_SUITE_P(PointKinds, MovedFrames,
                         ::testing::Values(MoveCase{kRtKindTwoScales, 0.03, -0.02},
                                           MoveCase{kRtKindSimilarityMirror, 0.02, -0.02}),
                         [](const auto& info) { return "kind" + std::to_string(info.param.kind); });

// Turning both frames by the same angle cancels out in the rotation of a similarity, so just the
// position of the map changes. The check therefore compares turned input with turned output about
// two different centres.
TEST(RotoTrans, TurningBothFramesAlikeKeepsASimilarity) {
  const RotoTransModel truth{{0, 0}, {5, 5}, 0.1, 1.5, 1.5};
  auto rt = FitExact(kRtKindSimilarity, truth);
  const T_POINT2D c{100, 100}, cw{-20, 30};
  const double a = 0.77;
  ASSERT_EQ(rt->ApplyRotation(&c, &cw, a), kRtOk);
  auto turn = [a](T_POINT2D p, T_POINT2D about) {
    const double x = p.x - about.x, y = p.y - about.y;
    return T_POINT2D{about.x + x * std::cos(a) - y * std::sin(a),
                     about.y + x * std::sin(a) + y * std::cos(a)};
  };
  for (const T_POINT2D& p : kDrawing) {
    const T_POINT2D q = turn(p, c);
    T_POINT2D s;
    ASSERT_EQ(rt->MapDrawingToSpace(&q, &s), kRtOk);
    const T_POINT2D e = turn(MapForward(truth, p), cw);
    EXPECT_NEAR(s.x, e.x, 1e-9);
    EXPECT_NEAR(s.y, e.y, 1e-9);
  }
}

TEST(RotoTrans, MapSetByHandFollowsMovesAndTurnsWithoutObservations) {
  // As a world file installs it: no observations, so Calc cannot refit and
  // answers 2, and the moved map stays.
  auto rt = NewRotoTrans();
  auto k = IdentityRotoTransCoeffs();
  k.SpaceOrigin = {500000, 4000000};
  k.ScaleX = 0.5;
  k.ScaleY = -0.5;
  ASSERT_EQ(rt->SetCoeffs(&k), kRtOk);
  const T_POINT2D p{100, 40}, d{7, 9}, centre{0, 0};
  T_POINT2D before, after;
  ASSERT_EQ(rt->MapDrawingToSpace(&p, &before), kRtOk);
  // The null second argument leaves space coordinates alone, so the moved drawing point must keep
  // its old place.
  ASSERT_EQ(rt->ApplyDelta(&d, nullptr), kRtOk);
  EXPECT_EQ(rt->Calc(0), kRtNoData);
  const T_POINT2D moved{p.x + d.x, p.y + d.y};
  ASSERT_EQ(rt->MapDrawingToSpace(&moved, &after), kRtOk);
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  ASSERT_EQ(rt->ApplyRotation(&centre, nullptr, pi / 2), kRtOk);
  // A turn by pi/2 sends (x, y) to (-y, x): the moved point (107, 49) becomes (-49, 107).
  const T_POINT2D turned{-moved.y, moved.x};
  ASSERT_EQ(rt->MapDrawingToSpace(&turned, &after), kRtOk);
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
}

// One segment of 10 measuring 5 gives scale 0.5 on both axes, so (2, 4) goes to (1, 2) and, after
// the shift, to (101, 202). Lengths hold no position, so the second Calc must keep the shifted
// origin instead of resetting it.
TEST(RotoTrans, LengthKindKeepsMovesAcrossCalc) {
  auto rt = NewRotoTrans();
  ASSERT_EQ(rt->BeginCalc(0, kRtKindScaleFromLengths), kRtOk);
  const auto o = Observation({0, 0}, {10, 0}, 5);
  ASSERT_EQ(rt->AddObservation(&o, 0), kRtOk);
  ASSERT_EQ(rt->Calc(0), kRtOk);
  const T_POINT2D w{100, 200};
  ASSERT_EQ(rt->ApplyDelta(nullptr, &w), kRtOk);
  ASSERT_EQ(rt->Calc(0), kRtOk);
  const T_POINT2D p{2, 4};
  T_POINT2D s;
  ASSERT_EQ(rt->MapDrawingToSpace(&p, &s), kRtOk);
  EXPECT_DOUBLE_EQ(s.x, 101);
  EXPECT_DOUBLE_EQ(s.y, 202);
}

TEST(RotoTrans, AnglesOfTheAxes) {
  auto rt = FitExact(kRtKindTwoScales, {{0, 0}, {0, 0}, 0.3, 2, -1});
  double a0 = 0, a1 = 0, r = 0;
  ASSERT_EQ(rt->GetAxisAngle(&a0, 0), kRtOk);
  ASSERT_EQ(rt->GetAxisAngle(&a1, 1), kRtOk);
  // The second axis is reported a quarter turn after the first although ScaleY is negative, so
  // these angles do not reveal a mirrored map.
  EXPECT_NEAR(a0 - a1 + pi / 2, 0, 1e-12);  // orthogonal axes
  ASSERT_EQ(rt->GetRotationAngle(&r, 1), kRtOk);
  EXPECT_NEAR(r, 0.3, 1e-9);
  EXPECT_EQ(rt->GetAxisAngle(&a0, 2), kRtBadArgument);
}

class Owner : public Fondix::IStdDataInterfaceImp {};

TEST(RotoTrans, ChangesMarkTheOwnerModified) {
  auto owner = StdRef<Owner>::Adopt(new Owner());
  auto rt = NewRotoTrans();
  rt->SetOwner(owner.get());
  const T_POINT2D d{1, 1};
  ASSERT_EQ(rt->ApplyDelta(&d, nullptr), kRtOk);
  // CheckModified answers 0 when the object is modified, in the same inverted style as the point
  // vector's CheckFlag.
  EXPECT_EQ(owner->CheckModified(), 0);
  rt->SetOwner(nullptr);
}

TEST(RotoTrans, QueryInterface) {
  auto rt = NewRotoTrans();
  void* out = nullptr;
  ASSERT_EQ(rt->QueryInterface(IID_IGfxRotoTrans, &out), Fondix::kQIOk);
  EXPECT_EQ(out, rt.get());
  // A successful QueryInterface adds a reference that the raw pointer does not release by itself;
  // without this call the object would leak.
  rt->Release();
  EXPECT_EQ(rt->QueryInterface(IID_IGfxRotoTrans3D, &out), Fondix::kQINoInterface);
}

// The factory returns an untyped pointer, so the cast has to name the same interface as the
// requested id. The mapping call works at once because a new 2D object is already a valid
// identity.
TEST(RotoTrans, FactoryMakesBothKinds) {
  auto rt =
      StdRef<IGfxRotoTrans>::Adopt(static_cast<IGfxRotoTrans*>(pixaraAllocIntf(IID_IGfxRotoTrans)));
  ASSERT_TRUE(rt);
  const T_POINT2D p{1, 2};
  T_POINT2D q;
  EXPECT_EQ(rt->MapSpaceToDrawing(&p, &q), kRtOk);
  auto rt3 = StdRef<IGfxRotoTrans3D>::Adopt(
      static_cast<IGfxRotoTrans3D*>(pixaraAllocIntf(IID_IGfxRotoTrans3D)));
  ASSERT_TRUE(rt3);
  uint32_t n = 1;
  EXPECT_EQ(rt3->GetPointPairCount(&n), kRtOk);
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace Pixara
