// Every tool commit, drag and grip family of the source-image window,
// through the real window: the act changes project and drawing together
// (the text after the act holds the expected fragment), one Undo gives the
// first state back, Redo the second, also when the drawing was rebuilt from
// the project between the act and the Undo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "dravio/model/entity_data.h"
#include "tests/velumo/srcimg/commits/commit_helpers.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector_types.h"

namespace velumo::harness {
namespace {

using S = TScene;
using Kartex::T_POINT2D;

struct TCommitCase {
  const char* name;
  std::function<void(TSession&, TSourceImageForm&)> act;
  // Lines of the canonical text after the act.
  std::vector<std::string> expect;
  // Objects the case needs besides the scene; none when empty.
  std::function<void(TSession&, TSourceImageForm&)> setup = {};
};

void Place(TSession& s, std::uint16_t command, std::initializer_list<T_POINT2D> points) {
  ASSERT_TRUE(s.Command(command));
  for (const T_POINT2D& p : points) s.Click(p);
}

void DragAll(TSession& s, std::uint16_t command) {
  ASSERT_TRUE(s.Command(srccmd::kEditSelectAll));
  ASSERT_TRUE(s.Command(command));
  // The drag vector (10, -20).
  s.Click({400, 300});
  s.Click({410, 280});
}

// Grip `grip` of the scene object of that pair (a construction line for
// type 14), dragged from `from` to `to`.
std::function<void(TSession&, TSourceImageForm&)> Grip(unsigned short type, unsigned app,
                                                       std::uint32_t grip, T_POINT2D from,
                                                       T_POINT2D to) {
  return [=](TSession& s, TSourceImageForm& w) {
    Dravio::ICADEntity* e =
        SourcePair(type, app) ? EntityOf(w, type, app, 1) : FirstEntityOf(w, type, app);
    DragGrip(s, w, e, grip, from, to);
  };
}

const TCommitCase kCases[] = {
    {"OpticalAxis",
     [](TSession& s, TSourceImageForm&) {
       Place(s, srccmd::kOpticalAxis, {{250, 260}});
     },
     {"source 0 id 1 file grid.png axis (250 260) computed 0"}},
    // Horizontal: angle pi/2, blue; flags 2 (no length), weight 1.
    {"HorizontalPlumbLine",
     [](TSession& s, TSourceImageForm&) {
       Place(s, srccmd::kHCad, {{600, 400}, {700, 420}});
     },
     {"  plumb 1 id 2 code LC2 (600 400) (700 420) angle 1.5707963267948966 length 0 weight 1 "
      "flags 2",
      "type 2 app 5000 slot0 2 layer 0 colour 16711680/0"}},
    // Vertical: angle 0, red.
    {"VerticalPlumbLine",
     [](TSession& s, TSourceImageForm&) {
       Place(s, srccmd::kVCad, {{600, 400}, {610, 500}});
     },
     {"  plumb 1 id 2 code LC2 (600 400) (610 500) angle 0 length 0 weight 1 flags 2",
      "type 2 app 5000 slot0 2 layer 0 colour 255/0"}},
    {"ControlPoint",
     [](TSession& s, TSourceImageForm&) {
       AnswerPointDialog(s, {}, "12.5", "-7", "4");
       Place(s, srccmd::kGCPoint, {{650, 450}});
     },
     {"  gcp 2 id 3 code PA3 at (650 450) xyz 12.5 -7 4 weight 1 flags 0",
      "type 1 app 5000 slot0 3 layer 0 colour 255/0"}},
    // The listed point keeps its id and place, takes the position, bit 2
    // cleared and bit 3 set; one step of two records.
    {"ControlPointTakesListedPoint",
     [](TSession& s, TSourceImageForm&) {
       AnswerPointDialog(s, "L9", "31.5", "42.25", "5");
       Place(s, srccmd::kGCPoint, {{650, 450}});
     },
     {"  gcp 1 id 2 code L9 at (650 450) xyz 31.5 42.25 5 weight 1 flags 8",
      "type 1 app 5000 slot0 2 layer 0 colour 255/0"}},
    // Clicked end, middle, end: kept as the arc's ends, then the point
    // between them.
    {"DistortionMarker",
     [](TSession& s, TSourceImageForm&) {
       Place(s, srccmd::kMarkerArc, {{100, 500}, {150, 550}, {200, 500}});
     },
     {"  marker 1 id 2 code MD2 kind 0 (100 500) (200 500) (150 550) flags 0"}},
    {"ConstructionLine",
     [](TSession& s, TSourceImageForm&) {
       Place(s, srccmd::kXLine, {{600, 100}, {700, 50}});
     },
     {"  vector 1 kind 16/0 colour 12632256 width -1 layer 0 flags 0 z 0 elevation 0",
      "    vertex (600 100) (600 100) 0"}},
    // Every selected object moves by (10, -20); the point keeps X, Y, Z.
    {"DragMove",
     [](TSession& s, TSourceImageForm&) { DragAll(s, srccmd::kDragMove); },
     {"  plumb 0 id 1 code LC1 (110 80) (110 280) angle 0 length 0 weight 1 flags 2",
      "  gcp 0 id 1 code PA1 at (210 180) xyz 10 20 3 weight 1 flags 0",
      "  marker 0 id 1 code MD1 kind 0 (510 80) (610 80) (560 130) flags 0",
      "    vertex (310 380) (300 400) 0"}},
    // Copies with new codes beside the originals, which stay.
    {"DragCopy",
     [](TSession& s, TSourceImageForm&) { DragAll(s, srccmd::kDragCopy); },
     {"  plumb 0 id 1 code LC1 (100 100) (100 300) angle 0 length 0 weight 1 flags 2",
      "  plumb 1 id 2 code LC2 (110 80) (110 280) angle 0 length 0 weight 1 flags 2",
      "  gcp 2 id 3 code PA3 at (210 180) xyz 10 20 3 weight 1 flags 0",
      "  marker 1 id 2 code MD2 kind 0 (510 80) (610 80) (560 130) flags 0",
      "    vertex (310 380) (300 400) 0"}},
    {"GripPointMoves",
     Grip(1, 5000, 0, S::kPoint, {230, 240}),
     {"  gcp 0 id 1 code PA1 at (230 240) xyz 10 20 3 weight 1 flags 0"}},
    {"GripPlumbLineFirstEnd",
     Grip(2, 5000, 0, S::kPlumb1, {90, 110}),
     {"  plumb 0 id 1 code LC1 (90 110) (100 300) angle 0 length 0 weight 1 flags 2"}},
    // The middle grip puts the line's midpoint on the target.
    {"GripPlumbLineMiddle",
     Grip(2, 5000, 1, {100, 200}, {140, 230}),
     {"  plumb 0 id 1 code LC1 (140 130) (140 330) angle 0 length 0 weight 1 flags 2"}},
    {"GripMarkerMiddlePoint",
     Grip(7, 5001, 2, S::kArc2, {550, 170}),
     {"  marker 0 id 1 code MD1 kind 0 (500 100) (600 100) (550 170) flags 0"}},
    {"GripConstructionLineSecondEnd",
     Grip(14, 5000, 2, S::kXLine2, {520, 480}),
     {"    vertex (520 480) (500 450) 0"}},
    // Grip 1 translates the line so that its midpoint lands on the target.
    {"GripConstructionLineMiddle",
     Grip(14, 5000, 1, {400, 425}, {410, 435}),
     {"    vertex (310 410) (300 400) 0", "    vertex (510 460) (500 450) 0"}},
    // The whole road: a pick selects the plumb line, a press on its end
    // grip under the selection tool starts the handle mover.
    {"GripThroughTheSelectionTool",
     [](TSession& s, TSourceImageForm&) {
       s.Click({100, 200});
       // The cursor rests on the grip first, as a person's does.
       s.Move(S::kPlumb2);
       s.Drag(S::kPlumb2, {130, 320});
     },
     {"  plumb 0 id 1 code LC1 (100 100) (130 320) angle 0 length 0 weight 1 flags 2"}},
    // A vector line follows its grips as a construction line does: the
    // second end is grip 2 (vertex 1), the middle grip translates it.
    {"GripVectorLineSecondEnd",
     Grip(2, 5003, 2, {700, 550}, {720, 560}),
     {"    vertex (600 500)", "    vertex (720 560)"},
     [](TSession& s, TSourceImageForm& w) {
       AddVector(s, w, VelumoLib::VVK_LINE, {{600, 500}, {700, 550}});
     }},
    {"GripVectorLineMiddle",
     Grip(2, 5003, 1, {650, 525}, {660, 535}),
     {"    vertex (610 510)", "    vertex (710 560)"},
     [](TSession& s, TSourceImageForm& w) {
       AddVector(s, w, VelumoLib::VVK_LINE, {{600, 500}, {700, 550}});
     }},
    // Other vectors: the grip is the vertex.
    {"GripPolylineVertex",
     Grip(3, 5001, 2, {700, 100}, {720, 90}),
     {"    vertex (600 100)", "    vertex (650 150)", "    vertex (720 90)"},
     [](TSession& s, TSourceImageForm& w) {
       AddVector(s, w, VelumoLib::VVK_POLYLINE, {{600, 100}, {650, 150}, {700, 100}});
     }},
};

void PrintTo(const TCommitCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolCommitTest : public SessionTest,
                       public ::testing::WithParamInterface<std::tuple<TCommitCase, bool>> {};

TEST_P(ToolCommitTest, UndoAndRedoGiveBothStatesBack) {
  const auto& [c, reload] = GetParam();
  RunSession([&, c = c, reload = reload](TSession& s) {
    TSourceImageForm* w = OpenCommitWindow(s);
    ASSERT_NE(w, nullptr);
    BuildScene(s, *w);
    if (c.setup) c.setup(s, *w);
    const std::string after = ReloadRoundTrip(
        s, *w, [&] { c.act(s, *w); }, reload);
    for (const std::string& line : c.expect)
      EXPECT_NE(("\n" + after).find("\n" + line), std::string::npos) << "missing: " << line << "\n"
                                                                     << after;
  });
}

INSTANTIATE_TEST_SUITE_P(Families, ToolCommitTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_ReloadBeforeUndo" : "");
                         });

}  // namespace
}  // namespace velumo::harness
