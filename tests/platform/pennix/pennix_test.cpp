/*
 * Checks drawing into an in-memory bitmap and painting dots into a raster image through a data
 * source. Both refuse work with code 2 until they have something to draw on, a created bitmap or
 * an attached image. Results are read back pixel by pixel, with special care for edges and
 * clipping.
 */
#include <gtest/gtest.h>

#include "platform/imarex/raster_image_imp.h"
#include "platform/pennix/mem_bitmap.h"
#include "platform/pennix/raster_data_source.h"

namespace {

TEST(PennixMemBitmap, FillAndOutlineLeaveOutRightAndBottomEdges) {
  Pennix::TMemBitmap bmp;
  EXPECT_EQ(bmp.Fill(0), 2);
  EXPECT_EQ(bmp.Create(0, 10), 10);
  EXPECT_EQ(bmp.Create(Pennix::kMaxBitmapSide + 1, 10), 10);
  ASSERT_EQ(bmp.Create(40, 30), 0);
  ASSERT_EQ(bmp.Fill(0xFFFFFF), 0);
  // A grip square: corners (x - 4, y - 4) and (x + 5, y + 5) around (20, 15).
  ASSERT_EQ(bmp.RectOutline(16, 11, 25, 20, 0xFF0000), 0);
  // The bitmap takes colours with red in the lowest byte, so 0xFF0000 is blue, while QRgb keeps
  // blue lowest.
  const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
  const QImage& img = bmp.Image();
  int count = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) count += img.pixel(x, y) == blue;
  EXPECT_EQ(count, 4 * 9 - 4);  // outline of a 9 x 9 square
  EXPECT_EQ(img.pixel(16, 11), blue);
  // The right and bottom bounds 25 and 20 are left out, which makes (24, 19) the last corner.
  EXPECT_EQ(img.pixel(24, 19), blue);
  EXPECT_EQ(img.pixel(25, 19), white);
  EXPECT_EQ(img.pixel(20, 15), white);
  // Outlines past the borders are clipped.
  EXPECT_EQ(bmp.RectOutline(-5, -5, 100, 100, 0x0000FF), 0);
}

TEST(PennixMemBitmap, CanvasIsBegunOnDemandAndCopied) {
  Pennix::TMemBitmap bmp;
  EXPECT_EQ(bmp.AcquireCanvasDC(), nullptr);
  ASSERT_EQ(bmp.Create(10, 10), 0);
  bmp.Fill(0xFFFFFF);
  QPainter* p = bmp.AcquireCanvasDC();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(bmp.AcquireCanvasDC(), p);
  p->fillRect(QRect(2, 2, 1, 1), QColor(255, 0, 0));
  EXPECT_EQ(bmp.ReleaseCanvasDC(), 0);
  EXPECT_EQ(bmp.ReleaseCanvasDC(), 2);
  QImage target(20, 20, QImage::Format_RGB32);
  target.fill(Qt::black);
  {
    // The inner block ends this painter before the target's pixels are read.
    QPainter tp(&target);
    EXPECT_EQ(bmp.CopyTo(tp, QPoint(5, 6)), 0);
  }
  EXPECT_EQ(target.pixel(7, 8), qRgb(255, 0, 0));
  EXPECT_EQ(target.pixel(5, 6), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(4, 6), qRgb(0, 0, 0));
}

TEST(PennixRasterDataSource, DotsStayInsideAndReportTheChangedRect) {
  Imarex::IRfRasterImageImp* raw = new Imarex::IRfRasterImageImp();
  raw->Create(20, 10, 24);
  Pennix::TRasterDataSource src;
  EXPECT_EQ(src.SetPixel(0, 0, 0), 2);
  src.Attach(raw);
  EXPECT_EQ(src.SetPixel(20, 0, 0xFF), 1);
  EXPECT_EQ(src.SetPixel(-1, 0, 0xFF), 1);
  EXPECT_TRUE(src.TakeChangedRect().isEmpty());
  struct Case {
    int x, y, size;
    QRect changed;
  };
  // A dot starts at x - (size - 1) / 2. Size 4 at x 19 covers 18 to 21 and is clipped to 18 and
  // 19.
  const Case cases[] = {{0, 0, 5, QRect(0, 0, 3, 3)},
                        {19, 9, 5, QRect(17, 7, 3, 3)},
                        {19, 0, 4, QRect(18, 0, 2, 3)},
                        {0, 9, 2, QRect(0, 9, 2, 1)},
                        {10, 5, 3, QRect(9, 4, 3, 3)}};
  for (const Case& c : cases) {
    EXPECT_EQ(src.FillDot(c.x, c.y, c.size, 0x0000FF), 0);
    // Taking the rectangle also resets it, so the dots do not add up from row to row.
    EXPECT_EQ(src.TakeChangedRect(), c.changed) << c.x << "," << c.y;
  }
  std::uint8_t s[3];
  raw->GetPixelSample(9, 4, s);
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(s[1], 0);
  raw->GetPixelSample(8, 4, s);
  EXPECT_EQ(s[0], 0);
  // Detached before the release, so the source is not left pointing at a freed image.
  src.Attach(nullptr);
  raw->Release();
}

}  // namespace
