// A test window on a synthetic grid raster, opened in the real main window:
// coordinates, zoom, fit, history, scrolling, the hide commands, the
// magnifier, and pictures at 10% and 1000% for a person to look at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "tests/velumo/imagewin/grid_raster.h"
#include "tests/velumo/imagewin/image_window_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/magnifier_control.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/shell/main_form.h"

namespace {

using namespace velumo;
using Kartex::T_POINT2D;

constexpr int kRasterW = 2000, kRasterH = 1500;
constexpr int kLineRow = 100;  // raster row of the recorded red line

// The derived window: its display list holds one red line along raster row
// 100 from column 100 to 300, re-recorded at every scale.
class TGridImageForm : public imagewin_test::TGridTestForm {
 public:
  void ReloadDrawing(bool) override {
    ++reloads;
    Vistra::IDisplayListImp& rec = DisplayList()->Recorder();
    rec.Clear();
    const T_POINT2D a = Device({100, double(kRasterH - kLineRow)});
    const T_POINT2D b = Device({300, double(kRasterH - kLineRow)});
    Vistra::TVistraOpInfo info;
    info.AppRef = 0;
    rec.BeginGroup(&info, 0);
    rec.PenColor(0x0000FF);
    rec.PenUp();
    rec.MoveTo(int(a.x), int(a.y));
    rec.PenDown();
    rec.MoveTo(int(b.x), int(b.y));
    rec.EndGroup();
  }
  void AfterZoomOrScaleUpdate() override { ++zoomUpdates; }
  void LiveMouseCoordsTracking(int, int, const T_POINT2D& space,
                               const Kartex::T_POINT3D&) override {
    tracked = space;
  }
  T_POINT2D tracked{-1, -1};

  // Content pixels of a drawing point.
  T_POINT2D Device(const T_POINT2D& p) const {
    const T_POINT2D c = WorldToClient(p);
    return {c.x + PaintBox()->HorzPos(), c.y + PaintBox()->VertPos()};
  }

  int reloads = 0, zoomUpdates = 0;
};

class BaseImageFormTest : public imagewin_test::ImageWindowTest {
 protected:
  // Runs the body on a shown test window inside the real main window.
  template <class Form = TGridImageForm>
  void WithWindow(const std::type_identity_t<std::function<void(Form&)>>& body) {
    ImageWindowTest::WithWindow<Form>([] { return MakeForm<Form>(); }, body);
  }

  template <class Form>
  static Form* MakeForm() {
    if constexpr (std::is_same_v<Form, TGridImageForm>)
      return new TGridImageForm();
    else
      return new Form(nullptr, nullptr);
  }
  static QImage Grab(TBaseImageForm& form) {
    QWidget* viewport = form.PaintBox()->viewport();
    QImage img(viewport->size(), QImage::Format_RGB32);
    viewport->render(&img);
    return img;
  }
  static QSize Client(TBaseImageForm& form) { return form.PaintBox()->viewport()->size(); }
  static T_POINT2D World(TBaseImageForm& form, int x, int y) {
    T_POINT2D w{0, 0};
    form.ClientToWorld(QPoint(x, y), &w);
    return w;
  }
};

TEST_F(BaseImageFormTest, FirstShowFitsTheImageAndLeavesNoHistory) {
  WithWindow([](TGridImageForm& form) {
    const QSize c = Client(form);
    ASSERT_GT(c.width(), 100);
    // Fitted into the client area less 20 pixels on each side.
    const double fit = std::min((c.width() - 40.0) / kRasterW, (c.height() - 40.0) / kRasterH);
    EXPECT_NEAR(form.Navigator()->Scale(), fit, 1e-9);
    const T_POINT2D topLeft = form.WorldToClient({0, kRasterH});
    const T_POINT2D bottomRight = form.WorldToClient({kRasterW, 0});
    EXPECT_GE(topLeft.x, 19);
    EXPECT_GE(topLeft.y, 19);
    EXPECT_LE(bottomRight.x, c.width() - 19);
    EXPECT_LE(bottomRight.y, c.height() - 19);
    EXPECT_EQ(form.Navigator()->HistoryCount(), 0u);
    TFenzoCmdSet enabled, checked;
    form.UpdateSets(enabled, checked);
    EXPECT_FALSE(enabled.Contains(kImageRestorePrevViewCmd));
    EXPECT_GT(form.reloads, 0);
  });
}

TEST_F(BaseImageFormTest, ClientAndDrawingCoordinatesAreInverse) {
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.SetZoomScale(false, 2.0, nullptr));
    // Both scroll positions at the margin: client (0, 0) is the image's
    // top-left corner, drawing (0, height) since drawing y points up.
    form.PaintBox()->SetScrollPos(kImageContentMargin, kImageContentMargin);
    const T_POINT2D corner = World(form, 0, 0);
    EXPECT_DOUBLE_EQ(corner.x, 0);
    EXPECT_DOUBLE_EQ(corner.y, kRasterH);
    const struct { int x, y; } cases[] = {{0, 0}, {1, 1}, {37, 211}, {300, 5}};
    for (const auto& c : cases) {
      const T_POINT2D w = World(form, c.x, c.y);
      EXPECT_DOUBLE_EQ(w.x, c.x / 2.0) << c.x;
      EXPECT_DOUBLE_EQ(w.y, kRasterH - c.y / 2.0) << c.y;
      const T_POINT2D back = form.WorldToClient(w);
      EXPECT_NEAR(back.x, c.x, 1e-9);
      EXPECT_NEAR(back.y, c.y, 1e-9);
    }
  });
}

TEST_F(BaseImageFormTest, ZoomKeepsTheCentreInTheMiddleAndStepsByTheFactors) {
  WithWindow([](TGridImageForm& form) {
    const QSize c = Client(form);
    const T_POINT2D centre{500, 700};
    const struct {
      bool (TGridImageForm::*step)(const T_POINT2D*);
      double factor;
    } steps[] = {{&TGridImageForm::ZoomInStep, kZoomInFactor},
                 {&TGridImageForm::ZoomOutStep, kZoomOutFactor}};
    ASSERT_TRUE(form.SetZoomScale(true, 3.0, &centre));
    for (const auto& s : steps) {
      const double before = form.Navigator()->Scale();
      const int updates = form.zoomUpdates;
      ASSERT_TRUE((form.*s.step)(&centre));
      EXPECT_NEAR(form.Navigator()->Scale(), before * s.factor, 1e-9);
      EXPECT_EQ(form.zoomUpdates, updates + 1);
      const T_POINT2D at = form.WorldToClient(centre);
      EXPECT_NEAR(at.x, c.width() / 2.0, 1.0);
      EXPECT_NEAR(at.y, c.height() / 2.0, 1.0);
    }
    // Zoom to a rectangle: its centre in the middle, the rectangle inside.
    ASSERT_TRUE(form.ZoomToRect({100, 100, 300, 200}));
    const T_POINT2D a = form.WorldToClient({100, 100}), b = form.WorldToClient({300, 200});
    EXPECT_NEAR((a.x + b.x) / 2, c.width() / 2.0, 1.0);
    EXPECT_GE(std::min(a.x, b.x), 19);
    EXPECT_LE(std::max(a.x, b.x), c.width() - 19);
    EXPECT_GE(std::min(a.y, b.y), 19);
    EXPECT_LE(std::max(a.y, b.y), c.height() - 19);
  });
}

TEST_F(BaseImageFormTest, RestorePrevViewWalksTheHistoryBackThroughTheCommand) {
  WithWindow([](TGridImageForm& form) {
    const double fit = form.Navigator()->Scale();
    const int h0 = form.PaintBox()->HorzPos(), v0 = form.PaintBox()->VertPos();
    const T_POINT2D centre{1200, 400};
    ASSERT_TRUE(form.SetZoomScale(true, 1.0, &centre));
    const int h1 = form.PaintBox()->HorzPos(), v1 = form.PaintBox()->VertPos();
    ASSERT_TRUE(form.SetZoomScale(true, 4.0, &centre));
    EXPECT_EQ(form.Navigator()->HistoryCount(), 2u);
    TFenzoCmdSet enabled, checked;
    form.UpdateSets(enabled, checked);
    EXPECT_TRUE(enabled.Contains(kImageRestorePrevViewCmd));

    const struct {
      double scale;
      int h, v;
    } back[] = {{1.0, h1, v1}, {fit, h0, v0}};
    for (const auto& e : back) {
      ASSERT_TRUE(form.ProcessOnClick(kImageRestorePrevViewCmd));
      EXPECT_DOUBLE_EQ(form.Navigator()->Scale(), e.scale);
      EXPECT_EQ(form.PaintBox()->HorzPos(), e.h);
      EXPECT_EQ(form.PaintBox()->VertPos(), e.v);
    }
    EXPECT_FALSE(form.RestorePrevView());
  });
}

TEST_F(BaseImageFormTest, ScrollingMovesTheDrawingUnderTheClientAndStopsAtTheEnds) {
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.SetZoomScale(false, 2.0, nullptr));
    TScrollPaintBox& box = *form.PaintBox();
    const T_POINT2D before = World(form, 10, 10);
    box.SetScrollPos(box.HorzPos() + 100, box.VertPos() + 60);
    const T_POINT2D after = World(form, 10, 10);
    EXPECT_DOUBLE_EQ(after.x - before.x, 50.0);
    EXPECT_DOUBLE_EQ(after.y - before.y, -30.0);
    box.SetScrollPos(1 << 30, -5);
    EXPECT_EQ(box.HorzPos(), box.HorzRange() - box.ClientWidth());
    EXPECT_EQ(box.VertPos(), 0);
    EXPECT_EQ(box.HorzRange(), 2 * kRasterW + kScrollRangeExtra);
  });
}

// The pixel under a client point names its raster place; the red line lies
// on row 100; the hide commands blank raster and drawing.
TEST_F(BaseImageFormTest, PicturesAtTenAndThousandPercentShowRasterAndDrawing) {
  WithWindow([](TGridImageForm& form) {
    const T_POINT2D lineMiddle{200, double(kRasterH - kLineRow)};
    const struct {
      double scale;
      const char* file;
    } views[] = {{0.1, "form_10pc.png"}, {10.0, "form_1000pc.png"}};
    for (const auto& v : views) {
      ASSERT_TRUE(form.SetZoomScale(false, v.scale, &lineMiddle));
      const QImage img = Grab(form);
      img.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath(v.file));
      const T_POINT2D at = form.WorldToClient(lineMiddle);
      EXPECT_EQ(img.pixel(int(at.x), int(at.y)), qRgb(255, 0, 0)) << v.file;
      // A raster pixel off the line: R = column, G = row (counted from the
      // top); zoomed out, pixels are averages and only not white.
      const int x = int(at.x) + 3, y = int(at.y) + 40;
      const T_POINT2D w = World(form, x, y);
      const int column = int(std::floor(w.x)), row = int(std::floor(kRasterH - w.y));
      if (v.scale >= 1) {
        EXPECT_EQ(qRed(img.pixel(x, y)), column % 256) << v.file;
        EXPECT_EQ(qGreen(img.pixel(x, y)), row % 256) << v.file;
      } else {
        EXPECT_NE(img.pixel(x, y), qRgb(255, 255, 255)) << v.file;
      }
    }
    const T_POINT2D at = form.WorldToClient(lineMiddle);
    ASSERT_TRUE(form.ProcessOnClick(kImageHideDrawingCmd));
    EXPECT_NE(Grab(form).pixel(int(at.x), int(at.y)), qRgb(255, 0, 0));
    ASSERT_TRUE(form.ProcessOnClick(kImageHideRasterCmd));
    EXPECT_EQ(Grab(form).pixel(int(at.x) + 3, int(at.y) + 40), qRgb(255, 255, 255));
    TFenzoCmdSet enabled, checked;
    form.UpdateSets(enabled, checked);
    EXPECT_TRUE(checked.Contains(kImageHideRasterCmd));
    EXPECT_TRUE(checked.Contains(kImageHideDrawingCmd));
  });
}

TEST_F(BaseImageFormTest, MagnifierTogglesAsAChildAtItsDefaultPlace) {
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.ProcessOnClick(kShowHideMagnifierCmd));
    ASSERT_NE(form.Magnifier(), nullptr);
    EXPECT_EQ(form.Magnifier()->geometry(), QRect(5, 5, 202, 217));
    EXPECT_EQ(form.Magnifier()->Centre().x, kRasterW / 2);
    TFenzoCmdSet enabled, checked;
    form.UpdateSets(enabled, checked);
    EXPECT_TRUE(checked.Contains(kShowHideMagnifierCmd));
    const QImage img = Grab(form);
    img.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath("form_magnifier.png"));
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 0));  // its black frame over the view
    ASSERT_TRUE(form.ProcessOnClick(kShowHideMagnifierCmd));
    EXPECT_EQ(form.Magnifier(), nullptr);
    TFenzoCmdSet enabled2, checked2;
    form.UpdateSets(enabled2, checked2);
    EXPECT_FALSE(checked2.Contains(kShowHideMagnifierCmd));
  });
}

// An end point snapped: marker, guide lines and label in the picture; an
// ortho result alone shows nothing.
TEST_F(BaseImageFormTest, SnapStateShowsMarkerGuideLinesAndLabel) {
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.ProcessOnClick(kImageHideRasterCmd));  // white ground
    const T_POINT2D point{1000, 750};
    ASSERT_TRUE(form.SetZoomScale(false, 1.0, &point));
    const QImage plain = Grab(form);
    const T_POINT2D at = form.WorldToClient(point);
    const int x = int(at.x), y = int(at.y);

    TSnapState ortho;
    ortho.Count = 1;
    ortho.Results[0] = {0xC00, point, 0, 0, 0, {}, {}, {}};
    form.DrawCoordsLabel(&ortho);
    EXPECT_EQ(Grab(form), plain);
    EXPECT_TRUE(form.SnapLabelText().isEmpty());

    TSnapState end;
    end.Count = 1;
    end.Results[0] = {0x300, point, 2.5, 0, 0, {}, {}, {}};
    form.DrawCoordsLabel(&end);
    const QImage marked = Grab(form);
    marked.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath("form_snap_marker.png"));
    // Dotted grey guide lines through the point, both ways.
    const QRgb grey = qRgb(128, 128, 128);
    auto anyGrey = [&](int x0, int y0, int dx, int dy) {
      for (int i = 0; i < 8; ++i)
        if (marked.pixel(x0 + i * dx, y0 + i * dy) == grey) return true;
      return false;
    };
    EXPECT_TRUE(anyGrey(x, y - 100, 0, 1));
    EXPECT_TRUE(anyGrey(x + 100, y, 1, 0));
    EXPECT_FALSE(anyGrey(x + 50, y + 50, 1, 0));
    // The marker changes the pixels around the point.
    int changed = 0;
    for (int dy = -9; dy <= 10; ++dy)
      for (int dx = -9; dx <= 10; ++dx)
        if (dx != 0 && dy != 0)
          changed += marked.pixel(x + dx, y + dy) != plain.pixel(x + dx, y + dy);
    EXPECT_GT(changed, 0);
    // The label needs the mode's name from the message catalogue.
    const QString name = GetMsg(msg::FromRange(20002, 0));
    EXPECT_EQ(form.SnapLabelText(), ComposeSnapLabel(name, point, 2.5));

    form.DrawCoordsLabel(nullptr);
    EXPECT_EQ(Grab(form), plain);
  });
}

// A displacement shape draws a moved copy of the drawing; cleared, the copy
// goes although the shape stays stored.
TEST_F(BaseImageFormTest, FeedbackShapeDrawsAMovedCopyUntilCleared) {
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.ProcessOnClick(kImageHideRasterCmd));
    const T_POINT2D lineEnd{300, double(kRasterH - kLineRow)};
    ASSERT_TRUE(form.SetZoomScale(false, 1.0, &lineEnd));
    const T_POINT2D at = form.WorldToClient(lineEnd);
    const QPoint beyond(int(at.x) + 10, int(at.y));  // past the line's end
    EXPECT_NE(Grab(form).pixel(beyond), qRgb(255, 0, 0));
    FeedbackShape shape;
    shape.dx = 20;
    form.SetFeedbackShape(&shape);
    EXPECT_TRUE(form.FeedbackPresent());
    EXPECT_EQ(Grab(form).pixel(beyond), qRgb(255, 0, 0));
    form.ClearFeedbackShape();
    EXPECT_FALSE(form.FeedbackPresent());
    EXPECT_DOUBLE_EQ(form.Feedback().dx, 20);
    EXPECT_NE(Grab(form).pixel(beyond), qRgb(255, 0, 0));
    form.SetFeedbackShape(nullptr);
    EXPECT_DOUBLE_EQ(form.Feedback().dx, 0);
  });
}

// A window without a display list and without an image: not fitted, the
// zoomer keeps its first state, painting hatches around the (empty) image.
TEST_F(BaseImageFormTest, WithoutDisplayListOrImageTheBackgroundIsHatched) {
  WithWindow<TBaseImageForm>([](TBaseImageForm& form) {
    EXPECT_EQ(form.Navigator()->HistoryCount(), 0u);
    EXPECT_DOUBLE_EQ(form.Navigator()->Scale(), 1.0);
    const QImage img = Grab(form);
    img.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath("form_background.png"));
    int silver = 0;
    for (int y = 2; y < 10; ++y)
      for (int x = 2; x < 10; ++x) silver += img.pixel(x, y) == qRgb(192, 192, 192);
    EXPECT_GT(silver, 0);
    // Zoom still runs against the zoomer's first state.
    EXPECT_TRUE(form.ZoomInStep(nullptr));
  });
}

// After a raster edit the window shows the new raster, not stale tiles.
TEST_F(BaseImageFormTest, ReplacedImageIsShownAtOnce) {
  WithWindow([](TGridImageForm& form) {
    const T_POINT2D centre{1000, 750};
    ASSERT_TRUE(form.SetZoomScale(false, 1.0, &centre));
    const T_POINT2D at = form.WorldToClient({1200.5, 700.5});
    const QPoint p(int(at.x), int(at.y));
    EXPECT_EQ(qRed(Grab(form).pixel(p)), 1200 % 256);
    auto other = imagewin_test::MakeCoordRaster(kRasterW, kRasterH);
    other->Create(kRasterW, kRasterH, 24);  // all black
    form.SetImage(other.release());
    EXPECT_EQ(Grab(form).pixel(p), qRgb(0, 0, 0));
  });
}

// The caption strip drags the magnifier; a press on its picture is left to
// the paint surface underneath.
TEST_F(BaseImageFormTest, MagnifierDragsByItsCaptionOnly) {
  WithWindow([](TGridImageForm& form) {
    form.CreateMagnifier();
    TImageMagnifier* mag = form.Magnifier();
    ASSERT_NE(mag, nullptr);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(at), mag->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(mag, &e);
    };
    struct PressSpy : QObject {
      int presses = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        presses += e->type() == QEvent::MouseButtonPress;
        return false;
      }
    } spy;
    form.PaintBox()->viewport()->installEventFilter(&spy);
    send(QEvent::MouseButtonPress, {50, 100}, Qt::LeftButton);
    EXPECT_EQ(spy.presses, 1);
    send(QEvent::MouseMove, {80, 120}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {80, 120}, Qt::NoButton);
    EXPECT_EQ(mag->pos(), QPoint(5, 5));
    send(QEvent::MouseButtonPress, {50, 8}, Qt::LeftButton);
    EXPECT_EQ(spy.presses, 1);
    send(QEvent::MouseMove, {80, 28}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {80, 28}, Qt::NoButton);
    EXPECT_EQ(mag->pos(), QPoint(35, 25));
  });
}

// A mouse move over the surface reports the point and moves the
// magnifier's centre to it.
TEST_F(BaseImageFormTest, MouseMoveTracksCoordinatesAndCentresTheMagnifier) {
  WithWindow([](TGridImageForm& form) {
    form.CreateMagnifier();
    QWidget* viewport = form.PaintBox()->viewport();
    const QPoint at(300, 200);
    QMouseEvent e(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
    const T_POINT2D expected = World(form, at.x(), at.y());
    EXPECT_EQ(form.tracked.x, expected.x);
    EXPECT_EQ(form.tracked.y, expected.y);
    EXPECT_EQ(form.Magnifier()->Centre().x, expected.x);
    EXPECT_EQ(form.Magnifier()->Centre().y, expected.y);
  });
}

TEST_F(BaseImageFormTest, ScrollBarArrowsMoveATenthOfThePage) {
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.SetZoomScale(false, 2.0, nullptr));
    TScrollPaintBox& box = *form.PaintBox();
    box.SetScrollPos(400, 300);
    const QPoint before(box.HorzPos(), box.VertPos());
    box.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(box.HorzPos() - before.x(), box.ClientWidth() / 10);
    EXPECT_EQ(before.y() - box.VertPos(), box.ClientHeight() / 10);
    // The step follows the page when the window changes size.
    form.resize(form.width() - 200, form.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(box.horizontalScrollBar()->singleStep(), box.ClientWidth() / 10);
  });
}

TEST_F(BaseImageFormTest, SnapModeButtonsAreLeftToTheWindowsRules) {
  // The base enables the master switch and "all off"; whether a mode can be
  // used is the concrete window's call. Pressed modes still show checked.
  WithWindow([](TGridImageForm& form) {
    ASSERT_TRUE(form.ProcessOnClick(kSnapEndPointCmd));
    TFenzoCmdSet enabled, checked;
    form.UpdateSets(enabled, checked);
    EXPECT_TRUE(enabled.Contains(kSnapOnOffCmd));
    EXPECT_TRUE(enabled.Contains(kSnapAllOffCmd));
    for (std::uint16_t id = kSnapFirstModeCmd; id <= kSnapLastModeCmd; ++id)
      EXPECT_FALSE(enabled.Contains(id)) << id;
    EXPECT_TRUE(checked.Contains(kSnapEndPointCmd));
  });
}

}  // namespace
