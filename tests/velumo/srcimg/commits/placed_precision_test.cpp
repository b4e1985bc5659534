// Each point of a plumb line or a distortion marker keeps the precision it
// was placed with, through the real window: the zoom at which that point
// was clicked or moved (a third of a screen pixel in the photograph's
// pixels, a tenth at the finest), whatever the zoom when the tool ends;
// Undo and Redo give each version its own; a line shifted whole and a copy
// dragged off it keep the precision of the ends as they were placed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/velumo/srcimg/commits/commit_helpers.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/click_precision.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr double kCoarse = 0.25, kFine = 8.0;
const double kAtCoarse = VelumoLib::ClickPrecisionAtZoom(kCoarse);  // 4/3 pixel
const double kAtFine = VelumoLib::ClickPrecisionAtZoom(kFine);      // 0.1 pixel

class PlacedPrecisionTest : public SessionTest {
 protected:
  // The ends of the plumb line of that index, as the window keeps them.
  static TEndPrecision Ends(TSourceImageForm& w, std::uint32_t index) {
    std::uint32_t id = 0;
    EXPECT_EQ(w.SourceImage()->IdOfCadenteByIndex(index, &id), 0u);
    const auto known = w.PlumbPrecisions().find(id);
    return known == w.PlumbPrecisions().end() ? TEndPrecision{} : known->second;
  }
  static void ExpectEnds(TSourceImageForm& w, std::uint32_t index, double start, double end,
                         const char* when) {
    const TEndPrecision e = Ends(w, index);
    EXPECT_NEAR(e.start, start, 1e-9) << when << ", first end of line " << index;
    EXPECT_NEAR(e.end, end, 1e-9) << when << ", second end of line " << index;
  }
  // A vertical plumb line clicked from a to b, each end at its zoom.
  static void PlaceLine(TSession& s, TSourceImageForm& w, T_POINT2D a, double zoomA, T_POINT2D b,
                        double zoomB) {
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.SetView(w, zoomA, a);
    s.Click(a);
    s.SetView(w, zoomB, b);
    s.Click(b);
    ASSERT_TRUE(s.Command(srccmd::kSelect));
  }
  // A session on the grid picture's window whose first plumb line was
  // clicked from kFrom at zoomA to kTo at zoomB.
  static constexpr T_POINT2D kFrom{100, 100}, kTo{110, 400};
  void WithLine(double zoomA, double zoomB,
                const std::function<void(TSession&, TSourceImageForm&)>& body) {
    RunSession([&](TSession& s) {
      TSourceImageForm* w = OpenCommitWindow(s);
      ASSERT_NE(w, nullptr);
      PlaceLine(s, *w, kFrom, zoomA, kTo, zoomB);
      body(s, *w);
    });
  }
  static void Replay(TSession& s, TSourceImageForm& w, std::uint16_t command) {
    w.InvalidateCommands(false);
    ASSERT_TRUE(s.Command(command));
  }
};

// First end clicked at a quarter, second at eight times: each keeps its own.
TEST_F(PlacedPrecisionTest, EachEndKeepsTheZoomItWasClickedAt) {
  WithLine(kCoarse, kFine, [](TSession& s, TSourceImageForm& w) {
    ExpectEnds(w, 0, kAtCoarse, kAtFine, "clicked");
    PlaceLine(s, w, {300, 100}, kFine, {310, 400}, kCoarse);
    ExpectEnds(w, 1, kAtFine, kAtCoarse, "clicked");
  });
}

// One end moved by its grip at eight times takes that zoom, the other keeps
// its own; the middle grip shifts the line whole and keeps both; Undo and
// Redo give each version the precisions it had.
TEST_F(PlacedPrecisionTest, GripsPlaceOnlyTheEndTheyMoveThroughUndoAndRedo) {
  WithLine(kCoarse, kCoarse, [](TSession& s, TSourceImageForm& w) {
    std::uint32_t id = 0;
    ASSERT_EQ(w.SourceImage()->IdOfCadenteByIndex(0, &id), 0u);

    s.SetView(w, kFine, {100, 100});
    DragGrip(s, w, EntityOf(w, 2, 5000, id), 0, {100, 100}, {102, 101});
    ASSERT_TRUE(s.Command(srccmd::kSelect));
    ExpectEnds(w, 0, kAtFine, kAtCoarse, "first end moved");

    s.SetView(w, kFine, {106, 250.5});
    DragGrip(s, w, EntityOf(w, 2, 5000, id), 1, {106, 250.5}, {108, 251.5});
    ASSERT_TRUE(s.Command(srccmd::kSelect));
    ExpectEnds(w, 0, kAtFine, kAtCoarse, "shifted whole");

    Replay(s, w, srccmd::kEditUndo);
    ExpectEnds(w, 0, kAtFine, kAtCoarse, "shift undone");
    Replay(s, w, srccmd::kEditUndo);
    ExpectEnds(w, 0, kAtCoarse, kAtCoarse, "move undone");
    Replay(s, w, srccmd::kEditRedo);
    ExpectEnds(w, 0, kAtFine, kAtCoarse, "move redone");
    Replay(s, w, srccmd::kEditUndo);
    Replay(s, w, srccmd::kEditUndo);
    std::uint32_t count = 0;
    w.SourceImage()->GetCadentiCount(&count);
    EXPECT_EQ(count, 0u);
    Replay(s, w, srccmd::kEditRedo);
    ExpectEnds(w, 0, kAtCoarse, kAtCoarse, "line redone");
  });
}

// A copy dragged off a line at eight times carries the line's precisions;
// the line that did not move keeps its own; a line moved whole keeps them.
TEST_F(PlacedPrecisionTest, DragsKeepThePrecisionsTheEndsWerePlacedWith) {
  WithLine(kCoarse, kFine, [](TSession& s, TSourceImageForm& w) {
    s.SetView(w, kFine, {400, 300});
    ASSERT_TRUE(s.Command(srccmd::kEditSelectAll));
    ASSERT_TRUE(s.Command(srccmd::kDragCopy));
    s.Click({400, 300});
    s.Click({410, 290});
    std::uint32_t count = 0;
    w.SourceImage()->GetCadentiCount(&count);
    ASSERT_EQ(count, 2u);
    ExpectEnds(w, 0, kAtCoarse, kAtFine, "original");
    ExpectEnds(w, 1, kAtCoarse, kAtFine, "copy");

    ASSERT_TRUE(s.Command(srccmd::kEditSelectAll));
    ASSERT_TRUE(s.Command(srccmd::kDragMove));
    s.Click({400, 300});
    s.Click({405, 295});
    ExpectEnds(w, 0, kAtCoarse, kAtFine, "moved");
    ExpectEnds(w, 1, kAtCoarse, kAtFine, "copy moved");
    Replay(s, w, srccmd::kEditUndo);
    Replay(s, w, srccmd::kEditUndo);
    Replay(s, w, srccmd::kEditRedo);
    ExpectEnds(w, 1, kAtCoarse, kAtFine, "copy redone");
  });
}

// Copied and pasted, a line carries the precisions its ends were placed
// with.
TEST_F(PlacedPrecisionTest, APastedLineCarriesTheCopiedOnesPrecisions) {
  WithLine(kCoarse, kFine, [](TSession& s, TSourceImageForm& w) {
    ASSERT_TRUE(s.Command(srccmd::kEditSelectAll));
    ASSERT_TRUE(s.Command(srccmd::kEditCopy));
    w.InvalidateCommands(false);
    ASSERT_TRUE(s.Command(srccmd::kEditPaste));
    std::uint32_t count = 0;
    w.SourceImage()->GetCadentiCount(&count);
    ASSERT_EQ(count, 2u);
    ExpectEnds(w, 1, kAtCoarse, kAtFine, "pasted");
  });
}

// A marker whose ends were clicked at a quarter and its middle at eight
// times keeps each point's own precision, in the order the marker keeps
// its points (ends, then the middle), whatever the order of the clicks.
TEST_F(PlacedPrecisionTest, AMarkersPointsKeepTheirOwnZooms) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenCommitWindow(s);
    ASSERT_NE(w, nullptr);
    const T_POINT2D left{100, 500}, middle{150, 530}, right{200, 500};
    ASSERT_TRUE(s.Command(srccmd::kMarkerArc));
    s.SetView(*w, kCoarse, left);
    s.Click(left);
    s.SetView(*w, kFine, middle);
    s.Click(middle);
    s.SetView(*w, kCoarse, right);
    s.Click(right);
    VelumoLib::VelumoSrcDistortionMarker m{};
    m.Size = sizeof m;
    ASSERT_EQ(w->SourceImage()->GetDistortionMarker(0, &m), 0u);
    ASSERT_NEAR(m.Points[2].x, middle.x, 0.5);
    const auto kept = w->PlacedPrecisions().markers.find(m.ID);
    ASSERT_NE(kept, w->PlacedPrecisions().markers.end());
    EXPECT_NEAR(kept->second.points[0], kAtCoarse, 1e-9);
    EXPECT_NEAR(kept->second.points[1], kAtCoarse, 1e-9);
    EXPECT_NEAR(kept->second.points[2], kAtFine, 1e-9);
    EXPECT_NEAR(w->MarkerClickPrecision(m.ID), kAtCoarse, 1e-9);

    // Its middle moved at a quarter, then the move undone.
    s.SetView(*w, kCoarse, m.Points[2]);
    DragGrip(s, *w, EntityOf(*w, 7, 5001, m.ID), 2, m.Points[2],
             {m.Points[2].x, m.Points[2].y + 40});
    ASSERT_TRUE(s.Command(srccmd::kSelect));
    EXPECT_NEAR(w->PlacedPrecisions().markers[m.ID].points[2], kAtCoarse, 1e-9);
    Replay(s, *w, srccmd::kEditUndo);
    EXPECT_NEAR(w->PlacedPrecisions().markers[m.ID].points[2], kAtFine, 1e-9);
  });
}

}  // namespace
}  // namespace velumo::harness
