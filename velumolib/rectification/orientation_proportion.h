#pragma once
// How well the segments of an orientation search fix the ratio of height to
// width of the rectified plane: the ratio a camera gives is measured at the
// middle of the segments, between a short step along the plane's x and one
// along its y, and compared between cameras or spread by clicks a given
// distance off.
#include "velumolib/rectification/orientation_search.h"

namespace VelumoLib {

// The relative spread (one standard deviation) of the ratio of height to
// width under cc that clicks off by `click` (photo units, in each
// coordinate, each segment end on its own) give the camera the segments
// call for: the least-squares camera moves with the clicks, the ratio with
// it. With a fixed focal distance only the angles move. +inf when the
// segments leave the ratio open (no camera, or a family of cameras that
// meet them alike and rectify them in other proportions); 0 for a bad
// record, fewer than 4 segments or no click.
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
// meet every segment exactly, root mean square over the segments; +inf
// when a segment end falls on the vanishing line.
double VelumoSegmentMisfit(const TVelumoMathRectifCalcParms& parms,
                           const TVelumoMathCameraCalibration& cc);

}  // namespace VelumoLib
