#pragma once
// Barrel and pincushion distortion coefficients from distortion markers:
// curves the photograph shows for edges that are straight in reality.
//
// Model, with radii in pixels from the distortion centre: distorted radius
// = R1Coeff r + R3Coeff r^3 + R5Coeff r^5 + R7Coeff r^7 of the undistorted
// radius r. Straight lines cannot show a uniform scale: R1Coeff comes out
// near 1, as a first fit holds the marker ends in place; later fits, against
// the ends undistorted by the one before, straighten the markers fully.
// The bow of a marker is the distance of its middle point from the chord of
// its ends.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/kartex/types.h"

namespace VelumoLib {

#pragma pack(push, 1)
// One marker, owned by the caller: the ends of a curve that is a straight
// edge in reality and a point of the curve between them. The fits take the
// three points in any order (see OrderedBPDistPoints).
struct TVelumoBPDistMarker {
  uint32_t Size;  // 52; not tested
  Kartex::T_POINT2D FirstEnd;
  Kartex::T_POINT2D SecondEnd;
  Kartex::T_POINT2D MidPoint;
};

struct TVelumoBPDistCoeffs {
  uint32_t Size;  // 56, written before the fit
  uint32_t Reserved;
  double R3Coeff;
  double R5Coeff;
  double R7Coeff;
  double R1Coeff;                 // 1 without distortion
  Kartex::T_POINT2D CenterShift;  // of the distortion centre from Center
};

struct TVelumoBPDistMathCalcParms {
  uint32_t Size;             // sizeof, or one of the older sizes below
  double ImageWidth;         // pixels; with ImageHeight, how far the
  double ImageHeight;        // correction must rise (0: the markers' reach)
  Kartex::T_POINT2D Center;  // the distortion centre assumed, pixels
  uint32_t MarkerCount;
  TVelumoBPDistMarker** Markers;
  uint32_t Flags;  // bit 0: move the centre where the markers show it off
  TVelumoBPDistCoeffs Coeffs;
  // The precision the markers' points were placed with: a standard
  // deviation of each coordinate, in pixels (see ClickPrecisionAtZoom); 0,
  // or a value no point can have (see KnownClickPrecision): not known.
  // Records of kBPDistCalcParmsSizeWithoutPrecision bytes end before it.
  double ClickPrecision;
  // Each marker's own precision, three a marker (FirstEnd, SecondEnd,
  // MidPoint), as ClickPrecision; null: ClickPrecision for every point.
  const double* PointPrecisions;
};
#pragma pack(pop)

inline constexpr uint32_t kBPDistMarkerSize = 52;
inline constexpr uint32_t kBPDistCoeffsSize = 56;
inline constexpr uint32_t kBPDistCalcParmsSize = sizeof(TVelumoBPDistMathCalcParms);
inline constexpr uint32_t kBPDistCalcParmsSizeWithoutPrecision =
    offsetof(TVelumoBPDistMathCalcParms, ClickPrecision);
// Records of this size end before PointPrecisions.
inline constexpr uint32_t kBPDistCalcParmsSizeWithoutPointPrecisions =
    offsetof(TVelumoBPDistMathCalcParms, PointPrecisions);
inline constexpr uint32_t kBPDistFlagEstimateCenter = 0x1;

static_assert(sizeof(TVelumoBPDistMarker) == kBPDistMarkerSize);
static_assert(offsetof(TVelumoBPDistMarker, MidPoint) == 36);
static_assert(sizeof(TVelumoBPDistCoeffs) == kBPDistCoeffsSize);
static_assert(offsetof(TVelumoBPDistCoeffs, R3Coeff) == 8);
static_assert(offsetof(TVelumoBPDistCoeffs, R1Coeff) == 32);
static_assert(offsetof(TVelumoBPDistCoeffs, CenterShift) == 40);
static_assert(offsetof(TVelumoBPDistMathCalcParms, Center) == 20);
static_assert(offsetof(TVelumoBPDistMathCalcParms, MarkerCount) == 36);
static_assert(offsetof(TVelumoBPDistMathCalcParms, Markers) == 40);
static_assert(kBPDistCalcParmsSizeWithoutPrecision == 108);
static_assert(kBPDistCalcParmsSizeWithoutPointPrecisions == 116);

inline constexpr unsigned kBPDistNoData = 2;
inline constexpr unsigned kBPDistNotRising = 3;
inline constexpr unsigned kBPDistStraight = 4;
inline constexpr unsigned kBPDistTooFar = 5;
inline constexpr unsigned kBPDistMarkerOff = 6;
inline constexpr unsigned kBPDistUnsupported = 7;
inline constexpr uint32_t kBPDistNoMarker = 0xFFFFFFFFu;

// What the fit made of the markers, in pixels.
struct TBPDistVerdict {
  uint32_t terms = 0;                 // of r^3, r^5, r^7 taken, in that order
  uint32_t marker = kBPDistNoMarker;  // index of the marker at fault
  double bow = 0.0;                   // the largest bow (at fault: that marker's)
  double left = 0.0;                  // the largest bow the lens leaves
  double move = 0.0;                  // the largest move of an image point
  // Unsupported: the middle of the line across the photograph that the
  // correction could bend most beyond its bow in the photograph, away from
  // the markers first (then `left` is the bow it could keep there and
  // `bow` the least the photograph shows).
  Kartex::T_POINT2D at{0.0, 0.0};
  // Unsupported: the markers fix no term of the lens (they run through its
  // middle, where it bends no line); `at` the line it bends most.
  bool noTerm = false;
  // Delivered: the largest bow of a straight line across the photograph,
  // and the largest the correction leaves one, both by the lens the
  // markers show (a correction of fewer terms, or damped, leaves part of
  // it).
  double shown = 0.0;
  double kept = 0.0;
};

// 10 unless Size is sizeof, kBPDistCalcParmsSizeWithoutPointPrecisions or
// kBPDistCalcParmsSizeWithoutPrecision (Coeffs.Size then unwritten); otherwise sets
// Coeffs.Size and answers the fit that bit 0 of Flags chooses, filling the
// verdict when one is given.
unsigned VelumoCalcBPDistCoeffs(TVelumoBPDistMathCalcParms& parms);
unsigned VelumoCalcBPDistCoeffs(TVelumoBPDistMathCalcParms& parms, TBPDistVerdict* verdict);

// The fits answer 0 with Coeffs filled, 10 for a null marker array or entry
// (nothing written), and otherwise the neutral result (0, 0, 0, 1), shift
// (0, 0) with:
// - 2 for no marker, a marker with two of its points together (the verdict
//   names it; three points on one line are an edge the lens left straight
//   there, and take part), too few samples or a singular system (reported
//   through the library's report channel; the trial fits the search makes
//   for itself report nothing), or a value that is not finite (no marker
//   named when it is the centre or the image size);
// - 3 when the correction the markers ask for turns back before the
//   farthest corner of the ImageWidth x ImageHeight image (without a size,
//   the farthest marker point), 5 when it moves a point of the image by
//   more than a quarter of that reach or scales the middle beyond 0.8 to
//   1.25;
// - 4 when no correction is needed: no line of the photograph, corners
//   included, could be bowed beyond the tolerance (a pixel) under the lens
//   the markers admit;
// - 6 when one marker alone disagrees with the others beyond what its
//   clicks explain, at the risk shared among the markers (the verdict
//   names it); halves joined into a marker at fault while each follows the
//   others are edges meeting at an angle, fitted as given;
// - 7 when the markers cannot tell: they fix no term of the lens (all run
//   through its middle), or every correction at hand could bend a line of
//   the photograph beyond its bow by more than the tolerance, or leaves the
//   lines no straighter, or the markers lie about the centre on one side
//   only while a line elsewhere could be bowed beyond the tolerance; the
//   verdict gives where (see TBPDistVerdict::at) and the bow a straight
//   line there could be left with, beyond the tolerance.
//
// One risk (5 %), the clicks' precision and one tolerance (a pixel) make
// the rule. The markers' scatter is never taken below what clicks of that
// precision give; without the precision (ClickPrecision 0) the markers'
// own scatter stands for it, at its upper bound at the risk (a chi-square
// bound on its few degrees of freedom), never below a pixel, a marker that
// alone lies beyond it left out. The polynomial (r^3, r^5 from three
// markers, r^7 from six) and, with bit 0 of Flags, a centre moved off the
// one given are taken where the drop they bring in the sum of the markers'
// squared bows passes a chi-square (or, where the markers scatter wider
// than their clicks beyond chance, an F) test at the risk. The lens's
// covariance is carried to straight lines across the whole photograph,
// corners included, each within a band that misses at the risk among the
// sets chance alone shows a lens for (the risk squared); a term or a moved
// centre the markers do not show at the risk is not weighed (nor does one
// explain a marker away). Of the corrections at hand (whole or damped in sixteenths, of the
// terms shown or fewer, about the centre moved or not) the one that could
// leave the lines least bowed is delivered, among those that could bend no
// line beyond its bow by more than the tolerance, when it leaves them less
// bowed than no correction.
// Each count of terms is fitted in rounds against the arcs through the
// markers' points, which end where they wander off instead of settling
// (the last round that rises is taken), then refined on the bows of the
// points themselves, R1 held.

// The three points of a marker as end, end, middle: of three points along a
// curve the two farthest apart are its ends. Ends keep their given order;
// points given that way come back as they were.
std::array<Kartex::T_POINT2D, 3> OrderedBPDistPoints(Kartex::T_POINT2D a, Kartex::T_POINT2D b,
                                                     Kartex::T_POINT2D c);

// Whether the fits can use the marker, about the distortion centre given:
// its three points are finite and apart (three points on one line are an
// edge the lens left straight there).
bool BPDistMarkerUsable(const TVelumoBPDistMarker& marker, Kartex::T_POINT2D centre);

// Each reads the record as its Size gives it, as VelumoCalcBPDistCoeffs
// does (10 for another size), but leaves Coeffs.Size as it is.
// Centre fixed: the 4 x 4 normal equations of the coefficients.
unsigned VelumoCalcBPDistCoeffsNoCenterFix(TVelumoBPDistMathCalcParms& parms,
                                           TBPDistVerdict* verdict = nullptr);
// The centre moved as well where the markers show it off the one given.
unsigned VelumoCalcBPDistCoeffsCenterFix(TVelumoBPDistMathCalcParms& parms,
                                         TBPDistVerdict* verdict = nullptr);

}  // namespace VelumoLib
