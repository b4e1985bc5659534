// A display list replayed onto canvases of several pixel formats: each
// line keeps the colour and width of its own pen, also where the painter
// gathers lines to draw them together (canvases that are not 32-bit).
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "platform/vistra/display_list.h"
#include "velumo/imagewin/display_list_painter.h"

namespace {

constexpr int kWidth = 100, kHeight = 60;
// Pen colours as the list keeps them: 0x00BBGGRR.
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

struct ListRelease {
  void operator()(Fondix::IStdInterface* o) const { o->Release(); }
};

// One group: a horizontal line from x 10 to 90 on row y.
void RecordLine(Vistra::IDisplayListImp& list, std::uint32_t colour, std::int32_t width, int y) {
  Vistra::TVistraOpInfo info;
  list.BeginGroup(&info, 0);
  list.PenColor(colour);
  list.PenWidth(width);
  list.PenStyle(0);
  list.PenUp();
  list.MoveTo(10, y);
  list.PenDown();
  list.MoveTo(90, y);
  list.PenUp();
  list.EndGroup();
}

// The two lines replayed onto a white canvas of the format.
QImage Paint(QImage::Format format) {
  std::unique_ptr<Vistra::IDisplayListImp, ListRelease> list(new Vistra::IDisplayListImp(nullptr));
  RecordLine(*list, kRed, 1, 10);
  RecordLine(*list, kBlue, 3, 40);
  QImage canvas(kWidth, kHeight, format);
  canvas.fill(Qt::white);
  velumo::TDisplayReplay replay;
  replay.Clock = [] { return std::int64_t(0); };
  velumo::TDisplayListPainter painter(replay, canvas.bits(), kWidth, kHeight, canvas.bytesPerLine(),
                                      format, canvas.rect());
  Vistra::TVistraExecuteParms parms;
  parms.Render = &painter;
  EXPECT_EQ(list->Execute(&parms), 0u);
  return canvas.convertToFormat(QImage::Format_RGB32);
}

TEST(DisplayListPainterTest, EachLineKeepsItsOwnPenOnEveryCanvasFormat) {
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
  for (const QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_RGB16,
        QImage::Format_ARGB8565_Premultiplied}) {
    SCOPED_TRACE(int(format));
    const QImage painted = Paint(format);
    for (const int x : {20, 50, 80}) {
      SCOPED_TRACE(x);
      // The first line: red, one pixel wide.
      EXPECT_EQ(painted.pixel(x, 10), red);
      EXPECT_EQ(painted.pixel(x, 9), white);
      EXPECT_EQ(painted.pixel(x, 11), white);
      // The second: blue, three pixels wide about its row.
      for (const int y : {39, 40, 41}) EXPECT_EQ(painted.pixel(x, y), blue) << y;
      EXPECT_EQ(painted.pixel(x, 37), white);
      EXPECT_EQ(painted.pixel(x, 43), white);
    }
  }
}

}  // namespace
