#include "platform/trattex/hatch_figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"
#include "support/temp_folder.h"

namespace Trattex {
namespace {

namespace fs = std::filesystem;
using Fondix::StdRef;

struct Stroke {
  double x1, y1, x2, y2;
  bool dot;
  double Length() const { return std::hypot(x2 - x1, y2 - y1); }
};

// A boundary as the vertex procedure hands it out, and the strokes drawn.
struct Figure {
  std::vector<HatchFigurePt> pts;
  std::vector<Stroke> strokes;
  int failAt = -1;  // the drawing procedure fails on this stroke

  void Rect(std::uint32_t path, double x0, double y0, double x1, double y1) {
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
      pts.push_back({path, 0, 0, x, y});
  }
  void Circle(std::uint32_t path, double cx, double cy, double r) {
    pts.push_back({path, 1, 0, cx, cy});
    pts.push_back({path, 1, 0, cx + r, cy});
  }
  // A 10 x 10 square with a round hole of radius 2 in its middle.
  void SquareWithHole() {
    Rect(0, 0, 0, 10, 10);
    Circle(1, 5, 5, 2);
  }
  HatchFigureParms Request(std::uint32_t pattern, double scale = 1, double angle = 0) {
    HatchFigureParms p;
    p.Pattern = pattern;
    p.VertexCount = std::uint32_t(pts.size());
    p.PathCount = pts.empty() ? 0 : pts.back().PathIndex + 1;
    p.GetPt = [](unsigned i, HatchFigurePt* out, void* user) {
      *out = static_cast<Figure*>(user)->pts[i];
      return 0;
    };
    p.GetPtUser = this;
    p.Draw = [](const HatchFigDrawProcParms* d) {
      auto* self = reinterpret_cast<Figure*>(d->User);
      if (d->Kind != kHatchFigStroke) return 0;
      if (int(self->strokes.size()) == self->failAt) return 7;
      self->strokes.push_back({d->X1, d->Y1, d->X2, d->Y2, (d->Flags & kHatchFigFlagPoint) != 0});
      return 0;
    };
    p.DrawUser = this;
    p.Scale = scale;
    p.Angle = angle;
    p.DeviceScaleX = p.DeviceScaleY = 0.01;
    return p;
  }
};

std::unique_ptr<HatchPatternRecord> Pattern(const char16_t* name, std::vector<HatchPatternLine> l) {
  auto r = std::make_unique<HatchPatternRecord>();
  r->Name = name;
  r->Lines = std::move(l);
  return r;
}

class HatchFigureTest : public ::testing::Test {
 protected:
  std::uint32_t Register(std::unique_ptr<HatchPatternRecord> r) {
    std::uint32_t id = 0;
    EXPECT_EQ(reg_->RegisterPattern(nullptr, std::move(r), &id), 0);
    return id;
  }
  StdRef<IHatchRegistry> reg_ = StdRef<IHatchRegistry>::Adopt(AllocHatchRegistry());
  // Horizontal lines one unit apart, on the half units.
  std::uint32_t lines_ = Register(Pattern(u"H", {{0, 0, 0.5, 0, 1, {}}}));
};

TEST_F(HatchFigureTest, StrokesStayInsideTheRectangleAndOutOfTheHole) {
  Figure f;
  f.SquareWithHole();
  HatchFigureParms p = f.Request(lines_);
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  // Ten lines; the four crossing the hole (y 3.5 .. 6.5) are cut in two.
  ASSERT_EQ(f.strokes.size(), 14u);
  for (const Stroke& s : f.strokes) {
    EXPECT_DOUBLE_EQ(s.y1, s.y2);
    for (double x : {s.x1, s.x2, (s.x1 + s.x2) / 2}) {
      EXPECT_GE(x, -1e-9);
      EXPECT_LE(x, 10 + 1e-9);
    }
    // The midpoint of a stroke is never inside the hole.
    EXPECT_GE(std::hypot((s.x1 + s.x2) / 2 - 5, s.y1 - 5), 2 - 1e-9);
  }
  // The line through y = 5.5 leaves the circle where it crosses it.
  const double h = std::sqrt(4 - 0.25);
  bool found = false;
  for (const Stroke& s : f.strokes)
    if (s.y1 == 5.5 && std::abs(s.x2 - (5 - h)) < 1e-9) found = true;
  EXPECT_TRUE(found);
}

// A drawing procedure that draws another figure for each stroke leaves the
// strokes of the figure it is drawing as they are without it.
TEST_F(HatchFigureTest, AFigureDrawnInsideTheDrawingProcedureChangesNothing) {
  Figure plain;
  plain.SquareWithHole();
  HatchFigureParms p = plain.Request(lines_);
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);

  struct Nesting {
    Figure outer, inner;
    IHatchRegistry* reg;
    std::uint32_t pattern;
  } n{{}, {}, reg_.get(), lines_};
  n.outer.SquareWithHole();
  n.inner.Rect(0, -3, -4, 30, 2);
  HatchFigureParms q = n.outer.Request(lines_);
  q.DrawUser = &n;
  q.Draw = [](const HatchFigDrawProcParms* d) {
    auto* self = reinterpret_cast<Nesting*>(d->User);
    self->outer.strokes.push_back(
        {d->X1, d->Y1, d->X2, d->Y2, (d->Flags & kHatchFigFlagPoint) != 0});
    self->inner.strokes.clear();
    HatchFigureParms r = self->inner.Request(self->pattern);
    return self->reg->DrawHatchFigure(&r);
  };
  ASSERT_EQ(reg_->DrawHatchFigure(&q), 0);
  EXPECT_EQ(n.inner.strokes.size(), 6u);
  ASSERT_EQ(n.outer.strokes.size(), plain.strokes.size());
  for (std::size_t i = 0; i < plain.strokes.size(); ++i) {
    const Stroke &a = n.outer.strokes[i], &b = plain.strokes[i];
    EXPECT_EQ(std::tie(a.x1, a.y1, a.x2, a.y2, a.dot), std::tie(b.x1, b.y1, b.x2, b.y2, b.dot))
        << "stroke " << i;
  }
}

TEST_F(HatchFigureTest, HitInsideTheAreaNotInTheHole) {
  Figure f;
  f.Rect(0, 0, 0, 10, 10);
  f.Circle(1, 5, 5, 2);
  HatchFigureParms p = f.Request(lines_);
  p.Draw = nullptr;
  const struct {
    double x, y;
    int answer;
  } cases[] = {
      {1, 1, 0},      // inside
      {5, 5, 1},      // in the hole
      {5, 7.5, 0},    // between hole and edge
      {20, 20, 1},    // outside
      {10.05, 5, 0},  // outside, within tolerance of the edge
      {5, 6.95, 0},   // in the hole, within tolerance of its rim
      {10.5, 5, 1},   // outside, beyond tolerance
  };
  for (const auto& c : cases)
    EXPECT_EQ(reg_->HitTestHatchFigure(&p, 0.1, c.x, c.y), c.answer) << c.x << "," << c.y;
}

TEST_F(HatchFigureTest, NestedPolygonsAlternateInsideAndOut) {
  // A square hole in a square, with an island in the hole.
  Figure f;
  f.Rect(0, 0, 0, 12, 12);
  f.Rect(1, 3, 3, 9, 9);
  f.Rect(2, 5, 5, 7, 7);
  HatchFigureParms p = f.Request(lines_);
  p.FillMode = 6;
  for (auto [x, y, answer] : {std::tuple{1.0, 1.0, 0}, {4.0, 4.0, 1}, {6.0, 6.0, 0}})
    EXPECT_EQ(reg_->HitTestHatchFigure(&p, 0.1, x, y), answer) << x << "," << y;
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  // The line through y 5.5 crosses the outer ring, the island and the ring again.
  std::vector<Stroke> row;
  for (const Stroke& s : f.strokes)
    if (s.y1 == 5.5) row.push_back(s);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_NEAR(row[1].x1, 5, 1e-9);
  EXPECT_NEAR(row[1].x2, 7, 1e-9);
}

TEST_F(HatchFigureTest, DashesAndDotsFollowThePatternScaledAndRotated) {
  const std::uint32_t dashed = Register(Pattern(u"D", {{0, 0, 0.5, 0, 1, {1, -1}}}));
  const std::uint32_t dots = Register(Pattern(u"P", {{0, 0, 0.5, 0, 1, {0, -1}}}));
  Figure f;
  f.Rect(0, 0, 0, 10, 1);
  HatchFigureParms p = f.Request(dashed);
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  // One line at y 0.5 with five dashes of length 1 from x 0.
  ASSERT_EQ(f.strokes.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(f.strokes[i].x1, 2.0 * double(i), 1e-9);
    EXPECT_NEAR(f.strokes[i].Length(), 1, 1e-9);
  }
  f.strokes.clear();
  p = f.Request(dots);
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  // A dot every unit from x 0 to x 10, both edges included.
  ASSERT_EQ(f.strokes.size(), 11u);
  for (const Stroke& s : f.strokes) EXPECT_TRUE(s.dot);

  // Scale 2 doubles the dashes; rotated by 90 degrees the lines run upwards.
  Figure tall;
  tall.Rect(0, 0, 0, 3, 10);
  HatchFigureParms q = tall.Request(dashed, 2, std::numbers::pi / 2);
  ASSERT_EQ(reg_->DrawHatchFigure(&q), 0);
  ASSERT_FALSE(tall.strokes.empty());
  for (const Stroke& s : tall.strokes) {
    EXPECT_NEAR(s.x1, s.x2, 1e-9);
    EXPECT_LE(s.Length(), 2 + 1e-9);
  }
}

// Drawn inside the image of a figure under a linear map given as the
// frame, a pattern is the image of the pattern drawn in the figure itself:
// a mirror turns its angle the other way, a turn turns it, a shear and
// uneven scales carry its lines and dashes along.
TEST_F(HatchFigureTest, AFrameCarriesThePatternWithTheFigure) {
  const std::uint32_t dashed = Register(Pattern(u"D", {{0, 0, 0.5, 0, 1, {1, -0.5, 0, -0.5}}}));
  const double angle = std::numbers::pi / 6;
  Figure plain;
  plain.Rect(0, 1, 2, 9, 7);
  HatchFigureParms p = plain.Request(dashed, 1.5, angle);
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  ASSERT_GT(plain.strokes.size(), 10u);
  // Every stroke runs at 30 degrees, counter-clockwise from x.
  for (const Stroke& s : plain.strokes) {
    if (!s.dot) {
      EXPECT_NEAR(std::atan2(s.y2 - s.y1, s.x2 - s.x1), angle, 1e-9);
    }
  }
  const double c = std::cos(1.0), sn = std::sin(1.0);
  const struct {
    const char* name;
    HatchFrame m;
  } frames[] = {
      {"mirror in x", {1, 0, 0, -1}},
      {"turn by one radian, mirrored", {c, sn, sn, -c}},
      {"shear and uneven scales", {2, 0.5, 0.25, -3}},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    auto map = [&](double x, double y) {
      return std::pair{f.m.xx * x + f.m.xy * y, f.m.yx * x + f.m.yy * y};
    };
    Figure mapped;
    for (const HatchFigurePt& v : plain.pts) {
      const auto [x, y] = map(v.x, v.y);
      mapped.pts.push_back({v.PathIndex, v.Kind, v.Inner, x, y});
    }
    HatchFigureParms q = mapped.Request(dashed, 1.5, angle);
    q.Frame = f.m;
    ASSERT_EQ(reg_->DrawHatchFigure(&q), 0);
    ASSERT_EQ(mapped.strokes.size(), plain.strokes.size());
    for (const Stroke& s : plain.strokes) {
      const auto [ax, ay] = map(s.x1, s.y1);
      const auto [bx, by] = map(s.x2, s.y2);
      const bool found = std::any_of(mapped.strokes.begin(), mapped.strokes.end(), [&](auto& t) {
        return t.dot == s.dot && std::hypot(t.x1 - ax, t.y1 - ay) < 1e-9 &&
               std::hypot(t.x2 - bx, t.y2 - by) < 1e-9;
      });
      EXPECT_TRUE(found) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
  }
  // A frame that flattens the plane, or is not finite, is refused.
  for (const HatchFrame bad : {HatchFrame{1, 2, 2, 4}, HatchFrame{NAN, 0, 0, 1}}) {
    p.Frame = bad;
    EXPECT_EQ(reg_->DrawHatchFigure(&p), 10);
  }
}

TEST(HatchFrames, UnitAreaKeepsTurnAndMirrorAndInverseUndoes) {
  const HatchFrame m{0, 4, -4, 0};  // a quarter turn, four times larger
  const HatchFrame u = UnitAreaHatchFrame(m);
  EXPECT_NEAR(u.xy, 1, 1e-12);
  EXPECT_NEAR(u.yx, -1, 1e-12);
  const HatchFrame mirror = UnitAreaHatchFrame({3, 0, 0, -3});
  EXPECT_NEAR(mirror.xx, 1, 1e-12);
  EXPECT_NEAR(mirror.yy, -1, 1e-12);
  EXPECT_TRUE(UnitAreaHatchFrame({1, 1, 1, 1}).IsIdentity());
  HatchFrame inv;
  ASSERT_TRUE(InvertHatchFrame({2, 1, 1, 1}, &inv));
  const HatchFrame one = ComposeHatchFrames({2, 1, 1, 1}, inv);
  EXPECT_NEAR(one.xx, 1, 1e-12);
  EXPECT_NEAR(one.xy, 0, 1e-12);
  EXPECT_NEAR(one.yx, 0, 1e-12);
  EXPECT_NEAR(one.yy, 1, 1e-12);
  EXPECT_FALSE(InvertHatchFrame({1, 2, 2, 4}, &inv));
}

TEST_F(HatchFigureTest, SolidFillsOneScanLinePerPixel) {
  Figure f;
  f.Rect(0, 0, 0, 4, 1);
  HatchFigureParms p = f.Request(reg_->GetDefaultPatternID());
  p.DeviceScaleX = p.DeviceScaleY = 0.1;
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  ASSERT_EQ(f.strokes.size(), 10u);
  for (const Stroke& s : f.strokes) EXPECT_NEAR(s.Length(), 4, 1e-9);
}

// A pattern whose lines would stand closer than two device pixels fills the
// area as a solid does (never an empty boundary, never a moiré); a coarser
// one draws its lines.
TEST_F(HatchFigureTest, PatternsTooDenseForThePixelFillTheArea) {
  const std::uint32_t diagcross =
      Register(Pattern(u"DIAGCROSS", {{45, 0, 0, 0, 3.175, {}}, {135, 0, 0, 0, 3.175, {}}}));
  const struct {
    double scale;
    bool filled;
  } cases[] = {{0.3, true}, {0.5, true}, {0.62, true}, {0.64, false}, {1.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Figure f;
    f.Rect(0, 0, 0, 130, 80);
    HatchFigureParms p = f.Request(diagcross, c.scale);
    p.DeviceScaleX = p.DeviceScaleY = 1;
    ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
    ASSERT_FALSE(f.strokes.empty());
    std::size_t horizontal = 0;
    for (const Stroke& s : f.strokes) horizontal += s.y1 == s.y2;
    if (c.filled) {
      // One scan line per pixel row, each across the whole width.
      EXPECT_EQ(horizontal, f.strokes.size());
      EXPECT_EQ(f.strokes.size(), 80u);
      for (const Stroke& s : f.strokes) EXPECT_NEAR(s.Length(), 130, 1e-9);
    } else {
      EXPECT_EQ(horizontal, 0u);
    }
  }
}

// Dashes count: the masonry file's concrete, short dashes on lines 5.9
// apart, stays strokes on a device of 4 units a pixel, where its lines
// stand less than two pixels apart but its dashes, drawn a pixel long, ink
// less than half the area; on a device of 8 units a pixel the dashes run
// together along each line and the area is filled. Without a device (0)
// the strokes are drawn however dense.
TEST_F(HatchFigureTest, DashesCountInTheInkThatFillsTheArea) {
  const std::uint32_t concrete = Register(Pattern(
      u"CONCRETE", {{50, 0, 0, 4.12, -5.9, {0.75, -8.25}}, {355, 0, 0, -2.6, 15.6, {0.6, -7.2}}}));
  const struct {
    double pixel;
    bool filled;
  } cases[] = {{4, false}, {8, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixel);
    Figure f;
    f.Rect(0, 0, 0, 400, 240);
    HatchFigureParms p = f.Request(concrete);
    p.DeviceScaleX = p.DeviceScaleY = c.pixel;
    ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
    ASSERT_FALSE(f.strokes.empty());
    std::size_t scanLines = 0;
    for (const Stroke& s : f.strokes) scanLines += s.y1 == s.y2 && s.Length() > 100;
    if (c.filled) {
      EXPECT_EQ(scanLines, f.strokes.size());
    } else {
      EXPECT_EQ(scanLines, 0u);
      for (const Stroke& s : f.strokes) EXPECT_LE(s.Length(), 0.75 + 1e-9);
    }
  }
}

TEST_F(HatchFigureTest, BadRequestsAndFailingProceduresAnswerErrors) {
  Figure f;
  f.Rect(0, 0, 0, 10, 10);
  HatchFigureParms p = f.Request(lines_);
  EXPECT_EQ(reg_->DrawHatchFigure(nullptr), 10);
  HatchFigureParms unknown = p;
  unknown.Pattern = 999;
  EXPECT_EQ(reg_->DrawHatchFigure(&unknown), 2);
  EXPECT_EQ(reg_->HitTestHatchFigure(&unknown, 0, 1, 1), 2);
  HatchFigureParms sized = p;
  sized.Size = 136;
  EXPECT_EQ(reg_->DrawHatchFigure(&sized), 10);
  HatchFigureParms huge = p;
  huge.VertexCount = kMaxHatchFigureVertices + 1;
  EXPECT_EQ(reg_->HitTestHatchFigure(&huge, 0, 1, 1), 10);
  // The drawing procedure's error stops the figure.
  f.failAt = 3;
  EXPECT_EQ(reg_->DrawHatchFigure(&p), 7);
  EXPECT_EQ(f.strokes.size(), 3u);
  // A non-finite vertex is refused.
  f.pts[1].x = NAN;
  EXPECT_EQ(reg_->DrawHatchFigure(&p), 10);
  // No boundary: nothing drawn, never hit.
  Figure empty;
  HatchFigureParms e = empty.Request(lines_);
  EXPECT_EQ(reg_->DrawHatchFigure(&e), 0);
  EXPECT_TRUE(empty.strokes.empty());
  EXPECT_EQ(reg_->HitTestHatchFigure(&e, 1, 0, 0), 1);
}

TEST_F(HatchFigureTest, DensePatternsAndTinyDashesStayBounded) {
  // Lines a millionth apart on a huge area, dashes far below a pixel.
  const std::uint32_t dense = Register(Pattern(u"X", {{0, 0, 0, 0, 1e-6, {1e-9, -1e-9}}}));
  Figure f;
  f.Rect(0, -1e6, -1e6, 1e6, 1e6);
  HatchFigureParms p = f.Request(dense);
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  // Far too dense to draw: the area is filled with a bounded count of scan
  // lines.
  EXPECT_FALSE(f.strokes.empty());
  EXPECT_LE(f.strokes.size(), 20001u);
  for (const Stroke& s : f.strokes) EXPECT_EQ(s.y1, s.y2);
  f.strokes.clear();
  p.DeviceScaleX = p.DeviceScaleY = 0;
  ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
  EXPECT_LE(f.strokes.size(), kMaxHatchFigureStrokes);
}

// Whether a family is drawn whole over a box is what the figure does over
// a rectangle filling it: lines counted across the box, dashes along the
// lines' run inside it, whatever the box's diagonal.
TEST_F(HatchFigureTest, AFamilyDrawnWholeIsWhatTheFigureDraws) {
  struct Case {
    const char* name;
    double w, h;
    HatchPatternLine line;
    bool whole;
    double marks;  // drawn when whole, about
  };
  const Case cases[] = {
      {"dots along a wide strip", 100000, 1, {0, 0, 0, 0, 0.004, {0, -500}}, true, 250 * 201},
      {"lines across a tall strip", 1, 100000, {0, 0, 0, 0, 0.004, {0, -500}}, false, 0},
      {"short dashes across a tall strip",
       1,
       100000,
       {0, 0, 0, 0, 5000, {0.0005, -0.0005}},
       true,
       20 * 1000},
      {"tiny dashes along a wide strip",
       100000,
       1,
       {0, 0, 0, 0, 0.5, {0.00002, -0.00003}},
       false,
       0},
  };
  char16_t name[] = u"S0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++name[1];
    const std::uint32_t id = Register(Pattern(name, {c.line}));
    Figure f;
    f.Rect(0, 0, 0, c.w, c.h);
    HatchFigureParms p = f.Request(id);
    p.DeviceScaleX = p.DeviceScaleY = 0;
    ASSERT_EQ(reg_->DrawHatchFigure(&p), 0);
    const HatchLineFamily family = PlaceHatchLine(c.line, 1, 0);
    EXPECT_EQ(IsHatchFamilyDrawnWhole(family, 0, 0, c.w, c.h), c.whole);
    if (c.whole) {
      EXPECT_NEAR(double(f.strokes.size()), c.marks, 0.02 * c.marks);
    } else {
      EXPECT_TRUE(f.strokes.empty());
    }
  }
}

TEST_F(HatchFigureTest, OriginsFarAwayStillEndAndStayInside) {
  // Far across the lines, and far along them with dashes: stepping from such
  // an origin by a unit or a dash no longer moves a double.
  const struct {
    const char16_t* name;
    HatchPatternLine line;
    std::size_t strokes;  // 0: any number
  } cases[] = {
      {u"ACROSS", {0, 0, 1e300, 1, 75, {}}, 0},
      {u"ACROSS-DASHED", {0, 0, -1e300, 1, 1, {1, -1}}, 0},
      {u"ALONG", {0, 1e17, 0.5, 0, 1, {1, -1}}, 5},
      {u"ALONG-DOTS", {0, -1e300, 0.5, 0, 1, {0, -0.5}}, 0},
      {u"SLANTED", {45, 1e300, -1e300, 1e300, 1, {1, -1}}, 0},
  };
  for (const auto& c : cases) {
    const std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    const std::uint32_t id = Register(Pattern(c.name, {c.line}));
    Figure f;
    f.Rect(0, 0, 0, 10, 1);
    HatchFigureParms p = f.Request(id);
    ASSERT_EQ(reg_->DrawHatchFigure(&p), 0) << name;
    if (c.strokes) {
      EXPECT_EQ(f.strokes.size(), c.strokes) << name;
    }
    for (const Stroke& s : f.strokes)
      for (auto [x, y] : {std::pair{s.x1, s.y1}, {s.x2, s.y2}}) {
        EXPECT_TRUE(x >= -1e-6 && x <= 10 + 1e-6 && y >= -1e-6 && y <= 1 + 1e-6)
            << name << " " << x << "," << y;
      }
  }
}

// The boundary as a plain reading takes it: each path whole, its corner
// runs closed into polygons, a centre and the point after it a circle.
HatchBoundary PlainBoundary(const std::vector<HatchFigurePt>& pts) {
  HatchBoundary b;
  bool first = true;
  auto widen = [&](double x0, double y0, double x1, double y1) {
    if (first) {
      b.minX = x0, b.minY = y0, b.maxX = x1, b.maxY = y1;
      first = false;
    }
    b.minX = std::min(b.minX, x0), b.minY = std::min(b.minY, y0);
    b.maxX = std::max(b.maxX, x1), b.maxY = std::max(b.maxY, y1);
  };
  for (std::size_t start = 0; start < pts.size();) {
    std::size_t end = start;
    while (end < pts.size() && pts[end].PathIndex == pts[start].PathIndex) ++end;
    std::vector<HatchFigurePt> run;
    auto closeRun = [&] {
      for (std::size_t k = 0; run.size() > 1 && k < run.size(); ++k) {
        const HatchFigurePt& q = run[(k + 1) % run.size()];
        b.segments.push_back({run[k].x, run[k].y, q.x, q.y});
      }
      for (const HatchFigurePt& v : run) widen(v.x, v.y, v.x, v.y);
      run.clear();
    };
    for (std::size_t i = start; i < end; ++i) {
      if (pts[i].Kind != 1) {
        run.push_back(pts[i]);
        continue;
      }
      closeRun();
      if (i + 1 == end) break;
      const HatchFigurePt &c = pts[i], &rim = pts[++i];
      const double r = std::hypot(rim.x - c.x, rim.y - c.y);
      if (r > 0) {
        b.circles.push_back({c.x, c.y, r});
        widen(c.x - r, c.y - r, c.x + r, c.y + r);
      }
    }
    closeRun();
    start = end;
  }
  return b;
}

// Random paths of corners, circles, lone points and centres without a rim,
// read one after the other into the same boundary.
TEST(HatchBoundaryReading, FollowsAPlainReadingOfWholePaths) {
  std::mt19937 rng(5);
  HatchBoundary read;
  for (int round = 0; round < 300; ++round) {
    Figure f;
    const int paths = int(rng() % 5);
    for (int path = 0; path < paths; ++path) {
      const int n = int(rng() % 7);
      for (int i = 0; i < n; ++i) {
        const std::uint16_t kind = rng() % 3 == 0 ? 1 : 0;
        // Repeated points make circles of no radius.
        const double x = double(rng() % 9), y = double(rng() % 9);
        f.pts.push_back({std::uint32_t(path * 2), kind, 0, x, y});
      }
    }
    const HatchFigureParms p = f.Request(1);
    ASSERT_EQ(ReadHatchBoundary(p, read), 0);
    const HatchBoundary plain = PlainBoundary(f.pts);
    auto segments = [](const HatchBoundary& b) {
      std::vector<std::tuple<double, double, double, double>> out;
      for (const auto& s : b.segments) out.emplace_back(s.x1, s.y1, s.x2, s.y2);
      return out;
    };
    auto circles = [](const HatchBoundary& b) {
      std::vector<std::tuple<double, double, double>> out;
      for (const auto& c : b.circles) out.emplace_back(c.cx, c.cy, c.r);
      return out;
    };
    ASSERT_EQ(segments(read), segments(plain)) << "round " << round;
    ASSERT_EQ(circles(read), circles(plain)) << "round " << round;
    ASSERT_EQ(std::tie(read.minX, read.minY, read.maxX, read.maxY),
              std::tie(plain.minX, plain.minY, plain.maxX, plain.maxY))
        << "round " << round;
  }
}

TEST(HatchPatternIO, WrittenPatternsReadBackTheSame) {
  velumo::testing::TempFolder temp{"trattex-io"};
  auto io = StdRef<IHatchPatternIO>::Adopt(AllocHatchPatternIO());
  PatternArray out;
  out.push_back(Pattern(u"SOLID", {}));
  out.push_back(Pattern(u"MATTONI\u00e8", {{90, 0.1, 0.2, 6.35, 6.35, {6.35, -6.35, 0}},
                                           {1.0 / 3, 0, 0, 0, 0.7, {}}}));
  out[1]->Description = u"Muro in mattoni";
  const fs::path file = temp.Path() / "out.pat";
  ASSERT_EQ(io->WritePatterns(file, out, 2), 0);
  PatternArray in;
  ASSERT_EQ(io->ReadPatterns(file, 0, kMaxPatternsPerFile, in), 0);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_TRUE(in[0]->IsSolid());
  EXPECT_EQ(in[1]->Name, out[1]->Name);
  EXPECT_EQ(in[1]->Description, out[1]->Description);
  ASSERT_EQ(in[1]->Lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(in[1]->Lines[i].angle, out[1]->Lines[i].angle);
    EXPECT_EQ(in[1]->Lines[i].originY, out[1]->Lines[i].originY);
    EXPECT_EQ(in[1]->Lines[i].dashes, out[1]->Lines[i].dashes);
  }
  // A record the reader would refuse is not written, and the old file stays.
  PatternArray bad;
  bad.push_back(Pattern(u"A,B", {}));
  EXPECT_EQ(io->WritePatterns(file, bad, 1), 10);
  EXPECT_EQ(io->WritePatterns(file, out, 3), 10);
  EXPECT_EQ(io->ReadPatterns(file, 0, kMaxPatternsPerFile, in), 0);
  EXPECT_EQ(in.size(), 2u);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST(HatchPatternIO, ShippedPatternFilesRead) {
  const fs::path dir = fs::path(VELUMO_TEST_DATA_DIR) / "../../Support/Hatches";
  auto io = StdRef<IHatchPatternIO>::Adopt(AllocHatchPatternIO());
  std::size_t total = 0;
  for (const char* name : {"standard.pat", "masonry.pat"}) {
    PatternArray p;
    ASSERT_EQ(io->ReadPatterns(dir / name, 0, kMaxPatternsPerFile, p), 0) << name;
    total += p.size();
  }
  EXPECT_GE(total, 8u);
}

}  // namespace
}  // namespace Trattex
