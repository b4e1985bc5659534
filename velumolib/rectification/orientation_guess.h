#pragma once
// Cameras computed in closed form from the segments of an orientation
// search, as starts for its least-squares finish: they do not depend on
// where the search's grid falls.
//
// Each segment's line holds the vanishing point of its direction on the
// plane. With two directions, their vanishing points and the angle between
// the directions give the focal distance and the rotation; with three or
// more, the plane's two vanishing directions are solved for together (one
// linear system over all the segments) and the focal distance follows from
// their being square and of one length on the plane.
#include <vector>

#include "velumolib/rectification/orientation_search.h"

namespace VelumoLib {

struct TOrientationGuess {
  double focalDist, omega, phi, kappa;
};

// The cameras the segments call for, both ways round where the evidence
// cannot tell a mirror; none when they fix no finite focal distance (lines
// of one direction parallel on the photograph) or are too few. Reads the
// segments only.
std::vector<TOrientationGuess> VelumoOrientationGuesses(const TVelumoMathRectifCalcParms& parms);

}  // namespace VelumoLib
