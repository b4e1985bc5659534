/*
 * Clicks through the rectification set-up dialog and the search parameter dialog, then checks what
 * each leaves behind. The dialogs under test are built and clicked directly, without a modal loop;
 * a dialog they open themselves goes through the fixture's runner and takes its answer from a
 * queue filled beforehand. Results land in two places: the set-up choices in the global
 * RectificationSetupDlgLP, the search parameters in the project. The tests read both back around
 * OK and Cancel to tell what was stored from what was merely shown.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <numbers>

#include "rectify_fixture.h"
#include "velumo/srcimg/rectify_search_dialog.h"
#include "velumo/srcimg/rectify_setup_dialog.h"

namespace velumo::testing {
namespace {

// The search window and angle step are typed in degrees but stored in radians: a window of 30 is
// stored as about 0.5236.
constexpr double kDegree = std::numbers::pi / 180.0;

// The search parameter tests use this bare project. Tests of the set-up dialog also need a source
// image, so they build a TSceneProject with a project of its own.
class RectifyDialogsTest : public RectifyTest {
 protected:
  void SetUp() override {
    RectifyTest::SetUp();
    // The set-up is a global that an accepted dialog overwrites, so each test starts it afresh;
    // otherwise the expected initial choices would depend on the order of the tests.
    RectificationSetupDlgLP = TRectificationSetup{};
  }
  // Reads a fresh copy from the project each time, so a comparison sees what was stored and not
  // what a dialog still holds.
  VelumoLib::VelumoRctfISearchParms Stored() const {
    VelumoLib::VelumoRctfISearchParms p{};
    p.Size = sizeof p;
    project->GetRctfISearchParms(&p);
    return p;
  }
  VelumoLib::testing::ProjectRef project = VelumoLib::testing::MakeProject();
};

TEST_F(RectifyDialogsTest, SetUpStartsFromTheProgramsChoicesAndGreysWhatEnteredMethodsIgnore) {
  TSceneProject s(TiltedScene());
  TRectificationSetupDlg dialog(nullptr, s.project.get(), s.image.get());
  EXPECT_EQ(dialog.windowTitle(), FormatMsg(msg::m5800, Text(QStringLiteral("facade.png"))));
  EXPECT_EQ(dialog.CalcModeCB()->currentIndex(), 0);
  EXPECT_EQ(dialog.DigitalAlgoRG()->checkedId(), 2);
  EXPECT_EQ(dialog.FocDistOptsRG()->checkedId(), 0);
  // Methods 0 and 1 leave both option groups usable; methods 2 and 3 take entered values and grey
  // them.
  const std::pair<int, bool> enabled[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const auto& [method, on] : enabled) {
    dialog.CalcModeCB()->setCurrentIndex(method);
    EXPECT_EQ(dialog.DigitalAlgoBox()->isEnabled(), on) << method;
    EXPECT_EQ(dialog.FocDistOptsBox()->isEnabled(), on) << method;
  }
  // Chosen while enabled, still stored once greyed.
  dialog.CalcModeCB()->setCurrentIndex(0);
  // Qt ignores click() on a disabled button, and the loop above ended on method 3, so method 0 has
  // to be chosen again before these clicks.
  dialog.DigitalAlgoRG()->button(0)->click();
  dialog.FocDistOptsRG()->button(1)->click();
  dialog.CalcModeCB()->setCurrentIndex(3);
  dialog.OkBtn()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(RectificationSetupDlgLP.method, 3u);
  EXPECT_EQ(RectificationSetupDlgLP.interpolation, 0u);
  EXPECT_EQ(RectificationSetupDlgLP.focalOption, 1u);
}

TEST_F(RectifyDialogsTest, CancelKeepsTheSetUpButParametersConfirmedMeanwhileStay) {
  TSceneProject s(TiltedScene());
  TRectificationSetupDlg dialog(nullptr, s.project.get(), s.image.get());
  dialog.CalcModeCB()->setCurrentIndex(1);
  // Queued before the click that opens the dialog, because the runner takes its answer during that
  // click. The cast relies on the search parameter dialog being the one opened; the recorded
  // object name confirms it below.
  answers.push_back([](QDialog& d) {
    auto& p = static_cast<TRctfParmsDialog&>(d);
    p.Edit(TRctfParmsDialog::kWindow)->setText(QStringLiteral("30"));
    p.OkButton()->click();
    return d.result();
  });
  dialog.ParamsButton()->click();
  dialog.CancelBtn()->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("RctfParmsDialog")});
  EXPECT_EQ(RectificationSetupDlgLP.method, 0u);
  VelumoLib::VelumoRctfISearchParms p{};
  p.Size = sizeof p;
  s.project->GetRctfISearchParms(&p);
  // The inner dialog's OK wrote to the project at once, so cancelling the outer one does not undo
  // it. The single window field sets the omega and kappa ranges alike.
  EXPECT_NEAR(p.OmegaRange, 30 * kDegree, 1e-12);
  EXPECT_EQ(p.KappaRange, p.OmegaRange);
}

// Methods 2 and 3 edit the entered framing parameters; only their OK
// stores them.
TEST_F(RectifyDialogsTest, EnteredMethodsEditTheFramingParameters) {
  TSceneProject s(TiltedScene());
  // The refused edit has to come first: it expects the initial 0.0 and 0.036, which the accepted
  // pass replaces in the global set-up. The set-up dialog's own OK is not pressed in either pass.
  for (bool ok : {false, true}) {
    SetFramingParametersEditor([ok](QWidget*, TFramingParameters& parms) {
      parms.phi = 0.25;
      parms.focalDist = 0.05;
      return ok;
    });
    TRectificationSetupDlg dialog(nullptr, s.project.get(), s.image.get());
    dialog.CalcModeCB()->setCurrentIndex(2);
    dialog.ParamsButton()->click();
    EXPECT_EQ(RectificationSetupDlgLP.phi, ok ? 0.25 : 0.0) << ok;
    EXPECT_EQ(RectificationSetupDlgLP.focalDist, ok ? 0.05 : 0.036) << ok;
  }
  // The editor is held outside the test, so it is taken out again before other tests run.
  SetFramingParametersEditor({});
  EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(RectifyDialogsTest, AnImageWithoutANameIsCalledSo) {
  TSceneProject s(TiltedScene());
  s.image->SetFileName(u"");
  TRectificationSetupDlg dialog(nullptr, s.project.get(), s.image.get());
  EXPECT_EQ(dialog.windowTitle(), FormatMsg(msg::m5800, Text(GetMsg(msg::m5801))));
}

TEST_F(RectifyDialogsTest, SearchParametersShowTheDefaults) {
  TRctfParmsDialog dialog(nullptr, project.get());
  // Each field has its own number of decimals, from two for the angles to five for the error, and
  // the texts are compared exactly.
  const std::pair<TRctfParmsDialog::TField, const char*> shown[] = {
      {TRctfParmsDialog::kWindow, "60.00"},       {TRctfParmsDialog::kAngleStep, "10.00"},
      {TRctfParmsDialog::kFocalMin, "1.00"},      {TRctfParmsDialog::kFocalMax, "1500.00"},
      {TRctfParmsDialog::kFocalStep, "100.0000"}, {TRctfParmsDialog::kNextWindow, "1.400"},
      {TRctfParmsDialog::kStepDivisor, "1.500"},  {TRctfParmsDialog::kMaxError, "0.00001"}};
  for (const auto& [field, text] : shown)
    EXPECT_EQ(dialog.Edit(field)->text(), QLatin1String(text)) << field;
  EXPECT_EQ(dialog.MaxCyclesCombo()->currentText(), QStringLiteral("Auto"));
  EXPECT_EQ(dialog.MaxCyclesCombo()->count(), 16);
}

// Each refused value is reported with its field's messages, the field gets
// the focus, the dialog stays and the project keeps its parameters.
TEST_F(RectifyDialogsTest, SearchParametersAreCheckedFieldByFieldInOrder) {
  using F = TRctfParmsDialog;
  struct TCase {
    F::TField field;
    const char* text;
    QString refusal;  // empty: accepted
  };
  // Each case changes one field of the defaults, with values at or just past a limit: a focal
  // maximum of 2000 passes and 2000.1 does not. Some limits follow other fields: the angle step is
  // held to the window's 60, and the focal step's 1499 is the width of the default range, 1500 -
  // 1. Text that is not wholly a finite number is refused like a value out of range, but blanks
  // around a number are accepted.
  const TCase cases[] = {
      {F::kWindow, "60", {}},
      {F::kWindow, "60.1", GetMsg(msg::m5714) + "\n\n" + GetMsg(msg::m5715)},
      {F::kWindow, "0.05", GetMsg(msg::m5714) + "\n\n" + GetMsg(msg::m5715)},
      {F::kWindow, "nan", GetMsg(msg::m5714) + "\n\n" + GetMsg(msg::m5715)},
      {F::kWindow, "30abc", GetMsg(msg::m5714) + "\n\n" + GetMsg(msg::m5715)},
      {F::kAngleStep, "61", GetMsg(msg::m5716) + "\n\n" + FormatMsg(msg::m5717, 60.0)},
      {F::kAngleStep, "0.008", GetMsg(msg::m5716) + "\n\n" + FormatMsg(msg::m5717, 60.0)},
      {F::kFocalMin, "0.5", GetMsg(msg::m5718) + "\n\n" + FormatMsg(msg::m5719, 2000.0)},
      {F::kFocalMin, "inf", GetMsg(msg::m5718) + "\n\n" + FormatMsg(msg::m5719, 2000.0)},
      {F::kFocalMax, "0.9", GetMsg(msg::m5720) + "\n\n" + FormatMsg(msg::m5721, 1.0, 2000.0)},
      {F::kFocalMax, "2000", {}},
      {F::kFocalMax, "2000.1", GetMsg(msg::m5720) + "\n\n" + FormatMsg(msg::m5721, 1.0, 2000.0)},
      {F::kFocalStep, "0.0009", GetMsg(msg::m5722) + "\n\n" + FormatMsg(msg::m5723, 1499.0)},
      {F::kFocalStep, "1500", GetMsg(msg::m5722) + "\n\n" + FormatMsg(msg::m5723, 1499.0)},
      {F::kNextWindow, "2.5", GetMsg(msg::m5724) + "\n\n" + GetMsg(msg::m5725)},
      {F::kStepDivisor, "0.9", GetMsg(msg::m5726) + "\n\n" + GetMsg(msg::m5727)},
      {F::kMaxError, "0.2", GetMsg(msg::m5728) + "\n\n" + GetMsg(msg::m5729)},
      {F::kMaxError, " 1e-6 ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(c.field));
    boxes.clear();
    // Cleared in each pass, since putting the defaults back at the end of the previous one writes
    // to the project.
    project->SetModified(0);
    TRctfParmsDialog dialog(nullptr, project.get());
    // Without this the check that a refused dialog is still visible could not hold.
    dialog.show();
    dialog.Edit(c.field)->setText(QLatin1String(c.text));
    dialog.OkButton()->click();
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(boxes.isEmpty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      // CheckModified answers 0 for a changed project and 1 for an untouched one, the reverse of a
      // truth value. An accepted OK counts as a change even when the text equals the stored value,
      // as with the window of 60.
      EXPECT_EQ(project->CheckModified(), 0);
    } else {
      EXPECT_EQ(boxes, QStringList{c.refusal});
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), dialog.Edit(c.field));
      EXPECT_EQ(project->CheckModified(), 1);
    }
    // Accepted cases leave their value in the project. Without this reset the focal maximum of
    // 2000 would still be stored when the focal step cases expect the limit of 1499.
    VelumoLib::VelumoRctfISearchParms defaults{};
    defaults.Size = sizeof defaults;
    project->GetDefRctfISearchParms(&defaults);
    project->SetRctfISearchParms(&defaults);
  }
}

// Values finer than their field's format survive an unchanged OK.
TEST_F(RectifyDialogsTest, AnUnchangedFieldKeepsItsExactValue) {
  VelumoLib::VelumoRctfISearchParms p = Stored();
  p.FocalPrec = p.AnglePrec = 2e-6;  // shown as 0.00000
  p.AngleStep = 0.009 * kDegree;     // shown as 0.01
  p.Iterations = 250;
  ASSERT_EQ(project->SetRctfISearchParms(&p), 0u);
  TRctfParmsDialog dialog(nullptr, project.get());
  EXPECT_EQ(dialog.Edit(TRctfParmsDialog::kMaxError)->text(), QStringLiteral("0.00000"));
  // 250 lies between entries of the list and selects the third. Unlike the edit fields, the list
  // does not keep the exact figure: OK stores that entry's 200.
  EXPECT_EQ(dialog.MaxCyclesCombo()->currentIndex(), 2);
  dialog.OkButton()->click();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  const VelumoLib::VelumoRctfISearchParms back = Stored();
  // The tolerance is far below the display's rounding, so a value parsed back from the text, here
  // 0, would fail.
  EXPECT_NEAR(back.FocalPrec, 2e-6, 1e-18);
  EXPECT_NEAR(back.AngleStep, 0.009 * kDegree, 1e-15);
  EXPECT_EQ(back.Iterations, 200u);
}

TEST_F(RectifyDialogsTest, CyclesBeyondTheListAreStoredAsAThousand) {
  VelumoLib::VelumoRctfISearchParms p = Stored();
  p.Iterations = 5000;
  ASSERT_EQ(project->SetRctfISearchParms(&p), 0u);
  TRctfParmsDialog dialog(nullptr, project.get());
  // No entry is selected for 5000, yet OK still has to store a count, and it stores 1000.
  EXPECT_EQ(dialog.MaxCyclesCombo()->currentIndex(), -1);
  dialog.OkButton()->click();
  EXPECT_EQ(Stored().Iterations, 1000u);
}

TEST_F(RectifyDialogsTest, ASmallFocalLimitInTheSettingsIsRaisedAndWrittenBack) {
  AppGlobals->IniFile->WriteFloat(u"Fixes", u"MaxDFoc", 500.0);
  TRctfParmsDialog dialog(nullptr, project.get());
  // The setting is in millimetres and MaxDFoc in metres, so 500 raised to 2000 reads as 2.0.
  // Building the dialog is enough to correct the file; no OK is needed.
  EXPECT_EQ(dialog.MaxDFoc(), 2.0);
  EXPECT_EQ(AppGlobals->IniFile->ReadFloat(u"Fixes", u"MaxDFoc", 0.0), 2000.0);
}

TEST_F(RectifyDialogsTest, RestoreDefaultsShowsThemAndStoresNothingUntilOk) {
  VelumoLib::VelumoRctfISearchParms p = Stored();
  p.OmegaRange = p.FiRange = p.KappaRange = 20 * kDegree;
  ASSERT_EQ(project->SetRctfISearchParms(&p), 0u);
  TRctfParmsDialog dialog(nullptr, project.get());
  EXPECT_EQ(dialog.Edit(TRctfParmsDialog::kWindow)->text(), QStringLiteral("20.00"));
  dialog.RestoreDefsButton()->click();
  EXPECT_EQ(dialog.Edit(TRctfParmsDialog::kWindow)->text(), QStringLiteral("60.00"));
  // Read between the two clicks, so a restore that wrote to the project at once would show here,
  // before Cancel could put anything back.
  EXPECT_NEAR(Stored().OmegaRange, 20 * kDegree, 1e-12);
  dialog.CancelButton()->click();
  EXPECT_NEAR(Stored().OmegaRange, 20 * kDegree, 1e-12);
}

}  // namespace
}  // namespace velumo::testing
