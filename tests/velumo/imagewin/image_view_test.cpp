// A test window: the paint surface, the view navigator, the display list and
// the paint road on a synthetic grid raster, painted offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/zoomer.h"
#include "tests/velumo/imagewin/grid_raster.h"
#include "velumo/imagewin/image_view_painter.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace {

using namespace velumo;

constexpr int kRasterW = 2000, kRasterH = 1500;

class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raster = imagewin_test::MakeCoordRaster(kRasterW, kRasterH);
    zoomer = Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());
    zoomer->SetWorldSize(kRasterW, kRasterH);
    zoomer->SetDeviceLimit(kDeviceLimit, kDeviceLimit);
    box = std::make_unique<TScrollPaintBox>();
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFrameShape(QFrame::NoFrame);
    box->resize(400, 300);
    // The list takes the zoomer as a raw pointer, so the zoomer is created first. TearDown drops
    // the list while the fixture's zoomer and box still exist.
    TVelumoDisplayListParms parms;
    parms.Zoomer = zoomer.get();
    list.reset(new IVelumoDisplayList(nullptr, parms));
    // No test calls Record itself: the navigator has to run this first hook when the scale is set,
    // or the list stays empty and the checks for red pixels fail.
    nav = std::make_unique<TViewNavigator>(
        zoomer.get(), box.get(), TViewHooks{[this] { Record(); }, nullptr, nullptr, nullptr});
    painter = std::make_unique<TImageViewPainter>(list.get(), box.get());
    painter->SetRaster(raster.get(), 1);
    // The scale is read from the navigator at each paint, so a paint after a zoom uses the new
    // value without binding the box again.
    box->OnPaint = [this](QPainter& p, const QRect& dirty) {
      painter->Paint(p, dirty, nav->Scale());
    };
  }
  void TearDown() override { list.reset(); }

  // A red horizontal line across raster row 100 from column 100 to 300, in
  // content pixels at the current scale, as a draw target records it.
  void Record() {
    Vistra::IDisplayListImp& rec = list->Recorder();
    // Clearing first keeps a single line in the list however often the hook runs. At scale 10 the
    // line runs from content x 3068 to 5068 at y 3068; at scale 0.1 from 2078 to 2098 at y 2078.
    rec.Clear();
    const double s = nav->Scale();
    Vistra::TVistraOpInfo info;
    info.AppRef = 0;
    rec.BeginGroup(&info, 0);
    rec.PenColor(0x0000FF);
    rec.PenUp();
    rec.MoveTo(int(kImageContentMargin + 100 * s), int(kImageContentMargin + 100 * s));
    rec.PenDown();
    rec.MoveTo(int(kImageContentMargin + 300 * s), int(kImageContentMargin + 100 * s));
    rec.EndGroup();
  }

  // Calls the paint handler directly with the whole viewport as the dirty rectangle, so no window
  // has to be shown. The image is not filled beforehand: the white pixels that the tests expect
  // must come from the painter.
  QImage Grab() {
    QImage img(box->viewport()->size(), QImage::Format_RGB32);
    QPainter p(&img);
    box->OnPaint(p, img.rect());
    return img;
  }

  imagewin_test::RasterPtr raster;
  Fondix::StdRef<Pixara::IGfxZoomer> zoomer;
  std::unique_ptr<TScrollPaintBox> box;
  struct ListDeleter {
    void operator()(IVelumoDisplayList* d) const { d->Release(); }
  };
  std::unique_ptr<IVelumoDisplayList, ListDeleter> list;
  std::unique_ptr<TViewNavigator> nav;
  std::unique_ptr<TImageViewPainter> painter;
};

TEST_F(ImageViewTest, ThousandPercentShowsTenPixelBlocksUnderTheCentre) {
  const Kartex::T_POINT2D centre{200, kRasterH - 100.0};  // y up: raster row 100
  ASSERT_TRUE(nav->SetZoomScale(false, 10.0, &centre));
  const QImage img = Grab();
  img.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath("view_1000pc.png"));
  // Content x of raster column c starts at 2068 + 10 c; viewport x = that - scroll.
  const int hp = box->HorzPos(), vp = box->VertPos();
  // A step of 7 is shorter than a 10-pixel block, so each full block in view is sampled at least
  // once. Red holds the column modulo 256, and row 5 keeps clear of the recorded line near the
  // middle.
  for (int x = 0; x < 400; x += 7) {
    const int column = (x + hp - kImageContentMargin) / 10;
    EXPECT_EQ(qRed(img.pixel(x, 5)), column % 256) << x;
  }
  // The recorded line runs along raster row 100 (content y 3068).
  const int lineY = kImageContentMargin + 1000 - vp;
  ASSERT_GE(lineY, 0);
  ASSERT_LT(lineY, 300);
  EXPECT_EQ(img.pixel(200, lineY), qRgb(255, 0, 0));
  // The recorded line stays one pixel thick at 1000 percent; it does not grow with the raster
  // blocks.
  EXPECT_NE(img.pixel(200, lineY + 1), qRgb(255, 0, 0));
}

TEST_F(ImageViewTest, TenPercentShowsTheWholeRasterAndTheLine) {
  ASSERT_TRUE(nav->SetZoomScale(false, 0.1, nullptr));
  const QImage img = Grab();
  img.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath("view_10pc.png"));
  const int x0 = kImageContentMargin - box->HorzPos(), y0 = kImageContentMargin - box->VertPos();
  // 200 x 150 device pixels of raster, white around it.
  EXPECT_EQ(img.pixel(x0 - 2, y0 + 50), qRgb(255, 255, 255));
  EXPECT_NE(img.pixel(x0 + 100, y0 + 50), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(x0 + 202, y0 + 50), qRgb(255, 255, 255));
  // At this scale the line covers 10 to 30 across at 10 down, so 20 is its middle.
  EXPECT_EQ(img.pixel(x0 + 20, y0 + 10), qRgb(255, 0, 0));  // the line at row 100
}

TEST_F(ImageViewTest, ToolHostHearsPaintsAndKeysButNotBackspace) {
  std::vector<std::uint32_t> notices;
  box->ToolNotice = [&](std::uint32_t phase) { notices.push_back(phase); };
  // Rendering into a pixmap forces a paint without showing the widget. The vectors are compared
  // whole, so an extra notice fails too: the A key accounts for 0 and 1, and Backspace must add
  // nothing.
  box->grab();
  EXPECT_EQ(notices, (std::vector<std::uint32_t>{2, 3}));
  notices.clear();
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QCoreApplication::sendEvent(box.get(), &a);
  QCoreApplication::sendEvent(box.get(), &bs);
  EXPECT_EQ(notices, (std::vector<std::uint32_t>{0, 1}));
}

}  // namespace
