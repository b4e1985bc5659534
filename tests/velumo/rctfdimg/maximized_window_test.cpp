// A rectified window opened over a maximised photograph window in a main
// window of 1600 x 1000: it fits its MDI area with both scroll bars, zoom to
// fit shows the whole image in what the user sees, and a wheel turn puts
// the pointed spot in the middle of the visible view. A picture of the main
// window is written for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

// The part of the widget not cut off by its parents, in its own pixels.
QRect VisiblePart(QWidget* w) {
  QRect part = w->rect();
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    part &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
    if (p->isWindow()) break;
  }
  return part;
}

class MaximizedWindowTest : public SessionTest {};

TEST_F(MaximizedWindowTest, RectifiedWindowOverAMaximisedPhotographFitsItsArea) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    s.Main().resize(1600, 1000);
    s.Settle();
    QMdiArea* area = s.Main().MdiArea();
    QDockWidget* dock = s.Main().Dock("DataTabsDockableWnd");
    ASSERT_NE(dock, nullptr);
    for (const bool docked : {true, false}) {
      SCOPED_TRACE(docked ? "data dock shown" : "data dock hidden");
      dock->setVisible(docked);
      s.Settle();
      TSourceImageForm* photo = s.OpenSourceFromTree(scene.srcId);
      ASSERT_NE(photo, nullptr);
      auto* photoFrame = qobject_cast<QMdiSubWindow*>(photo->parentWidget());
      ASSERT_NE(photoFrame, nullptr);
      photoFrame->showMaximized();
      s.Settle();
      // A finished rectification opens its result by this same road.
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(frame->isMaximized());
      TScrollPaintBox* box = form->PaintBox();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(QDir().mkpath(VELUMO_RCTFDIMG_PICTURE_DIR));
      s.Main().grab().save(
          QDir(VELUMO_RCTFDIMG_PICTURE_DIR)
              .filePath(docked ? "maximized_rectified_docked.png" : "maximized_rectified.png"));

      // The frame lies inside the area; both scroll bars are seen whole.
      EXPECT_TRUE(area->viewport()->rect().contains(frame->geometry()))
          << frame->geometry().width() << " in " << area->viewport()->width();
      for (QScrollBar* bar : {box->horizontalScrollBar(), box->verticalScrollBar()}) {
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(VisiblePart(bar), bar->rect()) << bar->orientation();
      }
      QWidget* viewport = box->viewport();
      const QRect seen = VisiblePart(viewport);
      EXPECT_EQ(seen, viewport->rect());

      // Zoom to fit: the image's corners in the part that is seen.
      ASSERT_TRUE(form->ZoomToFit());
      s.Settle();
      for (const Kartex::T_POINT2D corner :
           {Kartex::T_POINT2D{0, 0}, Kartex::T_POINT2D{kRectW, kRectH}}) {
        const Kartex::T_POINT2D at = form->WorldToClient(corner);
        EXPECT_TRUE(seen.contains(QPoint(int(at.x), int(at.y)))) << at.x << ", " << at.y;
      }

      // A wheel turn over a spot right of the middle: the spot ends in the
      // middle of what is seen.
      s.Target(form);
      const Kartex::T_POINT2D spot{800, 300};
      s.Wheel(120, spot);
      const Kartex::T_POINT2D after = form->WorldToClient(spot);
      EXPECT_NEAR(after.x, seen.center().x(), 2.0);
      EXPECT_NEAR(after.y, seen.center().y(), 2.0);

      form->CloseNow();
      photo->CloseNow();
      s.Settle();
    }
  });
}

}  // namespace
}  // namespace velumo::harness
