// Drawing and editing commands typed into the command line of a
// georeferenced rectified window (2 cm a pixel, north up, or for some
// cases mirrored so that north is down): the arc
// through three points on screen, the offset through a point or at a
// typed distance, the Z given to the selection, and prompts that name
// their units.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dravio/model/drawing.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rctfd_img_cmd_ctx.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// OpenScene writes this into the georeference and DrawingOf divides by it, so typed and clicked
// points stay on one spot only while both use the same value. 1 m is 50 drawing units.
constexpr double kMetresPerPixel = 0.02;

// The whole text of the line, prompt included. Without a command frame it is empty, so a
// comparison with a prompt fails instead of dereferencing null.
QString Line() {
  return CmdEditorFrame ? CmdEditorFrame->CmdRE()->text() : QString();
}

// An empty string stands for no frame or no output yet; back() on an empty list would be
// undefined.
QString LastOutput() {
  const QStringList lines = CmdEditorFrame ? CmdEditorFrame->OutputLines() : QStringList();
  return lines.isEmpty() ? QString() : lines.back();
}

// The command line between commands.
QString StandingPrompt() {
  // The line shows the message followed by a space, and the comparisons are exact, so the space
  // has to be added here.
  return GetCmdMsg(cmd::m110).ToQString() + ' ';
}

// The prompt of a list's later points; %1 is the unit.
const char kNextPoint[] = "Punto successivo (x,y in %1), CHIUDIFIG, INDIETRO o Invio per finire: ";

// World coordinates with no prefix, as a user would type them. QString::arg writes a double with
// six significant digits, so test points need short decimals: 15.5 arrives whole, 13.1234567 would
// arrive as 13.1235.
QString Typed(T_POINT2D p) {
  return QString("%1,%2").arg(p.x).arg(p.y);
}

// Both grabs of a comparison go through the same conversion, so that pixel values can be compared
// directly. The picture covers the viewport alone, which makes its pixel positions client
// positions.
QImage ViewPicture(TRectifiedImageForm& form) {
  return form.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two grabs within `radius` of a client point.
int ChangedNear(const QImage& before, const QImage& after, QPoint at, int radius) {
  // The window is a square of 2 * radius + 1 pixels a side: radius 3 looks at 49 pixels. Positions
  // outside `before` are skipped and count as unchanged, so a probe expected to be 0 has to lie in
  // the view to mean anything. `after` must be at least as large as `before`.
  int changed = 0;
  for (int y = at.y() - radius; y <= at.y() + radius; ++y)
    for (int x = at.x() - radius; x <= at.x() + radius; ++x)
      if (before.rect().contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) ++changed;
  return changed;
}

// Each test opens a scene whose georeference is known exactly, types or clicks at places given in
// world metres, and reads the resulting figures back from the image. The georeference and
// DrawingOf are two directions of one mapping and both depend on `mirrored`, so that flag has to
// be set before OpenScene and left alone while the scene is in use.
class RctfdDrawCommandsTest : public SessionTest {
 protected:
  // The georeference is set on the image before its window opens. Failures here are recorded with
  // EXPECT because ASSERT cannot be used in a function that returns a value; a window that did not
  // open comes back as null for the caller to check.
  TRectifiedImageForm* OpenScene(TSession& s) {
    scene = MakeScene(s);
    auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    // Starting from the identity leaves the remaining coefficients neutral, so origin and scale
    // alone decide where a world point lies.
    auto coeffs = Pixara::IdentityRotoTransCoeffs();
    coeffs.SpaceOrigin = WorldAtDrawingOrigin();
    coeffs.ScaleX = kMetresPerPixel;
    // The negative scale makes world y fall as drawing y grows. The origin moves with it, from 5.3
    // to 20.3, so the same world points stay at positive drawing positions: y from 8 to 16 lies at
    // 135 to 535 unmirrored and at 215 to 615 mirrored.
    coeffs.ScaleY = mirrored ? -kMetresPerPixel : kMetresPerPixel;
    EXPECT_EQ(geo->SetCoeffs(&coeffs), 0);
    EXPECT_EQ(scene.image->SetRotoTrans(geo.get()), 0u);
    TRectifiedImageForm* form = Open(s, scene);
    if (form) s.SetView(*form, 1.0, {500, 350});
    return form;
  }
  // A figure drawn by a command and typed world points, then Enter.
  void Draw(TSession& s, const char* command, const std::vector<T_POINT2D>& points) {
    // Suits commands that complete a figure after a set number of points; the empty line then
    // leaves the command. A polyline would need a second Enter, as its first one ends the figure
    // alone.
    s.Type(command);
    for (const T_POINT2D& p : points) s.Type(Typed(p));
    s.Type("");
  }
  // ASSERT returns from this helper, not from the test: a refused command is recorded as a
  // failure, but the caller runs on.
  void SelectAll(TSession& s) { ASSERT_TRUE(s.Command(208)); }
  // The scene with one line drawn and selected; null without window.
  TRectifiedImageForm* OpenWithSelectedLine(TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    if (!form) return nullptr;
    // A vertical line of 6 m. It is the sole object in the drawing, so callers can expect one
    // figure and a selection of one.
    Draw(s, "LINEA", {{14, 9}, {14, 15}});
    SelectAll(s);
    return form;
  }
  // The figure drawn and selected, then OFFSET typed; false without window.
  bool StartOffset(TSession& s, const char* command, const std::vector<T_POINT2D>& points) {
    // The order matters: OFFSET works on what is selected when it starts. The source figure ends
    // up at index 0 of Figures and the first parallel at index 1.
    if (!OpenScene(s)) return false;
    Draw(s, command, points);
    SelectAll(s);
    s.Type("OFFSET");
    return true;
  }
  // A point given by a click or typed.
  void Give(TSession& s, T_POINT2D world, bool clicked) const {
    // A click needs the drawing position, while typed text is read in world units. Both have to
    // name the same place: (19, 12) is typed as it stands and clicked at (435, 335), or at (435,
    // 415) when mirrored.
    if (clicked)
      s.Click(DrawingOf(world));
    else
      s.Type(Typed(world));
  }
  // The world place of drawing point (0, 0), shared by the georeference and its inverse in
  // DrawingOf.
  T_POINT2D WorldAtDrawingOrigin() const { return {10.3, mirrored ? 20.3 : 5.3}; }
  // The drawing point of a world point of the scene's georeference.
  T_POINT2D DrawingOf(T_POINT2D world) const {
    // The inverse of the mapping set in OpenScene. For (16, 13) it gives (5.7 / 0.02, 7.7 / 0.02)
    // = (285, 385); mirrored, y is counted down from 20.3 and becomes 7.3 / 0.02 = 365.
    const T_POINT2D o = WorldAtDrawingOrigin();
    return {(world.x - o.x) / kMetresPerPixel,
            (mirrored ? o.y - world.y : world.y - o.y) / kMetresPerPixel};
  }
  // Replaced by each OpenScene, so after a new session it refers to that session's image.
  TScene scene;
  // Tests with mirrored rows assign it for each row, before the session starts.
  bool mirrored = false;
};

// The three points make a half circle: the chord from (16, 13) to (20, 13) is a diameter, so the
// centre is (18, 13) and the radius 2. The test checks the stored figure first and then the
// pixels, since a right length alone would not tell on which side of the chord the arc is drawn.
TEST_F(RctfdDrawCommandsTest, ArcThroughThreeTypedPointsIsDrawnThroughTheSecond) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    s.Settle();
    // Taken after settling and before the command starts, so that what differs later comes from
    // drawing the arc.
    const QImage before = ViewPicture(*form);
    // Each prompt says which point of the arc it takes.
    s.Type("ARCO3P");
    s.Type("16,13");
    EXPECT_EQ(Line(), "Secondo punto, sull'arco (x,y in metri): ");
    s.Type("18,15");
    EXPECT_EQ(Line(), "Terzo punto, fine dell'arco (x,y in metri): ");
    s.Type("20,13");
    // Enter leaves the command, which would otherwise be waiting for the next arc when the picture
    // is taken.
    s.Type("");
    s.Settle();
    const QImage after = ViewPicture(*form);
    // The directory comes from a macro the build has to define. QImage::save returns false when it
    // cannot write there, which fails the test.
    EXPECT_TRUE(after.save(QString(VELUMO_CMDLINE_PICTURE_DIR) + "/arc3p_typed.png"));

    const std::vector<TFigure> figures = Figures(scene.image.get());
    // Fatal, because the lines below index the first figure.
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_ARC3P);
    // Half of 2 * pi * 2 is 2 * pi, about 6.28. This also shows that the length is in metres; in
    // drawing units it would be about 314.
    EXPECT_NEAR(figures[0].length, 2 * std::numbers::pi, 1e-6) << "half of a circle of 2 m";

    // The half circle above the chord is drawn, the half below it is not.
    const double r = 2, c = std::sqrt(0.5);
    // The probes lie on the full circle at its top, its bottom and the four diagonals. r * c is
    // about 1.414, so the upper left one is at (16.586, 14.414). An arc running the wrong way
    // round would swap the two rows of results.
    const struct {
      T_POINT2D world;
      bool drawn;
    } probes[] = {
        {{18, 15}, true},  {{18 - r * c, 13 + r * c}, true},  {{18 + r * c, 13 + r * c}, true},
        {{18, 11}, false}, {{18 - r * c, 13 - r * c}, false}, {{18 + r * c, 13 - r * c}, false},
    };
    for (const auto& probe : probes) {
      // Packed points: copied out before the stream binds references.
      const double x = probe.world.x, y = probe.world.y;
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      // Three pixels are 6 cm at this scale: room for rounding and line width, yet far less than
      // the distance between the two halves at these probes.
      const int changed = ChangedNear(before, after, s.ClientOf(DrawingOf(probe.world)), 3);
      if (probe.drawn)
        EXPECT_GT(changed, 0);
      else
        EXPECT_EQ(changed, 0);
    }
  });
}

// Clicks are used here instead of typed points, and the third point is never given, so what is
// seen is the band and not a finished arc.
TEST_F(RctfdDrawCommandsTest, ArcRubberBandRunsThroughTheSecondPointToTheCursor) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    s.Type("ARCO3P");
    s.Click(DrawingOf({16, 13}));
    s.Click(DrawingOf({18, 15}));
    s.Settle();
    // Grabbed after the second click, so whatever the first two points already show cancels out
    // and the move of the cursor alone makes the difference.
    const QImage before = ViewPicture(*form);
    s.Move(DrawingOf({20, 13}));
    s.Settle();
    const QImage band = ViewPicture(*form);
    const double r = 2, c = std::sqrt(0.5);
    // The probe tells a curve from a straight segment: the chord from (18, 15) to (20, 13) passes
    // about 0.59 m, or 29 pixels, from this point, well outside the probed square.
    EXPECT_GT(ChangedNear(before, band, s.ClientOf(DrawingOf({18 + r * c, 13 + r * c})), 3), 0);
    EXPECT_EQ(ChangedNear(before, band, s.ClientOf(DrawingOf({18, 11})), 3), 0);
    EXPECT_EQ(ChangedNear(before, band, s.ClientOf(DrawingOf({18 - r * c, 13 - r * c})), 3), 0);
    // Drops the unfinished arc so that the session does not end with the command waiting for its
    // last point.
    s.Key(Qt::Key_Escape);
  });
}

TEST_F(RctfdDrawCommandsTest, AnArcsGripMovesTheVertexItShows) {
  // The arc from (16, 13) through (18, 15) to (20, 13); a grip dragged 1 m.
  const struct {
    const char* name;
    T_POINT2D grip, target;
    // Index into the figure's world points, which are stored in the order they were given: start,
    // point on the arc, end.
    std::size_t vertex;
  } rows[] = {
      {"middle", {18, 15}, {18, 16}, 1},
      {"end", {20, 13}, {20, 12}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      const std::vector<T_POINT2D> arc = {{16, 13}, {18, 15}, {20, 13}};
      Draw(s, "ARCO3P", arc);
      s.Key(Qt::Key_Escape);
      // Selects the arc by clicking on its curve, halfway between the first two vertices. The spot
      // is about 1.53 m, or 76 pixels, from either of them, so the click lands on the curve and
      // not on a vertex.
      s.Click(DrawingOf({18 - std::sqrt(2.0), 13 + std::sqrt(2.0)}));
      const T_POINT2D from = DrawingOf(row.grip), to = DrawingOf(row.target);
      // The cursor goes to the grip before the button is pressed, as a real mouse would, so that
      // the press finds it already there.
      s.Move(from);
      s.Press(from);
      // The drag runs in four equal steps. For the middle grip y goes from 485 to 535 in drawing
      // units, 12.5 at a time, and the last step lands exactly on the target.
      for (int i = 1; i <= 4; ++i)
        s.Move({from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
      s.Release(to);
      s.Settle();
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 1u);
      ASSERT_EQ(figures[0].world.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        // The two vertices that were not dragged must keep their places. This catches a grip that
        // moves a neighbour as well as one that moves the whole arc.
        const T_POINT2D want = i == row.vertex ? row.target : arc[i];
        EXPECT_NEAR(figures[0].world[i].x, want.x, 1e-6) << "vertex " << i;
        EXPECT_NEAR(figures[0].world[i].y, want.y, 1e-6) << "vertex " << i;
      }
    });
  }
}

// A figure without area.
const double kNoArea = std::nan("");

// The rectangle 6 x 8 m from (12, 8) to (18, 16).
const std::vector<T_POINT2D> kRectangle = {{12, 8}, {18, 16}};

// The world x-extent of a figure's points.
std::pair<double, double> XExtent(const TFigure& figure) {
  // Compares by x alone. The figure must have at least one point, because both iterators are
  // dereferenced without a check.
  const auto [low, high] =
      std::minmax_element(figure.world.begin(), figure.world.end(),
                          [](const T_POINT2D& a, const T_POINT2D& b) { return a.x < b.x; });
  return {low->x, high->x};
}

TEST_F(RctfdDrawCommandsTest, OffsetThroughAPointPassesThroughItWithNoSideAsked) {
  // The through point alone makes the parallel, on its own side of the
  // figure, at its own distance; the command then offers the next one.
  const struct {
    const char* name;
    const char* command;
    std::vector<T_POINT2D> points;
    T_POINT2D through;
    // Expected values of the new figure, not of the source. A row without area uses NaN, which is
    // skipped below by isnan.
    double length, area;
    bool clicked = false;
    bool mirrored = false;
    double x = 0, radius = 0;  // the new line's x, the new circle's radius
  } rows[] = {
      // 1 m outside the 6 x 8 rectangle: 8 x 10; 1 m inside it: 4 x 6.
      {"rectangle, outside", "RETTANGOLO", kRectangle, {19, 12}, 36, 80},
      {"rectangle, outside, clicked", "RETTANGOLO", kRectangle, {19, 12}, 36, 80, true},
      {"rectangle, inside", "RETTANGOLO", kRectangle, {13, 12}, 20, 24},
      {"rectangle, inside, mirrored", "RETTANGOLO", kRectangle, {13, 12}, 20, 24, false, true},
      {"rectangle, outside, mirrored, clicked",
       "RETTANGOLO",
       kRectangle,
       {19, 12},
       36,
       80,
       true,
       true},
      {"line, right", "LINEA", {{14, 9}, {14, 15}}, {15.5, 12}, 6, kNoArea, false, false, 15.5},
      {"line, left", "LINEA", {{14, 9}, {14, 15}}, {12.5, 12}, 6, kNoArea, false, false, 12.5},
      // A circle of 3 m through a point 1 m outside it: 4 m; 2 m inside: 1 m.
      {"circle, outside",
       "CERCHIO2P",
       {{15, 12}, {18, 12}},
       {15, 16},
       2 * std::numbers::pi * 4,
       std::numbers::pi * 16,
       false,
       false,
       0,
       4},
      {"circle, inside",
       "CERCHIO2P",
       {{15, 12}, {18, 12}},
       {15, 13},
       2 * std::numbers::pi * 1,
       std::numbers::pi * 1,
       true,
       false,
       0,
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Has to come before the session: StartOffset builds the georeference from it, and Give turns
    // clicks into drawing positions with it.
    mirrored = row.mirrored;
    RunSession([&](TSession& s) {
      // A failure leaves this lambda only, so the remaining rows still run.
      ASSERT_TRUE(StartOffset(s, row.command, row.points));
      EXPECT_EQ(Line(), "Punto di passaggio (x,y) o distanza in metri <1.0000>: ");
      Give(s, row.through, row.clicked);
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2u) << "made by the through point alone: " << Line().toStdString();
      const TFigure& made = figures[1];
      EXPECT_NEAR(made.length, row.length, 1e-6);
      // A comparison with NaN is never true, so EXPECT_NEAR would fail for a line if it were not
      // skipped.
      if (!std::isnan(row.area)) {
        EXPECT_NEAR(made.area, row.area, 1e-6);
      }
      if (made.kind.Kind == VelumoLib::VVK_POLYGON) {
        // One side of the new rectangle runs through the point.
        const auto [low, high] = XExtent(made);
        // The side is not named, so the nearer of the two x limits counts. Outside, the new
        // rectangle spans 11 to 19 and the point at 19 meets the upper limit; inside, it spans 13
        // to 17 and the point at 13 meets the lower one.
        EXPECT_NEAR(std::min(std::abs(low - row.through.x), std::abs(high - row.through.x)), 0,
                    1e-9);
      } else if (made.kind.Kind == VelumoLib::VVK_LINE) {
        // Both ends at the same x show that the new line is parallel to the vertical source as
        // well as at the right distance.
        EXPECT_NEAR(made.world[0].x, row.x, 1e-9);
        EXPECT_NEAR(made.world[1].x, row.x, 1e-9);
      } else if (made.kind.Kind == VelumoLib::VVK_CIRCLE) {
        // A circle's first point is its centre and its second lies on the circle, so their
        // distance is the radius. Through (15, 16) round the centre (15, 12) that is 4.
        EXPECT_NEAR(
            std::hypot(made.world[1].x - made.world[0].x, made.world[1].y - made.world[0].y),
            row.radius, 1e-9);
      }
      // No side is asked: the command goes on for the next parallel.
      EXPECT_EQ(Line(), "Punto di passaggio (x,y) o distanza in metri <1.0000>: ");
      s.Type("");
    });
  }
}

// A single number is taken as the distance and the point that follows chooses the side and nothing
// else: (22, 12) lies 4 m from the rectangle, yet the parallel is 1 m away and measures 8 x 10.
TEST_F(RctfdDrawCommandsTest, OffsetAtATypedDistanceGoesToTheSideGiven) {
  // The side typed or clicked, outside or inside the rectangle.
  const struct {
    const char* name;
    T_POINT2D side;
    bool clicked;
    double length, area;
    bool mirrored = false;
  } rows[] = {
      {"typed outside", {22, 12}, false, 36, 80},
      {"clicked outside", {22, 12}, true, 36, 80},
      {"typed inside", {15, 12}, false, 20, 24},
      {"mirrored, typed outside", {22, 12}, false, 36, 80, true},
      {"mirrored, clicked inside", {15, 12}, true, 20, 24, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    mirrored = row.mirrored;
    RunSession([&](TSession& s) {
      ASSERT_TRUE(StartOffset(s, "RETTANGOLO", kRectangle));
      s.Type("1");
      // m123 is the message a refused input gets, so its absence shows that the number was
      // accepted.
      EXPECT_NE(LastOutput(), GetCmdMsg(cmd::m123).ToQString()) << "the distance is taken";
      EXPECT_EQ(Line(), "Lato, un punto (x,y in metri): ");
      Give(s, row.side, row.clicked);
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2u) << LastOutput().toStdString();
      EXPECT_NEAR(figures[1].length, row.length, 1e-6);
      EXPECT_NEAR(figures[1].area, row.area, 1e-6);
      s.Type("");
    });
  }
}

// Started from the menu, the command asks for two points in place of a typed distance. Running it
// after a typed offset checks that the earlier way of asking does not carry over.
TEST_F(RctfdDrawCommandsTest, FromTheMenuTheOffsetTakesTheTwoPointsOfItsDistanceThenTheSide) {
  // Also after the offset was typed once.
  for (const bool typedBefore : {false, true}) {
    SCOPED_TRACE(typedBefore ? "typed before" : "menu only");
    RunSession([&](TSession& s) {
      if (typedBefore) {
        ASSERT_TRUE(StartOffset(s, "RETTANGOLO", kRectangle));
        // Makes an 8 x 10 parallel through the point, so the drawing holds two figures before the
        // menu command starts.
        s.Type("19,12");
        s.Key(Qt::Key_Escape);
      } else {
        ASSERT_NE(OpenScene(s), nullptr);
        Draw(s, "RETTANGOLO", kRectangle);
      }
      // One figure, or two after the typed offset. Since all of them are selected next, the count
      // is expected to double.
      const std::size_t before = Figures(scene.image.get()).size();
      SelectAll(s);
      ASSERT_TRUE(s.Command(654));
      s.Settle();
      EXPECT_EQ(Line(), "Primo punto della distanza (x,y in metri): ");
      s.Click(DrawingOf({22, 10}));
      EXPECT_EQ(Line(), "Secondo punto della distanza (x,y in metri): ");
      // The two clicks are 1 m apart, which sets the distance; where they lie does not matter
      // otherwise. The side point that follows is right of both rectangles, whose right edges are
      // at 18 and 19.
      s.Click(DrawingOf({22, 11}));
      EXPECT_EQ(Line(), "Lato, un punto (x,y in metri): ");
      s.Click(DrawingOf({21, 12}));
      // A parallel of every selected figure; the rectangle's is 8 x 10.
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2 * before);
      // Counting starts at `before` so that the older 8 x 10 parallel is left out. Of the new
      // figures, the 6 x 8 source gives 8 x 10 with area 80, and that older parallel gives 10 x 12
      // with area 120, so exactly one matches.
      int rectangles = 0;
      for (std::size_t i = before; i < figures.size(); ++i)
        rectangles +=
            std::abs(figures[i].area - 80) < 1e-6 && std::abs(figures[i].length - 36) < 1e-6;
      EXPECT_EQ(rectangles, 1);
    });
  }
}

TEST_F(RctfdDrawCommandsTest, OffsetKeepsItsDistanceAndEnterTakesIt) {
  RunSession([&](TSession& s) {
    ASSERT_TRUE(StartOffset(s, "RETTANGOLO", kRectangle));
    s.Type("2");
    s.Type("25,12");
    // The command goes on for the next parallel and offers the distance.
    EXPECT_EQ(Line(), "Punto di passaggio (x,y) o distanza in metri <2.0000>: ");
    // An empty line at this prompt takes the offered distance and goes on to the side; it does not
    // end the command.
    s.Type("");
    EXPECT_EQ(Line(), "Lato, un punto (x,y in metri): ");
    s.Type("25,12");
    const std::vector<TFigure> figures = Figures(scene.image.get());
    // Both parallels come from the original rectangle. Had the second been made from the first
    // parallel, it would be 14 x 16 with an area of 224.
    ASSERT_EQ(figures.size(), 3u);
    for (std::size_t i : {1u, 2u}) {
      // 2 m round the 6 x 8 rectangle: 10 x 12.
      EXPECT_NEAR(figures[i].length, 44, 1e-6) << i;
      EXPECT_NEAR(figures[i].area, 120, 1e-6) << i;
    }
    s.Type("");
  });
}

TEST_F(RctfdDrawCommandsTest, TypedZOrElevationGoesToTheSelection) {
  const struct {
    const char* command;
    const char* prompt;
    // A pointer to member lets one test body read either value, so both commands are held to the
    // same behaviour.
    double TFigure::*value;
  } rows[] = {
      {"IMPOSTAZ", "Quota Z in metri <0.0000>: ", &TFigure::z},
      {"QUOTA", "Elevazione in metri <0.0000>: ", &TFigure::elevation},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenWithSelectedLine(s);
      ASSERT_NE(form, nullptr);
      s.Type(row.command);
      EXPECT_EQ(Line(), row.prompt);
      s.Type("3.5");
      std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 1u);
      EXPECT_DOUBLE_EQ(figures[0].*row.value, 3.5);
      // The default of new objects stays as it was, and so does the prompt.
      s.Type("LINEA");
      s.Type("13,9");
      s.Type("13,15");
      s.Type("");
      figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2u);
      // The value went to the selected line alone; a line drawn afterwards still gets 0.
      EXPECT_DOUBLE_EQ(figures[1].*row.value, 0.0);
      SelectAll(s);
      s.Type(row.command);
      // The selection now holds 3.5 and 0, so there is no common value to offer and the prompt
      // shows the unchanged default again.
      EXPECT_EQ(Line(), row.prompt);
    });
  }
}

TEST_F(RctfdDrawCommandsTest, ZOrElevationOffersTheSelectionsValueAndEnterAppliesIt) {
  const struct {
    const char* command;
    const char* prompt;  // with the value offered
    double TFigure::*value;
  } rows[] = {
      {"IMPOSTAZ", "Quota Z in metri <%1>: ", &TFigure::z},
      {"QUOTA", "Elevazione in metri <%1>: ", &TFigure::elevation},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      ASSERT_NE(OpenScene(s), nullptr);
      Draw(s, "LINEA", {{14, 9}, {14, 15}});
      Draw(s, "LINEA", {{15, 9}, {15, 15}});
      SelectAll(s);
      s.Type(row.command);
      s.Type("3.5");
      // Both at 3.5: that is offered, and Enter keeps it.
      SelectAll(s);
      s.Type(row.command);
      // The offered value is written with four decimals, so 3.5 appears as 3.5000.
      EXPECT_EQ(Line(), QString(row.prompt).arg("3.5000"));
      s.Type("");
      std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2u);
      for (const TFigure& f : figures) EXPECT_DOUBLE_EQ(f.*row.value, 3.5);
      // With a new line at the default 0 the values differ: the default
      // is offered, and Enter gives it to all three.
      Draw(s, "LINEA", {{16, 9}, {16, 15}});
      SelectAll(s);
      s.Type(row.command);
      EXPECT_EQ(Line(), QString(row.prompt).arg("0.0000"));
      s.Type("");
      figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 3u);
      for (const TFigure& f : figures) EXPECT_DOUBLE_EQ(f.*row.value, 0.0);
      EXPECT_EQ(Line(), StandingPrompt()) << "the command ended";
    });
  }
}

TEST_F(RctfdDrawCommandsTest, FreehandTakesTypedPointsAsItsVertices) {
  const struct {
    const char* name;
    // Entries are typed as they stand, so an option word can sit between the points. In the second
    // row INDIETRO takes back (16, 12) and the next point follows (14, 9) directly.
    std::vector<const char*> typed;  // after the command, before Enter
    std::vector<T_POINT2D> vertices;
  } rows[] = {
      {"three points", {"14,9", "16,12", "18,9"}, {{14, 9}, {16, 12}, {18, 9}}},
      {"the last dropped", {"14,9", "16,12", "INDIETRO", "18,9"}, {{14, 9}, {18, 9}}},
      {"one point makes nothing", {"14,9"}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      ASSERT_NE(OpenScene(s), nullptr);
      s.Type("MANOLIBERA");
      EXPECT_EQ(Line(), "Primo punto (x,y in metri): ");
      for (const char* typed : row.typed) s.Type(typed);
      EXPECT_EQ(Line(), QString(kNextPoint).arg("metri")) << "each typed point is taken";
      s.Type("");
      const std::vector<TFigure> figures = Figures(scene.image.get());
      // A single point makes no figure, so this row expects an empty drawing instead of a vertex
      // list.
      if (row.vertices.empty()) {
        EXPECT_TRUE(figures.empty());
      } else {
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_SPLINE);
        ASSERT_EQ(figures[0].world.size(), row.vertices.size());
        for (std::size_t i = 0; i < row.vertices.size(); ++i) {
          EXPECT_NEAR(figures[0].world[i].x, row.vertices[i].x, 1e-9) << "vertex " << i;
          EXPECT_NEAR(figures[0].world[i].y, row.vertices[i].y, 1e-9) << "vertex " << i;
        }
      }
      // The command waits for the next trace.
      EXPECT_EQ(Line(), "Primo punto (x,y in metri): ");
      // Enter ended the trace but left the command running; Escape is what brings back the
      // standing prompt.
      s.Key(Qt::Key_Escape);
      EXPECT_EQ(Line(), StandingPrompt());
    });
  }
}

TEST_F(RctfdDrawCommandsTest, EscapeEndsADefaultValueCommandAndKeepsTheDefault) {
  const struct {
    const char* command;
    std::uint32_t tag;
    // The key reaches the program by two roads, and both must end the command the same way.
    bool fromCommandLine;  // Escape pressed there, else in the view
  } rows[] = {
      {"ZPREDEFINITA", kRctfdZDefaultTag, false},
      {"ZPREDEFINITA", kRctfdZDefaultTag, true},
      {"QUOTAPREDEFINITA", kRctfdElevationTag, false},
      {"QUOTAPREDEFINITA", kRctfdElevationTag, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.command << (row.fromCommandLine ? ", command line" : ", view"));
    RunSession([&](TSession& s) {
      // The selected line is there to show that Escape stops at the command and does not clear the
      // selection too.
      TRectifiedImageForm* form = OpenWithSelectedLine(s);
      ASSERT_NE(form, nullptr);
      s.Type(row.command);
      // Without a running handler the checks after Escape would hold even if the command had never
      // started.
      ASSERT_NE(form->CmdCtx()->RunningHandler(), nullptr);
      if (row.fromCommandLine) {
        CmdEditorFrame->CmdRE()->setFocus();
        // The key is sent straight to the edit widget, so it needs its own Settle before the state
        // is read.
        QTest::keyClick(CmdEditorFrame->CmdRE(), Qt::Key_Escape);
        s.Settle();
      } else {
        s.Key(Qt::Key_Escape);
      }
      EXPECT_EQ(form->CmdCtx()->RunningHandler(), nullptr);
      EXPECT_EQ(Line(), StandingPrompt());
      // Only the command ends: the selection stays for the next Escape.
      unsigned selected = 0;
      form->Drawing()->GetSelectedCount(&selected);
      EXPECT_EQ(selected, 1u);
      // A number typed now is no default.
      s.Type("7.5");
      // The default is still 0: with the command ended, the number must not reach the document
      // setting.
      EXPECT_EQ(form->DocumentSetting(row.tag), 0.0);
      EXPECT_TRUE(form->IsActiveTool(u"_select"));
    });
  }
}

// Two things are open at once, the zoom window tool on top and the command beneath it. The first
// Escape closes the tool and the command has to keep its handler and prompt; the second ends the
// command.
TEST_F(RctfdDrawCommandsTest, EscapeFirstEndsATemporaryToolOverADefaultValueCommand) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    s.Type("ZPREDEFINITA");
    // Kept to compare after the tool closes, when the command must be asking the same question as
    // before.
    const QString prompt = Line();
    ASSERT_TRUE(s.Command(rctcmd::kZoomWindow));
    ASSERT_TRUE(form->IsActiveTool(u"_zoomwindow"));
    s.Key(Qt::Key_Escape);
    EXPECT_FALSE(form->IsActiveTool(u"_zoomwindow"));
    EXPECT_NE(form->CmdCtx()->RunningHandler(), nullptr);
    EXPECT_EQ(Line(), prompt);
    s.Key(Qt::Key_Escape);
    EXPECT_EQ(form->CmdCtx()->RunningHandler(), nullptr);
    EXPECT_EQ(Line(), StandingPrompt());
    s.Type("7.5");
    EXPECT_EQ(form->DocumentSetting(kRctfdZDefaultTag), 0.0);
  });
}

// Three points on a line, or two on one spot, define no circle. The rows cover both cases for the
// arc and the first for the circle.
TEST_F(RctfdDrawCommandsTest, ArcThroughThreePointsOnOneLineIsRefusedAndSaidSo) {
  const struct {
    const char* command;
    std::vector<T_POINT2D> points;
    const char* said;
  } rows[] = {
      {"ARCO3P",
       {{16, 5}, {18, 5}, {20, 5}},
       "Nessun arco: i tre punti sono allineati o due coincidono."},
      {"ARCO3P",
       {{16, 5}, {16, 5}, {20, 7}},
       "Nessun arco: i tre punti sono allineati o due coincidono."},
      {"CERCHIO3P",
       {{16, 5}, {18, 5}, {20, 5}},
       "Nessun cerchio: i tre punti sono allineati o due coincidono."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s);
      ASSERT_NE(form, nullptr);
      s.Type(row.command);
      for (const T_POINT2D& p : row.points) s.Type(Typed(p));
      EXPECT_TRUE(Figures(scene.image.get()).empty()) << "no vector left behind";
      // All output lines are searched, so the test does not depend on the message being the last
      // one.
      EXPECT_TRUE(CmdEditorFrame->OutputLines().contains(row.said))
          << CmdEditorFrame->OutputLines().join('\n').toStdString();
      // The command goes on for the next figure, which is made.
      s.Type("16,5");
      // These three points lie on a circle of 2 m round (18, 5). They make a figure only if the
      // refusal also dropped the earlier points and went back to the first prompt.
      s.Type("18,7");
      s.Type("20,5");
      s.Type("");
      EXPECT_EQ(Figures(scene.image.get()).size(), 1u);
    });
  }
}

// Every prompt of the drawing and editing tools, and of the window's other
// tools, that takes a point or a number, in the order the command asks; %1
// is the unit. The points given
// between prompts are typed in the window's units.
struct TPromptRow {
  const char* command;
  // The test answers each prompt but the last, so a list of n prompts takes n - 1 answers. A
  // prompt that comes back for each further point is listed as often as it is checked.
  std::vector<const char*> prompts;
  bool onSelection = false;
  // Typed after a prompt in place of a point (by the prompt's index).
  std::vector<std::pair<std::size_t, const char*>> typed = {};
};

// The rows run one after another in a single session. The value commands expect 0.0000, which
// holds because their prompt is left with Escape and no value is given. OFFSET answers its first
// prompt with a distance, as a point there would make the parallel at once and the side would
// never be asked.
const TPromptRow kPromptRows[] = {
    {"LINEACOSTR", {"Primo punto (x,y in %1): ", "Secondo punto (x,y in %1): "}},
    {"PUNTO", {"Posizione del punto (x,y in %1): "}},
    {"LINEA", {"Primo punto (x,y in %1): ", "Punto finale (x,y in %1): "}},
    {"PLINEA", {"Primo punto (x,y in %1): ", kNextPoint, kNextPoint}},
    {"POLIGONO", {"Primo punto (x,y in %1): ", kNextPoint, kNextPoint}},
    {"SPLINE", {"Primo punto (x,y in %1): ", kNextPoint, kNextPoint}},
    {"MANOLIBERA", {"Primo punto (x,y in %1): ", kNextPoint, kNextPoint}},
    {"PLINEACOMPLESSA", {"Primo punto (x,y in %1): ", kNextPoint, kNextPoint}},
    {"RETTANGOLO", {"Primo angolo (x,y in %1): ", "Angolo opposto (x,y in %1): "}},
    {"QUADRATO", {"Primo angolo (x,y in %1): ", "Angolo opposto (x,y in %1): "}},
    {"CERCHIO2P", {"Centro del cerchio (x,y in %1): ", "Punto sulla circonferenza (x,y in %1): "}},
    {"CERCHIO3P",
     {"Primo punto (x,y in %1): ", "Secondo punto (x,y in %1): ", "Terzo punto (x,y in %1): "}},
    {"ARCO3P",
     {"Primo punto dell'arco (x,y in %1): ", "Secondo punto, sull'arco (x,y in %1): ",
      "Terzo punto, fine dell'arco (x,y in %1): "}},
    {"TESTO",
     {"Posizione del testo (x,y in %1): ",
      "Direzione del testo (x,y in %1), lo stesso punto per orizzontale: "}},
    {"COPIA", {"Punto base (x,y in %1): ", "Punto di destinazione (x,y in %1): "}, true},
    {"SPOSTA", {"Punto base (x,y in %1): ", "Punto di destinazione (x,y in %1): "}, true},
    {"SPECCHIO",
     {"Primo punto dell'asse di simmetria (x,y in %1): ", "Secondo punto (x,y in %1): "},
     true},
    {"OFFSET",
     {"Punto di passaggio (x,y) o distanza in %1 <1.0000>: ", "Lato, un punto (x,y in %1): "},
     true,
     {{0, "1"}}},
    {"RUOTA",
     {"Centro di rotazione (x,y in %1): ",
      "Angolo in gradi, antiorario, o punto di riferimento (x,y in %1): ",
      "Nuovo angolo del riferimento in gradi, antiorario, o punto di destinazione (x,y in "
      "%1): "},
     true},
    {"SCALA",
     {"Punto base (x,y in %1): ",
      "Fattore di scala (maggiore di 0) o punto di riferimento (x,y in %1): ",
      "Fattore di scala (maggiore di 0) o punto di destinazione (x,y in %1): "},
     true},
    {"STIRA",
     {"Primo angolo della finestra (x,y in %1): ", "Angolo opposto (x,y in %1): ",
      "Punto base (x,y in %1): ", "Punto di destinazione (x,y in %1): "},
     true},
    {"ALLINEA",
     {"Prima origine (x,y in %1): ", "Prima destinazione (x,y in %1): ",
      "Seconda origine (x,y in %1): ", "Seconda destinazione (x,y in %1): "},
     true},
    {"IMPOSTAZ", {"Quota Z in %1 <0.0000>: "}, true},
    {"ZPREDEFINITA", {"Quota Z predefinita in %1 <0.0000>: "}},
    {"QUOTA", {"Elevazione in %1 <0.0000>: "}, true},
    {"QUOTAPREDEFINITA", {"Elevazione predefinita in %1 <0.0000>: "}},
    // The window's other tools that take points.
    {"ZOOMPIU", {"Centro dell'ingrandimento (x,y in %1): "}},
    {"ZOOMMENO", {"Centro della riduzione (x,y in %1): "}},
    {"ZOOMFINESTRA", {"Primo angolo della finestra (x,y in %1): ", "Angolo opposto (x,y in %1): "}},
    {"RITAGLIA", {"Primo angolo del ritaglio (x,y in %1): ", "Angolo opposto (x,y in %1): "}},
    {"PUNTOAPPOGGIO", {"Posizione del punto d'appoggio (x,y in %1): "}},
    {"MISURANOTA", {"Primo estremo della misura (x,y in %1): ", "Secondo estremo (x,y in %1): "}},
    {"INTERROGAMISURA",
     {"Primo estremo della misura (x,y in %1): ", "Secondo estremo (x,y in %1): "}},
};

TEST_F(RctfdDrawCommandsTest, EveryPromptThatTakesAPointOrANumberNamesItsUnit) {
  // Points apart from each other and from the line, none three on a line.
  const std::vector<T_POINT2D> points = {{17, 10}, {19, 11}, {18, 14}, {20, 16}};
  // Without a georeference the same numbers are read as pixels, so the prompts have to name the
  // other unit while the rest of their text stays the same.
  for (const bool georeferenced : {true, false}) {
    SCOPED_TRACE(georeferenced ? "metres" : "pixels");
    const QString unit = georeferenced ? "metri" : "pixel";
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = nullptr;
      if (georeferenced) {
        form = OpenScene(s);
      } else {
        // The same scene as OpenScene makes, but with no georeference set on the image.
        scene = MakeScene(s);
        form = Open(s, scene);
        if (form) s.SetView(*form, 1.0, {500, 350});
      }
      ASSERT_NE(form, nullptr);
      // Gives the commands marked onSelection something to work on.
      Draw(s, "LINEA", {{14, 9}, {14, 15}});
      for (const TPromptRow& row : kPromptRows) {
        SCOPED_TRACE(row.command);
        // Escape may have cleared the selection the editing commands need.
        if (row.onSelection) SelectAll(s);
        s.Type(row.command);
        for (std::size_t i = 0; i < row.prompts.size(); ++i) {
          EXPECT_EQ(Line().toStdString(), QString(row.prompts[i]).arg(unit).toStdString())
              << "prompt " << i;
          // The last prompt is checked and then left unanswered, which keeps the command from
          // completing. It also bounds the index: the longest lists have four prompts and use the
          // first three points.
          if (i + 1 == row.prompts.size()) break;
          // A fixed answer for this prompt wins over the point of the same index.
          const auto typed = std::find_if(row.typed.begin(), row.typed.end(),
                                          [i](const auto& t) { return t.first == i; });
          s.Type(typed != row.typed.end() ? QString(typed->second) : Typed(points[i]));
        }
        s.Key(Qt::Key_Escape);
        // Fatal, because a command still running would take the next row's command name as its
        // input and make the later rows fail for the wrong reason.
        ASSERT_EQ(Line().toStdString(), StandingPrompt().toStdString()) << "the command ended";
      }
    });
  }
}

}  // namespace
}  // namespace velumo::harness
