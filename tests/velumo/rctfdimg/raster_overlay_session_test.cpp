// What the rectified window shows over its raster while raster tools work:
// the outline of a rectangle or lasso selection (yellow dots over red gaps,
// exclusive-or with the picture) until the selection ends, and a pasted
// raster that floats under the pointer, clipped to its contour, until Enter
// places it.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "platform/imarex/raster_image.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "tests/velumo/rctfdimg/view_outline.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint16_t kCopy = 204, kPaste = 205;
// These are differences between two grabs, not colours read off the screen. Over black the two are
// the same, because 0 xor c is c, and the paste test relies on that at the corner of the floating
// box.
constexpr QRgb kYellowXor = 0xFFFF00, kRedXor = 0xFF0000;

// One fixed format for every grab lets whole pictures be compared with == and single pixels with
// xor.
QImage OverlayView(TRectifiedImageForm& form) {
  return form.PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveOverlayPicture(const QImage& picture, const char* file) {
  EXPECT_TRUE(picture.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath(file)));
}

// The mask drops the alpha byte. A grey 0x808080 that turns into 0x7F7F80 gives 0xFFFF00, which
// counts as yellow. The point must lie in both pictures.
QRgb XorOf(const QImage& a, const QImage& b, int x, int y) {
  return (a.pixel(x, y) ^ b.pixel(x, y)) & 0xFFFFFF;
}

// The modulo joins the last corner to the first, so the polygon need not repeat its start: corners
// (0,0), (180,0), (180,180), (0,180) give 720.
double Perimeter(const QPolygonF& poly) {
  double sum = 0;
  for (int i = 0; i < poly.size(); ++i) {
    const QPointF d = poly[(i + 1) % poly.size()] - poly[i];
    sum += std::hypot(d.x(), d.y());
  }
  return sum;
}

// Every pixel that differs lies on the outline and differs by yellow or
// red; the outline is drawn whole, both colours seen.
void ExpectOnlyTheOutline(const QImage& before, const QImage& after, const QPolygonF& outline) {
  // The loop reads both pictures at the same x and y, so they must be of one size. A failed
  // assertion leaves this helper but not the test that called it.
  ASSERT_EQ(before.size(), after.size());
  int yellow = 0, red = 0, off = 0, other = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const QRgb d = XorOf(before, after, x, y);
      if (d == 0) continue;
      // A drawn line falls on whole pixels while the polygon has exact sides, hence the margin of
      // 1.5 pixels.
      if (DistanceToOutlineSides(outline, QPointF(x, y)) > 1.5) ++off;
      d == kYellowXor ? ++yellow : d == kRedXor ? ++red : ++other;
    }
  EXPECT_EQ(off, 0) << "changed away from the outline";
  EXPECT_EQ(other, 0) << "changed by another colour";
  EXPECT_GT(yellow, 0);
  EXPECT_GT(red, 0);
  // The tenth left out is for slanted sides: one that runs 280 across and 150 down is about 318
  // long, but a line one pixel wide covers it with about 280 pixels.
  EXPECT_GE(yellow + red, int(0.9 * Perimeter(outline)));
}

// The points are converted with the view as it stands at the call, so the view must not change
// between this and the grab it is compared with.
QPolygonF ClientPolygon(TSession& s, std::initializer_list<T_POINT2D> points) {
  QPolygonF poly;
  for (const T_POINT2D& p : points) poly << QPointF(s.ClientOf(p));
  return poly;
}

// Whether the view shows black at that client pixel, which must be in it.
bool BlackAt(const QImage& view, const QPoint& at) {
  // A plain false would let an EXPECT_FALSE on a point outside the view pass without having looked
  // at anything, so the failure is recorded here.
  if (!view.valid(at)) {
    ADD_FAILURE() << "outside the view: " << at.x() << ", " << at.y();
    return false;
  }
  const QRgb c = view.pixel(at);
  // Yellow and red outline dots over black have a full red channel, so they do not count as black.
  return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
}

// The scene goes out through the parameter so that its references outlive this call. ASSERT macros
// need a void function, so a window that did not open is answered as null and the caller asserts.
TRectifiedImageForm* OpenOverlayWindow(TSession& s, TScene& scene) {
  scene = MakeScene(s);
  TRectifiedImageForm* form = Open(s, scene);
  if (!form) return nullptr;
  s.Target(form);
  s.SetView(*form, 1.0, {300, 350});
  return form;
}

class RasterOverlaySessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
  }
};

TEST_F(RasterOverlaySessionTest, ARectangleSelectionIsOutlinedUntilItEnds) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenOverlayWindow(s, scene);
    ASSERT_NE(form, nullptr);
    const QImage before = OverlayView(*form);
    ASSERT_TRUE(s.Command(rctcmd::kRasterRectSel));
    // Off the grid's lines: the outline is seen over the grey.
    s.Drag({160, 260}, {340, 440}, 4);
    ASSERT_TRUE(form->RasterEdit()->SelectionPresent());
    const QImage selected = OverlayView(*form);
    SaveOverlayPicture(selected, "raster_selection_outline.png");
    ExpectOnlyTheOutline(before, selected,
                         ClientPolygon(s, {{160, 260}, {340, 260}, {340, 440}, {160, 440}}));
    // Another raster tool keeps it; "_select" ends it and the view is as
    // it was.
    ASSERT_TRUE(s.Command(rctcmd::kRasterLassoSel));
    // Whole pictures are compared, so the dots must also keep their places along the outline from
    // one paint to the next.
    EXPECT_TRUE(OverlayView(*form) == selected);
    s.Key(Qt::Key_Escape);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    EXPECT_FALSE(form->RasterEdit()->SelectionPresent());
    EXPECT_TRUE(OverlayView(*form) == before);
  });
}

TEST_F(RasterOverlaySessionTest, ALassoSelectionIsOutlinedAlongItsContour) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenOverlayWindow(s, scene);
    ASSERT_NE(form, nullptr);
    const QImage before = OverlayView(*form);
    ASSERT_TRUE(s.Command(rctcmd::kRasterLassoSel));
    s.Press({160, 260});
    // The first element names its type so that the braced list can be deduced; the others convert
    // to it.
    for (const T_POINT2D p : {T_POINT2D{300, 260}, {440, 260}, {440, 410}}) s.Move(p);
    s.Release({440, 410});
    s.Settle();
    ASSERT_TRUE(form->RasterEdit()->IsLasso());
    // The expected outline is built from the contour the editor holds, not from the pointer's
    // path, so it does not matter which of the moves the lasso kept as corners.
    QPolygonF contour;
    for (const auto& p : form->RasterEdit()->Contour())
      contour << QPointF(s.ClientOf({p.DrawingX, p.DrawingY}));
    ASSERT_GE(contour.size(), 3);
    const QImage selected = OverlayView(*form);
    SaveOverlayPicture(selected, "raster_lasso_outline.png");
    ExpectOnlyTheOutline(before, selected, contour);
  });
}

// A black square of raster columns 100-139 and rows 100-139, selected,
// copied and pasted: "_rpaste" runs with the pasted raster.
T_POINT2D PasteABlackSquare(TSession& s, TRectifiedImageForm& form) {
  Imarex::IRasterImage* image = form.Image();
  // Raster rows count down from the top and drawing y counts up from the bottom, so row 100 is y =
  // kRectH - 100. The drag below uses that to frame the same square.
  for (std::uint32_t y = 100; y < 140; ++y)
    for (std::uint32_t x = 100; x < 140; ++x) image->SetPixelColor(x, y, 0);
  // The loop writes straight into the image, past the window, so the window is told once all the
  // pixels are set.
  form.RasterPixelsChanged();
  EXPECT_TRUE(s.Command(rctcmd::kRasterRectSel));
  s.Drag({100, kRectH - 100.0}, {139, kRectH - 139.0}, 4);
  EXPECT_TRUE(s.Command(kCopy));
  EXPECT_TRUE(s.Command(kPaste));
  EXPECT_TRUE(form.IsActiveTool(u"_rpaste"));
  return form.RasterEdit()->Centre();
}

TEST_F(RasterOverlaySessionTest, APastedRasterFloatsUnderThePointerUntilEnterPlacesIt) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenOverlayWindow(s, scene);
    ASSERT_NE(form, nullptr);
    const T_POINT2D c = PasteABlackSquare(s, *form);
    // Reads the raster itself, not the view, with y turned into a row. The three samples are
    // packed into one number that is 0 just when all of them are 0, so the test for black does not
    // depend on their order.
    auto rasterAt = [&](const T_POINT2D& p) {
      std::uint8_t v[3] = {};
      form->Image()->GetPixelSample(std::uint32_t(p.x), std::uint32_t(kRectH - p.y), v);
      return v[0] | v[1] << 8 | v[2] << 16;
    };
    // The copied square is 40 wide. These offsets keep the original, the first place and the
    // second from overlapping, so black at one of them cannot come from another.
    const T_POINT2D first{c.x + 200, c.y - 100}, second{c.x + 120, c.y - 260};
    s.Move(first);
    s.Settle();
    const QImage atFirst = OverlayView(*form);
    SaveOverlayPicture(atFirst, "raster_paste_floating.png");
    EXPECT_TRUE(BlackAt(atFirst, s.ClientOf(first))) << "under the pointer";
    EXPECT_NE(rasterAt(first), 0u) << "the raster itself is not changed yet";
    EXPECT_TRUE(BlackAt(atFirst, s.ClientOf(c))) << "the copied square stays";
    // The outline goes with it.
    const QPoint corner = s.ClientOf({first.x - 20, first.y - 20});
    bool outlined = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QRgb p = atFirst.pixel(corner + QPoint(dx, dy)) & 0xFFFFFF;
        outlined = outlined || p == kYellowXor || p == kRedXor;
      }
    EXPECT_TRUE(outlined) << "the corner of the moved box is drawn over black";

    s.Move(second);
    s.Settle();
    const QImage atSecond = OverlayView(*form);
    EXPECT_TRUE(BlackAt(atSecond, s.ClientOf(second)));
    EXPECT_FALSE(BlackAt(atSecond, s.ClientOf(first))) << "it left there";

    // A zoom tool run over the paste keeps it floating where it was.
    ASSERT_EQ(form->ActivateTool(u"_zoomin", 1), 0u);
    // The zoom tool was started with 1, which puts it over the paste instead of ending it: the
    // active tool changes but the selection stays.
    EXPECT_FALSE(form->IsActiveTool(u"_rpaste"));
    EXPECT_TRUE(form->RasterEdit()->SelectionPresent());
    EXPECT_TRUE(OverlayView(*form) == atSecond);
    // Escape ends just the zoom tool here and gives "_rpaste" back, which must be running for
    // Enter to place the raster.
    s.Key(Qt::Key_Escape);
    ASSERT_TRUE(form->IsActiveTool(u"_rpaste"));

    s.Key(Qt::Key_Return);
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
    EXPECT_EQ(rasterAt(second), 0u) << "placed where it was shown";
    EXPECT_NE(rasterAt(first), 0u);
    EXPECT_FALSE(form->RasterEdit()->SelectionPresent());
  });
}

TEST_F(RasterOverlaySessionTest, AFloatingLassoRasterShowsOnlyWhatIsInsideItsContour) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenOverlayWindow(s, scene);
    ASSERT_NE(form, nullptr);
    // This replaces the view the helper set: at half scale the black block and its copy 450 to the
    // right are both in view, as BlackAt requires.
    s.SetView(*form, 0.5, {500, 350});
    // Black over drawing x and y 100 to 400.
    Imarex::IRasterImage* image = form->Image();
    for (std::uint32_t row = kRectH - 400; row < kRectH - 100; ++row)
      for (std::uint32_t x = 100; x < 400; ++x) image->SetPixelColor(x, row, 0);
    form->RasterPixelsChanged();
    ASSERT_TRUE(s.Command(rctcmd::kRasterLassoSel));
    // The path follows the bottom and right sides of the block, and the closing side runs back
    // along the diagonal. The contour is the half where y is below x.
    s.Press({100, 100});
    for (const T_POINT2D p : {T_POINT2D{250, 100}, {400, 100}, {400, 250}, {400, 400}}) s.Move(p);
    s.Release({400, 400});
    s.Settle();
    ASSERT_TRUE(s.Command(kCopy));
    ASSERT_TRUE(s.Command(kPaste));
    ASSERT_TRUE(form->IsActiveTool(u"_rpaste"));
    const T_POINT2D c = form->RasterEdit()->Centre();
    s.Move({c.x + 450, c.y});
    s.Settle();
    const QImage floating = OverlayView(*form);
    SaveOverlayPicture(floating, "raster_paste_floating_lasso.png");
    // The copy is moved by 450 in x, so this point shows the source at (300, 150), where y is
    // below x.
    EXPECT_TRUE(BlackAt(floating, s.ClientOf({750, 150}))) << "inside";
    // This shows the source at (120, 380), above the diagonal. The raster is black there too, so
    // it is the clipping that keeps it from showing.
    EXPECT_FALSE(BlackAt(floating, s.ClientOf({570, 380}))) << "in the box, outside the contour";
    // Nothing of it is left once another tool ends the paste.
    s.Key(Qt::Key_Escape);
    EXPECT_FALSE(form->RasterEdit()->SelectionPresent());
    EXPECT_FALSE(BlackAt(OverlayView(*form), s.ClientOf({750, 150})));
  });
}

}  // namespace
}  // namespace velumo::harness
