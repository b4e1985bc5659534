// A display list replayed onto canvases of several pixel formats: each
// line keeps the colour and width of its own pen, also where the painter
// gathers lines to draw them together (canvases that are not 32-bit), and
// texts between lines keep the colour of their own group.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/vistra/display_list.h"
#include "velumo/imagewin/display_list_painter.h"

namespace {

constexpr int kWidth = 100, kHeight = 60;
// Pen colours as the list keeps them: 0x00BBGGRR.
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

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

// One group: a text from (10, y) along the row, selected or not.
void RecordText(Vistra::IDisplayListImp& list, std::uint32_t colour, int y, bool selected) {
  Vistra::TVistraOpInfo info;
  list.BeginGroup(&info, selected ? 1 : 0);
  list.PenColor(colour);
  list.PenUp();
  list.MoveTo(10, y);
  Vistra::DLFontDef font{};
  std::copy_n(u"Arial", 5, font.Face);
  font.Height = -16;
  list.Text2P(150, y, u"MMMM", &font);
  list.EndGroup();
}

// Pixels of the rows [top, bottom) near the colour, and those near none of
// the pens' colours nor white (other ink).
struct TInk {
  int own = 0, other = 0;
};
TInk InkOf(const QImage& image, int top, int bottom, QRgb own) {
  TInk ink;
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 60 && std::abs(qGreen(a) - qGreen(b)) < 60 &&
           std::abs(qBlue(a) - qBlue(b)) < 60;
  };
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (near(c, own))
        ++ink.own;
      else if (c != qRgb(255, 255, 255) &&
               (near(c, qRgb(255, 0, 0)) || near(c, qRgb(0, 255, 0)) || near(c, qRgb(0, 0, 255))))
        ++ink.other;
    }
  return ink;
}

TEST(DisplayListPainterTest, TextsBetweenLinesAndFramesKeepTheirGroupsColour) {
  constexpr int kTall = 200;
  std::unique_ptr<Vistra::IDisplayListImp, ListRelease> list(new Vistra::IDisplayListImp(nullptr));
  // Texts one after another, across a line, a colour change and the frame
  // of a selected text.
  RecordText(*list, kRed, 30, false);
  RecordText(*list, kRed, 60, false);
  RecordLine(*list, kBlue, 1, 75);
  RecordText(*list, kRed, 100, false);
  RecordText(*list, kGreen, 130, true);
  RecordText(*list, kGreen, 160, false);
  RecordText(*list, kRed, 190, false);
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
  const struct {
    int baseline;
    QRgb colour;
  } texts[] = {{30, red}, {60, red}, {100, red}, {130, green}, {160, green}, {190, red}};
  // Lines are written as pixels on 32-bit canvases, drawn by the painter on
  // the others.
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
    SCOPED_TRACE(int(format));
    QImage canvas(kWidth * 2, kTall, format);
    canvas.fill(Qt::white);
    velumo::TDisplayReplay replay;
    replay.Clock = [] { return std::int64_t(0); };
    velumo::TDisplayListPainter painter(replay, canvas.bits(), canvas.width(), kTall,
                                        canvas.bytesPerLine(), format, canvas.rect());
    Vistra::TVistraExecuteParms parms;
    parms.Render = &painter;
    ASSERT_EQ(list->Execute(&parms), 0u);
    const QImage painted = canvas.convertToFormat(QImage::Format_RGB32);
    for (const auto& t : texts) {
      SCOPED_TRACE(t.baseline);
      // The glyphs stand above the base line.
      const TInk ink = InkOf(painted, t.baseline - 14, t.baseline, t.colour);
      EXPECT_GT(ink.own, 20);
      EXPECT_EQ(ink.other, 0);
    }
    EXPECT_EQ(painted.pixel(50, 75), qRgb(0, 0, 255)) << "the line between them";
  }
}

}  // namespace
