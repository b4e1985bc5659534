// Editing selected control points and known measures through their dialogs:
// one undo step for the whole selection, nothing when cancelled.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/dialogs/rctfd_kmeasure_edit_dlg.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

// These tests drive the Properties command over a selection holding one control point and one
// known measure, and compare the project's text snapshot and the undo step count around it. Each
// run builds its own session, scene and window, so no undo history passes from one case to the
// next. The answers to the dialogs are registered before the command that opens them. The first
// test checks that two edits make a single step; the second puts a real change on the stack and
// then walks the dialogs without changes, once with an Undo available and once with a Redo.
constexpr std::uint16_t kUndoCmd = 201, kRedoCmd = 202, kSelectAllCmd = 208, kPropertiesCmd = 701;

class RctfdEditPointsTest : public SessionTest {};

// Value-initialises the record, so fields the caller doesn't set are zero, and stores its byte
// size. Records are made this way both for adding to the image and for reading back.
template <class Rec>
Rec Fresh() {
  Rec r{};
  r.Size = sizeof r;
  return r;
}

// Control point PR1 at `at` with object X `x` (Y 2, Z 3), known measure KM1
// from `from` to (200, 400) with its length.
void AddPointAndMeasure(VelumoLib::IVelumoRectifiedImage* image, Kartex::T_POINT2D at, double x,
                        Kartex::T_POINT2D from, double length) {
  std::uint32_t index = 0;
  auto p = Fresh<VelumoLib::VelumoRctfdGCPoint>();
  // Four units are copied: the three characters and the terminating zero.
  std::copy_n(u"PR1", 4, p.Code);
  p.ImagePt = at;
  p.X = x, p.Y = 2, p.Z = 3;
  // A failed ASSERT here returns from this helper only; the calling test runs on.
  ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
  auto k = Fresh<VelumoLib::VelumoRctfdKnownMeasure>();
  k.P1 = from, k.P2 = {200, 400};
  std::copy_n(u"KM1", 4, k.Code);
  k.Length = length;
  ASSERT_EQ(image->AddKnownMeasure(&k, &index), 0u);
}

TEST_F(RctfdEditPointsTest, PointAndMeasureChangedInOneStepAndCancelChangesNothing) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    RunSession([ok](TSession& s) {
      const TScene scene = MakeScene(s);
      VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
      AddPointAndMeasure(image, {100, 100}, 1, {200, 200}, 2);
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      s.Target(w);
      const std::string before = s.ProjectSnapshot();
      ASSERT_TRUE(s.Command(kSelectAllCmd));
      s.Answer<TRctfdGCPointEditDlg>([ok](TRctfdGCPointEditDlg& d) {
        d.show();
        EXPECT_EQ(d.findChild<QComboBox*>("CodeComboBox")->currentText().toStdString(), "PR1");
        d.findChild<QLineEdit*>("O_X_Edit")->setText("7.25");
        QTest::mouseClick(d.findChild<QPushButton*>(ok ? "OkBtn" : "CancelButton"), Qt::LeftButton);
      });
      // Cancelling the point's dialog ends the run before the measure's dialog, so its answer is
      // registered only for OK.
      if (ok) {
        s.Answer<TRctfdKMeasureEditDlg>([](TRctfdKMeasureEditDlg& d) {
          d.show();
          d.findChild<QLineEdit*>("LengthEdit")->setText("3.5");
          QTest::mouseClick(d.findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
        });
      }
      ASSERT_TRUE(s.Command(kPropertiesCmd));
      auto gotP = Fresh<VelumoLib::VelumoRctfdGCPoint>();
      auto gotK = Fresh<VelumoLib::VelumoRctfdKnownMeasure>();
      ASSERT_EQ(image->GetGCPoint(0, &gotP), 0u);
      ASSERT_EQ(image->GetKnownMeasure(0, &gotK), 0u);
      if (!ok) {
        // A cancelled dialog ends the run: nothing changed, no step.
        EXPECT_EQ(s.ProjectSnapshot(), before);
        EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 0u);
        // Leaves the session's lambda only; the loop goes on with the OK case.
        return;
      }
      // The braces make a copy of the field, as EXPECT_EQ binds its arguments by reference. Both
      // 7.25 and 3.5 are exact in binary, so plain equality holds.
      EXPECT_EQ(double{gotP.X}, 7.25);
      EXPECT_EQ(double{gotK.Length}, 3.5);
      EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);
      ASSERT_TRUE(s.Command(kUndoCmd));
      EXPECT_EQ(s.ProjectSnapshot(), before);
    });
  }
}

// The dialogs of a selection that change nothing (confirmed untouched,
// cancelled) leave Undo and Redo as they were: the next Undo still takes
// back the real change, and after it Redo still gives it again.
TEST_F(RctfdEditPointsTest, DialogsThatChangeNothingKeepUndoAndRedo) {
  // The answers of the point's and the measure's dialogs; a cancel ends
  // the walk.
  const std::vector<std::vector<const char*>> walks = {
      {"OkBtn", "CancelButton"}, {"OkBtn", "OkBtn"}, {"CancelButton"}};
  for (const auto& walk : walks) {
    // Gives labels such as "OkBtn CancelButton", or just "CancelButton" for the walk with one
    // answer.
    SCOPED_TRACE(std::string(walk[0]) + (walk.size() > 1 ? std::string(" ") + walk[1] : ""));
    RunSession([&walk](TSession& s) {
      const TScene scene = MakeScene(s);
      VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
      // Values six or four decimals cannot show.
      AddPointAndMeasure(image, {100.1234567891, 100.9876543219}, 1.0000001234, {200, 200.0000007},
                         2.00004321);
      TRectifiedImageForm* w = Open(s, scene);
      ASSERT_NE(w, nullptr);
      s.Target(w);
      const std::int32_t key = w->DocKey();
      auto click = [](QDialog& d, const char* button) {
        d.show();
        QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
      };
      // Selects everything anew on each call, so the walk doesn't depend on the selection that the
      // edit or the Undo left behind.
      auto walkThrough = [&] {
        ASSERT_TRUE(s.Command(kSelectAllCmd));
        s.Answer<TRctfdGCPointEditDlg>([&](TRctfdGCPointEditDlg& d) { click(d, walk[0]); });
        if (walk.size() > 1)
          s.Answer<TRctfdKMeasureEditDlg>([&](TRctfdKMeasureEditDlg& d) { click(d, walk[1]); });
        ASSERT_TRUE(s.Command(kPropertiesCmd));
      };

      const std::string before = s.ProjectSnapshot();
      ASSERT_TRUE(s.Command(kSelectAllCmd));
      s.Answer<TRctfdGCPointEditDlg>([](TRctfdGCPointEditDlg& d) {
        d.show();
        d.findChild<QLineEdit*>("O_X_Edit")->setText("7.25");
        QTest::mouseClick(d.findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
      });
      // Cancelling at the second dialog keeps the point's confirmed edit: the run still ends with
      // one step, unlike a cancel at the first dialog.
      s.Answer<TRctfdKMeasureEditDlg>([](TRctfdKMeasureEditDlg& d) {
        d.show();
        QTest::mouseClick(d.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
      });
      ASSERT_TRUE(s.Command(kPropertiesCmd));
      const std::string after = s.ProjectSnapshot();
      // Without a visible change the later comparisons with before and after would prove nothing.
      ASSERT_NE(after, before);
      ASSERT_EQ(AppUndoStack->StepCount(key, false), 1u);

      // An untouched OK must not write back the rounded text of a field: the length 2.00004321 at
      // four decimals would come back as 2.0000.
      walkThrough();
      EXPECT_EQ(s.ProjectSnapshot(), after);
      // An empty step would make this 2, and the next Undo would take back that step instead of
      // the edit.
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 1u);
      ASSERT_TRUE(s.Command(kUndoCmd));
      EXPECT_EQ(s.ProjectSnapshot(), before) << "Undo takes the real change back";

      // The same walk with the edit undone: no step is left to undo and one waits to be redone,
      // which a newly recorded step would displace.
      walkThrough();
      EXPECT_EQ(s.ProjectSnapshot(), before);
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 0u);
      ASSERT_TRUE(s.Command(kRedoCmd)) << "Redo is still offered";
      EXPECT_EQ(s.ProjectSnapshot(), after);
    });
  }
}

}  // namespace
}  // namespace velumo::harness
