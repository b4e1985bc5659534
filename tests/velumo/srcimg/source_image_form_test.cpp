// The source-image window through scripted sessions on the real program:
// opening from the project tree, keys, wheel, zoom commands, fit, history,
// magnifier, panning, the select tool, command states, and a picture of the
// window on the façade photograph for a person to look at.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_data.h"
#include "platform/pixara/zoomer.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/harness/typed_input.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/view_navigator.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// The tests take the grid picture written without an explicit size to be 800 by 600: OpenGrid
// centres the view on (400, 300), and the expected fit scales divide by these numbers, so they
// must agree with what WriteGridPicture draws.
constexpr int kGridW = 800, kGridH = 600;

// Each test hands RunSession a lambda that opens a window, drives it through TSession (keys,
// clicks, drags, commands) and then compares the form's own getters or the text snapshots with
// what is expected. The lambdas capture nothing, so the helpers are static: they take the form or
// the session as an argument and keep no state between tests.
class SourceWindowTest : public SessionTest {
 protected:
  // The grid picture's window, at scale 2 about the picture's centre (so
  // that it scrolls both ways).
  static TSourceImageForm* OpenGrid(TSession& s, double scale = 2.0) {
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture()));
    // ASSERT_ macros need a function that returns void, so a missing window is only recorded here
    // and null goes back to the caller, which has to check it before using the form.
    EXPECT_NE(form, nullptr);
    if (form) s.SetView(*form, scale, {kGridW / 2.0, kGridH / 2.0});
    return form;
  }
  // Scale 1.0 is one screen pixel for each picture pixel, and the zoom label shows it as "100.0%".
  static double Scale(TSourceImageForm& form) {
    double s = 0;
    form.Zoomer()->GetScale(&s);
    return s;
  }
  // The offset of the view's top-left corner within the scrolled content; a content point minus
  // this offset is its place in the viewport.
  static QPoint Scroll(TSourceImageForm& form) {
    return {form.PaintBox()->HorzPos(), form.PaintBox()->VertPos()};
  }
  // Integer division drops half a pixel when a side is odd, which is one reason the comparisons
  // with this point allow a difference of 1.0.
  static QPoint ClientCentre(TSourceImageForm& form) {
    return {form.PaintBox()->ClientWidth() / 2, form.PaintBox()->ClientHeight() / 2};
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // A line entity of the window's drawing, redrawn.
  static void AddLine(TSourceImageForm& form, T_POINT2D a, T_POINT2D b) {
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(form.Drawing()->NewEntity(Dravio::CAD_ENTITY_LINE, 0, &raw, 0), 0);
    Fondix::StdRef<Dravio::ICADEntity> line = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    line->SetPoint(0, &a);
    line->SetPoint(1, &b);
    form.ReloadDrawing(false);
  }
  // Counts in the drawing itself, so it sees the selection whether a click, a command or a tool
  // made it.
  static unsigned Selected(TSourceImageForm& form) {
    unsigned n = 0;
    form.Drawing()->GetSelectedCount(&n);
    return n;
  }
};

TEST_F(SourceWindowTest, DoubleClickInTheTreeOpensTheWindowFillingTheArea) {
  RunSession([](TSession& s) {
    const std::uint32_t id = s.NewProjectWithImage(s.WriteGridPicture());
    TSourceImageForm* form = s.OpenSourceFromTree(id);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(s.Main().ActiveFenzoChild(), form);
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(sub, nullptr);
    // Filling the area means that the subwindow's frame equals the MDI viewport's rectangle
    // exactly, with no margin left around it.
    EXPECT_EQ(sub->geometry(), s.Main().MdiArea()->viewport()->rect());
    // A second double click brings the same window forward.
    EXPECT_EQ(s.OpenSourceFromTree(id), form);
    EXPECT_EQ(s.Main().MdiArea()->subWindowList().size(), 1);
    // The wording is fetched through GetMsg, not spelt out, so the check holds whatever text the
    // messages carry; only the project's and the picture's file names are fixed.
    const QString caption =
        "facciata.vwk: " + GetMsg(msg::m6118) + " grid.png " + GetMsg(msg::m6119);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->findChild<QLabel*>("XLabel1")->text(), GetMsg(msg::m6101));
    EXPECT_EQ(form->ZoomLabel()->text(), QString::number(Scale(*form) * 100, 'f', 1) + "%");
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0"));
  });
}

TEST_F(SourceWindowTest, AnImageTheProjectLacksMakesNoWindow) {
  // Static, because the capture-free lambdas can then append to it. It outlives the test body, so
  // it is cleared first in case the test runs more than once in the same process.
  static QStringList reports;
  reports.clear();
  RunSession([](TSession& s) {
    s.NewProjectWithImage(s.WriteGridPicture());
    // Collects the guard's reports while the window is being made for an id the project does not
    // have. The failure is expected to show twice: as a null form and as one report that names the
    // constructor and the id.
    SetGuardReportProc([](const QString& text) { reports << text; });
    TSourceImageForm* form =
        TSourceImageForm::Create(nullptr, s.Project().GetProject(), 987654, nullptr);
    // From here on a guard report is a test failure again. This must come before the expectations,
    // so that the collecting reporter covers the one Create call and nothing after it.
    SetGuardReportProc([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("[TSourceImageForm::TSourceImageForm()]"))
        << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("987654"));
  });
}

TEST_F(SourceWindowTest, ArrowPageHomeAndEndKeysScroll) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    // The key steps are fractions of the whole scroll range in integer division, a fortieth for an
    // arrow and a tenth for a page or Ctrl+arrow: a range of 2000 gives 50 and 200 pixels.
    const int hr = form->PaintBox()->HorzRange(), vr = form->PaintBox()->VertRange();
    const struct {
      int key;
      Qt::KeyboardModifiers shift;
      int dx, dy;
    } cases[] = {{Qt::Key_Right, Qt::NoModifier, hr / 40, 0},
                 {Qt::Key_Left, Qt::NoModifier, -hr / 40, 0},
                 {Qt::Key_Down, Qt::NoModifier, 0, vr / 40},
                 {Qt::Key_Up, Qt::NoModifier, 0, -vr / 40},
                 {Qt::Key_PageDown, Qt::NoModifier, 0, vr / 10},
                 {Qt::Key_PageUp, Qt::NoModifier, 0, -vr / 10},
                 {Qt::Key_Right, Qt::ControlModifier, hr / 10, 0},
                 {Qt::Key_Left, Qt::ControlModifier, -hr / 10, 0}};
    // The view starts at the picture's centre and the cases come in opposite pairs, so each pair
    // returns to where it began and no step is cut short at an end of the range.
    for (const auto& c : cases) {
      const QPoint before = Scroll(*form);
      s.Key(c.key, c.shift);
      EXPECT_EQ(Scroll(*form), before + QPoint(c.dx, c.dy)) << c.key << " " << int(c.shift);
    }
    // Read after the arrow and page keys, so the counts below measure just what Home and End add
    // to the history.
    const std::size_t history = form->Navigator()->HistoryCount();
    s.Key(Qt::Key_Home);
    EXPECT_EQ(Scroll(*form), QPoint(0, 0));
    EXPECT_EQ(form->Navigator()->HistoryCount(), history + 1);
    s.Key(Qt::Key_Home);  // already there: nothing pushed
    EXPECT_EQ(form->Navigator()->HistoryCount(), history + 1);
    s.Key(Qt::Key_End);
    // The furthest scroll position is the range less the visible part: with a range of 2000 and a
    // client width of 900, it is 1100.
    const QPoint end(hr - form->PaintBox()->ClientWidth(), vr - form->PaintBox()->ClientHeight());
    EXPECT_EQ(Scroll(*form), end);
    EXPECT_EQ(form->Navigator()->HistoryCount(), history + 2);
    // Ctrl with the keypad's 5 centres the view, at half of the End position on both axes.
    s.Key(Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Scroll(*form), QPoint((hr - form->PaintBox()->ClientWidth()) / 2,
                                    (vr - form->PaintBox()->ClientHeight()) / 2));
    // History walks back through the command.
    EXPECT_TRUE(s.Command(kImageRestorePrevViewCmd));
    EXPECT_EQ(Scroll(*form), end);
  });
}

TEST_F(SourceWindowTest, KeypadKeysZoomAboutTheCentreAndFit) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    // The cases run in order, each from the scale the one before left: 2.0 times 1.2 is 2.4, times
    // 0.8 is 1.92, then the asterisk sets 1.0 and Ctrl with the asterisk fits the picture.
    const struct {
      int key;
      Qt::KeyboardModifiers shift;
      double factor;  // 0: scale 1; -1: fitted
    } cases[] = {{Qt::Key_Plus, Qt::KeypadModifier, 1.2},
                 {Qt::Key_Minus, Qt::KeypadModifier, 0.8},
                 {Qt::Key_Asterisk, Qt::KeypadModifier, 0},
                 {Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ControlModifier, -1}};
    // A fitted picture leaves 40 pixels free in each direction, and the smaller ratio wins so that
    // both sides fit. For a client area of 840 by 540 the ratios are 1.0 and 0.833, so the scale
    // is 0.833.
    const double fit = std::min((form->PaintBox()->ClientWidth() - 40.0) / kGridW,
                                (form->PaintBox()->ClientHeight() - 40.0) / kGridH);
    for (const auto& c : cases) {
      const double before = Scale(*form);
      s.Key(c.key, c.shift);
      const double want = c.factor > 0 ? before * c.factor : c.factor == 0 ? 1.0 : fit;
      EXPECT_NEAR(Scale(*form), want, 1e-9) << c.key;
      EXPECT_EQ(form->ZoomLabel()->text(), QString::number(Scale(*form) * 100, 'f', 1) + "%");
    }
  });
}

TEST_F(SourceWindowTest, WheelZoomsAboutThePointAndPutsThePointerInTheMiddle) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    const T_POINT2D p{300, 200};
    // One wheel notch is 120 units. The factors are not each other's inverse: forward and back
    // takes 1.0 to 1.2 and then to 0.96, so the second pass compares with the scale read just
    // before it.
    for (const auto& [delta, factor] : {std::pair{120, 1.2}, std::pair{-120, 0.8}}) {
      const double before = Scale(*form);
      const std::size_t history = form->Navigator()->HistoryCount();
      s.Wheel(delta, p);
      EXPECT_NEAR(Scale(*form), before * factor, 1e-9);
      EXPECT_EQ(form->Navigator()->HistoryCount(), history + 1);
      // The picture point under the wheel is brought to the middle of the view and the pointer is
      // moved there with it, so the same point stays under the pointer for the next notch.
      const T_POINT2D at = form->WorldToClient(p);
      EXPECT_NEAR(at.x, ClientCentre(*form).x(), 1.0);
      EXPECT_NEAR(at.y, ClientCentre(*form).y(), 1.0);
      EXPECT_EQ(QCursor::pos(), form->PaintBox()->viewport()->mapToGlobal(ClientCentre(*form)));
    }
  });
}

TEST_F(SourceWindowTest, AtTheZoomLimitTheWheelStillPutsThePointerInTheMiddle) {
  RunSession([](TSession& s) {
    s.Main().resize(1200, 800);
    s.Settle();
    TSourceImageForm* form =
        s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture({320, 240, 40})));
    ASSERT_NE(form, nullptr);
    QWidget* viewport = form->PaintBox()->viewport();
    const T_POINT2D under{100, 80};
    // The count of 100 only bounds the loop: if the limit were not reached by then, the assertion
    // after it would fail instead of the test hanging.
    for (int i = 0; i < 100 && form->ZoomRoom(kZoomInFactor); ++i) s.Wheel(120, under);
    ASSERT_FALSE(form->ZoomRoom(kZoomInFactor));
    // Taken once the limit is reached, so the notch that follows must leave both exactly as they
    // are; the scale is compared without a tolerance because no zoom may take place at all.
    const double limit = Scale(*form);
    const std::size_t history = form->Navigator()->HistoryCount();
    const QPoint middle = viewport->mapToGlobal(ClientCentre(*form));
    // The pointer away from the middle, and the wheel forward there.
    const QPoint away(10, 10);
    QCursor::setPos(viewport->mapToGlobal(away));
    T_POINT2D there{0, 0};
    // Wheel takes a picture point, so the client pixel (10, 10) is converted with the view as it
    // is now; the event then lands where the pointer was just put.
    form->ClientToWorld(away, &there);
    s.Wheel(120, there);
    EXPECT_EQ(Scale(*form), limit);
    EXPECT_EQ(form->Navigator()->HistoryCount(), history);
    EXPECT_EQ(QCursor::pos(), middle);
  });
}

TEST_F(SourceWindowTest, ZoomCommandsRunTheirToolsOverSelectAndReturnToIt) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    const T_POINT2D p{250, 350};
    const struct {
      std::uint16_t id;
      const char* tool;
      double factor;
    } cases[] = {{srccmd::kZoomIn, "_zoomin", 1.2}, {srccmd::kZoomOut, "_zoomout", 0.8}};
    // Both tools run over "_select": while one waits for its click, its own command and the select
    // command are checked together. The click zooms, centres the point and ends the tool, so the
    // scale goes from 1.0 to 1.2 and then to 0.96.
    for (const auto& c : cases) {
      ASSERT_TRUE(s.Command(c.id)) << c.id;
      const std::string w = s.WindowSnapshot();
      EXPECT_TRUE(Has(w, std::string("tool: ") + c.tool)) << w;
      EXPECT_TRUE(Has(w, "suspended: _select")) << w;
      EXPECT_TRUE(s.Main().CheckedSet().Contains(c.id));
      EXPECT_TRUE(s.Main().CheckedSet().Contains(srccmd::kSelect));
      const double before = Scale(*form);
      s.Click(p);
      EXPECT_NEAR(Scale(*form), before * c.factor, 1e-9) << c.tool;
      const T_POINT2D at = form->WorldToClient(p);
      EXPECT_NEAR(at.x, ClientCentre(*form).x(), 1.0);
      EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0\nsuspended: none"))
          << s.WindowSnapshot();
    }
    // A window of two corners fills the view.
    ASSERT_TRUE(s.Command(srccmd::kZoomWindow));
    const T_POINT2D a{100, 100}, b{300, 250};
    s.Drag(a, b);
    const T_POINT2D ca = form->WorldToClient(a), cb = form->WorldToClient(b);
    EXPECT_NEAR((ca.x + cb.x) / 2, ClientCentre(*form).x(), 1.0);
    // The window's height must lie inside the view with nearly the 20 pixels a side that the fit
    // formula leaves; 19 allows one pixel for rounding.
    EXPECT_GE(std::min(ca.y, cb.y), 19);
    EXPECT_LE(std::max(ca.y, cb.y), form->PaintBox()->ClientHeight() - 19);
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select"));
    ASSERT_TRUE(s.Command(srccmd::kZoomNone));
    EXPECT_DOUBLE_EQ(Scale(*form), 1.0);
    ASSERT_TRUE(s.Command(srccmd::kZoomFit));
    const double fit = std::min((form->PaintBox()->ClientWidth() - 40.0) / kGridW,
                                (form->PaintBox()->ClientHeight() - 40.0) / kGridH);
    EXPECT_NEAR(Scale(*form), fit, 1e-9);
    // The fit was the last change of view, so one step back returns to the scale of 1.0 that the
    // command before it had set.
    ASSERT_TRUE(s.Command(kImageRestorePrevViewCmd));
    EXPECT_DOUBLE_EQ(Scale(*form), 1.0);
  });
}

TEST_F(SourceWindowTest, EscapeEndsATemporaryToolAndTheBackItemDoesTheSame) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    QAction* back = form->PopupMenu()->findChild<QAction*>("GoBackToToolCmd");
    ASSERT_NE(back, nullptr);
    // The handler that prepares the menu is called directly, without showing the menu. It has to
    // run again after each change of tool, because it is what sets whether the back item is
    // visible.
    form->SPB_PopupMenuPopup();
    EXPECT_FALSE(back->isVisible());
    ASSERT_TRUE(s.Command(srccmd::kZoomIn));
    form->SPB_PopupMenuPopup();
    EXPECT_TRUE(back->isVisible());
    back->trigger();
    s.Settle();
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0\nsuspended: none"));
    ASSERT_TRUE(s.Command(srccmd::kZoomOut));
    s.Key(Qt::Key_Escape);
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0\nsuspended: none"));
    // Escape with "_select" and nothing selected starts it again.
    s.Key(Qt::Key_Escape);
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0"));
  });
}

TEST_F(SourceWindowTest, MiddleButtonAndThePanToolMoveTheViewWithThePointer) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    // The picture follows the pointer, so the scroll position moves the opposite way: from (300,
    // 200) to (260, 230) the pointer goes 40 left and 30 down, and the scroll changes by a - b,
    // that is +40 and -30.
    const QPoint a(300, 200), b(260, 230);
    QPoint before = Scroll(*form);
    s.DragAt(a, b, 3, Qt::MiddleButton);
    EXPECT_EQ(Scroll(*form), before + (a - b));
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0\nsuspended: none"))
        << s.WindowSnapshot();
    ASSERT_TRUE(s.Command(srccmd::kPan));
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _pan"));
    EXPECT_TRUE(s.Main().CheckedSet().Contains(srccmd::kPan));
    before = Scroll(*form);
    // The pan tool drags the reverse way, so the scroll changes by -40 and +30. One drag is all
    // the tool does: on release "_select" is active again with nothing suspended.
    s.DragAt(b, a, 5);
    EXPECT_EQ(Scroll(*form), before + (b - a));
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select step 0\nsuspended: none"));
  });
}

TEST_F(SourceWindowTest, TheSelectToolPicksAddsRemovesAndSelectsByWindow) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    AddLine(*form, {200, 300}, {400, 300});
    AddLine(*form, {200, 200}, {400, 200});
    s.Click({300, 300});
    EXPECT_EQ(Selected(*form), 1u);
    EXPECT_TRUE(Has(s.DrawingSnapshot(), "entity 0 type 2 app 0 slot0 0 layer 0"));
    // A plain click adds to the selection instead of replacing it; taking one entity out needs
    // Shift, and a click on empty canvas leaves the selection alone.
    s.Click({300, 200});
    EXPECT_EQ(Selected(*form), 2u);
    s.Click({300, 250});  // empty canvas
    EXPECT_EQ(Selected(*form), 2u);
    s.Click({300, 300}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Selected(*form), 1u);
    EXPECT_TRUE(s.Main().EnabledSet().Contains(srccmd::kEditUnselectAll));
    s.Key(Qt::Key_Escape);
    EXPECT_EQ(Selected(*form), 0u);
    // A window around both lines.
    s.Drag({150, 150}, {450, 350});
    EXPECT_EQ(Selected(*form), 2u);
    // Both lines are selected at this point, so inverting leaves none, and selecting all brings
    // both back.
    EXPECT_TRUE(s.Command(srccmd::kEditInvert));
    EXPECT_EQ(Selected(*form), 0u);
    EXPECT_TRUE(s.Command(srccmd::kEditSelectAll));
    EXPECT_EQ(Selected(*form), 2u);
    // A placing tool starts with an empty selection.
    ASSERT_TRUE(s.Command(srccmd::kGCPoint));
    EXPECT_EQ(Selected(*form), 0u);
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _gcpoint"));
  });
}

TEST_F(SourceWindowTest, CommandStatesFollowTheWindow) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    // Runs the idle pass by hand before the command sets are read, so the test does not depend on
    // when the event loop would get to it.
    s.Main().RunIdlePassNow();
    const TFenzoCmdSet& on = s.Main().EnabledSet();
    for (std::uint16_t id :
         {srccmd::kSelect, srccmd::kOpticalAxis, srccmd::kHCad, srccmd::kVCad, srccmd::kGCPoint,
          srccmd::kMarkerArc, srccmd::kXLine, srccmd::kZoomNone, srccmd::kZoomFit, srccmd::kPan,
          std::uint16_t(811), std::uint16_t(812), std::uint16_t(827)})
      EXPECT_TRUE(on.Contains(id)) << id;
    // Nothing has been drawn, selected or undone yet, so undo, redo, unselecting and dragging have
    // nothing to work on.
    for (std::uint16_t id :
         {std::uint16_t(532), std::uint16_t(816), std::uint16_t(817), std::uint16_t(818),
          srccmd::kEditUndo, srccmd::kEditRedo, srccmd::kEditUnselectAll, srccmd::kDragMove})
      EXPECT_FALSE(on.Contains(id)) << id;
    EXPECT_TRUE(s.Main().CheckedSet().Contains(srccmd::kSelect));
    // Fitted, the image no longer scrolls: the pan tool gives way.
    ASSERT_TRUE(s.Command(srccmd::kPan));
    s.Key(Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ControlModifier);
    s.Main().RunIdlePassNow();
    s.Settle();
    // The scroll range keeps the empty margin, so a fitted view still scrolls.
    EXPECT_EQ(s.Main().EnabledSet().Contains(srccmd::kPan),
              form->PaintBox()->ClientWidth() < form->PaintBox()->HorzRange());
  });
}

TEST_F(SourceWindowTest, MagnifierCommandShowsAndHidesIt) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(kShowHideMagnifierCmd));
    ASSERT_NE(form->Magnifier(), nullptr);
    EXPECT_TRUE(form->Magnifier()->isVisible());
    EXPECT_TRUE(s.Main().CheckedSet().Contains(kShowHideMagnifierCmd));
    ASSERT_TRUE(s.Command(kShowHideMagnifierCmd));
    // Hiding leaves no magnifier object behind: the getter returns null again, so callers must
    // check it before use.
    EXPECT_EQ(form->Magnifier(), nullptr);
  });
}

TEST_F(SourceWindowTest, OpticalAxisMarkKeepsItsPixelSizeAtEveryScale) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    const T_POINT2D axis{412.5, 287.5};
    form->SourceImage()->SetOpticalAxis(&axis);
    for (double scale : {1.0, 3.0}) {
      // The view is centred on the axis at both scales so that the whole mark is visible, and the
      // drawing is reloaded afterwards so that the mark is built for the new scale.
      s.SetView(*form, scale, axis);
      form->ReloadDrawing(false);
      QImage shot(form->PaintBox()->viewport()->size(), QImage::Format_RGB32);
      form->PaintBox()->viewport()->render(&shot);
      // ContentPoint gives a position in the scrolled content; taking off the scroll offsets gives
      // the pixel in the rendered viewport.
      const T_POINT2D c = form->ContentPoint(axis);
      const QPoint at(int(c.x) - form->PaintBox()->HorzPos(),
                      int(c.y) - form->PaintBox()->VertPos());
      // Cross arms red, the ring blue, ten pixels from the centre whatever the scale.
      EXPECT_EQ(QColor(shot.pixel(at + QPoint(-5, 0))), QColor(Qt::red)) << scale;
      EXPECT_EQ(QColor(shot.pixel(at + QPoint(0, 5))), QColor(Qt::red)) << scale;
      EXPECT_EQ(QColor(shot.pixel(at + QPoint(10, 0))), QColor(Qt::blue)) << scale;
      // The arms must have ended by 14 pixels. An arm that grew with the picture would reach at
      // least 15 at scale 3, since it is red at 5, and would fail here.
      EXPECT_NE(QColor(shot.pixel(at + QPoint(-14, 0))), QColor(Qt::red)) << scale;
    }
  });
}

TEST_F(SourceWindowTest, ShownWindowIsTheLinkersCurrentWithItsDefaultRecords) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    TMainFormDataLinker& linker = MainFormDataLinker();
    EXPECT_EQ(linker.CurrentWindow(), form);
    for (unsigned slot : {0u, 1u}) {
      auto rec = std::make_unique<ObjPropsRecord>();
      ASSERT_TRUE(linker.GetWindowProps(form, slot, rec.get())) << slot;
      EXPECT_EQ(rec->ValidMask, kPropLineStyle | kPropLayer);
      EXPECT_EQ(QString::fromUtf16(rec->LnStyleName), "CONTINUOUS");
      EXPECT_EQ(rec->LayerIndex, 0);
      EXPECT_EQ(QString::fromUtf16(rec->Font.Face), "Arial");
      EXPECT_EQ(rec->Font.Height, 12);
      EXPECT_EQ(rec->ImageID, form->ImageID());
      // Slot 1 alone has its selection block marked as filled in; slot 0 leaves the size at 0.
      EXPECT_EQ(rec->SelInfos.Size, slot == 1 ? sizeof(rec->SelInfos) : 0u);
    }
    ASSERT_TRUE(form->CloseNow());
    EXPECT_FALSE(linker.HasWindow(form));
  });
}

TEST_F(SourceWindowTest, RubberBandsOfThePlacingToolsGoWhenDrawnAgain) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    // Counts the overlay pixels that are not black. The mask drops the alpha byte, so an opaque
    // black pixel counts as empty, and an overlay without an image counts as no ink.
    auto overlayInk = [&] {
      const QImage* image = form->View()->Overlay().Image();
      int ink = 0;
      if (!image) return ink;
      for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) ink += (image->pixel(x, y) & 0xFFFFFF) != 0;
      return ink;
    };
    // The arc needs two points before a band can follow the pointer; the other tools show theirs
    // after the first click.
    const struct {
      std::uint16_t id;
      const char* tool;
      int points;  // taken before the band shows
    } cases[] = {{srccmd::kVCad, "_cadentev", 1},
                 {srccmd::kHCad, "_cadenteh", 1},
                 {srccmd::kMarkerArc, "_dmarkerarc", 2},
                 {srccmd::kXLine, "_v_xline", 1}};
    for (const auto& c : cases) {
      ASSERT_TRUE(s.Command(c.id)) << c.tool;
      ASSERT_TRUE(Has(s.WindowSnapshot(), std::string("tool: ") + c.tool));
      const T_POINT2D taken[] = {{200, 150}, {300, 220}};
      for (int i = 0; i < c.points; ++i) s.Click(taken[i]);
      s.Move({260, 330});
      const int ink = overlayInk();
      EXPECT_GT(ink, 0) << c.tool;
      // The second move has to take away the band of the first and draw a new one. Anything left
      // of the first would still be there after Escape, where the count must be exactly zero.
      s.Move({280, 300});
      EXPECT_GT(overlayInk(), 0) << c.tool;
      // Escape resets the tool: its last shape is drawn once more, which
      // removes it.
      s.Key(Qt::Key_Escape);
      EXPECT_EQ(overlayInk(), 0) << c.tool;
    }
  });
}

TEST_F(SourceWindowTest, APlacedPlumbLineGoesWithUndoAndComesBackWithRedo) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    // Both clicks go into one callback because together they place one line; afterwards the line
    // is in the project and in the drawing, and the history holds a single step to undo and none
    // to redo.
    s.RoundTrip([&] {
      s.Click({200, 100});
      s.Click({210, 500});
    });
    const std::string model = s.ProjectSnapshot() + s.DrawingSnapshot();
    EXPECT_TRUE(Has(model, "plumb 0")) << model;
    EXPECT_TRUE(Has(model, "type 2 app 5000")) << model;
    EXPECT_TRUE(Has(s.WindowSnapshot(), "undo steps: 1 redo steps: 0")) << s.WindowSnapshot();
  });
}

TEST_F(SourceWindowTest, ClosingAWindowDropsOnlyItsOwnImagesHistory) {
  RunSession([](TSession& s) {
    const std::uint32_t a = s.NewProjectWithImage(s.WriteGridPicture({}, "a.png"));
    ASSERT_TRUE(s.Project().AddSourceImage(
        QString::fromStdString(s.WriteGridPicture({}, "b.png").string())));
    std::uint32_t count = 0, b = 0;
    s.Project().GetProject()->GetSourceImageCount(&count);
    // The image just added is taken to be the last in the project's list, so its id is read at
    // count - 1.
    s.Project().GetProject()->GetSourceImageID(count - 1, &b);
    s.Project().Tree()->topLevelItem(0)->setExpanded(true);
    TSourceImageForm* first = s.OpenSourceFromTree(a);
    ASSERT_NE(first, nullptr);
    s.SetView(*first, 1.0, {400, 300});
    ASSERT_TRUE(s.Command(srccmd::kHCad));
    s.Click({100, 100});
    s.Click({500, 110});
    TSourceImageForm* second = s.OpenSourceFromTree(b);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    s.SetView(*second, 1.0, {400, 300});
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.Click({100, 100});
    s.Click({110, 500});
    // Each window keeps its steps under its own document key, so one line drawn in each gives one
    // step for each key, not two in a shared history.
    ASSERT_EQ(AppUndoStack->StepCount(first->DocKey(), false), 1u);
    ASSERT_EQ(AppUndoStack->StepCount(second->DocKey(), false), 1u);
    auto* handler = dynamic_cast<ISrcImg_UndoRedo_Handler*>(SrcImgUndoHandler);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetForm(), second);
    // The key is copied while the window is still open, so that its history can be asked for after
    // closing without touching the form.
    const std::int32_t secondKey = second->DocKey();
    ASSERT_TRUE(second->CloseNow());
    EXPECT_EQ(AppUndoStack->StepCount(secondKey, false), 0u);
    EXPECT_EQ(AppUndoStack->StepCount(first->DocKey(), false), 1u);
    // The closed window was the bound one: the handler no longer serves it
    // but the window the MDI area made active in its place.
    EXPECT_EQ(handler->GetForm(), first);
    EXPECT_EQ(handler->GetDocKey(), first->DocKey());
    // The other window's history still undoes there.
    s.Settle();
    s.Target(first);
    first->ProcessOnClick(srccmd::kEditUndo);
    // Starts at a value the test does not expect, so a call that left it untouched could not pass
    // for a count of zero.
    std::uint32_t lines = 9;
    first->SourceImage()->GetCadentiCount(&lines);
    EXPECT_EQ(lines, 0u);
  });
}

TEST_F(SourceWindowTest, ToolHostSwitchesAndAnswersByItsRules) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 2.0);
    ASSERT_NE(form, nullptr);
    ISrcImgFormTools& host = *form->ToolHost();
    AddLine(*form, {100, 100}, {300, 100});
    // Placing tools start from an empty selection; drags keep it.
    ASSERT_TRUE(s.Command(srccmd::kEditSelectAll));
    EXPECT_EQ(host.ActivateTool(u"_dragmove", 0), 0);
    EXPECT_EQ(Selected(*form), 1u);
    EXPECT_EQ(host.ActivateTool(u"_gcpoint", 0), 0);
    EXPECT_EQ(Selected(*form), 0u);
    // The steps depend on their order. A temporary tool suspends the lasting one, and a second
    // temporary tool replaces the first while "_cadenteh" stays suspended. "_select" drops the
    // suspended tool even when asked for as temporary. Asking for "_pan" as temporary while it is
    // the lasting tool ends it and leaves none, and an unknown name leaves none too.
    const struct {
      const char16_t* name;
      std::uint32_t temporary;
      const char* active;
      const char* suspended;
    } steps[] = {
        {u"_cadenteh", 0, "_cadenteh", "none"}, {u"_pan", 1, "_pan", "_cadenteh"},
        {u"_pan", 1, "_pan", "_cadenteh"},      {u"_zoomin", 1, "_zoomin", "_cadenteh"},
        {u"_select", 1, "_select", "none"},     {u"_pan", 0, "_pan", "none"},
        {u"_pan", 1, "none", "none"},           {u"_nothing", 0, "none", "none"},
    };
    for (const auto& st : steps) {
      host.ActivateTool(st.name, st.temporary);
      const std::string w = s.WindowSnapshot();
      EXPECT_TRUE(Has(w, std::string("tool: ") + st.active)) << w;
      EXPECT_TRUE(Has(w, std::string("suspended: ") + st.suspended)) << w;
    }
    EXPECT_NE(host.ActivateTool(u"_nothing", 0), 0);
    // Pick apertures: 4 pixels, the drags' nearly none.
    Utensa::ToolViewQuery query{sizeof(Utensa::ToolViewQuery), 0, 0, 0, 0};
    ASSERT_EQ(host.QueryView(host.Manager(), host.Tool(u"_dragcopy"), &query), 0);
    // The aperture is given in picture units, so pixels are divided by the scale of 2: the drags'
    // 0.0001 becomes 0.00005, and the 4 pixels of the placing tool become 2.0.
    EXPECT_DOUBLE_EQ(query.ToleranceX, 0.0001 / 2);
    ASSERT_EQ(host.QueryView(host.Manager(), host.Tool(u"_gcpoint"), &query), 0);
    EXPECT_DOUBLE_EQ(query.ToleranceY, 2.0);
    query.Size = 16;
    EXPECT_EQ(host.QueryView(host.Manager(), host.Tool(u"_gcpoint"), &query), 2);
    // The size is still the wrong 16 from the step before, so the answer 21 instead of 2 shows
    // that the kind is judged before the size.
    query.Kind = 1;
    EXPECT_EQ(host.QueryView(host.Manager(), host.Tool(u"_gcpoint"), &query), 21);
    Utensa::ToolDrawRequest circle(Utensa::kDrawCircleCR), none(Utensa::kDrawNone);
    EXPECT_EQ(host.OnDrawRequest(host.Manager(), host.Tool(u"_select"), &circle), 1);
    EXPECT_EQ(host.OnDrawRequest(host.Manager(), host.Tool(u"_select"), &none), 0);
    EXPECT_EQ(host.QueryOwnerFlag(nullptr), 0);
    Utensa::ToolNotification progress(Utensa::kNotifyProgress);
    // The answer depends on the tool: 0 for the placing tool and 1 for the zoom tool. A
    // notification with the wrong size is turned down with 10.
    EXPECT_EQ(host.OnToolProgress(host.Tool(u"_gcpoint"), &progress), 0);
    EXPECT_EQ(host.OnToolProgress(host.Tool(u"_zoomin"), &progress), 1);
    progress.SetSize(8);
    EXPECT_EQ(host.OnToolProgress(host.Tool(u"_gcpoint"), &progress), 10);
  });
}

TEST_F(SourceWindowTest, ALongPressOnTheSelectionStartsDraggingIt) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    AddLine(*form, {200, 300}, {400, 300});
    s.Click({300, 300});
    ASSERT_EQ(Selected(*form), 1u);
    // The button goes down on the selected line and stays down while time passes; the tool changes
    // during the press, before any movement. Releasing at the same point moves nothing and keeps
    // the line selected.
    s.Press({300, 300});
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _select"));
    s.Advance(700);
    EXPECT_TRUE(Has(s.WindowSnapshot(), "tool: _dragmove")) << s.WindowSnapshot();
    s.Release({300, 300});
    EXPECT_EQ(Selected(*form), 1u);
  });
}

TEST_F(SourceWindowTest, DeleteKeyRemovesTheSelectedPlumbLineInOneUndoStep) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.Click({200, 100});
    s.Click({210, 500});
    // The placing tool is still active after its second click, so selecting has to be asked for.
    // The click at (205, 300) is the exact midpoint of the line from (200, 100) to (210, 500).
    ASSERT_TRUE(s.Command(srccmd::kSelect));
    s.Click({205, 300});
    ASSERT_EQ(Selected(*form), 1u);
    s.RoundTrip([&] { s.Key(Qt::Key_Delete); });
    std::uint32_t lines = 9;
    form->SourceImage()->GetCadentiCount(&lines);
    EXPECT_EQ(lines, 0u);
  });
}

TEST_F(SourceWindowTest, LettersTypedOnTheImageGoToTheCommandLine) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s);
    ASSERT_NE(form, nullptr);
    auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
    ASSERT_NE(input, nullptr);
    input->clear();
    s.Key(Qt::Key_L, Qt::NoModifier, "l");
    EXPECT_EQ(input->text(), "l");
    // Shift+Left is no scroll key: it goes there too, the view stays.
    form->PaintBox()->setFocus();
    const QPoint before = Scroll(*form);
    s.Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Scroll(*form), before);
  });
}

TEST_F(SourceWindowTest, KeysTypedQuicklyOnTheImageReachTheCommandLineInOrder) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    ExpectQuickTypingInOrder(s, *form, {300, 200});
  });
}

TEST_F(SourceWindowTest, TheSelectionRectangleBlinksWhileTheWindowIsIdle) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    // The press is on empty canvas, so the moves that follow stretch a selection rectangle instead
    // of picking an entity.
    s.Press({100, 100});
    s.Move({200, 180});
    s.Move({250, 220});
    ASSERT_TRUE(form->FeedbackPainter()->HasRememberedRect());
    const int phase = form->FeedbackPainter()->ColorPhase();
    // Lets time pass and then has the commands looked at again while the button is still down. The
    // colour phase must change without any further pointer movement, and the release must forget
    // the rectangle.
    s.Advance(150);
    s.Main().InvalidateCommands(false);
    s.Settle();
    EXPECT_NE(form->FeedbackPainter()->ColorPhase(), phase);
    s.Release({250, 220});
    EXPECT_FALSE(form->FeedbackPainter()->HasRememberedRect());
  });
}

TEST_F(SourceWindowTest, TheControlPointToolAsksThroughItsDialog) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(srccmd::kGCPoint));
    std::uint32_t points = 9;
    // Cancelled: nothing stays.
    s.Answer<TGCPointEditDlg>([](TGCPointEditDlg& d) { d.reject(); });
    s.Click({300, 200});
    form->SourceImage()->GetGCPointCount(&points);
    EXPECT_EQ(points, 0u);
    // The dialog's own OK button: the point is placed with its entity.
    s.Answer<TGCPointEditDlg>([](TGCPointEditDlg& d) {
      auto* ok = d.findChild<QPushButton*>("OkBtn");
      ASSERT_NE(ok, nullptr);
      // Pressing the real button, instead of accepting the dialog from outside, also runs whatever
      // the button is connected to.
      ok->click();
    });
    s.Click({300, 200});
    form->SourceImage()->GetGCPointCount(&points);
    EXPECT_EQ(points, 1u);
    EXPECT_TRUE(Has(s.DrawingSnapshot(), "app 5000")) << s.DrawingSnapshot();
  });
}

TEST_F(SourceWindowTest, PictureOfTheWindowOnTheFacadePhotograph) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(TSession::SamplePhoto()));
    ASSERT_NE(form, nullptr);
    // The middle of the sample photograph, which is 868 by 600 pixels.
    const T_POINT2D axis{434, 300};
    form->SourceImage()->SetOpticalAxis(&axis);
    form->ReloadDrawing(false);
    s.Move({300, 300});
    const QImage shot = form->grab().toImage();
    const QString file = QDir(VELUMO_SRCIMG_PICTURE_DIR).filePath("source_window_facade.png");
    ASSERT_TRUE(shot.save(file));
    // The photograph fills most of the view: few white pixels are left.
    int white = 0;
    // Samples every fourth pixel both ways and allows fewer than half of them to be pure white: a
    // shot of 800 by 600 gives 30000 samples and a limit of 15000.
    for (int y = 0; y < shot.height(); y += 4)
      for (int x = 0; x < shot.width(); x += 4) white += shot.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_LT(white, (shot.width() / 4) * (shot.height() / 4) / 2);
    // The read-out shows the drawing point of the pixel under the pointer.
    T_POINT2D under{0, 0};
    // The pointer sits on a whole client pixel, which need not fall exactly on (300, 300) in the
    // picture. The expected text is therefore computed back from that pixel, with the four
    // decimals the labels show.
    form->ClientToWorld(s.ClientOf({300, 300}), &under);
    EXPECT_EQ(form->XCoordLabel()->text(), QString::number(under.x, 'f', 4));
    EXPECT_EQ(form->YCoordLabel()->text(), QString::number(under.y, 'f', 4));
  });
}

}  // namespace
}  // namespace velumo::harness
