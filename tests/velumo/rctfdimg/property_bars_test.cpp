// The main window's data tabs and property bars over a rectified-image
// window, and the window's layers command, captions and vector export, as
// scripted sessions on the real program. Pictures of the tabs and the layers
// dialog are written for a person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "tests/velumo/harness/data_rows.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/layers_dialog.h"
#include "velumo/imagewin/prop_combos.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/project/vector_export_dialog.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/data_tab_models.h"
#include "velumo/shell/main_form.h"
#include "velumo/shell/main_form_props.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// The directory comes from the build as a macro holding a string literal. The results of the save
// calls are not checked anywhere in these tests, so a picture that can't be written does not make
// a test fail.
const QString kPictureDir = QString::fromLatin1(VELUMO_RCTFDIMG_PICTURE_DIR);

// Adds one control point through the image's own interface, before a window is opened on it. The
// helper uses ASSERT, which returns from the helper and not from the test that called it; the
// failure is still recorded. With flags 0 a point shows its picture coordinates in the tab, with
// 0x1 | 0x4 it shows "?" in their place.
void AddBarsPoint(VelumoLib::IVelumoRectifiedImage* image, const char16_t* code, T_POINT2D at,
                  double x, double y, double z, std::uint32_t flags) {
  // The braces zero the whole record. The copy of the code below writes no terminator, so the
  // zeros behind the copied characters are what ends the string. The copy checks no bound either:
  // a code must be shorter than the Code array.
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  p.ID = VelumoLib::kNoID;
  std::char_traits<char16_t>::copy(p.Code, code, std::char_traits<char16_t>::length(code));
  p.ImagePt = at;
  p.X = x, p.Y = y, p.Z = z;
  p.Flags = flags;
  ASSERT_EQ(image->AddGCPoint(&p, nullptr), 0u);
}

// Fills either kind of measure record, since both have the same member names, and picks the
// matching Add call by type. Flag 0x1 says the length is in metres; without it the length is taken
// as pixels, which is what MeasureLengthsNameTheirUnit checks.
template <class M>
void AddBarsMeasure(VelumoLib::IVelumoRectifiedImage* image, const char16_t* code, double length,
                    std::uint32_t flags = 0) {
  M m{};
  m.Size = sizeof m;
  m.ID = VelumoLib::kNoID;
  std::char_traits<char16_t>::copy(m.Code, code, std::char_traits<char16_t>::length(code));
  // Every measure gets the same segment of 300 pixels. The length is stored as given and not
  // derived from the ends, so K1 can be 2.5 and C2 3.75 over the same two points.
  m.P1 = {100, 100};
  m.P2 = {400, 100};
  m.Length = length;
  m.Flags = flags;
  // The choice has to be made at compile time: the two Add calls take pointers to different record
  // types, and in a template the branch not taken is not instantiated. An M other than the known
  // measure goes to AddComputedMeasure.
  if constexpr (std::is_same_v<M, VelumoLib::VelumoRctfdKnownMeasure>)
    ASSERT_EQ(image->AddKnownMeasure(&m, nullptr), 0u);
  else
    ASSERT_EQ(image->AddComputedMeasure(&m, nullptr), 0u);
}

// Two points, one known and two computed measures, a line and a polygon on
// layer 1.
TScene MakeBarsScene(TSession& s) {
  TScene scene = MakeScene(s);
  // This layer gets index 1, behind the one MakeScene already provides; the polygon below and the
  // layer combo tests rely on that number.
  AddSceneLayer(scene.image.get(), u"Facciata", 0x0000FF);
  AddBarsPoint(scene.image.get(), u"P1", {100, 100}, 10, 20, 3, 0);
  AddBarsPoint(scene.image.get(), u"P2", {0, 0}, 11, 21, 4, 0x1 | 0x4);
  // K1 has the metres flag, C1 and C2 do not. The order of adding is also the order the tests
  // count on: C1 is computed measure 0, C2 is computed measure 1, and in the Measures tab they
  // stand in rows 1 and 2 behind K1.
  AddBarsMeasure<VelumoLib::VelumoRctfdKnownMeasure>(scene.image.get(), u"K1", 2.5, 0x1);
  AddBarsMeasure<VelumoLib::VelumoRctfdComputedMeasure>(scene.image.get(), u"C1", 1.25);
  AddBarsMeasure<VelumoLib::VelumoRctfdComputedMeasure>(scene.image.get(), u"C2", 3.75);
  // The sizes are chosen to be read back as round numbers: the line is 300 - 100 = 200 pixels
  // long, the polygon is 200 by 200, an area of 40000. The line goes in first and the polygon
  // last, so in the drawing they are the last but one and the last entity.
  AddLineVector(scene.image.get(), {100, 500}, {300, 500});
  AddVector(scene.image.get(), VelumoLib::VVK_POLYGON,
            {{500, 100}, {700, 100}, {700, 300}, {500, 300}});
  VelumoLib::IVelumoVectors* rawSet = nullptr;
  scene.image->GetVectors(&rawSet);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(rawSet);
  VelumoLib::IVelumoVector* poly = nullptr;
  // Index 1 is the polygon, because the line was added before it. The pointer handed out carries a
  // reference that is released by hand below, while the set's is owned by the adopting StdRef.
  set->GetVectorByIndex(1, &poly);
  poly->SetLayerIndex(1);
  poly->SetCode(u"V7");
  poly->Release();
  return scene;
}

// Reads the text from the model and not from the painted grid, so it works whichever tab is in
// front. Trimming drops any padding around the value, and the expected texts are written without
// it.
QString Cell(TSession& s, TPropGrid grid, int row, int column) {
  TDataTabModel* model = s.Main().PropControls()->Model(grid);
  return model->data(model->index(row, column), Qt::DisplayRole).toString().trimmed();
}

int Rows(TSession& s, TPropGrid grid) {
  return s.Main().PropControls()->Model(grid)->rowCount();
}

// Row r of the Vectors tab stands for entity r of the drawing, so tests pass a row number here.
// CheckSelected answers 0 for a selected entity. An index that yields no entity counts as not
// selected.
bool EntitySelected(TRectifiedImageForm& w, int index) {
  Dravio::ICADEntity* raw = nullptr;
  if (w.Drawing()->GetEntityAt(unsigned(index), &raw) != 0 || !raw) return false;
  const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
  return e->CheckSelected() == 0;
}

// Leaves the panel shown, floating and on the given tab; a test that goes on afterwards has to
// choose its tab again if it needs another one.
void SaveTab(TSession& s, int tab, const QString& name) {
  QDockWidget* dock = s.Main().Dock("DataTabsDockableWnd");
  dock->show();
  // Floating, the panel is as wide as the picture needs.
  dock->setFloating(true);
  // Lifts any limit on the width of the dock's content, which could otherwise hold the panel below
  // the 700 pixels asked for.
  dock->widget()->setMaximumWidth(QWIDGETSIZE_MAX);
  s.Main().TablesPageControl()->setCurrentIndex(tab);
  dock->resize(700, 240);
  // The new size and tab reach the layout through the event loop, so the events are worked off
  // before the picture is taken.
  s.Settle();
  dock->grab().save(kPictureDir + "/" + name);
}

// Adds nothing to SessionTest; it gives these tests a suite name of their own. RunSession comes
// from the base class and starts the scripted session each test works in.
class PropertyBarsTest : public SessionTest {};

// Compares the three data tabs with the known content of MakeBarsScene, on an image without a
// georeference, so plain lengths are pixels. Cells are read from the models; pictures of the tabs
// are saved at the end.
TEST_F(PropertyBarsTest, TabsListWhatTheWindowHolds) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    // The session body is a lambda returning void, which ASSERT needs. A failed ASSERT leaves the
    // lambda, so nothing below runs on a null window.
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Settle();
    // ASSERT and not EXPECT, because the cell table below addresses rows 0 and 1 of the points and
    // 0 to 2 of the measures. The 3 measures are one known plus two computed.
    ASSERT_EQ(Rows(s, TPropGrid::Points), 2);
    ASSERT_EQ(Rows(s, TPropGrid::Measures), 3);

    struct TCellCase {
      TPropGrid grid;
      int row, column;
      QString text;
    };
    // The text the grid shows where a value does not apply, such as the area of a line or the
    // layer of a known measure.
    const QString na = GetMsg(msg::m507);
    const TCellCase cells[] = {
        {TPropGrid::Points, 0, 0, "1"},
        {TPropGrid::Points, 0, 1, "P1"},
        {TPropGrid::Points, 0, 2, "10.0000"},
        {TPropGrid::Points, 0, 4, "3.0000"},
        {TPropGrid::Points, 0, 5, "100.0000"},
        {TPropGrid::Points, 0, 7, GetMsg(msg::m509)},
        // Not placed on the photograph and not used in the calculations.
        {TPropGrid::Points, 1, 5, "?"},
        {TPropGrid::Points, 1, 6, "?"},
        {TPropGrid::Points, 1, 7, GetMsg(msg::m508)},
        {TPropGrid::Measures, 0, 1, "v=!"},
        // Without a georeference the heading is in pixels: a known length
        // names its metres.
        {TPropGrid::Measures, 0, 3, "2.5000 " + GetMsg(msg::m603)},
        {TPropGrid::Measures, 0, 8, GetMsg(msg::m508)},
        // The computed measures follow the known ones.
        {TPropGrid::Measures, 1, 0, "2"},
        {TPropGrid::Measures, 1, 1, "v=?"},
        {TPropGrid::Measures, 1, 2, "C1"},
        {TPropGrid::Measures, 2, 3, "3.7500"},
        {TPropGrid::Measures, 2, 8, "--"},
    };
    // EXPECT lets the loop run on, so one run reports every cell that differs. The grid is printed
    // as its number together with row and column, since the texts alone would not tell which case
    // failed.
    for (const TCellCase& c : cells)
      EXPECT_EQ(Cell(s, c.grid, c.row, c.column), c.text)
          << int(c.grid) << " row " << c.row << " column " << c.column;

    // Vectors: every entity in drawing order, described from its object.
    const int entities = int(w->Drawing()->GetEntityCount());
    // One row per entity is the rule that lets a row number be used as an entity index, here and
    // in EntitySelected. The loops below also read this many rows.
    ASSERT_EQ(Rows(s, TPropGrid::Vectors), entities);
    QStringList kinds;
    for (int r = 0; r < entities; ++r) kinds << Cell(s, TPropGrid::Vectors, r, 2);
    EXPECT_TRUE(kinds.contains(GetMsg(msg::m6617)));
    EXPECT_TRUE(kinds.contains(GetMsg(msg::m6621)));
    EXPECT_TRUE(kinds.contains(GetMsg(msg::m6622)));
    // The last row of each kind is taken, because the scene's own vectors come at the end of the
    // drawing. A kind that is not listed gives -1, which the two ASSERTs stop before it is used as
    // a row.
    const int polygon = int(kinds.lastIndexOf(GetMsg(msg::m6601)));
    const int line = int(kinds.lastIndexOf(GetMsg(msg::m6611)));
    ASSERT_GE(polygon, 0);
    ASSERT_GE(line, 0);
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, polygon, 1), "V7");
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, polygon, 3), "Facciata");
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, polygon, 4), "40000.0000");
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, polygon, 7), "+");
    // A line has no area.
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, line, 4), na);
    // From (100, 500) to (300, 500) is 200 pixels, shown bare because the heading of the column
    // already says pixels.
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, line, 5), "200.0000");
    QStringList codes;
    for (int r = 0; r < entities; ++r) codes << Cell(s, TPropGrid::Vectors, r, 1);
    EXPECT_TRUE(codes.contains("C1") && codes.contains("C2")) << codes.join(' ').toStdString();
    // The row of K1. It has the metres flag while the column is headed in pixels, so its cell
    // carries the unit itself, and it lies on no layer.
    const int known = int(kinds.indexOf(GetMsg(msg::m6621)));
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, known, 5), "2.5000 " + GetMsg(msg::m603));
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, known, 3), na);

    // Headings with their units, pixels on an image without a georeference;
    // the fixed texts of the pages are gone while there is something to list.
    TDataTabModel* vectors = s.Main().PropControls()->Model(TPropGrid::Vectors);
    // A heading is the column's title followed by the unit in square brackets. Areas and lengths
    // take different unit texts: message 609 for column 4, message 600 for column 5.
    EXPECT_EQ(vectors->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
              GetMsg(msg::m1475) + " [" + GetMsg(msg::m609) + "]");
    EXPECT_EQ(vectors->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
              GetMsg(msg::m1476) + " [" + GetMsg(msg::m600) + "]");
    TDataTabModel* measures = s.Main().PropControls()->Model(TPropGrid::Measures);
    EXPECT_EQ(measures->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
              GetMsg(msg::m1468) + " [" + GetMsg(msg::m600) + "]");
    // isHidden asks whether the panel itself was hidden. A test of isVisible would say little
    // here, since a panel on a tab that is not in front is not visible in any case.
    for (const char* panel : {"PointsBackPanel", "MeasuresBackPanel", "VectorsBackPanel"})
      EXPECT_TRUE(s.Main().Control(panel)->isHidden()) << panel;
    // The tab is looked up through its page. A tab hidden in Qt keeps its index, so the numbers 1,
    // 2 and 3 used for points, measures and vectors do not depend on whether this one is shown.
    const QTabWidget* tabs = s.Main().TablesPageControl();
    EXPECT_FALSE(
        tabs->isTabVisible(tabs->indexOf(tabs->findChild<QWidget*>("PropertiesTabSheet"))));

    SaveTab(s, 1, "tab_points.png");
    SaveTab(s, 2, "tab_measures.png");
    SaveTab(s, 3, "tab_vectors.png");
  });
}

// On a georeferenced image lengths are headed in metres; a measure computed
// in pixels before the georeference names its unit.
TEST_F(PropertyBarsTest, MeasureLengthsNameTheirUnit) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    // C2, computed measure 1, is read, given the metres flag and written back, so its ID, code and
    // length 3.75 stay as they were. This happens before the window opens, and C1 keeps its flags
    // of 0 as the contrast.
    VelumoLib::VelumoRctfdComputedMeasure inMetres{};
    inMetres.Size = sizeof inMetres;
    ASSERT_EQ(scene.image->GetComputedMeasure(1, &inMetres), 0u);
    inMetres.Flags = 0x1;
    ASSERT_EQ(scene.image->SetComputedMeasure(1, &inMetres), 0u);
    TRectifiedImageForm* w = OpenWithPlainGeoreference(s, scene, 1.0, {300, 300});
    ASSERT_NE(w, nullptr);
    s.Settle();
    TDataTabModel* measures = s.Main().PropControls()->Model(TPropGrid::Measures);
    EXPECT_EQ(measures->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
              GetMsg(msg::m1468) + " [" + GetMsg(msg::m603) + "]");
    // The heading now says metres. K1 and C2 have the metres flag and agree with it, so they show
    // the bare number; C1 is a pixel length and has to name its unit: "1.2500" plus the pixel
    // text.
    EXPECT_EQ(Cell(s, TPropGrid::Measures, 0, 3), "2.5000");
    EXPECT_EQ(Cell(s, TPropGrid::Measures, 1, 3), "1.2500 " + GetMsg(msg::m600));
    EXPECT_EQ(Cell(s, TPropGrid::Measures, 2, 3), "3.7500");
  });
}

// Covers what a press on a row does to the drawing: without a modifier nothing, with Shift it adds
// the entity to the selection, with Alt it takes it out, and with both Shift decides.
TEST_F(PropertyBarsTest, VectorsTabSelectsByRowWithShiftAndAlt) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    ShowTab(s, 3);
    const int last = Rows(s, TPropGrid::Vectors) - 1;
    // Row 1 and the last row must be different rows, or the checks on one of them would be upset
    // by presses on the other.
    ASSERT_GT(last, 1);
    // A plain click moves the row and leaves the drawing alone.
    PressRow(s, last, Qt::NoModifier);
    EXPECT_FALSE(EntitySelected(*w, last));
    PressRow(s, 1, Qt::ShiftModifier);
    EXPECT_TRUE(EntitySelected(*w, 1));
    // Shift on an entity already selected changes nothing.
    auto* rows = static_cast<TVectorsTabModel*>(s.Main().PropControls()->Model(TPropGrid::Vectors));
    // SelectRow answers whether it changed the selection, so false is expected both for a row
    // selected already and for row -1.
    EXPECT_FALSE(rows->SelectRow(1, Qt::ShiftModifier));
    EXPECT_FALSE(rows->SelectRow(-1, Qt::ShiftModifier)) << "the heading row";
    PressRow(s, last, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(EntitySelected(*w, last)) << "Shift wins over Alt";
    // The selected row paints as selected beyond its number.
    TDataTabModel* model = s.Main().PropControls()->Model(TPropGrid::Vectors);
    // Row 1 was selected above. Its background role holds a colour from column 1 on; column 0, the
    // row number, has none. HighlightedPixels leaves out column 0 for the same reason.
    EXPECT_TRUE(model->data(model->index(1, 2), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::BackgroundRole).isValid());
    SaveTab(s, 3, "tab_vectors_selected.png");
    // Alt takes out just the row pressed: row 1 leaves the selection, the last row keeps its place
    // in it.
    PressRow(s, 1, Qt::AltModifier);
    EXPECT_FALSE(EntitySelected(*w, 1));
    EXPECT_TRUE(EntitySelected(*w, last));
  });
}

// A Shift+click on a row selects its object every time, in every tab: a
// point, a known and a computed measure, a vector; again on the same row
// after Escape in the image took the selection away. Edit > Delete then
// takes the object.
TEST_F(PropertyBarsTest, ShiftClickSelectsTheRowsObjectInEveryTab) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    // Row 2 of the measures is C2: row 0 is the known K1, then come C1 and C2. So both kinds of
    // measure go through the same grid.
    const struct {
      const char* name;
      TPropGrid grid;
      int tab, row;
    } cases[] = {{"point", TPropGrid::Points, 1, 0},
                 {"known measure", TPropGrid::Measures, 2, 0},
                 {"computed measure", TPropGrid::Measures, 2, 2},
                 {"vector", TPropGrid::Vectors, 3, 1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ShowTab(s, c.tab);
      // In the second round the row pressed is already the grid's current row, so a grid that
      // acted only on a change of row would fail here.
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PressRow(s, c.row, Qt::ShiftModifier, c.grid);
        EXPECT_TRUE(RowPaintedSelected(s, c.grid, c.row));
        EXPECT_TRUE(s.Main().Action("EditDeleteCmd")->isEnabled());
        // The press before went to the grid, so the image window is made the target again before
        // the Escape that is meant for it.
        s.Target(w);
        s.Key(Qt::Key_Escape);
        EXPECT_FALSE(RowPaintedSelected(s, c.grid, c.row));
      }
    }
    // The last row chosen is deleted with its point.
    ShowTab(s, 1);
    const int points = Rows(s, TPropGrid::Points);
    PressRow(s, 0, Qt::ShiftModifier, TPropGrid::Points);
    // Command 206 deletes the selection. The count is compared with the one taken just before,
    // after the events are worked off, because the tab follows the model's change.
    ASSERT_TRUE(s.Command(206));
    s.Settle();
    EXPECT_EQ(Rows(s, TPropGrid::Points), points - 1);
  });
}

// Pixels of the row's cells (past its number) painted in a highlight
// colour of the grid, as the grid shows them now.
int HighlightedPixels(QTableView* view, int row) {
  // In RGB32 a pixel reads back with full alpha, as QColor::rgb gives it, so the colours can be
  // compared for equality below.
  const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QAbstractItemModel* model = view->model();
  // The rectangle runs from column 1 to the last column, cut to what the picture holds. A row
  // scrolled out of view leaves an empty rectangle, the loops do not run and the result is 0.
  const QRect cells = view->visualRect(model->index(row, 1))
                          .united(view->visualRect(model->index(row, model->columnCount() - 1)))
                          .intersected(shot.rect());
  const QPalette& palette = view->palette();
  // A view may paint its highlight in the active or the inactive colour, depending on whether its
  // window has the focus, or in the application's colour. Accepting the three keeps the result
  // free of where the focus is.
  const QRgb active = palette.color(QPalette::Active, QPalette::Highlight).rgb();
  const QRgb inactive = palette.color(QPalette::Inactive, QPalette::Highlight).rgb();
  const QRgb app = QGuiApplication::palette().color(QPalette::Highlight).rgb();
  int n = 0;
  for (int y = cells.top(); y <= cells.bottom(); ++y)
    for (int x = cells.left(); x <= cells.right(); ++x) {
      const QRgb c = shot.pixel(x, y);
      n += c == active || c == inactive || c == app;
    }
  return n;
}

// Looks at the action that stands for the panel in the tool bar, found by its object name. The
// action's own visible flag is read, and a bar without such an action answers false.
bool MoreInfosShown(TSession& s) {
  for (QAction* a : s.Main().ToolBar("ToolBar_ObjProps")->actions())
    if (a->objectName() == "PropsMoreInfosPanel") return a->isVisible();
  return false;
}

// The vectors grid and the property bars follow the drawing's selection,
// however it is made or undone.
TEST_F(PropertyBarsTest, GridAndBarsFollowTheDrawingsSelection) {
  // One way of changing the selection from the image side, and whether the line is still selected,
  // and has moved, afterwards.
  struct TCase {
    const char* name;
    std::function<void(TSession&)> after;
    bool keepsSelection;  // and moves the line
  };
  const TCase cases[] = {
      {"Escape", [](TSession& s) { s.Key(Qt::Key_Escape); }, false},
      {"Unselect all", [](TSession& s) { ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll)); },
       false},
      {"Move",
       [](TSession& s) {
         // The first click is the base point and the second the target, so the line is to go by
         // (+20, -20). The test compares just whether its first point differs from before.
         ASSERT_TRUE(s.Command(rctcmd::kDragMove));
         s.Click({400, 300});
         s.Click({420, 280});
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a session and a scene of its own, so the selection or the moved line of one
    // case can't reach the next.
    RunSession([&](TSession& s) {
      const TScene scene = MakeBarsScene(s);
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      // Sets a known scale and centre, so that the clicks of the move case at (400, 300) and (420,
      // 280) lie in the view.
      s.SetView(*w, 0.5, {500, 350});
      ShowTab(s, 3);
      QTableView* view = s.Main().PropControls()->Grid(TPropGrid::Vectors);
      const int rows = Rows(s, TPropGrid::Vectors);
      // The polygon is the last entity and the line the one before it. The kind in column 2 is
      // asserted two lines down, so a change of the drawing order stops the test here and not in a
      // confusing place later.
      const int line = rows - 2;
      ASSERT_GT(line, 0);
      ASSERT_EQ(Cell(s, TPropGrid::Vectors, line, 2), GetMsg(msg::m6611));
      // The panel must start hidden, or finding it shown after the press would prove nothing.
      ASSERT_FALSE(MoreInfosShown(s));

      // A row chosen with Shift: the line is selected, its row shows it
      // and the bars show the selection's counts.
      PressRow(s, line, Qt::ShiftModifier);
      ASSERT_TRUE(EntitySelected(*w, line));
      EXPECT_GT(HighlightedPixels(view, line), 0);
      EXPECT_TRUE(MoreInfosShown(s));
      // Starts at -1 so that the 1 expected below must come from the call. Slot 1 holds the
      // properties of the selection, slot 0 those for new objects; a selection makes slot 1 the
      // current one.
      int slot = -1;
      auto record = std::make_unique<ObjPropsRecord>();
      ASSERT_TRUE(MainFormDataLinker().GetCurrentProps(w, &slot, record.get(), nullptr));
      EXPECT_EQ(slot, 1);
      EXPECT_EQ(record->SelInfos.Count, 1u);

      // Figure 0 is the line, the first vector added. Its first point is taken before and after
      // the action, from the image itself and not from the drawing.
      const T_POINT2D start = Figures(scene.image.get())[0].points.at(0);
      c.after(s);
      s.Settle();
      const T_POINT2D end = Figures(scene.image.get())[0].points.at(0);
      // One flag covers both outcomes: with true the point must have moved in x or y, with false
      // it must be exactly where it was.
      EXPECT_EQ(end.x != start.x || end.y != start.y, c.keepsSelection) << "the line moved";
      EXPECT_EQ(EntitySelected(*w, line), c.keepsSelection);
      EXPECT_EQ(MoreInfosShown(s), c.keepsSelection);
      // Compares both ways for each row: a selected entity without a highlight fails, and so does
      // a highlight left on a row whose entity is no longer selected.
      for (int row = 0; row < rows; ++row)
        EXPECT_EQ(HighlightedPixels(view, row) > 0, EntitySelected(*w, row)) << "row " << row;
    });
  }
}

// The points and measures grids paint the selection of their objects'
// entities and none of their own.
TEST_F(PropertyBarsTest, PointAndMeasureRowsFollowTheDrawingsSelection) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    struct TGrid {
      TPropGrid grid;
      int tab;
    };
    // The tab numbers are not the grid numbers: points are grid 0 on tab 1, measures grid 1 on tab
    // 2.
    const TGrid grids[] = {{TPropGrid::Points, 1}, {TPropGrid::Measures, 2}};
    // Rows of each grid painted as selected.
    auto painted = [&s, &grids] {
      // Collects the painted rows of both grids as single numbers, so that one comparison covers
      // them. Each tab is brought to the front before its grid is grabbed. Row 2 of the measures
      // gives 1 * 10 + 2 = 12.
      std::vector<int> rows;
      for (const TGrid& g : grids) {
        ShowTab(s, g.tab);
        QTableView* view = s.Main().PropControls()->Grid(g.grid);
        for (int row = 0; row < Rows(s, g.grid); ++row)
          if (HighlightedPixels(view, row) > 0) rows.push_back(int(g.grid) * 10 + row);
      }
      return rows;
    };
    const std::vector<int> none;
    // Ten times the grid plus the row; point P2, not placed on the image,
    // has no entity to select.
    const std::vector<int> all{0, 10, 11, 12};
    // A click on a row moves the current row and selects nothing.
    ShowTab(s, 1);
    // Row 1 is P2, which makes it the current row; the empty result below shows that a current row
    // alone is not painted as selected.
    PressRow(s, 1, Qt::NoModifier, TPropGrid::Points);
    EXPECT_EQ(painted(), none);
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    s.Settle();
    EXPECT_EQ(painted(), all);
    s.Target(w);
    s.Key(Qt::Key_Escape);
    s.Settle();
    EXPECT_EQ(painted(), none);
  });
}

// Checks that a tab follows the model when an object is added from outside, and empties when its
// window closes.
TEST_F(PropertyBarsTest, TabsFollowEditsOfTheModel) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    const int before = Rows(s, TPropGrid::Vectors);
    QTableView* view = s.Main().PropControls()->Grid(TPropGrid::Vectors);
    // Puts the current row somewhere other than the start, so that a rebuild that reset it to row
    // 0 would be noticed.
    view->setCurrentIndex(view->model()->index(2, 0));
    // The line goes straight into the image, past the window's commands, so the window has to be
    // told to rebuild its drawing and refresh its commands before the tab can show it.
    AddLineVector(scene.image.get(), {10, 10}, {20, 10});
    w->ReloadDrawing(true);
    w->InvalidateCommands(false);
    s.Settle();
    EXPECT_EQ(Rows(s, TPropGrid::Vectors), before + 1);
    // The new row comes at the end; the row the user stands on stays.
    EXPECT_EQ(view->currentIndex().row(), 2);
    // Rows count from 0, so the old count is the index of the row just added.
    EXPECT_EQ(Cell(s, TPropGrid::Vectors, before, 2), GetMsg(msg::m6611));
    // Another image without anything: the grids hide and say so.
    s.Main().ActiveFenzoChild()->CloseNow();
    s.Settle();
    EXPECT_EQ(Rows(s, TPropGrid::Vectors), 0);
    EXPECT_TRUE(s.Main().PropControls()->Grid(TPropGrid::Vectors)->isHidden());
  });
}

// One choice in a combo of the property bar: the control's name, the command that applies it, the
// item to choose, with -1 for no item, and the check of the record that results.
struct TComboCase {
  const char* control;
  std::uint16_t id;
  int item;
  std::function<void(const ObjPropsRecord&)> check;
};

TEST_F(PropertyBarsTest, CombosWriteTheCurrentRecord) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    // In the colour and width combos an item stands one above its value: colour item 8 is palette
    // index 7, width item 4 is 3 points. Layer items equal the layer index. No item means
    // undefined for the colour and mixed for width and layer. The cases share one session, so each
    // starts from the record the previous one left.
    const TComboCase cases[] = {
        {"ObjProps_ColorsCB", 1619, 8,
         [](const ObjPropsRecord& r) {
           EXPECT_TRUE(r.ValidMask & kPropColor);
           EXPECT_TRUE(r.Color.IsIndex());
           EXPECT_EQ(r.Color.Index(), 7);
         }},
        {"ObjProps_ColorsCB", 1619, 1,
         [](const ObjPropsRecord& r) { EXPECT_TRUE(ColorIsByBlock(r.Color)); }},
        {"ObjProps_ColorsCB", 1619, -1,
         [](const ObjPropsRecord& r) { EXPECT_TRUE(ColorIsUndefined(r.Color)); }},
        {"ObjProps_LnStyleCB", 1620, 6,
         [](const ObjPropsRecord& r) {
           EXPECT_EQ(r.LnStyleMode, kLnStyleNamed);
           EXPECT_EQ(std::u16string(r.LnStyleName), u"DASH-DOT-DOT");
         }},
        {"ObjProps_LnStyleCB", 1620, 0,
         [](const ObjPropsRecord& r) { EXPECT_EQ(r.LnStyleMode, kLnStyleByLayer); }},
        {"ObjProps_LnWidthCB", 1621, 4,
         [](const ObjPropsRecord& r) {
           EXPECT_EQ(r.LnWidthMode, kLnWidthPoints);
           EXPECT_EQ(r.LnWidth, 3);
         }},
        {"ObjProps_LnWidthCB", 1621, -1,
         [](const ObjPropsRecord& r) { EXPECT_EQ(r.LnWidthMode, kLnWidthMixed); }},
        {"ObjProps_LayersCB", 1618, 1,
         [](const ObjPropsRecord& r) {
           EXPECT_EQ(r.LayerMode, kLayerOne);
           EXPECT_EQ(r.LayerIndex, 1);
         }},
        {"ObjProps_LayersCB", 1618, -1,
         [](const ObjPropsRecord& r) { EXPECT_EQ(r.LayerMode, kLayerMixed); }},
    };
    for (const TComboCase& c : cases) {
      SCOPED_TRACE(std::string(c.control) + " item " + std::to_string(c.item));
      auto* combo = qobject_cast<QComboBox*>(s.Main().Control(c.control));
      ASSERT_NE(combo, nullptr);
      EXPECT_TRUE(combo->isEnabled());
      // Setting the index from code does not send Qt's activated signal, as a choice by the user
      // would, so the command is run explicitly on the next line.
      combo->setCurrentIndex(c.item);
      EXPECT_TRUE(s.Command(c.id));
      // A new record for each case, read back through the linker, so a check sees what the command
      // stored and not what an earlier case left in the variable.
      auto record = std::make_unique<ObjPropsRecord>();
      ASSERT_TRUE(MainFormDataLinker().GetCurrentProps(w, nullptr, record.get(), nullptr));
      c.check(*record);
    }
  });
}

// Follows a size and an alignment from the text bar into the current record, then tries a size
// that is not a number, then an empty text.
TEST_F(PropertyBarsTest, TextBarWritesTheFontAndKeepsTheHeightOfABadSize) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    auto* size = qobject_cast<QComboBox*>(s.Main().Control("Text_FontSizeComboBox"));
    auto* face = qobject_cast<QComboBox*>(s.Main().Control("Text_FontFaceComboBox"));
    ASSERT_TRUE(size && face);
    // Only the edit text and the checked state are set here; it is command 1602 that carries them
    // into the record.
    size->setEditText("18");
    s.Main().Action("Text_AlignRightToolButton")->setChecked(true);
    EXPECT_TRUE(s.Command(1602));
    auto record = std::make_unique<ObjPropsRecord>();
    MainFormDataLinker().GetCurrentProps(w, nullptr, record.get(), nullptr);
    EXPECT_TRUE(record->ValidMask & kPropFont);
    EXPECT_EQ(record->FontMode, kFontOne);
    // The number typed arrives as the height, and the right alignment button as alignment 2. The
    // face was not touched, so it must be the one the combo shows.
    EXPECT_EQ(record->Font.Height, 18);
    EXPECT_EQ(record->Font.Align, 2u);
    EXPECT_EQ(QString::fromStdU16String(record->Font.Face), face->currentText());
    // The text can't be read as a number. The command still reports success, and the height set
    // before, 18, stays.
    size->setEditText("grande");
    EXPECT_TRUE(s.Command(1602));
    MainFormDataLinker().GetCurrentProps(w, nullptr, record.get(), nullptr);
    EXPECT_EQ(record->Font.Height, 18);
    // Accepting a text stores it for the text tool, even an empty one.
    auto* edit = qobject_cast<QLineEdit*>(s.Main().Control("Text_TextEdit"));
    edit->setText(QString());
    EXPECT_TRUE(s.Command(1610));
    // TextToolText lives outside the window and its record, which is why it is checked directly
    // and not through the linker.
    EXPECT_TRUE(TextToolText.isEmpty());
  });
}

// A size typed into the text bar's box is taken as typed, also one that
// begins a listed size (4 of 48, 1 of 10 to 18): Enter applies what was
// typed, not a completion of it.
TEST_F(PropertyBarsTest, TextBarTakesATypedSizeAsTyped) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    auto* size = qobject_cast<QComboBox*>(s.Main().Control("Text_FontSizeComboBox"));
    ASSERT_TRUE(size && size->lineEdit());
    // The case of 4 is only worth typing while 48 is in the list, because that is the entry a
    // completion would offer.
    ASSERT_GE(size->findText("48"), 0);
    for (const char* typed : {"4", "1", "7", "2", "36", "5"}) {
      SCOPED_TRACE(typed);
      size->setFocus();
      // Without this the digits would be added to the size of the round before, and after "4" the
      // next round would read "41".
      size->lineEdit()->clear();
      // Sent as key events, since a text set from code would not go through the box's completion,
      // which is what this test is about.
      QTest::keyClicks(size, typed);
      QTest::keyClick(size, Qt::Key_Return);
      s.Settle();
      EXPECT_EQ(size->currentText(), typed);
      auto record = std::make_unique<ObjPropsRecord>();
      MainFormDataLinker().GetCurrentProps(w, nullptr, record.get(), nullptr);
      // Both the text left in the box and the height in the record are compared, so a box that
      // shows one size and applies another fails.
      EXPECT_EQ(record->Font.Height, std::atoi(typed));
    }
  });
}

// SETZ asks for Z in the window's unit of lengths, pixels without a
// georeference and metres with one, and the Vectors tab heads the Z typed
// there in the same unit.
TEST_F(PropertyBarsTest, SetZAndTheVectorsTabShareTheUnitOfZ) {
  // Two sessions, one for each unit, because the unit is settled by the way the window is opened.
  for (const bool georeferenced : {false, true}) {
    SCOPED_TRACE(georeferenced ? "georeferenced" : "without a georeference");
    RunSession([&](TSession& s) {
      // The prompt is compared with an English text written out below, so the language has to be
      // set before SETZ is typed.
      ASSERT_TRUE(s.Command(1422));  // English
      const TScene scene = MakeBarsScene(s);
      TRectifiedImageForm* w =
          georeferenced ? OpenWithPlainGeoreference(s, scene, 1.0, {300, 300}) : Open(s, scene);
      ASSERT_NE(w, nullptr);
      // SETZ works on the selection here, so the objects are selected before the command is typed.
      w->DoCmd_SelectAll();
      s.Settle();
      s.Type("SETZ");
      // The prompt and the heading take their unit from different messages: 23100 and 23101 in the
      // prompt, 603 and 600 in the heading. The test ties the two pairs together.
      const QString unit = GetMsg(georeferenced ? msg::m23100 : msg::m23101);
      // Without a command editor the prompt stays empty, and the check fails with a message
      // instead of reading through a null pointer.
      const QString prompt = CmdEditorFrame ? CmdEditorFrame->CmdRE()->text() : QString();
      EXPECT_TRUE(prompt.startsWith("Z value in " + unit + " <")) << prompt.toStdString();
      s.Type("5");
      TDataTabModel* vectors = s.Main().PropControls()->Model(TPropGrid::Vectors);
      // Brings the model up to date directly, so the heading and cells read next include the Z
      // just typed.
      vectors->Sync();
      EXPECT_EQ(vectors->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(),
                GetMsg(msg::m1487) + " [" + GetMsg(georeferenced ? msg::m603 : msg::m600) + "]");
      QStringList cells;
      for (int r = 0; r < Rows(s, TPropGrid::Vectors); ++r)
        cells << Cell(s, TPropGrid::Vectors, r, 6);
      // The Z typed, 5, is the first number of the pair. One row showing it is enough, as not
      // every entity in the drawing needs to take a Z.
      EXPECT_TRUE(cells.contains("5.0000/0.0000")) << cells.join(' ').toStdString();
      s.Type("");
    });
  }
}

// A selected text shows its own face and size in the text bar, even a face
// that is not installed and a size off the list.
TEST_F(PropertyBarsTest, TextBarShowsTheSelectedTextsFaceAndSize) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    AddVector(scene.image.get(), VelumoLib::VVK_TEXT, {{100, 700}, {300, 700}});
    {
      // The set and the text are held in a block of their own, so their references are given back
      // before the window is opened.
      const auto set = VectorsOf(scene.image.get());
      std::uint32_t count = 0;
      ASSERT_EQ(set->GetCount(&count), 0u);
      VelumoLib::IVelumoVector* raw = nullptr;
      // The text was added last, so it is the last vector. Taking it from the count keeps this
      // right however many vectors MakeBarsScene adds before it.
      ASSERT_EQ(set->GetVectorByIndex(count - 1, &raw), 0u);
      const auto text = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      ASSERT_EQ(text->SetText(u"Portale"), 0u);
      // Zeroed for the same reason as the point record above: the face is copied without a
      // terminator, and the zeros behind it end the string.
      Pixara::GfxDrawTargetText2PFontSettings font{};
      font.Size = sizeof font;
      const std::u16string_view face = u"Velumo Absent Face";
      std::copy(face.begin(), face.end(), font.Face);
      font.Size1 = 40;  // tenths
      font.SetUnit(1);
      ASSERT_EQ(text->SetFontSettings(&font), 0u);
    }
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    auto* size = qobject_cast<QComboBox*>(s.Main().Control("Text_FontSizeComboBox"));
    auto* face = qobject_cast<QComboBox*>(s.Main().Control("Text_FontFaceComboBox"));
    ASSERT_TRUE(size && face);
    // These two make the test mean something: neither the face nor the size 4, which is 40 tenths,
    // may be in the lists, so the boxes can show them just as free text.
    ASSERT_LT(face->findText("Velumo Absent Face"), 0);
    ASSERT_LT(size->findText("4"), 0);
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(w->Drawing()->GetEntityByType(Dravio::CAD_ENTITY_TEXT, 5000, &raw, nullptr), 0);
    const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    // The entity is selected directly in the drawing, past the window, so the window must be told
    // on the next line. The bar would not hear of it otherwise.
    entity->Select(1, 1);
    w->HandleSelectionChange();
    s.Settle();
    EXPECT_EQ(face->currentText(), "Velumo Absent Face");
    EXPECT_EQ(size->currentText(), "4");
    // Nothing selected: the bar shows the current properties again.
    w->Drawing()->UnselectAll(nullptr, nullptr);
    w->HandleSelectionChange();
    s.Settle();
    EXPECT_NE(face->currentText(), "Velumo Absent Face");
  });
}

// Counts the paint events of a widget while it lives.
struct TPaintCounter : QObject {
  explicit TPaintCounter(QWidget* w) : widget(w) { w->installEventFilter(this); }
  ~TPaintCounter() override { widget->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    // A comparison adds 0 or 1. The event is counted as it arrives and false lets it go on, so the
    // widget paints as usual.
    count += e->type() == QEvent::Paint;
    return false;
  }
  QWidget* widget;
  int count = 0;
};

// The limits leave room for softened edges: 255, 0, 0 passes and so does 200, 80, 80, while red
// blended half with white, about 255, 128, 128, does not.
bool IsRedPixel(QRgb c) {
  return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Red pixels of the view within `reach` of the drawing point.
int RedNear(TSession& s, const QImage& view, T_POINT2D at, int reach) {
  // Turns the drawing point into view coordinates and looks at a square around it: a reach of 6
  // gives 13 by 13 pixels. Points outside the picture are passed over, as the bounds test comes
  // before the pixel is read.
  const QPoint c = s.ClientOf(at);
  int n = 0;
  for (int y = c.y() - reach; y <= c.y() + reach; ++y)
    for (int x = c.x() - reach; x <= c.x() + reach; ++x)
      n += view.rect().contains(x, y) && IsRedPixel(view.pixel(x, y));
  return n;
}

// A colour chosen in the bar for a selected circle, rectangle and polyline
// shows at once, through the main window's record and its change handler.
TEST_F(PropertyBarsTest, ColourOfTheSelectionShowsAtOnce) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    // The shapes are laid out so that no part of one comes within 6 pixels of the point at which
    // another is sampled below.
    AddVector(scene.image.get(), VelumoLib::VVK_CIRCLE, {{250, 350}, {330, 350}});
    AddVector(scene.image.get(), VelumoLib::VVK_POLYGON,
              {{420, 300}, {560, 300}, {560, 400}, {420, 400}});
    AddVector(scene.image.get(), VelumoLib::VVK_POLYLINE, {{620, 300}, {700, 400}, {780, 300}});
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.SetView(*w, 1.0, {500, 350});
    w->DoCmd_SelectAll();
    s.Settle();
    // One point on each outline: the circle's second point, the middle of the rectangle's top
    // side, (420 + 560) / 2 = 490, and the middle of the polyline's first stretch, from (620, 300)
    // to (700, 400).
    const T_POINT2D sides[] = {{330, 350}, {490, 300}, {660, 350}};
    auto view = [&] {
      return w->PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = view();
    // None of the places may be red to begin with, or the red found later would not come from the
    // command.
    for (const T_POINT2D& at : sides) ASSERT_EQ(RedNear(s, before, at, 6), 0);
    // Item 2 of the colour bar is palette index 1, red.
    auto record = std::make_unique<ObjPropsRecord>();
    ASSERT_TRUE(MainFormDataLinker().GetCurrentProps(w, nullptr, record.get(), nullptr));
    // The mask tells which properties of the record count; the bit has to be set for the colour
    // written on the next line to be taken.
    record->ValidMask |= kPropColor;
    Pixara::GfxColor::SetIndex(&record->Color, 1);
    ASSERT_TRUE(MainFormDataLinker().SetCurrentProps(w, *record, true));
    // Made after the first grab, and its count is read before the next one: a grab renders the
    // widget and would itself be counted as a paint event.
    TPaintCounter painted(w->PaintBox()->viewport());
    // Storing the record alone is not the whole path: command 5121 is the main window's change
    // handler, which brings the new properties to the selected objects.
    ASSERT_TRUE(s.Main().ExecCommand(5121));
    s.Settle();
    EXPECT_GT(painted.count, 0) << "the paint surface is painted again";
    const QImage after = view();
    after.save(kPictureDir + "/selection_colour_at_once.png");
    for (const T_POINT2D& at : sides)
      EXPECT_GT(RedNear(s, after, at, 6), 0) << "at " << at.x << "," << at.y;
    // The same through the bar's combo and its command.
    auto* combo = qobject_cast<QComboBox*>(s.Main().Control("ObjProps_ColorsCB"));
    ASSERT_NE(combo, nullptr);
    // Item 8 is palette index 7, as in the combo test. It is not red, so the red of the first
    // change must be gone from the three places.
    combo->setCurrentIndex(8);
    ASSERT_TRUE(s.Command(1619));
    s.Settle();
    const QImage back = view();
    for (const T_POINT2D& at : sides) EXPECT_EQ(RedNear(s, back, at, 6), 0);
  });
}

// A line style held as a code shows in the selection's record by its name.
TEST_F(PropertyBarsTest, CodedLineStylesShowByName) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    struct TCase {
      std::uint32_t code;
      int mode;
      std::u16string name;
    };
    // Codes 1 and 4 give the same name, so a code can't be recovered from the name in the record.
    // 0xFFFE and 0xFFFF are not styles of their own but stand for by layer and by block, which the
    // mode tells apart from a named style.
    const TCase cases[] = {
        {1, kLnStyleNamed, u"DASHED"},         {4, kLnStyleNamed, u"DASHED"},
        {3, kLnStyleNamed, u"DASH-DOT"},       {11, kLnStyleNamed, u"CONTINUOUS"},
        {0xFFFE, kLnStyleByLayer, u"BYLAYER"}, {0xFFFF, kLnStyleByBlock, u"BYBLOCK"}};
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.code);
      // The loop changes the same drawing each time; clearing the selection first makes the record
      // describe just the line chosen in this round.
      w->Drawing()->UnselectAll(nullptr, nullptr);
      Dravio::ICADEntity* raw = nullptr;
      ASSERT_EQ(w->Drawing()->GetEntityByType(Dravio::CAD_ENTITY_LINE, 5003, &raw, nullptr), 0);
      const auto line = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
      Dravio::CADLineStyle style{};
      Dravio::CADLineStyleSetNumber(style, c.code);
      ASSERT_EQ(line->SetLineStyle(&style), 0);
      line->Select(1, 1);
      // Needed after a direct Select: it is what makes the window gather the selection's
      // properties, which are then read from slot 1.
      w->HandleSelectionChange();
      auto record = std::make_unique<ObjPropsRecord>();
      ASSERT_TRUE(MainFormDataLinker().GetWindowProps(w, 1, record.get()));
      EXPECT_EQ(record->LnStyleMode, c.mode);
      EXPECT_EQ(std::u16string(record->LnStyleName), c.name);
    }
  });
}

TEST_F(PropertyBarsTest, CombosShowTheSelectionSummary) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    // The summary of a mixed selection as the window hands it over.
    auto record = std::make_unique<ObjPropsRecord>();
    TMainFormDataLinker& linker = MainFormDataLinker();
    // Starts from the record slot 1 already holds, so the members not set below keep values the
    // linker itself supplied.
    ASSERT_TRUE(linker.GetSlotProps(w, 1, nullptr, record.get()));
    // Names the four properties filled in below. Each is then expected in its combo: colour index
    // 5 as item 6, a mixed style as no item, 2 points as item 3, layer 1 as item 1.
    record->ValidMask = kPropColor | kPropLineStyle | kPropLineWidth | kPropLayer;
    Pixara::GfxColor::SetIndex(&record->Color, 5);
    record->LnStyleMode = kLnStyleMixed;
    record->LnWidthMode = kLnWidthPoints;
    record->LnWidth = 2;
    record->LayerMode = kLayerOne;
    record->LayerIndex = 1;
    record->SelInfos.Count = 3;
    record->Summary.PresentCount = 9;
    record->Summary.CommonCount = 4;
    // The record is stored first and the slot made active after it, so the bar reads the new
    // summary. Nothing is selected in the drawing; the bar has just the record to go by.
    linker.SetSlotProps(w, 1, *record);
    linker.SetActiveSlot(w, 1, true);
    auto item = [&s](const char* name) {
      return qobject_cast<QComboBox*>(s.Main().Control(name))->currentIndex();
    };
    EXPECT_EQ(item("ObjProps_ColorsCB"), 6);
    EXPECT_EQ(item("ObjProps_LnStyleCB"), -1);
    EXPECT_EQ(item("ObjProps_LnWidthCB"), 3);
    EXPECT_EQ(item("ObjProps_LayersCB"), 1);
    // Two items: the layer the scene starts with and the one MakeBarsScene adds.
    EXPECT_EQ(qobject_cast<QComboBox*>(s.Main().Control("ObjProps_LayersCB"))->count(), 2);
    auto* info = s.Main().findChild<QLabel*>("PropsMoreInfosLabel");
    ASSERT_NE(info, nullptr);
    QToolBar* bar = s.Main().ToolBar("ToolBar_ObjProps");
    QAction* panel = nullptr;
    for (QAction* a : bar->actions())
      if (a->objectName() == "PropsMoreInfosPanel") panel = a;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The three numbers are those put into the record above, in this order: selected 3, present 9,
    // common 4.
    EXPECT_EQ(info->text(), FormatMsg(msg::m16000, 3, 9, 4));
    bar->show();
    s.Settle();
    bar->grab().save(kPictureDir + "/property_bar.png");
    // Slot 0 holds the properties for new objects. It has no selection to count, so the panel goes
    // away.
    linker.SetActiveSlot(w, 0, true);
    EXPECT_FALSE(panel->isVisible());
  });
}

TEST_F(PropertyBarsTest, LayersCommandMakesTheChosenLayerCurrentForNewObjects) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    // Becomes layer 2, behind the scene's first layer and "Facciata". Three layers let the chosen
    // one differ from both others.
    AddSceneLayer(scene.image.get(), u"Infissi", 0x00FF00);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    // The answer is set up before the command, because the dialog runs inside the command and is
    // already closed when Command returns.
    s.Answer<TLayersDialog>([](TLayersDialog& d) {
      d.show();
      // Grid rows are layer indexes, so row 2 is the new layer. The double click handler works on
      // the current cell, which has to be set first.
      d.Grid()->setCurrentCell(2, 0);
      d.LayersGridDblClick();
      d.grab().save(kPictureDir + "/layers_dialog.png");
      d.CloseBtnClick();
    });
    ASSERT_TRUE(s.Command(771));
    std::uint32_t current = 0;
    w->Layers()->GetCurrentLayer(&current);
    EXPECT_EQ(current, 2u);
    // Closing the dialog carries the choice on: the model's current layer, the record for new
    // objects and the combo must all say 2.
    auto slot0 = std::make_unique<ObjPropsRecord>();
    ASSERT_TRUE(MainFormDataLinker().GetSlotProps(w, 0, nullptr, slot0.get()));
    EXPECT_EQ(slot0->LayerMode, kLayerOne);
    EXPECT_EQ(slot0->LayerIndex, 2);
    EXPECT_EQ(qobject_cast<QComboBox*>(s.Main().Control("ObjProps_LayersCB"))->currentIndex(), 2);

    // Cancelled: the model keeps the change, the record for new objects
    // stays.
    s.Answer<TLayersDialog>([](TLayersDialog& d) {
      d.Grid()->setCurrentCell(0, 0);
      d.LayersGridDblClick();
      d.reject();
    });
    ASSERT_TRUE(s.Command(771));
    // Layer 0 is now current in the model although the dialog was left by reject, while the record
    // still names layer 2 from the first opening.
    w->Layers()->GetCurrentLayer(&current);
    EXPECT_EQ(current, 0u);
    MainFormDataLinker().GetSlotProps(w, 0, nullptr, slot0.get());
    EXPECT_EQ(slot0->LayerIndex, 2);
  });
}

// Starts at 0, so a call that gives no count leaves 0.
std::uint32_t LayerCount(TRectifiedImageForm& w) {
  std::uint32_t n = 0;
  w.Layers()->GetCount(&n);
  return n;
}

std::uint32_t LayerFlags(TRectifiedImageForm& w, std::uint32_t index) {
  // The record is zeroed and its size filled in before the call, as for the other records handed
  // to the library here.
  VelumoLib::VelumoLayerSettings l{};
  l.Size = sizeof l;
  w.Layers()->GetLayer(index, &l);
  return l.Flags;
}

// Makes three changes in one opening of the dialog, two new layers and one flag, and expects a
// single Undo and a single Redo to cover them.
TEST_F(PropertyBarsTest, OneOpeningOfTheLayersDialogUndoesInOneStep) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    const std::uint32_t layers = LayerCount(*w);
    const std::uint32_t flags = LayerFlags(*w, 1);
    s.Answer<TLayersDialog>([](TLayersDialog& d) {
      d.NewLayerBtnClick();
      d.NewLayerBtnClick();
      d.Grid()->setCurrentCell(1, 0);
      // A click in column 2 turns the visible state over; row 1 is the layer "Facciata".
      d.LayersGridSelectCell(1, 2);  // visible off
      d.CloseBtnClick();
    });
    ASSERT_TRUE(s.Command(771));
    s.Settle();
    ASSERT_EQ(LayerCount(*w), layers + 2);
    ASSERT_EQ(LayerFlags(*w, 1), flags & ~kLayerVisible);

    // The commands are refreshed first, so that Undo is offered for the change just made. The same
    // is done before Redo further down. Command 201 is Undo, 202 is Redo.
    w->InvalidateCommands(false);
    ASSERT_TRUE(s.Command(201));
    s.Settle();
    EXPECT_EQ(LayerCount(*w), layers);
    EXPECT_EQ(LayerFlags(*w, 1), flags);
    // The layer combo follows the table.
    EXPECT_EQ(qobject_cast<QComboBox*>(s.Main().Control("ObjProps_LayersCB"))->count(),
              int(layers));
    w->InvalidateCommands(false);
    ASSERT_TRUE(s.Command(202));
    s.Settle();
    EXPECT_EQ(LayerCount(*w), layers + 2);
    EXPECT_EQ(LayerFlags(*w, 1), flags & ~kLayerVisible);
  });
}

// The layer table as text: names and status bits.
std::string LayerTable(TRectifiedImageForm& w) {
  // Gives one string to compare a whole table by. The current layer is not part of it, so a change
  // of just that would leave the text the same; the cases below change a flag or add a layer.
  std::string text;
  for (std::uint32_t i = 0; i < LayerCount(w); ++i) {
    VelumoLib::VelumoLayerSettings l{};
    l.Size = sizeof l;
    w.Layers()->GetLayer(i, &l);
    text += QString::fromStdU16String(l.Name).toStdString() + " " + std::to_string(l.Flags) + "\n";
  }
  return text;
}

// A layer change undone: the bar shows the table's current layer. The
// dialog opened again and closed untouched leaves Undo and Redo as they
// were: Redo still gives the change back, Undo still takes it away.
TEST_F(PropertyBarsTest, ALayersDialogThatChangesNothingKeepsUndoAndRedo) {
  // A change made in the dialog while it is open. It must alter the text of LayerTable, which the
  // test asserts before going on.
  struct Case {
    const char* name;
    std::function<void(TLayersDialog&)> change;
  };
  const Case cases[] = {
      {"a flag",
       [](TLayersDialog& d) {
         d.Grid()->setCurrentCell(1, 0);
         d.LayersGridSelectCell(1, 2);
       }},
      {"a new layer made current",
       [](TLayersDialog& d) {
         d.NewLayerBtnClick();
         d.MakeCurrLayerBtnClick();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&c](TSession& s) {
      const TScene scene = MakeBarsScene(s);
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      // The undo stack is shared by the documents, and this key picks out the steps of this one.
      const std::int32_t key = w->DocKey();
      auto* combo = qobject_cast<QComboBox*>(s.Main().Control("ObjProps_LayersCB"));
      ASSERT_NE(combo, nullptr);
      // Opens the dialog and closes it by its button without touching anything. It is used twice:
      // once with a step to undo, once with a step to redo.
      auto closeUntouched = [&s] {
        s.Answer<TLayersDialog>([](TLayersDialog& d) {
          d.show();
          d.CloseBtnClick();
        });
        ASSERT_TRUE(s.Command(771));
      };
      const std::string before = LayerTable(*w);
      s.Answer<TLayersDialog>([&c](TLayersDialog& d) {
        d.show();
        c.change(d);
        d.CloseBtnClick();
      });
      ASSERT_TRUE(s.Command(771));
      const std::string after = LayerTable(*w);
      ASSERT_NE(after, before);
      // With false the steps that can be undone are counted: 1 after the change, 0 once it is
      // taken back.
      ASSERT_EQ(AppUndoStack->StepCount(key, false), 1u);
      ASSERT_TRUE(s.Command(201));
      ASSERT_EQ(LayerTable(*w), before);
      std::uint32_t current = 0;
      w->Layers()->GetCurrentLayer(&current);
      EXPECT_EQ(combo->currentIndex(), int(current)) << "the bar shows the current layer";
      ASSERT_TRUE(s.Command(202));

      // First state: the change is in place and can be undone. An empty step recorded by this
      // opening would raise the count to 2, and the Undo after it would take back nothing.
      closeUntouched();
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 1u);
      ASSERT_TRUE(s.Command(201));
      EXPECT_EQ(LayerTable(*w), before) << "Undo takes the real change back";

      // Second state: the change is undone and waits in Redo. Recording any new step here would
      // normally drop what can be redone, so the Redo below is the real check.
      closeUntouched();
      EXPECT_EQ(LayerTable(*w), before);
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 0u);
      ASSERT_TRUE(s.Command(202)) << "Redo is still offered";
      EXPECT_EQ(LayerTable(*w), after);
    });
  }
}

// Compares captions of the window with the message catalogue, so the expected texts follow the
// language in use and are not written out here.
TEST_F(PropertyBarsTest, CaptionsComeFromTheCatalogue) {
  RunSession([](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QLabel*>("XLabel1")->text(), GetMsg(msg::m5302));
    EXPECT_EQ(w->findChild<QLabel*>("YLabel1")->text(), GetMsg(msg::m5303));
    EXPECT_EQ(w->findChild<QAction*>("PanCmd")->text(), GetMsg(msg::m5318));
    EXPECT_EQ(w->findChild<QMenu*>("ZoomSubMenu")->title(), GetMsg(msg::m5317));
    const QString zoomHint = GetMsg(msg::m5313);
    // A message may hold a short and a long hint divided by "|", and the tool tip is the part
    // before it. Without a divider indexOf gives -1, and left(-1) returns the whole text.
    EXPECT_EQ(w->ZoomLabel()->toolTip(), zoomHint.left(zoomHint.indexOf('|')));
  });
}

TEST_F(PropertyBarsTest, ExportCommandHandsTheWindowsImageToTheProjectWindow) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeBarsScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    QStringList proposed;
    // Replaces the dialog by a function that notes the name proposed and answers with a default
    // choice, so the command runs through without a person. Install hands back the handler that
    // was there.
    const auto previous =
        TVectorExportDialog::Install([&](const QString&, const QString& name, const QString&) {
          proposed << name;
          return TVectorExportChoice{};
        });
    // Whatever the tree shows, the window's own image is exported.
    s.Project().Tree()->setCurrentItem(nullptr);
    EXPECT_TRUE(s.Command(151));
    // Put back before the first ASSERT. The function installed refers to the local list, and an
    // ASSERT that left the session early would otherwise leave it in place after the list is gone.
    TVectorExportDialog::Install(previous);
    // Exactly one proposal: the command asked once, and for this window's image, though no item of
    // the project tree is current.
    ASSERT_EQ(proposed.size(), 1);
    EXPECT_EQ(proposed.front(), "grid_R");
    EXPECT_TRUE(s.ProjectMessages().isEmpty()) << s.ProjectMessages().join('\n').toStdString();
  });
}

}  // namespace
}  // namespace velumo::harness
