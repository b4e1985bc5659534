// The scene generator is ground truth for the rectification tests: its
// mappings must invert each other and its photograph must show the
// windows where the mappings put them.
#include "synthetic_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VelumoTest::CSyntheticScene;
using VelumoTest::T_POINT2D;
using VelumoTest::TSceneParams;

TSceneParams TiltedDistorted() {
  TSceneParams p;
  p.camera.omega = 0.12;
  p.camera.phi = -0.1;
  p.camera.kappa = 0.04;
  p.camera.opticalAxis = {330.0, 230.0};
  p.distortion.r3 = -2e-7;
  return p;
}

TEST(SyntheticScene, MappingsInvertEachOther) {
  const CSyntheticScene scene(TiltedDistorted());
  for (const auto& cp : scene.ControlPoints()) {
    const T_POINT2D back = scene.IdealPixelToFacade(scene.DistortedToIdeal(cp.pixel));
    EXPECT_NEAR(back.x, cp.facade.x, 1e-9);
    EXPECT_NEAR(back.y, cp.facade.y, 1e-9);
    EXPECT_TRUE(cp.pixel.x > 0 && cp.pixel.x < 640 && cp.pixel.y > 0 && cp.pixel.y < 480);
  }
}

TEST(SyntheticScene, DistortionBendsStraightEdges) {
  const CSyntheticScene scene(TiltedDistorted());
  for (const auto& m : scene.DistortionMarkers()) {
    // Distance of the middle from the chord: barrel distortion bows edges.
    const double dx = m.secondEnd.x - m.firstEnd.x, dy = m.secondEnd.y - m.firstEnd.y;
    const double off =
        std::abs(dx * (m.midPoint.y - m.firstEnd.y) - dy * (m.midPoint.x - m.firstEnd.x)) /
        std::hypot(dx, dy);
    EXPECT_GT(off, 0.5);
  }
}

TEST(SyntheticScene, PhotographShowsWindowsWhereProjected) {
  TSceneParams p;  // no tilt, no distortion: windows are upright rectangles
  // n x n samples place an edge within 1 / (2 n) of a pixel.
  p.supersampling = 6;
  const CSyntheticScene scene(p);
  auto photo = scene.RenderPhoto();
  for (const auto& w : scene.Windows()) {
    const T_POINT2D tl = scene.FacadeToPixel(w.corners[0]);
    const T_POINT2D br = scene.FacadeToPixel(w.corners[2]);
    const auto m = VelumoTest::MeasureDarkRect(
        photo.get(), static_cast<int>(tl.x) - 3, static_cast<int>(tl.y) - 3,
        static_cast<int>(br.x) + 3, static_cast<int>(br.y) + 3, 180.0, 50.0);
    EXPECT_NEAR(m.centre.x, (tl.x + br.x) * 0.5, 0.1);
    EXPECT_NEAR(m.centre.y, (tl.y + br.y) * 0.5, 0.1);
    EXPECT_NEAR(m.width, br.x - tl.x, 0.2);
    EXPECT_NEAR(m.height, br.y - tl.y, 0.2);
  }
}

TEST(SyntheticScene, PlumbLinesAreVerticalOrHorizontalOnTheFacade) {
  const CSyntheticScene scene(TiltedDistorted());
  const auto lines = scene.PlumbLines();
  ASSERT_EQ(lines.size(), 12u * 4 + 4);
  for (const auto& l : lines) {
    if (l.refAngle == 0.0)
      EXPECT_EQ(l.facadeStart.x, l.facadeEnd.x);
    else
      EXPECT_EQ(l.facadeStart.y, l.facadeEnd.y);
    const T_POINT2D f = scene.IdealPixelToFacade(l.idealEnd);
    EXPECT_NEAR(f.x, l.facadeEnd.x, 1e-9);
    EXPECT_NEAR(f.y, l.facadeEnd.y, 1e-9);
  }
}

}  // namespace
