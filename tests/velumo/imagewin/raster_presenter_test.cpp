#include "velumo/imagewin/raster_presenter.h"

#include <gtest/gtest.h>

#include <QPainter>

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

}  // namespace
