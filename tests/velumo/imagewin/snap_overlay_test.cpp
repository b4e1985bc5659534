// Which snap result is shown, with which marker and mode name.
#include "velumo/imagewin/snap_overlay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using namespace velumo;

// Only the codes are set; the other fields keep their defaults. The list must not be longer than
// the Results array.
TSnapState State(std::initializer_list<std::uint32_t> codes) {
  TSnapState s;
  for (std::uint32_t code : codes) s.Results[s.Count++].Code = code;
  return s;
}

// 0xC00 and 0xC04 both count as ortho results. With 0xC04 before 0x300 the second is chosen; an
// ortho result in second place changes nothing. Alone it is still chosen, but the state then shows
// nothing.
TEST(SnapOverlay, AnOrthoResultFirstHandsTheChoiceToTheSecond) {
  const struct {
    TSnapState state;
    int chosen;  // -1: none
    bool shows;
  } cases[] = {
      {State({}), -1, false},           {State({0xC00}), 0, false},
      {State({0xC04, 0x300}), 1, true}, {State({0x300, 0xC00}), 0, true},
      {State({0x600}), 0, true},
  };
  for (const auto& c : cases) {
    // The result points into the state itself, so it is compared by address and is valid as long
    // as the state is.
    const TSnapMark* chosen = ChosenSnapResult(c.state);
    if (c.chosen < 0)
      EXPECT_EQ(chosen, nullptr);
    else
      EXPECT_EQ(chosen, &c.state.Results[std::size_t(c.chosen)]);
    EXPECT_EQ(SnapStateShows(c.state), c.shows) << c.state.Count;
  }
}

// The code 0x900 is divided further by OnExtension: 0 gives marker 8, 1 gives marker 9 and 2 gives
// none. Where no marker is expected, the message number in the table is not used.
TEST(SnapOverlay, MarkersAndModeNamesFollowTheCode) {
  const struct {
    std::uint32_t code, onExtension;
    int marker;  // -1: none
    std::uint32_t msg;
  } cases[] = {
      {0x300, 0, 0, 20002}, {0x600, 0, 1, 20005}, {0xB00, 0, 2, 20012},  {0x800, 0, 3, 20007},
      {0x700, 0, 4, 20006}, {0x400, 0, 5, 20003}, {0x100, 0, 6, 20000},  {0x500, 0, 7, 20004},
      {0x900, 0, 8, 20008}, {0x900, 1, 9, 20009}, {0xA00, 0, 11, 20011}, {0x200, 0, 12, 20001},
      {0x900, 2, -1, 0},    {0xC00, 0, -1, 0},    {0x1234, 0, -1, 0},
  };
  for (const auto& c : cases) {
    TSnapMark m;
    m.Code = c.code;
    m.OnExtension = c.onExtension;
    if (c.marker < 0) {
      EXPECT_FALSE(SnapMarkerIndex(m).has_value()) << std::hex << c.code;
      EXPECT_FALSE(SnapModeMsgId(m).has_value()) << std::hex << c.code;
    } else {
      EXPECT_EQ(SnapMarkerIndex(m), c.marker) << std::hex << c.code;
      EXPECT_EQ(SnapModeMsgId(m), c.msg) << std::hex << c.code;
    }
  }
}

TEST(SnapOverlay, LabelIsTheModeNameThenTheSpacePointAndZ) {
  EXPECT_EQ(ComposeSnapLabel("End", {1000, -7.25}, 2.5), "End\n\r1000.0000,-7.2500,2.5000");
  // An empty mode name yields an empty label, even though there are coordinates to print.
  EXPECT_EQ(ComposeSnapLabel("", {1, 2}, 3), QString());
}

// The box starts 4 pixels right of and 30 below the point, less its 2-pixel
// border room: a silver frame around black text on white.
TEST(SnapOverlay, LabelBoxHangsBelowRightOfThePoint) {
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::blue);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&img);
    PaintSnapLabel(p, QPointF(50, 20), ComposeSnapLabel("End", {1, 2}, 3));
  }
  // The frame's corner is at x = 50 + 4 - 2 = 52 and y = 20 + 30 - 2 = 48. The pixels just left of
  // it and above it must keep the blue background.
  EXPECT_EQ(img.pixel(52, 48), qRgb(192, 192, 192));
  EXPECT_EQ(img.pixel(51, 48), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(52, 47), qRgb(0, 0, 255));
  int black = 0;
  for (int y = 50; y < 80; ++y)
    for (int x = 54; x < 120; ++x) black += img.pixel(x, y) == qRgb(0, 0, 0);
  // Glyph shapes depend on the font, so it is enough that some black is found.
  EXPECT_GT(black, 0);
}

// An intersection on an arc's extension: dotted chords over the half circle
// the arc (the upper half about (100, 100), radius 50) leaves out.
TEST(SnapOverlay, ArcExtensionIsCompletedByChords) {
  TSnapState state;
  state.Count = 1;
  TSnapMark& m = state.Results[0];
  m.Code = kSnapCodeIntersection;
  m.OnExtension = 1;
  m.ExtKind = 1;
  m.Point = {5, 195};
  m.P1 = {150, 100};  // start
  m.P2 = {50, 100};   // end
  m.P3 = {100, 150};  // middle
  QImage img(200, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    // The mapping leaves coordinates as they are, so the arc's half, with y above 100, lies lower
    // in the image.
    PaintSnapMarker(p, state, [](const Kartex::T_POINT2D& q) { return QPointF(q.x, q.y); });
  }
  // The chords are dotted, so a single pixel may fall into a gap; a field 7 wide and 3 high is
  // searched instead.
  auto greyNear = [&](int x0, int y0) {
    int n = 0;
    for (int y = y0 - 1; y <= y0 + 1; ++y)
      for (int x = x0 - 3; x <= x0 + 3; ++x) n += img.pixel(x, y) == qRgb(128, 128, 128);
    return n;
  };
  // (100, 50) is the middle of the missing half and must be drawn; (100, 150) is the middle of the
  // arc itself and must stay free.
  EXPECT_GT(greyNear(100, 50), 0);
  EXPECT_EQ(greyNear(100, 150), 0);
}

}  // namespace
