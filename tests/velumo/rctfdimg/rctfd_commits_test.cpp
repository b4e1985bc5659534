// The rectified window's commits through the real program: every drawing
// tool, control points and measures with their dialogs, grip drags, Z and
// the main polygon, each one step that Undo takes back and Redo gives again
// (also after the drawing was rebuilt from the project); Undo and Redo from
// the menu and the keys; save and reopen; a picture for a person to look at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/ferrux/list_tools.h"
#include "platform/pixara/roto_trans_imp.h"
#include "platform/tabrex/ptr_list_imp.h"
#include "platform/tabrex/tagged_val_set.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/dialogs/rctfd_kmeasure_edit_dlg.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumo/rctfdimg/tools/rctfd_commits.h"
#include "velumolib/project/rectified_image.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// Adds nothing to SessionTest. Each test hands its whole body to RunSession as a lambda, so a
// failing ASSERT_ leaves that lambda and not the TEST_F body itself.
class RctfdCommitsTest : public SessionTest {};

// The scene is kept beside the form because reopening the project needs it again. The form pointer
// is plain: it is null when the window did not open, and it has to be set anew after a close and
// reopen.
struct TCommitWindow {
  TScene scene;
  TRectifiedImageForm* form = nullptr;
};

// A georeferenced rectified image (space = drawing) in its window.
TCommitWindow OpenCommitScene(TSession& s) {
  TCommitWindow w;
  w.scene = MakeScene(s);
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
  // EXPECT_ and not ASSERT_, since a fatal assertion cannot be used in a function that returns a
  // value. The callers check w.form for null instead.
  EXPECT_EQ(w.scene.image->SetRotoTrans(rt.get()), 0u);
  w.form = Open(s, w.scene);
  // Every test starts from the same view, 1.0 around the middle of the rectangle. Clicks are given
  // as drawing points and depend on it.
  if (w.form) s.SetView(*w.form, 1.0, {kRectW / 2.0, kRectH / 2.0});
  return w;
}

// The status of GetCount is not looked at: n starts at 0, so a call that writes nothing reads as
// an empty list.
std::uint32_t VectorCount(const TCommitWindow& w) {
  std::uint32_t n = 0;
  w.form->Vectors()->GetCount(&n);
  return n;
}

// Needs at least one vector: with none, VectorCount(w) - 1 wraps round to the largest unsigned
// index. When no vector comes back, the zeroed kind is returned.
VelumoLib::VelumoVectorKind LastKind(const TCommitWindow& w) {
  VelumoLib::IVelumoVector* raw = nullptr;
  w.form->Vectors()->GetVectorByIndex(VectorCount(w) - 1, &raw);
  // Adopt takes over the reference that came out through raw, so it is released when v goes out of
  // scope.
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  VelumoLib::VelumoVectorKind kind{};
  if (v) v->GetKind(&kind);
  return kind;
}

// Copies the vertices out, so the result stays valid after the reference to the vector is released
// and can be compared with a later state. Like LastKind, it needs a vector in the list; a null one
// gives an empty result.
std::vector<VelumoLib::VelumoVectorVertex> LastVertices(const TCommitWindow& w) {
  VelumoLib::IVelumoVector* raw = nullptr;
  w.form->Vectors()->GetVectorByIndex(VectorCount(w) - 1, &raw);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  std::vector<VelumoLib::VelumoVectorVertex> out;
  std::uint32_t n = 0;
  if (v) v->GetVtxCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoVectorVertex vtx{};
    // The record carries its own size, which is filled in before the call, as with the control
    // point and measure records further down.
    vtx.Size = sizeof vtx;
    v->GetVtx(i, &vtx);
    out.push_back(vtx);
  }
  return out;
}

// One use of a tool and what it should leave behind. Draw reads only tool, points and enter; kind
// and vertices are for the test that runs the whole table, so other callers may pass 0 for them.
struct TDrawRun {
  const char16_t* tool;
  std::vector<T_POINT2D> points;
  bool enter;  // list tools end with Enter
  std::uint32_t kind;
  std::size_t vertices;
};

// Other tests pick entries by index: 0 is the point, 1 the line and 3 the rectangle, so new
// entries belong at the end. The vertex count is what is stored, not what is clicked: a rectangle
// takes two clicks and stores four corners, a circle by three points takes three and stores two.
const TDrawRun kDrawRuns[] = {
    {u"_v_point", {{150, 150}}, false, VelumoLib::VVK_POINT, 1},
    {u"_v_line", {{200, 200}, {400, 300}}, false, VelumoLib::VVK_LINE, 2},
    {u"_v_xline", {{200, 220}, {400, 320}}, false, VelumoLib::VVK_XLINE, 2},
    {u"_v_rect", {{100, 500}, {300, 600}}, false, VelumoLib::VVK_POLYGON, 4},
    {u"_v_square", {{600, 500}, {700, 600}}, false, VelumoLib::VVK_POLYGON, 4},
    {u"_v_circle2p", {{500, 300}, {580, 300}}, false, VelumoLib::VVK_CIRCLE, 2},
    {u"_v_circle3p", {{600, 300}, {800, 300}, {700, 380}}, false, VelumoLib::VVK_CIRCLE, 2},
    {u"_v_arc3p", {{200, 100}, {400, 100}, {300, 180}}, false, VelumoLib::VVK_ARC3P, 3},
    {u"_v_pline", {{450, 420}, {500, 470}, {560, 420}}, true, VelumoLib::VVK_POLYLINE, 3},
    {u"_v_pgon", {{700, 100}, {800, 150}, {900, 100}}, true, VelumoLib::VVK_POLYGON, 3},
    {u"_v_cpxpline", {{100, 300}, {150, 350}, {200, 300}}, true, VelumoLib::VVK_COMPLEXPLINE, 3},
    {u"_v_spline", {{300, 600}, {400, 650}, {500, 600}}, true, VelumoLib::VVK_SPLINE, 3},
    {u"_v_text", {{600, 650}, {800, 650}}, false, VelumoLib::VVK_TEXT, 2},
};

// Runs one tool from activation to commit. A failed ASSERT_ here only returns from Draw, and the
// caller goes on. The tool is not put away afterwards: a caller that wants to select next sends
// Escape itself.
void Draw(TSession& s, TCommitWindow& w, const TDrawRun& run) {
  ASSERT_EQ(w.form->ActivateTool(run.tool, 0), 0u);
  for (const T_POINT2D& p : run.points) s.Click(p);
  // A tool with a fixed number of points finishes on its last click; a list tool goes on
  // collecting until Enter.
  if (run.enter) s.Key(Qt::Key_Return);
  // Callers read counts and snapshots right after Draw returns, so events still waiting are dealt
  // with first.
  s.Settle();
}

// Has to be called before the click that places the point, because the answer must be waiting when
// the dialog opens. The lambda captures by value: it runs after this function has returned, when
// references to its parameters could be dead.
void AnswerGCPoint(TSession& s, const QString& code, const QString& x, const QString& y,
                   const QString& z, bool ok) {
  s.Answer<TRctfdGCPointEditDlg>([=](TRctfdGCPointEditDlg& d) {
    d.show();
    // An empty code leaves the combo box as the dialog filled it.
    if (!code.isEmpty()) d.findChild<QComboBox*>("CodeComboBox")->setEditText(code);
    d.findChild<QLineEdit*>("O_X_Edit")->setText(x);
    d.findChild<QLineEdit*>("O_Y_Edit")->setText(y);
    d.findChild<QLineEdit*>("O_Z_Edit")->setText(z);
    // The children are found by object name and used without a null check, so renaming a widget in
    // the dialog has to be followed here.
    QTest::mouseClick(d.findChild<QPushButton*>(ok ? "OkBtn" : "CancelButton"), Qt::LeftButton);
  });
}

// The counterpart for known measures, under the same rule: call it before the clicks that place
// the measure. The length is passed as text so that the dialog's own parsing is part of the test.
void AnswerKMeasure(TSession& s, const QString& length, bool ok) {
  s.Answer<TRctfdKMeasureEditDlg>([=](TRctfdKMeasureEditDlg& d) {
    d.show();
    d.findChild<QLineEdit*>("LengthEdit")->setText(length);
    QTest::mouseClick(d.findChild<QPushButton*>(ok ? "OkBtn" : "CancelButton"), Qt::LeftButton);
  });
}

TEST_F(RctfdCommitsTest, EveryDrawingToolMakesOneVectorThatUndoAndRedoTakeAndGiveBack) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    for (const TDrawRun& run : kDrawRuns) {
      // All tools share one loop, so the tool's name is added to each failure message.
      SCOPED_TRACE(QString::fromStdU16String(run.tool).toStdString());
      // Taken anew for each tool, since the vectors of the earlier ones stay in the window: 0
      // before the first tool, 12 before the last.
      const std::uint32_t before = VectorCount(w);
      s.RoundTrip([&] { Draw(s, w, run); });
      // Read after RoundTrip, so the count, kind and vertices are those of the vector as it stands
      // once undo and redo are through.
      ASSERT_EQ(VectorCount(w), before + 1);
      EXPECT_EQ(LastKind(w).Kind, run.kind);
      EXPECT_EQ(LastVertices(w).size(), run.vertices);
      s.Key(Qt::Key_Escape);
    }
  });
}

TEST_F(RctfdCommitsTest, ARectangleKeepsItsCornersInOrderAndAClosedPolylineIsAPolygon) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    // Kind and vertex count are 0 because Draw does not read them.
    Draw(s, w, {u"_v_rect", {{10, 20}, {30, 5}}, false, 0, 0});
    const auto corners = LastVertices(w);
    ASSERT_EQ(corners.size(), 4u);
    // From the clicks (10, 20) and (30, 5) come the first corner, then first x with second y, the
    // second corner, and second x with first y. The corners are not sorted into a minimum and a
    // maximum.
    const T_POINT2D expected[4] = {{10, 20}, {10, 5}, {30, 5}, {30, 20}};
    for (int i = 0; i < 4; ++i) {
      // The position came through mouse events on the window, so it may be off by a fraction of a
      // unit. The space value below is held against the stored image value, not the clicked one,
      // and can therefore be compared exactly.
      EXPECT_NEAR(corners[i].ImagePt.x, expected[i].x, 1.0) << i;
      EXPECT_NEAR(corners[i].ImagePt.y, expected[i].y, 1.0) << i;
      // Space follows drawing through the (identity) georeference.
      EXPECT_DOUBLE_EQ(corners[i].WorldPt.x, corners[i].ImagePt.x);
    }
    // Too few points: nothing made, no step.
    const std::uint32_t vectors = VectorCount(w);
    // The second argument picks the side of the stack: false counts undo steps, true counts redo
    // steps.
    const unsigned steps = AppUndoStack->StepCount(w.form->DocKey(), false);
    // Enter ends the list after two points, one short of the smallest polygon.
    Draw(s, w, {u"_v_pgon", {{100, 100}, {200, 100}}, true, 0, 0});
    EXPECT_EQ(VectorCount(w), vectors);
    EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), false), steps);
  });
}

// A finished notification as the list tools send it.
struct TListFigure {
  // The list and the record hold pointers, not copies: the list points into this vector and the
  // record is given the list. Keep the whole figure alive while its record is in use and do not
  // copy it, as a copy's list would still point at the first figure's points.
  std::vector<Utensa::ToolPoint> points;
  Fondix::StdRef<Tabrex::IPtrList> list =
      Fondix::StdRef<Tabrex::IPtrList>::Adopt(new Tabrex::IPtrListImp());
  Utensa::ToolNotification record{Utensa::kNotifyFinished};
  TListFigure(std::initializer_list<T_POINT2D> at, bool closed = false) {
    for (const T_POINT2D& p : at) {
      Utensa::ToolPoint tp{};
      Utensa::InitVertexRecord(tp);
      // Drawing and space get the same coordinates, which is what the identity georeference of the
      // scene gives.
      tp.DrawingX = tp.SpaceX = p.x;
      tp.DrawingY = tp.SpaceY = p.y;
      points.push_back(tp);
    }
    // A second loop, because push_back may move the vector's storage. Addresses are taken only
    // once all points are in; taken in the first loop, the earlier ones could be left dangling.
    for (Utensa::ToolPoint& tp : points) list->Append(&tp, nullptr);
    record.List = list.get();
    // Written for open figures too, so the commit finds a definite 0 or 1.
    record.Write<std::uint32_t>(Ferrux::CListTool::kClosedAt, closed ? 1 : 0);
  }
};

// The counterpart for tools with a fixed number of points. Each point is written into its own slot
// of the record, so the record can be returned by value and owns no list. The number of points
// must not exceed the slots in kPointAt.
Utensa::ToolNotification FixedFigure(std::initializer_list<T_POINT2D> at) {
  Utensa::ToolNotification record(Utensa::kNotifyFinished);
  int i = 0;
  for (const T_POINT2D& p : at) {
    Utensa::ToolPoint tp{};
    Utensa::InitVertexRecord(tp);
    tp.DrawingX = tp.SpaceX = p.x;
    tp.DrawingY = tp.SpaceY = p.y;
    record.SetPointAt(Ferrux::kPointAt[i++], tp);
  }
  return record;
}

TEST_F(RctfdCommitsTest, FigureRulesOfTheDrawingCommits) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    // Free hand: a point counts after a move of more than 2 on an axis;
    // the last point always does.
    const struct {
      // The distance is measured from the last point kept, not from the one before. In the first
      // trace (1.5, 2.5) stays because it is 2.5 above (0, 0), though only 1.5 above the dropped
      // (1, 1). (3.0, 2.6) is 1.5 from the kept point and goes. In the second trace a move of
      // exactly 2.0 is not enough. In the third (0.5, 1.5) stays only because it is the last.
      std::initializer_list<T_POINT2D> trace;
      std::vector<T_POINT2D> kept;
    } traces[] = {
        {{{0, 0}, {1, 1}, {1.5, 2.5}, {3.0, 2.6}, {3.1, 2.6}}, {{0, 0}, {1.5, 2.5}, {3.1, 2.6}}},
        {{{0, 0}, {2.0, 0}, {5, 0}}, {{0, 0}, {5, 0}}},
        {{{0, 0}, {1, 1}, {0.5, 1.5}}, {{0, 0}, {0.5, 1.5}}},
    };
    for (const auto& t : traces) {
      TListFigure figure(t.trace);
      // The commit is called directly with a made-up notification, past mouse and view, so the
      // stored coordinates can be compared exactly. The answer 0 means that the vector was made.
      ASSERT_EQ(rctfd::OnVectorToolDone(*w.form, u"_v_freehand", figure.record), 0);
      const auto vertices = LastVertices(w);
      ASSERT_EQ(vertices.size(), t.kept.size());
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(double{vertices[i].ImagePt.x}, t.kept[i].x) << i;
        EXPECT_EQ(double{vertices[i].ImagePt.y}, t.kept[i].y) << i;
      }
    }
    // A polyline reported closed is a polygon and its entity a closed one.
    TListFigure closed({{100, 100}, {200, 100}, {150, 200}}, true);
    ASSERT_EQ(rctfd::OnVectorToolDone(*w.form, u"_v_pline", closed.record), 0);
    EXPECT_EQ(LastKind(w).Kind, VelumoLib::VVK_POLYGON);
    // Three points on a line make no circle, and nothing is made.
    const std::uint32_t vectors = VectorCount(w);
    // All three points lie on y = x, so no centre is equally far from them.
    const auto collinear = FixedFigure({{0, 0}, {10, 10}, {20, 20}});
    EXPECT_EQ(rctfd::OnVectorToolDone(*w.form, u"_v_circle3p", collinear), 2);
    EXPECT_EQ(VectorCount(w), vectors);
    // The circle by three points keeps its centre and the point at angle 0.
    const auto round = FixedFigure({{0, 0}, {20, 0}, {10, 10}});
    ASSERT_EQ(rctfd::OnVectorToolDone(*w.form, u"_v_circle3p", round), 0);
    const auto circle = LastVertices(w);
    ASSERT_EQ(circle.size(), 2u);
    EXPECT_NEAR(circle[0].ImagePt.x, 10, 1e-9);
    EXPECT_NEAR(circle[0].ImagePt.y, 0, 1e-9);
    EXPECT_NEAR(circle[1].ImagePt.x, 20, 1e-9);
    EXPECT_NEAR(circle[1].WorldPt.x, 20, 1e-9);
    // A negative default sign gives the new vector the negative-solid flag.
    Tabrex::TaggedValSetValue sign{};
    // Kept as the last case, because the setting stays in the window's document settings and would
    // apply to vectors made after it.
    sign.Size = Tabrex::kTaggedValSetValueSize;
    sign.Tag = kRctfdSignTag;
    sign.Value.I32 = -1;
    w.form->DocumentSettings()->SetValue(&sign);
    ASSERT_EQ(rctfd::OnVectorToolDone(*w.form, u"_v_line", FixedFigure({{1, 1}, {9, 9}})), 0);
    VelumoLib::IVelumoVector* raw = nullptr;
    w.form->Vectors()->GetVectorByIndex(VectorCount(w) - 1, &raw);
    const auto line = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    // CheckFlag answers with a status, not a truth value: 0 says that the flag is set.
    EXPECT_EQ(line->CheckFlag(4), 0u);
  });
}

TEST_F(RctfdCommitsTest, ControlPointsAndMeasuresGoWithUndoAndComeBackWithRedo) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    // The tool command, the dialog and the click all happen inside the round trip, so together
    // they have to make a single step.
    s.RoundTrip([&] {
      ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
      // The answer is set up after the tool is chosen but before the click, which is what brings
      // up the dialog.
      AnswerGCPoint(s, {}, "1000.5", "2000.25", "12", true);
      s.Click({250, 250});
    });
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    ASSERT_EQ(w.form->RectifiedImage()->GetGCPoint(0, &p), 0u);
    // X comes from the text typed in the dialog and is exact; the image point comes from the click
    // and is only near.
    EXPECT_DOUBLE_EQ(p.X, 1000.5);
    EXPECT_NEAR(p.ImagePt.x, 250, 1.0);
    s.RoundTrip([&] {
      ASSERT_TRUE(s.Command(rctcmd::kKnownMeasureTool));
      AnswerKMeasure(s, "4.25", true);
      s.Click({100, 100});
      s.Click({600, 100});
    });
    VelumoLib::VelumoRctfdKnownMeasure k{};
    k.Size = sizeof k;
    ASSERT_EQ(w.form->RectifiedImage()->GetKnownMeasure(0, &k), 0u);
    // The length is the one typed, not the 500 units between the two clicks.
    EXPECT_DOUBLE_EQ(k.Length, 4.25);
    s.RoundTrip([&] {
      ASSERT_TRUE(s.Command(rctcmd::kQueryMeasureTool));
      // This tool asks nothing, so no answer is prepared: the length is computed from the two
      // clicks.
      s.Click({100, 600});
      s.Click({400, 200});
    });
    VelumoLib::VelumoRctfdComputedMeasure c{};
    c.Size = sizeof c;
    ASSERT_EQ(w.form->RectifiedImage()->GetComputedMeasure(0, &c), 0u);
    // The root of 300 * 300 + 400 * 400 is 500. The tolerance is wider than for a single point
    // because both ends come from clicks.
    EXPECT_NEAR(c.Length, 500, 2.0);  // 300 across, 400 up
    EXPECT_EQ(c.Flags & 1u, 1u);      // in space units
  });
}

TEST_F(RctfdCommitsTest, CancelledDialogsLeaveNoObjectNoEntityAndNoStep) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    // Taken before the first tool is chosen, so that whatever either cancelled dialog leaves
    // behind shows up as a difference.
    const std::string before = s.Snapshot();
    ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
    AnswerGCPoint(s, {}, "1", "2", "3", false);
    s.Click({250, 250});
    ASSERT_TRUE(s.Command(rctcmd::kKnownMeasureTool));
    AnswerKMeasure(s, "4", false);
    s.Click({100, 100});
    s.Click({600, 100});
    // Leaves the measure tool before comparing, so that a tool still at work cannot account for a
    // difference.
    s.Key(Qt::Key_Escape);
    // What follows << is evaluated only on failure, so the extra snapshot and the line diff cost
    // nothing when the test passes.
    EXPECT_EQ(s.Snapshot(), before) << LineDiff(before, s.Snapshot());
  });
}

// A control point or known measure whose dialog is cancelled gives no ID
// away: the next one placed takes the ID the image would have given
// before, as the project saves it.
TEST_F(RctfdCommitsTest, CancelledDialogsGiveNoIDAway) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    // NextIDs is reached through the implementation interface, hence the cast and its null check.
    auto* image = dynamic_cast<VelumoLib::IVelumoRectifiedImageImp*>(w.form->RectifiedImage());
    ASSERT_NE(image, nullptr);
    // A copy, not a reference, so it keeps the values from before the first dialog.
    const auto ids = image->NextIDs();
    // Two rounds, so that an ID lost only on a repeated cancel is noticed as well.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
      AnswerGCPoint(s, {}, "1", "2", "3", false);
      s.Click({250, 250});
      ASSERT_TRUE(s.Command(rctcmd::kKnownMeasureTool));
      AnswerKMeasure(s, "4", false);
      s.Click({100, 100});
      s.Click({600, 100});
      s.Key(Qt::Key_Escape);
    }
    EXPECT_EQ(image->NextIDs().gcPoint, ids.gcPoint);
    EXPECT_EQ(image->NextIDs().knownMeasure, ids.knownMeasure);

    ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
    AnswerGCPoint(s, {}, "1", "2", "3", true);
    s.Click({250, 250});
    ASSERT_TRUE(s.Command(rctcmd::kKnownMeasureTool));
    AnswerKMeasure(s, "4", true);
    s.Click({100, 100});
    s.Click({600, 100});
    s.Key(Qt::Key_Escape);
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    ASSERT_EQ(image->GetGCPoint(0, &p), 0u);
    // The first object that is accepted gets the very ID noted before the four cancelled dialogs.
    EXPECT_EQ(p.ID, ids.gcPoint);
    VelumoLib::VelumoRctfdKnownMeasure k{};
    k.Size = sizeof k;
    ASSERT_EQ(image->GetKnownMeasure(0, &k), 0u);
    EXPECT_EQ(k.ID, ids.knownMeasure);
    // The counter moves by one for the accepted point and by nothing for the cancelled ones; the
    // same holds for the measure.
    EXPECT_EQ(image->NextIDs().gcPoint, ids.gcPoint + 1);
    EXPECT_EQ(image->NextIDs().knownMeasure, ids.knownMeasure + 1);
  });
}

TEST_F(RctfdCommitsTest, ABadLengthIsRefusedAndTheDialogStaysOpen) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    ASSERT_TRUE(s.Command(rctcmd::kKnownMeasureTool));
    // One handler does the whole conversation with a single dialog: five refusals, then a length
    // that is accepted. Capturing s by reference is fine here, as the dialog opens from the clicks
    // below while s is still alive.
    s.Answer<TRctfdKMeasureEditDlg>([&s](TRctfdKMeasureEditDlg& d) {
      d.show();
      auto* length = d.findChild<QLineEdit*>("LengthEdit");
      auto* ok = d.findChild<QPushButton*>("OkBtn");
      // Each text fails in its own way: zero and a negative number are not lengths, "abc" is no
      // number, "nan" is a number word that compares false with everything, and 1e400 is beyond
      // the largest double, about 1.8e308.
      for (const char* bad : {"0", "-2", "abc", "nan", "1e400"}) {
        length->setText(QString::fromLatin1(bad));
        // Announced before the click, because the message box opens while the click is being
        // handled.
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5622));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible()) << bad;
      }
      // Any length above zero will do. At four decimals this one would read 0.0000, so it also
      // shows that the value is stored without such rounding.
      length->setText("0.00001");
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    s.Click({100, 100});
    s.Click({600, 100});
    VelumoLib::VelumoRctfdKnownMeasure k{};
    k.Size = sizeof k;
    ASSERT_EQ(w.form->RectifiedImage()->GetKnownMeasure(0, &k), 0u);
    EXPECT_DOUBLE_EQ(k.Length, 0.00001);
  });
}

TEST_F(RctfdCommitsTest, AGripDragIsOneStepAndSurvivesARebuiltDrawing) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    Draw(s, w, kDrawRuns[1]);  // a line from (200, 200) to (400, 300)
    s.Key(Qt::Key_Escape);
    // Only the project is compared in this test, because selecting and reloading change the
    // window's drawing as well.
    const std::string before = s.ProjectSnapshot();
    // Selected with a click on the line, then its end grip dragged.
    s.Click({300, 250});
    // The pointer goes to the grip before the button is pressed. (401, 301) is one unit off the
    // line's end at (400, 300), so the grip has to be caught from nearby.
    s.Move({401, 301});
    s.Press({401, 301});
    // Passes (413, 313), (425, 325), (437, 337) and (449, 349) before the release at (450, 350).
    // The positions on the way must not become steps of their own.
    for (int i = 1; i <= 4; ++i) s.Move({401 + 12.0 * i, 301 + 12.0 * i});
    s.Release({450, 350});
    s.Settle();
    const auto moved = LastVertices(w);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NEAR(moved[1].ImagePt.x, 450, 1.0);
    EXPECT_NEAR(moved[1].WorldPt.y, 350, 1.0);
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    const std::string after = s.ProjectSnapshot();
    // Without a real change the comparisons after undo and redo below would prove nothing.
    ASSERT_NE(after, before);
    // The window rebuilds its drawing from the project between the drag
    // and its undo: the records still find their objects.
    w.form->ReloadDrawing(true);
    EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
    EXPECT_EQ(s.ProjectSnapshot(), before) << LineDiff(before, s.ProjectSnapshot());
    w.form->ReloadDrawing(true);
    EXPECT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(s.ProjectSnapshot(), after) << LineDiff(after, s.ProjectSnapshot());
  });
}

TEST_F(RctfdCommitsTest, SetZGivesTheSelectionThePickedZInOneStep) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    Draw(s, w, kDrawRuns[1]);
    s.Key(Qt::Key_Escape);
    // The picked point's Z is the window's default Z.
    Tabrex::TaggedValSetValue v{};
    v.Size = Tabrex::kTaggedValSetValueSize;
    v.Tag = kRctfdZDefaultTag;
    // Set before the tool is used, because the picked point takes its Z from this setting.
    v.Value.F64 = 7.5;
    w.form->DocumentSettings()->SetValue(&v);
    w.form->DoCmd_SelectAll();
    s.RoundTrip([&] {
      ASSERT_EQ(w.form->ActivateTool(u"_setz", 0), 0u);
      // Well away from the line: only the Z of the picked point matters, not what lies under it.
      s.Click({800, 600});
    });
    double z = 0;
    VelumoLib::IVelumoVector* raw = nullptr;
    ASSERT_EQ(w.form->Vectors()->GetVectorByIndex(0, &raw), 0u);
    // The adopted reference is a temporary, so the vector is released at the end of this
    // statement.
    Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw)->GetZ(&z);
    EXPECT_DOUBLE_EQ(z, 7.5);
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    // With nothing selected no step is left.
    w.form->DoCmd_UnselectAll();
    const unsigned steps = AppUndoStack->StepCount(w.form->DocKey(), false);
    // Activated again because the first pick handed back to the selection tool.
    ASSERT_EQ(w.form->ActivateTool(u"_setz", 0), 0u);
    s.Click({800, 600});
    EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), false), steps);
  });
}

// The default Z and elevation tools show the new default in the status
// panel at once, and stay active for another pick.
TEST_F(RctfdCommitsTest, PickedDefaultsShowInTheStatusPanel) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    IRctfdImgFormTools* host = w.form->ToolHost();
    ASSERT_NE(host, nullptr);
    const TRctfdStatusLabels& labels = w.form->StatusLabels();
    const QString metre = GetMsg(msg::m603);
    struct TDefaultPick {
      const char16_t* tool;
      double z;
      QString zDefault, eDefault, zCoord;
    };
    // The rows build on each other and must stay in this order: the second still expects the
    // default Z of 4.25 set by the first. The coordinate label joins both as Z/elevation, so it
    // goes from 4.2500/0.0000 to 4.2500/-1.5000.
    const TDefaultPick picks[] = {
        {u"_setzdef", 4.25, "4.2500 " + metre, "0.0000 " + metre, "4.2500/0.0000 " + metre},
        {u"_setelevdef", -1.5, "4.2500 " + metre, "-1.5000 " + metre, "4.2500/-1.5000 " + metre},
    };
    // Gives the coordinate labels a known pointer position, which the commits below must leave
    // alone.
    s.Move({250, 300});
    EXPECT_EQ(labels.ZDefLabel()->text(), "0.0000 " + metre);
    const QString x = w.form->XCoordLabel()->text();
    for (const TDefaultPick& pick : picks) {
      SCOPED_TRACE(QString::fromStdU16String(pick.tool).toStdString());
      ASSERT_EQ(w.form->ActivateTool(pick.tool, 0), 0u);
      Utensa::ToolNotification picked = FixedFigure({{600, 400}});
      Utensa::ToolPoint p = picked.PointAt(Ferrux::kPointAt[0]);
      p.SpaceZ = pick.z;
      // PointAt was copied into p, so the changed Z has to be written back into the record.
      picked.SetPointAt(Ferrux::kPointAt[0], p);
      // Goes in through the host, as a finished tool would, without a click. No mouse event moves
      // the pointer, so a changed X label could only come from the commit.
      EXPECT_EQ(host->OnToolFinished(host->Tool(pick.tool), &picked), 0);
      EXPECT_EQ(labels.ZDefLabel()->text(), pick.zDefault);
      EXPECT_EQ(labels.EDefLabel()->text(), pick.eDefault);
      EXPECT_EQ(labels.ZCoordLabel()->text(), pick.zCoord);
      EXPECT_EQ(w.form->XCoordLabel()->text(), x) << "the pointer's position stays";
      EXPECT_TRUE(w.form->IsActiveTool(pick.tool));
    }
  });
}

TEST_F(RctfdCommitsTest, TheMainPolygonIsOneStepAndGivesTheSelectionToolBack) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    s.RoundTrip([&] {
      ASSERT_TRUE(s.Command(rctcmd::kMainPolygon));
      for (const T_POINT2D& p : {T_POINT2D{100, 100}, T_POINT2D{900, 100}, T_POINT2D{900, 600},
                                 T_POINT2D{100, 600}, T_POINT2D{50, 350}})
        s.Click(p);
      s.Key(Qt::Key_Return);
    });
    EXPECT_EQ(LastKind(w).Kind, VelumoLib::VVK_POLYGON);
    // The subtype is what sets the main polygon apart; its kind is the same as that of an ordinary
    // polygon.
    EXPECT_EQ(LastKind(w).SubType, 1u);
    EXPECT_EQ(LastVertices(w).size(), 5u);
    EXPECT_TRUE(w.form->IsActiveTool(u"_select"));
    std::uint32_t runtime = 0;
    EXPECT_TRUE(w.form->FindMainPolygon(false, &runtime));
    // The variable starts at 0, so this also shows that FindMainPolygon filled it in.
    EXPECT_NE(runtime, 0u);
  });
}

// No entity kind shows a legend: its commit takes the new vector back and
// answers the conversion's refusal, leaving the project, the selection, the
// tool and the undo stack as they were.
TEST_F(RctfdCommitsTest, TheLegendCommitTakesItsVectorBackForWantOfAnEntity) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    Draw(s, w, kDrawRuns[1]);
    s.Key(Qt::Key_Escape);
    IRctfdImgFormTools* host = w.form->ToolHost();
    ASSERT_NE(host, nullptr);
    // A handler is registered, so the refusal below comes out of the commit and not from the lack
    // of one.
    EXPECT_TRUE(host->HasCommitHandler(u"_v_wd_legend"));
    const unsigned undo = AppUndoStack->StepCount(w.form->DocKey(), false);
    const unsigned redo = AppUndoStack->StepCount(w.form->DocKey(), true);
    const std::uint32_t vectors = VectorCount(w);
    auto commit = [&] {
      Utensa::ToolNotification corners = FixedFigure({{100, 100}, {300, 200}});
      return host->OnToolFinished(host->Tool(u"_v_wd_legend"), &corners);
    };
    // The redo count is checked as well: a step that was pushed and then undone would leave the
    // undo count right but add one there.
    auto unchanged = [&] {
      EXPECT_EQ(VectorCount(w), vectors);
      EXPECT_EQ(LastKind(w).Kind, VelumoLib::VVK_LINE);
      EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), false), undo);
      EXPECT_EQ(AppUndoStack->StepCount(w.form->DocKey(), true), redo);
    };
    // From the tool itself: it stays active.
    ASSERT_EQ(w.form->ActivateTool(u"_v_wd_legend", 0), 0u);
    EXPECT_EQ(commit(), 10);
    s.Settle();
    unchanged();
    EXPECT_TRUE(w.form->IsActiveTool(u"_v_wd_legend")) << "the commit switches no tool";
    // With a selection: with no old legend nothing is deleted or unselected.
    w.form->DoCmd_SelectAll();
    s.Settle();
    // Taken with the line selected, so the comparison after the second commit covers this state
    // too.
    const std::string before = s.Snapshot();
    EXPECT_EQ(commit(), 10);
    s.Settle();
    unchanged();
    unsigned selected = 0;
    w.form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(s.Snapshot(), before);
  });
}

// A creator that also makes the legend's entity, which the program's own
// creator refuses: it stands for an old legend in the drawing.
class TLegendEntityCreator : public IVelumoCADEntityCreatorImp {
 public:
  using IVelumoCADEntityCreatorImp::IVelumoCADEntityCreatorImp;
  // Both numbers must match for this class to act; every other pair goes on to the base class, so
  // lines are still made as usual.
  static constexpr unsigned kType = kImgInfosEntityType, kAppId = kVectorAppIdMainPolygon;
  // First half of making the entity: the zeroed data record with its header. AllocEntityIntf then
  // recognises the record by the type and application ID written here.
  int AllocEntityData(unsigned type, unsigned appId, Dravio::CADEntityDataHdr** out) override {
    if (type != kType || appId != kAppId || !out)
      return IVelumoCADEntityCreatorImp::AllocEntityData(type, appId, out);
    auto* rec =
        static_cast<WDCADEntityData_ImgInfos*>(std::calloc(1, sizeof(WDCADEntityData_ImgInfos)));
    rec->Hdr.IntfID = static_cast<unsigned short>(type);
    rec->Hdr.AppID = appId;
    InitEntityDataHdr(&rec->Hdr);
    rec->Info.Size = VelumoLib::kImageInfoSize;
    *out = &rec->Hdr;
    return 0;
  }
  // Second half: puts an entity object on a header made above. A header that is null, already has
  // its entity or is of another kind is left to the base class.
  int AllocEntityIntf(Dravio::CADEntityDataHdr* hdr) override {
    if (!hdr || hdr->Entity || hdr->IntfID != kType || hdr->AppID != kAppId)
      return IVelumoCADEntityCreatorImp::AllocEntityIntf(hdr);
    auto* entity = new IWDCADEntityImgInfosImp(Drawing(), hdr);
    hdr->Entity = entity;
    entity->SetOwner(Drawing());
    entity->AddRef();
    return 0;
  }
};

TEST_F(RctfdCommitsTest, AnOldLegendIsDeletedAloneBeforeTheNewOneIsTried) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    Draw(s, w, kDrawRuns[1]);
    s.Key(Qt::Key_Escape);
    Dravio::ICADDrawing* drawing = w.form->Drawing();
    const auto creator =
        Fondix::StdRef<Dravio::ICADEntityCreator>::Adopt(new TLegendEntityCreator(drawing));
    // Must come before NewEntity, because the program's own creator refuses this kind of entity.
    drawing->SetEntityCreator(creator.get());
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(
        drawing->NewEntity(TLegendEntityCreator::kType, TLegendEntityCreator::kAppId, &raw, 0), 0);
    const T_POINT2D corners[2] = {{600, 400}, {800, 500}};
    raw->SetPoint(0, &corners[0]);
    raw->SetPoint(1, &corners[1]);
    // Gives up only the reference NewEntity handed out; the entity remains in the drawing, where
    // the commit has to find it.
    raw->Release();
    // The user's selection: the line.
    w.form->DoCmd_SelectAll();
    Dravio::ICADEntity* rawLine = nullptr;
    ASSERT_EQ(
        drawing->GetEntityByType(Dravio::CAD_ENTITY_LINE, kVectorAppIdLine, &rawLine, nullptr), 0);
    const auto line = Fondix::StdRef<Dravio::ICADEntity>::Adopt(rawLine);
    line->Select(0, 0);
    const std::uint32_t vectors = VectorCount(w);

    IRctfdImgFormTools* host = w.form->ToolHost();
    ASSERT_NE(host, nullptr);
    Utensa::ToolNotification figure = FixedFigure({{100, 100}, {300, 200}});
    // The same refusal as with no old legend. Taking the new vector back does not bring the
    // deleted legend back.
    EXPECT_EQ(host->OnToolFinished(host->Tool(u"_v_wd_legend"), &figure), 10);
    s.Settle();
    Dravio::ICADEntity* left = nullptr;
    EXPECT_NE(drawing->GetEntityByType(TLegendEntityCreator::kType, TLegendEntityCreator::kAppId,
                                       &left, nullptr),
              0)
        << "the old legend is gone";
    // Reached with a pointer only when the check above has failed; releasing it then avoids a leak
    // on top.
    if (left) left->Release();
    // Only the legend was selected for the delete: the line stays.
    EXPECT_EQ(VectorCount(w), vectors);
    EXPECT_EQ(LastKind(w).Kind, VelumoLib::VVK_LINE);
    // Reusing rawLine loses nothing, since the reference it held was adopted by line. A new one
    // comes back here and is released below.
    EXPECT_EQ(
        drawing->GetEntityByType(Dravio::CAD_ENTITY_LINE, kVectorAppIdLine, &rawLine, nullptr), 0);
    if (rawLine) rawLine->Release();
    EXPECT_TRUE(w.form->IsActiveTool(u"_select")) << "the delete command's tool";
  });
}

TEST_F(RctfdCommitsTest, UndoAndRedoFollowTheMenuAndTheKeysAndANewStepClearsRedo) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    // Fills new, empty sets on every call, so the answer reflects the window's state at that
    // moment and not an earlier one.
    auto enabled = [&w](std::uint16_t id) {
      TFenzoCmdSet e, c;
      w.form->UpdateSets(e, c);
      return e.Contains(id);
    };
    EXPECT_FALSE(enabled(rctcmd::kEditUndo));
    EXPECT_FALSE(enabled(rctcmd::kEditRedo));
    Draw(s, w, kDrawRuns[1]);
    Draw(s, w, kDrawRuns[3]);
    EXPECT_TRUE(enabled(rctcmd::kEditUndo));
    EXPECT_EQ(VectorCount(w), 2u);
    // The vector count goes from 2 to 1 with Ctrl+Z and back to 2 with Ctrl+Shift+Z.
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    s.Settle();
    EXPECT_EQ(VectorCount(w), 1u);
    EXPECT_TRUE(enabled(rctcmd::kEditRedo));
    s.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    s.Settle();
    EXPECT_EQ(VectorCount(w), 2u);
    EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
    // Confirms that there is something to redo, so that its loss after the next drawing can only
    // be due to the new step.
    EXPECT_TRUE(enabled(rctcmd::kEditRedo));
    Draw(s, w, kDrawRuns[0]);
    EXPECT_FALSE(enabled(rctcmd::kEditRedo));
  });
}

TEST_F(RctfdCommitsTest, WhatWasDrawnIsOnScreenAndInTheFileAfterSaveAndReopen) {
  RunSession([](TSession& s) {
    TCommitWindow w = OpenCommitScene(s);
    ASSERT_NE(w.form, nullptr);
    for (const TDrawRun& run : kDrawRuns) {
      Draw(s, w, run);
      s.Key(Qt::Key_Escape);
    }
    ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
    AnswerGCPoint(s, {}, "10", "20", "3", true);
    s.Click({850, 250});
    ASSERT_TRUE(s.Command(rctcmd::kKnownMeasureTool));
    AnswerKMeasure(s, "2.5", true);
    s.Click({50, 50});
    s.Click({950, 50});
    ASSERT_TRUE(s.Command(rctcmd::kQueryMeasureTool));
    s.Click({50, 650});
    s.Click({950, 650});
    s.Key(Qt::Key_Escape);
    // Undo everything back and forth once: the same project again.
    const std::string drawn = s.ProjectSnapshot();
    // The drawing is noted apart from the project, because after reopening its entities may stand
    // in another order and need a looser comparison.
    const std::string drawing = s.DrawingSnapshot(false);
    // Read from the stack and not written as a number, so the loops still cover everything when
    // kDrawRuns grows.
    const unsigned steps = AppUndoStack->StepCount(w.form->DocKey(), false);
    // Each command must be accepted; one refused undo would leave the redo loop starting from the
    // wrong place.
    for (unsigned i = 0; i < steps; ++i) ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
    for (unsigned i = 0; i < steps; ++i) ASSERT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(s.ProjectSnapshot(), drawn) << LineDiff(drawn, s.ProjectSnapshot());
    w.form->DoCmd_ZoomFit();
    s.Settle();
    const QImage shot = w.form->grab().toImage();
    // Fails also when the picture directory does not exist, as save then returns false.
    ASSERT_TRUE(shot.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rctfd_commits.png")));

    // A fatal failure inside the helper only leaves the helper; this wrapper stops the test as
    // well, before a window that may not be there is used.
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(s, w.scene));
    w.form = Open(s, w.scene);
    ASSERT_NE(w.form, nullptr);
    // The session has to be pointed at the new window before any snapshot is taken from it.
    s.Target(w.form);
    EXPECT_EQ(s.ProjectSnapshot(), drawn) << LineDiff(drawn, s.ProjectSnapshot());
    // The drawing is rebuilt from the file in the project's order (points,
    // measures, vectors): the same entities, compared without their place.
    auto entities = [](const std::string& text) {
      std::vector<std::string> blocks;
      // The newline in the search text makes only line starts count, so the word inside a line
      // does not split a block.
      std::size_t start = text.find("\nentity ");
      while (start != std::string::npos) {
        const std::size_t next = text.find("\nentity ", start + 1);
        // A block runs from just after its newline up to the next entity's newline; the last one
        // runs to the end of the text.
        std::string block = text.substr(
            start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
        // Cuts away what stands before " type ", which is the part that tells the entity's place.
        // Without this, equal entities in another order would differ.
        block.erase(0, block.find(" type "));
        while (!block.empty() && block.back() == '\n') block.pop_back();
        blocks.push_back(block);
        start = next;
      }
      // Sorting takes the order out of the comparison but keeps duplicates, so a missing or
      // doubled entity still shows.
      std::sort(blocks.begin(), blocks.end());
      return blocks;
    };
    EXPECT_EQ(entities(s.DrawingSnapshot(false)), entities(drawing));
  });
}

}  // namespace
}  // namespace velumo::harness
