// The rectified window's draw target: texts recorded into the display list
// with their height worked out from the font's unit, texts on the canvas or
// the stand-in line when too small, the box a text occupies, hatches
// handed to the display list and solid fills filled on a sheet's canvas.
#include "velumo/rctfdimg/rctfd_draw_target.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_data.h"
#include "dravio/render/draw_target.h"
#include "platform/pixara/roto_trans.h"
#include "platform/trattex/hatch_registry.h"
#include "tests/velumo/srcimg/drawing/fake_view.h"
#include "velumo/imagewin/view_geometry.h"

namespace velumo {
namespace {

using Kartex::T_POINT2D;
using testing::FakeView;
using TFont = Dravio::GfxDrawTargetText2PFontSettings;

constexpr int M = kImageContentMargin;

// Keeps the texts recorded, with the pen position they start from.
class TextList : public testing::RecordingList {
 public:
  struct Text {
    int x1, y1, x2, y2;
    std::u16string text;
    Vistra::DLFontDef font;
  };
  std::uint32_t Text2P(std::int32_t x, std::int32_t y, std::u16string_view text,
                       const Vistra::DLFontDef* font) override {
    texts.push_back({px, py, x, y, std::u16string(text), *font});
    return testing::RecordingList::Text2P(x, y, text, font);
  }
  std::vector<Text> texts;
};

class TextView : public FakeView {
 public:
  explicit TextView(double scale = 1.0) : FakeView(scale) {
    texts = Fondix::StdRef<TextList>::Adopt(new TextList);
  }
  Vistra::IDisplayList* ViewDisplayList() const override { return texts.get(); }
  Fondix::StdRef<TextList> texts;
};

TFont Font(unsigned unit, std::int32_t size, bool bit11 = false) {
  TFont f{};
  f.Size = Dravio::kText2PFontSettingsSize;
  const std::u16string face = u"Sans";
  std::copy(face.begin(), face.end(), f.Face);
  f.Size1 = size;
  f.SetUnit(unit);
  f.SetBit11(bit11);
  return f;
}

TEST(RctfdDrawTarget, TextHeightFollowsItsUnitZoomAndResolution) {
  struct Case {
    const char* what;
    TFont font;
    double zoom;
    std::uint32_t dpi;
    std::int16_t height;  // the list's height, minus the truncated pixels
  };
  const Case cases[] = {
      {"drawing units", Font(1, 12), 2.0, 0, -24},
      // 5 mm at 300 dots per inch: 59.06 pixels.
      {"tenths of a millimetre", Font(0, 50), 1.0, 300, -59},
      {"tenths of a drawing unit", Font(0, 50, true), 2.0, 254, -10},
      // 12 points at 150 dots per inch: 25 pixels.
      {"tenths of a point", Font(2, 120), 1.0, 150, -25},
      // No resolution counts as 10 dots per inch: 12 * 10 / 72 = 1.67.
      {"points without a resolution", Font(2, 120), 1.0, 0, -1},
      {"no unit", Font(3, 120), 1.0, 150, 0},
      // A hostile size is held at the end of the list's range.
      {"huge", Font(1, 2000000000), 1.0, 0, -32767},
  };
  for (const Case& c : cases) {
    TextView view(c.zoom);
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    target.SetResolutionY(c.dpi);
    const T_POINT2D a = view.AtDevice(10, 40), b = view.AtDevice(110, 40);
    ASSERT_EQ(target.Text2P(&a, &b, u"Ab", &c.font, 0), 0) << c.what;
    ASSERT_EQ(view.texts->texts.size(), 1u) << c.what;
    const TextList::Text& t = view.texts->texts[0];
    EXPECT_EQ(t.font.Height, c.height) << c.what;
    // The list starts the text at the first point and runs it to the second.
    EXPECT_EQ((std::array{t.x1, t.y1, t.x2, t.y2}), (std::array{M + 10, M + 40, M + 110, M + 40}))
        << c.what;
    EXPECT_EQ(t.text, u"Ab");
    EXPECT_EQ(std::u16string(t.font.Face), u"Sans");
    EXPECT_TRUE(view.texts->segments.empty()) << "the move to the start is not a line";
  }
}

TEST(RctfdDrawTarget, TextStyleBitsReachTheDisplayList) {
  TextView view;
  IRctfdImgDrawTargetImp target(&view);
  TFont f = Font(1, 20);
  f.SetBold(true);
  f.SetUnderline(true);
  f.SetAlign(2);
  f.SetGroup9(1);
  const T_POINT2D a{10, 10}, b{90, 10};
  ASSERT_EQ(target.Text2P(&a, &b, u"x", &f, 0), 0);
  ASSERT_EQ(view.texts->texts.size(), 1u);
  const std::uint16_t flags = view.texts->texts[0].font.Flags;
  EXPECT_EQ(flags, Vistra::kFontBold | Vistra::kFontUnderline | (2u << 5) | (1u << 7));
  EXPECT_EQ(Vistra::FontAlignment(flags), 2u);
}

TEST(RctfdDrawTarget, MissingOrEmptyTextRecordsNothing) {
  TextView view;
  IRctfdImgDrawTargetImp target(&view);
  const TFont f = Font(1, 20);
  const T_POINT2D a{10, 10}, b{90, 10};
  EXPECT_EQ(target.Text2P(&a, &b, u"", &f, 0), 0);
  EXPECT_EQ(target.Text2P(&a, &b, nullptr, &f, 0), 0);
  EXPECT_TRUE(view.texts->texts.empty());
  EXPECT_EQ(target.Text2P(&a, &b, u"x", nullptr, 0), 10);
  EXPECT_EQ(target.Text2P(nullptr, &b, u"x", &f, 0), 10);
}

// Without a display list the text goes onto the canvas; one too small to
// read leaves a line in its place unless the caller asks for none.
TEST(RctfdDrawTarget, CanvasTextOrItsStandInLine) {
  struct Case {
    const char* what;
    std::int32_t size;
    unsigned flags;
    bool ink;
  };
  const Case cases[] = {
      {"readable text", 30, 0, true},
      {"too small", 3, 0, true},
      {"too small, no stand-in", 3, 0x10000000u, false},
  };
  for (const Case& c : cases) {
    FakeView view(1.0, false);
    view.scrollX = view.scrollY = M;  // drawing (0, 0) at the canvas's corner
    view.OpenCanvas();
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    const Pixara::GfxColor red{0, 0x0000FF};
    ASSERT_EQ(target.SetColor(&red), 0);
    const TFont f = Font(1, c.size);
    const T_POINT2D a = view.AtDevice(20, 100), b = view.AtDevice(250, 100);
    ASSERT_EQ(target.Text2P(&a, &b, u"HHHH", &f, c.flags), 0) << c.what;
    view.canvas.reset();
    int redAbove = 0, elsewhere = 0;
    for (int y = 0; y < view.canvasImage.height(); ++y)
      for (int x = 0; x < view.canvasImage.width(); ++x) {
        const QColor px = view.canvasImage.pixelColor(x, y);
        if (px == QColor(Qt::white)) continue;
        // The text stands on its base line, from the first point on.
        const bool inBand = x >= 18 && y >= 100 - c.size - 2 && y <= 101;
        (inBand && px.red() > px.blue() ? redAbove : elsewhere) += 1;
      }
    EXPECT_EQ(redAbove > 0, c.ink) << c.what;
    EXPECT_EQ(elsewhere, 0) << c.what;
    if (c.size == 3 && c.ink) {
      EXPECT_EQ(view.canvasImage.pixelColor(200, 100), QColor(Qt::red)) << "the line runs on";
    }
  }
}

// The box runs along the text from its anchor: the first point, the middle
// or the second point; its bottom lies below the base line and its top above.
TEST(RctfdDrawTarget, TextBoxFollowsPlacementAndDirection) {
  for (bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "display list" : "canvas");
    FakeView view(2.0, withList);
    view.scrollX = 300;
    view.scrollY = 200;
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    TFont f = Font(1, 10);
    const T_POINT2D a{100, 300}, b{300, 300};
    T_POINT2D box[4]{};
    ASSERT_EQ(target.GetText2PBox(&a, &b, u"Width", &f, box), 0);
    const double w = box[1].x - box[0].x;
    EXPECT_GT(w, 0);
    EXPECT_NEAR(box[0].x, a.x, 1e-6);
    EXPECT_NEAR(box[3].x, a.x, 1e-6);
    EXPECT_LT(box[0].y, a.y) << "bottom below the base line (drawing y is up)";
    EXPECT_GT(box[3].y, a.y + 5) << "top above the characters";
    EXPECT_NEAR(box[2].x, box[1].x, 1e-6);
    // Right-aligned: the text ends at the second point.
    f.SetAlign(2);
    ASSERT_EQ(target.GetText2PBox(&a, &b, u"Width", &f, box), 0);
    EXPECT_NEAR(box[1].x, b.x, 1e-6);
    EXPECT_NEAR(box[1].x - box[0].x, w, 1e-6);
    // Centred between the points.
    f.SetAlign(1);
    ASSERT_EQ(target.GetText2PBox(&a, &b, u"Width", &f, box), 0);
    EXPECT_NEAR((box[0].x + box[1].x) / 2, (a.x + b.x) / 2, 1e-6);
    // Upwards: the box turns with the text.
    f.SetAlign(0);
    const T_POINT2D up{100, 500};
    ASSERT_EQ(target.GetText2PBox(&a, &up, u"Width", &f, box), 0);
    EXPECT_NEAR(box[0].y, a.y, 1e-6);
    EXPECT_NEAR(box[1].y - box[0].y, w, 1e-6);
    EXPECT_GT(box[0].x, a.x) << "bottom to the right of an upward base line";
    // No placement: no box.
    f.SetAlign(3);
    box[0] = {-1, -1};
    EXPECT_EQ(target.GetText2PBox(&a, &b, u"Width", &f, box), 2);
    EXPECT_EQ(box[0].x, -1);
  }
}

// A circle is a closed polygon whose sides stay within a fraction of a
// pixel of the curve: 9 sides at a device radius of 1 pixel or less, 99 at
// 100 pixels, and a bounded number however large it is.
TEST(RctfdDrawTarget, CirclePolygonSidesFollowTheDeviceRadius) {
  struct Case {
    double scale, radius;
    std::size_t sides;
  };
  for (const Case& c : {Case{1.0, 1.0, 9}, Case{1.0, 0.3, 9}, Case{2.0, 50.0, 99},
                        Case{1.0, 1e9, IRctfdImgDrawTargetImp::kMaxCircleSegments}}) {
    FakeView view(c.scale);
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    const T_POINT2D centre = view.AtDevice(200, 150);
    ASSERT_EQ(target.Circle(&centre, c.radius, 0), 0) << c.radius;
    const auto& seg = view.list->segments;
    ASSERT_EQ(seg.size(), c.sides) << c.radius;
    EXPECT_EQ(seg.back().x2, seg.front().x1) << "closed";
    EXPECT_EQ(seg.back().y2, seg.front().y1);
  }
  FakeView view;
  IRctfdImgDrawTargetImp target(&view);
  const T_POINT2D centre{10, 10};
  EXPECT_EQ(target.Circle(&centre, 0.0, 0), 2);
  EXPECT_TRUE(view.list->segments.empty());
}

// On a canvas a grip is a 7-pixel square, yellow in a blue outline, mixed
// into the picture by exclusive-or; a window draws its grips itself.
TEST(RctfdDrawTarget, GripSquareOnTheCanvasOnly) {
  FakeView view(1.0, false);
  view.scrollX = view.scrollY = M;
  view.OpenCanvas();
  IRctfdImgDrawTargetImp target(&view);
  target.SetOption(0, 1);
  const T_POINT2D p = view.AtDevice(50, 60);
  ASSERT_EQ(target.DrawHandle(&p), 0);
  view.canvas.reset();
  const QImage& img = view.canvasImage;
  // White mixed with yellow inside, with blue on the outline.
  EXPECT_EQ(img.pixelColor(50, 60), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(52, 62), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(47, 57), QColor(255, 255, 0));
  EXPECT_EQ(img.pixelColor(53, 63), QColor(255, 255, 0));
  EXPECT_EQ(img.pixelColor(46, 60), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(54, 60), QColor(Qt::white));

  TextView window;
  IRctfdImgDrawTargetImp inWindow(&window);
  EXPECT_EQ(inWindow.DrawHandle(&p), 0);
  EXPECT_TRUE(window.texts->segments.empty());
  EXPECT_EQ(inWindow.DrawHandle(nullptr), 10);
}

// A selected text on the canvas stands in a frame round its box.
TEST(RctfdDrawTarget, SelectedCanvasTextIsFramed) {
  auto inkOutside = [](bool selected) {
    FakeView view(1.0, false);
    view.scrollX = view.scrollY = M;
    view.OpenCanvas();
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    const TFont f = Font(1, 30);
    const T_POINT2D a = view.AtDevice(20, 100), b = view.AtDevice(250, 100);
    EXPECT_EQ(target.Text2P(&a, &b, u"HHHH", &f, selected ? 1 : 0), 0);
    view.canvas.reset();
    // The frame's left edge stands left of the first letter.
    int ink = 0;
    for (int y = 80; y < 100; ++y)
      for (int x = 15; x < 21; ++x) ink += view.canvasImage.pixelColor(x, y) != QColor(Qt::white);
    return ink;
  };
  EXPECT_EQ(inkOutside(false), 0);
  EXPECT_GT(inkOutside(true), 3);
}

// On a canvas a line is as wide as the line width says, whatever its sign;
// a selected one is 2 pixels wide and inverts the picture; no end crosses.
TEST(RctfdDrawTarget, CanvasLineWidthAndSelection) {
  struct Case {
    const char* what;
    int width;
    unsigned flags;
    int inked;  // pixels across the line
    QColor ink;
  };
  const Case cases[] = {
      {"width -1", -1, 0, 1, QColor(Qt::red)},
      {"width 3", 3, 0, 3, QColor(Qt::red)},
      {"selected", 5, 1, 2, QColor(Qt::black)},
  };
  for (const Case& c : cases) {
    FakeView view(1.0, false);
    view.scrollX = view.scrollY = M;
    view.OpenCanvas();
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    const Pixara::GfxColor red{0, 0x0000FF};
    target.SetColor(&red);
    target.SetLineWidth(c.width);
    int got = 0;
    ASSERT_EQ(target.GetLineWidth(&got), 0);
    EXPECT_EQ(got, c.width);
    const T_POINT2D a = view.AtDevice(50, 100), b = view.AtDevice(250, 100);
    ASSERT_EQ(target.Line(&a, &b, c.flags), 0) << c.what;
    view.canvas.reset();
    int across = 0;
    for (int y = 90; y < 110; ++y) {
      const QColor px = view.canvasImage.pixelColor(150, y);
      if (px == QColor(Qt::white)) continue;
      ++across;
      EXPECT_EQ(px, c.ink) << c.what;
    }
    EXPECT_EQ(across, c.inked) << c.what;
    // Beside the first end, across the line, nothing: no cross.
    for (int y : {94, 106}) EXPECT_EQ(view.canvasImage.pixelColor(50, y), QColor(Qt::white));
  }
}

// On paper, here at 144 dpi, a line is as many points wide as its width
// says, whatever its sign; 0 and the widths a window draws thinnest are a
// tenth of a millimetre, which a canvas of this resolution shows one pixel
// wide.
TEST(RctfdDrawTarget, PaperLineWidthsArePoints) {
  struct Case {
    int width;
    int inked;  // pixels across the line
  };
  const Case cases[] = {{-7, 14}, {-1, 2}, {5, 10}, {0, 1}, {40, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    FakeView view(1.0, false);
    view.scrollX = view.scrollY = M;
    view.OpenCanvas();
    IRctfdImgDrawTargetImp target(&view);
    target.SetPrinting(true);
    target.SetPaperResolution(144);
    target.SetOption(0, 1);
    const Pixara::GfxColor red{0, 0x0000FF};
    target.SetColor(&red);
    target.SetLineWidth(c.width);
    const T_POINT2D a = view.AtDevice(50, 100), b = view.AtDevice(250, 100);
    ASSERT_EQ(target.Line(&a, &b, 0), 0);
    view.canvas.reset();
    int across = 0;
    for (int y = 80; y < 120; ++y) across += view.canvasImage.pixelColor(150, y) != Qt::white;
    EXPECT_NEAR(across, c.inked, 1);
  }
}

TEST(RctfdDrawTarget, HatchesGoToTheDisplayListOnly) {
  FakeView canvasOnly(1.0, false);
  IRctfdImgDrawTargetImp none(&canvasOnly);
  EXPECT_EQ(none.BeginHatch(1, 0, 1.0, 0.0), 2);
  EXPECT_EQ(none.HatchVertex(0, 0, 0, 1, 1), 2);
  EXPECT_EQ(none.EndHatch(), 2);

  // A solid hatch through the pattern registry fills the boundary given in
  // drawing points, converted to the list's pixels.
  struct Deleter {
    void operator()(Trattex::IHatchRegistry* r) const { Fondix::StdClassFree(r); }
  };
  std::unique_ptr<Trattex::IHatchRegistry, Deleter> registry(Trattex::AllocHatchRegistry());
  std::uint32_t solid = 0;
  ASSERT_EQ(registry->FindPatternByName(u"SOLID", &solid), 0);
  class HatchView : public FakeView {
   public:
    explicit HatchView(Trattex::IHatchRegistry* r)
        : hatched(Fondix::StdRef<Vistra::IDisplayListImp>::Adopt(new Vistra::IDisplayListImp(r))) {}
    Vistra::IDisplayList* ViewDisplayList() const override { return hatched.get(); }
    Fondix::StdRef<Vistra::IDisplayListImp> hatched;
  } view(registry.get());
  IRctfdImgDrawTargetImp target(&view);
  target.SetOption(0, 1);
  int entity = 0;
  ASSERT_EQ(target.BeginVistraGroup(&entity, 0), 0);
  ASSERT_EQ(target.BeginHatch(solid, 0, 1.0, 0.0), 0);
  for (auto [x, y] : {std::pair{10, 20}, {110, 20}, {110, 70}, {10, 70}}) {
    const T_POINT2D p = view.AtDevice(x, y);
    ASSERT_EQ(target.HatchVertex(0, 0, 0, p.x, p.y), 0);
  }
  ASSERT_EQ(target.EndHatch(), 0);
  ASSERT_EQ(target.EndVistraGroup(&entity), 0);
  Vistra::DLRect box;
  const auto handle = view.hatched->FindGroup(reinterpret_cast<std::uintptr_t>(&entity));
  ASSERT_EQ(view.hatched->GetGroupBox(handle, &box), 0u);
  EXPECT_GE(box.Left, M + 10);
  EXPECT_LE(box.Right, M + 110);
  EXPECT_GE(box.Top, M + 20);
  EXPECT_LE(box.Bottom, M + 70);
  EXPECT_GT(box.Bottom - box.Top, 40) << "filled, not a single line";
  std::vector<Vistra::TVistraGroupRef> hits;
  view.hatched->GetGroupRefsByClipRectAndPt(nullptr, M + 60, M + 45, 4, hits);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].AppRef, reinterpret_cast<std::uintptr_t>(&entity));
}

// On a sheet's canvas a solid fill is filled whole in the colour, its
// inner circle left as a hole; any other pattern is refused, for the
// renderer to draw its strokes.
TEST(RctfdDrawTarget, CanvasFillsASolidHatchAndRefusesPatterns) {
  const auto registry =
      Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  auto lines = std::make_unique<Trattex::HatchPatternRecord>();
  lines->Name = u"HLINES";
  lines->Lines.push_back({0, 0, 0.5, 0, 4, {}});
  std::uint32_t solid = 0, patterned = 0;
  ASSERT_EQ(registry->RegisterPattern(nullptr, std::move(lines), &patterned), 0);
  ASSERT_EQ(registry->FindPatternByName(u"SOLID", &solid), 0);
  const auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  ASSERT_EQ(drawing->SetHatchRegistry(registry.get()), 0);
  FakeView sheet(1.0, false);
  sheet.scrollX = sheet.scrollY = M;
  sheet.drawing = drawing.get();
  sheet.OpenCanvas();
  IRctfdImgDrawTargetImp target(&sheet);
  target.SetPrinting(true);
  target.SetOption(0, 1);
  const Pixara::GfxColor red{0, 0x0000FF};
  target.SetColor(&red);

  EXPECT_EQ(target.BeginHatch(patterned, 0, 1.0, 0.0), 2);
  EXPECT_EQ(target.HatchVertex(0, 0, 0, 1.0, 1.0), 2);
  EXPECT_EQ(target.EndHatch(), 2);

  ASSERT_EQ(target.BeginHatch(solid, 0, 1.0, 0.0), 0);
  for (auto [x, y] : {std::pair{10, 20}, {210, 20}, {210, 120}, {10, 120}}) {
    const T_POINT2D p = sheet.AtDevice(x, y);
    ASSERT_EQ(target.HatchVertex(0, 0, 0, p.x, p.y), 0);
  }
  for (auto [x, y] : {std::pair{110, 70}, {130, 70}}) {
    const T_POINT2D p = sheet.AtDevice(x, y);
    ASSERT_EQ(target.HatchVertex(1, 1, 0, p.x, p.y), 0);
  }
  ASSERT_EQ(target.EndHatch(), 0);
  sheet.canvas.reset();
  const QImage& img = sheet.canvasImage;
  int inked = 0, all = 0;
  for (int y = 21; y < 119; ++y)
    for (int x = 11; x < 209; ++x) {
      if (std::hypot(x + 0.5 - 110, y + 0.5 - 70) < 22) continue;
      ++all;
      inked += img.pixelColor(x, y) == QColor(Qt::red);
    }
  EXPECT_EQ(inked, all) << "filled whole";
  EXPECT_EQ(img.pixelColor(110, 70), QColor(Qt::white)) << "the hole";
  EXPECT_EQ(img.pixelColor(5, 70), QColor(Qt::white)) << "outside";
  EXPECT_EQ(img.pixelColor(110, 125), QColor(Qt::white)) << "outside";
}

// Where an image's pixels are wider or narrower on paper than high, the
// drawing aspect stretches drawing x on its way to the device and back.
TEST(RctfdDrawTarget, DrawingAspectStretchesXOnly) {
  FakeView sheet(2.0, false);
  IRctfdImgDrawTargetImp target(&sheet);
  const T_POINT2D p{30, 40};
  T_POINT2D square{}, stretched{}, back{};
  ASSERT_EQ(target.CvtDrawing2Device(&p, &square), 0);
  target.SetDrawingAspect(1.25);
  ASSERT_EQ(target.CvtDrawing2Device(&p, &stretched), 0);
  EXPECT_DOUBLE_EQ(stretched.x - M, (square.x - M) * 1.25);
  EXPECT_DOUBLE_EQ(stretched.y, square.y);
  ASSERT_EQ(target.CvtDevice2Drawing(&stretched, &back), 0);
  EXPECT_NEAR(back.x, p.x, 1e-9);
  EXPECT_NEAR(back.y, p.y, 1e-9);
  // Nothing that is not a finite positive stretch is taken.
  for (const double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    target.SetDrawingAspect(bad);
    ASSERT_EQ(target.CvtDrawing2Device(&p, &stretched), 0);
    EXPECT_DOUBLE_EQ(stretched.x, square.x) << bad;
  }
}

}  // namespace
}  // namespace velumo

namespace velumo {
namespace {

// Far-off or huge device values are cut to the display list's range before
// they become integers; a value that is not a number records 0.
TEST(RctfdDrawTarget, DevicePixelsOfFarOffPointsStayInRange) {
  struct TCase {
    double in;
    std::int32_t out;
  } cases[] = {{12.9, 12},        {-12.9, -12},
               {1e300, 1 << 29},  {-1e300, -(1 << 29)},
               {std::nan(""), 0}, {double(std::numeric_limits<std::int64_t>::max()), 1 << 29}};
  for (const TCase& c : cases) EXPECT_EQ(DevicePixel(c.in), c.out) << c.in;

  TextView view;
  IRctfdImgDrawTargetImp target(&view);
  target.SetOption(0, 1);
  const TFont f = Font(1, 20);
  const T_POINT2D a{1e15, -1e15}, b{2e15, -1e15};
  ASSERT_EQ(target.Text2P(&a, &b, u"far", &f, 0), 0);
  ASSERT_EQ(view.texts->texts.size(), 1u);
  EXPECT_EQ(view.texts->texts[0].x2, 1 << 29);
  EXPECT_EQ(view.texts->texts[0].y2, 1 << 29);
}

// Keeps the pen widths and styles given to the display list.
class PenList : public testing::RecordingList {
 public:
  std::uint32_t PenWidth(std::int32_t width) override {
    widths.push_back(width);
    return testing::RecordingList::PenWidth(width);
  }
  std::uint32_t PenStyle(std::uint32_t style) override {
    styles.push_back(style);
    return testing::RecordingList::PenStyle(style);
  }
  std::vector<std::int32_t> widths;
  std::vector<std::uint32_t> styles;
};

class PenView : public FakeView {
 public:
  PenView() { pens = Fondix::StdRef<PenList>::Adopt(new PenList); }
  Vistra::IDisplayList* ViewDisplayList() const override { return pens.get(); }
  Fondix::StdRef<PenList> pens;
};

TEST(RctfdDrawTarget, LineWidthReachesTheDisplayListAsGiven) {
  struct Case {
    int width, listed, kept;
  };
  for (const Case& c : {Case{0, 0, -1}, Case{5, 5, 5}, Case{-3, -3, -3}}) {
    PenView view;
    IRctfdImgDrawTargetImp target(&view);
    int kept = 0;
    ASSERT_EQ(target.GetLineWidth(&kept), 0);
    EXPECT_EQ(kept, -1) << "before any width";
    ASSERT_EQ(target.SetLineWidth(c.width), 0);
    ASSERT_EQ(view.pens->widths.size(), 1u);
    EXPECT_EQ(view.pens->widths[0], c.listed) << c.width;
    ASSERT_EQ(target.GetLineWidth(&kept), 0);
    EXPECT_EQ(kept, c.kept) << c.width;
  }
}

Dravio::CADLineStyle Named(std::u16string_view name) {
  Dravio::CADLineStyle style{};
  style.Flags = Dravio::CAD_LNSTYLE_NAMED;
  Dravio::CADLineStyleSetName(style, name);
  return style;
}

Dravio::CADLineStyle Coded(std::uint32_t code) {
  Dravio::CADLineStyle style{};
  Dravio::CADLineStyleSetNumber(style, code);
  return style;
}

// A style comes back by name whether it was given by name or by code, and
// draws with the pen of that name, in the display list or on the canvas.
TEST(RctfdDrawTarget, LineStylesByNameOrCodeGiveTheirPens) {
  struct Case {
    const char* what;
    Dravio::CADLineStyle style;
    std::u16string name;
    int pen;
  };
  const Case cases[] = {
      {"code 0", Coded(0), u"CONTINUOUS", 0},
      {"code 1", Coded(1), u"DASHED", 1},
      {"code 2", Coded(2), u"DOTTED", 2},
      {"code 3", Coded(3), u"DASH-DOT", 3},
      {"code 4 is dashed too", Coded(4), u"DASHED", 1},
      {"code 9", Coded(9), u"CONTINUOUS", 0},
      {"code of by layer", Coded(0xFFFE), u"BYLAYER", 0},
      {"code of by block", Coded(0xFFFF), u"BYBLOCK", 0},
      {"dash-dot in lower case", Named(u"dash-dot"), u"dash-dot", 3},
      {"dash-dot-dot", Named(u"DASH-DOT-DOT"), u"DASH-DOT-DOT", 4},
      {"dotted", Named(u"Dotted"), u"Dotted", 2},
      {"by layer by name", Named(u"BYLAYER"), u"BYLAYER", 0},
      {"a definition file's style", Named(u"ISO02W100"), u"ISO02W100", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PenView window;
    IRctfdImgDrawTargetImp inWindow(&window);
    ASSERT_EQ(inWindow.SetLineStyle(&c.style), 0);
    ASSERT_EQ(window.pens->styles.size(), 1u);
    EXPECT_EQ(window.pens->styles[0], std::uint32_t(c.pen));
    Dravio::CADLineStyle back{};
    ASSERT_EQ(inWindow.GetLineStyle(&back), 0);
    EXPECT_TRUE(back.Flags & Dravio::CAD_LNSTYLE_NAMED);
    EXPECT_EQ(std::u16string(back.Name), c.name);

    FakeView sheet(1.0, false);
    IRctfdImgDrawTargetImp onSheet(&sheet);
    ASSERT_EQ(onSheet.SetLineStyle(&c.style), 0);
    EXPECT_EQ(onSheet.CanvasPenStyle(), c.pen);
  }
  EXPECT_EQ(std::u16string(IRctfdImgDrawTargetImp::LineStyleCodeToName(0x10000)), u"CONTINUOUS");
}

// Ink pixels of the canvas along a row or a column, and the runs they make.
struct Ink {
  int count = 0, runs = 0;
};
Ink InkAlong(const QImage& img, QPoint from, QPoint step, int n) {
  Ink ink;
  bool was = false;
  for (QPoint p = from; n-- > 0; p += step) {
    const bool on = img.pixelColor(p) != QColor(Qt::white);
    ink.count += on;
    ink.runs += on && !was;
    was = on;
  }
  return ink;
}
Ink RowInk(const QImage& img, int y, int x0, int x1) {
  return InkAlong(img, {x0, y}, {1, 0}, x1 - x0 + 1);
}
Ink ColumnInk(const QImage& img, int x, int y0, int y1) {
  return InkAlong(img, {x, y0}, {0, 1}, y1 - y0 + 1);
}

// On a sheet a dashed line, circle and arc of width 5 are drawn dashed and
// 5 pixels wide.
TEST(RctfdDrawTarget, CanvasPrimitivesTakeTheStyleAndTheWidth) {
  const Dravio::CADLineStyle dashed = Coded(1), solid = Coded(0);
  for (const bool isDashed : {false, true}) {
    SCOPED_TRACE(isDashed ? "dashed" : "solid");
    FakeView view(1.0, false);
    view.scrollX = view.scrollY = M;
    view.OpenCanvas();
    IRctfdImgDrawTargetImp target(&view);
    target.SetOption(0, 1);
    target.SetLineWidth(5);
    target.SetLineStyle(isDashed ? &dashed : &solid);
    const T_POINT2D a = view.AtDevice(20, 20), b = view.AtDevice(280, 20);
    ASSERT_EQ(target.Line(&a, &b, 0), 0);
    // A circle of device radius 40 about (80, 120).
    const T_POINT2D c = view.AtDevice(80, 120);
    ASSERT_EQ(target.Circle(&c, 40, 0), 0);
    // An arc over the top of a circle of radius 60 about (210, 190).
    Dravio::Arc3PDrawParams arc{};
    arc.Pt1 = view.AtDevice(150, 190);
    arc.Pt2 = view.AtDevice(270, 190);
    arc.Pt3 = view.AtDevice(210, 130);
    ASSERT_EQ(target.Arc3P(&arc), 0);
    view.canvas.reset();
    const QImage& img = view.canvasImage;
    // Across: the line, the circle's top and the arc's top, 5 pixels each.
    const Ink line = ColumnInk(img, 150, 10, 30);
    const Ink circle = ColumnInk(img, 80, 70, 90);
    const Ink top = ColumnInk(img, 210, 120, 140);
    if (!isDashed) {
      EXPECT_EQ(line.count, 5);
      EXPECT_EQ(circle.count, 5);
      EXPECT_EQ(top.count, 5);
    }
    // Along: one run when solid, many when dashed.
    const Ink along = RowInk(img, 20, 25, 275);
    EXPECT_EQ(along.runs > 3, isDashed) << along.runs;
    int across = 0;
    for (int x = 100; x < 200; ++x) across = std::max(across, ColumnInk(img, x, 10, 30).count);
    EXPECT_EQ(across, 5);
    int arcWidth = 0;
    for (int x = 200; x < 220; ++x)
      arcWidth = std::max(arcWidth, ColumnInk(img, x, 120, 140).count);
    EXPECT_EQ(arcWidth, 5);
    int circleWidth = 0;
    for (int x = 70; x < 90; ++x)
      circleWidth = std::max(circleWidth, ColumnInk(img, x, 70, 90).count);
    EXPECT_EQ(circleWidth, 5);
    // The circle is closed all round: ink at its four sides, none inside.
    EXPECT_GT(RowInk(img, 120, 30, 50).count + RowInk(img, 120, 110, 130).count, 0);
    EXPECT_EQ(RowInk(img, 120, 50, 110).count, 0);
  }
}

TEST(RctfdDrawTarget, CanvasCircleSidesFollowTheDeviceRadius) {
  struct Case {
    double radius;
    int sides;
  };
  for (const Case& c : {Case{0.3, 4}, Case{1.0, 4}, Case{100.0, 54}, Case{1e12, 1 << 16}})
    EXPECT_EQ(IRctfdImgDrawTargetImp::CanvasCircleSegments(c.radius), c.sides) << c.radius;
}

// Coordinate mode 2: every primitive answers 2 and nothing reaches the
// display list or the canvas.
TEST(RctfdDrawTarget, CoordinateModeTwoDrawsNothing) {
  const TFont f = Font(1, 20);
  const T_POINT2D a{10, 10}, b{50, 30}, c{30, 60};
  Dravio::Arc3PDrawParams arc{};
  arc.Pt1 = a, arc.Pt2 = b, arc.Pt3 = c;
  for (const bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "window" : "sheet");
    TextView window;
    FakeView sheet(1.0, false);
    sheet.OpenCanvas();
    ISrcImgView& view = withList ? static_cast<ISrcImgView&>(window) : sheet;
    IRctfdImgDrawTargetImp target(&view);
    ASSERT_EQ(target.SetOption(0, 2), 0);
    EXPECT_EQ(target.Point(&a, 0), 2);
    EXPECT_EQ(target.Line(&a, &b, 0), 2);
    EXPECT_EQ(target.Circle(&a, 5.0, 0), 2);
    EXPECT_EQ(target.Arc3P(&arc), 2);
    EXPECT_EQ(target.Text2P(&a, &b, u"T", &f, 0), 2);
    EXPECT_EQ(target.DrawHandle(&a), 2);
    EXPECT_EQ(target.BeginHatch(1, 0, 1.0, 0.0), 2);
    EXPECT_EQ(target.HatchVertex(0, 0, 0, 1.0, 1.0), 2);
    EXPECT_EQ(target.EndHatch(), 2);
    if (withList) {
      EXPECT_TRUE(window.texts->segments.empty());
      EXPECT_TRUE(window.texts->texts.empty());
      // No pen move either.
      EXPECT_EQ(window.texts->px, 0);
      EXPECT_EQ(window.texts->py, 0);
    } else {
      sheet.canvas.reset();
      for (int y = 0; y < sheet.canvasImage.height(); ++y)
        ASSERT_EQ(RowInk(sheet.canvasImage, y, 0, sheet.canvasImage.width() - 1).count, 0) << y;
    }
  }
}

// With a georeference space points go through it on their way to the
// drawing and the device; without one space and drawing are the same.
TEST(RctfdDrawTarget, SpaceConversionsGoThroughTheGeoreference) {
  class GeoView : public TextView {
   public:
    Pixara::IGfxRotoTrans* ViewRotoTrans() const override { return roto.get(); }
    Fondix::StdRef<Pixara::IGfxRotoTrans> roto;
  };
  GeoView view;
  IRctfdImgDrawTargetImp target(&view);
  const T_POINT2D space{1500.25, 2200.5};
  T_POINT2D out{};
  ASSERT_EQ(target.CvtSpace2Drawing(&space, &out), 0);
  EXPECT_EQ(out.x, space.x);
  EXPECT_EQ(out.y, space.y);

  view.roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  Pixara::GfxRotoTransStreamableCoeffs k = Pixara::IdentityRotoTransCoeffs();
  k.SpaceOrigin = {1500, 2200};
  k.DrawingOrigin = {0, 700};
  k.ScaleX = 0.01;
  k.ScaleY = 0.01;
  ASSERT_EQ(view.roto->SetCoeffs(&k), 0);
  // 0.25 m east and 0.5 m north of the origin: 25 pixels right, 50 up.
  ASSERT_EQ(target.CvtSpace2Drawing(&space, &out), 0);
  EXPECT_NEAR(out.x, 25.0, 1e-9);
  EXPECT_NEAR(out.y, 750.0, 1e-9);
  T_POINT2D back{};
  ASSERT_EQ(target.CvtDrawing2Space(&out, &back), 0);
  EXPECT_NEAR(back.x, space.x, 1e-9);
  EXPECT_NEAR(back.y, space.y, 1e-9);
  T_POINT2D viaSpace{}, viaDrawing{};
  ASSERT_EQ(target.CvtSpace2Device(&space, &viaSpace), 0);
  ASSERT_EQ(target.CvtDrawing2Device(&out, &viaDrawing), 0);
  EXPECT_NEAR(viaSpace.x, viaDrawing.x, 1e-9);
  EXPECT_NEAR(viaSpace.y, viaDrawing.y, 1e-9);
  T_POINT2D spaceAgain{};
  ASSERT_EQ(target.CvtDevice2Space(&viaDrawing, &spaceAgain), 0);
  EXPECT_NEAR(spaceAgain.x, space.x, 1e-6);
  EXPECT_NEAR(spaceAgain.y, space.y, 1e-6);
  // In coordinate mode 0 a line given in space lands where its drawing point is.
  target.SetOption(0, 0);
  const T_POINT2D space2{1501, 2200.5};
  ASSERT_EQ(target.Line(&space, &space2, 0), 0);
  ASSERT_EQ(view.texts->segments.size(), 1u);
  EXPECT_EQ(view.texts->segments[0].x1, int(viaDrawing.x));
  EXPECT_EQ(view.texts->segments[0].y1, int(viaDrawing.y));
}

}  // namespace
}  // namespace velumo
