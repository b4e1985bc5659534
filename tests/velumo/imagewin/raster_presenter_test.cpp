#include "velumo/imagewin/raster_presenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <cmath>

#include "tests/velumo/imagewin/grid_raster.h"

namespace {

using imagewin_test::MakeCoordRaster;
using velumo::TRasterPresenter;

QImage Paint(TRasterPresenter& p, double ox, double oy, double scale, QSize size = {200, 150}) {
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  p.Draw(painter, ox, oy, scale, out.rect());
  return out;
}

TEST(RasterPresenter, LevelForScale) {
  const std::pair<double, int> table[] = {{10, 0},   {1, 0},   {0.5, 0}, {0.49, 1},
                                          {0.25, 1}, {0.2, 2}, {0.05, 4}};
  for (auto [scale, level] : table)
    EXPECT_EQ(TRasterPresenter::LevelForScale(scale), level) << scale;
}

TEST(RasterPresenter, ScaleOneDrawsEachPixelAtItsPlace) {
  auto r = MakeCoordRaster(600, 300);
  TRasterPresenter p;
  p.SetRaster(r.get(), 1);
  const QImage img = Paint(p, -250, -100, 1.0);
  for (auto [x, y] : {std::pair{0, 0}, {5, 7}, {199, 149}, {6, 155 - 100}}) {
    const QRgb c = img.pixel(x, y);
    EXPECT_EQ(qRed(c), (x + 250) % 256) << x << "," << y;
    EXPECT_EQ(qGreen(c), (y + 100) % 256) << x << "," << y;
  }
  // Tiles meeting the 200 x 150 view starting at (250, 100): columns 0-1, row 0.
  EXPECT_EQ(p.TilesConverted(), 2u);
  Paint(p, -250, -100, 1.0);
  EXPECT_EQ(p.TilesConverted(), 2u);  // converted once
  p.SetRaster(r.get(), 2);
  Paint(p, -250, -100, 1.0);
  EXPECT_EQ(p.TilesConverted(), 4u);  // a new version converts again
}

TEST(RasterPresenter, ScaleTenDrawsExactTenPixelBlocks) {
  auto r = MakeCoordRaster(300, 300);
  TRasterPresenter p;
  p.SetRaster(r.get(), 1);
  // Raster pixel (x, y) covers device [3 + 10x, 13 + 10x).
  const QImage img = Paint(p, 3, 4, 10.0);
  EXPECT_EQ(img.pixel(2, 50), qRgb(255, 255, 255));  // left of the raster
  for (int dx = 3; dx < 200; ++dx) EXPECT_EQ(qRed(img.pixel(dx, 50)), (dx - 3) / 10) << dx;
  for (int dy = 4; dy < 150; ++dy) EXPECT_EQ(qGreen(img.pixel(50, dy)), (dy - 4) / 10) << dy;
}

TEST(RasterPresenter, ZoomedOutUsesMeanOfLevelPixels) {
  // Columns alternate black and white: every level shows mid grey.
  Imarex::IRfRasterImageImp* raw = new Imarex::IRfRasterImageImp();
  imagewin_test::RasterPtr r(raw);
  r->Create(1024, 512, 24);
  for (std::uint32_t y = 0; y < 512; ++y)
    for (std::uint32_t x = 0; x < 1024; x += 2) r->SetPixelColor(x, y, 0xFFFFFF);
  TRasterPresenter p;
  p.SetRaster(r.get(), 1);
  const QImage img = Paint(p, 0, 0, 0.125);
  const QRgb c = img.pixel(60, 30);
  EXPECT_NEAR(qRed(c), 128, 2);
  EXPECT_EQ(img.pixel(130, 30), qRgb(255, 255, 255));  // past the raster's 128 device pixels
  EXPECT_EQ(p.TilesConverted(), 0u);                   // levels are built from rows, not tiles
}

TEST(RasterPresenter, CacheBudgetDropsOldestTiles) {
  auto r = MakeCoordRaster(1024, 256);
  TRasterPresenter p;
  p.SetCacheBudget(2 * 256 * 256 * 4);
  p.SetRaster(r.get(), 1);
  Paint(p, 0, 0, 1.0, {1024, 256});
  EXPECT_EQ(p.TilesConverted(), 4u);
  EXPECT_EQ(p.CachedTileCount(), 2u);
  const QImage img = Paint(p, 0, 0, 1.0, {1024, 256});
  EXPECT_EQ(qRed(img.pixel(1000, 10)), 1000 % 256);
}

TEST(RasterPresenter, InvalidateReconvertsChangedTiles) {
  auto r = MakeCoordRaster(512, 256);
  TRasterPresenter p;
  p.SetRaster(r.get(), 1);
  Paint(p, 0, 0, 1.0, {512, 256});
  r->SetPixelColor(300, 10, 0x0000FF);
  p.Invalidate(QRect(300, 10, 1, 1));
  const QImage img = Paint(p, 0, 0, 1.0, {512, 256});
  EXPECT_EQ(img.pixel(300, 10), qRgb(255, 0, 0));
  EXPECT_EQ(p.TilesConverted(), 3u);
}

TEST(RasterPresenter, IndexedRastersUseThePalette) {
  imagewin_test::RasterPtr r(new Imarex::IRfRasterImageImp());
  const std::uint32_t palette[2] = {0x0000FF, 0x00FF00};  // red, green
  r->Create(16, 16, 1, palette);
  r->SetPixelColor(3, 0, 0x00FF00);
  TRasterPresenter p;
  p.SetRaster(r.get(), 1);
  const QImage img = Paint(p, 0, 0, 1.0, {16, 16});
  EXPECT_EQ(img.pixel(3, 0), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(4, 0), qRgb(255, 0, 0));
}

// A 24-bit raster of w x h pixels coloured by colour(x, y).
template <class Colour>
imagewin_test::RasterPtr MakeRaster(std::uint32_t w, std::uint32_t h, Colour colour) {
  imagewin_test::RasterPtr r(new Imarex::IRfRasterImageImp());
  r->Create(w, h, 24);
  Imarex::TRasterRows rows;
  r->GetRows(&rows);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const QRgb c = colour(x, y);
      auto* px = rows.Row(y).data() + 3 * x;
      px[0] = std::uint8_t(qRed(c)), px[1] = std::uint8_t(qGreen(c)), px[2] = std::uint8_t(qBlue(c));
    }
  return r;
}

// The raster pixel under the centre of device pixel d, or -1 off the raster.
int PixelUnder(double origin, double scale, int d, int size) {
  const int i = int(std::floor((d + 0.5 - origin) / scale));
  return i >= 0 && i < size ? i : -1;
}

TEST(RasterPresenter, TilesMeetWithoutSeamsAtFractionalZooms) {
  // A 1200 x 800 photograph at fit and the zooms around it: every device
  // pixel shows the raster pixel under its centre, across tile edges too.
  auto r = MakeCoordRaster(1200, 800);
  const struct {
    double scale, ox, oy;
  } table[] = {{0.712, 6, 6},        {0.525, 6, 6},    {0.5, 3.25, 2.75}, {0.6, -40.3, 6.6},
               {0.7125, 6.5, -0.5},  {0.9, -100.2, -80.7}, {1.0, -0.5, 0.5}, {1.37, -211.4, -5.9},
               {2.5, -601.3, -377.7}, {3.3, -790.05, -610.45}};
  for (const auto& c : table) {
    TRasterPresenter p;
    p.SetRaster(r.get(), 1);
    const QImage img = Paint(p, c.ox, c.oy, c.scale, {900, 620});
    int wrong = 0;
    for (int dy = 0; dy < img.height() && wrong < 5; ++dy) {
      const int ry = PixelUnder(c.oy, c.scale, dy, 800);
      for (int dx = 0; dx < img.width() && wrong < 5; ++dx) {
        const int rx = PixelUnder(c.ox, c.scale, dx, 1200);
        const QRgb want = rx < 0 || ry < 0 ? qRgb(255, 255, 255) : qRgb(rx % 256, ry % 256, 0);
        if (img.pixel(dx, dy) != want) {
          ++wrong;
          ADD_FAILURE() << "scale " << c.scale << " at (" << dx << ", " << dy << "): "
                        << std::hex << img.pixel(dx, dy) << " instead of " << want;
        }
      }
    }
  }
}

TEST(RasterPresenter, PartialRepaintsMatchTheWholeView) {
  // Dirty rectangles at odd places show what a full repaint shows, at the
  // full-size zooms and at the levels.
  auto r = MakeCoordRaster(1200, 800);
  for (double scale : {0.712, 0.525, 1.37, 0.37, 0.2}) {
    TRasterPresenter p;
    p.SetRaster(r.get(), 1);
    const QImage whole = Paint(p, 5.5, 7.25, scale, {900, 620});
    for (const QRect dirty : {QRect(0, 0, 181, 97), QRect(177, 181, 256, 3), QRect(364, 2, 1, 600),
                              QRect(511, 300, 389, 320)}) {
      QImage part(whole.size(), QImage::Format_RGB32);
      part.fill(Qt::white);
      QPainter painter(&part);
      p.Draw(painter, 5.5, 7.25, scale, dirty);
      painter.end();
      int differ = 0, fx = -1, fy = -1;
      for (int y = dirty.top(); y <= dirty.bottom(); ++y)
        for (int x = dirty.left(); x <= dirty.right(); ++x)
          if (part.pixel(x, y) != whole.pixel(x, y)) {
            if (differ++ == 0) fx = x, fy = y;
          }
      EXPECT_EQ(differ, 0) << scale << " dirty " << dirty.x() << "," << dirty.y() << " first at "
                           << fx << "," << fy << std::hex << " " << part.pixel(fx, fy) << " "
                           << whole.pixel(fx, fy);
    }
  }
}

TEST(RasterPresenter, LevelsCoverTheImageWithoutGaps) {
  // One colour everywhere: every level keeps it, so any
  // other device pixel inside the image is a gap.
  auto r = MakeRaster(1200, 800, [](std::uint32_t, std::uint32_t) { return qRgb(40, 90, 160); });
  for (double scale : {0.49, 0.4, 0.356, 0.3, 0.2625, 0.2, 0.178, 0.11, 0.07}) {
    TRasterPresenter p;
    p.SetRaster(r.get(), 1);
    const double ox = 4.3, oy = 9.6;
    const QImage img = Paint(p, ox, oy, scale, {700, 500});
    // Device pixels wholly inside the image's device rectangle.
    const int x0 = int(std::ceil(ox)), x1 = int(std::floor(ox + 1200 * scale));
    const int y0 = int(std::ceil(oy)), y1 = int(std::floor(oy + 800 * scale));
    int wrong = 0;
    for (int dy = y0; dy < y1 && wrong < 5; ++dy)
      for (int dx = x0; dx < x1 && wrong < 5; ++dx)
        if (img.pixel(dx, dy) != qRgb(40, 90, 160)) {
          ++wrong;
          ADD_FAILURE() << "scale " << scale << " at (" << dx << ", " << dy << "): " << std::hex
                        << img.pixel(dx, dy);
        }
  }
}

TEST(RasterPresenter, PictureOfFractionalZooms) {
  // A smooth picture with fine lines at the zooms of a fitted photograph,
  // for a person to look at: no white line may cross it.
  auto r = MakeRaster(1200, 800, [](std::uint32_t x, std::uint32_t y) {
    if (x % 50 == 0 || y % 50 == 0) return qRgb(30, 30, 30);
    return qRgb(int(60 + x * 120 / 1200), int(70 + y * 120 / 800), 110);
  });
  const double scales[] = {0.712, 0.525, 0.6, 0.9, 1.37, 0.356};
  const QSize panel(420, 300);
  QImage sheet(panel.width() * 3, panel.height() * 2, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < 6; ++i) {
    TRasterPresenter p;
    p.SetRaster(r.get(), 1);
    // Each panel centred on the tile corner (256, 256).
    const double ox = panel.width() / 2.0 - 256 * scales[i] + 0.37;
    const double oy = panel.height() / 2.0 - 256 * scales[i] + 0.61;
    const QImage img = Paint(p, ox, oy, scales[i], panel);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (PixelUnder(ox, scales[i], x, 1200) >= 0 && PixelUnder(oy, scales[i], y, 800) >= 0) {
          ASSERT_NE(img.pixel(x, y), qRgb(255, 255, 255)) << scales[i] << " at " << x << "," << y;
        }
    painter.drawImage((i % 3) * panel.width(), (i / 3) * panel.height(), img);
    painter.setPen(Qt::yellow);
    painter.drawText((i % 3) * panel.width() + 8, (i / 3) * panel.height() + 18,
                     QString::number(scales[i] * 100, 'f', 1) + " %");
  }
  painter.end();
  EXPECT_TRUE(sheet.save(QDir(VELUMO_IMAGEWIN_PICTURE_DIR).filePath("raster_presenter_zooms.png")));
}

}  // namespace
