/*
 * Checks that two rectification grids, one fed by a camera calibration and one by polynomial
 * coefficients, map pixels between a photograph and its rectified image as their settings demand.
 * The framing helpers fill in the settings but leave Prepare to the test, because that step picks
 * an automatic size, fixes the mapping and reports whether the settings are usable. Return codes
 * carry the outcome: 0 for success, 2 for a grid that is not or cannot be prepared, 10 for a bad
 * pointer or record. Changing the source size or the coefficients unprepares a grid, so it needs
 * another Prepare before it maps again.
 */
#include "velumolib/rectification/rectification_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/fondix/std_ref.h"
#include "rectifier_test_support.h"
#include "velumolib/rectification/rectification_grid2.h"
#include "velumolib/rectification/rectifier_types.h"
#include "velumolib/rectification/warp_mappers.h"

namespace {

using Kartex::T_POINT2D;
using namespace VelumoLib;
using VelumoTest::Calibration;
using VelumoTest::IdentityCoeffs;

using CCGrid = Fondix::StdRef<IVelumoRectificationGridCCImp>;
using PolyGrid = Fondix::StdRef<IVelumoRectificationGrid2Imp>;

// Source 1000 x 800 at 100 dpi, centre (500, 400), automatic size.
CCGrid FramedGrid(const TVelumoMathCameraCalibration& cc) {
  auto grid = CCGrid::Adopt(new IVelumoRectificationGridCCImp());
  const T_POINT2D centre{500.0, 400.0};
  grid->SetCameraCalibration(&cc);
  grid->SetSourceImageDims(1000, 800);
  grid->SetSourceImageDPI(100, 100);
  grid->SetSourceImageCenter(&centre);
  // Prepare replaces this marker with a real size only when both axes carry it; on a single axis
  // it is taken as an ordinary number.
  grid->SetDestinationImageDims(kGridAutomaticSize, kGridAutomaticSize);
  grid->SetDestinationImageDPI(100, 100);
  grid->SetDestinationImageCenter(&centre);
  return grid;
}

TEST(RectificationGridCC, FreshGridIsNotPreparedUntilEverythingIsSet) {
  auto grid = CCGrid::Adopt(new IVelumoRectificationGridCCImp());
  const T_POINT2D p{1, 1};
  T_POINT2D q;
  // With nothing set, mapping and Prepare both answer 2, so a caller gets a code to test instead
  // of coordinates.
  EXPECT_EQ(grid->CalcSrc2Dst(&p, &q), 2u);
  EXPECT_EQ(grid->Prepare(), 2u);
  auto cc = Calibration(0, 0, 0, 0.05);
  cc.MtxValid = 0;
  auto framed = FramedGrid(cc);
  // Everything except the matrix flag is in order here, so the refusal comes down to MtxValid
  // alone.
  EXPECT_EQ(framed->Prepare(), 2u);
  cc.MtxValid = 1;
  framed->SetCameraCalibration(&cc);
  // The calibration is good again by now, so one zero resolution is enough for a refusal. Setting
  // it back lets the same grid succeed, which shows that a failed Prepare does no lasting harm.
  framed->SetDestinationImageDPI(0, 100);
  EXPECT_EQ(framed->Prepare(), 2u);
  framed->SetDestinationImageDPI(100, 100);
  EXPECT_EQ(framed->Prepare(), 0u);
}

TEST(RectificationGridCC, IdentityKeepsTheSourceSize) {
  auto grid = FramedGrid(Calibration(0, 0, 0, 0.05));
  ASSERT_EQ(grid->Prepare(), 0u);
  uint32_t w = 0, h = 0;
  grid->GetDestinationImageDims(&w, &h);
  // The size is worked out in floating point and then made whole, so a trace of rounding may cost
  // a pixel; both neighbouring values pass.
  EXPECT_GE(w, 999u);
  EXPECT_LE(w, 1000u);
  EXPECT_GE(h, 799u);
  EXPECT_LE(h, 800u);
  T_POINT2D pts[2] = {{0, 0}, {999, 799}};
  ASSERT_EQ(grid->CalcSrc2DstEx(2, pts, pts), 0u);
  EXPECT_NEAR(pts[0].x, 0.0, 1e-9);
  EXPECT_NEAR(pts[0].y, 0.0, 1e-9);
  // The longer side spans the image, the shorter one to within a pixel,
  // at the same scale.
  EXPECT_NEAR(pts[1].x, w, 1e-6);
  // One scale serves both axes. If w is 1000 it is 1000 / 999, which puts the last row at 799 *
  // 1000 / 999, about 799.8: inside a height of 800 but not quite on it.
  EXPECT_LE(pts[1].y, h + 1e-6);
  EXPECT_GT(pts[1].y, h - 1.0);
  EXPECT_NEAR(pts[1].y / 799.0, pts[1].x / 999.0, 1e-12);
  // A second Prepare keeps the chosen size and the mapping.
  ASSERT_EQ(grid->Prepare(), 0u);
  uint32_t w2 = 0;
  grid->GetDestinationImageDims(&w2, nullptr);
  EXPECT_EQ(w2, w);
  const T_POINT2D corner{999, 799};
  T_POINT2D again;
  ASSERT_EQ(grid->CalcSrc2Dst(&corner, &again), 0u);
  // Compared exactly, without a tolerance: preparing again from the settled size has to reproduce
  // the mapping bit for bit.
  EXPECT_EQ(again.x, pts[1].x);
  EXPECT_EQ(again.y, pts[1].y);
}

TEST(RectificationGridCC, CorrectionsActOnTheAutomaticSizeOnly) {
  auto grid = FramedGrid(Calibration(0, 0, 0, 0.05));
  grid->SetScaleCorrections(0.5, 1.0);
  ASSERT_EQ(grid->Prepare(), 0u);
  uint32_t w = 0, h = 0;
  grid->GetDestinationImageDims(&w, &h);
  // A correction multiplies the pixel count of its own axis: 1000 * 0.5 gives about 500 across,
  // while 800 * 1.0 leaves the height alone.
  EXPECT_NEAR(w, 500.0, 1.0);
  EXPECT_NEAR(h, 800.0, 1.0);
  // On a prepared grid new corrections wait for the next Prepare.
  const T_POINT2D p{999, 799};
  T_POINT2D before, q;
  EXPECT_EQ(grid->CalcSrc2Dst(&p, &before), 0u);
  EXPECT_NEAR(before.x, w, 1.0);
  // This setter leaves the grid prepared, unlike a change of the source size or of the
  // coefficients, so mapping still answers 0 and gives the old positions.
  grid->SetScaleCorrections(2.0, 2.0);
  EXPECT_EQ(grid->CalcSrc2Dst(&p, &q), 0u);
  EXPECT_EQ(q.x, before.x);
  EXPECT_EQ(q.y, before.y);
}

TEST(RectificationGridCC, OneAutomaticDimensionIsASize) {
  auto grid = FramedGrid(Calibration(0, 0, 0, 0.05));
  grid->SetDestinationImageDims(kGridAutomaticSize, 800);
  ASSERT_EQ(grid->Prepare(), 0u);
  uint32_t w = 0;
  grid->GetDestinationImageDims(&w, nullptr);
  // Prepare succeeds and the constant reads back unchanged, so a caller who wants an automatic
  // size must ask for it on both axes.
  EXPECT_EQ(w, kGridAutomaticSize);
}

TEST(RectificationGridCC, MappingsInvertEachOtherAndMatchTheHomography) {
  auto grid = FramedGrid(Calibration(0.2, -0.15, 0.1, 0.05));
  ASSERT_EQ(grid->Prepare(), 0u);
  double h[9];
  // The nine numbers are the matrix row by row, taking destination pixels to source pixels. The
  // third row gives the divisor w, without which the tilted view would come out wrong.
  ASSERT_EQ(grid->GetDst2SrcHomography(h), 0u);
  for (const T_POINT2D p : {T_POINT2D{0, 0}, T_POINT2D{123.5, 456.25}, T_POINT2D{999, 799}}) {
    T_POINT2D d, back;
    ASSERT_EQ(grid->CalcSrc2Dst(&p, &d), 0u);
    ASSERT_EQ(grid->CalcDst2Src(&d, &back), 0u);
    // The round trip alone would pass if both directions shared the same error; the homography
    // below gives a second route back to the source point.
    EXPECT_NEAR(back.x, p.x, 1e-7);
    EXPECT_NEAR(back.y, p.y, 1e-7);
    const double w = h[6] * d.x + h[7] * d.y + h[8];
    EXPECT_NEAR((h[0] * d.x + h[1] * d.y + h[2]) / w, p.x, 1e-7);
    EXPECT_NEAR((h[3] * d.x + h[4] * d.y + h[5]) / w, p.y, 1e-7);
  }
}

// Destination pixel positions of the source corners, their box.
struct TCornerBox {
  T_POINT2D lo, hi;
};
// Needs a prepared grid. The check inside is an EXPECT because gtest's ASSERT macros return
// without a value and so cannot stand in a function that returns one.
TCornerBox MappedCorners(IVelumoRectificationGridCCImp* grid) {
  uint32_t sw = 0, sh = 0;
  grid->GetSourceImageDims(&sw, &sh);
  // Subtracting 1.0 turns the unsigned size into a double and gives the position of the last
  // pixel, 999 for a width of 1000.
  T_POINT2D pts[4] = {{0, 0}, {sw - 1.0, 0}, {sw - 1.0, sh - 1.0}, {0, sh - 1.0}};
  EXPECT_EQ(grid->CalcSrc2DstEx(4, pts, pts), 0u);
  TCornerBox box{pts[0], pts[0]};
  for (const auto& p : pts) {
    box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y)};
    box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y)};
  }
  return box;
}

// The camera fixes the plane up to one scale: whatever the tilt, a
// destination pixel is as wide as it is high on the plane, the image holds
// the whole photograph, touching two opposite edges, and has about as many
// pixels as the photograph. Corrections still shape the pixel per axis, and
// a size given from outside keeps the pixels square.
TEST(RectificationGridCC, PixelsAreSquareOnThePlane) {
  struct Case {
    const char* name;
    // The angles are radians: -0.432 is about 25 degrees and -0.155 about 9.
    double omega, phi, kappa, focal;
  };
  const Case cases[] = {
      {"facing the plane", 0, 0, 0, 0.25},
      {"turned 25 degrees, tilted 9", -0.155, -0.432, 0.0, 0.25},
      {"looking up from the right, rolled", 0.3, 0.35, 0.1, 0.2},
      {"steeply from below", 0.6, 0.05, 0.0, 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = FramedGrid(Calibration(c.omega, c.phi, c.kappa, c.focal));
    ASSERT_EQ(grid->Prepare(), 0u);
    const T_POINT2D size = grid->PixelSize();
    EXPECT_NEAR(size.y / size.x, 1.0, 1e-12);
    uint32_t w = 0, h = 0;
    grid->GetDestinationImageDims(&w, &h);
    // The tilt may change the shape but not the amount of data: 800000 pixels, give or take one
    // percent.
    EXPECT_NEAR(double(w) * h / (1000.0 * 800.0), 1.0, 0.01);
    const TCornerBox box = MappedCorners(grid.get());
    EXPECT_NEAR(box.lo.x, 0.0, 1e-6);
    EXPECT_NEAR(box.lo.y, 0.0, 1e-6);
    EXPECT_LE(box.hi.x, w + 1e-6);
    EXPECT_LE(box.hi.y, h + 1e-6);
    // The smaller gap is zero because one axis decides the scale. The other axis has to be rounded
    // up to whole pixels, which leaves a gap of less than one.
    EXPECT_NEAR(std::min(w - box.hi.x, h - box.hi.y), 0.0, 1e-6);
    EXPECT_LT(std::max(w - box.hi.x, h - box.hi.y), 1.0);

    // A factor of 0.5 across: half as many pixels across, each twice as wide.
    grid->SetScaleCorrections(0.5, 1.0);
    // The automatic size has to be requested again, since the previous Prepare put real numbers in
    // its place and the correction would find no size left to choose.
    grid->SetDestinationImageDims(kGridAutomaticSize, kGridAutomaticSize);
    ASSERT_EQ(grid->Prepare(), 0u);
    EXPECT_NEAR(grid->PixelSize().x / grid->PixelSize().y, 2.0, 1e-12);
    uint32_t halfW = 0, sameH = 0;
    grid->GetDestinationImageDims(&halfW, &sameH);
    EXPECT_NEAR(halfW, w / 2.0, 1.0);
    EXPECT_NEAR(sameH, h, 1.0);

    // A size given: the photograph fitted into it, pixels still square.
    grid->SetScaleCorrections(1.0, 1.0);
    grid->SetDestinationImageDims(400, 400);
    ASSERT_EQ(grid->Prepare(), 0u);
    EXPECT_NEAR(grid->PixelSize().y / grid->PixelSize().x, 1.0, 1e-12);
    const TCornerBox fitted = MappedCorners(grid.get());
    EXPECT_LE(fitted.hi.x, 400 + 1e-6);
    EXPECT_LE(fitted.hi.y, 400 + 1e-6);
    // The tighter axis fills the size. Facing the plane, the 999 steps across become 400 and the
    // 799 steps down become about 320.
    EXPECT_NEAR(std::max(fitted.hi.x, fitted.hi.y), 400.0, 1e-6);
  }
}

// Declared ahead because the next test needs it before its definition further down.
PolyGrid FramedPolyGrid(const RM_RectifyEqCoeffs& coeffs);

// The pixel loops' row maps give what the grids give point by point.
TEST(RectificationGridCC, RowMapsFollowTheGrids) {
  auto grid = FramedGrid(Calibration(0.1, 0.2, -0.3, 0.05));
  ASSERT_EQ(grid->Prepare(), 0u);
  CHomographyMapper homography;
  // The matrix is written straight into the mapper, so the mapper works on its own without the
  // grid, whereas CGridMapper holds a pointer and needs the grid alive.
  ASSERT_EQ(grid->GetDst2SrcHomography(homography.h), 0u);
  auto poly = FramedPolyGrid(IdentityCoeffs());
  ASSERT_EQ(poly->Prepare(), 0u);
  const CPolynomialMapper polynomial(poly->Coeffs(), poly->PlaneOrigin(), poly->PixelSize());
  double hx[8], hy[8], gx[8], gy[8], px[8], py[8], qx[8], qy[8];
  homography(17, 300, 8, hx, hy);
  CGridMapper{grid.get()}(17, 300, 8, gx, gy);
  polynomial(17, 300, 8, px, py);
  CGridMapper{poly.get()}(17, 300, 8, qx, qy);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(hx[i], gx[i], 1e-8);
    EXPECT_NEAR(hy[i], gy[i], 1e-8);
    EXPECT_NEAR(px[i], qx[i], 1e-9);
    EXPECT_NEAR(py[i], qy[i], 1e-9);
  }
  // An unprepared grid gives positions outside every image.
  grid->SetSourceImageDims(10, 10);
  CGridMapper{grid.get()}(0, 0, 1, gx, gy);
  EXPECT_TRUE(std::isnan(gx[0]));
}

TEST(RectificationGridCC, ExFormsStopAtCountAndMapInPlace) {
  auto grid = FramedGrid(Calibration(0, 0, 0.3, 0.05));
  ASSERT_EQ(grid->Prepare(), 0u);
  T_POINT2D pts[3] = {{1, 2}, {3, 4}, {5, 6}};
  EXPECT_EQ(grid->CalcSrc2DstEx(0, pts, pts), 0u);
  EXPECT_EQ(pts[0].x, 1.0);
  // The originals are copied first, because the call in place overwrites them and the single-point
  // results need the same input.
  T_POINT2D copy[3] = {pts[0], pts[1], pts[2]}, single[3];
  for (int i = 0; i < 3; ++i) grid->CalcSrc2Dst(&copy[i], &single[i]);
  ASSERT_EQ(grid->CalcSrc2DstEx(3, pts, pts), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pts[i].x, single[i].x);
  // A null array is refused once there are points to map.
  EXPECT_EQ(grid->CalcSrc2DstEx(3, nullptr, pts), 10u);
}

TEST(RectificationGridCC, NullPointersAndShortRecordsAnswer10) {
  auto grid = CCGrid::Adopt(new IVelumoRectificationGridCCImp());
  uint32_t w;
  EXPECT_EQ(grid->GetSourceImageDims(nullptr, nullptr), 10u);
  // Either output may be left out; the call is refused when both are null.
  EXPECT_EQ(grid->GetSourceImageDims(&w, nullptr), 0u);
  EXPECT_EQ(grid->SetSourceImageCenter(nullptr), 10u);
  auto cc = Calibration(0, 0, 0, 0.05);
  // The record states its own size, and both the setter and the getter check it, so it must be
  // filled in even for a record that is only to be read into.
  cc.Size = 111;
  EXPECT_EQ(grid->SetCameraCalibration(&cc), 10u);
  EXPECT_EQ(grid->GetCameraCalibration(&cc), 10u);
}

TEST(RectificationGridCC, ClearKeepsCorrectionsAndDropsTheCalibration) {
  auto grid = FramedGrid(Calibration(0, 0, 0, 0.05));
  grid->SetScaleCorrections(0.5, 0.25);
  ASSERT_EQ(grid->Prepare(), 0u);
  ASSERT_EQ(grid->Clear(), 0u);
  double cx = 0, cy = 0;
  grid->GetScaleCorrections(&cx, &cy);
  EXPECT_EQ(cx, 0.5);
  EXPECT_EQ(cy, 0.25);
  TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  grid->GetCameraCalibration(&cc);
  // The braces make a temporary copy, so EXPECT_EQ binds its reference parameters to that and not
  // to the record's member.
  EXPECT_EQ(uint32_t{cc.MtxValid}, 0u);
  EXPECT_EQ(double{cc.FocalDist}, 0.05);  // the rest of the record stays
  // Starts at 1 so that the 0 below can only have been written by the grid.
  uint32_t w = 1;
  grid->GetSourceImageDims(&w, nullptr);
  EXPECT_EQ(w, 0u);
}

// A plane box that is empty, non-finite or too large for an image answers 2
// instead of dividing by zero or truncating an unbounded size.
TEST(RectificationGridCC, DegeneratePlanesAnswer2) {
  struct Case {
    const char* name;
    TVelumoMathCameraCalibration cc;
    double corrX;
  };
  auto zeroFocal = Calibration(0, 0, 0, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"zero focal distance gives a non-finite box", zeroFocal, 1.0},
      {"the vanishing line crosses the photograph", Calibration(1.5, 0, 0, 0.05), 1.0},
      {"a tiny correction asks for a huge image", Calibration(0, 0, 0, 0.05), 1e-9},
      {"a NaN correction", Calibration(0, 0, 0, 0.05), nan},
      {"a negative correction", Calibration(0, 0, 0, 0.05), -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = FramedGrid(c.cc);
    grid->SetScaleCorrections(c.corrX, 1.0);
    EXPECT_EQ(grid->Prepare(), 2u);
    EXPECT_FALSE(grid->IsPrepared());
  }
  // Explicit dimensions with a source of one pixel: no box at all.
  auto grid = FramedGrid(Calibration(0, 0, 0, 0.05));
  grid->SetSourceImageDims(1, 1);
  grid->SetDestinationImageDims(10, 10);
  EXPECT_EQ(grid->Prepare(), 2u);
}

// Sets no image centres, unlike FramedGrid; Prepare succeeds for this grid without them.
PolyGrid FramedPolyGrid(const RM_RectifyEqCoeffs& coeffs) {
  auto grid = PolyGrid::Adopt(new IVelumoRectificationGrid2Imp());
  grid->SetTransformCoeffs(&coeffs);
  grid->SetSourceImageDims(800, 600);
  grid->SetSourceImageDPI(72, 72);
  grid->SetDestinationImageDims(kGridAutomaticSize, kGridAutomaticSize);
  grid->SetDestinationImageDPI(72, 72);
  return grid;
}

TEST(RectificationGrid2, IdentityEquationsKeepTheSourceSize) {
  auto grid = FramedPolyGrid(IdentityCoeffs());
  ASSERT_EQ(grid->Prepare(), 0u);
  uint32_t w = 0, h = 0;
  grid->GetDestinationImageDims(&w, &h);
  EXPECT_GE(w, 799u);
  EXPECT_LE(w, 800u);
  EXPECT_GE(h, 599u);
  EXPECT_LE(h, 600u);
  const T_POINT2D p{799, 599};
  T_POINT2D q;
  ASSERT_EQ(grid->CalcSrc2Dst(&p, &q), 0u);
  // Both axes reach the full size here, whereas the camera grid's single scale may leave the
  // shorter one a fraction short.
  EXPECT_NEAR(q.x, w, 1e-9);
  EXPECT_NEAR(q.y, h, 1e-9);
  T_POINT2D pts[10];
  for (int i = 0; i < 10; ++i) pts[i] = {i * 10.0, i * 5.0};
  ASSERT_EQ(grid->CalcDst2SrcEx(10, pts, pts), 0u);
  // The last point is (90, 45). With w at 800, x becomes 90 * 799 / 800 = 89.8875.
  EXPECT_NEAR(pts[9].x, 90.0 * 799.0 / w, 1e-9);
}

TEST(RectificationGrid2, NewCoefficientsUnprepare) {
  auto grid = FramedPolyGrid(IdentityCoeffs());
  ASSERT_EQ(grid->Prepare(), 0u);
  const auto c = IdentityCoeffs();
  // The values are the same as before, yet the grid still drops its prepared state: the call
  // counts, not a difference in content.
  grid->SetTransformCoeffs(&c);
  const T_POINT2D p{1, 1};
  T_POINT2D q;
  EXPECT_EQ(grid->CalcDst2Src(&p, &q), 2u);
}

TEST(RectificationGrid2, InvalidOrUnusableCoefficientsAnswer2) {
  // Each pair is (valid, order) and breaks one condition: a cleared flag with a usable order, then
  // an order too low and one too high with the flag set.
  for (const auto& [valid, order] : {std::pair{0u, 1u}, {1u, 0u}, {1u, 4u}}) {
    auto c = IdentityCoeffs();
    c.Valid = valid;
    c.Order = order;
    auto grid = FramedPolyGrid(c);
    EXPECT_EQ(grid->Prepare(), 2u) << valid << " " << order;
  }
}

}  // namespace
