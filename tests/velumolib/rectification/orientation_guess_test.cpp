#include "velumolib/rectification/orientation_guess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "orientation_fixture.h"

namespace {

using Kartex::T_POINT2D;
using VelumoTest::CSearchSegments;

using VelumoTest::TiltedScene;

// The camera that took the segments, whichever evidence: plumb lines (two
// directions) or every pair of control points (many).
TEST(OrientationGuesses, GiveTheCameraOfExactSegments) {
  const VelumoTest::CSyntheticScene scene(TiltedScene());
  const auto& cam = scene.Params().camera;
  for (bool points : {false, true}) {
    SCOPED_TRACE(points ? "control points" : "plumb lines");
    CSearchSegments search;
    if (points)
      VelumoTest::AddControlPointPairs(search, scene, scene.ControlPoints());
    else
      VelumoTest::AddPlumbLines(search, scene);
    const auto guesses = VelumoLib::VelumoOrientationGuesses(search.Parms());
    ASSERT_FALSE(guesses.empty());
    bool found = false;
    for (const auto& g : guesses)
      found = found || (std::abs(g.focalDist - cam.focalDist) < 1e-9 &&
                        std::abs(g.omega - cam.omega) < 1e-9 && std::abs(g.phi - cam.phi) < 1e-9 &&
                        std::abs(g.kappa - cam.kappa) < 1e-9);
    EXPECT_TRUE(found);
  }
}

// Vertical lines parallel on the photograph fix no finite focal distance:
// no guess.
TEST(OrientationGuesses, ParallelLinesOfOneDirectionGiveNone) {
  CSearchSegments search;
  search.Add({-0.01, -0.01}, {-0.01, 0.01}, 0.0);
  search.Add({0.012, -0.01}, {0.012, 0.01}, 0.0);
  search.Add({-0.01, -0.01}, {0.01, -0.012}, std::numbers::pi / 2);
  search.Add({-0.01, 0.011}, {0.01, 0.012}, std::numbers::pi / 2);
  EXPECT_TRUE(VelumoLib::VelumoOrientationGuesses(search.Parms()).empty());
}

}  // namespace
