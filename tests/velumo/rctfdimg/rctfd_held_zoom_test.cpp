// A zoom of a large drawing answers at once: the screen shows the view
// zoomed from the picture it held before the window system's event is
// handled to its end, and the drawing is drawn afresh at the new scale
// right after.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindow>
#include <cstdlib>

#include "tests/velumo/harness/screen_grab.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/held_zoom.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo::harness {
namespace {

enum class TZoomBy : std::uint8_t { kKeypadPlus, kWheel };

struct TZoomCase {
  const char* name;
  TZoomBy by;
  double scale;  // the view's scale before
};

// Drawings of the tests' size count as large while it lives.
class TLargeFromFewGroups {
 public:
  TLargeFromFewGroups() : previous_(THeldZoom::SetMinGroups(1000)) {}
  ~TLargeFromFewGroups() { THeldZoom::SetMinGroups(previous_); }
  TLargeFromFewGroups(const TLargeFromFewGroups&) = delete;
  TLargeFromFewGroups& operator=(const TLargeFromFewGroups&) = delete;

 private:
  std::size_t previous_;
};

class HeldZoomTest : public SessionTest, public ::testing::WithParamInterface<TZoomCase> {
 protected:
  TLargeFromFewGroups large_;
};

// Short lines strewn over the whole image.
void AddLines(VelumoLib::IVelumoRectifiedImage* image, int count) {
  for (int i = 0; i < count; ++i) {
    const double x = 5 + (i * 37) % 980, y = 5 + (i * 53) % 680;
    AddLineVector(image, {x, y}, {x + 6, y + 4});
  }
}

// The zoom as the window system hands it over: to the window of the view.
void Zoom(QWidget* view, TZoomBy by) {
  QWindow* window = view->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  if (by == TZoomBy::kWheel) {
    const QPointF at = view->mapTo(view->window(), view->rect().center());
    QWheelEvent wheel(at, view->mapToGlobal(view->rect().center()).toPointF(), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
    return;
  }
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, Qt::Key_Plus, Qt::KeypadModifier, "+");
    QCoreApplication::sendEvent(window, &event);
  }
}

// Blocks of 8 by 8 pixels whose grey differs by more than a line through
// them makes it differ: a
// picture scaled from another is near the one drawn afresh, a line a pixel
// off or a pixel thicker.
int BlocksDiffering(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  const QSize blocks(a.width() / 8, a.height() / 8);
  const QImage sa = a.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage sb = b.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int n = 0;
  for (int y = 0; y < blocks.height(); ++y)
    for (int x = 0; x < blocks.width(); ++x)
      n += std::abs(qGray(sa.pixel(x, y)) - qGray(sb.pixel(x, y))) > 12;
  return n;
}

TEST_P(HeldZoomTest, TheZoomShowsAtOnceFromTheHeldPictureThenAfresh) {
  const TZoomCase c = GetParam();
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddLines(scene.image.get(), 3000);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, c.scale, {500, 350});
    s.Settle();
    QWidget* view = form->PaintBox()->viewport();
    form->PaintBox()->setFocus();
    const QImage before = OnScreen(view);
    double scale = 0;
    form->Zoomer()->GetScale(&scale);

    ASSERT_NO_FATAL_FAILURE(Zoom(view, c.by));
    const QImage atOnce = OnScreen(view);
    s.Settle();
    const QImage after = OnScreen(view);
    double zoomed = 0;
    form->Zoomer()->GetScale(&zoomed);
    ASSERT_NE(zoomed, scale);

    // Drawn afresh: what a paint of the view at the new scale shows.
    EXPECT_EQ(Differing(after, FreshPaint(view)), 0);
    const int changed = BlocksDiffering(before, after);
    ASSERT_GT(changed, 20);
    // At once: the zoomed view, near enough the fresh one.
    EXPECT_LT(BlocksDiffering(atOnce, after), changed / 4);
  });
}

INSTANTIATE_TEST_SUITE_P(Zooms, HeldZoomTest,
                         ::testing::Values(TZoomCase{"KeypadPlus", TZoomBy::kKeypadPlus, 1.0},
                                           TZoomCase{"Wheel", TZoomBy::kWheel, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velumo::harness
