// The rectified window's status panel at every width a user can give the
// window: each read-out it shows is shown whole and apart from the others,
// the pointer's coordinates always. Pictures of a narrow and a wide panel
// are written for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>

#include "tests/velumo/rctfdimg/rctfd_scene.h"

namespace velumo::harness {
namespace {

class RctfdStatusPanelTest : public SessionTest {};

TEST_F(RctfdStatusPanelTest, ReadoutsStayWholeAndApartAtEveryWidth) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    s.Main().resize(1600, 1000);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->showNormal();
    auto* panel = form->findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    // The longest texts the read-outs take: far coordinates, a measuring
    // tool's two points.
    form->LiveMouseCoordsTracking(0, 0, {-123456.1234, -654321.4321}, {});
    const Kartex::T_POINT3D a{-123456.125, -654321.5, 0}, b{123456.75, 654321.25, 0};
    form->ShowMoreCoordsInfo(&a, &b, false);
    s.Settle();
    const int narrowest = frame->minimumSizeHint().expandedTo(frame->minimumSize()).width();
    for (const int width : {narrowest, 300, 420, 560, 700, 900, 1200, 1590}) {
      if (width < narrowest) continue;
      SCOPED_TRACE(width);
      frame->resize(width, 600);
      s.Settle();
      ASSERT_EQ(frame->width(), width);
      ASSERT_LE(panel->width(), width);
      QList<QLabel*> shown;
      for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->geometry().isEmpty()) continue;
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_TRUE(panel->rect().contains(label->geometry()));
        for (QLabel* other : shown)
          EXPECT_FALSE(label->geometry().intersects(other->geometry()))
              << other->objectName().toStdString();
        shown << label;
      }
      for (const char* name : {"XCoordLabel", "YCoordLabel"}) {
        auto* label = panel->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(shown.contains(label)) << name;
      }
      if (width == narrowest || width == 1590)
        panel->grab().save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR)
                               .filePath(QStringLiteral("status_panel_%1.png").arg(width)));
    }
  });
}

}  // namespace
}  // namespace velumo::harness
