// The rectified window giving way to another window: a tracing-colour bar
// it showed is hidden and its tool goes back to "_select"; with the bar
// hidden the tool it runs is left alone. Closing the window hides the bar.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>

#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

QMdiSubWindow* FrameOf(QWidget* window) {
  return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

class RctfdDeactivationTest : public SessionTest {};

TEST_F(RctfdDeactivationTest, AnotherWindowTakingOverHidesTheTracingBarAndEndsTheTool) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    TSourceImageForm* photo = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(photo, nullptr);
    QMdiArea* area = s.Main().MdiArea();
    QToolBar* bar = s.Main().ToolBar("Toolbar_TraceBkColors");
    ASSERT_NE(bar, nullptr);
    struct Case {
      bool barShown;
      const char16_t* toolAfter;
    } cases[] = {{true, u"_select"}, {false, u"_v_line"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.barShown);
      area->setActiveSubWindow(FrameOf(form));
      s.Settle();
      ASSERT_EQ(area->activeSubWindow(), FrameOf(form));
      ASSERT_EQ(form->ActivateTool(u"_v_line", 0), 0u);
      bar->setVisible(c.barShown);
      // Going to the photograph's window leaves the rectified one.
      area->setActiveSubWindow(FrameOf(photo));
      s.Settle();
      ASSERT_EQ(area->activeSubWindow(), FrameOf(photo));
      EXPECT_FALSE(bar->isVisible());
      EXPECT_TRUE(form->IsActiveTool(c.toolAfter));
    }
    // Its own activation is no deactivation.
    area->setActiveSubWindow(FrameOf(form));
    s.Settle();
    ASSERT_EQ(form->ActivateTool(u"_v_line", 0), 0u);
    bar->show();
    area->setActiveSubWindow(FrameOf(form));
    s.Settle();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(form->IsActiveTool(u"_v_line"));
    bar->hide();
  });
}

TEST_F(RctfdDeactivationTest, ClosingTheWindowHidesTheTracingBar) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    QPointer<TRectifiedImageForm> form = Open(s, scene);
    ASSERT_FALSE(form.isNull());
    QToolBar* bar = s.Main().ToolBar("Toolbar_TraceBkColors");
    ASSERT_NE(bar, nullptr);
    bar->show();
    ASSERT_TRUE(bar->isVisible());
    FrameOf(form)->close();
    s.Settle();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(bar->isVisible());
  });
}

}  // namespace
}  // namespace velumo::harness
