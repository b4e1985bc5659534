#pragma once
// How well the segments of an orientation search fix the ratio of height to
// width of the rectified plane: the ratio a camera gives is measured at the
// middle of the segments, between a short step along the plane's x and one
// along its y, and compared between cameras or spread by clicks a given
// distance off.
#include "velumolib/rectification/orientation_search.h"

namespace VelumoLib {

// How far clicks move the shape of the plane cc rectifies, one standard
// deviation each: the relative spread of its ratio of height to width and
// the spread of the angle between its axes, radians.
struct TShapeSpread {
  double ratio = 0.0;
  double axes = 0.0;
};

// The shape's spread under cc that clicks off by their precision (photo
// units, in each coordinate, each segment end on its own) give the camera
// the segments call for: the least-squares camera moves with the clicks,
// the shape with it. `endPrecision` holds two values a segment, its start's
// and its end's; null, or a value not positive, takes `click`. With a
// fixed focal distance only the angles move. A segment of weight 0 counts
// for nothing. +inf where the segments leave it open (no camera, or a
// family of cameras that meet them alike and rectify them in other
// shapes); 0 for a bad record, fewer than 4 segments or no precision.
TShapeSpread VelumoShapeSpread(const TVelumoMathRectifCalcParms& parms,
                               const TVelumoMathCameraCalibration& cc, const double* endPrecision,
                               double click, bool fixedFocal);

// Whether the segments disagree with each other beyond what their clicks
// explain: the sum of their deviations squared under cc (the camera they
// call for) over the scatter the clicks give them, a chi-square of as
// many degrees of freedom as segments beyond the camera's unknowns they
// see, judged at kRisk.
struct TLinesAgreement {
  double chiSquare = 0.0;
  uint32_t dof = 0;
  bool disagree = false;
  // What the segments show beyond their clicks: the shape's spread is
  // that many times wider (1 where they agree).
  double widening = 1.0;
  // The one segment without which the others agree (index; -1 when none
  // alone, or too few segments to tell).
  int32_t alone = -1;
};

// The agreement of the segments under cc, their ends' precisions as
// VelumoShapeSpread takes them; a segment of weight 0 counts for nothing.
// Nothing to judge (dof 0) for a bad record or where the segments are no
// more than the camera's unknowns.
TLinesAgreement VelumoLinesAgreement(const TVelumoMathRectifCalcParms& parms,
                                     const TVelumoMathCameraCalibration& cc,
                                     const double* endPrecision, double click, bool fixedFocal);

// The ratio's spread alone, every end off by `click`.
double VelumoProportionSpread(const TVelumoMathRectifCalcParms& parms,
                              const TVelumoMathCameraCalibration& cc, double click,
                              bool fixedFocal);

// The log of the ratio of height to width under `other` over that under
// cc, both measured between the same photo points (a step along x and one
// along y of cc's plane from the middle of the segments); 0 without
// segments, +inf when a point falls on a vanishing line.
double VelumoProportionShift(const TVelumoMathRectifCalcParms& parms,
                             const TVelumoMathCameraCalibration& cc,
                             const TVelumoMathCameraCalibration& other);

// How far, in photo units, the segments' ends must move at least for cc to
// meet every segment exactly, root mean square over the segments weighted
// by their weights (a segment of weight 0 counts for nothing); +inf when a
// segment end falls on the vanishing line.
double VelumoSegmentMisfit(const TVelumoMathRectifCalcParms& parms,
                           const TVelumoMathCameraCalibration& cc);

}  // namespace VelumoLib
