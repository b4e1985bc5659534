// Editing selected control points and known measures through their dialogs:
// one undo step for the whole selection, nothing when cancelled.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>

#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/dialogs/rctfd_kmeasure_edit_dlg.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kUndoCmd = 201, kSelectAllCmd = 208, kPropertiesCmd = 701;

class RctfdEditPointsTest : public SessionTest {};

template <class Rec>
Rec Fresh() {
  Rec r{};
  r.Size = sizeof r;
  return r;
}

TEST_F(RctfdEditPointsTest, PointAndMeasureChangedInOneStepAndCancelChangesNothing) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    RunSession([ok](TSession& s) {
      const TScene scene = MakeScene(s);
      VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
      std::uint32_t index = 0;
      auto p = Fresh<VelumoLib::VelumoRctfdGCPoint>();
      std::copy_n(u"PR1", 4, p.Code);
      p.ImagePt = {100, 100};
      p.X = 1, p.Y = 2, p.Z = 3;
      ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
      auto k = Fresh<VelumoLib::VelumoRctfdKnownMeasure>();
      k.P1 = {200, 200}, k.P2 = {200, 400};
      std::copy_n(u"KM1", 4, k.Code);
      k.Length = 2;
      ASSERT_EQ(image->AddKnownMeasure(&k, &index), 0u);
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
        return;
      }
      EXPECT_EQ(double{gotP.X}, 7.25);
      EXPECT_EQ(double{gotK.Length}, 3.5);
      EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);
      ASSERT_TRUE(s.Command(kUndoCmd));
      EXPECT_EQ(s.ProjectSnapshot(), before);
    });
  }
}

}  // namespace
}  // namespace velumo::harness
