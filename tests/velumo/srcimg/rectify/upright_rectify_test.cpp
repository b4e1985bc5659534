// The rectify command on a façade with a red mark at its top-left corner,
// photographed from several sides and tilts, each with several sets of two
// vertical and two horizontal plumb lines drawn as a user would draw them:
// whichever set, the result shows the façade upright and unmirrored, and
// what the rectification carries over (control points, trapezium) follows.
#include <QDir>
#include <QImage>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "rectify_fixture.h"
#include "velumolib/rectification/rectifier_test_support.h"

namespace velumo::testing {
namespace {

using Kartex::T_POINT2D;

constexpr double kPi = std::numbers::pi;
constexpr std::uint8_t kNotUsed = 1;

struct TCamera {
  const char* name;
  double focalDist, omega, phi, kappa;
};

// Photographs of 868 x 600 pixels at 96 dpi, as the sample's: a 23 cm wide
// picture plane, so a focal distance of 0.5 m is a normal lens.
const TCamera kCameras[] = {
    {"from the left, looking up", 0.3, 0.25, -0.6, 0.05},
    {"from the right, looking up", 0.3, 0.25, 0.6, -0.05},
    {"from below, steeply", 0.25, 0.6, 0.1, 0.0},
    {"from above, rolled", 0.4, -0.3, -0.2, 0.12},
    // At a glancing angle, beyond the search's first ranges.
    {"as the sample: from the left, looking up", 0.518, -0.2559, -1.1727, -0.2417},
    {"from the left, looking up, level", 0.3, -0.2559, -1.0, 0.0},
    {"from the right, looking up", 0.3, -0.2559, 1.0, 0.0},
    {"from the right, looking up, rolled", 0.518, -0.2559, 1.25, 0.2417},
    {"from the left, looking down", 0.4, 0.3, -1.1, -0.1},
};

// A plumb line as a user draws it on the photograph, in fractions of its
// width and height from the top left.
struct TPhotoLine {
  T_POINT2D a, b;
  bool vertical;
};

struct TLineSet {
  const char* name;
  std::vector<TPhotoLine> lines;
};

const TLineSet kLineSets[] = {
    // The sample's first walk: the building's left corner and a pillar,
    // then the two lower floor bands, close together.
    {"as in the sample",
     {{{0.178, 0.228}, {0.175, 0.594}, true},
      {{0.589, 0.691}, {0.590, 0.878}, true},
      {{0.322, 0.723}, {0.587, 0.686}, false},
      {{0.293, 0.691}, {0.558, 0.640}, false}}},
    {"as in the sample, every line drawn the other way",
     {{{0.175, 0.594}, {0.178, 0.228}, true},
      {{0.590, 0.878}, {0.589, 0.691}, true},
      {{0.587, 0.686}, {0.322, 0.723}, false},
      {{0.558, 0.640}, {0.293, 0.691}, false}}},
    {"far apart",
     {{{0.15, 0.2}, {0.15, 0.8}, true},
      {{0.85, 0.8}, {0.85, 0.2}, true},
      {{0.2, 0.15}, {0.8, 0.15}, false},
      {{0.8, 0.85}, {0.2, 0.85}, false}}},
    {"round the middle",
     {{{0.4, 0.35}, {0.4, 0.65}, true},
      {{0.6, 0.35}, {0.6, 0.65}, true},
      {{0.35, 0.4}, {0.65, 0.4}, false},
      {{0.35, 0.6}, {0.65, 0.6}, false}}},
};

class UprightRectifyTest : public RectifyIntoWindowTest {};

TEST_F(UprightRectifyTest, EverySetOfPlumbLinesGivesTheFacadeUprightAndUnmirrored) {
  int picture = 0;
  for (const TCamera& cam : kCameras) {
    // A long façade that fills the photograph, windows in a grid.
    VelumoTest::TSceneParams params;
    params.width = 868;
    params.height = 600;
    params.supersampling = 1;
    params.windowMarks = true;
    params.camera.dpi = 96;
    params.camera.focalDist = cam.focalDist;
    params.camera.omega = cam.omega;
    params.camera.phi = cam.phi;
    params.camera.kappa = cam.kappa;
    params.distance = 20.0 * cam.focalDist / 0.3;
    params.facadeWidth = 60.0;
    params.facadeHeight = 30.0;
    params.windowColumns = 16;
    params.windowRows = 6;
    params.windowWidth = 2.0;
    params.windowHeight = 2.5;
    for (const TLineSet& set : kLineSets) {
      SCOPED_TRACE(std::string(cam.name) + " / " + set.name);
      TSceneProject s(params);
      const VelumoTest::CSyntheticScene& scene = s.scene;
      // Each line straightened on the façade through its middle, then every
      // click half a pixel off.
      double jitter = 0.5;
      for (const TPhotoLine& l : set.lines) {
        auto [a, b] = StraightOnFacade(scene, l.a, l.b, l.vertical);
        a.x += jitter;
        b.y -= jitter;
        jitter = -jitter;
        s.AddPlumbLine(s.Model(a), s.Model(b), l.vertical ? 0.0 : kPi / 2);
      }
      // Two points of the photograph one above the other, carried over.
      s.AddControlPoint(s.Model({0.5 * params.width, 0.3 * params.height}), 0, 0, kNotUsed);
      s.AddControlPoint(s.Model({0.5 * params.width, 0.7 * params.height}), 0, 0, kNotUsed);

      TRectifyResult result;
      RectifyUpright(s, QStringLiteral("upright_%1.png").arg(picture++), &result);
      if (HasFatalFailure()) return;

      // Carried points are drawing points (y up): the higher one stays
      // higher. The trapezium keeps the photograph's corners in their
      // places: its top-left corner above and left of its bottom-right one.
      VelumoLib::testing::RectRef rect = VelumoLib::testing::Rect(s.image.get(), result.cmpId);
      ASSERT_TRUE(rect);
      VelumoLib::VelumoRctfdGCPoint p[2]{};
      for (std::uint32_t i = 0; i < 2; ++i) {
        p[i].Size = sizeof p[i];
        ASSERT_EQ(rect->GetGCPoint(i, &p[i]), 0u);
      }
      // Packed records: copied out before the comparison binds references.
      const double higherY = p[0].ImagePt.y;
      const double lowerY = p[1].ImagePt.y;
      EXPECT_GT(higherY, lowerY);
      T_POINT2D trapezium[4];
      ASSERT_EQ(rect->GetTrapezium(trapezium), 0u);
      EXPECT_LT(trapezium[0].x, trapezium[2].x);
      EXPECT_LT(trapezium[0].y, trapezium[2].y);
    }
  }
}

}  // namespace
}  // namespace velumo::testing
