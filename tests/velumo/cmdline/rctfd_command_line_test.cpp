// Drawing commands typed into a rectified window's command line: the
// prompts say what each step takes, in both languages, and the polyline's
// close option closes what was drawn, whether its points were typed or
// clicked.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

QString Line() {
  return CmdEditorFrame ? CmdEditorFrame->CmdRE()->text() : QString();
}

QString LastOutput() {
  const QStringList lines = CmdEditorFrame ? CmdEditorFrame->OutputLines() : QStringList();
  return lines.isEmpty() ? QString() : lines.back();
}

void ExpectPoints(const TFigure& f, const std::vector<T_POINT2D>& points) {
  ASSERT_EQ(f.points.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(f.points[i].x, points[i].x, 1e-9) << "point " << i;
    EXPECT_NEAR(f.points[i].y, points[i].y, 1e-9) << "point " << i;
  }
}

class RctfdCommandLineTest : public SessionTest {
 protected:
  // A georeferenced rectified image in its window, shown at scale 1.
  TRectifiedImageForm* OpenScene(TSession& s) {
    scene = MakeScene(s);
    EXPECT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
    TRectifiedImageForm* form = Open(s, scene);
    if (form) s.SetView(*form, 1.0, {500, 350});
    return form;
  }
  TScene scene;
};

TEST_F(RctfdCommandLineTest, CirclePromptsAskForTheCentreThenAPointOnTheCircle) {
  const struct {
    std::uint16_t language;
    const char* command;
    const char* first;
    const char* second;
  } rows[] = {
      {1421, "CERCHIO2P", "Centro del cerchio: ", "Punto sulla circonferenza: "},
      {1422, "CIRCLE2P", "Centre of the circle: ", "Point on the circle: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Command(row.language));
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      s.Type(row.command);
      EXPECT_EQ(Line(), row.first);
      s.Type("!500,350");
      EXPECT_EQ(Line(), row.second);
      s.Type("!560,350");
      // The centre, then the point the circle passes through.
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 1u);
      EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_CIRCLE);
      ExpectPoints(figures[0], {{500, 350}, {560, 350}});
      EXPECT_EQ(Line(), row.first) << "the command goes on for the next circle";
      s.Type("");
    });
  }
}

TEST_F(RctfdCommandLineTest, CloseOptionClosesThePolylineWhereverItsPointsCameFrom) {
  const QString first = "Primo punto: ";
  const QString next = "Punto successivo (CHIUDIFIG, INDIETRO, Invio per finire): ";
  const std::vector<T_POINT2D> corners = {{400, 300}, {600, 300}, {600, 450}};
  // Which corners are clicked; the others are typed.
  const struct {
    const char* name;
    std::vector<bool> clicked;
  } rows[] = {
      {"typed", {false, false, false}},
      {"clicked", {true, true, true}},
      {"mixed", {true, false, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      s.Type("PLINEA");
      EXPECT_EQ(Line(), first);
      for (std::size_t i = 0; i < corners.size(); ++i) {
        const T_POINT2D p = corners[i];
        if (row.clicked[i])
          s.Click(p);
        else
          s.Type(QString("!%1,%2").arg(p.x).arg(p.y));
        EXPECT_EQ(Line(), next) << "after point " << i;
        // Two points make no closed figure: the option is refused and the
        // figure goes on.
        if (i == 1) {
          s.Type("CHIUDIFIG");
          EXPECT_EQ(LastOutput(), GetCmdMsg(cmd::m123).ToQString());
          EXPECT_EQ(Line(), next);
          EXPECT_TRUE(Figures(scene.image.get()).empty());
        }
      }
      s.Type("CHIUDIFIG");
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 1u);
      EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_POLYGON) << "closed";
      ExpectPoints(figures[0], corners);
      // The command goes on; the next figure is open again.
      EXPECT_EQ(Line(), first);
      s.Type("!100,100");
      s.Type("!200,100");
      s.Type("");
      const std::vector<TFigure> after = Figures(scene.image.get());
      ASSERT_EQ(after.size(), 2u);
      EXPECT_EQ(after[1].kind.Kind, VelumoLib::VVK_POLYLINE);
      EXPECT_EQ(Line(), first) << "Enter ended the figure, not the command";
    });
  }
}

}  // namespace
}  // namespace velumo::harness
