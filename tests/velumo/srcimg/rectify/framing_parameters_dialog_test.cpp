// The entered 3D framing parameters: shown in degrees and millimetres,
// checked in the order of the fields, written back in radians and metres
// only on a valid OK, and reached from the set-up dialog's Parameters
// button for the entered methods.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <numbers>

#include "rectify_fixture.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/srcimg/edit_rctf_coeffs_dialog.h"
#include "velumo/srcimg/rectify_setup_dialog.h"

namespace velumo::testing {
namespace {

// Radians in one degree: 12.5 degrees times this is about 0.218166.
constexpr double kDegree = std::numbers::pi / 180.0;

class FramingParametersDialogTest : public RectifyTest {
 protected:
  void SetUp() override {
    RectifyTest::SetUp();
    // The set-up is a global that outlives a test, so values entered by one would otherwise reach
    // the next.
    RectificationSetupDlgLP = TRectificationSetup{};
  }
};

TEST_F(FramingParametersDialogTest, ShowsDegreesAndMillimetres) {
  // The angles are in radians and the last value in metres: 0.036 is shown as 36.000000.
  TFramingParameters p{0, 0, 0, 0.036};
  TEditRctfCoeffsDialog dialog(nullptr, &p);
  EXPECT_EQ(dialog.OmegaEdit()->text(), "0.000000");
  EXPECT_EQ(dialog.PhiEdit()->text(), "0.000000");
  EXPECT_EQ(dialog.KappaEdit()->text(), "0.000000");
  EXPECT_EQ(dialog.DFocEdit()->text(), "36.000000");
  EXPECT_EQ(dialog.windowTitle(), GetMsg(msg::m1500));
}

TEST_F(FramingParametersDialogTest, FieldsAreCheckedInOrderAndStoredOnlyWhenValid) {
  const double maxMm = 500.0;  // the default without a setting
  // One row holds the four texts typed, whether OK accepts them, and the one message expected if
  // not. The limits are tried from both sides: 60 and -60 degrees pass and 60.0001 does not; 1 mm
  // passes and 0.5 does not; 500.001 mm still passes and 500.01 does not, so the upper limit has a
  // small tolerance. A NaN has its own row because it compares false with any limit, and a decimal
  // comma is refused.
  const struct {
    const char *omega, *phi, *kappa, *dfoc;
    bool ok;
    QString box;
  } cases[] = {
      {"60", "-60", "0", "1", true, {}},
      {"60.0001", "0", "0", "36", false, GetMsg(msg::m1506) + "\n\n" + GetMsg(msg::m1507)},
      {"0", "nan", "0", "36", false, GetMsg(msg::m1508) + "\n\n" + GetMsg(msg::m1509)},
      {"0", "0", "1,5", "36", false, GetMsg(msg::m1510) + "\n\n" + GetMsg(msg::m1511)},
      {"0", "0", "0", "0.5", false, GetMsg(msg::m1512) + "\n\n" + FormatMsg(msg::m1513, maxMm)},
      {"0", "0", "0", "500.001", true, {}},
      {"0", "0", "0", "500.01", false, GetMsg(msg::m1512) + "\n\n" + FormatMsg(msg::m1513, maxMm)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.omega + std::string(" ") + c.phi + " " + c.kappa + " " + c.dfoc);
    boxes.clear();
    // None of these equals a value typed in the rows, so a write to omega or focalDist shows: 0.1
    // radians is about 5.73 degrees, and 0.04 is 40 mm.
    TFramingParameters p{0.1, 0.2, 0.3, 0.04};
    const TFramingParameters old = p;
    TEditRctfCoeffsDialog dialog(nullptr, &p);
    dialog.OmegaEdit()->setText(c.omega);
    dialog.PhiEdit()->setText(c.phi);
    dialog.KappaEdit()->setText(c.kappa);
    dialog.DFocEdit()->setText(c.dfoc);
    dialog.OkButton()->click();
    // The dialog is never executed; result() starts as Rejected and becomes Accepted only when the
    // click on OK is accepted.
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.ok);
    if (c.ok) {
      EXPECT_TRUE(boxes.isEmpty());
      EXPECT_NEAR(p.omega, std::stod(c.omega) * kDegree, 1e-12);
      EXPECT_NEAR(p.focalDist, std::stod(c.dfoc) * 0.001, 1e-12);
    } else {
      // Exactly one message for one click, so a second complaint about the same input fails here.
      EXPECT_EQ(boxes, QStringList{c.box});
      EXPECT_EQ(p.omega, old.omega);
      EXPECT_EQ(p.focalDist, old.focalDist);
    }
  }
}

TEST_F(FramingParametersDialogTest, CancelLeavesTheRecord) {
  TFramingParameters p{0.1, 0.2, 0.3, 0.04};
  TEditRctfCoeffsDialog dialog(nullptr, &p);
  dialog.OmegaEdit()->setText("10");
  dialog.CancelButton()->click();
  EXPECT_EQ(p.omega, 0.1);
}

TEST_F(FramingParametersDialogTest, TheSetUpsParametersButtonOpensItAndMarksTheValuesEntered) {
  InstallFramingParametersDialog();
  TSceneProject s(TiltedScene());
  // Runs in place of the user once the button opens the editor. The cast to a reference throws if
  // another dialog was opened, and the result returned is the one the click on OK has set.
  answers.push_back([](QDialog& d) {
    auto& edit = dynamic_cast<TEditRctfCoeffsDialog&>(d);
    edit.PhiEdit()->setText("12.5");
    edit.DFocEdit()->setText("28");
    edit.OkButton()->click();
    return d.result();
  });
  TRectificationSetupDlg dialog(nullptr, s.project.get(), s.image.get());
  dialog.CalcModeCB()->setCurrentIndex(2);
  dialog.ParamsButton()->click();
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("EditRctfCoeffsDialog")});
  // The values are in the global set-up although the set-up dialog's own OK was not pressed.
  EXPECT_NEAR(RectificationSetupDlgLP.phi, 12.5 * kDegree, 1e-12);
  EXPECT_NEAR(RectificationSetupDlgLP.focalDist, 0.028, 1e-12);
  EXPECT_TRUE(RectificationSetupDlgLP.framingEntered);
  // The editor was installed outside this test's objects, so it is taken out again for the tests
  // that follow.
  SetFramingParametersEditor({});
}

}  // namespace
}  // namespace velumo::testing
