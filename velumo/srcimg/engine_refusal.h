#pragma once
// What the user is told when the engine refuses a rectification or a
// lens-distortion correction: the cause in the words of the survey, where
// the engine's answer tells it, else the engine's code.
#include <QString>

namespace velumo {

enum class TRectifyRefusal {
  kOther,     // only the code is told
  kOffPlane,  // the orientation does not frame the photograph on the plane
  kMeasures,  // the known measures give no usable scale
  kTooLarge,  // no memory for the result
};

enum class TUndistortRefusal {
  kOther,
  kStraightMarker,  // a marker with two of its points together
  kFewMarkers,      // the markers do not determine the distortion
  kFoldsBack,       // the correction would turn back before the corners
  kTooLarge,
  kTooFar,     // the correction would move the photograph more than a lens does
  kMarkerOff,  // the fitted lens leaves a marker bowed
};

// The causes an answer alone tells.
TRectifyRefusal RectifyRefusalOf(unsigned code);
TUndistortRefusal UndistortRefusalOf(unsigned code);

QString RectifyRefusalText(TRectifyRefusal why, unsigned code);
QString UndistortRefusalText(TUndistortRefusal why, unsigned code);
// A refusal of one marker, named as the user knows it (its code and
// points): straight, folding back, too far or left bowed by `pixels`.
QString UndistortMarkerRefusalText(TUndistortRefusal why, const QString& marker, double pixels);
// The markers are straight within a click: nothing to correct.
QString UndistortNotNeededText(double bow);
// The correction delivered can leave straight lines bowed by `kept` of the
// `shown` pixels the photograph bows them by: told, with the way to a
// fuller one.
QString UndistortWeakText(double kept, double shown);
// The markers leave the correction unsure, a straight edge possibly bowed
// by `pixels`, about (x, y) (drawing points of a width x height
// photograph): the part of the photograph to mark more.
QString UndistortUnsupportedText(double width, double height, double x, double y, double pixels);
// The markers fix no term of the lens: they run through the middle.
QString UndistortNoTermText();

}  // namespace velumo
