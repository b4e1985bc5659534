// A session of the real program on the X server the test started: the
// polyline is drawn with real pointer clicks (sent by xdotool through the
// server) after its command was typed. Only the event loop runs between
// the clicks, as in the program: no idle pass is forced. Built as its own
// test program, run by pointer_x11_test under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utensa/tool_manager.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

QString Line() {
  return CmdEditorFrame ? CmdEditorFrame->CmdRE()->text() : QString();
}

std::uint32_t ToolStep(TRectifiedImageForm& form) {
  Utensa::IToolManager* manager = form.ToolHost() ? form.ToolHost()->Manager() : nullptr;
  Utensa::ITool* tool = nullptr;
  std::uint32_t step = 0;
  if (manager && manager->GetActiveTool(&tool) == Utensa::kOk && tool) {
    tool->GetStep(&step);
    tool->Release();
  }
  return step;
}

// A left click of the pointer at a point of the screen, through the server.
void Click(const QPoint& at) {
  const std::string click = "xdotool mousemove --sync " + std::to_string(at.x()) + " " +
                            std::to_string(at.y()) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;
}

// Runs the event loop until the condition holds, 10 s at most.
template <class Condition>
bool LoopUntil(Condition&& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

class PointerSessionProbe : public SessionTest {};

TEST_F(PointerSessionProbe, PolylinePromptFollowsRealClicksAndTheCloseOptionClosesThem) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    ASSERT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.Main()));
    s.SetView(*form, 1.0, {500, 350});
    QWidget* viewport = form->PaintBox()->viewport();
    // A click on the empty picture first, as a user at work: the window is
    // then the active one, and its activation no longer runs an idle pass.
    const QPoint empty = s.ClientOf({450, 400});
    ASSERT_TRUE(viewport->rect().contains(empty));
    Click(viewport->mapToGlobal(empty));
    ASSERT_TRUE(LoopUntil([&] { return QApplication::activeWindow() == &s.Main(); }));
    s.Settle();
    s.Type("PLINEA");
    ASSERT_EQ(Line().toStdString(), "Primo punto (x,y in metri): ");
    const std::vector<T_POINT2D> corners = {{400, 300}, {600, 300}, {600, 450}};
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const QPoint client = s.ClientOf(corners[i]);
      ASSERT_TRUE(viewport->rect().contains(client)) << "corner " << i << " off the view";
      Click(viewport->mapToGlobal(client));
      ASSERT_TRUE(LoopUntil([&] { return ToolStep(*form) == i + 1; }))
          << "the click did not reach the tool: step " << ToolStep(*form);
      // What the input posted runs, then the line shows the tool's step.
      for (int k = 0; k < 3; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      EXPECT_EQ(Line().toStdString(),
                "Punto successivo (x,y in metri), CHIUDIFIG, INDIETRO o Invio per finire: ")
          << "after click " << i;
    }
    s.Type("CHIUDIFIG");
    const std::vector<TFigure> figures = Figures(scene.image.get());
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].kind.Kind, VelumoLib::VVK_POLYGON) << "closed";
    EXPECT_EQ(figures[0].points.size(), 3u);
    EXPECT_EQ(Line().toStdString(), "Primo punto (x,y in metri): ");
    s.Type("");
  });
}

}  // namespace
}  // namespace velumo::harness
