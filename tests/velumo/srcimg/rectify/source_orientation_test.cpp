#include "velumo/srcimg/source_orientation.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "exif_photo.h"
#include "rectify_fixture.h"
#include "velumo/project/source_image_import.h"
#include "velumolib/rectification/photo_focal.h"
#include "velumolib/rectification/photo_resolution.h"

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
// A spread just beyond a limit never reads as the limit: a question of a
// ratio open "only within 0.5 per cent, beyond the half per cent" reads
// 0.6; a figure that is exact stays as it is.
TEST(SpreadShown, ARoundedSpreadIsNeverBelowTheSpread) {
  const struct {
    double value;
    int decimals;
    double shown;
  } rows[] = {{0.5012, 1, 0.6}, {0.5, 1, 0.5},  {1.2, 1, 1.2}, {0.0501, 2, 0.06},
              {0.05, 2, 0.05},  {3.04, 1, 3.1}, {0.0, 1, 0.0}};
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(RoundedUp(r.value, r.decimals), r.shown) << r.value;
    EXPECT_GE(RoundedUp(r.value, r.decimals), r.value - 1e-12) << r.value;
  }
}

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

// A 6000 x 4000 photograph, as cameras write them, of a 24 x 10 m façade
// filling three quarters of its width, at the resolution the file names (0:
// none), taken with a lens of the given 35 mm equivalent.
VelumoTest::TSceneParams CameraFile(std::uint32_t dpi, double equivalentMm) {
  VelumoTest::TSceneParams p;
  p.width = 6000;
  p.height = 4000;
  p.camera.dpi = VelumoLib::VelumoPhotoResolution(p.width, p.height, dpi, dpi).x;
  const double frame = p.width * 0.0254 / p.camera.dpi;
  p.camera.focalDist = equivalentMm / 36.0 * frame;
  p.camera.omega = 0.12;
  p.camera.phi = -0.22;
  p.camera.kappa = 0.03;
  p.facadeWidth = 24.0;
  p.facadeHeight = 10.0;
  p.windowColumns = 6;
  p.windowRows = 3;
  p.distance = equivalentMm / 36.0 * p.facadeWidth * 1.3;
  return p;
}

// Eight control points: the outer corners of the first and last windows.
void AddEightControlPoints(TSceneProject& s) {
  const auto all = s.scene.ControlPoints();
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                        all.size() - 4, all.size() - 3, all.size() - 2, all.size() - 1})
    s.AddControlPoint(s.Model(all[i].pixel), all[i].facade.x, all[i].facade.y);
}

// Root mean square of how far `to` lies from `from` placed on it by the
// similarity that fits them best.
double SimilarityMisfit(const std::vector<std::complex<double>>& from,
                        const std::vector<std::complex<double>>& to) {
  std::complex<double> cf, ct;
  for (std::size_t i = 0; i < from.size(); ++i) cf += from[i], ct += to[i];
  cf /= double(from.size());
  ct /= double(to.size());
  std::complex<double> num;
  double den = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    num += std::conj(from[i] - cf) * (to[i] - ct);
    den += std::norm(from[i] - cf);
  }
  const std::complex<double> a = num / den;
  double sum = 0;
  for (std::size_t i = 0; i < from.size(); ++i) sum += std::norm(to[i] - ct - a * (from[i] - cf));
  return std::sqrt(sum / double(from.size()));
}

// Root mean square, in façade metres, of what perspective the orientation
// leaves: every window corner rectified by it, fitted to the façade by a
// similarity.
double PerspectiveLeft(const TSceneProject& s, const TVelumoMathCameraCalibration& cc) {
  double dpiX = 0, dpiY = 0;
  RasterResolution(s.raster.get(), &dpiX, &dpiY);
  const Kartex::T_POINT2D axis = s.scene.OpticalAxis();
  std::vector<std::complex<double>> from, to;
  for (const auto& p : s.scene.ControlPoints()) {
    const Kartex::T_POINT2D photo{(p.pixel.x - axis.x) * 0.0254 / dpiX,
                                  (p.pixel.y - axis.y) * 0.0254 / dpiY};
    Kartex::T_POINT2D r{};
    VelumoLib::VelumoPhoto2Rectified(photo, r, cc);
    from.emplace_back(r.x, r.y);
    to.emplace_back(p.facade.x, -p.facade.y);  // the plane's y grows down
  }
  return SimilarityMisfit(from, to);
}

// Whatever resolution the file names, every lens a camera has is within
// the search: the orientation leaves no perspective a surveyor would see,
// by plumb lines and by control points alike.
TEST_F(SourceOrientationTest, CameraFilesAtAnyResolutionRectifyToTheMillimetre) {
  struct TCase {
    std::uint32_t dpi;
    double equivalentMm;
    std::uint32_t method;
  };
  const TCase cases[] = {
      {72, 28, 0}, {72, 50, 0}, {72, 85, 0}, {72, 28, 1},  {72, 35, 1}, {72, 50, 1},
      {96, 28, 0}, {96, 50, 0}, {96, 85, 1}, {300, 50, 0}, {0, 50, 0},  {0, 35, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.dpi << " dpi, " << c.equivalentMm << " mm, method " << c.method);
    boxes.clear();
    TSceneProject s(CameraFile(c.dpi, c.equivalentMm), false);
    // The resolution the file names.
    s.raster->SetResolutionX(c.dpi);
    s.raster->SetResolutionY(c.dpi);
    if (c.method == 0)
      s.AddScenePlumbLines();
    else
      AddEightControlPoints(s);
    TRectificationSetup setup;
    setup.method = c.method;
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    ComputeRctfParms(Source(s), setup, cc);
    ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    // The focal distance in the file's units.
    EXPECT_NEAR(+cc.FocalDist, s.scene.Params().camera.focalDist,
                1e-4 * s.scene.Params().camera.focalDist);
    EXPECT_LT(PerspectiveLeft(s, cc), 0.002);
  }
}

// A focal range the user narrowed short of the lens widens until it holds
// the camera; one that no widening brings to it gives no orientation, and
// the user is told why. A photograph square to the façade, whose lines fix
// no focal distance, keeps the end of the range it settled on.
TEST_F(SourceOrientationTest, AnOrientationAtTheEndOfTheFocalRangeIsNeverTakenSilently) {
  struct TCase {
    const char* name;
    double focalMin, focalMax, focalStep;  // metres for a 36 mm frame
    double equivalentMm;
    bool square;
    bool found;
  } cases[] = {
      {"range below the lens", 0.001, 0.02, 0.001, 50, false, true},
      {"range above the lens", 0.3, 1.5, 0.1, 50, false, true},
      {"range far below the lens", 0.001, 0.0012, 0.00001, 85, false, true},
      {"square to the façade", 0.001, 1.5, 0.1, 50, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    VelumoTest::TSceneParams params = CameraFile(72, c.equivalentMm);
    if (c.square) params.camera.omega = params.camera.phi = 0.0;
    TSceneProject s(params, false);
    s.AddScenePlumbLines();
    VelumoLib::VelumoRctfISearchParms sp{};
    sp.Size = sizeof sp;
    s.project->GetRctfISearchParms(&sp);
    sp.FocalMin = c.focalMin;
    sp.FocalMax = c.focalMax;
    sp.FocalSpan = c.focalMax - c.focalMin;
    sp.FocalStep = c.focalStep;
    ASSERT_EQ(s.project->SetRctfISearchParms(&sp), 0u);
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    ComputeRctfParms(Source(s), TRectificationSetup{}, cc);
    if (c.found) {
      ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
      EXPECT_TRUE(boxes.isEmpty());
      EXPECT_LT(PerspectiveLeft(s, cc), 0.002);
      if (!c.square)
        EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-4 * params.camera.focalDist);
      else  // any focal distance serves: the one in the range stays
        EXPECT_LE(+cc.FocalDist, 1.5 * FrameScale(s.raster.get()));
    } else {
      EXPECT_EQ(cc.MtxValid, 0u);
      ASSERT_EQ(boxes.size(), 1);
      const QStringList lines = boxes[0].split(QLatin1Char('\n'));
      EXPECT_EQ(lines[0], FormatMsg(msg::m6127, Text(QStringLiteral("facade.png"))));
      EXPECT_TRUE(lines[2].startsWith(FormatMsg(msg::m5740, 0.0).section(QLatin1Char('('), 0, 0)));
      EXPECT_EQ(lines.back(), GetMsg(msg::m5741));
    }
  }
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
  // The project's range is in 35 mm equivalents: the 800 pixel diagonal at
  // 450 dpi is 45.2 mm, a 36 x 24 mm frame's 43.3 mm.
  EXPECT_NEAR(FrameScale(s.raster.get()), 800 * 0.0254 / 450 / 0.0432666153, 1e-9);
  const double k = FrameScale(s.raster.get());
  const double min = defaults.FocalMin * k, max = defaults.FocalMax * k,
               step = defaults.FocalStep * k;
  const TCase cases[] = {
      {0.05, 2, 0.05, 0.05, 0.0},
      {0.0, 2, min, max, step},
      {0.05, 0, min, max, step},
      // The file does not exist: no EXIF data, the project's range.
      {0.05, 1, min, max, step},
  };
  for (const auto& c : cases) {
    info.FocalDistance = c.stored;
    ASSERT_EQ(s.image->SetImageInfo(&info), 0u);
    alignas(8) VelumoLib::TVelumoMathRectifCalcParms p{};
    PrepareRctfCalcParms(source, c.option, p);
    EXPECT_DOUBLE_EQ(p.FocalMin, c.min);
    EXPECT_DOUBLE_EQ(p.FocalMax, c.max);
    EXPECT_DOUBLE_EQ(p.FocalStep, c.step);
    EXPECT_EQ(p.AngleStep, defaults.AngleStep);
    EXPECT_EQ(p.CC.Size, sizeof p.CC);
  }
}

// The EXIF option gives this photograph's focal distance in the unit of its
// photo coordinates: from the lens's focal length over the sensor's pixel
// pitch where the file names it, else from the 35 mm equivalent over the
// frame's diagonal; a focal length alone cannot give it, the user is told
// and the search finds it.
TEST_F(SourceOrientationTest, TheExifFocalDistanceIsThePhotographs) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("exif_focal_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  struct TCase {
    const char* name;
    std::uint32_t dpi;  // named by the file; 0 none
    double pixels;      // focal distance in pixels of the 640 x 480 photograph
    double omega, phi;
    Exiv2::ExifData exif;
    bool told;
  };
  Exiv2::ExifData phone, apsc, lensOnly;
  // A phone: 4.3 mm, 25 mm equivalent, no resolution named.
  phone["Exif.Photo.FocalLength"] = Exiv2::URational(43, 10);
  phone["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(25);
  // An APS-C camera at 72 dpi: 15.78 mm on 640 pixels over 23.5 mm. Its
  // rounded 35 mm equivalent is not taken.
  apsc["Exif.Photo.FocalLength"] = Exiv2::URational(1578, 100);
  apsc["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(64000, 235);
  apsc["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(3);
  apsc["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(24);
  lensOnly["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
  const TCase cases[] = {
      {"phone", 0, 25.0 * 800 / (VelumoLib::kFullFrameDiagonal * 1000), 0.120, -0.220, phone,
       false},
      {"APS-C at 72 dpi", 72, 15.78 * 640 / 23.5, 0.05, -0.52, apsc, false},
      {"focal length only", 96, 700.0, 0.120, -0.220, lensOnly, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    VelumoTest::TSceneParams params = TiltedScene();
    params.camera.dpi =
        VelumoLib::VelumoPhotoResolution(params.width, params.height, c.dpi, c.dpi).x;
    params.camera.focalDist = c.pixels * 0.0254 / params.camera.dpi;
    params.camera.omega = c.omega;
    params.camera.phi = c.phi;
    TSceneProject s(params, false);
    s.raster->SetResolutionX(c.dpi);
    s.raster->SetResolutionY(c.dpi);
    const std::filesystem::path file = ExifPhoto(folder, "photo.jpg", c.exif);
    ASSERT_EQ(s.image->SetFileName(file.u16string().c_str()), 0u);
    s.AddScenePlumbLines();
    TRectificationSetup setup;
    setup.focalOption = 1;
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    ComputeRctfParms(Source(s), setup, cc);
    ASSERT_EQ(cc.MtxValid, 1u);
    if (c.told) {
      ASSERT_EQ(boxes.size(), 1);
      EXPECT_EQ(boxes[0], FormatMsg(msg::m5742, Text(QStringLiteral("photo.jpg"))) +
                              QLatin1Char('\n') + GetMsg(msg::m5743));
      EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-4 * params.camera.focalDist);
    } else {
      EXPECT_TRUE(boxes.isEmpty());
      // Held where the EXIF data put it.
      EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-12);
    }
    EXPECT_NEAR(+cc.Omega, c.omega, 1e-4);
    EXPECT_NEAR(+cc.Fi, c.phi, 1e-4);
    EXPECT_NEAR(+cc.Kappa, params.camera.kappa, 1e-4);
  }
  std::filesystem::remove_all(folder);
}

// A photograph of width x height pixels at the resolution the file names
// (0: none), taken with a lens of the given 35 mm equivalent.
VelumoTest::TSceneParams CameraFrame(std::uint32_t width, std::uint32_t height, std::uint32_t dpi,
                                     double equivalentMm) {
  VelumoTest::TSceneParams p = CameraFile(dpi, equivalentMm);
  const VelumoLib::TPhotoFrame frame = VelumoLib::PhotoFrameOf(width, height, dpi, dpi);
  p.width = width;
  p.height = height;
  p.camera.dpi = static_cast<std::uint32_t>(frame.dpiX);
  p.camera.focalDist = VelumoLib::FocalFromEquivalent(equivalentMm * 0.001, frame);
  return p;
}

// The photograph of CameraFrame as the program reads its file: the raster
// names the file's resolution (0: none).
std::unique_ptr<TSceneProject> FramePhoto(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t dpi, double equivalentMm) {
  auto s = std::make_unique<TSceneProject>(CameraFrame(width, height, dpi, equivalentMm), false);
  s->raster->SetResolutionX(dpi);
  s->raster->SetResolutionY(dpi);
  return s;
}

// The focal distance of the photograph's image information, photo units.
void SetInfoFocal(TSceneProject& s, double focalDist) {
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  ASSERT_EQ(s.image->GetImageInfo(&info), 0u);
  info.FocalDistance = focalDist;
  ASSERT_EQ(s.image->SetImageInfo(&info), 0u);
}

// The photograph oriented by its plumb lines (method 0) or eight control
// points (1), the focal distance as the option gives it.
TVelumoMathCameraCalibration OrientBy(TSceneProject& s, std::uint32_t method,
                                      std::uint32_t focalOption) {
  if (method == 0)
    s.AddScenePlumbLines();
  else
    AddEightControlPoints(s);
  TRectificationSetup setup;
  setup.method = method;
  setup.focalOption = focalOption;
  alignas(8) TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  ComputeRctfParms({s.project.get(), s.image.get(), s.raster.get()}, setup, cc);
  return cc;
}

// Photographs made smaller after the shot keep the EXIF data of the shot,
// damaged data say what no camera is, and a phone's 4:3 frame has its 35 mm
// equivalent over the diagonal: the EXIF option takes the camera's focal
// distance from the data that fit the file, and where they do not, the
// user is told and the search computes it. Either way the façade comes out
// without perspective.
TEST_F(SourceOrientationTest, ExifDataThatNoLongerDescribeThePixelsAreNotTakenSilently) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("exif_pixels_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const QString title = QStringLiteral("photo.jpg");
  const Exiv2::ExifData halvedNoCount = ShotExif(18, 24, 12000, 0, 27);
  Exiv2::ExifData copyOfTheMain = ShotExif(18, 24, 6000, 0, 0);
  copyOfTheMain["Exif.Image.ImageWidth"] = uint32_t(6000);
  copyOfTheMain["Exif.Image.ImageLength"] = uint32_t(4000);
  Exiv2::ExifData damaged = ShotExif(18, 24, 12000, 0, 27);
  damaged["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(1, 1);
  // A 6000 x 4000 shot through a 50 mm equivalent, cut to 3000 x 3000
  // by another program: on the square the lens is an 85 mm equivalent.
  Exiv2::ExifData equivalentOfTheShot = ShotExif(0, 0, 6000, 4000, 50);
  equivalentOfTheShot.erase(equivalentOfTheShot.findKey(Exiv2::ExifKey("Exif.Photo.FocalLength")));
  // A portrait 4000 wide and 6000 high through 24 mm on a 24 x 36 mm
  // sensor, copied at half size with its width only.
  Exiv2::ExifData portraitWidthOnly = ShotExif(24, 24, 4000, 0, 0);
  portraitWidthOnly["Exif.Photo.PixelXDimension"] = uint32_t(4000);
  struct TCase {
    const char* name;
    std::uint32_t width, height, dpi;
    double equivalentMm;  // the camera's
    Exiv2::ExifData exif;
    std::uint32_t method;
    QString told;  // the first line of what the user is told; empty: the EXIF value held
  };
  const TCase cases[] = {
      {"6000 x 4000 from a 12000 x 8000 shot",
       6000,
       4000,
       72,
       27,
       ShotExif(18, 24, 12000, 8000, 0),
       0,
       {}},
      {"the same without the shot's pixel count, with its equivalent", 6000, 4000, 72, 27,
       halvedNoCount, 0, FormatMsg(msg::m5761, Text(title), 54.0, 27.0)},
      {"a damaged pixel pitch beside its equivalent", 6000, 4000, 72, 27, damaged, 0,
       FormatMsg(msg::m5760, Text(title))},
      {"the same, control points", 6000, 4000, 72, 27, damaged, 1,
       FormatMsg(msg::m5760, Text(title))},
      {"a 3000 x 2000 copy of a 6000 x 4000 shot",
       3000,
       2000,
       72,
       27,
       ShotExif(18, 24, 6000, 4000, 27),
       0,
       {}},
      {"the same, the shot's pixel count in the main directory",
       3000,
       2000,
       72,
       27,
       copyOfTheMain,
       0,
       {}},
      {"a 4000 x 3000 phone without resolution",
       4000,
       3000,
       0,
       25,
       ShotExif(4.3, 0, 0, 0, 25),
       0,
       {}},
      {"APS-C at 72 dpi", 6000, 4000, 72, 28, ShotExif(18.28, 23.5, 6000, 4000, 28), 1, {}},
      {"a 3000 x 3000 cut of the shot, its 35 mm equivalent only", 3000, 3000, 0,
       50 * std::hypot(6000.0, 4000.0) / std::hypot(3000.0, 3000.0), equivalentOfTheShot, 0,
       FormatMsg(msg::m5762, Text(title))},
      {"a half-size copy of a portrait, its width only",
       2000,
       3000,
       72,
       24,
       portraitWidthOnly,
       0,
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const auto photo = FramePhoto(c.width, c.height, c.dpi, c.equivalentMm);
    TSceneProject& s = *photo;
    const VelumoTest::TSceneParams& params = s.scene.Params();
    const std::filesystem::path file = ExifPhoto(folder, "photo.jpg", c.exif);
    ASSERT_EQ(s.image->SetFileName(file.u16string().c_str()), 0u);
    alignas(8) const TVelumoMathCameraCalibration cc = OrientBy(s, c.method, 1);
    ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
    if (c.told.isEmpty()) {
      EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("|")).toStdString();
    } else {
      ASSERT_EQ(boxes.size(), 1);
      EXPECT_EQ(boxes[0], c.told + QLatin1Char('\n') + GetMsg(msg::m5743));
    }
    // The EXIF data give the lens to a hundredth of a millimetre.
    EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-3 * params.camera.focalDist);
    EXPECT_LT(PerspectiveLeft(s, cc), 0.002);
  }
  std::filesystem::remove_all(folder);
}

// A focal distance in the image information is a 35 mm equivalent taken on
// the photograph's frame. One that the plumb lines or control points do not
// meet gives way to the computed one, and the user is told; one no lens has
// (a work file's lens focal length read at 72 dpi, a phone's 4.3 mm, 50 mm
// typed at 96 dpi) is not taken either.
TEST_F(SourceOrientationTest, AGivenFocalDistanceTheEvidenceDoesNotMeetIsNotTakenSilently) {
  const QString title = QStringLiteral("facade.png");
  struct TCase {
    const char* name;
    std::uint32_t width, height, dpi;
    double equivalentMm;  // the camera's
    double givenMm;       // as a 35 mm equivalent, or else
    double storedMetres;  // photo units as stored, when givenMm is 0
    std::uint32_t method;
    QString told;  // the first line; empty: the given value held
  };
  const TCase cases[] = {
      {"the lens typed", 6000, 4000, 72, 28, 28, 0, 0, {}},
      {"50 mm typed for a 28 mm lens", 6000, 4000, 72, 28, 50, 0, 0,
       FormatMsg(msg::m5763, Text(title), 50.0, 28.0)},
      {"the same, control points", 6000, 4000, 72, 28, 50, 0, 1,
       FormatMsg(msg::m5763, Text(title), 50.0, 28.0)},
      {"18.28 mm read at 72 dpi", 6000, 4000, 72, 28, 0, 0.01828, 0,
       FormatMsg(msg::m5766, Text(title), 0.31)},
      {"a phone's 4.3 mm", 4000, 3000, 0, 25, 0, 0.0043, 0,
       FormatMsg(msg::m5766, Text(title), 4.13)},
      {"50 mm at 96 dpi", 6000, 4000, 96, 50, 0, 0.05, 0, FormatMsg(msg::m5766, Text(title), 1.13)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const auto photo = FramePhoto(c.width, c.height, c.dpi, c.equivalentMm);
    TSceneProject& s = *photo;
    const VelumoTest::TSceneParams& params = s.scene.Params();
    const double given = c.givenMm > 0 ? VelumoLib::FocalFromEquivalent(c.givenMm * 0.001,
                                                                        RasterFrame(s.raster.get()))
                                       : c.storedMetres;
    SetInfoFocal(s, given);
    alignas(8) const TVelumoMathCameraCalibration cc = OrientBy(s, c.method, 2);
    ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
    if (c.told.isEmpty()) {
      EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("|")).toStdString();
      EXPECT_EQ(+cc.FocalDist, given);
    } else {
      ASSERT_EQ(boxes.size(), 1);
      const QStringList lines = boxes[0].split(QLatin1Char('\n'));
      EXPECT_EQ(lines[0], c.told);
      EXPECT_EQ(lines.back(), GetMsg(c.givenMm > 0 ? msg::m5765 : msg::m5743));
    }
    EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-4 * params.camera.focalDist);
    EXPECT_LT(PerspectiveLeft(s, cc), 0.002);
  }
}

// The image information holds what its dialog shows, a 35 mm equivalent on
// the photograph's frame: filled in from the EXIF data when the photograph
// is added (an APS-C camera at 72 dpi, a phone without resolution) or typed
// (50 mm at 96 dpi), it gives the camera that took the photograph.
TEST_F(SourceOrientationTest, TheImageInformationGivesTheCameraAtAnyResolution) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("info_focal_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  struct TCase {
    const char* name;
    std::uint32_t width, height, dpi;
    double equivalentMm;   // the camera's
    Exiv2::ExifData exif;  // none: the equivalent typed
  };
  const TCase cases[] = {
      {"APS-C at 72 dpi, from its EXIF data", 6000, 4000, 72, 28,
       ShotExif(18.28, 23.5, 6000, 4000, 28)},
      {"a phone without resolution, from its EXIF data", 4000, 3000, 0, 25,
       ShotExif(4.3, 0, 0, 0, 25)},
      {"50 mm typed at 96 dpi", 6000, 4000, 96, 50, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const auto photo = FramePhoto(c.width, c.height, c.dpi, c.equivalentMm);
    TSceneProject& s = *photo;
    const VelumoTest::TSceneParams& params = s.scene.Params();
    const VelumoLib::TPhotoFrame frame = RasterFrame(s.raster.get());
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    if (c.exif.empty()) {
      info.FocalDistance = VelumoLib::FocalFromEquivalent(c.equivalentMm * 0.001, frame);
    } else {
      const std::filesystem::path file = ExifPhoto(folder, "photo.jpg", c.exif);
      Exifra::IExifSet* raw = nullptr;
      ASSERT_EQ(Exifra::GetExifSet(file.u16string().c_str(), &raw), 0);
      const auto set = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
      CopyExifFocalIntoImageInfo(set.get(), frame, &info);
      // What the image information shows.
      EXPECT_NEAR(VelumoLib::EquivalentFocal(info.FocalDistance, frame) * 1000, c.equivalentMm,
                  0.01);
    }
    SetInfoFocal(s, info.FocalDistance);
    alignas(8) const TVelumoMathCameraCalibration cc = OrientBy(s, 0, 2);
    ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(+cc.FocalDist, +info.FocalDistance);
    EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-3 * params.camera.focalDist);
    EXPECT_LT(PerspectiveLeft(s, cc), 0.002);
  }
  std::filesystem::remove_all(folder);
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
    // Entered as a 35 mm equivalent: 50 mm on the 800 pixel diagonal are
    // 924 pixels.
    EXPECT_NEAR(cc.FocalDist / 0.0254 * 450, 50 * 800 / 43.2666153, 1e-6);
  }
  EXPECT_TRUE(boxes.isEmpty());
}

// The left part of a 24 x 10 m façade on a 6000 x 4000 photograph at 72 dpi,
// 35 mm equivalent: the camera stands at x 16.01, y 1.6 and 20.39 m in
// front of the plane, looks level at x 6.5 m (25 degrees off square) and is
// rolled 1.5 degrees. The control points' pixels, rows from the top.
constexpr Kartex::T_POINT2D kSixteenPoints[] = {{0.7, 0.6},  {0.7, 9.0},  {6.8, 3.2},  {10.0, 6.5},
                                                {11.1, 4.2}, {12.2, 4.2}, {12.2, 5.8}, {11.1, 5.8},
                                                {11.1, 7.2}, {12.2, 7.2}, {12.2, 8.8}, {11.1, 8.8},
                                                {11.0, 2.5}, {12.3, 2.5}, {7.9, 4.2},  {7.9, 5.8}};

Kartex::T_POINT2D SixteenPointPixel(Kartex::T_POINT2D object) {
  const double camera[3] = {16.01, 1.6, 20.39};
  const double forward0[3] = {6.5 - camera[0], 0.0, -camera[2]};
  const double length = std::hypot(forward0[0], forward0[2]);
  const double forward[3] = {forward0[0] / length, 0.0, forward0[2] / length};
  const double right0[3] = {-forward[2], 0.0, forward[0]}, up0[3] = {0.0, 1.0, 0.0};
  const double roll = -1.5 * std::numbers::pi / 180.0;
  double right[3], up[3];
  for (int i = 0; i < 3; ++i) {
    right[i] = std::cos(roll) * right0[i] + std::sin(roll) * up0[i];
    up[i] = -std::sin(roll) * right0[i] + std::cos(roll) * up0[i];
  }
  const double d[3] = {object.x - camera[0], object.y - camera[1], -camera[2]};
  auto dot = [&](const double* a) { return a[0] * d[0] + a[1] * d[1] + a[2] * d[2]; };
  const double f = 35.0 / 36.0 * 6000;
  return {2999.5 + f * dot(right) / dot(forward), 1999.5 - f * dot(up) / dot(forward)};
}

// A blank photograph of this size and resolution: the orientation reads
// only the evidence.
VelumoTest::TSceneParams BlankPhoto(std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
  VelumoTest::TSceneParams p;
  p.width = width;
  p.height = height;
  p.camera.dpi = dpi;
  return p;
}

VelumoTest::TSceneParams SixteenPointPhoto() {
  return BlankPhoto(6000, 4000, 72);
}

// Root mean square, in object metres, of how far the orientation misses the
// control points: each photo point rectified, the object points fitted to
// them by a similarity.
double ControlPointsMissed(const TSceneProject& s, const TVelumoMathCameraCalibration& cc) {
  std::vector<std::complex<double>> from, to;
  const Kartex::T_POINT2D axis = s.scene.OpticalAxis();
  const double k = 0.0254 / s.scene.Params().camera.dpi;
  for (std::uint32_t i = 0;; ++i) {
    auto p = VelumoLib::testing::Item<VelumoLib::VelumoSrcGCPoint>();
    if (s.image->GetGCPoint(i, &p) != 0) break;
    const Kartex::T_POINT2D pixel = VelumoLib::DrawingToRaster(p.Position, s.scene.Params().height);
    Kartex::T_POINT2D r{};
    VelumoLib::VelumoPhoto2Rectified({(pixel.x - axis.x) * k, (pixel.y - axis.y) * k}, r, cc);
    from.emplace_back(r.x, r.y);
    to.emplace_back(+p.X, -p.Y);
  }
  return SimilarityMisfit(from, to);
}

// Sixteen control points find the camera that took them, whatever the
// search's first grid makes of them: exact points are met within a
// millimetre, points clicked a pixel or so off within their scatter, and
// nothing is said.
TEST_F(SourceOrientationTest, SixteenControlPointsFindTheCameraThatTookThem) {
  for (double click : {0.0, 1.0}) {
    SCOPED_TRACE(click);
    boxes.clear();
    TSceneProject s(SixteenPointPhoto(), false);
    std::uint32_t seed = 7;
    auto jitter = [&] {
      seed = seed * 1664525u + 1013904223u;
      return ((seed >> 8) / double(1u << 24) - 0.5) * 2.0 * click;
    };
    for (const Kartex::T_POINT2D& object : kSixteenPoints) {
      const Kartex::T_POINT2D pixel = SixteenPointPixel(object);
      s.AddControlPoint(s.Model({pixel.x + jitter(), pixel.y + jitter()}), object.x, object.y);
    }
    TRectificationSetup setup;
    setup.method = 1;
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    ComputeRctfParms(Source(s), setup, cc);
    ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("|")).toStdString();
    const double focal = 35.0 / 36.0 * 6000 * 0.0254 / 72;
    if (click == 0.0) {
      EXPECT_LT(ControlPointsMissed(s, cc), 0.001);
      EXPECT_NEAR(+cc.FocalDist, focal, 1e-6 * focal);
    } else {
      // A pixel is some 4 mm on the façade.
      EXPECT_LT(ControlPointsMissed(s, cc), 0.006);
      EXPECT_NEAR(+cc.FocalDist, focal, 0.03 * focal);
    }
  }
}

// Points no camera meets as a plane projection does (the photograph's rows
// stretched by a fifth, as a file resized carelessly would be) still give
// the best camera, but the user is told how far it misses them.
TEST_F(SourceOrientationTest, ControlPointsTheCameraMissesAreNeverPassedOverSilently) {
  TSceneProject s(SixteenPointPhoto(), false);
  for (const Kartex::T_POINT2D& object : kSixteenPoints) {
    const Kartex::T_POINT2D pixel = SixteenPointPixel(object);
    s.AddControlPoint(s.Model({2999.5 + (pixel.x - 2999.5) * 1.2, pixel.y}), object.x, object.y);
  }
  TRectificationSetup setup;
  setup.method = 1;
  alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
  ComputeRctfParms(Source(s), setup, cc);
  EXPECT_EQ(cc.MtxValid, 1u);
  ASSERT_EQ(boxes.size(), 1);
  const QStringList lines = boxes[0].split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(FormatMsg(msg::m5792, 0.0, 0.0).section(QLatin1Char(':'), 0, 0)));
  EXPECT_EQ(lines[1], GetMsg(msg::m5793));
}

// Edges of the sample photograph (868 x 600 at 96 dpi), pixels with rows
// from the top: eight vertical ones (0-7), five horizontal ones (8-12).
struct TSampleEdge {
  Kartex::T_POINT2D a, b;
};
constexpr TSampleEdge kSampleVerticals[] = {{{262, 278}, {262, 42}},  {{299, 253}, {299, 65}},
                                            {{351, 113}, {352, 254}}, {{777, 60}, {790, 248}},
                                            {{751, 144}, {763, 316}}, {{152, 281}, {153, 158}},
                                            {{258, 338}, {258, 194}}, {{222, 356}, {222, 239}}};
constexpr TSampleEdge kSampleHorizontals[] = {{{147, 323}, {625, 120}},
                                              {{309, 249}, {763, 54}},
                                              {{249, 347}, {866, 155}},
                                              {{220, 230}, {546, 55}},
                                              {{149, 268}, {647, 0}}};

VelumoTest::TSceneParams SamplePhoto() {
  return BlankPhoto(868, 600, 96);
}

// Azimuth on the rectified plane of a photo edge under cc, off its
// direction (0 vertical, pi / 2 horizontal), in degrees.
double EdgeOff(const TSampleEdge& e, double direction, const TVelumoMathCameraCalibration& cc) {
  const double k = 0.0254 / 96;
  Kartex::T_POINT2D a{}, b{};
  VelumoLib::VelumoPhoto2Rectified({(e.a.x - 434) * k, (e.a.y - 300) * k}, a, cc);
  VelumoLib::VelumoPhoto2Rectified({(e.b.x - 434) * k, (e.b.y - 300) * k}, b, cc);
  double d = std::fmod(std::abs(std::atan2(b.x - a.x, b.y - a.y) - direction), std::numbers::pi);
  d = std::min(d, std::numbers::pi - d);
  return d * 180.0 / std::numbers::pi;
}

// One set of the sample's edges: two vertical and two horizontal ones.
struct TSampleSet {
  int vertical[2];    // 0-7
  int horizontal[2];  // 0-4, edges 8-12
};

// The four parallel vertical edges (x constant: 0, 1, 6, 7) and two of the
// horizontal ones, every way.
std::vector<TSampleSet> ParallelVerticalSets() {
  const int parallel[] = {0, 1, 6, 7};
  std::vector<TSampleSet> sets;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int h = 0; h < 5; ++h)
        for (int g = h + 1; g < 5; ++g) sets.push_back({{parallel[i], parallel[j]}, {h, g}});
  return sets;
}

// {0,6,9,12}, {0,7,8,12}, {1,6,8,11}, {1,7,9,12}, {6,7,8,12} of the report.
const TSampleSet kReportedSets[] = {
    {{0, 6}, {1, 4}}, {{0, 7}, {0, 4}}, {{1, 6}, {0, 3}}, {{1, 7}, {1, 4}}, {{6, 7}, {0, 4}}};

// How a set's orientation shows the sample: the set's own edges and every
// edge of the photograph off their directions, in degrees.
struct TSampleFit {
  double own = 0.0, worst = 0.0;
};

TSampleFit SampleFit(const TSampleSet& set, const TVelumoMathCameraCalibration& cc) {
  TSampleFit fit;
  for (int v : set.vertical) fit.own = std::max(fit.own, EdgeOff(kSampleVerticals[v], 0.0, cc));
  for (int h : set.horizontal)
    fit.own = std::max(fit.own, EdgeOff(kSampleHorizontals[h], kHalfPi, cc));
  for (const TSampleEdge& e : kSampleVerticals)
    fit.worst = std::max(fit.worst, EdgeOff(e, 0.0, cc));
  for (const TSampleEdge& e : kSampleHorizontals)
    fit.worst = std::max(fit.worst, EdgeOff(e, kHalfPi, cc));
  return fit;
}

class SampleOrientationTest : public SourceOrientationTest {
 protected:
  // The set's lines on the sample, the project's focal range given in
  // metres of a 35 mm equivalent (none: the default), the orientation
  // computed through the program's road.
  TVelumoMathCameraCalibration Orient(const TSampleSet& set, double focalMin = 0.0,
                                      double focalMax = 0.0) {
    boxes.clear();
    TSceneProject s(SamplePhoto(), false);
    const Kartex::T_POINT2D axis = s.Model({434, 300});
    s.image->SetOpticalAxis(&axis);
    if (focalMax > 0.0) {
      VelumoLib::VelumoRctfISearchParms sp{};
      sp.Size = sizeof sp;
      s.project->GetRctfISearchParms(&sp);
      sp.FocalMin = focalMin;
      sp.FocalMax = focalMax;
      sp.FocalSpan = focalMax - focalMin;
      sp.FocalStep = sp.FocalSpan / 10.0;
      EXPECT_EQ(s.project->SetRctfISearchParms(&sp), 0u);
    }
    for (int v : set.vertical)
      s.AddPlumbLine(s.Model(kSampleVerticals[v].a), s.Model(kSampleVerticals[v].b), 0.0);
    for (int h : set.horizontal)
      s.AddPlumbLine(s.Model(kSampleHorizontals[h].a), s.Model(kSampleHorizontals[h].b), kHalfPi);
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    TOrientationSearch search;
    EXPECT_TRUE(search.Prepare(Source(s), TRectificationSetup{}));
    search.Search();
    search.Finish(cc);
    open_ = search.ProportionOpen();
    frame_ = RasterFrame(s.raster.get());
    return cc;
  }
  // The orientation is delivered, the photograph the right way round, with
  // nothing said but the question of a ratio of height to width the lines
  // leave open (answered OK).
  void ExpectDelivered(const TVelumoMathCameraCalibration& cc) {
    ASSERT_EQ(cc.MtxValid, 1u) << boxes.join(QStringLiteral("|")).toStdString();
    ASSERT_EQ(boxes.size(), open_ ? 1 : 0) << boxes.join(QStringLiteral("|")).toStdString();
    if (open_) {
      // Lines that leave the ratio open whatever the clicks, or whose clicks
      // leave it open.
      const QString byClicks = FormatMsg(msg::m5794, 1.0);
      EXPECT_TRUE(boxes[0].startsWith(FormatMsg(msg::m5796, Text(QStringLiteral("facade.png")))) ||
                  boxes[0].startsWith(byClicks.left(byClicks.indexOf(QLatin1Char('1')))))
          << boxes[0].toStdString();
    }
    // The photograph's up stays up and its right stays right.
    const double k = 0.0254 / 96;
    Kartex::T_POINT2D mid{}, above{}, right{};
    VelumoLib::VelumoPhoto2Rectified({0.0, 0.0}, mid, cc);
    VelumoLib::VelumoPhoto2Rectified({0.0, -50 * k}, above, cc);
    VelumoLib::VelumoPhoto2Rectified({50 * k, 0.0}, right, cc);
    EXPECT_LT(above.y, mid.y);
    EXPECT_GT(right.x, mid.x);
  }
  double EquivalentMm(const TVelumoMathCameraCalibration& cc) const {
    return VelumoLib::EquivalentFocal(cc.FocalDist, frame_) * 1000.0;
  }

  VelumoLib::TPhotoFrame frame_;
  bool open_ = false;  // the last set left the ratio of height to width open
};

::testing::Message SetName(const TSampleSet& set) {
  return ::testing::Message() << "{" << set.vertical[0] << "," << set.vertical[1] << ","
                              << set.horizontal[0] + 8 << "," << set.horizontal[1] + 8 << "}";
}

// Two vertical edges drawn parallel on the photograph (they converge on the
// façade) with two horizontal ones: no camera meets such lines exactly, and
// they are met ever better as the façade turns edge on. Every such set (the
// five of the report among them) gives a camera that shows the façade as
// the photograph's own does: the set's lines within a degree of their
// directions, every edge of the photograph within some degrees (a camera
// along the wall turned them by up to 20 degrees and more), a focal
// distance within the default range, the photograph the right way round.
// Such lines leave the ratio of height to width open: the rectify command
// asks before its result is accepted.
TEST_F(SampleOrientationTest, PlumbLinesOfTheSampleThatFixNoCameraGiveTheFacadeUpright) {
  const std::vector<TSampleSet> sets = ParallelVerticalSets();
  ASSERT_EQ(sets.size(), 60u);
  for (const TSampleSet& set : sets) {
    SCOPED_TRACE(SetName(set));
    const TVelumoMathCameraCalibration cc = Orient(set);
    ExpectDelivered(cc);
    EXPECT_TRUE(open_);
    // A camera in front of the façade, not along it.
    EXPECT_GT(std::abs(std::cos(+cc.Omega) * std::cos(+cc.Fi)),
              std::cos(68 * std::numbers::pi / 180));
    const TSampleFit fit = SampleFit(set, cc);
    EXPECT_LT(fit.own, 1.0);
    EXPECT_LT(fit.worst, 12.0);
    EXPECT_GE(EquivalentMm(cc), 1.0);
    EXPECT_LE(EquivalentMm(cc), 1500.0);
  }
  for (const TSampleSet& set : kReportedSets) {
    SCOPED_TRACE(SetName(set));
    EXPECT_LT(SampleFit(set, Orient(set)).worst, 6.0);
  }
}

// The reported sets with a focal range the user gave: lines that do not fix
// the camera tell nothing beyond the range, so the camera keeps within it,
// upright.
TEST_F(SampleOrientationTest, LinesThatFixNoCameraKeepTheFocalRangeGiven) {
  const double ranges[][2] = {{24, 85}, {50, 200}, {100, 400}};
  for (const auto& range : ranges) {
    for (const TSampleSet& set : kReportedSets) {
      SCOPED_TRACE(::testing::Message() << range[0] << "-" << range[1] << " mm " << SetName(set));
      const TVelumoMathCameraCalibration cc = Orient(set, range[0] / 1000.0, range[1] / 1000.0);
      ExpectDelivered(cc);
      EXPECT_TRUE(open_);
      EXPECT_GE(EquivalentMm(cc), range[0] * (1 - 1e-9));
      EXPECT_LE(EquivalentMm(cc), range[1] * (1 + 1e-9));
      const TSampleFit fit = SampleFit(set, cc);
      EXPECT_LT(fit.own, 1.0);
      EXPECT_LT(fit.worst, 12.0);
    }
  }
}

// Every set of two vertical and two horizontal edges of the sample, 280 in
// all.
std::vector<TSampleSet> AllSampleSets() {
  std::vector<TSampleSet> sets;
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j)
      for (int h = 0; h < 5; ++h)
        for (int g = h + 1; g < 5; ++g) sets.push_back({{i, j}, {h, g}});
  return sets;
}

// The optical axis's angle off the plane's normal, in degrees.
double AxisOffSquare(const TVelumoMathCameraCalibration& cc) {
  return std::acos(std::abs(std::cos(+cc.Omega) * std::cos(+cc.Fi))) * 180 / std::numbers::pi;
}

// Every set the photograph's edges give, fixing a camera or not: each is
// delivered, the photograph the right way round, its own lines within a
// degree and every edge of the façade within 12 degrees of upright, never a
// camera along the wall; most show every edge within a few degrees. Two
// horizontal edges drawn nearly on one line (11 and 12) or two vertical
// ones nearly parallel where the camera would have them meet (3 and 4)
// fix their vanishing point only loosely: their exact cameras, a 7 mm
// lens or one seen 76 degrees off square, turned edges by up to 44 degrees.
// On this small photograph (edges of 120 to 660 pixels) a pixel's clicks
// move the ratio of height to width of every set by more than 5 per cent:
// each leaves it open, and the rectify command asks before its result is
// accepted.
TEST_F(SampleOrientationTest, EverySetOfTheSamplesEdgesGivesTheFacadeUpright) {
  const std::vector<TSampleSet> sets = AllSampleSets();
  ASSERT_EQ(sets.size(), 280u);
  int within3 = 0, within6 = 0;
  for (const TSampleSet& set : sets) {
    SCOPED_TRACE(SetName(set));
    const TVelumoMathCameraCalibration cc = Orient(set);
    ExpectDelivered(cc);
    EXPECT_TRUE(open_);
    EXPECT_LT(AxisOffSquare(cc), 72.0);
    const TSampleFit fit = SampleFit(set, cc);
    EXPECT_LT(fit.own, 1.0);
    EXPECT_LT(fit.worst, 12.0);
    EXPECT_GE(EquivalentMm(cc), 20.0);
    EXPECT_LE(EquivalentMm(cc), 150.0);
    within3 += fit.worst < 3.0;
    within6 += fit.worst < 6.0;
  }
  EXPECT_GE(within3, 192);
  EXPECT_GE(within6, 257);
}

// A focal range typed far below the lens: the camera beyond it is found
// exactly, or the user is told and there is no orientation; never an
// almost parallel projection that leaves perspective in the façade.
TEST_F(SourceOrientationTest, ANarrowFocalRangeFarBelowTheLensGivesTheCameraOrAMessage) {
  struct TCase {
    double lensMm, minMm, maxMm;
  };
  const TCase cases[] = {{150, 4.3, 21.5}, {100, 2, 8}, {300, 3, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.lensMm);
    boxes.clear();
    const VelumoTest::TSceneParams params = CameraFile(72, c.lensMm);
    TSceneProject s(params, false);
    s.AddScenePlumbLines();
    VelumoLib::VelumoRctfISearchParms sp{};
    sp.Size = sizeof sp;
    s.project->GetRctfISearchParms(&sp);
    sp.FocalMin = c.minMm / 1000.0;
    sp.FocalMax = c.maxMm / 1000.0;
    sp.FocalSpan = sp.FocalMax - sp.FocalMin;
    sp.FocalStep = sp.FocalSpan / 10.0;
    ASSERT_EQ(s.project->SetRctfISearchParms(&sp), 0u);
    alignas(8) TVelumoMathCameraCalibration cc = EmptyCalibration();
    ComputeRctfParms(Source(s), TRectificationSetup{}, cc);
    if (cc.MtxValid) {
      EXPECT_TRUE(boxes.isEmpty());
      EXPECT_NEAR(+cc.FocalDist, params.camera.focalDist, 1e-4 * params.camera.focalDist);
      EXPECT_LT(PerspectiveLeft(s, cc), 0.002);
    } else {
      EXPECT_EQ(boxes.size(), 1);
    }
  }
}

}  // namespace
}  // namespace velumo::testing
