// Modify commands typed into a rectified window's command line: a typed
// angle is degrees, counter-clockwise; the prompts that take a number say
// its unit; input a prompt cannot take is answered with what it expects;
// a command on the selection with nothing selected says so and ends.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "tests/velumo/cmdline/cmd_line_text.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint16_t kItalian = 1421, kEnglish = 1422;
constexpr double kPi = std::numbers::pi;
// Compute > Recalculate all.
constexpr std::uint16_t kRecalcAll = 901;

QString StandingPrompt() {
  return GetCmdMsg(cmd::m110).ToQString() + ' ';
}

// Into (-180, 180].
double NormalDegrees(double degrees) {
  degrees = std::remainder(degrees, 360.0);
  return degrees <= -180.0 ? degrees + 360.0 : degrees;
}

double DirectionDegrees(const T_POINT2D& a, const T_POINT2D& b) {
  return std::atan2(b.y - a.y, b.x - a.x) * 180.0 / kPi;
}

class RctfdModifyCommandLineTest : public SessionTest {
 protected:
  // A rectified image holding one horizontal line from (400, 350) to
  // (600, 350), in its window at scale 1; georeferenced by 5 units a pixel
  // turned by 30 degrees, or not at all.
  TRectifiedImageForm* OpenScene(TSession& s, bool georeferenced) {
    scene = MakeScene(s);
    if (georeferenced) {
      EXPECT_EQ(scene.image->SetRotoTrans(geo.get()), 0u);
    }
    AddLineVector(scene.image.get(), kStart, kEnd, georeferenced ? geo.get() : nullptr);
    TRectifiedImageForm* form = Open(s, scene);
    if (form) s.SetView(*form, 1.0, {500, 350});
    return form;
  }
  // The scene in the given language, its line selected; false when the
  // language or the window is refused.
  bool OpenSelectedScene(TSession& s, std::uint16_t language, bool georeferenced) {
    if (!s.Command(language)) return false;
    TRectifiedImageForm* form = OpenScene(s, georeferenced);
    if (!form) return false;
    form->DoCmd_SelectAll();
    return true;
  }
  T_POINT2D World(const T_POINT2D& drawing) const {
    T_POINT2D space{};
    EXPECT_EQ(geo->MapDrawingToSpace(&drawing, &space), 0);
    return space;
  }

  static constexpr T_POINT2D kStart{400, 350}, kEnd{600, 350}, kCentre{500, 350};
  TScene scene;
  const Fondix::StdRef<Pixara::IGfxRotoTrans> geo = TurnedFiveUnitGeoref();
};

TEST_F(RctfdModifyCommandLineTest, TypedRotationAngleIsDegreesCounterClockwise) {
  // What follows the centre, and the turn it asks for.
  const struct {
    std::vector<const char*> typed;
    double degrees;
  } rows[] = {
      {{"30"}, 30.0},
      {{"-45"}, -45.0},
      {{"90"}, 90.0},
      // A reference point, then a target point a quarter turn from it.
      {{"!600,350", "!500,450"}, 90.0},
      // A reference point (120 degrees in the world), then its new
      // direction.
      {{"!500,450", "30"}, -90.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed.front());
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s, true);
      ASSERT_NE(form, nullptr);
      const double worldBefore = DirectionDegrees(World(kStart), World(kEnd));
      form->DoCmd_SelectAll();
      s.Type("RUOTA");
      s.Type("!500,350");
      for (const char* line : row.typed) s.Type(line);
      EXPECT_EQ(Line(), StandingPrompt()) << "the command has ended";

      const VelumoLib::VelumoVectorVertex first = FirstVectorVertex(scene.image.get(), 0);
      const VelumoLib::VelumoVectorVertex second = FirstVectorVertex(scene.image.get(), 1);
      // Turned about the centre in the image...
      const double a = row.degrees * kPi / 180.0;
      const T_POINT2D start{kCentre.x - 100 * std::cos(a), kCentre.y - 100 * std::sin(a)};
      const T_POINT2D end{kCentre.x + 100 * std::cos(a), kCentre.y + 100 * std::sin(a)};
      EXPECT_NEAR(first.ImagePt.x, start.x, 1e-6);
      EXPECT_NEAR(first.ImagePt.y, start.y, 1e-6);
      EXPECT_NEAR(second.ImagePt.x, end.x, 1e-6);
      EXPECT_NEAR(second.ImagePt.y, end.y, 1e-6);
      // ...and on the ground, the way the read-out counts angles.
      const double worldAfter = DirectionDegrees(first.WorldPt, second.WorldPt);
      EXPECT_NEAR(NormalDegrees(worldAfter - worldBefore), row.degrees, 1e-6);
    });
  }
}

// A typed angle turns counter-clockwise in the world, whether the
// georeference shows the world with y up, mirrored or turned; after a
// reference point, the typed angle is the reference's new direction.
TEST_F(RctfdModifyCommandLineTest, TypedRotationIsCounterClockwiseInTheWorldOnEveryGeoreference) {
  const struct {
    const char* name;
    double scaleY, rotation;
  } georefs[] = {
      {"y up", 0.05, 0.0},
      {"mirrored, y down", -0.05, 0.0},
      {"turned", 0.05, 0.5},
      {"turned and mirrored", -0.05, 0.5},
  };
  const struct {
    const char* name;
    double line;  // the line's direction in the world, degrees
    bool reference;
    const char* typed;
    double after;  // its direction in the world after the command
  } turns[] = {
      {"by 37", 20.0, false, "37", 57.0},
      {"by -50", 20.0, false, "-50", -30.0},
      {"reference along the line, new angle 30", 45.0, true, "30", 30.0},
      {"reference along the line, new angle 170", 45.0, true, "170", 170.0},
  };
  constexpr T_POINT2D kFrom{20, 10};
  for (const auto& georef : georefs) {
    for (const auto& turn : turns) {
      SCOPED_TRACE(std::string(georef.name) + ", " + turn.name);
      RunSession([&](TSession& s) {
        scene = MakeScene(s);
        const auto world = ScaledGeoref(kCentre, kFrom, 0.05, georef.scaleY, georef.rotation);
        ASSERT_EQ(scene.image->SetRotoTrans(world.get()), 0u);
        TRectifiedImageForm* form = Open(s, scene);
        ASSERT_NE(form, nullptr);
        s.SetView(*form, 1.0, {500, 350});
        const double a = turn.line * kPi / 180;
        const QString end = QString("%1,%2")
                                .arg(kFrom.x + 8 * std::cos(a), 0, 'f', 9)
                                .arg(kFrom.y + 8 * std::sin(a), 0, 'f', 9);
        for (const QString& line : {QString("LINEA"), QString("20,10"), end, QString()})
          s.Type(line);
        form->DoCmd_SelectAll();
        s.Type("RUOTA");
        s.Type("20,10");
        if (turn.reference) s.Type(end);
        s.Type(turn.typed);
        EXPECT_EQ(Line(), StandingPrompt()) << "the command has ended";
        const T_POINT2D p = FirstVectorVertex(scene.image.get(), 0).WorldPt;
        const T_POINT2D q = FirstVectorVertex(scene.image.get(), 1).WorldPt;
        EXPECT_NEAR(p.x, kFrom.x, 1e-6);
        EXPECT_NEAR(p.y, kFrom.y, 1e-6);
        EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y), 8.0, 1e-6);
        EXPECT_NEAR(NormalDegrees(DirectionDegrees(p, q) - turn.after), 0.0, 1e-6);
      });
    }
  }
}

TEST_F(RctfdModifyCommandLineTest, PromptsThatTakeANumberSayItsUnit) {
  const struct {
    std::uint16_t language;
    bool georeferenced;
    const char* command;
    const char* second;  // after the centre or base point
    const char* third;   // after the reference point
  } rows[] = {
      {kItalian, true, "RUOTA",
       "Angolo in gradi, antiorario, o punto di riferimento (x,y in metri): ",
       "Nuovo angolo del riferimento in gradi, antiorario, o punto di destinazione (x,y in "
       "metri): "},
      {kEnglish, false, "ROTATE",
       "Angle in degrees, counter-clockwise, or reference point (x,y in pixels): ",
       "New angle of the reference in degrees, counter-clockwise, or target point (x,y in "
       "pixels): "},
      {kItalian, false, "SCALA",
       "Fattore di scala (maggiore di 0) o punto di riferimento (x,y in pixel): ",
       "Fattore di scala (maggiore di 0) o punto di destinazione (x,y in pixel): "},
      {kEnglish, true, "SCALE", "Scale factor (above 0) or reference point (x,y in metres): ",
       "Scale factor (above 0) or target point (x,y in metres): "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(OpenSelectedScene(s, row.language, row.georeferenced));
      s.Type(row.command);
      s.Type("!500,350");
      EXPECT_EQ(Line(), row.second);
      s.Type("!600,350");
      EXPECT_EQ(Line(), row.third);
      s.Type("");
    });
  }
}

TEST_F(RctfdModifyCommandLineTest, HeightPromptsSayTheirUnitBeforeTheDefault) {
  const struct {
    std::uint16_t language;
    bool georeferenced;
    const char* command;
    const char* begins;
  } rows[] = {
      {kItalian, true, "QUOTA", "Elevazione in metri <"},
      {kEnglish, false, "SETELEVDEFAULT", "Default elevation in pixels <"},
      {kEnglish, true, "SETZDEFAULT", "Default Z value in metres <"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      // The elevation goes to the selection; the defaults need none.
      ASSERT_TRUE(OpenSelectedScene(s, row.language, row.georeferenced));
      s.Type(row.command);
      EXPECT_TRUE(Line().startsWith(row.begins)) << Line().toStdString();
      EXPECT_TRUE(Line().endsWith(">: ")) << Line().toStdString();
      s.Type("");
    });
  }
}

TEST_F(RctfdModifyCommandLineTest, CommandOnTheSelectionWithNothingSelectedSaysSoAndEnds) {
  for (const char* command :
       {"SPOSTA", "COPIA", "SPECCHIO", "RUOTA", "SCALA", "STIRA", "ALLINEA", "OFFSET"}) {
    SCOPED_TRACE(command);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s, true);
      ASSERT_NE(form, nullptr);
      const std::string before = s.DrawingSnapshot();
      s.Type(command);
      EXPECT_EQ(LastOutput(), GetMsg(msg::m23104));
      EXPECT_EQ(Line(), StandingPrompt());
      EXPECT_TRUE(form->IsActiveTool(u"_select"));
      // The points that follow find no command.
      s.Type("!500,350");
      s.Type("!510,360");
      EXPECT_EQ(s.DrawingSnapshot(), before);
    });
  }
}

TEST_F(RctfdModifyCommandLineTest, InputAPromptCannotTakeIsAnsweredWithWhatItExpects) {
  enum TAnswer { kPoint, kNumberOrPoint, kFactor };
  const struct {
    const char* command;
    std::vector<const char*> before;  // typed after the command
    const char* typed;
    TAnswer answer;
  } rows[] = {
      {"SPOSTA", {}, "@5<30", kPoint},
      {"SPOSTA", {}, "abc", kPoint},
      {"SPOSTA", {}, "12", kPoint},
      {"SPOSTA", {"!500,350"}, "@5<30", kPoint},
      {"RUOTA", {}, "30", kPoint},
      {"RUOTA", {"!500,350"}, "abc", kNumberOrPoint},
      {"SCALA", {"!500,350"}, "@5<30", kNumberOrPoint},
      {"SCALA", {"!500,350"}, "0", kFactor},
      {"SCALA", {"!500,350"}, "-1", kFactor},
      {"SCALA", {"!500,350", "!600,350"}, "0", kFactor},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.typed);
    RunSession([&](TSession& s) {
      const QString expected[] = {GetMsg(msg::m23102), GetMsg(msg::m23103),
                                  "Il fattore di scala deve essere un numero maggiore di 0."};
      TRectifiedImageForm* form = OpenScene(s, true);
      ASSERT_NE(form, nullptr);
      form->DoCmd_SelectAll();
      const std::string before = s.DrawingSnapshot();
      s.Type(row.command);
      for (const char* line : row.before) s.Type(line);
      const QString prompt = Line();
      const qsizetype lines = Output().size();
      s.Type(row.typed);
      EXPECT_EQ(LastOutput(), expected[row.answer]);
      const QStringList answer = Output().mid(lines);
      EXPECT_FALSE(answer.contains(GetCmdMsg(cmd::m120).ToQString()));
      EXPECT_FALSE(answer.contains(GetCmdMsg(cmd::m123).ToQString()));
      // The prompt asks again; nothing changed.
      EXPECT_EQ(Line(), prompt);
      EXPECT_EQ(s.DrawingSnapshot(), before);
      s.Type("");
    });
  }
}

// A georeference whose pixels are not square (0.0500 x 0.0498 m), with
// world y up, down, or turned: a line of 8 m typed in metres, then turned,
// mirrored or aligned by typed points, is 8 m long in the world, and stays
// so through Recalculate all, Undo and Redo; its drawing points are where
// the georeference puts its world points back.
TEST_F(RctfdModifyCommandLineTest, OblongPixelsKeepTypedLengthsThroughRecalculation) {
  enum TGeoref { kYUp, kYDown, kTurned };
  const struct {
    const char* name;
    TGeoref georef;
    std::vector<const char*> typed;
    // Where the line's second end goes in the world; NaN where only its
    // length is known.
    T_POINT2D end;
  } rows[] = {
      {"rotate",
       kYUp,
       {"RUOTA", "20,10", "37"},
       {20 + 8 * std::cos(67 * kPi / 180), 10 + 8 * std::sin(67 * kPi / 180)}},
      {"rotate, y down",
       kYDown,
       {"RUOTA", "20,10", "37"},
       {20 + 8 * std::cos(67 * kPi / 180), 10 + 8 * std::sin(67 * kPi / 180)}},
      {"rotate, turned",
       kTurned,
       {"RUOTA", "20,10", "37"},
       {20 + 8 * std::cos(67 * kPi / 180), 10 + 8 * std::sin(67 * kPi / 180)}},
      // In the line at 45 degrees through the first end.
      {"mirror", kYUp, {"SPECCHIO", "20,10", "25,15"}, {24, 16.92820323}},
      {"mirror, y down", kYDown, {"SPECCHIO", "20,10", "25,15"}, {24, 16.92820323}},
      {"mirror, turned", kTurned, {"SPECCHIO", "20,10", "25,15"}, {24, 16.92820323}},
      // The first end onto (30, 0), the line along the vertical up from it.
      {"align", kYUp, {"ALLINEA", "20,10", "30,0", "26.92820323,14", "30,10"}, {30, 8}},
      {"align, y down", kYDown, {"ALLINEA", "20,10", "30,0", "26.92820323,14", "30,10"}, {30, 8}},
      {"align, turned", kTurned, {"ALLINEA", "20,10", "30,0", "26.92820323,14", "30,10"}, {30, 8}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      scene = MakeScene(s);
      const auto oblong = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
          static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
      auto coeffs = Pixara::IdentityRotoTransCoeffs();
      coeffs.DrawingOrigin = kCentre;
      coeffs.SpaceOrigin = {20, 10};
      coeffs.ScaleX = 0.05;
      coeffs.ScaleY = row.georef == kYDown ? -0.0498 : 0.0498;
      coeffs.Rotation = row.georef == kTurned ? 0.3 : 0.0;
      ASSERT_EQ(oblong->SetCoeffs(&coeffs), 0);
      ASSERT_EQ(scene.image->SetRotoTrans(oblong.get()), 0u);
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      s.SetView(*form, 1.0, {500, 350});
      for (const char* line : {"LINEA", "20,10", "26.92820323,14", ""}) s.Type(line);
      form->DoCmd_SelectAll();
      for (const char* line : row.typed) s.Type(line);
      EXPECT_EQ(Line(), StandingPrompt()) << "the command has ended";

      const auto expectEightMetres = [&](const std::string& when) {
        const VelumoLib::VelumoVectorVertex vertices[] = {FirstVectorVertex(scene.image.get(), 0),
                                                          FirstVectorVertex(scene.image.get(), 1)};
        const T_POINT2D a = vertices[0].WorldPt, b = vertices[1].WorldPt;
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 8.0, 1e-6) << when;
        if (!std::isnan(row.end.x)) {
          EXPECT_NEAR(b.x, row.end.x, 1e-6) << when;
          EXPECT_NEAR(b.y, row.end.y, 1e-6) << when;
        }
        for (const VelumoLib::VelumoVectorVertex& v : vertices) {
          const T_POINT2D world = v.WorldPt;
          T_POINT2D drawing{};
          ASSERT_EQ(oblong->MapSpaceToDrawing(&world, &drawing), 0);
          EXPECT_NEAR(v.ImagePt.x, drawing.x, 1e-6) << when;
          EXPECT_NEAR(v.ImagePt.y, drawing.y, 1e-6) << when;
        }
      };
      expectEightMetres("after the command");
      ASSERT_TRUE(s.Command(kRecalcAll));
      expectEightMetres("after Recalculate all");
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
      expectEightMetres("after Undo and Redo");
    });
  }
}

}  // namespace
}  // namespace velumo::harness
