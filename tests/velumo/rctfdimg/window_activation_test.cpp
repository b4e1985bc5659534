// Whatever order image windows are opened, activated and closed in, the
// data linker's current window, the Points and Vectors tabs, the property
// bars and the command line belong to the window the MDI area shows active.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <map>
#include <string>

#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/data_tab_models.h"
#include "velumo/shell/main_form.h"
#include "velumo/shell/main_form_props.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

void AddPoints(VelumoLib::IVelumoRectifiedImage* image, int count) {
  for (int i = 0; i < count; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    p.ID = VelumoLib::kNoID;
    p.Code[0] = char16_t(u'A' + i);
    p.ImagePt = {100.0 + 50 * i, 100};
    p.X = i, p.Y = i;
    ASSERT_EQ(image->AddGCPoint(&p, nullptr), 0u);
  }
}

QMdiSubWindow* FrameOf(QWidget* window) {
  return window ? qobject_cast<QMdiSubWindow*>(window->parentWidget()) : nullptr;
}

class WindowActivationTest : public SessionTest {};

// Steps: "A", "B" open the rectified windows, "P" the photograph's;
// "a", "b", "p" activate one; "-A", "-B", "-P" close one with its close box.
// After every step the panels are checked against the active window.
TEST_F(WindowActivationTest, PanelsFollowTheActiveWindowThroughOpensActivationsAndCloses) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    std::uint32_t secondId = 0;
    const RctRef second = AddGridRectified(s, scene.src.get(), "grid_R2.png", 25, &secondId);
    // A: two points, one line, two layers; B: three points, two lines, one
    // layer. The Vectors tab has a heading row and a row per vertex.
    AddPoints(scene.image.get(), 2);
    AddLineVector(scene.image.get(), {100, 100}, {300, 100});
    AddSceneLayer(scene.image.get(), u"Extra", 0x0000FF);
    AddPoints(second.get(), 3);
    AddLineVector(second.get(), {100, 200}, {300, 200});
    AddLineVector(second.get(), {100, 300}, {300, 300});
    struct Expected {
      int points, vectorRows, layers;
    };
    const std::map<char, Expected> expected{{'A', {2, 3, 2}}, {'B', {3, 5, 1}}};

    const char* orders[] = {
        "A B -B",      "B A -A",        "A B a -B",   "A B a -A",   "A B P -P",
        "A P B -B -P", "A B P a -P -B", "P A B b -A", "A B -A -B",  "B A P b -B -P",
        "A B P -A b",  "P A -P",        "A B P p -P", "A B a b -B",
    };
    QMdiArea* area = s.Main().MdiArea();
    TMainFormPropControls* bars = s.Main().PropControls();
    ASSERT_NE(bars, nullptr);
    auto* layerCombo = s.Main().findChild<QComboBox*>("ObjProps_LayersCB");
    ASSERT_NE(layerCombo, nullptr);
    for (const char* order : orders) {
      SCOPED_TRACE(order);
      std::map<char, QPointer<TFenzoMDIChildForm>> open;
      std::string steps(order);
      std::size_t at = 0;
      while (at < steps.size()) {
        std::size_t end = steps.find(' ', at);
        if (end == std::string::npos) end = steps.size();
        const std::string step = steps.substr(at, end - at);
        at = end + 1;
        SCOPED_TRACE(step);
        const char who = char(std::toupper(step.back()));
        if (step[0] == '-') {
          ASSERT_TRUE(open[who]);
          FrameOf(open[who])->close();
          open.erase(who);
        } else if (std::isupper(step[0])) {
          if (who == 'P')
            open[who] = s.OpenSourceFromTree(scene.srcId);
          else
            open[who] =
                s.Project().OpenCmpImageForm(scene.srcId, who == 'A' ? scene.cmpId : secondId);
          ASSERT_TRUE(open[who]);
        } else {
          ASSERT_TRUE(open[who]);
          area->setActiveSubWindow(FrameOf(open[who]));
        }
        s.Settle();
        QMdiSubWindow* activeFrame = area->activeSubWindow();
        if (open.empty()) {
          // The last one closed: nothing current, the main context back.
          EXPECT_EQ(activeFrame, nullptr);
          EXPECT_EQ(MainFormDataLinker().CurrentWindow(), nullptr);
          EXPECT_EQ(CmdEditorFrame->CurrentOwner(), &s.Main());
          continue;
        }
        ASSERT_NE(activeFrame, nullptr);
        QWidget* active = activeFrame->widget();
        char name = 0;
        for (const auto& [key, window] : open)
          if (window == active) name = key;
        ASSERT_NE(name, 0) << "the active window is none of the open ones";
        EXPECT_EQ(MainFormDataLinker().CurrentWindow(), static_cast<const void*>(active)) << name;
        ASSERT_NE(CmdEditorFrame, nullptr);
        EXPECT_EQ(CmdEditorFrame->CurrentOwner(), active) << name;
        if (name == 'P') continue;
        const Expected& e = expected.at(name);
        EXPECT_EQ(bars->Model(TPropGrid::Points)->rowCount(), e.points) << name;
        EXPECT_EQ(bars->Model(TPropGrid::Vectors)->rowCount(), e.vectorRows) << name;
        EXPECT_EQ(layerCombo->count(), e.layers) << name;
      }
      for (auto& [key, window] : open)
        if (window) FrameOf(window)->close();
      s.Settle();
    }
  });
}

}  // namespace
}  // namespace velumo::harness
