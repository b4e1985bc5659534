#pragma once
// Camera orientation (omega, phi, kappa) and focal distance from segments
// whose direction on the object plane is known: plumb lines, or the
// segments joining pairs of control points.
//
// Photo coordinates are relative to the optical axis, in the unit of the
// focal distance (metres for the program). Azimuths are radians from +y
// towards +x in the rectified frame, whose y grows as the photo's does.
#include <cstddef>
#include <cstdint>

#include "platform/kartex/types.h"
#include "velumolib/rectification/camera_calibration.h"

namespace VelumoLib {

#pragma pack(push, 1)
// One segment, owned by the caller.
struct TVelumoMathCadente {
  uint32_t Size;  // 88; not tested
  Kartex::T_POINT2D PhotoStart;
  Kartex::T_POINT2D PhotoEnd;
  Kartex::T_POINT2D RctfStart;  // out: rectified by the last orientation evaluated
  Kartex::T_POINT2D RctfEnd;
  uint32_t Reserved;
  double RefAngle;  // azimuth on the object plane: 0 vertical, pi/2 horizontal
  double Weight;
};

// Search record. Its fields up to StepDivisor are the project's stored
// search parameters, byte for byte.
struct TVelumoMathRectifCalcParms {
  uint32_t Size;        // at least sizeof
  uint32_t Iterations;  // 0: derived from the steps and precisions
  double FocalMin;
  double FocalMax;
  double FocalSpan;  // carried along, not read
  double FocalStep;  // 0 together with FocalMin == FocalMax: a known focal distance
  double FocalPrec;
  double AnglePrec;
  double AngleStep;
  double OmegaRange;  // first iteration: omega in [-OmegaRange, OmegaRange]
  double FiRange;
  double KappaRange;
  double RangeFactor;  // least half range of a later iteration, in earlier steps
  double StepDivisor;  // each iteration's steps are the previous ones divided by this
  uint32_t CadentiCount;
  TVelumoMathCadente** Cadenti;
  TVelumoMathCameraCalibration CC;  // result; the caller sets its Size
};
#pragma pack(pop)

inline constexpr uint32_t kCadenteSize = 88;
inline constexpr uint32_t kSearchParmsStoredSize = 104;
inline constexpr uint32_t kRectifCalcParmsSize = sizeof(TVelumoMathRectifCalcParms);

static_assert(sizeof(TVelumoMathCadente) == kCadenteSize);
static_assert(offsetof(TVelumoMathCadente, RctfEnd) == 52);
static_assert(offsetof(TVelumoMathCadente, RefAngle) == 72);
static_assert(offsetof(TVelumoMathRectifCalcParms, FocalMin) == 8);
static_assert(offsetof(TVelumoMathRectifCalcParms, StepDivisor) == 96);
static_assert(offsetof(TVelumoMathRectifCalcParms, CadentiCount) == kSearchParmsStoredSize);
static_assert(offsetof(TVelumoMathRectifCalcParms, CC) ==
              kSearchParmsStoredSize + 4 + sizeof(void*));

// Most grid points one iteration of the grid search may evaluate.
inline constexpr double kMaxGridEvaluations = 1e7;
// Points of a first grid whose steps asked for more than the cap, walked at
// coarser steps, and most points a later iteration's windows widen to: some
// three times the first grid of the project's default parameters.
inline constexpr double kCoarseGridEvaluations = 1e5;

// Weighted mean squared angular deviation of the rectified segments from
// their reference azimuths (undirected), under cc; writes RctfStart and
// RctfEnd of every segment. 10 for a short record or calibration, fewer
// than 4 segments, a null array, segment or err; 2 when the sum is not
// finite (a segment end on the plane's vanishing line); err is then not
// written.
unsigned VelumoCalcCadentiErrorSum(TVelumoMathRectifCalcParms& parms,
                                   const TVelumoMathCameraCalibration& cc, double* err);

// Grid search over focal distance, phi, omega and kappa, refined iteration
// by iteration around the best point, at most 5000 iterations; angular
// windows beyond a half turn are searched over a half turn. Least squares
// then run from the grid's answer and from the cameras the segments give
// in closed form (VelumoOrientationGuesses), the lowest error within the
// focal range winning; one beyond the range is taken only when it halves
// the error (the range cut off the camera). Orientations no camera in front
// of the plane could have are passed over by every phase: segment ends on
// both sides of the plane's vanishing line, the plane seen edge on (no ray
// to a segment end meeting it at 20 degrees or more) or a focal distance
// beyond a thousand times the segments' span. When the lowest error lies on
// the edge of the possible cameras (the plane seen nearly edge on, or the
// longest focal distance), the segments do not fix the camera: the answer
// is then the camera drawn towards the usual one (the focal distance in the
// middle of the range, the plane seen square) that meets them about as well,
// within the focal range; so too when that camera, far from the lowest
// error, meets them within a tenth of a degree of it (lines that fix the
// camera only loosely). A first grid of more than
// kMaxGridEvaluations points is walked at coarser steps, within
// kCoarseGridEvaluations; a later one widens its windows by the last move
// only as far as it stays within kCoarseGridEvaluations. 0 with CC
// and its matrix filled; 2 when it did not converge within the iterations
// (CC holds the best values, MtxValid 0) or no possible camera fits; 10 for
// a bad record or bad search parameters (steps and precisions must be
// positive and finite, the step divisor above 1, no later iteration over
// kMaxGridEvaluations points even at its least windows); or the code of a
// failing evaluation.
unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms);

// Asked now and then by a search, from any of its threads, and by every
// phase of it: true stops the search.
using VelumoSearchStopProbe = bool (*)(void* user);

// The same search, stopped when the probe says so: it then answers 1 and
// CC holds no orientation.
unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms,
                                        VelumoSearchStopProbe stop, void* user);

// The same search, telling whether its answer is the usual camera drawn
// from segments that do not fix one, or fix one only loosely (written when
// the answer is 0), a click taken as a 3000th of the segments' span.
unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms,
                                        VelumoSearchStopProbe stop, void* user, bool* drawnToUsual);

// Relative spread of the ratio of height to width beyond which a survey
// does not take it as a measure: the segments leave it open.
inline constexpr double kOpenProportionSpread = 0.005;
// Spread of the angle between the plane's axes, radians, beyond which a
// survey does not take the result as square: 0.05 degrees.
inline constexpr double kOpenAxesSpread = 0.05 * 3.14159265358979323846 / 180.0;
// Relative spread (one standard deviation) beyond which the ratio the
// segments' own camera gives is no better than a guess: the usual camera
// is taken in its place where it meets them as well.
inline constexpr double kGuessedProportionSpread = 0.05;
// Standard deviations a spread spans: the ratio lies within its spread but
// for the risk of a normal deviate beyond them (about 1 in 80).
inline constexpr double kSpreadDeviations = 2.5;

// What a search tells beside its answer (written when it answers 0).
struct TVelumoSearchVerdict {
  // In: how far a click may be off, photo units in each coordinate; 0 (or
  // not positive): a 3000th of the segments' span.
  double click = 0.0;
  // In: how far each segment's ends may be off (two values a segment, its
  // start's and its end's, photo units, as their clicks were placed); null,
  // or a value not positive: `click`.
  const double* endPrecision = nullptr;
  // The answer is the usual camera: the segments fix none, or one whose
  // ratio of height to width a usual camera meeting them within a click
  // does not share.
  bool drawnToUsual = false;
  // The segments, with the focal distance when it is held, leave the ratio
  // of height to width open: its spread is beyond kOpenProportionSpread,
  // whichever camera was taken.
  bool proportionOpen = false;
  // The same for the angle between the axes, beyond kOpenAxesSpread.
  bool axesOpen = false;
  // How far the clicks move the answer's ratio (relative) and the angle
  // between its axes (radians), kSpreadDeviations standard deviations
  // (VelumoShapeSpread), widened where the segments disagree beyond their
  // clicks by what they show; +inf where the segments leave it open
  // whatever the clicks.
  double proportionSpread = 0.0;
  double axesSpread = 0.0;
  // The segments disagree with each other beyond their clicks, under the
  // camera they call for (VelumoLinesAgreement), and the index of the one
  // without which the others agree (-1: none alone).
  bool linesDisagree = false;
  int32_t disagreeingLine = -1;
};

// The same search, with its verdict. Lines whose least-squares camera
// leaves the ratio open are answered the usual camera (held at the usual
// focal distance, the lines met as well as that allows) where it meets them
// within a click of their own camera, else their own camera; a camera the
// lines fix within kGuessedProportionSpread is kept as it is.
unsigned VelumoCalcOmFiKaFromCadentiOld(TVelumoMathRectifCalcParms& parms,
                                        VelumoSearchStopProbe stop, void* user,
                                        TVelumoSearchVerdict* verdict);

// Damped Gauss-Newton on (focal distance, omega, phi, kappa) for the same
// error, from the focal distance 0.05 with level and tilted starts, the
// lowest minimum winning; the search parameters are not read. Its normal
// equations are solved by the library's matrices. 0 with CC filled; 2 when the normal equations are
// singular or it does not converge; 10 for a bad record.
unsigned VelumoCalcOmFiKaFromCadentiNew(TVelumoMathRectifCalcParms& parms);

}  // namespace VelumoLib
