#pragma once
// The searches score undirected segments, so an orientation and its twins
// turned half a turn about an axis of the rectified plane can fit plumb
// lines alike: the rectified picture of a twin is the photograph mirrored,
// upside down, or both. This step picks the twin that shows the photograph
// the way it was taken.
#include <cstdint>

#include "velumolib/rectification/orientation_search.h"

namespace VelumoLib {

// Column signs of the camera matrix for the four twins: identity, half turns
// about the plane's x, y and z axes. A twin maps a rectified point (x, y)
// of the orientation to (sx x, sy y) with sx = x sign * z sign and
// sy = y sign * z sign.
inline constexpr int kOrientationTwinSigns[4][3] = {
    {1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};

// The twin `twin` (0 to 3) of cc: matrix columns scaled by their signs,
// angles read back from it and the matrix rebuilt from the angles. 2 when cc
// holds no valid matrix, 10 for a short record or a twin out of range.
unsigned VelumoOrientationTwin(const TVelumoMathCameraCalibration& cc, uint32_t twin,
                               TVelumoMathCameraCalibration& out);

// Among parms.CC and its twins that fit the record's segments with the same
// error sum (and have the same focal distance), takes the one that does not
// mirror the photograph and turns its right and its down least, judged at
// the middle of the segments; CC's angles and matrix are rewritten, and the
// segments' rectified ends are those of the answer. 0; 10 for a bad record
// or fewer than four segments; 2 when CC holds no valid matrix or its error
// sum cannot be computed.
unsigned VelumoKeepPhotoOrientation(TVelumoMathRectifCalcParms& parms);

}  // namespace VelumoLib
