#include "velumo/srcimg/source_rectify.h"

#include <unistd.h>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <span>

#include "exif_photo.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/pixara/roto_trans.h"
#include "rectify_fixture.h"
#include "velumo/foundation/rectify_wait_dialog.h"
#include "velumo/srcimg/engine_refusal.h"
#include "velumo/srcimg/rectify_search_dialog.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumolib/rectification/rectifier_test_support.h"

namespace velumo::testing {
namespace {

using Kartex::T_POINT2D;
using VelumoLib::testing::Rect;
using VelumoLib::testing::RectRef;

constexpr std::uint8_t kNotUsed = 1, kNotTransferred = 2, kNotPlaced = 4;

class SourceRectifyTest : public RectifyTest {
 protected:
  void SetUp() override {
    RectifyTest::SetUp();
    RectificationSetupDlgLP = TRectificationSetup{};
    hooks.addToProject = [this](VelumoLib::IVelumoSrcImage* src, Imarex::IRasterImage* raster,
                                std::uint32_t* id) {
      if (addAnswer != 0) return addAnswer;
      std::uint32_t w = 0, h = 0;
      raster->GetSize(&w, &h);
      const RXL_IMGINFO info = VelumoLib::testing::ImgInfo(u"/photos/facade_R0001.bmp", w, h);
      return src->AddComputedImage(VelumoLib::kCompKindRect, &info, id);
    };
    hooks.openWindow = [this](VelumoLib::IVelumoSrcImage*, std::uint32_t id,
                              Fondix::StdRef<Imarex::IRasterImage> raster) {
      openedId = id;
      opened = std::move(raster);
    };
  }

  TRectifyResult Run(TSceneProject& s) {
    return DoCmd_Rectify({s.project.get(), s.image.get(), s.raster.get(), &main}, hooks);
  }
  // The set-up confirmed as it stands, the wait dialog's loop run after
  // `act`; the main window is disabled meanwhile.
  void Answer(std::function<void(TRectifyWaitDialog&)> act = {}) {
    answers.push_back(Press("OkBtn"));
    answers.push_back(Loop([this, act](QDialog& d) {
      disabledDuringRun = !main.isEnabled();
      if (act) act(static_cast<TRectifyWaitDialog&>(d));
    }));
  }
  void ExpectNothingAdded(TSceneProject& s) {
    EXPECT_EQ(s.ComputedCount(), 0u);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(main.isEnabled());
  }

  QWidget main;
  TRectifyHooks hooks;
  unsigned addAnswer = 0;
  std::uint32_t openedId = 0xFFFFFFFF;
  Fondix::StdRef<Imarex::IRasterImage> opened;
  bool disabledDuringRun = false;
};

// The tilted photograph, its plumb lines with their lengths, every window
// corner as a control point kept out of the computations, and one point of
// each kind the transfer treats apart.
TSceneProject& Evidence(TSceneProject& s) {
  s.AddScenePlumbLines();
  for (const auto& w : s.scene.Windows())
    for (const auto& corner : w.corners)
      s.AddControlPoint(s.Model(s.scene.FacadeToPixel(corner)), corner.x, corner.y, kNotUsed);
  s.AddControlPoint({5, 5}, 0, 0, kNotTransferred);
  s.AddControlPoint({7, 7}, 1, 1, kNotPlaced);
  return s;
}

std::vector<VelumoLib::VelumoRctfdGCPoint> Points(VelumoLib::IVelumoRectifiedImage* r) {
  std::uint32_t n = 0;
  r->GetGCPointCount(&n);
  std::vector<VelumoLib::VelumoRctfdGCPoint> out(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    out[i].Size = sizeof out[i];
    r->GetGCPoint(i, &out[i]);
  }
  return out;
}

// The orientation stored with the rectified image is the camera's.
void ExpectCamera(VelumoLib::IVelumoRectifiedImage* rect, const VelumoTest::TSceneCamera& cam) {
  double omega = 0, fi = 0, kappa = 0, focal = 0;
  rect->GetOmega(&omega);
  rect->GetFi(&fi);
  rect->GetKappa(&kappa);
  rect->GetFocalDist(&focal);
  EXPECT_NEAR(omega, cam.omega, 1e-4);
  EXPECT_NEAR(fi, cam.phi, 1e-4);
  EXPECT_NEAR(kappa, cam.kappa, 1e-4);
  EXPECT_NEAR(focal, cam.focalDist, 1e-4);
}

// The main road: the façade comes out with its window grid upright, every
// window where its transferred corners say, within a pixel.
TEST_F(SourceRectifyTest, TheTiltedFacadeComesOutWithStraightGridLines) {
  TSceneProject s(TiltedScene());
  Evidence(s);
  answers.push_back(Press("OkBtn"));
  int lastProgress = -1;
  answers.push_back([&](QDialog& d) {
    disabledDuringRun = !main.isEnabled();
    d.show();
    d.grab().save(QDir(VELUMO_RECTIFY_PICTURE_DIR).filePath(QStringLiteral("wait_dialog.png")));
    const int r = d.exec();
    lastProgress = static_cast<TRectifyWaitDialog&>(d).ProgressBar()->value();
    return r;
  });
  const TRectifyResult result = Run(s);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
  ASSERT_TRUE(opened);
  SavePicture(s.raster.get(), "facade_photo.png");
  SavePicture(opened.get(), "facade_rectified.png");
  // The bar stands where the rectifier's last report over the columns put it.
  std::uint32_t width = 0;
  opened->GetSize(&width, nullptr);
  EXPECT_EQ(lastProgress,
            static_cast<int>(VelumoTest::ExpectedProgress(width, 5.0).calls.back().second));
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_TRUE(disabledDuringRun);
  EXPECT_TRUE(main.isEnabled());
  EXPECT_EQ(dialogs, (QStringList{QStringLiteral("RectificationSetupDlg"),
                                  QStringLiteral("RectifyWaitDialog")}));
  ASSERT_TRUE(opened);
  EXPECT_EQ(openedId, result.cmpId);
  RectRef rect = Rect(s.image.get(), result.cmpId);
  ASSERT_TRUE(rect);

  ExpectCamera(rect.get(), s.scene.Params().camera);

  // Every window corner, the unplaced point at the origin; the point not to
  // be transferred is missing.
  const auto points = Points(rect.get());
  const std::size_t corners = s.scene.Windows().size() * 4;
  ASSERT_EQ(points.size(), corners + 1);
  EXPECT_EQ(points.back().ImagePt.x, 0.0);
  EXPECT_EQ(points.back().ImagePt.y, 0.0);
  EXPECT_EQ(points.back().Flags, kNotPlaced);

  const auto columns = s.scene.Params().windowColumns;
  for (std::size_t w = 0; w < s.scene.Windows().size(); ++w) {
    SCOPED_TRACE(w);
    T_POINT2D p[4];
    // Transferred points are drawing points of the result (y up): back to
    // its raster positions for the pixel checks.
    std::uint32_t resultWidth = 0, resultHeight = 0;
    opened->GetSize(&resultWidth, &resultHeight);
    auto raster = [&](std::size_t i) {
      return VelumoLib::DrawingToRaster(points[i].ImagePt, resultHeight);
    };
    for (int i = 0; i < 4; ++i) p[i] = raster(w * 4 + i);
    // Upright: top and bottom edges level, sides plumb.
    EXPECT_NEAR(p[0].y, p[1].y, 1.0);
    EXPECT_NEAR(p[2].y, p[3].y, 1.0);
    EXPECT_NEAR(p[0].x, p[3].x, 1.0);
    EXPECT_NEAR(p[1].x, p[2].x, 1.0);
    // The grid's lines run straight across rows and columns.
    const std::size_t first = (w / columns) * columns * 4;
    EXPECT_NEAR(p[0].y, raster(first).y, 1.0);
    EXPECT_NEAR(p[0].x, raster((w % columns) * 4).x, 1.0);
    // The pixels show the window there.
    const double left = std::min(p[0].x, p[3].x), right = std::max(p[1].x, p[2].x);
    const double top = std::min(p[0].y, p[1].y), bottom = std::max(p[2].y, p[3].y);
    const auto m = VelumoTest::MeasureDarkRect(
        opened.get(), static_cast<int>(left) - 3, static_cast<int>(top) - 3,
        static_cast<int>(right) + 4, static_cast<int>(bottom) + 4, 180.0, 50.0);
    EXPECT_NEAR(m.centre.x - m.width / 2, left, 1.0);
    EXPECT_NEAR(m.centre.x + m.width / 2, right, 1.0);
    EXPECT_NEAR(m.centre.y - m.height / 2, top, 1.0);
    EXPECT_NEAR(m.centre.y + m.height / 2, bottom, 1.0);
  }
}

// The EXIF option on the whole road: a photograph halved since the shot,
// whose EXIF data still give the shot's pixel pitch and pixel count, comes
// out upright with the camera's orientation, its focal distance stored with
// the rectified image and in its image information.
TEST_F(SourceRectifyTest, AResizedPhotographRectifiesByItsExifFocalDistance) {
  VelumoTest::TSceneParams params = TiltedScene();
  // 20 mm on a 17.3 mm sensor of 1280 x 960 pixels; the file has 640 x 480.
  params.camera.focalDist = 20.0 * 1280 / 17.3 / 2 * 0.0254 / params.camera.dpi;
  TSceneProject s(params);
  Evidence(s);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("exif_road_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file =
      ExifPhoto(folder, "photo.jpg", ShotExif(20, 17.3, 1280, 960, 0));
  ASSERT_EQ(s.image->SetFileName(file.u16string().c_str()), 0u);
  RectificationSetupDlgLP.focalOption = 1;
  Answer();
  const TRectifyResult result = Run(s);
  std::filesystem::remove_all(folder);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  RectRef rect = Rect(s.image.get(), result.cmpId);
  ASSERT_TRUE(rect);
  ExpectCamera(rect.get(), params.camera);
  double focal = 0;
  rect->GetFocalDist(&focal);
  EXPECT_NEAR(focal, params.camera.focalDist, 1e-9 * focal);
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  ASSERT_EQ(rect->GetImageInfo(&info), 0u);
  EXPECT_EQ(+info.FocalDistance, focal);
}

// Search steps of 1 degree and 10 mm, typed into the parameters dialog of
// the set-up, ask for a first grid beyond the search's cap: the analytic
// method still orients the photograph, as with the default steps.
TEST_F(SourceRectifyTest, FineSearchStepsStillOrientThePhotograph) {
  TSceneProject s(TiltedScene());
  const auto all = s.scene.ControlPoints();
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                        all.size() - 4, all.size() - 3, all.size() - 2, all.size() - 1})
    s.AddControlPoint(s.Model(all[i].pixel), all[i].facade.x, all[i].facade.y);
  answers.push_back([](QDialog& d) {
    auto& setup = static_cast<TRectificationSetupDlg&>(d);
    setup.CalcModeCB()->setCurrentIndex(1);
    setup.ParamsButton()->click();
    setup.OkBtn()->click();
    return d.result();
  });
  answers.push_back([](QDialog& d) {
    auto& p = static_cast<TRctfParmsDialog&>(d);
    p.Edit(TRctfParmsDialog::kAngleStep)->setText(QStringLiteral("1"));
    p.Edit(TRctfParmsDialog::kFocalStep)->setText(QStringLiteral("10"));
    p.OkButton()->click();
    return d.result();
  });
  answers.push_back(Loop());
  const TRectifyResult result = Run(s);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_EQ(dialogs,
            (QStringList{QStringLiteral("RectificationSetupDlg"), QStringLiteral("RctfParmsDialog"),
                         QStringLiteral("RectifyWaitDialog")}));
  VelumoLib::VelumoRctfISearchParms stored{};
  stored.Size = sizeof stored;
  s.project->GetRctfISearchParms(&stored);
  EXPECT_NEAR(stored.AngleStep, std::numbers::pi / 180.0, 1e-7);
  EXPECT_NEAR(stored.FocalStep, 0.01, 1e-9);
  RectRef rect = Rect(s.image.get(), result.cmpId);
  ASSERT_TRUE(rect);
  ExpectCamera(rect.get(), s.scene.Params().camera);
}

// Cancel, Escape and closing the frame all end the run with nothing added
// and the main window enabled again, silently.
TEST_F(SourceRectifyTest, CancellingTheWaitDialogAddsNothing) {
  const std::pair<const char*, std::function<void(TRectifyWaitDialog&)>> ways[] = {
      {"cancel", [](TRectifyWaitDialog& d) { d.CancelButton()->click(); }},
      {"close", [](TRectifyWaitDialog& d) {
         d.show();
         EXPECT_FALSE(d.close());
       }}};
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    TSceneProject s(TiltedScene());
    Evidence(s);
    Answer(act);
    const TRectifyResult result = Run(s);
    EXPECT_EQ(result.outcome, TRectifyOutcome::kCancelled);
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(boxes.isEmpty());
    ExpectNothingAdded(s);
  }
}

// Search parameters damaged in the project: the damaged settings take
// their defaults, the user is told which, and the photograph is oriented
// and added as with sound ones.
TEST_F(SourceRectifyTest, DamagedSearchParametersAreResetAndTheRunGoesOn) {
  const struct {
    const char* name;
    std::function<void(VelumoLib::VelumoRctfISearchParms&)> damage;
    QString setting;
  } cases[] = {
      {"angular window 1e308", [](auto& p) { p.OmegaRange = p.FiRange = p.KappaRange = 1e308; },
       GetMsg(msg::m5714)},
      {"angle step 1e-310", [](auto& p) { p.AngleStep = 1e-310; }, GetMsg(msg::m5716)},
      {"focal maximum 1e308", [](auto& p) { p.FocalMax = 1e308; }, GetMsg(msg::m5720)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    TSceneProject s(TiltedScene());
    s.AddScenePlumbLines();
    VelumoLib::VelumoRctfISearchParms p{};
    p.Size = sizeof p;
    s.project->GetDefRctfISearchParms(&p);
    c.damage(p);
    ASSERT_EQ(s.project->SetRctfISearchParms(&p), 0u);
    Answer();
    const TRectifyResult result = Run(s);
    ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
    EXPECT_EQ(boxes, QStringList{GetMsg(msg::m5744) + "\n\n" + c.setting});
    VelumoLib::VelumoRctfISearchParms repaired{}, defaults{};
    repaired.Size = defaults.Size = sizeof repaired;
    s.project->GetRctfISearchParms(&repaired);
    s.project->GetDefRctfISearchParms(&defaults);
    EXPECT_EQ(std::memcmp(&repaired, &defaults, sizeof repaired), 0);
    ExpectCamera(Rect(s.image.get(), result.cmpId).get(), s.scene.Params().camera);
  }
}

TEST_F(SourceRectifyTest, AnEngineFailureIsReportedAndAddsNothing) {
  TSceneProject s(TiltedScene());
  // Turned so far that the horizon crosses the photograph.
  RectificationSetupDlgLP.method = 2;
  RectificationSetupDlgLP.phi = 1.3;
  RectificationSetupDlgLP.framingEntered = true;
  Answer();
  const TRectifyResult result = Run(s);
  EXPECT_EQ(result.outcome, TRectifyOutcome::kFailed);
  EXPECT_NE(result.code, 0u);
  // The cause in words: the photograph does not lie on the plane.
  EXPECT_EQ(boxes, QStringList{GetMsg(msg::m6160) + "\n\n" + GetMsg(msg::m6161) + "\n" +
                               GetMsg(msg::m6162)});
  ExpectNothingAdded(s);
}

// Plumb lines that orient the photograph but whose lengths are all zero
// give the known measures no scale: that is the cause the user is told.
TEST_F(SourceRectifyTest, KnownMeasuresWithoutAScaleAreToldAsTheCause) {
  TSceneProject s(TiltedScene());
  for (const auto& l : s.scene.PlumbLines())
    s.AddPlumbLine(s.Model(l.start), s.Model(l.end), l.refAngle, 0.0, 0);
  Answer();
  const TRectifyResult result = Run(s);
  EXPECT_EQ(result.outcome, TRectifyOutcome::kFailed);
  // The small photograph's short lines, clicked at its fit zoom, leave the
  // ratio open: the question comes first, answered OK.
  ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
  const QString open = FormatMsg(msg::m5794, 1.0);
  EXPECT_TRUE(boxes[0].startsWith(open.left(open.indexOf(QLatin1Char('1')))))
      << boxes[0].toStdString();
  EXPECT_EQ(boxes[1], GetMsg(msg::m6160) + "\n\n" + GetMsg(msg::m6163) + "\n" + GetMsg(msg::m6164));
  ExpectNothingAdded(s);
}

// Each cause has its own words and no code; an answer that tells no cause
// keeps the code. No memory for the result is told by the code alone.
TEST_F(SourceRectifyTest, RefusalsSayTheirCauseInWords) {
  const struct {
    QString text;
    MsgRef<> cause;
  } told[] = {
      {RectifyRefusalText(TRectifyRefusal::kOffPlane, 2), msg::m6161},
      {RectifyRefusalText(TRectifyRefusal::kMeasures, 2), msg::m6163},
      {RectifyRefusalText(RectifyRefusalOf(30), 30), msg::m6165},
      {UndistortRefusalText(TUndistortRefusal::kStraightMarker, 2), msg::m6168},
      {UndistortRefusalText(TUndistortRefusal::kFewMarkers, 2), msg::m6170},
      {UndistortRefusalText(UndistortRefusalOf(30), 30), msg::m6165},
  };
  for (const auto& t : told) {
    EXPECT_TRUE(t.text.contains(GetMsg(t.cause))) << t.text.toStdString();
    EXPECT_FALSE(t.text.contains(QRegularExpression(QStringLiteral("\\d"))))
        << t.text.toStdString();
  }
  EXPECT_EQ(RectifyRefusalText(RectifyRefusalOf(21), 21), FormatMsg(msg::m6150, 21));
  EXPECT_EQ(UndistortRefusalText(UndistortRefusalOf(21), 21), FormatMsg(msg::m6149, 21));
}

TEST_F(SourceRectifyTest, AFailedAdditionIsReportedAndOpensNothing) {
  TSceneProject s(TiltedScene());
  Evidence(s);
  addAnswer = 2;
  Answer();
  const TRectifyResult result = Run(s);
  EXPECT_EQ(result.outcome, TRectifyOutcome::kFailed);
  EXPECT_EQ(boxes, QStringList{FormatMsg(msg::m6151, 2)});
  ExpectNothingAdded(s);
}

// An addition that answers success but leaves no rectified image behind
// opens no window on it.
TEST_F(SourceRectifyTest, AnAddedImageThatCannotBeFoundOpensNoWindow) {
  TSceneProject s(TiltedScene());
  RectificationSetupDlgLP.method = 3;
  hooks.addToProject = [](VelumoLib::IVelumoSrcImage*, Imarex::IRasterImage*, std::uint32_t* id) {
    *id = 4242;
    return 0u;
  };
  Answer();
  const TRectifyResult result = Run(s);
  EXPECT_EQ(result.outcome, TRectifyOutcome::kFailed);
  EXPECT_EQ(boxes, QStringList{FormatMsg(msg::m6152, static_cast<int>(result.code))});
  ExpectNothingAdded(s);
}

TEST_F(SourceRectifyTest, WithoutEnoughEvidenceTheUserIsToldAndNothingRuns) {
  TSceneProject s(TiltedScene());
  answers.push_back(Press("OkBtn"));
  EXPECT_EQ(Run(s).outcome, TRectifyOutcome::kNoOrientation);
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("RectificationSetupDlg")});
  EXPECT_EQ(FirstLines(), QStringList{FormatMsg(msg::m6125, Text(QStringLiteral("facade.png")))});
  ExpectNothingAdded(s);
}

// A search that does not converge within its cycles tells the user why,
// after the wait dialog has gone.
TEST_F(SourceRectifyTest, AFailedSearchIsToldAndAddsNothing) {
  TSceneProject s(TiltedScene());
  Evidence(s);
  VelumoLib::VelumoRctfISearchParms p{};
  p.Size = sizeof p;
  s.project->GetRctfISearchParms(&p);
  p.Iterations = 1;
  ASSERT_EQ(s.project->SetRctfISearchParms(&p), 0u);
  Answer();
  EXPECT_EQ(Run(s).outcome, TRectifyOutcome::kNoOrientation);
  EXPECT_EQ(FirstLines(), QStringList{FormatMsg(msg::m6127, Text(QStringLiteral("facade.png")))});
  ExpectNothingAdded(s);
}

TEST_F(SourceRectifyTest, ACancelledSetUpDoesNothing) {
  TSceneProject s(TiltedScene());
  answers.push_back(Press("CancelBtn"));
  EXPECT_EQ(Run(s).outcome, TRectifyOutcome::kSetupCancelled);
  EXPECT_EQ(dialogs.size(), 1);
  ExpectNothingAdded(s);
}

// Promotion copies the photograph: same pixels, corners as trapezium,
// control points where they were.
TEST_F(SourceRectifyTest, PromotingCopiesThePhotographAndKeepsPointPositions) {
  TSceneProject s(TiltedScene());
  s.AddControlPoint({12.5, 40.25}, 3, 4);
  RectificationSetupDlgLP.method = 3;
  Answer();
  const TRectifyResult result = Run(s);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded);
  ASSERT_TRUE(opened);
  std::uint32_t w = 0, h = 0;
  s.raster->GetSize(&w, &h);
  for (std::uint32_t y = 0; y < h; y += 37)
    for (std::uint32_t x = 0; x < w; x += 41)
      ASSERT_EQ(VelumoTest::PixelColor(opened.get(), x, y),
                VelumoTest::PixelColor(s.raster.get(), x, y));
  RectRef rect = Rect(s.image.get(), result.cmpId);
  T_POINT2D trapezium[4];
  ASSERT_EQ(rect->GetTrapezium(trapezium), 0u);
  EXPECT_EQ(trapezium[2].x, w - 1.0);
  EXPECT_EQ(trapezium[2].y, h - 1.0);
  const auto points = Points(rect.get());
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].ImagePt.x, 12.5);
  EXPECT_EQ(points[0].ImagePt.y, 40.25);
}

TEST_F(SourceRectifyTest, KnownMeasuresFollowTheMethod) {
  TSceneProject s(TiltedScene());
  s.AddPlumbLine({0, 0}, {0, 10}, 0, 2.5, 0);    // length and angle
  s.AddPlumbLine({0, 0}, {10, 0}, 1.5, 3.0, 1);  // length, no angle
  s.AddPlumbLine({0, 0}, {10, 10}, 0, 0.0, 2);   // no length
  auto plumb = KnownMeasures(s.image.get(), 0, s.scene.Params().height);
  ASSERT_EQ(plumb.size(), 2u);
  EXPECT_EQ(plumb[0].Flags, VelumoLib::kKnownMeasureDirectionGiven);
  EXPECT_NEAR(+plumb[0].Direction, std::numbers::pi / 2, 1e-15);
  EXPECT_EQ(plumb[1].Flags, 0u);
  EXPECT_EQ(+plumb[1].Length, 3.0);

  s.AddControlPoint({0, 0}, 0, 0);
  s.AddControlPoint({1, 0}, 0, 4);
  s.AddControlPoint({2, 0}, 3, 0, kNotUsed);
  s.AddControlPoint({3, 0}, 3, 0, kNotPlaced);
  s.AddControlPoint({4, 0}, -3, 4);
  auto pairs = KnownMeasures(s.image.get(), 1, s.scene.Params().height);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(+pairs[0].Length, 4.0);
  EXPECT_EQ(+pairs[0].Direction, -std::numbers::pi / 2);  // dX 0, dY < 0
  EXPECT_EQ(+pairs[1].Length, 5.0);
  EXPECT_TRUE(KnownMeasures(s.image.get(), 2, s.scene.Params().height).empty());

  for (int i = 0; i < 40; ++i) s.AddControlPoint({i * 1.0, 2.0}, i, i);
  EXPECT_EQ(KnownMeasures(s.image.get(), 1, s.scene.Params().height).size(),
            VelumoLib::kKnownMeasureCapacity);
}

}  // namespace
}  // namespace velumo::testing

namespace velumo::testing {
namespace {

// Method 2 resamples by the entered orientation: on values nobody entered
// it would add a meaningless image, so the run is refused and says why.
TEST_F(SourceRectifyTest, EnteredParametersNeverEnteredRefuseTheRun) {
  TSceneProject s(TiltedScene());
  RectificationSetupDlgLP.method = 2;
  answers.push_back(Press("OkBtn"));
  const TRectifyResult result = Run(s);
  EXPECT_EQ(result.outcome, TRectifyOutcome::kNoOrientation);
  EXPECT_EQ(boxes, QStringList{GetMsg(msg::m1514)});
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("RectificationSetupDlg")});
  ExpectNothingAdded(s);
}

}  // namespace
}  // namespace velumo::testing

namespace velumo::testing {
namespace {

// Where the image windows show a raster position (column, row, pixel
// centres at whole numbers): raster pixel (c, r) covers the drawing square
// [c, c + 1] x [H - r - 1, H - r], y up from the bottom edge.
T_POINT2D Shown(T_POINT2D raster, double rows) {
  return {raster.x + 0.5, rows - raster.y - 0.5};
}

// The windows of the façade are the markers: their corners, placed where
// the photograph's window shows them, are the control points; their
// centres are measured on the result's pixels. Each must land where the
// transferred corners put it, to a tenth of a pixel, and the georeference
// of those corners must give back its world position to the millimetre.
TEST_F(SourceRectifyTest, MarkersLandWhereTheirTransferredPointsSay) {
  VelumoTest::TSceneParams steep = TiltedScene();
  steep.camera.omega = 0.35;
  steep.camera.phi = -0.35;
  const struct {
    const char* name;
    VelumoTest::TSceneParams params;
    std::uint32_t method;
  } cases[] = {
      {"tilted, control points", TiltedScene(), 1},
      {"steep, control points", steep, 1},
      {"steep, plumb lines", steep, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSceneProject s(c.params);
    const double rows = c.params.height;
    const T_POINT2D axis = Shown(s.scene.OpticalAxis(), rows);
    s.image->SetOpticalAxis(&axis);
    for (const auto& w : s.scene.Windows())
      for (const auto& corner : w.corners)
        s.AddControlPoint(Shown(s.scene.FacadeToPixel(corner), rows), corner.x, corner.y);
    for (const auto& l : s.scene.PlumbLines())
      s.AddPlumbLine(Shown(l.start, rows), Shown(l.end, rows), l.refAngle,
                     std::hypot(l.facadeEnd.x - l.facadeStart.x, l.facadeEnd.y - l.facadeStart.y),
                     0);
    RectificationSetupDlgLP.method = c.method;
    Answer();
    const TRectifyResult result = Run(s);
    ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
    ASSERT_TRUE(opened);
    RectRef rect = Rect(s.image.get(), result.cmpId);
    ASSERT_TRUE(rect);
    const auto points = Points(rect.get());
    ASSERT_EQ(points.size(), s.scene.Windows().size() * 4);
    Pixara::IGfxRotoTrans* raw = nullptr;
    ASSERT_EQ(rect->CalcRotoTrans(1, &raw), 0u);
    const auto georef = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
    std::uint32_t width = 0, height = 0;
    opened->GetSize(&width, &height);

    T_POINT2D meanShift{0, 0}, meanWorldShift{0, 0};
    const double n = static_cast<double>(s.scene.Windows().size());
    for (std::size_t w = 0; w < s.scene.Windows().size(); ++w) {
      SCOPED_TRACE(w);
      T_POINT2D said{0, 0}, world{0, 0};
      double left = width, right = 0, top = height, bottom = 0;
      for (int i = 0; i < 4; ++i) {
        const T_POINT2D p = points[w * 4 + i].ImagePt;
        said = {said.x + p.x / 4, said.y + p.y / 4};
        const T_POINT2D f = s.scene.Windows()[w].corners[i];
        world = {world.x + f.x / 4, world.y + f.y / 4};
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, height - p.y), bottom = std::max(bottom, height - p.y);
      }
      const auto m = VelumoTest::MeasureDarkRect(
          opened.get(), static_cast<int>(left) - 4, static_cast<int>(top) - 4,
          static_cast<int>(right) + 4, static_cast<int>(bottom) + 4, 180.0, 50.0);
      ASSERT_GT(m.weight, 100.0);
      const T_POINT2D seen = Shown(m.centre, height);
      EXPECT_NEAR(seen.x, said.x, 0.1);
      EXPECT_NEAR(seen.y, said.y, 0.1);
      T_POINT2D measured{0, 0};
      ASSERT_EQ(georef->MapDrawingToSpace(&seen, &measured), 0);
      meanShift = {meanShift.x + (seen.x - said.x) / n, meanShift.y + (seen.y - said.y) / n};
      meanWorldShift = {meanWorldShift.x + (measured.x - world.x) / n,
                        meanWorldShift.y + (measured.y - world.y) / n};
    }
    // No shift common to all markers: in pixels and in metres.
    EXPECT_NEAR(meanShift.x, 0.0, 0.03);
    EXPECT_NEAR(meanShift.y, 0.0, 0.03);
    EXPECT_NEAR(meanWorldShift.x, 0.0, 0.001);
    EXPECT_NEAR(meanWorldShift.y, 0.0, 0.001);
    opened = {};
  }
}

// A destination that cannot be made as wide as first asked: the
// rectifier shrinks its grid to a size it gets.
class CNarrowDestination : public Imarex::IRfRasterImageImp {
 public:
  using IRfRasterImageImp::Create;
  int Create(std::uint32_t w, std::uint32_t h, std::uint32_t format,
             std::span<const std::uint32_t> palette) override {
    if (first == 0) first = w;
    if (w > first * 4 / 5) return Imarex::kRasterNoMemory;
    return IRfRasterImageImp::Create(w, h, format, palette);
  }
  std::uint32_t first = 0;
};

// After the shrink for lack of memory the control points are carried by
// the grid that made the pixels: the photograph's corners land on the
// corners of the trapezium, and the windows' corners on the windows.
TEST_F(SourceRectifyTest, AfterAShrinkForMemoryThePointsLandWhereThePixelsAre) {
  TSceneProject s(TiltedScene());
  Evidence(s);
  const double rows = s.scene.Params().height, columns = s.scene.Params().width;
  const T_POINT2D corners[] = {{0, 0}, {columns - 1, 0}, {columns - 1, rows - 1}, {0, rows - 1}};
  for (const T_POINT2D& c : corners) s.AddControlPoint(Shown(c, rows), 0, 0, kNotUsed);
  CNarrowDestination* narrow = nullptr;
  hooks.newDestination = [&narrow] {
    narrow = new CNarrowDestination;
    return Fondix::StdRef<Imarex::IRasterImage>::Adopt(narrow);
  };
  Answer();
  const TRectifyResult result = Run(s);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
  ASSERT_TRUE(opened);
  std::uint32_t width = 0, height = 0;
  opened->GetSize(&width, &height);
  ASSERT_TRUE(narrow);
  ASSERT_LE(width, narrow->first * 4 / 5);
  RectRef rect = Rect(s.image.get(), result.cmpId);
  ASSERT_TRUE(rect);
  T_POINT2D trapezium[4];
  ASSERT_EQ(rect->GetTrapezium(trapezium), 0u);
  const auto points = Points(rect.get());
  const std::size_t windows = s.scene.Windows().size() * 4;
  ASSERT_EQ(points.size(), windows + 1 + std::size(corners));
  for (std::size_t i = 0; i < std::size(corners); ++i) {
    const T_POINT2D p = VelumoLib::DrawingToRaster(points[windows + 1 + i].ImagePt, height);
    EXPECT_NEAR(p.x, trapezium[i].x, 0.01) << i;
    EXPECT_NEAR(p.y, trapezium[i].y, 0.01) << i;
  }
  for (std::size_t w = 0; w < s.scene.Windows().size(); ++w) {
    double left = width, right = 0, top = height, bottom = 0;
    for (int i = 0; i < 4; ++i) {
      const T_POINT2D p = VelumoLib::DrawingToRaster(points[w * 4 + i].ImagePt, height);
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    const auto m = VelumoTest::MeasureDarkRect(
        opened.get(), static_cast<int>(left) - 4, static_cast<int>(top) - 4,
        static_cast<int>(right) + 4, static_cast<int>(bottom) + 4, 180.0, 50.0);
    EXPECT_NEAR(m.centre.x, (left + right) / 2, 1.0) << w;
    EXPECT_NEAR(m.centre.y, (top + bottom) / 2, 1.0) << w;
  }
}

}  // namespace
}  // namespace velumo::testing
