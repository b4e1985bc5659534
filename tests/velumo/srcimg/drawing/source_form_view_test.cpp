// The view of a real image window: what the draw target records through it
// lands where the window shows the drawing point, and the overlay follows
// the paint surface.
#include "velumo/imagewin/source_form_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "tests/velumo/imagewin/image_window_fixture.h"
#include "velumo/imagewin/image_magnifier.h"
#include "velumo/imagewin/source_draw_target.h"

namespace {

using namespace velumo;
using Kartex::T_POINT2D;

// Draws through a draw target into a live window and checks the pixels the viewport then shows.
// The view hands the target the form's display list and the test's drawing, the line is recorded
// between the begin and end of a group, and a repaint brings it to the screen. The form's own
// world-to-client mapping gives the expected row, so view and window must agree on coordinates.
class TViewTestForm : public imagewin_test::TGridTestForm {
 public:
  IVelumoDisplayList* List() const { return DisplayList(); }
};

class SourceFormViewTest : public imagewin_test::ImageWindowTest {};

TEST_F(SourceFormViewTest, RecordsWhereTheWindowShowsThePoint) {
  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  WithWindow<TViewTestForm>(
      [] { return new TViewTestForm; },
      [&](TViewTestForm& form) {
        // Both lambdas capture by reference, so the form and the drawing have to outlive the view.
        TSrcImgFormView view(
            &form, [&form] { return form.List(); }, [&drawing] { return drawing.get(); });
        ASSERT_NE(view.ViewZoomer(), nullptr);
        ASSERT_NE(view.ViewDisplayList(), nullptr);
        EXPECT_EQ(view.ViewDrawing(), drawing.get());
        EXPECT_EQ(view.ScrollX(), form.PaintBox()->HorzPos());
        EXPECT_EQ(view.ScrollY(), form.PaintBox()->VertPos());
        QImage* overlay = view.XorOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_GE(overlay->width(), form.PaintBox()->viewport()->width());
        EXPECT_GE(overlay->height(), form.PaintBox()->viewport()->height());

        // A red line across the middle of the raster, recorded by the target.
        const double y = TViewTestForm::kRasterH / 2.0;
        const T_POINT2D a{200, y}, b{1800, y};
        ISrcImgDrawTargetImp target(&view);
        // The display list keeps the group's entity.
        Dravio::ICADEntity* raw = nullptr;
        ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 5000, &raw, 0), 0);
        // Adopt takes over the reference NewEntity handed out through raw, so nothing else may
        // release it.
        auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
        target.BeginVistraGroup(entity.get(), 0);
        // Red sits in the low byte of the value, as the comparison with Qt::red below confirms.
        const Pixara::GfxColor red{0, 0x0000FF};
        target.SetColor(&red);
        ASSERT_EQ(target.Line(&a, &b, 0), 0);
        target.EndVistraGroup(entity.get());
        form.PaintBox()->viewport()->update();
        QCoreApplication::processEvents();
        const QImage shown = form.PaintBox()->viewport()->grab().toImage();
        // World x 1000 is halfway between the line's ends at 200 and 1800, so the sample stays
        // clear of both.
        const T_POINT2D mid = form.WorldToClient({1000, y});
        int red_rows = 0;
        for (int dy = -1; dy <= 1; ++dy)
          if (shown.pixelColor(int(mid.x), int(mid.y) + dy) == QColor(Qt::red)) ++red_rows;
        EXPECT_EQ(red_rows, 1) << "the line stands on the window's own row for the point";

        FeedbackShape shape;
        shape.dx = 3;
        view.SetFeedbackShape(&shape);
        EXPECT_TRUE(form.FeedbackPresent());
        EXPECT_EQ(form.Feedback().dx, 3);
      });
}

}  // namespace
