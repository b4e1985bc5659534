/*
 * Checks a display list that records drawing calls and replays them into a pixel buffer of its
 * own. Lines go in as groups through Recorder(), Redraw replays them with the offset, transform
 * and abort setting of a DisplayRedrawParms, and the tests then read single pixels or count
 * colours in Buffer().Image(). Other tests skip the recording and drive Renderer() directly
 * between BeginDraw and EndDraw. Either way PrepareBuffer has to come first: without a buffer both
 * Redraw and BeginDraw answer 2.
 */
#include "velumo/imagewin/velumo_display_list.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "dravio/model/drawing_imp.h"
#include "platform/fondix/std_ref.h"

namespace {

using velumo::DisplayRedrawParms;
using velumo::IVelumoDisplayList;
using velumo::TFeedbackTransform;

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);

// The list is given up through Release() instead of delete; as a deleter this also runs when a
// failed ASSERT leaves a test early.
struct ListDeleter {
  void operator()(IVelumoDisplayList* d) const { d->Release(); }
};
using ListPtr = std::unique_ptr<IVelumoDisplayList, ListDeleter>;

// Coordinates read back by the tests must stay inside these 200 x 150 pixels, since QImage::pixel
// has no valid answer outside the image.
ListPtr MakeList(velumo::TVelumoDisplayListParms parms = {}) {
  ListPtr dl(new IVelumoDisplayList(nullptr, parms));
  EXPECT_EQ(dl->PrepareBuffer(200, 150), 0u);
  return dl;
}

// Records one line as a group of its own: the move with the pen up sets the start, the move with
// the pen down makes the line. ref may be the address of an entity, flags = 1 marks the group
// selected, and color has red in its lowest byte, so 0x0000FF is red.
void RecordLine(IVelumoDisplayList& list, std::uintptr_t ref, int x1, int y1, int x2, int y2,
                std::uint32_t flags = 0, std::uint32_t color = 0) {
  Vistra::IDisplayListImp& dl = list.Recorder();
  Vistra::TVistraOpInfo info;
  info.AppRef = ref;
  dl.BeginGroup(&info, flags);
  dl.PenColor(color);
  dl.PenUp();
  dl.MoveTo(x1, y1);
  dl.PenDown();
  dl.MoveTo(x2, y2);
  dl.EndGroup();
}

// Adds up the comparison itself, 1 for a match and 0 otherwise. The alpha byte is compared too;
// qRgb sets it to 255.
int CountColor(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
  return n;
}

TEST(VelumoDisplayList, NoBufferMeansNothingDrawn) {
  ListPtr dl(new IVelumoDisplayList(nullptr, {}));
  DisplayRedrawParms p;
  EXPECT_EQ(dl->Redraw(&p), 2u);
  // The argument is checked before the buffer: both are missing here, and the answer is 10, not 2.
  EXPECT_EQ(dl->Redraw(nullptr), 10u);
  EXPECT_EQ(dl->Renderer().BeginDraw(), 2u);
  // Starting from 9 shows that the call writes the 0 itself. Having no buffer is no error for this
  // query.
  std::uint32_t w = 9, h = 9;
  EXPECT_EQ(dl->GetBufferSize(&w, &h), 0u);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(dl->GetBufferSize(nullptr, nullptr), 10u);
  // A width of 1 << 20 = 1,048,576 pixels is refused with a code of its own, 30.
  EXPECT_EQ(dl->PrepareBuffer(1u << 20, 10), 30u);
}

TEST(VelumoDisplayList, BufferIsReusedWhenLargeEnoughAndClearedWhite) {
  ListPtr dl(new IVelumoDisplayList(nullptr, {}));
  ASSERT_EQ(dl->PrepareBuffer(1024, 768), 0u);
  // Dirties the pixels, so that white found later must come from the second PrepareBuffer and not
  // from the first.
  dl->Buffer().Fill(0);
  ASSERT_EQ(dl->PrepareBuffer(800, 600), 0u);
  std::uint32_t w = 0, h = 0;
  dl->GetBufferSize(&w, &h);
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
  // This point lies outside the 800 x 600 asked for but inside the 1024 x 768 kept, so the whole
  // buffer has to be cleared, not just the part in use.
  EXPECT_EQ(dl->Buffer().Image().pixel(1000, 700), kWhite);
  // One side is enough to need a larger buffer: 1280 exceeds 1024 while 768 still fits.
  ASSERT_EQ(dl->PrepareBuffer(1280, 768), 0u);
  dl->GetBufferSize(&w, nullptr);
  EXPECT_EQ(w, 1280u);
}

TEST(VelumoDisplayList, RecordedLineIsDrawnAtItsPixelsShiftedByTheOffset) {
  ListPtr dl = MakeList();
  // Recorded from x = 10 to 60 at y = 20; with the offset (3, 4) it should cover x = 13 to 62 at y
  // = 24.
  RecordLine(*dl, 0, 10, 20, 60, 20, 0, 0x0000FF);
  DisplayRedrawParms p;
  p.Offset = {3, 4};
  ASSERT_EQ(dl->Redraw(&p), 0u);
  const QImage& img = dl->Buffer().Image();
  // The end point is left out, as a line's last pixel is on the platform.
  for (int x = 13; x < 63; ++x) EXPECT_EQ(img.pixel(x, 24), kRed) << x;
  EXPECT_EQ(img.pixel(12, 24), kWhite);
  EXPECT_EQ(img.pixel(63, 24), kWhite);
  EXPECT_EQ(img.pixel(30, 23), kWhite);
  EXPECT_EQ(img.pixel(30, 25), kWhite);
}

TEST(VelumoDisplayList, SelectedGroupDrawsAlternatingDotsOnWhiteAndGrips) {
  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  Dravio::ICADEntity* raw = nullptr;
  ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 0, &raw, 0), 0);
  auto line = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
  const Dravio::T_POINT2D a{20, 50}, b{120, 50};
  line->SetPoint(0, &a);
  line->SetPoint(1, &b);
  unsigned handles = 0;
  ASSERT_EQ(line->GetNumHandles(&handles), 0);
  ASSERT_GE(handles, 2u);
  // Taken before recording, so the test measures only the reference the group adds, whatever the
  // entity's count is by now.
  const unsigned refsBefore = line->GetRefCount();
  ListPtr dl = MakeList();
  // The entity's address travels as the group's reference. The recorded line repeats the entity's
  // own points, so the grips, which follow the entity's handles, land on the drawn line.
  RecordLine(*dl, reinterpret_cast<std::uintptr_t>(line.get()), 20, 50, 120, 50, 1);
  EXPECT_EQ(line->GetRefCount(), refsBefore + 1);  // the group keeps its entity
  DisplayRedrawParms p;
  ASSERT_EQ(dl->Redraw(&p), 0u);
  const QImage& img = dl->Buffer().Image();
  // Dotted: every other pixel of the line in the pen colour, white between.
  // (Up to x = 60: the middle handle's grip covers 66-74.)
  for (int x = 30; x < 60; ++x)
    EXPECT_EQ(img.pixel(x, 50), img.pixel(30, 50) == kBlack ? ((x - 30) % 2 ? kWhite : kBlack)
                                                            : ((x - 30) % 2 ? kBlack : kWhite))
        << x;
  // A 9 x 9 blue outline around each end: corners (x - 4, y - 4) to (x + 4, y + 4).
  for (auto [gx, gy] : {std::pair{20, 50}, {120, 50}}) {
    EXPECT_EQ(img.pixel(gx - 4, gy - 4), kBlue);
    EXPECT_EQ(img.pixel(gx + 4, gy + 4), kBlue);
    EXPECT_EQ(img.pixel(gx + 4, gy - 4), kBlue);
    EXPECT_NE(img.pixel(gx + 5, gy - 4), kBlue);
    EXPECT_NE(img.pixel(gx - 5, gy - 4), kBlue);
  }
  // A 9 x 9 outline has 4 * 9 - 4 = 32 pixels. The product holds because the grips, around x = 20,
  // 70 and 120, don't overlap and nothing else is drawn in blue.
  EXPECT_EQ(CountColor(img, kBlue), int(handles) * 32);
  dl.reset();
  EXPECT_EQ(line->GetRefCount(), refsBefore);  // released with the list
}

TEST(VelumoDisplayList, PenWidthAndStyleRules) {
  ListPtr dl = MakeList();
  ASSERT_EQ(dl->Renderer().BeginDraw(), 0u);
  // Pairs of the width set and the width read back: the sign is dropped, 32 is the largest width
  // kept, and 33 or 40 falls to 0 instead of being cut to 32.
  const std::pair<int, int> widths[] = {{40, 0}, {-5, 5}, {32, 32}, {33, 0}, {0, 0}};
  for (auto [in, out] : widths) {
    dl->Renderer().SetPenWidth(in);
    std::int32_t w = -1;
    dl->Renderer().GetPenWidth(&w);
    EXPECT_EQ(w, out) << in;
  }
  Vistra::TVistraOpInfo info;
  // Inside a selected group the width of 7 is not taken over: it reads back as 0.
  dl->Renderer().BeginGroup(&info, 1);
  dl->Renderer().SetPenWidth(7);
  std::int32_t w = -1;
  dl->Renderer().GetPenWidth(&w);
  EXPECT_EQ(w, 0);
  dl->Renderer().EndGroup(&info, 1);
  // An unusual style is remembered as given, while the canvas pen itself stays solid.
  dl->Renderer().SetPenStyle(7);
  std::uint32_t s = 0;
  dl->Renderer().GetPenStyle(&s);
  EXPECT_EQ(s, 7u);
  EXPECT_EQ(dl->GetCanvas()->pen().style(), Qt::SolidLine);
  std::int32_t x = 0;
  dl->Renderer().MoveTo(5, 6);
  // Either pointer may be null when only one coordinate is wanted.
  EXPECT_EQ(dl->Renderer().GetPos(&x, nullptr), 0u);
  EXPECT_EQ(x, 5);
  std::int32_t y = 0;
  dl->Renderer().GetPos(nullptr, &y);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(dl->Renderer().EndDraw(), 0u);
}

// Angles are in tenths of a degree, counter-clockwise as seen on the screen. As y grows downwards,
// going from y = 100 to y = 50 points up and gives 900; the way back gives 2700, not -900.
TEST(VelumoDisplayList, TextEscapementTable) {
  struct Case {
    int x1, y1, x2, y2, escapement;
  };
  const Case cases[] = {{100, 100, 100, 50, 900},
                        {100, 50, 100, 100, 2700},
                        {0, 0, 10, 0, 0},
                        {10, 0, 0, 0, 1800},
                        // No direction: along the base of the screen.
                        {40, 30, 40, 30, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(IVelumoDisplayList::TextEscapement(c.x1, c.y1, c.x2, c.y2), c.escapement)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(VelumoDisplayList, TextsDrawUnlessTooSmallOrAlignedNowhere) {
  ListPtr dl = MakeList();
  ASSERT_EQ(dl->Renderer().BeginDraw(), 0u);
  dl->Renderer().SetPenColor(0);
  Vistra::DLFontDef font{};
  // Copies no terminator: the name ends at the zeros that font{} left in Face.
  std::copy_n(u"Sans", 4, font.Face);
  font.Height = -20;
  font.Flags = 3 << 5;  // alignment 3: nothing
  // The two texts that must leave no mark come first, because all three share one buffer and the
  // last one turns pixels black.
  EXPECT_EQ(dl->Renderer().Text2P(10, 60, 150, 60, u"MMMM", &font), 0u);
  EXPECT_EQ(CountColor(dl->Buffer().Image(), kBlack), 0);
  font.Flags = 0;
  font.Height = 3;
  dl->Renderer().Text2P(10, 60, 150, 60, u"MMMM", &font);
  EXPECT_EQ(CountColor(dl->Buffer().Image(), kBlack), 0);
  font.Height = -20;
  dl->Renderer().Text2P(10, 60, 150, 60, u"MMMM", &font);
  dl->Renderer().EndDraw();
  const QImage& img = dl->Buffer().Image();
  // The bounds are loose because the glyphs' shapes depend on the fonts installed.
  EXPECT_GT(CountColor(img, kBlack), 20);
  // Left-aligned at the first point, above the baseline.
  int minX = 1000, maxY = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == kBlack) minX = std::min(minX, x), maxY = std::max(maxY, y);
  EXPECT_NEAR(minX, 10, 3);
  EXPECT_LE(maxY, 61);
}

TEST(VelumoDisplayList, TransformPointModes) {
  ListPtr dl = MakeList();
  DisplayRedrawParms p;
  auto run = [&](int x, int y) {
    // The transform reaches TransformPoint through Redraw, so each changed p needs a replay first,
    // even of an empty list.
    dl->Redraw(&p);
    std::int32_t ox = 0, oy = 0;
    dl->Renderer().TransformPoint(x, y, &ox, &oy);
    return std::pair{ox, oy};
  };
  EXPECT_EQ(run(7, 8), (std::pair{7, 8}));
  p.TransformMode = TFeedbackTransform::Mirror;
  // Mirrors across the line through P0 and P1. This diagonal swaps x and y, so (5, 0) becomes (0,
  // 5), and (3, 3) on the line stays.
  p.P0 = {0, 0}, p.P1 = {10, 10};
  EXPECT_EQ(run(5, 0), (std::pair{0, 5}));
  EXPECT_EQ(run(3, 3), (std::pair{3, 3}));
  p.P1 = p.P0;  // no line: unchanged
  EXPECT_EQ(run(5, 0), (std::pair{5, 0}));
  p.TransformMode = TFeedbackTransform::Rotate;
  // P0 is the centre and P1 holds the cosine and sine, here a quarter turn: (51, 60) is (1, 0)
  // from the centre, which turns to (0, 1) and gives (50, 61).
  p.P0 = {50, 60}, p.P1 = {0, 1};
  EXPECT_EQ(run(51, 60), (std::pair{50, 61}));
  p.TransformMode = TFeedbackTransform::Scale;
  // P1.x is the factor about P0, still (50, 60): 50 + 4 * 2.5 = 60.
  p.P1 = {2.5, 0};
  EXPECT_EQ(run(54, 60), (std::pair{60, 60}));
  p.TransformMode = TFeedbackTransform::Stretch;
  // Points in the box from P0 to P1 move by P3 - P2 = (5, -2); x = 11 is just outside and stays.
  p.P0 = {0, 0}, p.P1 = {10, 10}, p.P2 = {0, 0}, p.P3 = {5, -2};
  EXPECT_EQ(run(10, 10), (std::pair{15, 8}));  // on the edge: moves
  EXPECT_EQ(run(11, 10), (std::pair{11, 10}));
}

TEST(VelumoDisplayList, FeedbackReplayStopsAfterItsBudget) {
  ListPtr dl = MakeList();
  // The remainder keeps the 600 lines within the buffer's 150 rows.
  for (std::uintptr_t g = 0; g < 600; ++g) RecordLine(*dl, 0, 0, int(g % 100), 10, int(g % 100));
  std::int64_t now = 1000;
  // Time passes by polls and by the test's own additions, so the result doesn't depend on the
  // machine's speed.
  dl->SetClock([&now] { return now += 1; });  // each poll 1 ms later
  DisplayRedrawParms p;
  p.AbortEnabled = 1;
  dl->Redraw(&p);
  EXPECT_EQ(dl->Renderer().CheckAbort(), 0u);  // only a few polls ran
  // Adds the whole budget to what the replay's polls have used, so the next check must be past it.
  now += velumo::kAbortBudgetMs;
  EXPECT_EQ(dl->Renderer().CheckAbort(), 1u);
  p.AbortEnabled = 0;
  dl->Redraw(&p);
  now += 1000;
  EXPECT_EQ(dl->Renderer().CheckAbort(), 0u);  // the base image never stops
}

}  // namespace
