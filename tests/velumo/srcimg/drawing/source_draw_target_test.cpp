// The source window's draw target: options, the three coordinate systems,
// crosses, lines and arcs recorded into the display list or drawn on the
// canvas, and the operations it refuses.
#include "velumo/imagewin/source_draw_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/velumo/srcimg/drawing/fake_view.h"

namespace velumo {
namespace {

using Kartex::T_POINT2D;
using testing::FakeView;
using testing::Segment;

// With the scroll left at 0, list coordinates are device pixels plus this margin.
constexpr int M = kImageContentMargin;

TEST(SourceDrawTarget, OptionZeroOnly) {
  FakeView view;
  ISrcImgDrawTargetImp target(&view);
  // Starting at 7 shows that the read really writes the default 0.
  int v = 7;
  EXPECT_EQ(target.GetOption(0, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(target.SetOption(0, 1), 0);
  EXPECT_EQ(target.SetOption(0, 3), 10);
  EXPECT_EQ(target.SetOption(0, -1), 10);
  EXPECT_EQ(target.SetOption(2, 1), 10);
  target.GetOption(0, &v);
  EXPECT_EQ(v, 1) << "a refused value keeps the old one";
  v = 7;
  // An unknown option still clears the output besides returning 10.
  EXPECT_EQ(target.GetOption(5, &v), 10);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(target.GetOption(0, nullptr), 10);
}

TEST(SourceDrawTarget, CoordinateSystems) {
  for (bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "display list" : "canvas");
    FakeView view(2.0, withList);
    // The two scrolls differ, so mixing up the axes would show.
    view.scrollX = 2000;
    view.scrollY = 2100;
    ISrcImgDrawTargetImp target(&view);
    const T_POINT2D p{120.5, 300.25};
    T_POINT2D d{}, back{}, space{};
    ASSERT_EQ(target.CvtDrawing2Device(&p, &d), 0);
    const QPointF client = view.Client(p.x, p.y);
    // Content pixels for the list, whose replay takes the scroll away.
    const double sx = withList ? view.scrollX : 0, sy = withList ? view.scrollY : 0;
    // A list stores positions before scrolling, so its result lies one whole scroll away from the
    // client pixel. Without a list the two are the same.
    EXPECT_DOUBLE_EQ(d.x, client.x() + sx);
    EXPECT_DOUBLE_EQ(d.y, client.y() + sy);
    // Device input is always client pixels.
    const T_POINT2D c{client.x(), client.y()};
    // The client point goes in here, not d: with a list d still contains the scroll and would not
    // lead back to p.
    ASSERT_EQ(target.CvtDevice2Drawing(&c, &back), 0);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    // Space and drawing coordinates coincide in this target, so both conversions must agree
    // exactly.
    ASSERT_EQ(target.CvtDevice2Space(&c, &space), 0);
    EXPECT_EQ(space.x, back.x);
    EXPECT_EQ(space.y, back.y);
    ASSERT_EQ(target.CvtSpace2Device(&p, &back), 0);
    EXPECT_EQ(back.x, d.x);
    EXPECT_EQ(target.CvtDevice2Drawing(nullptr, &back), 10);
    EXPECT_EQ(target.CvtSpace2Device(&p, nullptr), 10);
  }
}

TEST(SourceDrawTarget, PointCrossesGrowWithTheZoom) {
  struct Case {
    double scale;
    int r;
  };
  // The arms fit four pixels times the scale with a floor of 2: 4 * 0.3 = 1.2 becomes 2, and 4 *
  // 2.5 gives 10.
  for (const Case& c : {Case{1.0, 4}, Case{0.3, 2}, Case{2.5, 10}}) {
    FakeView view(c.scale);
    ISrcImgDrawTargetImp target(&view);
    // Taken from a device pixel, so the centre stays at (100, 50) whatever the scale.
    const T_POINT2D p = view.AtDevice(100, 50);
    // Only the address matters; it comes back as the group's reference.
    int entity = 0;
    ASSERT_EQ(target.BeginVistraGroup(&entity, 1), 0);
    ASSERT_EQ(target.Point(&p, 0), 0);
    ASSERT_EQ(target.EndVistraGroup(&entity), 0);
    const int x = M + 100, y = M + 50, r = c.r;
    // The far end lies one past the arm, so r = 4 runs from x - 4 to x + 5. The horizontal stroke
    // has to come first, because the vectors are compared in order.
    EXPECT_EQ(view.list->segments,
              (std::vector<Segment>{{x - r, y, x + r + 1, y}, {x, y - r, x, y + r + 1}}))
        << c.scale;
    ASSERT_EQ(view.list->groups.size(), 1u);
    EXPECT_EQ(view.list->groups[0].ref, reinterpret_cast<std::uintptr_t>(&entity));
    EXPECT_EQ(view.list->groups[0].flags, 1u) << "the selected flag";
  }
}

TEST(SourceDrawTarget, LineAndColourIntoTheList) {
  FakeView view;
  ISrcImgDrawTargetImp target(&view);
  const T_POINT2D a = view.AtDevice(10, 20), b = view.AtDevice(200, 150);
  const Pixara::GfxColor red{1, 0x0000FF};  // the value is used whatever the flags say
  ASSERT_EQ(target.SetColor(&red), 0);
  ASSERT_EQ(target.Line(&a, &b, 0), 0);
  EXPECT_EQ(view.list->colors, std::vector<std::uint32_t>{0x0000FF});
  // One segment and no end crosses: with a list the line is recorded alone, while the canvas test
  // below finds a cross pixel above the line's start.
  EXPECT_EQ(view.list->segments, (std::vector<Segment>{{M + 10, M + 20, M + 200, M + 150}}));
  // Filled with an index colour beforehand, so both the flag and the value must be overwritten.
  Pixara::GfxColor got{1, 5};
  ASSERT_EQ(target.GetColor(&got), 0);
  EXPECT_FALSE(got.IsIndex());
  EXPECT_EQ(got.Value, 0u) << "with a display list the colour reads black";
  EXPECT_EQ(target.Line(nullptr, &b, 0), 10);
}

TEST(SourceDrawTarget, ArcPolylineSegments) {
  struct Case {
    double scale;
    int segments;
  };
  // Radius 100 drawing units, a quarter turn: trunc(pi/2 / (6 pi / 100) + 5)
  // = 13 at scale 1; at 0.1 the floor of 7.
  for (const Case& c : {Case{1.0, 13}, Case{0.1, 7}}) {
    // At scale 0.1 the radius is 10 pixels, and 1.5708 / 1.885 + 5 = 5.83 is cut to 5, which the
    // floor raises to 7.
    FakeView view(c.scale);
    ISrcImgDrawTargetImp target(&view);
    // The exact segment counts below hold with option 0 set to 1.
    target.SetOption(0, 1);
    // The circle has centre (500, 400). Pt1 lies at 0 degrees, Pt2 at 90 and Pt3 at 45, so passing
    // through Pt3 selects the quarter turn and not the other three quarters.
    const double h = 100 * std::sqrt(0.5);
    Dravio::Arc3PDrawParams arc{};
    arc.Pt1 = {600, 400};
    arc.Pt2 = {500, 500};
    arc.Pt3 = {500 + h, 400 + h};
    ASSERT_EQ(target.Arc3P(&arc), 0);
    const auto& s = view.list->segments;
    ASSERT_EQ(int(s.size()), c.segments) << c.scale;
    T_POINT2D first{}, last{};
    target.CvtDrawing2Device(&arc.Pt1, &first);
    target.CvtDrawing2Device(&arc.Pt2, &last);
    // The list takes whole pixels, so the expected ends are truncated in the same way.
    EXPECT_EQ(s.front().x1, int(first.x));
    EXPECT_EQ(s.front().y1, int(first.y));
    EXPECT_EQ(s.back().x2, int(last.x));
    EXPECT_EQ(s.back().y2, int(last.y));
  }
  // Radius 1e9 at scale 10 would ask for about 3.3 billion segments, more than a 32-bit int can
  // hold, so the cap has to apply.
  EXPECT_EQ(ISrcImgDrawTargetImp::ArcSegments(2 * std::numbers::pi, 1e9, 10.0),
            ISrcImgDrawTargetImp::kMaxArcSegments);
}

TEST(SourceDrawTarget, ArcRefusals) {
  FakeView view;
  ISrcImgDrawTargetImp target(&view);
  Dravio::Arc3PDrawParams arc{};
  arc.Pt1 = {0, 0};
  arc.Pt2 = {100, 100};
  arc.Pt3 = {50, 50};
  // Points on one line define no circle. This returns 2, distinct from the 10 for a null argument,
  // and must happen before anything is recorded.
  EXPECT_EQ(target.Arc3P(&arc), 2) << "collinear";
  EXPECT_TRUE(view.list->segments.empty());
  EXPECT_EQ(target.Arc3P(nullptr), 10);
}

TEST(SourceDrawTarget, RefusedAndQuietOperations) {
  FakeView view;
  ISrcImgDrawTargetImp target(&view);
  const T_POINT2D p{1, 1};
  EXPECT_EQ(target.Circle(&p, 3.0, 0), 21);
  EXPECT_EQ(target.Triangle(&p, &p, &p, 0), 21);
  EXPECT_EQ(target.Text2P(&p, &p, u"x", nullptr, 0), 21);
  EXPECT_EQ(target.BeginHatch(0, 0, 1.0, 0.0), 21);
  EXPECT_EQ(target.HatchVertex(0, 0, 0, 0, 0), 21);
  EXPECT_EQ(target.EndHatch(), 21);
  EXPECT_EQ(target.GetText2PBox(&p, &p, u"x", nullptr, nullptr), 21);
  EXPECT_EQ(target.QueryCap(0), 21);
  // These two report success yet draw nothing, unlike the 21 of the operations above.
  EXPECT_EQ(target.DrawHandle(&p), 0);
  EXPECT_EQ(target.CheckPrinting(), 0);
  EXPECT_TRUE(view.list->segments.empty());
}

TEST(SourceDrawTarget, WithoutAListItDrawsOnTheCanvas) {
  FakeView view(1.0, false);
  view.OpenCanvas();
  ISrcImgDrawTargetImp target(&view);
  // Client pixels of the canvas: device + margin - scroll.
  view.scrollX = M;
  view.scrollY = M;
  // Red sits in the low byte, so this value appears as Qt::red in the image.
  const Pixara::GfxColor red{0, 0x0000FF};
  target.SetColor(&red);
  Pixara::GfxColor got{};
  target.GetColor(&got);
  EXPECT_EQ(got.Value, 0x0000FFu);
  const T_POINT2D a = view.AtDevice(20, 30), b = view.AtDevice(120, 30);
  ASSERT_EQ(target.Line(&a, &b, 0), 0);
  Dravio::Arc3PDrawParams arc{};
  // Centre (200, 100) and radius 50: the ends lie right and left, and the third point at the top
  // picks the upper half.
  arc.Pt1 = view.AtDevice(250, 100);
  arc.Pt2 = view.AtDevice(150, 100);
  arc.Pt3 = view.AtDevice(200, 50);
  target.SetOption(0, 1);
  ASSERT_EQ(target.Arc3P(&arc), 0);
  // Ends the painter, so that drawing is finished before pixels are read.
  view.canvas.reset();
  const QImage& img = view.canvasImage;
  EXPECT_EQ(img.pixelColor(70, 30), QColor(Qt::red)) << "the line";
  // Four pixels above the line's start, the arm length at scale 1.
  EXPECT_EQ(img.pixelColor(20, 26), QColor(Qt::red)) << "the end cross";
  EXPECT_EQ(img.pixelColor(70, 40), QColor(Qt::white));
  // The upper half circle through (200, 50), not the lower one.
  auto redNear = [&img](int x, int y) {
    // Two rows either way allow for rounding where the arc crosses the column.
    for (int dy = -2; dy <= 2; ++dy)
      if (img.pixelColor(x, y + dy) == QColor(Qt::red)) return true;
    return false;
  };
  EXPECT_TRUE(redNear(200, 50));
  EXPECT_FALSE(redNear(200, 150));
}

}  // namespace
}  // namespace velumo
