// A hatch made through the hatch command at 30 degrees runs counter-clockwise
// from the world's x axis, as the exported files hold it: the window shows
// its one-line pattern rising to the right when the georeference keeps the
// image's orientation, and falling where it mirrors or turns it past 30
// degrees, also when a new world file turned the image after the hatch was
// made.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cmath>
#include <map>
#include <numbers>

#include "dravio/model/drawing.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "tests/velumo/harness/hatch_dialog.h"
#include "tests/velumo/harness/ink_slope.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_file_session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/imagewin/hatch_setup_dlg.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint16_t kCmdRecalc = 901, kCmdGeoRefTfw = 906;

bool IsRed(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
}

struct TGeorefCase {
  const char* name;
  double degrees;  // the georeference's turn
  bool mirrored;
  bool rises;  // where 30 degrees in the world falls on the image
};

// The hatch command asks for a georeference first. World 30 degrees in
// drawing coordinates (y up, as the window shows them):
// a turn by t shows it at 30 - t, a mirror at -30, both at t - 30.
constexpr TGeorefCase kCases[] = {
    {"north up", 0, false, true},
    {"mirrored", 0, true, false},
    {"turned by 60 degrees", 60, false, false},
    {"turned by 60 degrees and mirrored", 60, true, true},
};

Fondix::StdRef<Pixara::IGfxRotoTrans> MakeGeoref(const TGeorefCase& c) {
  auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  auto k = Pixara::IdentityRotoTransCoeffs();
  k.SpaceOrigin = {5000, 3000};
  k.Rotation = c.degrees * std::numbers::pi / 180;
  k.ScaleX = 0.01;
  k.ScaleY = c.mirrored ? -0.01 : 0.01;
  EXPECT_EQ(geo->SetCoeffs(&k), 0);
  return geo;
}

// The scene's red square, under the georeference (or none).
void AddRedSquare(const TScene& scene, Pixara::IGfxRotoTrans* geo) {
  AddVector(scene.image.get(), VelumoLib::VVK_POLYGON,
            {{100, 200}, {400, 200}, {400, 500}, {100, 500}}, geo);
  VelumoLib::IVelumoVectors* rawSet = nullptr;
  ASSERT_EQ(scene.image->GetVectors(&rawSet), 0u);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
  VelumoLib::IVelumoVector* raw = nullptr;
  ASSERT_EQ(set->GetVectorByIndex(0, &raw), 0u);
  const auto polygon = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  ASSERT_EQ(polygon->SetColor(0x0000FF), 0u);
}

// Everything hatched with the one-line pattern at 30 degrees.
void HatchAll(TSession& s) {
  ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
  AnswerHatchDialog(s, QStringLiteral("LINES0"), QStringLiteral("30"), QStringLiteral("10"));
  ASSERT_TRUE(s.Command(rctcmd::kDrawHatch));
  s.Settle();
  ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
}

// The view on the square.
void ViewSquare(TSession& s, TRectifiedImageForm& form) {
  s.SetView(form, 1.0, {250, 350});
  s.Settle();
}

// The slope of the ink inside the square as the window shows it; the
// picture is kept under the name.
TInkSlope ShownSlope(TSession& s, TRectifiedImageForm& form, const QString& name) {
  const QImage picture =
      form.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  picture.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath(name));
  // Inside the boundary, away from its red sides.
  const QRect area = QRect(s.ClientOf({115, 485}), s.ClientOf({385, 215})).normalized();
  return InkSlope(picture, area, IsRed);
}

void ExpectSlope(const TInkSlope& slope, bool rises) {
  if (rises) {
    EXPECT_GT(slope.rising, 400);
    EXPECT_GT(slope.rising, 5 * slope.falling);
  } else {
    EXPECT_GT(slope.falling, 400);
    EXPECT_GT(slope.falling, 5 * slope.rising);
  }
}

class RctfdHatchAngleTest : public SessionTest {};

TEST_F(RctfdHatchAngleTest, AOneLinePatternAtThirtyDegreesRunsCounterClockwiseInTheWorld) {
  for (const TGeorefCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s);
      const auto geo = MakeGeoref(c);
      ASSERT_EQ(scene.image->SetRotoTrans(geo.get()), 0u);
      AddRedSquare(scene, geo.get());
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      HatchAll(s);
      ViewSquare(s, *form);
      ExpectSlope(
          ShownSlope(
              s, *form,
              QStringLiteral("hatch_30_%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_'))),
          c.rises);
    });
  }
}

// The share of the red square's inside, away from its sides, that the
// window shows in red once everything is hatched with the pattern at the
// scale and shown at the zoom; -1 when the session could not get there.
double ShownHatchInk(TSession& s, const QString& pattern, const QString& scale, double zoom) {
  const TScene scene = MakeScene(s);
  const auto geo = MakeGeoref(kCases[0]);
  if (scene.image->SetRotoTrans(geo.get()) != 0) return -1;
  AddRedSquare(scene, geo.get());
  TRectifiedImageForm* form = Open(s, scene);
  if (!form || !s.Command(rctcmd::kEditSelectAll)) return -1;
  AnswerHatchDialog(s, pattern, QStringLiteral("0"), scale);
  if (!s.Command(rctcmd::kDrawHatch) || !s.Command(rctcmd::kEditUnselectAll)) return -1;
  s.SetView(*form, zoom, {250, 350});
  s.Settle();
  const QImage picture =
      form->PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  picture.save(
      QDir(VELUMO_RCTFDIMG_PICTURE_DIR)
          .filePath(
              QStringLiteral("hatch_%1_%2_zoom_%3.png").arg(pattern.toLower(), scale).arg(zoom)));
  // Inside the boundary, away from its sides.
  const QRect area = QRect(s.ClientOf({110, 490}), s.ClientOf({390, 210}))
                         .normalized()
                         .intersected(picture.rect());
  if (area.width() * area.height() <= 100) return -1;
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += IsRed(picture.pixel(x, y));
  return double(ink) / (area.width() * area.height());
}

// A diagonal cross hatch at small scales: the window draws a pattern's lines
// a fixed count of screen pixels apart at every zoom, so where they would
// stand closer than two pixels the area is filled; never an empty boundary
// or a moiré.
TEST_F(RctfdHatchAngleTest, APatternTooDenseForTheScreenFillsItsArea) {
  const struct {
    const char* scale;
    double zoom;
    bool filled;
  } cases[] = {{"0.3", 1.0, true},  {"0.3", 4.0, true}, {"0.5", 1.0, true},
               {"0.5", 0.25, true}, {"1", 1.0, false},  {"1", 0.25, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " at zoom " + std::to_string(c.zoom));
    RunSession([&](TSession& s) {
      const double covered =
          ShownHatchInk(s, QStringLiteral("DIAGCROSS"), QString::fromLatin1(c.scale), c.zoom);
      ASSERT_GE(covered, 0);
      if (c.filled) {
        EXPECT_GT(covered, 0.95);
      } else {
        EXPECT_GT(covered, 0.1);
        EXPECT_LT(covered, 0.9);
      }
    });
  }
}

// The masonry file's concrete, short dashes on lines less than two pixels
// apart at these scales: its dashes ink a quarter of the wall or less, so
// the window draws them at every zoom instead of filling the wall.
TEST_F(RctfdHatchAngleTest, ShortDashesAreDrawnHoweverCloseTheirLines) {
  const struct {
    const char* scale;
    double zoom;
  } cases[] = {{"0.3", 1.0}, {"0.3", 4.0}, {"0.25", 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " at zoom " + std::to_string(c.zoom));
    RunSession([&](TSession& s) {
      const double covered =
          ShownHatchInk(s, QStringLiteral("CONCRETE"), QString::fromLatin1(c.scale), c.zoom);
      ASSERT_GE(covered, 0);
      EXPECT_GT(covered, 0.05);
      EXPECT_LT(covered, 0.5);
    });
  }
}

class RctfdHatchWorldFileTest : public RctfdFileSessionTest {};

// A hatch made under a world file that keeps the image's orientation, then
// a world file that turns the image by 60 degrees loaded and everything
// recalculated: the window shows the pattern at 30 degrees in the new
// world, falling on the image.
TEST_F(RctfdHatchWorldFileTest, ANewWorldFileTurnsTheShownPatternWithTheWorld) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddRedSquare(scene, nullptr);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // The view stays as it is: the window shows what the commands left.
    ViewSquare(s, *form);
    openName = WriteFile("plain.tfw", "0.01\n0\n0\n-0.01\n50\n30\n");
    ASSERT_TRUE(s.Command(kCmdGeoRefTfw));
    HatchAll(s);
    ExpectSlope(ShownSlope(s, *form, QStringLiteral("hatch_30_plain_world_file.png")), true);
    const double c = 0.01 * std::cos(std::numbers::pi / 3),
                 d = 0.01 * std::sin(std::numbers::pi / 3);
    openName = WriteFile("turned.tfw", QStringLiteral("%1\n%2\n%2\n%3\n50\n30\n")
                                           .arg(c, 0, 'g', 17)
                                           .arg(d, 0, 'g', 17)
                                           .arg(-c, 0, 'g', 17)
                                           .toStdString());
    ASSERT_TRUE(s.Command(kCmdGeoRefTfw));
    ASSERT_TRUE(s.Command(kCmdRecalc));
    ExpectSlope(ShownSlope(s, *form, QStringLiteral("hatch_30_turned_world_file.png")), false);
  });
}

bool IsInk(QRgb c) {
  return qGray(c) < 128;
}

// The previews of the hatch dialog's list, by pattern name, without their
// frame.
std::map<QString, QImage> DialogPreviews(THatchSetupDlg& d) {
  std::map<QString, QImage> out;
  auto* categories = d.findChild<QComboBox*>("CategoryComboBox");
  auto* list = d.findChild<QListWidget*>("HatchesListBox");
  for (int c = 0; c < categories->count(); ++c) {
    categories->setCurrentIndex(c);
    emit categories->activated(c);
    for (int i = 0; i < list->count(); ++i) {
      const QImage full = list->item(i)
                              ->icon()
                              .pixmap(list->iconSize())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
      out[list->item(i)->text().section(QLatin1Char('\n'), -1)] =
          full.copy(full.rect().adjusted(1, 1, -1, -1));
    }
  }
  return out;
}

// Ink runs along a row and rows with ink.
int RunsInRow(const QImage& img, int y) {
  int runs = 0;
  bool was = false;
  for (int x = 0; x < img.width(); ++x) {
    const bool on = IsInk(img.pixel(x, y));
    runs += on && !was;
    was = on;
  }
  return runs;
}

// Each preview of the dialog shows its pattern: several dashed lines, rows
// of dots, both diagonals of a cross-hatch, and a line at 45 degrees
// rising to the right as the pattern file turns it.
TEST_F(RctfdHatchAngleTest, TheDialogPreviewsDrawEveryPattern) {
  RunSession([&](TSession&) {
    ASSERT_NE(HatchRegistry, nullptr);
    THatchSetupDlg dialog(nullptr, HatchRegistry);
    const auto previews = DialogPreviews(dialog);
    for (const char* name : {"DASH", "DOTS", "DIAGCROSS", "LINES45"})
      ASSERT_TRUE(previews.count(QString::fromLatin1(name))) << name;
    const QImage& dash = previews.at("DASH");
    int dashedRows = 0;
    for (int y = 0; y < dash.height(); ++y) dashedRows += RunsInRow(dash, y) >= 3;
    EXPECT_GE(dashedRows, 3) << "dashed lines";
    const QImage& dots = previews.at("DOTS");
    int dotRows = 0, dotCount = 0;
    for (int y = 0; y < dots.height(); ++y) {
      const int runs = RunsInRow(dots, y);
      dotRows += runs > 0;
      dotCount += runs;
    }
    EXPECT_GE(dotRows, 2) << "rows of dots";
    EXPECT_GE(dotCount, 8) << "dots";
    const TInkSlope cross =
        InkSlope(previews.at("DIAGCROSS"), previews.at("DIAGCROSS").rect(), IsInk, 4, 4);
    EXPECT_GE(cross.rising, 40);
    EXPECT_GE(cross.falling, 40);
    const TInkSlope diagonal =
        InkSlope(previews.at("LINES45"), previews.at("LINES45").rect(), IsInk, 4, 4);
    EXPECT_GE(diagonal.rising, 40);
    EXPECT_GT(diagonal.rising, 5 * diagonal.falling);
  });
}

}  // namespace
}  // namespace velumo::harness
