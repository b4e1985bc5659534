// The rectified window's own rubber bands: every shape drawn twice leaves
// the overlay as it was, short records and wrong kinds are refused with
// nothing drawn, three points on one line give no circle, and the
// transform previews hand the window their shape.
#include "velumo/rctfdimg/tools/rctfd_feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/tabrex/ptr_list_imp.h"
#include "tests/velumo/srcimg/drawing/overlay_fixture.h"

namespace velumo {
namespace {

using Utensa::ToolDrawRequest;

// Hands a painter the overlay fixture's view, so a test can compare snapshots for shapes that are
// painted and read the view's fields for previews that are handed over. The view comes from the
// base class and is built before the painter that points at it. The painter takes its time and
// resolution from callbacks, and the time stays at 0 so no result depends on when the test runs.
class RctfdFeedbackTest : public testing::OverlayFixture {
 protected:
  // Read through the lambda at each call, not copied at construction, so a test could change it
  // after the painter is built.
  std::uint32_t dpi = 0;
  TRctfdFeedbackPainter painter{&view, [] { return std::int64_t(0); }, [this] { return dpi; }};
};

TEST_F(RctfdFeedbackTest, EveryShapeDrawnTwiceLeavesTheOverlayUnchanged) {
  // The list below is given the addresses of these elements, so the vector must neither grow nor
  // go away before the last Paint of the spline.
  std::vector<Utensa::ToolPoint> fixed = {At({20, 200}), At({80, 60}), At({160, 220})};
  Tabrex::IPtrListImp list;
  for (auto& p : fixed) list.Append(&p, nullptr);
  const char16_t text[] = u"Prospetto";
  std::vector<std::pair<const char*, ToolDrawRequest>> shapes = {
      {"line", Request(Utensa::kDrawLine, {{10, 10}, {200, 150}})},
      {"solid line", RequestAt(Utensa::kDrawLine, {{10, 10}, {200, 150}}, 0, 0,
                               Utensa::kDrawFlagPaint | Utensa::kDrawFlagVariant)},
      {"colour outline", RequestAt(Utensa::kDrawColorRect, {{30, 40}, {220, 180}}, 208, 212)},
      {"colour filled", RequestAt(Utensa::kDrawColorRect, {{220, 180}, {30, 40}}, 208, 212,
                                  Utensa::kDrawFlagPaint | Utensa::kDrawFlagVariant)},
      {"circle centre", Request(Utensa::kDrawCircleCR, {{150, 150}, {200, 190}})},
      {"circle 3 points", Request(Utensa::kDrawCircle3P, {{100, 150}, {200, 150}, {150, 60}})},
      {"arc", Request(Utensa::kDrawArc3P, {{100, 150}, {200, 150}, {150, 60}})},
      {"xline", Request(Utensa::kDrawXLine, {{100, 150}, {200, 100}})},
  };
  // The record is 768 bytes long because the painter reads beyond the points: the fields written
  // below lie at 724, 748 and 752, and the double at 752 ends at 760.
  ToolDrawRequest label = RequestAt(Utensa::kDrawText, {{40, 200}, {300, 120}}, 760, 768);
  label.Text = text;
  label.Write<std::int32_t>(724, 24);
  label.Write<std::int32_t>(748, 1);
  // The base line runs 260 to the right and 80 up; with the run's sign turned the angle is about
  // 2.84 radians, not 0.30.
  label.Write<double>(752, std::atan2(80.0, -260.0));
  // push_back copies the record, so its fields have to be filled in before this.
  shapes.push_back({"text", label});
  ToolDrawRequest spline = RequestAt(Utensa::kDrawSpline, {}, 208, 212);
  spline.List = &list;
  // The spline request has no points of its own: the fixed ones come through the list, and this
  // one is written straight into the record at 112.
  spline.SetPointAt(112, At({300, 100}));
  shapes.push_back({"spline", spline});
  for (auto& [what, r] : shapes) {
    SCOPED_TRACE(what);
    const QImage before = Snapshot();
    ASSERT_EQ(painter.Paint(r), 0);
    // Without this check a painter that draws nothing would pass the comparison after the second
    // Paint.
    EXPECT_FALSE(Same(before, Snapshot())) << "nothing drawn";
    ASSERT_EQ(painter.Paint(r), 0);
    EXPECT_TRUE(Same(before, Snapshot()));
  }
}

TEST_F(RctfdFeedbackTest, ShortRecordsWrongKindsAndCollinearPointsDrawNothing) {
  const QImage before = Snapshot();
  struct TCase {
    const char* what;
    ToolDrawRequest r;
    // Calling the method directly goes round the choice by kind in Paint, which is how a line
    // request can reach PaintCircleCR at all.
    int (TRctfdFeedbackPainter::*paint)(const ToolDrawRequest&);
    int answer;
  } cases[] = {
      {"short colour rect", RequestAt(Utensa::kDrawColorRect, {{1, 1}, {9, 9}}, 208, 208),
       &TRctfdFeedbackPainter::PaintColorRect, 10},
      {"circle as a line", Request(Utensa::kDrawLine, {{1, 1}, {9, 9}}),
       &TRctfdFeedbackPainter::PaintCircleCR, 10},
      {"short circle 3p", Request(Utensa::kDrawCircle3P, {{1, 1}, {9, 9}}),
       &TRctfdFeedbackPainter::PaintCircle3P, 10},
      {"collinear", Request(Utensa::kDrawCircle3P, {{10, 10}, {50, 50}, {90, 90}}),
       &TRctfdFeedbackPainter::PaintCircle3P, 2},
      {"collinear, paint bit clear",
       RequestAt(Utensa::kDrawCircle3P, {{10, 10}, {50, 50}, {90, 90}}, 0, 0, 0),
       &TRctfdFeedbackPainter::PaintCircle3P, 2},
      {"short text", RequestAt(Utensa::kDrawText, {{1, 1}, {9, 9}}, 0, 700),
       &TRctfdFeedbackPainter::PaintText, 10},
      {"short spline", RequestAt(Utensa::kDrawSpline, {}, 0, 100),
       &TRctfdFeedbackPainter::PaintSpline, 10},
      {"short rotation", RequestAt(Utensa::kDrawRotate, {{1, 1}, {9, 9}}, 0, 132),
       &TRctfdFeedbackPainter::PaintRotateShape, 10},
      {"short stretch", RequestAt(Utensa::kDrawXform4P, {{1, 1}, {9, 9}}, 0, 300),
       &TRctfdFeedbackPainter::PaintXform4PShape, 10},
      {"paint bit clear", RequestAt(Utensa::kDrawCircleCR, {{50, 50}, {90, 90}}, 0, 0, 0),
       &TRctfdFeedbackPainter::PaintCircleCR, 0},
  };
  // The answers tell the refusals apart: 10 for a short record or wrong kind, 2 for collinear
  // points. Points on one line answer 2 even with the paint bit clear, while a good circle with
  // that bit clear answers 0, so the geometry is judged before the bit.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ((painter.*c.paint)(c.r), c.answer);
    EXPECT_TRUE(Same(before, Snapshot()));
  }
  // Rotation and stretch previews leave no mark on the overlay, so this counter is what shows that
  // their short records handed over no shape.
  EXPECT_EQ(view.shapes, 0);
  // A kind this window does not draw.
  EXPECT_EQ(painter.Paint(Request(7, {{1, 1}})), 1);
  // Drawing nothing is a known kind and succeeds with 0, unlike the unknown kind above, which
  // answers 1.
  EXPECT_EQ(painter.Paint(Request(Utensa::kDrawNothing, {})), 0);
  EXPECT_TRUE(Same(before, Snapshot()));
}

TEST_F(RctfdFeedbackTest, TextWithoutItsTextDrawsTheBaseLineOnly) {
  ToolDrawRequest r = RequestAt(Utensa::kDrawText, {{40, 200}, {300, 200}}, 760, 768);
  const QImage before = Snapshot();
  ASSERT_EQ(painter.Paint(r), 0);
  const QImage lineOnly = Snapshot();
  // Takes the base line off again, and must come before the record is changed, since only the same
  // drawing repeated restores the overlay.
  painter.Paint(r);
  const char16_t text[] = u"A";
  r.Text = text;
  r.Write<std::int32_t>(748, 3);  // no such alignment: no text either
  ASSERT_EQ(painter.Paint(r), 0);
  EXPECT_TRUE(Same(lineOnly, Snapshot()));
  painter.Paint(r);
  EXPECT_TRUE(Same(before, Snapshot()));
}

TEST_F(RctfdFeedbackTest, TransformPreviewsHandTheWindowTheirShape) {
  ToolDrawRequest rotate = RequestAt(Utensa::kDrawRotate, {{100, 100}, {150, 100}}, 0, 216);
  // The double at 208 fills the record's last eight bytes, up to 216. The 0.5 written here reaches
  // the window as -0.5.
  rotate.Write<double>(208, 0.5);
  ASSERT_EQ(painter.Paint(rotate), 0);
  EXPECT_EQ(view.shape.kind, 2u);
  EXPECT_DOUBLE_EQ(view.shape.b.x, -0.5);
  EXPECT_NEAR(view.shape.a.x, 100, 1e-9);
  EXPECT_NEAR(view.shape.a.y, 100, 1e-9);
  EXPECT_EQ(view.invalidated, 1);
  ToolDrawRequest scale = RequestAt(Utensa::kDrawScale, {{100, 100}, {150, 100}}, 0, 216);
  // A factor of zero is passed on as it is, neither refused nor replaced.
  scale.Write<double>(208, 0.0);
  ASSERT_EQ(painter.Paint(scale), 0);
  EXPECT_EQ(view.shape.kind, 3u);
  EXPECT_DOUBLE_EQ(view.shape.b.x, 0.0);
  EXPECT_EQ(view.invalidated, 2);
  ToolDrawRequest stretch =
      RequestAt(Utensa::kDrawXform4P, {{10, 10}, {90, 90}, {50, 50}, {70, 60}}, 0, 324);
  ASSERT_EQ(painter.Paint(stretch), 0);
  EXPECT_EQ(view.shape.kind, 4u);
  // The stretch is carried by the third and fourth points: from (50, 50) to (70, 60) is 20 across
  // and 10 down.
  EXPECT_NEAR(view.shape.d.x - view.shape.c.x, 20, 1e-9);
  EXPECT_NEAR(view.shape.d.y - view.shape.c.y, 10, 1e-9);
  EXPECT_EQ(view.shapes, 3);
  // The manager's erase (before the next draw, and when the tool ends)
  // takes the preview away and shows the plain picture again.
  for (ToolDrawRequest erase : {rotate, scale, stretch}) {
    SCOPED_TRACE(erase.Kind());
    // Each round needs a fresh preview, as the last erase removed it. It is always a stretch, so
    // the rotate and scale erases show that an erase clears the preview whatever kind put it
    // there.
    ASSERT_EQ(painter.Paint(stretch), 0);
    // Read after the draw, so that the draw's own repaint is not counted as the erase's.
    const int repaints = view.invalidated;
    erase.SetCode(Utensa::kStageErase);
    ASSERT_EQ(painter.Paint(erase), 0);
    EXPECT_FALSE(view.shapePresent);
    EXPECT_EQ(view.invalidated, repaints + 1);
  }
}

// The pan moves the picture by the drawing offset from where the drag
// began to the pointer, y turned to run down; an erase takes it away.
TEST_F(RctfdFeedbackTest, PanHandsTheWindowItsOffset) {
  struct TCase {
    const char* what;
    QPoint from, to;
    std::uint32_t code;
    int repaints;
  };
  const TCase cases[] = {
      {"drawn", {100, 100}, {130, 80}, Utensa::kStageDraw, 1},
      {"drawn in place", {100, 100}, {100, 100}, Utensa::kStageDraw, 1},
      {"another code keeps the repaint for later", {100, 100}, {90, 120}, 5, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ToolDrawRequest pan = RequestAt(Utensa::kDrawPan, {c.from, c.to}, 204, 208);
    pan.SetCode(c.code);
    // The counter runs on across the cases, so only its growth is compared.
    const int before = view.invalidated;
    ASSERT_EQ(painter.Paint(pan), 0);
    ASSERT_TRUE(view.shapePresent);
    EXPECT_EQ(view.shape.kind, 0u);
    const Utensa::ToolPoint p0 = At(c.from), p1 = At(c.to);
    EXPECT_DOUBLE_EQ(view.shape.dx, p1.DrawingX - p0.DrawingX);
    // From (100, 100) to (130, 80) the pointer rises 20 pixels, drawing y grows by 20, and start
    // minus end gives -20.
    EXPECT_DOUBLE_EQ(view.shape.dy, p0.DrawingY - p1.DrawingY);
    // At zoom 1 the offset is the pointer's move on the screen.
    EXPECT_NEAR(view.shape.dx, c.to.x() - c.from.x(), 1e-9);
    EXPECT_NEAR(view.shape.dy, c.to.y() - c.from.y(), 1e-9);
    EXPECT_EQ(view.invalidated - before, c.repaints);
  }
  // The last case left its pan in place, so there is something to erase. The end point differs
  // from that pan's, so an erase need not repeat the points drawn.
  ToolDrawRequest erase = RequestAt(Utensa::kDrawPan, {{100, 100}, {130, 80}}, 204, 208);
  erase.SetCode(Utensa::kStageErase);
  ASSERT_EQ(painter.Paint(erase), 0);
  EXPECT_FALSE(view.shapePresent);
  EXPECT_EQ(painter.Paint(RequestAt(Utensa::kDrawPan, {{1, 1}}, 0, 100)), 10);
}

TEST_F(RctfdFeedbackTest, TransformPreviewsRecordTheirRubberLineInSecondaryListOne) {
  // Without the list there is no line, and the preview still works.
  ToolDrawRequest rotate = RequestAt(Utensa::kDrawRotate, {{100, 100}, {150, 120}}, 0, 216);
  ASSERT_EQ(painter.Paint(rotate), 0);
  EXPECT_TRUE(view.list->segments.empty());
  EXPECT_EQ(view.shape.kind, 2u);
  // Must follow the first Paint, which relies on list 1 not existing yet.
  ASSERT_EQ(view.list->NewSecondaryDList(1), 0u);
  // Recorded in content pixels: the device's plus the margin.
  const int m = kImageContentMargin;
  struct Case {
    ToolDrawRequest request;
    // The expected line joins the first two points, except for the four-point stretch, where it
    // joins the third and fourth.
    testing::Segment line;
  } cases[] = {
      {rotate, {100 + m, 100 + m, 150 + m, 120 + m}},
      {RequestAt(Utensa::kDrawScale, {{60, 70}, {90, 30}}, 0, 216),
       {60 + m, 70 + m, 90 + m, 30 + m}},
      {RequestAt(Utensa::kDrawXform2P, {{40, 50}, {45, 80}}, 204, 208),
       {40 + m, 50 + m, 45 + m, 80 + m}},
      {RequestAt(Utensa::kDrawXform4P, {{10, 10}, {90, 90}, {50, 50}, {70, 60}}, 0, 324),
       {50 + m, 50 + m, 70 + m, 60 + m}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.Kind());
    // Drops the previous case's line, so the count of one below speaks for this request alone.
    view.list->segments.clear();
    ASSERT_EQ(painter.Paint(c.request), 0);
    ASSERT_EQ(view.list->segments.size(), 1u);
    EXPECT_EQ(view.list->segments[0], c.line);
    EXPECT_TRUE(view.shapePresent);
  }
}

}  // namespace
}  // namespace velumo
