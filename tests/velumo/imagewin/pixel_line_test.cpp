// Thin lines written as pixels: one pixel a step along the longer axis, the
// last point left out, each pixel within half a pixel of the true line, and
// the same pixels whatever the clip.
#include "velumo/imagewin/pixel_line.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using velumo::DrawPixelLine;
using velumo::TPixelTarget;

constexpr int kSide = 64;
constexpr std::uint32_t kInk = 0xFF102030, kPaper = 0xFFFFFFFF;

// A kSide x kSide picture inside a frame of 8 pixels that must stay paper.
struct TFramedPicture {
  static constexpr int kFrame = 8, kStride = kSide + 2 * kFrame;
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kStride * kStride, kPaper);
  TPixelTarget Target(QRect clip = QRect(0, 0, kSide, kSide)) {
    return {pixels.data() + kFrame * kStride + kFrame, kStride, clip};
  }
  std::uint32_t At(int x, int y) const { return pixels[(y + kFrame) * kStride + x + kFrame]; }
  std::set<std::pair<int, int>> Inked() const {
    std::set<std::pair<int, int>> out;
    for (int y = -kFrame; y < kSide + kFrame; ++y)
      for (int x = -kFrame; x < kSide + kFrame; ++x)
        if (At(x, y) != kPaper) out.insert({x, y});
    return out;
  }
};

TEST(PixelLine, OnePixelAStepTheFarEndLeftOutOnTheLine) {
  struct Case {
    int x1, y1, x2, y2;
  };
  for (const Case& c : {Case{2, 5, 40, 5}, Case{40, 5, 2, 5}, Case{7, 3, 7, 50}, Case{7, 50, 7, 3},
                        Case{3, 3, 43, 43}, Case{43, 3, 3, 43}, Case{5, 10, 60, 27},
                        Case{60, 27, 5, 10}, Case{10, 60, 21, 2}, Case{30, 30, 31, 31}}) {
    TFramedPicture pic;
    DrawPixelLine(pic.Target(), c.x1, c.y1, c.x2, c.y2, kInk);
    const auto inked = pic.Inked();
    const int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    EXPECT_EQ(int(inked.size()), std::max(std::abs(dx), std::abs(dy))) << c.x1 << "," << c.y1;
    // The end with the smaller coordinate along the longer axis is drawn.
    const bool firstIsNear = xMajor ? c.x1 < c.x2 : c.y1 < c.y2;
    EXPECT_TRUE(inked.count(firstIsNear ? std::pair{c.x1, c.y1} : std::pair{c.x2, c.y2}));
    EXPECT_FALSE(inked.count(firstIsNear ? std::pair{c.x2, c.y2} : std::pair{c.x1, c.y1}));
    for (auto [x, y] : inked) {
      // The true line crosses the pixel's row (column) within the pixel.
      const double major = xMajor ? x : y, minor = xMajor ? y : x;
      const double m1 = xMajor ? c.x1 : c.y1, n1 = xMajor ? c.y1 : c.x1;
      const double slope = xMajor ? double(dy) / dx : double(dx) / dy;
      const double on = n1 + (major + (slope >= 0 ? 0.5 : 0.0) - m1) * slope;
      EXPECT_GE(on - minor, 0.0) << x << "," << y << " of " << c.x1 << "," << c.y1;
      EXPECT_LT(on - minor, 1.0) << x << "," << y << " of " << c.x1 << "," << c.y1;
    }
  }
}

TEST(PixelLine, TheClipLeavesThePixelsOfTheLineAsTheyAre) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> near(-30, kSide + 30);
  std::uniform_int_distribution<int> far(-(1 << 29), 1 << 29);
  for (int i = 0; i < 400; ++i) {
    const bool huge = i % 4 == 0;  // ends far outside, crossing the picture or not
    const int x1 = near(rng), y1 = near(rng);
    const int x2 = huge ? far(rng) : near(rng), y2 = huge ? far(rng) : near(rng);
    TFramedPicture whole;
    DrawPixelLine(whole.Target(), x1, y1, x2, y2, kInk);
    // Rows in bands, and a clip that cuts both ways.
    TFramedPicture bands, box;
    for (int top = 0; top < kSide; top += 13)
      DrawPixelLine(bands.Target(QRect(0, top, kSide, std::min(13, kSide - top))), x1, y1, x2, y2,
                    kInk);
    const QRect cut(9, 14, 31, 23);
    DrawPixelLine(box.Target(cut), x1, y1, x2, y2, kInk);
    EXPECT_EQ(bands.Inked(), whole.Inked()) << x1 << "," << y1 << " " << x2 << "," << y2;
    std::set<std::pair<int, int>> inCut;
    for (auto [x, y] : whole.Inked())
      if (cut.contains(x, y)) inCut.insert({x, y});
    EXPECT_EQ(box.Inked(), inCut) << x1 << "," << y1 << " " << x2 << "," << y2;
    for (auto [x, y] : whole.Inked()) ASSERT_TRUE(QRect(0, 0, kSide, kSide).contains(x, y));
  }
}

// The painter's thin lines, which the window drew before: the same pixels
// but for a rounding at a half, never more than one pixel off.
TEST(PixelLine, LinesAreThePaintersThinLinesWithinAPixel) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> at(0, kSide - 1);
  int differing = 0, total = 0;
  for (int i = 0; i < 300; ++i) {
    const int x1 = at(rng), y1 = at(rng), x2 = at(rng), y2 = at(rng);
    if (x1 == x2 && y1 == y2) continue;
    QImage qt(kSide, kSide, QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
      QPainter p(&qt);
      QPen pen(Qt::black);
      pen.setWidth(0);
      pen.setCapStyle(Qt::FlatCap);
      p.setPen(pen);
      p.drawLine(x1, y1, x2, y2);
    }
    TFramedPicture ours;
    DrawPixelLine(ours.Target(), x1, y1, x2, y2, kInk);
    std::set<std::pair<int, int>> theirs;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (qt.pixel(x, y) != qRgb(255, 255, 255)) theirs.insert({x, y});
    const auto mine = ours.Inked();
    auto near = [](const std::set<std::pair<int, int>>& set, std::pair<int, int> p) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (set.count({p.first + dx, p.second + dy})) return true;
      return false;
    };
    for (const auto& p : mine)
      EXPECT_TRUE(near(theirs, p)) << x1 << "," << y1 << " " << x2 << "," << y2;
    for (const auto& p : theirs)
      EXPECT_TRUE(near(mine, p)) << x1 << "," << y1 << " " << x2 << "," << y2;
    EXPECT_LE(std::abs(int(mine.size()) - int(theirs.size())), 1);
    for (const auto& p : mine) differing += !theirs.count(p);
    total += int(mine.size());
  }
  // All but a few pixels are the very same.
  EXPECT_LT(differing * 50, total) << differing << " of " << total;
}

// A grip's outline: the very pixels of the painter's thin drawRect; one
// that the clip or the picture's edge cuts is left to the painter.
TEST(PixelLine, FrameIsThePaintersThinRectangleWhenWhollyInside) {
  struct Case {
    QRect rect, clip;
    bool drawn;
  };
  const QRect all(0, 0, kSide, kSide);
  for (const Case& c :
       {Case{QRect(10, 12, 8, 8), all, true}, Case{QRect(0, 0, 8, 8), all, true},
        Case{QRect(55, 55, 8, 8), all, true}, Case{QRect(20, 20, 0, 5), all, true},
        Case{QRect(20, 20, 5, 0), all, true}, Case{QRect(30, 8, 8, 8), QRect(0, 8, kSide, 9), true},
        Case{QRect(-4, -4, 8, 8), all, false}, Case{QRect(56, 55, 8, 8), all, false},
        Case{QRect(30, 5, 8, 8), QRect(0, 8, kSide, 4), false},
        Case{QRect(30, 8, 8, 8), QRect(0, 8, kSide, 8), false},
        Case{QRect(5, 40, 30, 3), QRect(9, 0, 20, kSide), false}}) {
    QImage qt(kSide, kSide, QImage::Format_RGB32);
    qt.fill(Qt::white);
    {
      QPainter p(&qt);
      p.setClipRect(c.clip);
      QPen pen(QColor::fromRgb(kInk));
      pen.setWidth(0);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(c.rect);
    }
    TFramedPicture ours;
    EXPECT_EQ(velumo::DrawPixelFrame(ours.Target(c.clip & all), c.rect, kInk), c.drawn);
    std::set<std::pair<int, int>> theirs;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (qt.pixel(x, y) != qRgb(255, 255, 255)) theirs.insert({x, y});
    if (c.drawn)
      EXPECT_EQ(ours.Inked(), theirs) << c.rect.x() << "," << c.rect.y();
    else
      EXPECT_TRUE(ours.Inked().empty()) << c.rect.x() << "," << c.rect.y();
  }
}

TEST(PixelLine, NothingForAPointAnEmptyClipOrNoPixels) {
  TFramedPicture pic;
  DrawPixelLine(pic.Target(), 5, 5, 5, 5, kInk);
  DrawPixelLine(pic.Target(QRect()), 1, 1, 50, 20, kInk);
  DrawPixelLine(TPixelTarget{nullptr, 0, QRect(0, 0, 10, 10)}, 1, 1, 5, 5, kInk);
  EXPECT_TRUE(pic.Inked().empty());
}

}  // namespace

// A dashed line cut in two, the second part started as far into the
// pattern as the first one is long, gives the pixels of the whole line:
// the sides of a circle carry their dashes on.
TEST(PixelLine, TheOffsetCarriesTheDashesOnFromLineToLine) {
  velumo::TPixelDash dash;
  dash.Lengths[0] = 5;
  dash.Lengths[1] = 3;
  dash.Count = 2;
  struct TCase {
    const char* what;
    int width;
    int x1, y1, xm, ym, x2, y2;
    double firstLength;
  };
  const TCase cases[] = {
      {"thin, rightward", 1, 2, 10, 25, 10, 62, 10, 23},
      {"thin, leftward", 1, 62, 20, 40, 20, 2, 20, 22},
      {"thin, diagonal", 1, 2, 2, 20, 20, 50, 50, 18},
      {"wide", 3, 2, 30, 26, 30, 62, 30, 24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFramedPicture whole, parts;
    auto draw = [&](TFramedPicture& pic, int x1, int y1, int x2, int y2, double offset) {
      velumo::TPixelDash d = dash;
      d.Offset = offset;
      if (c.width > 1)
        velumo::DrawWidePixelLine(pic.Target(), x1, y1, x2, y2, c.width, kInk, d);
      else
        DrawPixelLine(pic.Target(), x1, y1, x2, y2, kInk, d);
    };
    draw(whole, c.x1, c.y1, c.x2, c.y2, 0);
    draw(parts, c.x1, c.y1, c.xm, c.ym, 0);
    draw(parts, c.xm, c.ym, c.x2, c.y2, c.firstLength);
    EXPECT_GT(whole.Inked().size(), 10u);
    EXPECT_EQ(whole.Inked(), parts.Inked()) << "the dashes run on across the joint";
  }
}
