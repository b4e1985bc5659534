// The source-image window as a user meets it: the right button's popup,
// the friend tools' results dropped by Escape, commands and reloads, a grip
// waiting for its place named on the command line, and a deleted plumb line
// gone from the view at once, at a fractional zoom.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "dravio/model/drawing.h"
#include "platform/pixara/zoomer.h"
#include "tests/velumo/harness/screen_grab.h"
#include "tests/velumo/harness/session.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_friend_tool.h"
#include "velumo/project/project_form.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

class SourceWindowViewTest : public SessionTest {
 protected:
  static TSourceImageForm* OpenGrid(TSession& s, double scale) {
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture()));
    EXPECT_NE(form, nullptr);
    if (form) s.SetView(*form, scale, {400, 300});
    return form;
  }
  // A vertical plumb line from a to b, placed with its tool.
  static void PlaceVertical(TSession& s, const T_POINT2D& a, const T_POINT2D& b) {
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.Click(a);
    s.Click(b);
  }
  static unsigned Selected(TSourceImageForm& form) {
    unsigned n = 0;
    form.Drawing()->GetSelectedCount(&n);
    return n;
  }
  static QImage Shot(TSourceImageForm& form) {
    QWidget* viewport = form.PaintBox()->viewport();
    QImage img(viewport->size(), QImage::Format_RGB32);
    viewport->render(&img);
    return img;
  }
  static bool HasResult(Utensa::IFriendTool* tool) {
    auto* snap = dynamic_cast<TSnapFriendTool*>(tool);
    return snap && snap->HasResult() == 0;
  }
};

TEST_F(SourceWindowViewTest, TheRightButtonShowsThePopupMenu) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    QWidget* viewport = form->PaintBox()->viewport();
    const QPoint at = s.ClientOf({300, 200});
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(form->PopupMenu()->isVisible());
    form->PopupMenu()->close();
  });
}

TEST_F(SourceWindowViewTest, EscapeCommandsAndReloadsDropTheGripUnderThePointer) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    PlaceVertical(s, {200, 100}, {210, 500});
    ASSERT_TRUE(s.Command(srccmd::kSelect));
    Utensa::IFriendTool* mover = form->ToolHost()->HandleMover();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"escape", [&] { s.Key(Qt::Key_Escape); }},
        {"reload", [&] { form->ReloadDrawing(false); }},
        {"command", [&] { ASSERT_TRUE(s.Command(srccmd::kEditSelectAll)); }}};
    for (const auto& [name, way] : ways) {
      s.Click({205, 300});
      ASSERT_EQ(Selected(*form), 1u) << name;
      s.Move({200, 100});  // over the end grip
      ASSERT_TRUE(HasResult(mover)) << name;
      way();
      EXPECT_FALSE(HasResult(mover)) << name;
      EXPECT_EQ(form->SnapState().Count, 0u) << name;
      if (Selected(*form) != 0) s.Key(Qt::Key_Escape);
    }
  });
}

// A click on a grip leaves it waiting for its new place: the command line
// says so, and a typed point (image coordinates) places it.
TEST_F(SourceWindowViewTest, AGripWaitingForItsPlaceSaysSoOnTheCommandLine) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    PlaceVertical(s, {200, 100}, {210, 500});
    ASSERT_TRUE(s.Command(srccmd::kSelect));
    s.Click({205, 300});
    ASSERT_EQ(Selected(*form), 1u);
    const QString standing = CmdEditorFrame->CmdRE()->text();
    s.Move({200, 100});
    s.Click({200, 100});
    ASSERT_TRUE(form->IsActiveTool(u"_handlemover"));
    s.Settle();
    EXPECT_EQ(CmdEditorFrame->CmdRE()->text(), "Nuova posizione del punto (x,y in pixel): ");
    s.Type("190,120");
    s.Settle();
    EXPECT_TRUE(form->IsActiveTool(u"_select")) << "the grip took the typed point";
    EXPECT_EQ(CmdEditorFrame->CmdRE()->text(), standing);
  });
}

TEST_F(SourceWindowViewTest, EscapeBeforeTheFirstPointLeavesTheSelectToolActive) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 1.0);
    ASSERT_NE(form, nullptr);
    const std::pair<std::uint16_t, const char16_t*> tools[] = {
        {srccmd::kHCad, u"_cadenteh"},
        {srccmd::kVCad, u"_cadentev"},
        {srccmd::kGCPoint, u"_gcpoint"},
        {srccmd::kOpticalAxis, u"_opticalaxis"}};
    for (auto [id, name] : tools) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(s.Command(id));
      ASSERT_TRUE(form->IsActiveTool(name));
      s.Key(Qt::Key_Escape);
      EXPECT_TRUE(form->IsActiveTool(u"_select"));
      EXPECT_TRUE(s.Main().IsCmdChecked(srccmd::kSelect));
    }
  });
}

TEST_F(SourceWindowViewTest, ADeletedPlumbLineLeavesTheViewAtOnce) {
  // Two lines on a 1200 x 800 picture at fit; the second one selected and
  // deleted by the key and by the command, the pointer on one of its grips.
  for (const bool byKey : {true, false}) {
    RunSession([byKey](TSession& s) {
      TSourceImageForm* form =
          s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture({1200, 800, 50})));
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(s.Command(srccmd::kZoomFit));
      PlaceVertical(s, {200, 100}, {212, 500});
      PlaceVertical(s, {900, 80}, {911, 720});
      ASSERT_TRUE(s.Command(srccmd::kSelect));
      s.Click({905.5, 400});
      ASSERT_EQ(Selected(*form), 1u);
      s.Move({911, 720});
      s.Settle();
      const QImage selected = Shot(*form);
      if (byKey)
        s.Key(Qt::Key_Delete);
      else
        ASSERT_TRUE(s.Command(srccmd::kEditDelete));
      s.Settle();
      const QImage afterDelete = Shot(*form);
      EXPECT_NE(afterDelete, selected);
      // What the view shows when drawn afresh at the same place: display
      // list, overlay and marks rebuilt.
      s.SetView(*form, 1.0, {600, 400});
      ASSERT_TRUE(s.Command(srccmd::kZoomFit));
      s.Settle();
      const QImage rebuilt = Shot(*form);
      int differ = 0;
      for (int y = 0; y < rebuilt.height(); ++y)
        for (int x = 0; x < rebuilt.width(); ++x)
          differ += afterDelete.pixel(x, y) != rebuilt.pixel(x, y);
      EXPECT_EQ(differ, 0) << (byKey ? "key" : "command");
      if (byKey)
        afterDelete.save(
            QDir(VELUMO_SRCIMG_PICTURE_DIR).filePath("source_window_after_delete.png"));
    });
  }
}

TEST_F(SourceWindowViewTest, ADeletedPlumbLineOnALargePhotographLeavesTheScreen) {
  // A 1600 x 1000 main window with its first layout; a large photograph
  // added to the sample project, shown at its fit zoom (about 12 %); two
  // plumb lines dragged with the keys' tool; the first one clicked with
  // "_select" (grips shown), the pointer moved off it, Delete.
  RunSession([this](TSession& s) {
    s.Main().resize(1600, 1000);
    s.Settle();
    s.NewProjectWithImage(TSession::SamplePhoto());
    constexpr int kW = 6944, kH = 4800;
    QImage big(kW, kH, QImage::Format_RGB888);
    for (int y = 0; y < kH; ++y) {
      uchar* row = big.scanLine(y);
      for (int x = 0; x < kW; ++x) {
        row[3 * x] = uchar(x * 255 / kW);
        row[3 * x + 1] = uchar(y * 255 / kH);
        row[3 * x + 2] = 160;
      }
    }
    const QString file = QString::fromStdString((work.Path() / "large.jpg").string());
    ASSERT_TRUE(big.save(file, "JPG", 90));
    big = QImage();
    ASSERT_TRUE(s.Project().AddSourceImage(file));
    s.Settle();
    std::uint32_t id = 0;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageID(1, &id), 0u);
    TSourceImageForm* form = s.OpenSourceFromTree(id);
    ASSERT_NE(form, nullptr);
    s.Settle();
    double scale = 0;
    form->Zoomer()->GetScale(&scale);
    EXPECT_LT(scale, 0.2);
    QWidget* surface = form->PaintBox();
    auto keys = [&](int key, Qt::KeyboardModifiers shift) {
      surface->setFocus();
      QTest::keyClick(surface, Qt::Key(key), shift);
      s.Settle();
    };
    for (const double at : {0.4, 0.7}) {
      keys(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
      ASSERT_TRUE(form->IsActiveTool(u"_cadentev"));
      s.Drag({kW * at, kH * 0.85}, {kW * at + 30, kH * 0.15}, 6);
    }
    ASSERT_EQ(form->Drawing()->GetEntityCount(), 2u);
    keys(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(form->IsActiveTool(u"_select"));
    s.Click({kW * 0.4 + 15, kH * 0.5});
    ASSERT_EQ(Selected(*form), 1u);
    s.Move({kW * 0.55, kH * 0.5});
    const QImage selected = OnScreen(form->PaintBox()->viewport());
    keys(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(form->Drawing()->GetEntityCount(), 1u);
    const QImage afterDelete = OnScreen(form->PaintBox()->viewport());
    afterDelete.save(QDir(VELUMO_SRCIMG_PICTURE_DIR).filePath("large_photo_after_delete.png"));
    EXPECT_GT(Differing(afterDelete, selected), 0);
    // The screen is what the view paints afresh: the line and its grips gone.
    EXPECT_EQ(Differing(afterDelete, Shot(*form)), 0);
  });
}

TEST_F(SourceWindowViewTest, AfterAFitTheReadOutNamesThePointUnderThePointer) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 2.0);
    ASSERT_NE(form, nullptr);
    QWidget* viewport = form->PaintBox()->viewport();
    const QPoint at = s.ClientOf({350, 280});
    QCursor::setPos(viewport->mapToGlobal(at));
    s.Move({350, 280});
    ASSERT_EQ(form->XCoordLabel()->text(), "350.0000");
    ASSERT_TRUE(s.Command(srccmd::kZoomFit));
    T_POINT2D under{0, 0};
    form->ClientToWorld(viewport->mapFromGlobal(QCursor::pos()), &under);
    EXPECT_NE(under.x, 350.0);
    EXPECT_EQ(form->XCoordLabel()->text(), QString::number(under.x, 'f', 4));
    EXPECT_EQ(form->YCoordLabel()->text(), QString::number(under.y, 'f', 4));
    // Off the view after the next fit: no point is named.
    s.SetView(*form, 2.0, {400, 300});
    QCursor::setPos(viewport->mapToGlobal(QPoint(-50, -50)));
    ASSERT_TRUE(s.Command(srccmd::kZoomFit));
    EXPECT_TRUE(form->XCoordLabel()->text().isEmpty());
  });
}

TEST_F(SourceWindowViewTest, OpeningAnOpenImageBringsItsWindowToTheFront) {
  RunSession([](TSession& s) {
    const auto first = s.NewProjectWithImage(s.WriteGridPicture());
    ASSERT_TRUE(s.Project().AddSourceImage(
        QString::fromStdString(s.WriteGridPicture({400, 300, 50}, "second.png").string())));
    s.Settle();
    std::uint32_t second = 0;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImageID(1, &second), 0u);
    TSourceImageForm* one = s.OpenSourceFromTree(first);
    TSourceImageForm* two = s.OpenSourceFromTree(second);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(s.Main().ActiveFenzoChild(), two);
    EXPECT_EQ(s.OpenSourceFromTree(first), one);
    EXPECT_EQ(s.Main().ActiveFenzoChild(), one);
    // A minimised window comes back as it was.
    auto* frame = qobject_cast<QMdiSubWindow*>(one->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->showMinimized();
    s.Main().MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(two->parentWidget()));
    EXPECT_EQ(s.OpenSourceFromTree(first), one);
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_EQ(s.Main().ActiveFenzoChild(), one);
  });
}

}  // namespace
}  // namespace velumo::harness
