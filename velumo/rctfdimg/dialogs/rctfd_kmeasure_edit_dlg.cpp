/*
 * Shows one known measure in a modal dialog and writes the fields back into the caller's record
 * when OK is pressed. The constructor builds the widgets without texts; the first show fills in
 * the captions and the record's values. OkBtnClick then checks the code, the four coordinates and
 * the length in that order, stops at the first one refused and accepts only when the last has
 * passed. The record is the only way the values leave the dialog.
 */
#include "velumo/rctfdimg/dialogs/rctfd_kmeasure_edit_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr std::uint32_t kNotInCalc = 0x1;
// Shorter lengths are refused, which also rules out 0 and negative ones; a length equal to this
// passes.
constexpr double kShortestLength = 0.00001;
constexpr char kClass[] = "TRctfdKMeasureEditDlg";

}  // namespace

// Neither pointer is owned. The record must not be null and must outlive the dialog; the image may
// be null, and then no duplicate code is looked for.
TRctfdKMeasureEditDlg::TRctfdKMeasureEditDlg(QWidget* owner,
                                             VelumoLib::IVelumoRectifiedImage* image,
                                             VelumoLib::VelumoRctfdKnownMeasure* record)
    : QDialog(owner), image_(image), record_(record) {
  setObjectName(QStringLiteral("RctfdKMeasureEditDlg"));
  auto* layout = new QVBoxLayout(this);

  codeGroupBox_ = Named(new QGroupBox(this), "CodeGroupBox");
  auto* codeRow = new QHBoxLayout(codeGroupBox_);
  codeLabel_ = Named(new QLabel(codeGroupBox_), "CodeLabel");
  codeEdit_ = Named(new QLineEdit(codeGroupBox_), "CodeEdit");
  codeRow->addWidget(codeLabel_);
  codeRow->addWidget(codeEdit_, 1);
  layout->addWidget(codeGroupBox_);

  // Per end: caption, u, unit, v, unit.
  phCoordsGroupBox_ = Named(new QGroupBox(this), "PhCoordsGroupBox");
  auto* grid = new QGridLayout(phCoordsGroupBox_);
  static const char* p1Names[5] = {"P1Label1", "P1Label2", "P1Label3", "P1Label4", "P1Label5"};
  static const char* p2Names[5] = {"P2Label1", "P2Label2", "P2Label3", "P2Label4", "P2Label5"};
  for (int i = 0; i < 5; ++i) {
    p1Label_[i] = Named(new QLabel(phCoordsGroupBox_), p1Names[i]);
    p2Label_[i] = Named(new QLabel(phCoordsGroupBox_), p2Names[i]);
  }
  p1UEdit_ = Named(new QLineEdit(phCoordsGroupBox_), "P1_U_Edit");
  p1VEdit_ = Named(new QLineEdit(phCoordsGroupBox_), "P1_V_Edit");
  p2UEdit_ = Named(new QLineEdit(phCoordsGroupBox_), "P2_U_Edit");
  p2VEdit_ = Named(new QLineEdit(phCoordsGroupBox_), "P2_V_Edit");
  // A row reads caption, u caption, u field, unit, v caption, v field, unit. Labels 2 and 4 are
  // therefore the units, which FormShow fills together for both ends.
  auto addEnd = [grid](int row, QLabel* const* labels, QLineEdit* u, QLineEdit* v) {
    grid->addWidget(labels[0], row, 0);
    grid->addWidget(labels[1], row, 1);
    grid->addWidget(u, row, 2);
    grid->addWidget(labels[2], row, 3);
    grid->addWidget(labels[3], row, 4);
    grid->addWidget(v, row, 5);
    grid->addWidget(labels[4], row, 6);
  };
  addEnd(0, p1Label_, p1UEdit_, p1VEdit_);
  addEnd(1, p2Label_, p2UEdit_, p2VEdit_);
  layout->addWidget(phCoordsGroupBox_);

  lenGroupBox_ = Named(new QGroupBox(this), "LenGroupBox");
  auto* lenRow = new QHBoxLayout(lenGroupBox_);
  lenLabel1_ = Named(new QLabel(lenGroupBox_), "LenLabel1");
  lengthEdit_ = Named(new QLineEdit(lenGroupBox_), "LengthEdit");
  lenLabel2_ = Named(new QLabel(lenGroupBox_), "LenLabel2");
  lenRow->addWidget(lenLabel1_);
  lenRow->addWidget(lengthEdit_, 1);
  lenRow->addWidget(lenLabel2_);
  layout->addWidget(lenGroupBox_);

  optsGroupBox_ = Named(new QGroupBox(this), "OptsGroupBox");
  auto* options = new QVBoxLayout(optsGroupBox_);
  dontUseInCalcCB_ = Named(new QCheckBox(optsGroupBox_), "DontUseInCalcCB");
  options->addWidget(dontUseInCalcCB_);
  layout->addWidget(optsGroupBox_);

  AddOkCancelRow(this, layout, "OkBtn", &okBtn_, &cancelButton_);
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

void TRctfdKMeasureEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimized window is
  // restored. Filling the fields again at that moment would discard what the user has typed.
  if (!event->spontaneous()) VelumoGuard(kClass, "FormShow", [this] { FormShow(); });
}

void TRctfdKMeasureEditDlg::FormShow() {
  setWindowTitle(GetMsg(msg::m5600));
  okBtn_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  codeGroupBox_->setTitle(Padded(GetMsg(msg::m5601)));
  codeLabel_->setText(GetMsg(msg::m5602));
  phCoordsGroupBox_->setTitle(Padded(GetMsg(msg::m5603)));
  p1Label_[0]->setText(GetMsg(msg::m5604));
  p1Label_[1]->setText(GetMsg(msg::m5605));
  p1Label_[3]->setText(GetMsg(msg::m5606));
  p2Label_[0]->setText(GetMsg(msg::m5607));
  p2Label_[1]->setText(GetMsg(msg::m5608));
  p2Label_[3]->setText(GetMsg(msg::m5609));
  for (QLabel* unit : {p1Label_[2], p1Label_[4], p2Label_[2], p2Label_[4]})
    unit->setText(Bracketed(GetMsg(msg::m600)));
  lenGroupBox_->setTitle(Padded(GetMsg(msg::m5610)));
  lenLabel1_->setText(GetMsg(msg::m5611));
  lenLabel2_->setText(Bracketed(GetMsg(msg::m603)));
  optsGroupBox_->setTitle(Padded(GetMsg(msg::m5612)));
  dontUseInCalcCB_->setText(GetMsg(msg::m5613));

  // One place of the record's code array is kept for the terminator.
  codeEdit_->setMaxLength(int(VelumoLib::kItemCodeChars) - 1);
  codeEdit_->setText(CodeText(record_->Code));
  ShowSixDecimals(p1UEdit_, record_->P1.x);
  ShowSixDecimals(p1VEdit_, record_->P1.y);
  ShowSixDecimals(p2UEdit_, record_->P2.x);
  ShowSixDecimals(p2VEdit_, record_->P2.y);
  // The full value is handed over beside its text of four decimals: 1.23456 is shown as 1.2346.
  ShowNumber(lengthEdit_, record_->Length, QString::asprintf("%0.4f", record_->Length));
  dontUseInCalcCB_->setChecked(record_->Flags & kNotInCalc);
  lengthEdit_->setFocus();
}

// On a refusal the message concerns this field and value keeps what it held; the answer false
// tells OkBtnClick to stop.
bool TRctfdKMeasureEditDlg::ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal,
                                       MsgRef<> hint) {
  const auto number = ShownOrTypedNumber(edit);
  if (!number) {
    RefuseInput(GetMsg(refusal), GetMsg(hint), edit);
    return false;
  }
  *value = *number;
  return true;
}

void TRctfdKMeasureEditDlg::OkBtnClick() {
  VelumoGuard(kClass, "OkBtnClick", [this] {
    // Blanks around the code do not count, so a code of blanks alone is empty. The field then gets
    // the record's code back before the message appears.
    const QString code = codeEdit_->text().trimmed();
    if (code.isEmpty()) {
      codeEdit_->setText(CodeText(record_->Code));
      RefuseInput(GetMsg(msg::m5614), GetMsg(msg::m5615), codeEdit_);
      return;
    }
    if (image_) {
      // The lookup takes the code in the same fixed-size form in which it would be stored, so that
      // the comparison is made on the text the record would hold.
      char16_t key[VelumoLib::kItemCodeChars];
      StoreCode(code, key, VelumoLib::kItemCodeChars);
      std::uint32_t index = 0;
      VelumoLib::VelumoRctfdKnownMeasure other{};
      other.Size = sizeof other;
      // Finding the code on the measure being edited is no clash: with ID 7 in the record, a hit
      // on ID 7 passes and one on ID 9 is refused. A lookup that fails counts as no duplicate.
      if (image_->IndexOfKnownMeasureByCode(key, &index) == 0 &&
          image_->GetKnownMeasure(index, &other) == 0 && other.ID != record_->ID) {
        RefuseInput(GetMsg(msg::m5616), GetMsg(msg::m5615), codeEdit_);
        return;
      }
    }
    // From here on each accepted field is written at once, so a later refusal leaves the earlier
    // ones in the record. Only an accepted dialog means that the record is complete.
    StoreCode(code, record_->Code, VelumoLib::kItemCodeChars);
    // The chain stops at the first bad field, so one click gives one message.
    if (!ReadNumber(p1UEdit_, &record_->P1.x, msg::m5617, msg::m5618) ||
        !ReadNumber(p1VEdit_, &record_->P1.y, msg::m5619, msg::m5618) ||
        !ReadNumber(p2UEdit_, &record_->P2.x, msg::m5620, msg::m5618) ||
        !ReadNumber(p2VEdit_, &record_->P2.y, msg::m5621, msg::m5618))
      return;
    const auto length = ShownOrTypedNumber(lengthEdit_);
    if (!length || *length < kShortestLength) {
      RefuseInput(GetMsg(msg::m5622), GetMsg(msg::m5623), lengthEdit_);
      return;
    }
    record_->Length = *length;
    // Only bit 0 follows the check box; the other flags of the record are carried over.
    record_->Flags =
        (record_->Flags & ~kNotInCalc) | (dontUseInCalcCB_->isChecked() ? kNotInCalc : 0);
    accept();
  });
}

int RunRctfdKMeasureEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                            VelumoLib::VelumoRctfdKnownMeasure* record) {
  TRctfdKMeasureEditDlg dialog(owner, image, record);
  return TDialogRunner::Exec(dialog);
}

}  // namespace velumo
