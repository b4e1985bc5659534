/*
 * Builds the controls common to the control-point dialogs, fills them and reads them back. A
 * derived constructor adds its own controls to Layout(), then calls AddButtons, and only after
 * that may ShowTexts run. Showing the dialog leads to the derived FormShow, and OK leads to
 * OkBtnClick, which gets the input through TypedCode and ReadCoordinates.
 */
#include "velumo/imagewin/gcpoint_edit_base.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/code_combo_box.h"

namespace velumo {
namespace {

void AddRow(QGridLayout* grid, int row, QLabel* caption, QLineEdit* edit, QLabel* unit) {
  grid->addWidget(caption, row, 0);
  grid->addWidget(edit, row, 1);
  grid->addWidget(unit, row, 2);
}

}  // namespace

// The names are kept as bare pointers, and className is read at each guarded event, so the strings
// must outlive the dialog. The captions stay empty until ShowTexts.
TGCPointEditBase::TGCPointEditBase(QWidget* owner, const TNames& names, const TTexts& texts)
    : QDialog(owner), names_(names), texts_(texts) {
  setObjectName(QString::fromLatin1(names.dialog));
  layout_ = new QVBoxLayout(this);

  codeGroupBox_ = Named(new QGroupBox(this), "CodeGroupBox");
  auto* codeRow = new QHBoxLayout(codeGroupBox_);
  codeLabel_ = Named(new QLabel(codeGroupBox_), "CodeLabel");
  codeComboBox_ = Named(new TCodeComboBox(codeGroupBox_), "CodeComboBox");
  codeRow->addWidget(codeLabel_);
  codeRow->addWidget(codeComboBox_, 1);
  layout_->addWidget(codeGroupBox_);

  photoGroupBox_ = Named(new QGroupBox(this), names.photoGroup);
  auto* photo = new QGridLayout(photoGroupBox_);
  uCaption_ = Named(new QLabel(photoGroupBox_), names.uCaption);
  vCaption_ = Named(new QLabel(photoGroupBox_), names.vCaption);
  uUnit_ = Named(new QLabel(photoGroupBox_), names.uUnit);
  vUnit_ = Named(new QLabel(photoGroupBox_), names.vUnit);
  pUEdit_ = Named(new QLineEdit(photoGroupBox_), "P_U_Edit");
  pVEdit_ = Named(new QLineEdit(photoGroupBox_), "P_V_Edit");
  AddRow(photo, 0, uCaption_, pUEdit_, uUnit_);
  AddRow(photo, 1, vCaption_, pVEdit_, vUnit_);
  layout_->addWidget(photoGroupBox_);

  objectGroupBox_ = Named(new QGroupBox(this), "ObjCoordsGroupBox");
  auto* object = new QGridLayout(objectGroupBox_);
  xCaption_ = Named(new QLabel(objectGroupBox_), names.xCaption);
  yCaption_ = Named(new QLabel(objectGroupBox_), names.yCaption);
  zCaption_ = Named(new QLabel(objectGroupBox_), names.zCaption);
  xUnit_ = Named(new QLabel(objectGroupBox_), names.xUnit);
  yUnit_ = Named(new QLabel(objectGroupBox_), names.yUnit);
  zUnit_ = Named(new QLabel(objectGroupBox_), names.zUnit);
  oXEdit_ = Named(new QLineEdit(objectGroupBox_), "O_X_Edit");
  oYEdit_ = Named(new QLineEdit(objectGroupBox_), "O_Y_Edit");
  oZEdit_ = Named(new QLineEdit(objectGroupBox_), "O_Z_Edit");
  AddRow(object, 0, xCaption_, oXEdit_, xUnit_);
  AddRow(object, 1, yCaption_, oYEdit_, yUnit_);
  AddRow(object, 2, zCaption_, oZEdit_, zUnit_);
  layout_->addWidget(objectGroupBox_);
}

// The row goes in below whatever the layout holds by now, so the derived dialog's controls have to
// be there already.
void TGCPointEditBase::AddButtons() {
  AddOkCancelRow(this, layout_, "OkBtn", &okBtn_, &cancelButton_);
  // Qt emits activated for the user's choice and not for changes made in code, so filling the box
  // does not run CodeComboBoxClick, which may overwrite the record.
  connect(codeComboBox_, &QComboBox::activated, this, [this] {
    VelumoGuard(ClassName(), "CodeComboBoxClick", [this] { CodeComboBoxClick(); });
  });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

void TGCPointEditBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimized dialog is
  // restored. Running FormShow again then could replace what the user has typed.
  if (!event->spontaneous()) VelumoGuard(ClassName(), "FormShow", [this] { FormShow(); });
}

// Needs the buttons from AddButtons, as their pointers are null before it.
void TGCPointEditBase::ShowTexts() {
  setWindowTitle(GetMsg(texts_.title));
  okBtn_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  codeGroupBox_->setTitle(Padded(GetMsg(texts_.codeGroup)));
  codeLabel_->setText(GetMsg(texts_.codeLabel));
  photoGroupBox_->setTitle(Padded(GetMsg(texts_.photoGroup)));
  uCaption_->setText(GetMsg(texts_.uCaption));
  vCaption_->setText(GetMsg(texts_.vCaption));
  for (QLabel* unit : {uUnit_, vUnit_}) unit->setText(Bracketed(GetMsg(msg::m600)));
  objectGroupBox_->setTitle(Padded(GetMsg(texts_.objectGroup)));
  xCaption_->setText(GetMsg(texts_.xCaption));
  yCaption_->setText(GetMsg(texts_.yCaption));
  zCaption_->setText(GetMsg(texts_.zCaption));
  for (QLabel* unit : {xUnit_, yUnit_, zUnit_}) unit->setText(Bracketed(GetMsg(msg::m603)));
}

void TGCPointEditBase::ClearCodes() {
  codeComboBox_->clear();
}

void TGCPointEditBase::AddCode(const char16_t* code) {
  codeComboBox_->addItem(CodeText(code));
}

void TGCPointEditBase::ShowCodeAndPosition(const char16_t* code, int maxLength, double u,
                                           double v) {
  // The box has to be editable, since lineEdit() is null otherwise.
  codeComboBox_->lineEdit()->setMaxLength(maxLength);
  codeComboBox_->ShowCode(CodeText(code));
  ShowSixDecimals(pUEdit_, u);
  ShowSixDecimals(pVEdit_, v);
}

void TGCPointEditBase::ShowCoordinates(double x, double y, double z) {
  ShowSixDecimals(oXEdit_, x);
  ShowSixDecimals(oYEdit_, y);
  ShowSixDecimals(oZEdit_, z);
}

QString TGCPointEditBase::TypedCode() const {
  // Blanks alone read as no code, and "A1 " reads as "A1".
  return codeComboBox_->currentText().trimmed();
}

void TGCPointEditBase::RefuseEmptyCode(const char16_t* code) {
  // Replaces the text only: the offered list stays, and CodeComboBoxClick does not run.
  codeComboBox_->setEditText(CodeText(code));
  RefuseInput(GetMsg(texts_.noCode), GetMsg(texts_.codeHint), codeComboBox_);
}

void TGCPointEditBase::RefuseTakenCode() {
  // The typed code stays in the box to be corrected.
  RefuseInput(GetMsg(texts_.codeTaken), GetMsg(texts_.codeHint), codeComboBox_);
}

bool TGCPointEditBase::ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal, MsgRef<> hint) {
  // The caller's value is written only when the text reads, so a refused field keeps its old
  // number.
  const auto number = ShownOrTypedNumber(edit);
  if (!number) {
    RefuseInput(GetMsg(refusal), GetMsg(hint), nullptr);
    return false;
  }
  *value = *number;
  return true;
}

bool TGCPointEditBase::ReadCoordinates(double* u, double* v, double* x, double* y, double* z) {
  // The first failure ends the chain, so one refusal is shown at a time. Fields before it are
  // already stored: if Y does not read, u, v and x are new while y and z are old, so the caller
  // may use the numbers only after true.
  return ReadNumber(pUEdit_, u, texts_.badU, texts_.photoHint) &&
         ReadNumber(pVEdit_, v, texts_.badV, texts_.photoHint) &&
         ReadNumber(oXEdit_, x, texts_.badX, texts_.objectHint) &&
         ReadNumber(oYEdit_, y, texts_.badY, texts_.objectHint) &&
         ReadNumber(oZEdit_, z, texts_.badZ, texts_.objectHint);
}

}  // namespace velumo
