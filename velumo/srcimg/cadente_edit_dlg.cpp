/*
 * Edits one record of a source image: its code, two image points, angle, length and weight. The
 * constructor builds the widgets and connects them; FormShow then fills in the texts and the
 * record's values each time the program shows the dialog. The click handlers keep the enabled
 * state of the fields in step with the radio buttons. OkBtnClick checks the input from top to
 * bottom, writes it into the caller's record and accepts; a refused input leaves the dialog open.
 * Angles are radians in the record and degrees on screen.
 */
#include "velumo/srcimg/cadente_edit_dlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/srcimg/calc_pt_dst_dlg.h"

namespace velumo {

namespace {

constexpr double kPi = std::numbers::pi;
// In radians, about 0.006 degrees. FormShow and OkBtnClick share it, so an angle shown as one of
// the two fixed kinds also counts as that kind on OK.
constexpr double kAngleTolerance = 0.0001;
// The smallest length OK takes; 0.001 itself passes.
constexpr double kMinLength = 0.001;

}  // namespace

// The record is edited in place, so it must not be null and must outlive the dialog. The image may
// be null as far as the code check goes; duplicates are then not looked for.
TCadenteEditDlg::TCadenteEditDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image,
                                 VelumoLib::VelumoSrcCadente* record)
    : QDialog(owner), image_(image), record_(record) {
  setObjectName(QStringLiteral("CadenteEditDlg"));
  auto* layout = new QVBoxLayout(this);

  codeGroupBox_ = Named(new QGroupBox(this), "CodeGroupBox");
  auto* codeRow = new QHBoxLayout(codeGroupBox_);
  codeLabel_ = Named(new QLabel(codeGroupBox_), "CodeLabel");
  codeEdit_ = Named(new QLineEdit(codeGroupBox_), "CodeEdit");
  codeRow->addWidget(codeLabel_);
  codeRow->addWidget(codeEdit_, 1);
  layout->addWidget(codeGroupBox_);

  photoCoordsGroupBox_ = Named(new QGroupBox(this), "PhotoCoordsGroupBox");
  auto* coords = new QGridLayout(photoCoordsGroupBox_);
  p1Label_ = Named(new QLabel(photoCoordsGroupBox_), "P1Label");
  p2Label_ = Named(new QLabel(photoCoordsGroupBox_), "P2Label");
  p1ULabel_ = Named(new QLabel(photoCoordsGroupBox_), "P1_U_Label");
  p1VLabel_ = Named(new QLabel(photoCoordsGroupBox_), "P1_V_Label");
  p2ULabel_ = Named(new QLabel(photoCoordsGroupBox_), "P2_U_Label");
  p2VLabel_ = Named(new QLabel(photoCoordsGroupBox_), "P2_V_Label");
  p1UEdit_ = Named(new QLineEdit(photoCoordsGroupBox_), "P1_U_Edit");
  p1VEdit_ = Named(new QLineEdit(photoCoordsGroupBox_), "P1_V_Edit");
  p2UEdit_ = Named(new QLineEdit(photoCoordsGroupBox_), "P2_U_Edit");
  p2VEdit_ = Named(new QLineEdit(photoCoordsGroupBox_), "P2_V_Edit");
  p1UUnitLabel_ = Named(new QLabel(photoCoordsGroupBox_), "P1_U_UnitLabel");
  p1VUnitLabel_ = Named(new QLabel(photoCoordsGroupBox_), "P1_V_UnitLabel");
  p2UUnitLabel_ = Named(new QLabel(photoCoordsGroupBox_), "P2_U_UnitLabel");
  p2VUnitLabel_ = Named(new QLabel(photoCoordsGroupBox_), "P2_V_UnitLabel");
  coords->addWidget(p1Label_, 0, 0);
  coords->addWidget(p1ULabel_, 0, 1);
  coords->addWidget(p1UEdit_, 0, 2);
  coords->addWidget(p1UUnitLabel_, 0, 3);
  coords->addWidget(p1VLabel_, 0, 4);
  coords->addWidget(p1VEdit_, 0, 5);
  coords->addWidget(p1VUnitLabel_, 0, 6);
  coords->addWidget(p2Label_, 1, 0);
  coords->addWidget(p2ULabel_, 1, 1);
  coords->addWidget(p2UEdit_, 1, 2);
  coords->addWidget(p2UUnitLabel_, 1, 3);
  coords->addWidget(p2VLabel_, 1, 4);
  coords->addWidget(p2VEdit_, 1, 5);
  coords->addWidget(p2VUnitLabel_, 1, 6);
  layout->addWidget(photoCoordsGroupBox_);

  auto* middle = new QHBoxLayout;
  // Radio buttons exclude each other within one parent, so the kinds here and the two length
  // choices further down stay independent without a button group.
  kindGroupBox_ = Named(new QGroupBox(this), "KindGroupBox");
  auto* kinds = new QGridLayout(kindGroupBox_);
  kindIgnoreAngleRB_ = Named(new QRadioButton(kindGroupBox_), "KindIgnoreAngleRB");
  kindVertRB_ = Named(new QRadioButton(kindGroupBox_), "KindVertRB");
  kindHorzRB_ = Named(new QRadioButton(kindGroupBox_), "KindHorzRB");
  kindGenRB_ = Named(new QRadioButton(kindGroupBox_), "KindGenRB");
  angleLabel1_ = Named(new QLabel(kindGroupBox_), "AngleLabel1");
  angleEdit_ = Named(new QLineEdit(kindGroupBox_), "AngleEdit");
  angleLabel2_ = Named(new QLabel(kindGroupBox_), "AngleLabel2");
  kinds->addWidget(kindIgnoreAngleRB_, 0, 0, 1, 3);
  kinds->addWidget(kindVertRB_, 1, 0, 1, 3);
  kinds->addWidget(kindHorzRB_, 2, 0, 1, 3);
  kinds->addWidget(kindGenRB_, 3, 0, 1, 3);
  kinds->addWidget(angleLabel1_, 4, 0);
  kinds->addWidget(angleEdit_, 4, 1);
  kinds->addWidget(angleLabel2_, 4, 2);
  middle->addWidget(kindGroupBox_, 1);

  weightGroupBox_ = Named(new QGroupBox(this), "WeightGroupBox");
  auto* weights = new QVBoxLayout(weightGroupBox_);
  weightTrackBar_ = Named(MakeWeightTrackBar(weightGroupBox_), "WeightTrackBar");
  weightLabel_ = Named(new QLabel(weightGroupBox_), "WeightLabel");
  weights->addWidget(weightTrackBar_, 1, Qt::AlignHCenter);
  weights->addWidget(weightLabel_);
  middle->addWidget(weightGroupBox_);
  layout->addLayout(middle);

  lengthGroupBox_ = Named(new QGroupBox(this), "LengthGroupBox");
  auto* lengths = new QGridLayout(lengthGroupBox_);
  lengthIgnoreRB_ = Named(new QRadioButton(lengthGroupBox_), "LengthIgnoreRB");
  lengthUseRB_ = Named(new QRadioButton(lengthGroupBox_), "LengthUseRB");
  lengthLabel1_ = Named(new QLabel(lengthGroupBox_), "LengthLabel1");
  lengthEdit_ = Named(new QLineEdit(lengthGroupBox_), "LengthEdit");
  lengthLabel2_ = Named(new QLabel(lengthGroupBox_), "LengthLabel2");
  dist2PButton_ = Named(new QPushButton(lengthGroupBox_), "Dist2PButton");
  lengthInfoLabel_ = Named(new QLabel(lengthGroupBox_), "LengthInfoLabel");
  // Wrapping makes this label's height depend on its width, which is why FormShow measures the
  // layout again once the text is set.
  lengthInfoLabel_->setWordWrap(true);
  lengths->addWidget(lengthIgnoreRB_, 0, 0, 1, 4);
  lengths->addWidget(lengthUseRB_, 1, 0, 1, 4);
  lengths->addWidget(lengthLabel1_, 2, 0);
  lengths->addWidget(lengthEdit_, 2, 1);
  lengths->addWidget(lengthLabel2_, 2, 2);
  lengths->addWidget(dist2PButton_, 2, 3);
  lengths->addWidget(lengthInfoLabel_, 3, 0, 1, 4);
  layout->addWidget(lengthGroupBox_);

  AddOkCancelRow(this, layout, "OkBtn", &okBtn_, &cancelButton_);

  // The clicked signal comes from the user and not from setChecked, so FormShow has to call these
  // handlers itself after choosing a button.
  for (QRadioButton* kind : {kindIgnoreAngleRB_, kindVertRB_, kindHorzRB_, kindGenRB_})
    connect(kind, &QRadioButton::clicked, this, [this] { KindVertRBClick(); });
  for (QRadioButton* use : {lengthIgnoreRB_, lengthUseRB_})
    connect(use, &QRadioButton::clicked, this, [this] { LengthUseRBClick(); });
  connect(weightTrackBar_, &QSlider::valueChanged, this, [this] { WeightTrackBarChange(); });
  connect(dist2PButton_, &QPushButton::clicked, this, [this] { Dist2PButtonClick(); });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

void TCadenteEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. Filling the fields again then would throw away what the user has typed.
  if (!event->spontaneous()) VelumoGuard("TCadenteEditDlg", "FormShow", [this] { FormShow(); });
}

void TCadenteEditDlg::FormShow() {
  setWindowTitle(GetMsg(msg::m1300));
  okBtn_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  codeGroupBox_->setTitle(GetMsg(msg::m1301));
  codeLabel_->setText(GetMsg(msg::m1302));
  photoCoordsGroupBox_->setTitle(GetMsg(msg::m1303));
  p1Label_->setText(GetMsg(msg::m1304));
  p2Label_->setText(GetMsg(msg::m1305));
  for (QLabel* u : {p1ULabel_, p2ULabel_}) u->setText(GetMsg(msg::m1306));
  for (QLabel* v : {p1VLabel_, p2VLabel_}) v->setText(GetMsg(msg::m1307));
  for (QLabel* unit : {p1UUnitLabel_, p1VUnitLabel_, p2UUnitLabel_, p2VUnitLabel_})
    unit->setText(Bracketed(GetMsg(msg::m600)));
  kindGroupBox_->setTitle(GetMsg(msg::m1308));
  kindIgnoreAngleRB_->setText(GetMsg(msg::m1309));
  kindVertRB_->setText(GetMsg(msg::m1310));
  kindHorzRB_->setText(GetMsg(msg::m1311));
  kindGenRB_->setText(GetMsg(msg::m1312));
  angleLabel1_->setText(GetMsg(msg::m1313));
  angleLabel2_->setText(Bracketed(GetMsg(msg::m601)));
  weightGroupBox_->setTitle(GetMsg(msg::m1314));
  lengthGroupBox_->setTitle(GetMsg(msg::m1316));
  lengthIgnoreRB_->setText(GetMsg(msg::m1317));
  lengthUseRB_->setText(GetMsg(msg::m1318));
  lengthLabel1_->setText(GetMsg(msg::m1319));
  lengthLabel2_->setText(Bracketed(GetMsg(msg::m603)));
  lengthInfoLabel_->setText(GetMsg(msg::m1320));
  dist2PButton_->setText(GetMsg(msg::m1321));

  codeEdit_->setMaxLength(127);
  codeEdit_->setText(CodeText(record_->Code));
  ShowSixDecimals(p1UEdit_, record_->P1.x);
  ShowSixDecimals(p1VEdit_, record_->P1.y);
  ShowSixDecimals(p2UEdit_, record_->P2.x);
  ShowSixDecimals(p2VEdit_, record_->P2.y);

  const double angle = record_->Angle;
  // The edit shows two decimals: 0.7854 radians appears as 45.00. The unrounded degrees go to
  // ShowNumber beside the rounded text.
  const double shownDegrees = angle * 180.0 / kPi;
  const QString degrees = QString::number(shownDegrees, 'f', 2);
  // Bit 1 of Flags means the angle is ignored, and it is tested before the angle's value. The
  // number is still shown, though its field is disabled, so it is there if the user turns to the
  // general kind.
  if (record_->Flags & 1) {
    kindIgnoreAngleRB_->setChecked(true);
    ShowNumber(angleEdit_, shownDegrees, degrees);
  } else if (std::fabs(angle) < kAngleTolerance) {
    kindVertRB_->setChecked(true);
    angleEdit_->clear();
  } else if (std::fabs(angle - kPi / 2) < kAngleTolerance) {
    kindHorzRB_->setChecked(true);
    angleEdit_->clear();
  } else {
    kindGenRB_->setChecked(true);
    ShowNumber(angleEdit_, shownDegrees, degrees);
  }
  KindVertRBClick();

  (record_->Flags & 2 ? lengthIgnoreRB_ : lengthUseRB_)->setChecked(true);
  // The length is filled in even when bit 2 of Flags says to ignore it, so switching to its use
  // starts from the stored value.
  ShowNumber(lengthEdit_, record_->Length, SixDecimals(record_->Length));
  LengthUseRBClick();

  weightTrackBar_->setValue(WeightToPosition(record_->Weight));
  // The slider reports a change only if its position really moves, so a weight that falls on the
  // present position would otherwise leave the label without text.
  WeightTrackBarChange();

  // The wrapped text under the length came after the first layout, which
  // gave it one row's height: the dialog grows to what it needs at its
  // width.
  if (QLayout* l = layout()) {
    // The cached size hints date from before the texts were set; without dropping them the
    // measured height would be the old one.
    l->invalidate();
    l->activate();
    const int needed = l->totalHeightForWidth(width());
    if (needed > height()) {
      // The minimum stops the user from shrinking the dialog until the wrapped text is cut off. A
      // dialog that is already tall enough is left alone.
      setMinimumHeight(needed);
      resize(width(), needed);
    }
  }
}

// Serves all four kind buttons, and FormShow too. The angle can be typed for the general kind
// alone; disabling the field keeps its text.
void TCadenteEditDlg::KindVertRBClick() {
  const bool general = kindGenRB_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{angleLabel1_, angleEdit_, angleLabel2_})
    w->setEnabled(general);
}

// The button that measures a distance is disabled with the length field, since its result goes
// there.
void TCadenteEditDlg::LengthUseRBClick() {
  const bool use = lengthUseRB_->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lengthLabel1_, lengthEdit_, lengthLabel2_, dist2PButton_})
    w->setEnabled(use);
}

void TCadenteEditDlg::WeightTrackBarChange() {
  ShowWeight(weightLabel_, GetMsg(msg::m1315), weightTrackBar_->value());
}

// On a refusal the target keeps its value and false tells the caller to stop.
bool TCadenteEditDlg::ReadCoordinate(QLineEdit* edit, double* value, MsgRef<> refusal) {
  const auto number = ShownOrTypedNumber(edit);
  if (!number) {
    RefuseInput(GetMsg(refusal), GetMsg(msg::m1337), edit);
    return false;
  }
  *value = *number;
  return true;
}

void TCadenteEditDlg::OkBtnClick() {
  VelumoGuard("TCadenteEditDlg", "OkBtnClick", [this] {
    // Spaces around the code do not count, so a code of spaces alone is refused as empty and the
    // record's code is put back into the field.
    const QString code = codeEdit_->text().trimmed();
    if (code.isEmpty()) {
      codeEdit_->setText(CodeText(record_->Code));
      RefuseInput(GetMsg(msg::m1330), GetMsg(msg::m1332), codeEdit_);
      return;
    }
    char16_t stored[VelumoLib::kItemCodeChars];
    // The search below uses the code in the form it will be stored in, not as typed, so two codes
    // that are equal once stored are found to clash.
    StoreCode(code, stored, VelumoLib::kItemCodeChars);
    uint32_t index = 0, id = 0;
    // Both calls give 0 on success. A match with the record's own ID is the record itself, so OK
    // with an unchanged code is not taken for a duplicate.
    if (image_ && image_->IndexOfCadenteByCode(stored, &index) == 0 &&
        image_->IdOfCadenteByIndex(index, &id) == 0 && id != record_->ID) {
      RefuseInput(GetMsg(msg::m1331), GetMsg(msg::m1332), codeEdit_);
      return;
    }
    std::copy(std::begin(stored), std::end(stored), record_->Code);

    // The chain stops at the first refused field, so the user gets one message at a time: if the
    // second coordinate fails, the two of P2 are not read.
    if (!ReadCoordinate(p1UEdit_, &record_->P1.x, msg::m1333) ||
        !ReadCoordinate(p1VEdit_, &record_->P1.y, msg::m1334) ||
        !ReadCoordinate(p2UEdit_, &record_->P2.x, msg::m1335) ||
        !ReadCoordinate(p2VEdit_, &record_->P2.y, msg::m1336))
      return;

    // An angle shown as it is (the kind it was shown with, or the shown
    // degrees) is kept exactly.
    const bool noAngle = kindIgnoreAngleRB_->isChecked();
    const double angle = record_->Angle;
    // With the angle ignored, the stored angle is left as it was and the flag alone changes.
    if (!noAngle) {
      if (kindVertRB_->isChecked()) {
        // An angle within the tolerance, such as 0.00005, is not rounded to 0, so pressing OK
        // without a change does not alter the record.
        if (std::fabs(angle) >= kAngleTolerance) record_->Angle = 0;
      } else if (kindHorzRB_->isChecked()) {
        if (std::fabs(angle - kPi / 2) >= kAngleTolerance) record_->Angle = kPi / 2;
      } else if (!ShownNumber(angleEdit_)) {
        const auto degrees = ParseRealStrict(angleEdit_->text());
        // Both limits are allowed. A typed 90 is stored as π/2, and the next show presents it as
        // the horizontal kind; likewise a typed 0 comes back as the vertical one.
        if (!degrees || *degrees < -90.0 || *degrees > 90.0) {
          RefuseInput(GetMsg(msg::m1338), GetMsg(msg::m1339), angleEdit_);
          return;
        }
        record_->Angle = *degrees * kPi / 180.0;
      }
    }

    const bool noLength = lengthIgnoreRB_->isChecked();
    if (!noLength) {
      const auto length = ShownOrTypedNumber(lengthEdit_);
      // The limit holds for an untouched length as well: a record with length 0 is refused here
      // until a length is typed or the length is ignored.
      if (!length || *length < kMinLength) {
        RefuseInput(GetMsg(msg::m1340), GetMsg(msg::m1341), lengthEdit_);
        return;
      }
      record_->Length = *length;
    }
    // The two lowest bits are rebuilt from the buttons and the others are kept: 7 with the angle
    // used and the length ignored gives 4 + 2 = 6.
    record_->Flags =
        static_cast<uint8_t>((record_->Flags & ~3u) | (noAngle ? 1u : 0u) | (noLength ? 2u : 0u));
    record_->Weight = WeightOfPosition(weightTrackBar_->value(), record_->Weight);
    accept();
  });
}

void TCadenteEditDlg::Dist2PButtonClick() {
  VelumoGuard("TCadenteEditDlg", "Dist2PButtonClick", [this] {
    double distance = 0;
    TCalcPtDstDlg dialog(this, image_, true, &distance);
    // The distance is taken over only on acceptance; cancelling leaves the length as it was. It
    // enters as text with four decimals, so 12.34567 becomes 12.3457, and it goes through the same
    // check on OK as a typed length.
    if (TDialogRunner::Exec(dialog) == QDialog::Accepted)
      lengthEdit_->setText(QString::number(distance, 'f', 4));
  });
}

}  // namespace velumo
