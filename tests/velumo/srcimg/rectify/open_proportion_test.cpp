// Plumb lines that leave the ratio of height to width open (a level camera
// turned to the façade, a camera square to it tilted up, one edge marked
// twice), through the rectify command: the ratio comes from lengths along
// both directions or from a focal distance given; without either the user
// is told before the result is accepted, and no guessed focal distance is
// stored as measured.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "exif_photo.h"
#include "rectify_fixture.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/photo_focal.h"

namespace velumo::testing {
namespace {

using Kartex::T_POINT2D;

constexpr double kHalfPi = std::numbers::pi / 2;
constexpr std::uint8_t kNotUsed = 1;
constexpr std::uint8_t kNoLength = 2;

// How the façade's edges are marked: the two side edges, the plinth and
// the cornice; or the left edge twice, or in two halves, for the sides.
enum class TMarks { kEdges, kLeftTwice, kLeftInHalves };

struct TShot {
  const char* name;
  double mm, omega, phi;
  TMarks marks;
};

// A pixel's height over its width in the result, and the worst window
// corner off its place once the result is scaled to the façade, metres.
struct TResultFit {
  double ratio = 0.0;
  double worst = 0.0;
};

class OpenProportionTest : public RectifyTest {
 protected:
  void SetUp() override {
    RectifyTest::SetUp();
    RectificationSetupDlgLP = TRectificationSetup{};
    RectificationSetupDlgLP.interpolation = 0;
    TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons buttons) {
      boxes << text;
      return buttons == TMsgButtons::kOkCancel ? question : TMsgAnswer::kOk;
    });
    hooks.addToProject = &AddRectifiedToSource;
    hooks.openWindow = [this](VelumoLib::IVelumoSrcImage*, std::uint32_t id,
                              Fondix::StdRef<Imarex::IRasterImage>) { openedId = id; };
  }

  // The shot's photograph (a blank raster of its size) with its edges
  // marked as plumb lines; lengths on the plinth and on the left edge as
  // asked; every window corner as a control point kept out of the
  // computations, to show where the result puts it.
  static std::unique_ptr<TSceneProject> Shot(const TShot& shot, bool plinthLength,
                                             bool edgeLength) {
    auto s = std::make_unique<TSceneProject>(VelumoTest::FacadeShot(shot.mm, shot.omega, shot.phi),
                                             false);
    const double w = s->scene.Params().facadeWidth, h = s->scene.Params().facadeHeight;
    auto add = [&](T_POINT2D a, T_POINT2D b, double angle, double length) {
      s->AddPlumbLine(s->Model(s->scene.FacadeToPixel(a)), s->Model(s->scene.FacadeToPixel(b)),
                      angle, length, length > 0.0 ? 0 : kNoLength);
    };
    const double edge = edgeLength ? h : 0.0;
    switch (shot.marks) {
      case TMarks::kEdges:
        add({0, 0}, {0, h}, 0.0, edge);
        add({w, 0}, {w, h}, 0.0, 0.0);
        break;
      case TMarks::kLeftTwice:
        add({0, 0}, {0, h}, 0.0, edge);
        add({0, 0.02 * h}, {0, 0.98 * h}, 0.0, 0.0);
        break;
      case TMarks::kLeftInHalves:
        add({0, 0}, {0, h / 2}, 0.0, edgeLength ? h / 2 : 0.0);
        add({0, h / 2}, {0, h}, 0.0, 0.0);
        break;
    }
    add({0, 0}, {w, 0}, kHalfPi, plinthLength ? w : 0.0);
    add({0, h}, {w, h}, kHalfPi, 0.0);
    for (const auto& window : s->scene.Windows())
      for (const auto& corner : window.corners)
        s->AddControlPoint(s->Model(s->scene.FacadeToPixel(corner)), corner.x, corner.y, kNotUsed);
    return s;
  }

  TRectifyResult Run(TSceneProject& s, const TPlumbPrecisions* precisions = nullptr) {
    boxes.clear();
    openedId = 0xFFFFFFFF;
    answers.push_back(Press("OkBtn"));
    answers.push_back(Loop());
    return DoCmd_Rectify({s.project.get(), s.image.get(), s.raster.get(), &main, precisions},
                         hooks);
  }

  // Every plumb line's ends placed at the zoom.
  static TPlumbPrecisions PlacedAt(TSceneProject& s, double zoom) {
    TPlumbPrecisions out;
    std::uint32_t n = 0;
    s.image->GetCadentiCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t id = 0;
      s.image->IdOfCadenteByIndex(i, &id);
      const double p = VelumoLib::ClickPrecisionAtZoom(zoom);
      out[id] = {p, p};
    }
    return out;
  }

  static QString InfoNote(VelumoLib::IVelumoRectifiedImage* r) {
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    r->GetImageInfo(&info);
    return QString::fromStdU16String(std::u16string(info.Description));
  }

  static Fondix::StdRef<VelumoLib::IVelumoRectifiedImage> Result(TSceneProject& s,
                                                                 std::uint32_t id) {
    VelumoLib::IVelumoCmpImage* raw = nullptr;
    if (s.image->GetComputedImageByID(id, &raw) != 0) return {};
    auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(raw);
    void* out = nullptr;
    if (cmp->QueryInterface(VelumoLib::IID_IVelumoRectifiedImage, &out) != Fondix::kQIOk) return {};
    return Fondix::StdRef<VelumoLib::IVelumoRectifiedImage>::Adopt(
        static_cast<VelumoLib::IVelumoRectifiedImage*>(out));
  }

  // The window corners where the result put them, against the façade:
  // x and y scales fitted apart.
  static TResultFit Fit(VelumoLib::IVelumoRectifiedImage* r) {
    std::uint32_t n = 0;
    r->GetGCPointCount(&n);
    std::vector<VelumoLib::VelumoRctfdGCPoint> points(n);
    double mx = 0, my = 0, mX = 0, mY = 0;
    for (auto& p : points) {
      p.Size = sizeof p;
      r->GetGCPoint(static_cast<std::uint32_t>(&p - points.data()), &p);
      mx += p.ImagePt.x / n, my += p.ImagePt.y / n, mX += p.X / n, mY += p.Y / n;
    }
    double sxx = 0, sXX = 0, syy = 0, sYY = 0;
    for (const auto& p : points) {
      sxx += (p.ImagePt.x - mx) * (p.X - mX), sXX += (p.X - mX) * (p.X - mX);
      syy += (p.ImagePt.y - my) * (p.Y - mY), sYY += (p.Y - mY) * (p.Y - mY);
    }
    const double sx = sxx / sXX, sy = syy / sYY;
    TResultFit fit;
    fit.ratio = std::abs(sx / sy);
    // The façade scaled by the width: any height out of proportion shows.
    for (const auto& p : points) {
      const double dx = (p.ImagePt.x - mx) / sx - (p.X - mX);
      const double dy = (p.ImagePt.y - my) / std::copysign(sx, sy) - (p.Y - mY);
      fit.worst = std::max(fit.worst, std::hypot(dx, dy));
    }
    return fit;
  }

  // Runs the command, which adds its result asking nothing: a pixel as
  // high as it is wide within 0.0002, every window corner within 2 mm.
  // Answers the focal distance of the result's image information (NaN
  // without a result).
  double ExpectTrueResult(TSceneProject& s, const TPlumbPrecisions* precisions = nullptr) {
    const TRectifyResult result = Run(s, precisions);
    EXPECT_EQ(result.outcome, TRectifyOutcome::kAdded) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    auto rectified = Result(s, result.cmpId);
    if (!rectified) {
      ADD_FAILURE() << "no result";
      return std::numeric_limits<double>::quiet_NaN();
    }
    const TResultFit fit = Fit(rectified.get());
    EXPECT_NEAR(fit.ratio, 1.0, 2e-4);
    EXPECT_LT(fit.worst, 0.002);
    note = InfoNote(rectified.get());
    return InfoFocal(rectified.get());
  }

  static double InfoFocal(VelumoLib::IVelumoRectifiedImage* r) {
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    r->GetImageInfo(&info);
    return info.FocalDistance;
  }
  static double SourceInfoFocal(TSceneProject& s) {
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    s.image->GetImageInfo(&info);
    return info.FocalDistance;
  }

  QWidget main;
  TRectifyHooks hooks;
  TMsgAnswer question = TMsgAnswer::kOk;
  std::uint32_t openedId = 0xFFFFFFFF;
  QString note;  // the last true result's note in its image information
};

// The words of a message before its first number: what two fillings share.
QString Lead(const QString& a, const QString& b) {
  int n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return a.left(n);
}

::testing::Message Name(const TShot& shot) {
  return ::testing::Message() << shot.name << ", " << shot.mm << " mm";
}

const TShot kOpenShots[] = {
    {"level, turned 25", 24, 0, 25, TMarks::kEdges},
    {"level, turned 22", 50, 0, 22, TMarks::kEdges},
    {"level, turned 30", 85, 0, 30, TMarks::kEdges},
    {"tilted up 15", 24, 15, 0, TMarks::kEdges},
    {"tilted up 20", 50, 20, 0, TMarks::kEdges},
    {"tilted up 17", 85, 17, 0, TMarks::kEdges},
    {"tilted 10, left edge twice", 24, 10, 0, TMarks::kLeftTwice},
    {"tilted 10, left edge in halves", 50, 10, 0, TMarks::kLeftInHalves},
    {"tilted 10, left edge twice", 85, 10, 0, TMarks::kLeftTwice},
};

// The question of a ratio nothing fixes: what the lines leave open, what
// to add, and that OK takes a guess.
QString OpenQuestion(const QString& advice, double usualMm) {
  return FormatMsg(msg::m5796, Text(QStringLiteral("facade.png"))) + QStringLiteral("\n\n") +
         advice + QStringLiteral("\n\n") + FormatMsg(msg::m5799, usualMm);
}

// Without a length or a focal distance the user is asked before the result
// is accepted: Cancel adds nothing; OK adds the usual camera's result,
// whose focal distance is not stored in the image information.
TEST_F(OpenProportionTest, WithoutALengthOrAFocalDistanceTheUserIsAskedFirst) {
  for (const TShot& shot : kOpenShots) {
    SCOPED_TRACE(Name(shot));
    auto s = Shot(shot, false, false);
    question = TMsgAnswer::kCancel;
    TRectifyResult result = Run(*s);
    EXPECT_EQ(result.outcome, TRectifyOutcome::kNoOrientation);
    EXPECT_EQ(s->ComputedCount(), 0u);
    EXPECT_EQ(openedId, 0xFFFFFFFFu);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(FormatMsg(msg::m5796, Text(QStringLiteral("facade.png"))) +
                                    QStringLiteral("\n\n") + GetMsg(msg::m5797)))
        << boxes[0].toStdString();

    question = TMsgAnswer::kOk;
    result = Run(*s);
    ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded);
    ASSERT_EQ(boxes.size(), 1);
    auto rectified = Result(*s, result.cmpId);
    ASSERT_TRUE(rectified);
    double focal = 0.0;
    rectified->GetFocalDist(&focal);
    const VelumoLib::TPhotoFrame frame = RasterFrame(s->raster.get());
    EXPECT_EQ(boxes[0],
              OpenQuestion(GetMsg(msg::m5797), VelumoLib::EquivalentFocal(focal, frame) * 1000.0));
    EXPECT_EQ(InfoFocal(rectified.get()), SourceInfoFocal(*s));
    EXPECT_NE(InfoFocal(rectified.get()), focal);
  }
}

// A length along one direction fixes only the scale: the user is still
// asked, told to add one along the other direction.
TEST_F(OpenProportionTest, ALengthAlongOneDirectionFixesOnlyTheScale) {
  for (const TShot& shot : {kOpenShots[0], kOpenShots[4], kOpenShots[6]}) {
    for (bool plinth : {true, false}) {
      SCOPED_TRACE(Name(shot) << (plinth ? ", plinth" : ", edge"));
      auto s = Shot(shot, plinth, !plinth);
      question = TMsgAnswer::kCancel;
      EXPECT_EQ(Run(*s).outcome, TRectifyOutcome::kNoOrientation);
      ASSERT_EQ(boxes.size(), 1);
      EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m5798)));
      EXPECT_EQ(s->ComputedCount(), 0u);
    }
  }
}

// Lengths along both directions fix the ratio, asked nothing where the
// ends were placed zoomed in (the axes' angle rests on the lines): a pixel
// is as high as it is wide within 0.0002 and every window corner in place;
// the usual camera's focal distance is not stored as measured.
TEST_F(OpenProportionTest, LengthsAlongBothDirectionsFixTheRatio) {
  for (const TShot& shot : kOpenShots) {
    SCOPED_TRACE(Name(shot));
    auto s = Shot(shot, true, true);
    const TPlumbPrecisions close = PlacedAt(*s, 8.0);
    EXPECT_EQ(ExpectTrueResult(*s, &close), SourceInfoFocal(*s));
  }
}

// A focal distance given, with the lines' ends placed zoomed in, fixes the
// ratio, asked nothing: from the EXIF data (the 35 mm equivalent) and from
// the image information; it is stored as the measure it is.
TEST_F(OpenProportionTest, AFocalDistanceGivenFixesTheRatio) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("open_proportion_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const TShot& shot : kOpenShots) {
    for (std::uint32_t option : {1u, 2u}) {
      SCOPED_TRACE(Name(shot) << (option == 1 ? ", EXIF" : ", image information"));
      auto s = Shot(shot, false, false);
      const double f = s->scene.Params().camera.focalDist;
      if (option == 1) {
        Exiv2::ExifData exif;
        exif["Exif.Photo.FocalLengthIn35mmFilm"] = static_cast<std::uint16_t>(shot.mm);
        const std::filesystem::path file = ExifPhoto(folder, "facade.jpg", exif);
        ASSERT_EQ(s->image->SetFileName(file.u16string().c_str()), 0u);
      } else {
        VelumoLib::VelumoImageInfo info{};
        info.Size = sizeof info;
        ASSERT_EQ(s->image->GetImageInfo(&info), 0u);
        info.FocalDistance = f;
        ASSERT_EQ(s->image->SetImageInfo(&info), 0u);
      }
      RectificationSetupDlgLP.focalOption = option;
      const TPlumbPrecisions close = PlacedAt(*s, 8.0);
      EXPECT_NEAR(ExpectTrueResult(*s, &close), f, 1e-9 * f);
    }
  }
  std::filesystem::remove_all(folder);
}

// Exact lines of a level camera turned 25 degrees and tilted 0.5 or 2
// degrees fix the camera. Placed at a close zoom they fix it to what a
// survey takes: its own, asked nothing, the ratio exact and the focal
// distance stored, the note saying how well the ratio is known (85 mm
// tilted half a degree leaves it to 0.7 per cent even then, and asks).
TEST_F(OpenProportionTest, LinesThatFixTheCameraKeepIt) {
  const std::pair<double, double> shots[] = {{24.0, 0.5}, {24.0, 2.0}, {85.0, 2.0}};
  for (const auto& [mm, tilt] : shots) {
    {
      const TShot shot{"level, turned 25, tilted", mm, tilt, 25, TMarks::kEdges};
      SCOPED_TRACE(Name(shot) << " " << tilt);
      auto s = Shot(shot, false, false);
      const double f = s->scene.Params().camera.focalDist;
      const TPlumbPrecisions close = PlacedAt(*s, 8.0);
      EXPECT_NEAR(ExpectTrueResult(*s, &close), f, 1e-5 * f);
      EXPECT_TRUE(
          note.startsWith(Lead(FormatMsg(msg::m5818, 1.0, 1.0), FormatMsg(msg::m5818, 2.0, 2.0))))
          << note.toStdString();
    }
  }
}

// The same lines clicked at the window's fit zoom (a screen pixel some four
// of the photograph's): the clicks move the ratio by more than half a per
// cent, and the user is asked, told by how much; OK gives the lines' own
// camera (exact here), its focal distance not stored as a measure.
TEST_F(OpenProportionTest, LinesClickedAtTheFitZoomAsk) {
  for (double mm : {24.0, 85.0}) {
    for (double tilt : {0.5, 2.0}) {
      const TShot shot{"level, turned 25, tilted", mm, tilt, 25, TMarks::kEdges};
      SCOPED_TRACE(Name(shot) << " " << tilt);
      auto s = Shot(shot, false, false);
      const double f = s->scene.Params().camera.focalDist;
      const TRectifyResult result = Run(*s);
      ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded);
      ASSERT_EQ(boxes.size(), 1);
      const QString spreadStart = Lead(FormatMsg(msg::m5794, 1.0), FormatMsg(msg::m5794, 2.0));
      EXPECT_TRUE(boxes[0].startsWith(spreadStart)) << boxes[0].toStdString();
      EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m5797)));
      const VelumoLib::TPhotoFrame frame = RasterFrame(s->raster.get());
      EXPECT_TRUE(
          boxes[0].endsWith(FormatMsg(msg::m5795, VelumoLib::EquivalentFocal(f, frame) * 1000.0)))
          << boxes[0].toStdString();
      auto rectified = Result(*s, result.cmpId);
      ASSERT_TRUE(rectified);
      const TResultFit fit = Fit(rectified.get());
      EXPECT_NEAR(fit.ratio, 1.0, 2e-4);
      EXPECT_EQ(InfoFocal(rectified.get()), SourceInfoFocal(*s));
    }
  }
}

// A long lens (135 and 85 mm) turned well away and tilted up a little, its
// exact lines placed zoomed in and a length along each direction: the
// lines fix the camera and the lengths the ratio, asked nothing. The camera
// delivered meets the lines: a pixel square within 0.0002, every window
// corner within 2 mm (the usual camera taken instead missed them by 4 to 8
// pixels, the façade by up to 11 mm). The note says the lengths fix the
// ratio.
TEST_F(OpenProportionTest, ALongLensWithLengthsBothWaysGivesTheTrueResult) {
  const TShot shots[] = {{"turned 35, tilted 0.5", 135, 0.5, 35, TMarks::kEdges},
                         {"turned 35, tilted 0.8", 135, 0.8, 35, TMarks::kEdges},
                         {"turned 35, tilted 0.5", 85, 0.5, 35, TMarks::kEdges}};
  for (const TShot& shot : shots) {
    SCOPED_TRACE(Name(shot));
    auto s = Shot(shot, true, true);
    const TPlumbPrecisions close = PlacedAt(*s, 8.0);
    ExpectTrueResult(*s, &close);
    EXPECT_TRUE(note.startsWith(Lead(FormatMsg(msg::m5819, 1.0), FormatMsg(msg::m5819, 2.0))))
        << note.toStdString();
  }
}

// A 135 mm lens tilted up half a degree and turned 35, its true focal
// distance in the image information and taken, exact edges placed at the
// window's fit zoom: the focal distance fixes the focal distance, yet the
// lines with it leave the ratio to their clicks by more than half a per
// cent. The user is asked, told what the focal distance fixes and that OK
// takes the lines' shape with it; on OK the note says the same, and the
// focal distance is stored as the measure it is.
TEST_F(OpenProportionTest, AFocalDistanceGivenDoesNotSilenceAnOpenRatio) {
  const TShot shot{"turned 35, tilted 0.5", 135, 0.5, 35, TMarks::kEdges};
  auto s = Shot(shot, false, false);
  const double f = s->scene.Params().camera.focalDist;
  VelumoLib::VelumoImageInfo info{};
  info.Size = sizeof info;
  ASSERT_EQ(s->image->GetImageInfo(&info), 0u);
  info.FocalDistance = f;
  ASSERT_EQ(s->image->SetImageInfo(&info), 0u);
  RectificationSetupDlgLP.focalOption = 2;
  question = TMsgAnswer::kOk;
  const TRectifyResult result = Run(*s);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith(Lead(FormatMsg(msg::m5794, 1.0), FormatMsg(msg::m5794, 2.0))))
      << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m5827))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m5826))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].endsWith(GetMsg(msg::m5831))) << boxes[0].toStdString();
  auto rectified = Result(*s, result.cmpId);
  ASSERT_TRUE(rectified);
  EXPECT_NEAR(InfoFocal(rectified.get()), f, 1e-9 * f);
  const QString note = InfoNote(rectified.get());
  EXPECT_TRUE(
      note.startsWith(Lead(FormatMsg(msg::m5828, 1.0, 1.0), FormatMsg(msg::m5828, 2.0, 2.0))))
      << note.toStdString();
  EXPECT_FALSE(note.contains(FormatMsg(msg::m5820, 1.0).left(20)));
}

// The question on a photograph whose EXIF data hold a focal distance the
// set-up did not use says so and how to use it; with a length only along
// a diagonal it says what to add. On OK a usual camera's focal distance is
// noted as guessed.
TEST_F(OpenProportionTest, TheQuestionSaysWhatToUseAndWhatToAdd) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("shape_question_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const TShot& shot = kOpenShots[0];
  auto s = Shot(shot, false, false);
  Exiv2::ExifData exif;
  exif["Exif.Photo.FocalLengthIn35mmFilm"] = static_cast<std::uint16_t>(shot.mm);
  const std::filesystem::path file = ExifPhoto(folder, "facade.jpg", exif);
  ASSERT_EQ(s->image->SetFileName(file.u16string().c_str()), 0u);
  RectificationSetupDlgLP.focalOption = 0;
  question = TMsgAnswer::kOk;
  TRectifyResult result = Run(*s);
  ASSERT_EQ(result.outcome, TRectifyOutcome::kAdded);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains(FormatMsg(msg::m5816, shot.mm))) << boxes[0].toStdString();
  auto rectified = Result(*s, result.cmpId);
  ASSERT_TRUE(rectified);
  double focal = 0.0;
  rectified->GetFocalDist(&focal);
  EXPECT_TRUE(InfoNote(rectified.get())
                  .endsWith(FormatMsg(
                      msg::m5822,
                      VelumoLib::EquivalentFocal(focal, RasterFrame(s->raster.get())) * 1000.0)))
      << InfoNote(rectified.get()).toStdString();

  // A length along the façade's diagonal only.
  auto d = Shot(shot, false, false);
  const double w = d->scene.Params().facadeWidth, h = d->scene.Params().facadeHeight;
  d->AddPlumbLine(d->Model(d->scene.FacadeToPixel({0, 0})),
                  d->Model(d->scene.FacadeToPixel({w, h})), 0.0, std::hypot(w, h), 1);
  question = TMsgAnswer::kCancel;
  EXPECT_EQ(Run(*d).outcome, TRectifyOutcome::kNoOrientation);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains(GetMsg(msg::m5817))) << boxes[0].toStdString();
  EXPECT_FALSE(boxes[0].contains(GetMsg(msg::m5798)));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velumo::testing
