// Snapping with Endpoint and Midpoint both on in a rectified window: the
// snapped point nearest the pointer wins, for MOVE's base point and for a
// grip dragged onto another line, whichever of the two modes finds it.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "tests/velumo/cmdline/cmd_line_text.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/snap_commands.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint16_t kSnapMidpointCmd = 813;

void ExpectLine(const TFigure& f, T_POINT2D a, T_POINT2D b) {
  ASSERT_EQ(f.points.size(), 2u);
  EXPECT_NEAR(f.points[0].x, a.x, 1e-9);
  EXPECT_NEAR(f.points[0].y, a.y, 1e-9);
  EXPECT_NEAR(f.points[1].x, b.x, 1e-9);
  EXPECT_NEAR(f.points[1].y, b.y, 1e-9);
}

class RctfdSnapNearestTest : public SessionTest {
 protected:
  // Two lines 200 pixels long, one above the other, at scale 1; Endpoint
  // and Midpoint snaps on, in the order given.
  TRectifiedImageForm* OpenScene(TSession& s, const std::vector<std::uint16_t>& snaps) {
    scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    if (!form) return nullptr;
    s.SetView(*form, 1.0, {500, 400});
    for (const char* line : {"LINEA", "!300,350", "!500,350", ""}) s.Type(line);
    for (const char* line : {"LINEA", "!300,450", "!500,450", ""}) s.Type(line);
    for (const std::uint16_t id : snaps) {
      s.Command(id);
      EXPECT_TRUE(form->SnapButtons().IsPressed(id)) << id;
    }
    // The upper line selected.
    s.Click({400, 350});
    s.Settle();
    return form;
  }
  TScene scene;
};

const std::vector<std::uint16_t> kSnapOrders[] = {{kSnapEndPointCmd, kSnapMidpointCmd},
                                                  {kSnapMidpointCmd, kSnapEndPointCmd}};

// The base point clicked 3 pixels from the upper line's middle, 100 from
// its ends: the middle is the base point.
TEST_F(RctfdSnapNearestTest, MoveBasePointTakesTheNearestSnappedPoint) {
  for (const auto& snaps : kSnapOrders) {
    SCOPED_TRACE(snaps.front());
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s, snaps);
      ASSERT_NE(form, nullptr);
      s.Type("SPOSTA");
      s.Move({402, 352});
      s.Settle();
      s.Click({402, 352});
      s.Settle();
      s.Type("!450,600");
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2u);
      ExpectLine(figures[0], {350, 600}, {550, 600});
      ExpectLine(figures[1], {300, 450}, {500, 450});
    });
  }
}

// The upper line's end grip dragged to 3 pixels from the lower line's
// middle: it lands on the middle, not on the lower line's end 100 pixels
// away.
TEST_F(RctfdSnapNearestTest, GripDragTakesTheNearestSnappedPoint) {
  for (const auto& snaps : kSnapOrders) {
    SCOPED_TRACE(snaps.front());
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s, snaps);
      ASSERT_NE(form, nullptr);
      s.Move({500, 350});
      s.Settle();
      s.Drag({500, 350}, {402, 447}, 6);
      s.Settle();
      const std::vector<TFigure> figures = Figures(scene.image.get());
      ASSERT_EQ(figures.size(), 2u);
      ExpectLine(figures[0], {300, 350}, {400, 450});
      ExpectLine(figures[1], {300, 450}, {500, 450});
    });
  }
}

}  // namespace
}  // namespace velumo::harness
