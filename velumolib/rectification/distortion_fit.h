#pragma once
// Barrel and pincushion distortion coefficients from distortion markers:
// curves the photograph shows for edges that are straight in reality.
//
// Model, with radii in pixels from the distortion centre: distorted radius
// = R1Coeff r + R3Coeff r^3 + R5Coeff r^5 + R7Coeff r^7 of the undistorted
// radius r. Straight lines cannot show a uniform scale: R1Coeff comes out
// near 1, as a first fit holds the marker ends in place; later fits, against
// the ends undistorted by the one before, straighten the markers fully.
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
  uint32_t Size;             // sizeof, exactly
  double ImageWidth;         // pixels; with ImageHeight, how far the
  double ImageHeight;        // correction must rise (0: the markers' reach)
  Kartex::T_POINT2D Center;  // the distortion centre assumed, pixels
  uint32_t MarkerCount;
  TVelumoBPDistMarker** Markers;
  uint32_t Flags;  // bit 0: estimate a shift of the centre as well
  TVelumoBPDistCoeffs Coeffs;
};
#pragma pack(pop)

inline constexpr uint32_t kBPDistMarkerSize = 52;
inline constexpr uint32_t kBPDistCoeffsSize = 56;
inline constexpr uint32_t kBPDistCalcParmsSize = sizeof(TVelumoBPDistMathCalcParms);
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

// 10 unless Size is sizeof (Coeffs.Size then unwritten); otherwise sets
// Coeffs.Size and answers the fit that bit 0 of Flags chooses.
unsigned VelumoCalcBPDistCoeffs(TVelumoBPDistMathCalcParms& parms);

inline constexpr unsigned kBPDistNoData = 2;
inline constexpr unsigned kBPDistNotRising = 3;

// The fits answer 0 with Coeffs filled, 10 for a null marker array or entry
// (nothing written), and 2 with the neutral result (0, 0, 0, 1), shift
// (0, 0) for: no marker, a marker that is straight or whose ends coincide
// (the markers after it are not looked at), too few samples or a singular
// system (reported through the library's report channel), or a value that
// is not finite on the way.
//
// A fit is kept only when the correction it gives rises from the centre:
// the polynomial's slope stays positive out to the farthest corner of the
// ImageWidth x ImageHeight image (without a size, to the farthest marker
// point). The refits end where they wander off instead of settling; the
// answer is the last fit, first or refit, that rises so, and when none does
// it is 3 with the neutral result.

// The three points of a marker as end, end, middle: of three points along a
// curve the two farthest apart are its ends. Ends keep their given order;
// points given that way come back as they were.
std::array<Kartex::T_POINT2D, 3> OrderedBPDistPoints(Kartex::T_POINT2D a, Kartex::T_POINT2D b,
                                                     Kartex::T_POINT2D c);

// Whether the fits can use the marker, about the distortion centre given:
// its three points are not on one line and its ends are apart.
bool BPDistMarkerUsable(const TVelumoBPDistMarker& marker, Kartex::T_POINT2D centre);

// Centre fixed: the 4 x 4 normal equations of the coefficients.
unsigned VelumoCalcBPDistCoeffsNoCenterFix(TVelumoBPDistMathCalcParms& parms);
// A shift of the centre as well, 6 x 6: every sample's distorted point is
// the shift plus its radial direction times the polynomial.
unsigned VelumoCalcBPDistCoeffsCenterFix(TVelumoBPDistMathCalcParms& parms);

}  // namespace VelumoLib
