#include "velumo/imagewin/image_magnifier.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/velumo/imagewin/grid_raster.h"

namespace {

TEST(ImageMagnifier, ZoomSetting) {
  const std::pair<int, int> table[] = {{0, 8}, {7, 8}, {8, 8}, {9, 10}, {16, 16}};
  for (auto [in, out] : table) EXPECT_EQ(velumo::MagnifierZoomFromSetting(in), out) << in;
}

TEST(ImageMagnifier, PictureShowsEnlargedPixelsBottomUpWithCrossHair) {
  auto raster = imagewin_test::MakeCoordRaster(100, 100);
  QImage img(220, 230, QImage::Format_RGB32);
  img.fill(Qt::gray);
  {
    QPainter p(&img);
    velumo::PaintMagnifier(p, velumo::kMagnifierDefaultBounds, raster.get(), {50, 40}, 8,
                           "Magnifier");
  }
  // Picture 200 x 200 at (6, 21) in the image: 8 raster pixels across, 25 device each.
  const int left = 5 + 1, top = 5 + 16, w = 200, h = 200;
  EXPECT_EQ(img.pixel(5, 100), qRgb(0, 0, 0));   // border
  EXPECT_EQ(img.pixel(100, 10), qRgb(0, 0, 0));  // caption strip, away from the text
  // Column j samples x = 46 + j / 25; row i (from the bottom) samples y = 36 + i / 25.
  for (int j : {0, 24, 25, 130, 199}) {
    const QRgb c = img.pixel(left + j, top + h - 1 - 3);
    EXPECT_EQ(qRed(c), 46 + j / 25) << j;
    EXPECT_EQ(qGreen(c), 36) << j;
  }
  EXPECT_EQ(qGreen(img.pixel(left + 3, top + 3)), 36 + 199 / 25);
  // Cross-hair: the column at w / 2 + 1 of the control is the picture XOR yellow.
  const QRgb under = img.pixel(left + w / 2 + 1, top + 10);  // same raster pixel
  const QRgb cross = img.pixel(5 + w / 2 + 1, top + 10);
  EXPECT_EQ(qRed(cross), qRed(under) ^ 255);
  EXPECT_EQ(qBlue(cross), qBlue(under));
}

TEST(ImageMagnifier, OutsideTheRasterIsWhite) {
  auto raster = imagewin_test::MakeCoordRaster(10, 10);
  QImage img(220, 230, QImage::Format_RGB32);
  QPainter p(&img);
  velumo::PaintMagnifier(p, velumo::kMagnifierDefaultBounds, raster.get(), {-100, -100}, 8, "");
  p.end();
  EXPECT_EQ(img.pixel(30, 50), qRgb(255, 255, 255));
}

}  // namespace
