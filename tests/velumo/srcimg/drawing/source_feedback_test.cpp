// Rubber bands on the exclusive-or overlay: every shape drawn twice leaves
// the overlay as it was, refusals draw nothing, the drag hands over its
// displacement and the selection rectangle blinks on the clock.
#include "velumo/imagewin/source_feedback.h"

#include <gtest/gtest.h>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "tests/velumo/srcimg/drawing/overlay_fixture.h"

namespace velumo {
namespace {

using Utensa::ToolDrawRequest;

class SourceFeedbackTest : public testing::OverlayFixture {
 protected:
  // The painter's clock in milliseconds. The lambda reads this field on each call, so a test moves
  // time by assigning to it.
  std::int64_t now = 0;
  TSrcImgFeedbackPainter painter{&view, [this] { return now; }};
};

TEST_F(SourceFeedbackTest, EveryShapeDrawnTwiceLeavesTheOverlayUnchanged) {
  // Declared in the test so that it outlives every request that looks up the entity by its
  // identifier.
  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  view.drawing = drawing.get();
  Dravio::ICADEntity* line = nullptr;
  ASSERT_EQ(drawing->NewEntity(Dravio::CAD_ENTITY_LINE, 5000, &line, 0), 0);
  const Kartex::T_POINT2D a = view.AtDevice(40, 40), b = view.AtDevice(200, 120);
  line->SetPoint(0, &a);
  line->SetPoint(1, &b);
  // Fetched before the release below; the drawing keeps the entity alive, so the identifier still
  // resolves when the grip is painted.
  Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
  line->GetID(&id);
  line->Release();
  ToolDrawRequest grip = Request(Utensa::kDrawGrip, {{150, 200}});
  // Request placed its flags word at 12 + 96 = 108, where a grip has its 8-byte identifier. It is
  // overwritten here, and the flags go to 120 instead.
  grip.Write<std::uint64_t>(108, reinterpret_cast<std::uintptr_t>(id));
  grip.Write<std::uint32_t>(116, 0);
  grip.Write<std::uint32_t>(120, Utensa::kDrawFlagPaint);

  struct Case {
    const char* what;
    ToolDrawRequest request;
  };
  // The selection rectangle is given from its lower right corner to its upper left, so reversed
  // corners are covered too.
  const Case cases[] = {
      {"line", Request(Utensa::kDrawLine, {{10, 20}, {300, 250}})},
      {"steep line", Request(Utensa::kDrawLine, {{100, 10}, {103, 290}})},
      {"rectangle", Request(Utensa::kDrawRect, {{30, 40}, {250, 200}})},
      {"arc", Request(Utensa::kDrawArc3P, {{100, 150}, {300, 150}, {200, 60}})},
      {"arc alone", Request(Utensa::kDrawArc3P, {{100, 150}, {300, 150}, {200, 240}},
                            Utensa::kDrawFlagPaint | Utensa::kDrawFlagVariant)},
      {"construction line", Request(Utensa::kDrawXLine, {{100, 100}, {140, 130}})},
      {"selection rectangle", Request(Utensa::kDrawSelRect, {{250, 280}, {20, 10}})},
      {"grip", grip},
  };
  // An exclusive-or with the same pixels twice cancels out, so the second call must hit exactly
  // the pixels of the first. The clock stays at 0 throughout, so the selection rectangle keeps one
  // colour phase.
  for (const Case& c : cases) {
    const QImage before = Snapshot();
    ASSERT_EQ(painter.Paint(c.request), 0) << c.what;
    // Without this check a painter that does nothing would pass the comparison after the second
    // call.
    EXPECT_FALSE(Same(before, Snapshot())) << c.what << " drew nothing";
    ASSERT_EQ(painter.Paint(c.request), 0) << c.what;
    EXPECT_TRUE(Same(before, Snapshot())) << c.what << " left a trace";
    EXPECT_FALSE(view.repainted.isEmpty()) << c.what;
    // Emptied so that the next shape has to report its own area.
    view.repainted = QRect();
  }
}

TEST_F(SourceFeedbackTest, DottedPenWithOpaqueGaps) {
  // On a zeroed overlay the exclusive-or leaves the pen's own colours to be read.
  view.XorOverlay()->fill(0);
  ASSERT_EQ(painter.Paint(Request(Utensa::kDrawLine, {{10, 50}, {100, 50}})), 0);
  const QImage& img = *view.XorOverlay();
  int dots = 0, gaps = 0;
  // The columns at both ends are left out. A pattern of one dot and two gaps puts about 29 dots
  // and 59 gaps into these 88 columns.
  for (int x = 11; x < 99; ++x) {
    const QRgb px = img.pixel(x, 50) & 0xFFFFFF;
    if (px == 0xFFFFFF)
      ++dots;
    else if (px == 0x808080)
      ++gaps;
    else
      ADD_FAILURE() << "pixel " << x << " is " << std::hex << px;
  }
  EXPECT_GT(dots, 10);
  EXPECT_GT(gaps, dots) << "one dot, then two gap pixels";
  // The row below stays empty, so the pen is one pixel wide.
  EXPECT_EQ(img.pixel(50, 51) & 0xFFFFFF, 0u);
}

TEST_F(SourceFeedbackTest, RefusalsDrawNothing) {
  const QImage before = Snapshot();
  ToolDrawRequest shortLine = Request(Utensa::kDrawLine, {{10, 20}, {30, 40}});
  // Two points end at 12 + 2 * 96 = 204 and the flags word at 208, so 207 cuts into the flags.
  shortLine.SetSize(207);
  EXPECT_EQ(painter.DrawLineFeedback(shortLine), 10);
  EXPECT_EQ(painter.DrawLineFeedback(Request(Utensa::kDrawRect, {{10, 20}, {30, 40}})), 10);
  // A clear paint flag is no error: the call returns 0 and leaves the overlay alone.
  EXPECT_EQ(painter.Paint(Request(Utensa::kDrawLine, {{10, 20}, {30, 40}}, 0)), 0)
      << "paint flag clear";
  EXPECT_EQ(painter.Paint(Request(Utensa::kDrawArc3P, {{10, 10}, {50, 50}, {30, 30}})), 2)
      << "collinear";
  EXPECT_EQ(painter.Paint(Request(Utensa::kDrawXLine, {{60, 60}, {60, 60}})), 0)
      << "coincident points";
  EXPECT_EQ(painter.Paint(Request(Utensa::kDrawPan, {{10, 10}, {50, 50}})), 0)
      << "the pan scrolls instead";
  ToolDrawRequest grip = Request(Utensa::kDrawGrip, {{10, 10}});
  grip.Write<std::uint32_t>(120, 1);
  auto drawing = Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  // The drawing is present but empty, so the failure comes from the entity lookup and not from a
  // missing drawing.
  view.drawing = drawing.get();
  EXPECT_NE(painter.Paint(grip), 0) << "no such entity";
  EXPECT_TRUE(Same(before, Snapshot()));
}

TEST_F(SourceFeedbackTest, ArcCentreCross) {
  // The values fit a tenth of the radius held between 1 and 8: 5 gives 1, 45 gives 4, and 200
  // stops at 8.
  EXPECT_EQ(TSrcImgFeedbackPainter::CentreCrossArm(5), 1);
  EXPECT_EQ(TSrcImgFeedbackPainter::CentreCrossArm(45), 4);
  EXPECT_EQ(TSrcImgFeedbackPainter::CentreCrossArm(200), 8);
  // Circle centre (200, 150), radius 100: the cross is drawn only without
  // the variant bit.
  for (std::uint32_t variant : {0u, Utensa::kDrawFlagVariant}) {
    // Cleared for each variant, since a second arc over the first would cancel it.
    view.XorOverlay()->fill(0);
    painter.Paint(Request(Utensa::kDrawArc3P, {{100, 150}, {300, 150}, {200, 50}},
                          Utensa::kDrawFlagPaint | variant));
    const QImage& img = *view.XorOverlay();
    // Radius 100 reaches the limit of 8, so the arm below the centre ends at row 158 and row 159
    // stays clear.
    const bool cross =
        (img.pixel(200, 158) & 0xFFFFFF) != 0 && (img.pixel(200, 159) & 0xFFFFFF) == 0;
    EXPECT_EQ(cross, variant == 0);
    EXPECT_NE(img.pixel(200, 50) & 0xFFFFFF, 0u) << "the arc passes its third point";
  }
}

TEST_F(SourceFeedbackTest, DragHandsOverItsDisplacement) {
  ToolDrawRequest r = Request(Utensa::kDrawXform2P, {{10, 100}, {40, 60}});
  // The erase stage must not touch the surface; only the draw stage asks for a repaint.
  r.SetCode(Utensa::kStageErase);
  ASSERT_EQ(painter.Paint(r), 0);
  EXPECT_EQ(view.invalidated, 0);
  r.SetCode(Utensa::kStageDraw);
  ASSERT_EQ(painter.Paint(r), 0);
  EXPECT_EQ(view.invalidated, 1);
  const Kartex::T_POINT2D a = view.AtDevice(10, 100), b = view.AtDevice(40, 60);
  EXPECT_EQ(view.shape.kind, 0u);
  // At scale 1 the drag from (10, 100) to (40, 60) gives dx = 30 and dy = -40.
  EXPECT_DOUBLE_EQ(view.shape.dx, b.x - a.x);
  EXPECT_DOUBLE_EQ(view.shape.dy, a.y - b.y) << "downward offset of an upward drag is negative";
  EXPECT_LT(view.shape.dy, 0);
  // The second point ends at byte 204, so a size of 200 cuts it off.
  r.SetSize(200);
  EXPECT_EQ(painter.SetDragFeedback(r), 10);
}

TEST_F(SourceFeedbackTest, SelectionRectangleBlinks) {
  const QImage clean = Snapshot();
  ASSERT_EQ(painter.Paint(Request(Utensa::kDrawSelRect, {{20, 30}, {120, 90}})), 0);
  ASSERT_TRUE(painter.HasRememberedRect());
  const QImage phase0 = Snapshot();
  now = 100;
  // True means that a rectangle is remembered, not that the colour changed.
  EXPECT_TRUE(painter.Blink());
  EXPECT_EQ(painter.ColorPhase(), 0) << "not yet past a tenth of a second";
  // The phase changes only when more than 100 ms have passed, so 100 is too early and 101 is
  // enough.
  now = 101;
  EXPECT_TRUE(painter.Blink());
  EXPECT_EQ(painter.ColorPhase(), 1);
  const QImage phase1 = Snapshot();
  EXPECT_FALSE(Same(phase0, phase1));
  EXPECT_FALSE(Same(clean, phase1));
  // Counted from the last change at 101, 149 ms have passed, so the phase returns to 0.
  now = 250;
  painter.Blink();
  EXPECT_EQ(painter.ColorPhase(), 0);
  EXPECT_TRUE(Same(phase0, Snapshot())) << "the old phase erased before the new one";
  // The manager's erase of the last request leaves the overlay clean and
  // nothing to blink.
  ToolDrawRequest erase = Request(Utensa::kDrawSelRect, {{20, 30}, {120, 90}});
  erase.SetCode(Utensa::kStageErase);
  ASSERT_EQ(painter.Paint(erase), 0);
  EXPECT_TRUE(Same(clean, Snapshot()));
  EXPECT_FALSE(painter.HasRememberedRect());
  now = 1000;
  // With nothing remembered the clock has no effect, however far it has moved.
  EXPECT_FALSE(painter.Blink());
  EXPECT_TRUE(Same(clean, Snapshot()));
  EXPECT_EQ(painter.ColorPhase(), 0);

  // The host drops it too when the selection tool finishes.
  painter.Paint(Request(Utensa::kDrawSelRect, {{20, 30}, {120, 90}}));
  // Only the forgetting is checked here, not the pixels left on the overlay.
  painter.DropRememberedRect();
  EXPECT_FALSE(painter.Blink());
}

TEST(XorOverlay, CombiningAnEmptyOverlayChangesNothing) {
  TXorOverlay overlay;
  overlay.Ensure(QSize(20, 10));
  QImage frame(20, 10, QImage::Format_RGB32);
  frame.fill(QColor(10, 200, 30));
  // A deep copy, so painting on the frame cannot alter it.
  const QImage before = frame.copy();
  {
    QPainter p(&frame);
    overlay.CombineInto(p);
  }
  EXPECT_EQ(frame, before);
  // The temporary painter ends with this statement, so the square is complete before the overlay
  // is combined.
  QPainter(overlay.Image()).fillRect(0, 0, 5, 5, QColor(255, 255, 255));
  {
    QPainter p(&frame);
    overlay.CombineInto(p);
  }
  // White inverts each channel: 10, 200 and 30 become 245, 55 and 225. Pixel (8, 8) lies outside
  // the square and keeps its colour.
  EXPECT_EQ(frame.pixelColor(2, 2), QColor(245, 55, 225));
  EXPECT_EQ(frame.pixelColor(8, 8), QColor(10, 200, 30));
}

}  // namespace
}  // namespace velumo
