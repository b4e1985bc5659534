#include "velumo/srcimg/source_orientation.h"

#include <cmath>
#include <numbers>

#include "rectify_fixture.h"

namespace velumo::testing {
namespace {

using VelumoLib::TVelumoMathCameraCalibration;

constexpr double kHalfPi = std::numbers::pi / 2;

class SourceOrientationTest : public RectifyTest {
 protected:
  TOrientationSource Source(TSceneProject& s) const {
    return {s.project.get(), s.image.get(), s.raster.get()};
  }
  static TVelumoMathCameraCalibration EmptyCalibration() {
    TVelumoMathCameraCalibration cc{};
    cc.Size = sizeof cc;
    return cc;
  }
  void ExpectCamera(const TVelumoMathCameraCalibration& cc, const VelumoTest::TSceneCamera& cam) {
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(cc.MtxValid, 1u);
    EXPECT_NEAR(+cc.Omega, cam.omega, 1e-4);
    EXPECT_NEAR(+cc.Fi, cam.phi, 1e-4);
    EXPECT_NEAR(+cc.Kappa, cam.kappa, 1e-4);
    EXPECT_NEAR(+cc.FocalDist, cam.focalDist, 1e-4);
  }
};

// The plumb lines the user would draw on the tilted façade give back the
// camera that took it.
TEST_F(SourceOrientationTest, PlumbLinesOfTheFacadeGiveBackTheCamera) {
  TSceneProject s(TiltedScene());
  s.AddScenePlumbLines();
  TRectificationSetup setup;
  alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
  ComputeRctfParms(Source(s), setup, cc);
  ExpectCamera(cc, s.scene.Params().camera);
}

// Control points whose object Y grows up the façade give the same camera.
TEST_F(SourceOrientationTest, ControlPointPairsOfTheFacadeGiveBackTheCamera) {
  TSceneProject s(TiltedScene());
  const auto points = s.scene.ControlPoints();
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                        points.size() - 4, points.size() - 3, points.size() - 2, points.size() - 1})
    s.AddControlPoint(s.Model(points[i].pixel), points[i].facade.x, points[i].facade.y);
  TRectificationSetup setup;
  setup.method = 1;
  alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
  ComputeRctfParms(Source(s), setup, cc);
  ExpectCamera(cc, s.scene.Params().camera);
}

// A focal distance known from the image information is held: the search
// runs with a zero focal step and ends on it.
TEST_F(SourceOrientationTest, AKnownFocalDistanceIsKeptBySearch) {
  TSceneProject s(TiltedScene());
  s.AddScenePlumbLines();
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  ASSERT_EQ(s.image->GetImageInfo(&info), 0u);
  info.FocalDistance = s.scene.Params().camera.focalDist;
  ASSERT_EQ(s.image->SetImageInfo(&info), 0u);
  TRectificationSetup setup;
  setup.focalOption = 2;
  alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
  ComputeRctfParms(Source(s), setup, cc);
  ExpectCamera(cc, s.scene.Params().camera);
  EXPECT_EQ(+cc.FocalDist, s.scene.Params().camera.focalDist);
}

struct TLine {
  double angle;
  std::uint8_t flags;
};

struct TPlumbCase {
  const char* name;
  std::vector<TLine> lines;
  bool runs;
  QString detail;                    // last line of the refusal
  std::vector<double> passedAngles;  // lines handed to the search
};

TEST_F(SourceOrientationTest, PlumbLinesAreClassifiedAndCountedAsTheMethodNeeds) {
  const QString tooFew = GetMsg(msg::m6124);
  const TPlumbCase cases[] = {
      {"two and two",
       {{0, 0}, {0, 0}, {kHalfPi, 0}, {kHalfPi, 0}},
       true,
       {},
       {0, 0, kHalfPi, kHalfPi}},
      {"three vertical, one horizontal",
       {{0, 0}, {0, 0}, {0, 0}, {kHalfPi, 0}},
       false,
       GetMsg(msg::m6121),
       {}},
      {"one vertical, three horizontal",
       {{0, 0}, {kHalfPi, 0}, {kHalfPi, 0}, {kHalfPi, 0}},
       false,
       GetMsg(msg::m6120),
       {}},
      {"two vertical alone", {{0, 0}, {0, 0}}, false, tooFew, {}},
      {"tolerance of the axes",
       {{0.00009, 0}, {0, 0}, {kHalfPi, 0}, {kHalfPi, 0}, {0.0002, 0}},
       true,
       {},
       {0.00009, 0, kHalfPi, kHalfPi, 0.0002}},
      {"no angle: usable, never passed",
       {{0, 1}, {0, 0}, {0, 0}, {kHalfPi, 0}, {kHalfPi, 0}, {1.0, 1}},
       true,
       {},
       {0, 0, kHalfPi, kHalfPi}},
      {"neither angle nor length: not usable",
       {{0, 3}, {0, 3}, {0, 0}, {kHalfPi, 0}},
       false,
       tooFew,
       {}},
      {"oblique lines do not make up for a missing vertical",
       {{0, 0}, {kHalfPi, 0}, {kHalfPi, 0}, {0.5, 0}},
       false,
       QString(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    TSceneProject s(TiltedScene());
    for (const auto& l : c.lines) s.AddPlumbLine({10, 20}, {30, 400}, l.angle, 0.0, l.flags);
    TOrientationSearch search;
    EXPECT_EQ(search.Prepare(Source(s), TRectificationSetup{}), c.runs);
    if (c.runs) {
      EXPECT_TRUE(boxes.isEmpty());
      std::vector<double> passed;
      for (const auto& line : search.Lines()) passed.push_back(line.RefAngle);
      EXPECT_EQ(passed, c.passedAngles);
    } else {
      ASSERT_EQ(boxes.size(), 1);
      const QStringList lines = boxes[0].split(QLatin1Char('\n'));
      EXPECT_EQ(lines[0], FormatMsg(msg::m6125, Text(QStringLiteral("facade.png"))));
      EXPECT_EQ(lines[2], GetMsg(msg::m6126));
      EXPECT_EQ(lines.back(), c.detail);
    }
  }
}

TEST_F(SourceOrientationTest, ControlPointsFormPairsOfUsablePointsOnly) {
  struct TCase {
    const char* name;
    std::vector<std::uint8_t> flags;
    bool runs;
    std::size_t pairs;
  };
  const TCase cases[] = {
      {"four", {0, 0, 0, 0}, true, 6},
      {"unused and unplaced form no pair", {0, 1, 0, 4, 0, 0, 2}, true, 10},
      {"three usable", {0, 0, 0, 1, 4}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    TSceneProject s(TiltedScene());
    double x = 0;
    for (std::uint8_t f : c.flags) {
      s.AddControlPoint({100 + x * 30, 200 + x * 5}, x, x * x, f);
      x += 1;
    }
    TRectificationSetup setup;
    setup.method = 1;
    TOrientationSearch search;
    EXPECT_EQ(search.Prepare(Source(s), setup), c.runs);
    EXPECT_EQ(search.Lines().size(), c.pairs);
    if (!c.runs) {
      ASSERT_EQ(boxes.size(), 1);
      EXPECT_TRUE(boxes[0].startsWith(FormatMsg(msg::m6133, Text(QStringLiteral("facade.png")))));
    }
  }
}

// Pairs grow as the square of the points: the search takes a bounded number.
TEST_F(SourceOrientationTest, ManyControlPointsGiveABoundedNumberOfPairs) {
  TSceneProject s(TiltedScene());
  for (int i = 0; i < 300; ++i) s.AddControlPoint({i * 2.0, i * 1.5}, i, i % 7);
  TRectificationSetup setup;
  setup.method = 1;
  TOrientationSearch search;
  ASSERT_TRUE(search.Prepare(Source(s), setup));
  EXPECT_EQ(search.Lines().size(), kMaxSearchControlPoints * (kMaxSearchControlPoints - 1) / 2);
}

TEST_F(SourceOrientationTest, PhotoPointsAreMetresFromTheAxisAtTheRastersResolution) {
  TSceneProject s(TiltedScene());
  const Kartex::T_POINT2D axis{100.0, 50.0};
  s.image->SetOpticalAxis(&axis);
  for (int i = 0; i < 2; ++i) s.AddPlumbLine({0, 0}, {0, 10}, 0, 0, 0);
  for (int i = 0; i < 2; ++i) s.AddPlumbLine({0, 0}, {10, 0}, kHalfPi, 0, 0);
  for (std::uint32_t dpi : {254u, 0u}) {
    SCOPED_TRACE(dpi);
    s.raster->SetResolutionX(dpi);
    s.raster->SetResolutionY(dpi);
    TOrientationSearch search;
    ASSERT_TRUE(search.Prepare(Source(s), TRectificationSetup{}));
    // A raster without a resolution is a 36 mm wide frame: 640 pixels
    // give 452 dpi.
    const double k = 0.0254 / (dpi ? dpi : std::round(640 * 0.0254 / 0.036));
    EXPECT_DOUBLE_EQ(search.Lines()[0].PhotoStart.x, -100.0 * k);
    // Model y grows up, the engine's photo plane down the rows.
    EXPECT_DOUBLE_EQ(search.Lines()[0].PhotoEnd.y, 40.0 * k);
  }
}

TEST_F(SourceOrientationTest, TheFocalDistanceOfTheImageInformationIsHeldFixed) {
  TSceneProject s(TiltedScene());
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  ASSERT_EQ(s.image->GetImageInfo(&info), 0u);
  const TOrientationSource source = Source(s);
  VelumoLib::VelumoRctfISearchParms defaults{};
  defaults.Size = sizeof defaults;
  s.project->GetRctfISearchParms(&defaults);
  struct TCase {
    double stored;
    std::uint32_t option;
    double min, max, step;
  };
  const TCase cases[] = {
      {0.05, 2, 0.05, 0.05, 0.0},
      {0.0, 2, defaults.FocalMin, defaults.FocalMax, defaults.FocalStep},
      {0.05, 0, defaults.FocalMin, defaults.FocalMax, defaults.FocalStep},
      // The file does not exist: no EXIF data, the project's range.
      {0.05, 1, defaults.FocalMin, defaults.FocalMax, defaults.FocalStep},
  };
  for (const auto& c : cases) {
    info.FocalDistance = c.stored;
    ASSERT_EQ(s.image->SetImageInfo(&info), 0u);
    alignas(8) VelumoLib::TVelumoMathRectifCalcParms p{};
    PrepareRctfCalcParms(source, c.option, p);
    EXPECT_EQ(p.FocalMin, c.min);
    EXPECT_EQ(p.FocalMax, c.max);
    EXPECT_EQ(p.FocalStep, c.step);
    EXPECT_EQ(p.AngleStep, defaults.AngleStep);
    EXPECT_EQ(p.CC.Size, sizeof p.CC);
  }
}

TEST_F(SourceOrientationTest, EnteredParametersNeedNoEvidence) {
  TSceneProject s(TiltedScene());
  for (std::uint32_t method : {2u, 3u}) {
    TRectificationSetup setup;
    setup.method = method;
    setup.omega = 0.1;
    setup.phi = 0.2;
    setup.kappa = -0.1;
    setup.focalDist = 0.05;
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    ComputeRctfParms(Source(s), setup, cc);
    EXPECT_EQ(cc.MtxValid, 1u);
    EXPECT_EQ(cc.Fi, 0.2);
    EXPECT_EQ(cc.FocalDist, 0.05);
  }
  EXPECT_TRUE(boxes.isEmpty());
}

}  // namespace
}  // namespace velumo::testing
