// Drawing commands typed into a rectified window's command line: the
// prompts say what each step takes, in both languages, and the polyline's
// close option closes what was drawn, whether its points were typed or
// clicked. The text command's rubber band reads the same way up as the text
// it places, and two points on one spot place the text along the x axis.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <vector>

#include "dravio/model/drawing.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint16_t kItalian = 1421, kEnglish = 1422;
constexpr std::uint16_t kApplyFont = 1602, kApplyText = 1610;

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

QImage View(TRectifiedImageForm& form) {
  return form.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels that changed from `before`, around an anchor: how many lie
// above and below its row (the row itself and its neighbours, where the
// base line runs, left out), their box, and how many lie in the upper and
// lower halves of the box.
struct TInk {
  int above = 0, below = 0;
  QRect box;
  int upperHalf = 0, lowerHalf = 0;
  std::vector<QPoint> pixels;  // from the anchor
};

TInk InkAround(const QImage& before, const QImage& after, QPoint anchor, int up = 120) {
  TInk ink;
  for (int y = anchor.y() - up; y <= anchor.y() + up; ++y)
    for (int x = anchor.x() - 120; x <= anchor.x() + 240; ++x) {
      if (!before.valid(x, y) || !after.valid(x, y) || before.pixel(x, y) == after.pixel(x, y))
        continue;
      if (std::abs(y - anchor.y()) <= 1) continue;
      (y < anchor.y() ? ink.above : ink.below)++;
      ink.box = ink.box.united(QRect(x, y, 1, 1));
      ink.pixels.push_back(QPoint(x, y) - anchor);
    }
  const double middle = ink.box.top() + ink.box.height() / 2.0;
  for (const QPoint& p : ink.pixels)
    (p.y() + anchor.y() + 0.5 < middle ? ink.upperHalf : ink.lowerHalf)++;
  return ink;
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
  // The text bar gives the text tool its text, at a size large enough to
  // tell which way up it reads.
  bool GiveText(TSession& s, const QString& text) {
    auto* size = qobject_cast<QComboBox*>(s.Main().Control("Text_FontSizeComboBox"));
    auto* edit = qobject_cast<QLineEdit*>(s.Main().Control("Text_TextEdit"));
    if (!size || !edit) return false;
    size->setEditText("36");
    edit->setText(text);
    return s.Command(kApplyFont) && s.Command(kApplyText);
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
      {1421, "CERCHIO2P",
       "Centro del cerchio (x,y in metri): ", "Punto sulla circonferenza (x,y in metri): "},
      {1422, "CIRCLE2P",
       "Centre of the circle (x,y in metres): ", "Point on the circle (x,y in metres): "},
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
  const QString first = "Primo punto (x,y in metri): ";
  const QString next = "Punto successivo (x,y in metri), CHIUDIFIG, INDIETRO o Invio per finire: ";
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

TEST_F(RctfdCommandLineTest, TextPromptsAskForThePositionThenTheDirection) {
  const struct {
    std::uint16_t language;
    const char* command;
    const char* position;
    const char* direction;
  } rows[] = {
      {kItalian, "TESTO", "Posizione del testo (x,y in metri): ",
       "Direzione del testo (x,y in metri), lo stesso punto per orizzontale: "},
      {kEnglish, "TEXT", "Position of the text (x,y in metres): ",
       "Direction of the text (x,y in metres), the same point for horizontal: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Command(row.language));
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(GiveText(s, "Nord"));
      s.Type(row.command);
      EXPECT_EQ(Line(), row.position);
      s.Click({450, 350});
      EXPECT_EQ(Line(), row.direction) << "the second point is asked for";
      EXPECT_TRUE(Figures(scene.image.get()).empty());
      s.Click({600, 350});
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 1u);
      EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_TEXT);
      EXPECT_EQ(Line(), row.position) << "the command goes on for the next text";
      // A typed point is asked for the same way.
      s.Type("!300,200");
      EXPECT_EQ(Line(), row.direction);
      s.Type("!300,200");
      EXPECT_EQ(Figures(scene.image.get()).size(), 2u);
      s.Type("");
    });
  }
}

// The rubber band (inverted outlines) and the placed text (filled glyphs)
// differ in their pixels, but a "T" lies above its base line and is heavier
// at the top in both when it reads upright.
TEST_F(RctfdCommandLineTest, RubberBandReadsTheSameWayUpAsThePlacedText) {
  const struct {
    const char* name;
    T_POINT2D at, direction;
  } rows[] = {
      {"direction on the same spot", {450, 350}, {450, 350}},
      {"direction to the right", {450, 350}, {600, 350}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(GiveText(s, "T"));
      s.Settle();
      const QImage base = View(*form);
      s.Type("TESTO");
      s.Click(row.at);
      s.Move(row.direction);
      s.Settle();
      const TInk band = InkAround(base, View(*form), s.ClientOf(row.at));
      s.Click(row.direction);
      s.Settle();
      ASSERT_EQ(Figures(scene.image.get()).size(), 1u);
      const TInk placed = InkAround(base, View(*form), s.ClientOf(row.at));
      s.Type("");
      ASSERT_GT(placed.above + placed.below, 20);
      ASSERT_GT(band.above + band.below, 20);
      EXPECT_GT(placed.above, 4 * placed.below) << "the placed text stands on its base line";
      EXPECT_GT(placed.upperHalf, placed.lowerHalf) << "the bar of the T is at its top";
      EXPECT_GT(band.above, 4 * band.below) << "the band stands on the base line too";
      EXPECT_GT(band.upperHalf, band.lowerHalf) << "and has the bar at the top";
    });
  }
}

// Two points on one spot give no direction: the text runs along the x axis,
// drawn and picked as the same text given a direction to the right.
TEST_F(RctfdCommandLineTest, TextWithoutDirectionRunsAlongX) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(GiveText(s, "Testo"));
    s.Settle();
    const QImage base = View(*form);
    const T_POINT2D spot{400, 420}, along{400, 280};
    s.Type("TESTO");
    s.Click(spot);
    s.Click(spot);
    s.Click(along);
    s.Click({along.x + 150, along.y});
    s.Type("");
    s.Settle();
    ASSERT_EQ(Figures(scene.image.get()).size(), 2u);
    const QImage view = View(*form);
    const TInk still = InkAround(base, view, s.ClientOf(spot), 60);
    const TInk moved = InkAround(base, view, s.ClientOf(along), 60);
    ASSERT_GT(moved.above, 20);
    EXPECT_GT(moved.box.width(), moved.box.height()) << "a horizontal run";
    EXPECT_NEAR(still.box.width(), moved.box.width(), 1);
    EXPECT_NEAR(still.box.height(), moved.box.height(), 1);
    EXPECT_NEAR(still.box.left() - s.ClientOf(spot).x(), moved.box.left() - s.ClientOf(along).x(),
                1);
    // The text is picked where its letters are, right of the spot.
    ASSERT_EQ(form->ActivateTool(u"_select", 0), 0u);
    const QPoint middle = still.box.center() - s.ClientOf(spot);
    s.Click({spot.x + middle.x(), spot.y - middle.y()});
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 1u);
  });
}

// Areas > Main polygon starts its tool from the menu: the command line says
// what the tool waits for at each step, takes typed corners too, and gives
// the standing prompt back once the polygon is made.
TEST_F(RctfdCommandLineTest, MainPolygonFromTheMenuAsksForItsCorners) {
  constexpr std::uint16_t kMainPolygonMenu = 602;
  const struct {
    std::uint16_t language;
    const char* typed;
    const char* first;
    const char* next;
  } rows[] = {
      {kItalian, "POLIGONOPRINCIPALE", "Primo vertice del poligono principale (x,y in metri): ",
       "Vertice successivo (x,y in metri), CHIUDIFIG, INDIETRO o Invio per finire: "},
      {kEnglish, "MAINPOLYGON", "First corner of the main polygon (x,y in metres): ",
       "Next corner (x,y in metres), CLOSEFIG, UNDOPT or Enter to finish: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Command(row.language));
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      const QString standing = Line();
      ASSERT_TRUE(s.Command(kMainPolygonMenu));
      s.Settle();
      EXPECT_EQ(Line(), row.first);
      s.Click({300, 200});
      EXPECT_EQ(Line(), row.next);
      s.Type("!600,200");
      EXPECT_EQ(Line(), row.next);
      s.Click({600, 500});
      s.Type("");
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 1u);
      EXPECT_TRUE(VelumoLib::IsMainPolygon(figures[0].kind));
      ExpectPoints(figures[0], {{300, 200}, {600, 200}, {600, 500}});
      s.Settle();
      EXPECT_EQ(Line(), standing) << "the command ended with the polygon";
      // Typed, the command meets the menu's refusal of a second one.
      s.ExpectBox(TMsgAnswer::kOk);
      s.Type(row.typed);
      s.Settle();
      EXPECT_EQ(s.Boxes().size(), 1) << "the window says why";
      EXPECT_EQ(Figures(scene.image.get()).size(), 1u);
      EXPECT_EQ(Line(), standing);
    });
  }
}

// The raster tools say what they wait for when their menu commands start
// them; the rectangle asks for its opposite corner after the first.
TEST_F(RctfdCommandLineTest, RasterToolsFromTheMenuSayWhatTheyWaitFor) {
  const struct {
    std::uint16_t menu;
    const char* first;
    const char* second;  // after a click; null: the same as the first
  } rows[] = {
      {421, "Trascinate sull'immagine per disegnare (Esc per finire): ", nullptr},
      {422, "Trascinate sull'immagine per cancellare (Esc per finire): ", nullptr},
      {428, "Primo angolo della selezione (x,y in metri): ", "Angolo opposto (x,y in metri): "},
      {429, "Tracciate il contorno della selezione: ", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      const QString standing = Line();
      ASSERT_TRUE(s.Command(row.menu));
      s.Settle();
      EXPECT_EQ(Line(), row.first);
      if (row.second) {
        s.Click({300, 200});
        EXPECT_EQ(Line(), row.second);
      }
      s.Key(Qt::Key_Escape);
      s.Settle();
      EXPECT_EQ(Line(), standing) << "the tool ended with Escape";
    });
  }
}

// A click on a grip of the selection leaves the grip waiting for its new
// place: the command line says so and takes a typed point for it.
TEST_F(RctfdCommandLineTest, GripWaitingForItsPlaceSaysSo) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    s.Type("LINEA");
    s.Type("!300,350");
    s.Type("!500,350");
    s.Type("");
    s.Click({400, 350});
    s.Settle();
    const QString standing = Line();
    s.Move({501, 351});
    s.Settle();
    s.Click({501, 351});
    s.Settle();
    ASSERT_TRUE(form->IsActiveTool(u"_handlemover"));
    EXPECT_EQ(Line(), "Nuova posizione del punto (x,y in metri): ");
    s.Type("!520,430");
    s.Settle();
    const std::vector<TFigure> figures = Figures(scene.image.get());
    ASSERT_EQ(figures.size(), 1u);
    ExpectPoints(figures[0], {{300, 350}, {520, 430}});
    EXPECT_EQ(Line(), standing);
    // Typed on its own the command has no grip to move.
    s.Type("SPOSTAPRESA");
    EXPECT_EQ(Line(), standing);
    EXPECT_EQ(Figures(scene.image.get()).size(), 1u);
  });
}

// The line styles of the image's vectors, in their order.
std::vector<std::u16string> LineStyles(VelumoLib::IVelumoRectifiedImage* image) {
  std::vector<std::u16string> out;
  const auto set = VectorsOf(image);
  std::uint32_t count = 0;
  set->GetCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::IVelumoVector* raw = nullptr;
    if (set->GetVectorByIndex(i, &raw) != 0) continue;
    const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    char16_t name[VelumoLib::kLineStyleNameChars] = {};
    v->GetLineStyleName(name, nullptr);
    out.emplace_back(name);
  }
  return out;
}

// A text drawn while the property bar says ByLayer keeps ByLayer, as a line
// drawn beside it does, through its undo and redo; selected alone, the bar
// shows it ByLayer, not the Continuous of a text that draws no line.
TEST_F(RctfdCommandLineTest, ATextDrawnAtByLayerKeepsByLayer) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    auto* style = qobject_cast<QComboBox*>(s.Main().Control("ObjProps_LnStyleCB"));
    ASSERT_NE(style, nullptr);
    ASSERT_EQ(style->currentIndex(), 0) << "the bar says ByLayer";
    ASSERT_TRUE(GiveText(s, "Nord"));
    s.Type("TESTO");
    s.Type("!300,200");
    s.Type("!400,200");
    s.Type("");
    s.Type("LINEA");
    s.Type("!300,300");
    s.Type("!400,300");
    s.Type("");
    const std::vector<std::u16string> byLayer(2, u"BYLAYER");
    EXPECT_EQ(LineStyles(scene.image.get()), byLayer);
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
    ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(LineStyles(scene.image.get()), byLayer);
    EXPECT_EQ(style->currentIndex(), 0);
    // The bar shows the selected text's own style, as it shows the line's.
    ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    EXPECT_EQ(style->currentIndex(), 0);
    ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    EXPECT_EQ(style->currentIndex(), 0);
  });
}

}  // namespace
}  // namespace velumo::harness
