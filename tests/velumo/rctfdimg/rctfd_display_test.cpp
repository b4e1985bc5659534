// The rectified window's status read-outs with and without a georeference,
// its keys, its wheel and its reload at idle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPolygonF>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "dravio/model/drawing.h"
#include "dravio/model/entity_text.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/zoomer.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_status_readouts.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumolib/project/vector_types.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// The georeference sends pixel (x, y) to (1000 + x * scale, 2000 + y * scale), so at 0.01 pixel
// (250, 300) lies at (1002.5, 2003). Adopt takes over the reference the factory hands out.
Fondix::StdRef<Pixara::IGfxRotoTrans> UnitsPerPixel(double scale) {
  auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  auto coeffs = Pixara::IdentityRotoTransCoeffs();
  coeffs.SpaceOrigin = {1000, 2000};
  coeffs.ScaleX = coeffs.ScaleY = scale;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
  // compile in a function that returns the georeference.
  EXPECT_EQ(geo->SetCoeffs(&coeffs), 0);
  return geo;
}

// ---- read-outs without a window ---------------------------------------------

TEST(RctfdStatusReadouts, MapScaleFromTheScreenAndTheRasterResolutions) {
  const auto geo = UnitsPerPixel(5.0);
  // Scale is the screen's dots per metre times the units per pixel: 96 * 39.37 * 5 is about 18898.
  // TrueScale divides that by the screen's dpi sum over the raster's, here 192 / 600 = 0.32,
  // giving about 59055. In the last row the raised value of 60 also enters the ratio, 120 / 120,
  // so both scales stay at about 11811; with the raw 48 the true scale would differ.
  struct TCase {
    const char* what;
    Pixara::IGfxRotoTrans* rt;
    double dpiX, dpiY, resX, resY;
    double scale, trueScale;
  } cases[] = {
      {"no georeference", nullptr, 96, 96, 96, 96, 0, 0},
      {"one metre of a 96-dpi screen", geo.get(), 96, 96, 96, 96, 96 * 39.37007874015748 * 5,
       96 * 39.37007874015748 * 5},
      {"a 300-dpi raster", geo.get(), 96, 96, 300, 300, 96 * 39.37007874015748 * 5,
       96 * 39.37007874015748 * 5 / (192.0 / 600.0)},
      {"48 dpi counts as 60", geo.get(), 48, 48, 60, 60, 60 * 39.37007874015748 * 5,
       60 * 39.37007874015748 * 5},
  };
  for (const TCase& c : cases) {
    const TMapScale s = ComputeMapScale(c.rt, c.dpiX, c.dpiY, c.resX, c.resY);
    // The scales run to tens of thousands, so a tolerance of 1e-6 leaves room for floating-point
    // rounding and nothing more.
    EXPECT_NEAR(s.Scale, c.scale, 1e-6) << c.what;
    EXPECT_NEAR(s.TrueScale, c.trueScale, 1e-6) << c.what;
  }
  // The zoom has three decimals and the scales one, rounded: 1234.56 becomes 1234.6. A scale of 0,
  // which is what a missing georeference yields, turns into a message text instead of "1:0.0"; the
  // true scale keeps its brackets in both cases.
  EXPECT_EQ(ZoomReadout(1.2), "1.200X");
  EXPECT_EQ(ScaleReadout(1234.56), "1:1234.6");
  EXPECT_EQ(ScaleReadout(0), GetMsg(msg::m507));
  EXPECT_EQ(TrueScaleReadout(0), "[" + GetMsg(msg::m507) + "]");
  EXPECT_EQ(TrueScaleReadout(50), "[1:50.0]");
}

// Builds one set of inputs up in three stages, plain, georeferenced and snapped, so that a changed
// read-out can be put down to the fields set just before it. The inputs hold pointers to the
// points, which therefore have to outlive each call.
TEST(RctfdStatusReadouts, CoordinatesUnitsDefaultsSignAndTheSnappedPoint) {
  const QString px = GetMsg(msg::m600), m = GetMsg(msg::m603);
  const T_POINT2D at{12.5, -3.25}, snap{7, 8};
  TCoordInputs plain;
  plain.Space = &at;
  // This height must not show up in the first read-out: without a georeference Z and its default
  // are both a dash, whatever value is passed in.
  plain.ZDefault = 1.5;
  plain.SignDefault = 0;
  TCoordReadout r = CoordReadout(plain);
  EXPECT_EQ(r.X, "12.5000 " + px);
  EXPECT_EQ(r.Y, "-3.2500 " + px);
  EXPECT_EQ(r.Z, "-");
  EXPECT_EQ(r.ZDefault, "-");
  EXPECT_EQ(r.EDefault, "-");
  EXPECT_EQ(r.Sign, "+");
  EXPECT_FALSE(r.Snapped);

  // The copy keeps the pointer to the same position and the 1.5 height, so X stays 12.5 and just
  // its unit changes, while the height now becomes visible.
  TCoordInputs geo = plain;
  geo.Georeferenced = true;
  geo.EDefault = 2;
  // A negative sign default shows in the sign read-out alone; the heights are still written as 1.5
  // and 2 without a minus. The 0 used before counts as plus.
  geo.SignDefault = -1;
  r = CoordReadout(geo);
  EXPECT_EQ(r.X, "12.5000 " + m);
  EXPECT_EQ(r.Z, "1.5000/2.0000 " + m);
  EXPECT_EQ(r.ZDefault, "1.5000 " + m);
  EXPECT_EQ(r.EDefault, "2.0000 " + m);
  EXPECT_EQ(r.Sign, "-");

  // A snapped point takes the place of the pointer's position, 7 instead of 12.5, and its own Z
  // and E replace the defaults in the combined read-out, 4/5 instead of 1.5/2.
  geo.SnappedSpace = &snap;
  geo.SnappedZ = 4;
  geo.SnappedE = 5;
  r = CoordReadout(geo);
  EXPECT_TRUE(r.Snapped);
  EXPECT_EQ(r.X, "7.0000 " + m);
  EXPECT_EQ(r.Z, "4.0000/5.0000 " + m);

  // No pointer: the coordinates are left as they are.
  TCoordInputs none;
  EXPECT_TRUE(CoordReadout(none).X.isEmpty());
}

// ---- in the window ----------------------------------------------------------

class RctfdDisplayTest : public SessionTest {};

// Opens the same image twice, first without a georeference and then with one, since the second
// half needs a window that was opened after the image received it.
TEST_F(RctfdDisplayTest, ReadoutsShowPixelsWithoutAndMetresAndScalesWithAGeoreference) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
    const TRctfdStatusLabels& labels = form->StatusLabels();
    EXPECT_EQ(form->ZoomLabel()->text(), "1.000X");
    EXPECT_EQ(labels.ScaleLabel()->text(), GetMsg(msg::m507));
    EXPECT_EQ(labels.TrueScaleLabel()->text(), "[" + GetMsg(msg::m507) + "]");
    s.Move({250, 300});
    EXPECT_EQ(form->XCoordLabel()->text(), "250.0000 " + GetMsg(msg::m600));
    EXPECT_EQ(labels.ZCoordLabel()->text(), "-");
    EXPECT_EQ(labels.ZDefLabel()->text(), "-");
    EXPECT_EQ(labels.PNDefLabel()->text(), "+");
    // The first window has to be gone before the image is opened again. The labels reference
    // belongs to that window, so the second half binds a new one.
    ASSERT_TRUE(s.Project().CloseAllImgForms());
    s.Settle();

    const auto geo = UnitsPerPixel(0.01);
    ASSERT_EQ(scene.image->SetRotoTrans(geo.get()), 0u);
    form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    const TRctfdStatusLabels& g = form->StatusLabels();
    EXPECT_EQ(form->ZoomLabel()->text(), "2.000X");
    // The expected scale depends on the screen the test runs on, so it is computed from the window
    // instead of being written out. What is checked here is that the labels carry it; the
    // arithmetic has its own test above.
    const TMapScale expected = WindowMapScale(*form, geo.get());
    // Were the scale 0, the labels and the expected texts could agree on the message for a missing
    // scale and prove nothing.
    ASSERT_GT(expected.Scale, 0);
    EXPECT_EQ(g.ScaleLabel()->text(), ScaleReadout(expected.Scale));
    EXPECT_EQ(g.TrueScaleLabel()->text(), TrueScaleReadout(expected.TrueScale));
    s.Move({250, 300});
    const QString metre = GetMsg(msg::m603);
    EXPECT_EQ(form->XCoordLabel()->text(), "1002.5000 " + metre);
    EXPECT_EQ(form->YCoordLabel()->text(), "2003.0000 " + metre);
    EXPECT_EQ(g.ZCoordLabel()->text(), "0.0000/0.0000 " + metre);
    EXPECT_EQ(g.ZDefLabel()->text(), "0.0000 " + metre);
    EXPECT_FALSE(form->XCoordLabel()->font().bold());
  });
}

TEST_F(RctfdDisplayTest, ASnappedPointIsShownInRedBoldUntilThePointerLeavesIt) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {200, 200}, {600, 200});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
    form->ProcessSnapCmd(kSnapEndPointCmd);
    // Point-placing tools snap; near the line's end the point is held.
    ASSERT_EQ(form->ActivateTool(u"_v_line", 0), 0u);
    // The pointer is 3 pixels right and 2 pixels off the line's end at (200, 200). The read-out
    // below must give the end's 200, not the pointer's 203.
    s.Move({203, 202});
    ASSERT_NE(form->SnapState().Count, 0u);
    EXPECT_TRUE(form->XCoordLabel()->font().bold());
    EXPECT_EQ(form->XCoordLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form->XCoordLabel()->text(), "200.0000 " + GetMsg(msg::m600));
    // Both positions are about 300 pixels from the line, out of reach of either end. The read-out
    // is compared after the second move, hence 401.
    s.Move({400, 500});
    s.Move({401, 501});
    EXPECT_EQ(form->SnapState().Count, 0u);
    EXPECT_FALSE(form->XCoordLabel()->font().bold());
    EXPECT_EQ(form->XCoordLabel()->text(), "401.0000 " + GetMsg(msg::m600));
  });
}

TEST_F(RctfdDisplayTest, KeysTheWindowDoesNotUseGoOnInTheCommandLine) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(CmdEditorFrame, nullptr);
    s.SetView(*form, 2.0, {kRectW / 2.0, kRectH / 2.0});
    TScrollPaintBox* box = form->PaintBox();
    // The command line already holds its prompt, so its text is remembered here and cut off in
    // typed(), which leaves just what the keys added.
    const QString prompt = CmdEditorFrame->CmdRE()->text();
    auto typed = [&] { return CmdEditorFrame->CmdRE()->text().mid(prompt.size()); };
    const QPoint start(box->HorzPos(), box->VertPos());
    // The scroll offsets count from the position the previous key left, while the expected line is
    // cumulative: the "z" of the first row stays through the others. With a range of 2000,
    // Ctrl+Right would go 200 to the right and Left then 50 back.
    struct TKey {
      const char* what;
      int key;
      Qt::KeyboardModifiers shift;
      QString text;
      QPoint scrolled;  // from the position before the key
      QString line;     // what reaches the command line
    } keys[] = {
        {"a letter", Qt::Key_Z, Qt::NoModifier, "z", {}, "z"},
        {"Shift+Left is no scroll key", Qt::Key_Left, Qt::ShiftModifier, {}, {}, "z"},
        {"Ctrl+Right scrolls a large step",
         Qt::Key_Right,
         Qt::ControlModifier,
         {},
         {box->HorzRange() / 10, 0},
         "z"},
        {"Left scrolls a small step",
         Qt::Key_Left,
         Qt::NoModifier,
         {},
         {-box->HorzRange() / 40, 0},
         "z"},
    };
    QPoint before = start;
    for (const TKey& k : keys) {
      SCOPED_TRACE(k.what);
      // A key that the window passes on moves the focus to the command line, so the focus is put
      // back before the next key. Otherwise the focus check below could pass on what an earlier
      // row left behind.
      box->setFocus();
      s.Key(k.key, k.shift, k.text);
      s.Settle();
      EXPECT_EQ(QPoint(box->HorzPos(), box->VertPos()), before + k.scrolled);
      before = QPoint(box->HorzPos(), box->VertPos());
      EXPECT_EQ(typed(), k.line);
      // A key the window leaves gives the command line the focus.
      EXPECT_EQ(s.Main().focusWidget() == CmdEditorFrame->CmdRE(), k.scrolled.isNull());
    }

    // Ctrl+Numpad 5 centres the image; a second press changes nothing and
    // adds no view to the history, nor does Home at the origin twice.
    box->setFocus();
    s.Key(Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(box->HorzPos(), (box->HorzRange() - box->ClientWidth()) / 2);
    EXPECT_EQ(box->VertPos(), (box->VertRange() - box->ClientHeight()) / 2);
    // Counted after the first press, which may itself add a view; from here on a key adds one
    // exactly when it changes the position.
    const std::size_t views = form->Navigator()->HistoryCount();
    s.Key(Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(form->Navigator()->HistoryCount(), views);
    s.Key(Qt::Key_Home);
    EXPECT_EQ(form->Navigator()->HistoryCount(), views + 1);
    s.Key(Qt::Key_Home);
    EXPECT_EQ(form->Navigator()->HistoryCount(), views + 1);
    // End follows the same rule as Home: the first press leaves the origin and adds a view, the
    // second finds the view already there.
    s.Key(Qt::Key_End);
    EXPECT_EQ(form->Navigator()->HistoryCount(), views + 2);
    s.Key(Qt::Key_End);
    EXPECT_EQ(form->Navigator()->HistoryCount(), views + 2);

    // At the largest zoom Numpad + is not swallowed: it reaches the line.
    double scale = 0;
    form->Zoomer()->GetScale(&scale);
    // Zooms in for as long as the zoomer reports that a further step is possible, and keeps the
    // last scale reached. The limit of 200 steps stops the test from hanging if that report never
    // changes.
    for (int i = 0; i < 200 && form->Zoomer()->CheckScaleStep(1, kZoomInFactor) == 0; ++i) {
      form->ZoomInStep(nullptr);
      form->Zoomer()->GetScale(&scale);
    }
    box->setFocus();
    s.Key(Qt::Key_Plus, Qt::KeypadModifier, "+");
    s.Settle();
    double after = 0;
    form->Zoomer()->GetScale(&after);
    // Exact equality is meant: a refused step leaves the stored scale untouched, so there is no
    // rounding to allow for.
    EXPECT_EQ(after, scale);
    // Shift+Left moved the line's cursor before the "z".
    EXPECT_EQ(typed(), "+z");
  });
}

TEST_F(RctfdDisplayTest, WheelTurnsQueuedBehindAZoomAreDroppedAndAReloadWaitsForIdle) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
    QWidget* viewport = form->PaintBox()->viewport();
    // Sends one wheel turn straight to the viewport. sendEvent returns after the event is handled
    // and runs no event loop, so turns sent in a row leave no time for the zoom to be drawn
    // between them.
    auto turn = [&](int delta) {
      const QPointF at(s.ClientOf({400, 300}));
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    };
    double before = 0, after = 0;
    form->Zoomer()->GetScale(&before);
    // Three notches arrive before the first zoom is drawn: one step.
    turn(120);
    turn(120);
    turn(120);
    form->Zoomer()->GetScale(&after);
    EXPECT_NEAR(after, before * kZoomInFactor, 1e-9);
    // Lets the pending zoom be drawn. Without it the turn back would be dropped like the second
    // and third notch, and the scale would stay where it is.
    s.Settle();
    turn(-120);
    double again = 0;
    form->Zoomer()->GetScale(&again);
    EXPECT_NEAR(again, after * kZoomOutFactor, 1e-9);
    s.Settle();

    // A reload asked for happens at the next idle moment, from the project.
    const unsigned entities = form->Drawing()->GetEntityCount();
    // The line goes into the image's vectors, not into the window's drawing, so the entity count
    // stays the same until the reload reads the project again.
    AddLineVector(scene.image.get(), {100, 100}, {300, 200});
    ASSERT_NE(form->Editing(), nullptr);
    form->Editing()->SetReloadPending();
    EXPECT_EQ(form->Drawing()->GetEntityCount(), entities);
    s.Settle();
    EXPECT_FALSE(form->Editing()->ReloadPending());
    // One more and not double: the reload replaces the entities already in the drawing instead of
    // adding to them.
    EXPECT_EQ(form->Drawing()->GetEntityCount(), entities + 1);
  });
}

TEST_F(RctfdDisplayTest, TheRasterPencilShowsItsFootprintAroundThePointer) {
  RunSession([](TSession& s) {
    TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 2.0, {400, 300});
    QRectF footprint;
    EXPECT_FALSE(form->RasterBrushFootprint(&footprint));
    // The pointer is brought to its final place before the first picture, so that the two pictures
    // differ by the footprint and not by the pointer's position.
    s.Move({400, 300});
    s.Settle();
    const QImage before = form->PaintBox()->viewport()->grab().toImage();
    ASSERT_EQ(form->ActivateTool(u"_rpencil", 0), 0u);
    // The pointer already rests on (400, 300). Going one pixel away and back gives the new tool
    // pointer moves to react to and ends on the same spot.
    s.Move({401, 301});
    s.Move({400, 300});
    s.Settle();
    // Size 5: an ellipse over 11 x 11 image pixels, here 22 x 22 screen
    // pixels, round the pixel under the pointer.
    ASSERT_TRUE(form->RasterBrushFootprint(&footprint));
    EXPECT_NEAR(footprint.width(), 22.0, 1e-9);
    EXPECT_NEAR(footprint.height(), 22.0, 1e-9);
    const QPoint pointer = s.ClientOf({400, 300});
    // Size 5 reaches five image pixels beyond the one under the pointer, which at zoom 2 is 10
    // screen pixels to the left.
    EXPECT_NEAR(footprint.left(), pointer.x() - 10, 1.0);
    const QImage after = form->PaintBox()->viewport()->grab().toImage();
    // The ellipse's leftmost point lies at the height of its centre. A pixel to either side is
    // also compared, since the outline may round to a neighbouring column.
    const QPoint edge(int(footprint.left()), int(footprint.center().y()));
    bool changed = false;
    for (int dx = -1; dx <= 1; ++dx)
      changed = changed || before.pixel(edge + QPoint(dx, 0)) != after.pixel(edge + QPoint(dx, 0));
    EXPECT_TRUE(changed);
    // The new size counts at once, without a pointer move: 2 * 1 + 1 = 3 image pixels, 6 on the
    // screen at zoom 2.
    form->SetRasterPencilSize(1);
    ASSERT_TRUE(form->RasterBrushFootprint(&footprint));
    EXPECT_NEAR(footprint.width(), 6.0, 1e-9);
    ASSERT_EQ(form->ActivateTool(u"_reraser", 0), 0u);
    s.Move({420, 320});
    EXPECT_TRUE(form->RasterBrushFootprint(&footprint));
    // With a tool that has no brush the call returns false, and footprint may still hold the
    // eraser's rectangle, so the return value is what counts.
    ASSERT_EQ(form->ActivateTool(u"_select", 0), 0u);
    EXPECT_FALSE(form->RasterBrushFootprint(&footprint));
  });
}

}  // namespace
}  // namespace velumo::harness
