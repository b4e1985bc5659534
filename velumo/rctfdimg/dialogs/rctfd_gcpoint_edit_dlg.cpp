#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"

#include <QCheckBox>
#include <QComboBox>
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
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr std::uint32_t kNotPlaced = 0x4;
constexpr std::uint32_t kNotInCalc = 0x1;
constexpr char kClass[] = "TRctfdGCPointEditDlg";

}  // namespace

TRctfdGCPointEditDlg::TRctfdGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                                           VelumoLib::VelumoRctfdGCPoint* record, bool isNew)
    : QDialog(owner), image_(image), record_(record), isNew_(isNew) {
  setObjectName(QStringLiteral("RctfdGCPointEditDlg"));
  auto* layout = new QVBoxLayout(this);

  codeGroupBox_ = Named(new QGroupBox(this), "CodeGroupBox");
  auto* codeRow = new QHBoxLayout(codeGroupBox_);
  codeLabel_ = Named(new QLabel(codeGroupBox_), "CodeLabel");
  codeComboBox_ = Named(new QComboBox(codeGroupBox_), "CodeComboBox");
  codeComboBox_->setEditable(true);
  codeComboBox_->setInsertPolicy(QComboBox::NoInsert);
  codeRow->addWidget(codeLabel_);
  codeRow->addWidget(codeComboBox_, 1);
  layout->addWidget(codeGroupBox_);

  auto addRow = [](QGridLayout* grid, int row, QLabel* caption, QLineEdit* edit, QLabel* unit) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(unit, row, 2);
  };
  phCoordsGroupBox_ = Named(new QGroupBox(this), "PhCoordsGroupBox");
  auto* photo = new QGridLayout(phCoordsGroupBox_);
  xLabel1_ = Named(new QLabel(phCoordsGroupBox_), "XLabel1");
  xLabel2_ = Named(new QLabel(phCoordsGroupBox_), "XLabel2");
  yLabel1_ = Named(new QLabel(phCoordsGroupBox_), "YLabel1");
  yLabel2_ = Named(new QLabel(phCoordsGroupBox_), "YLabel2");
  pUEdit_ = Named(new QLineEdit(phCoordsGroupBox_), "P_U_Edit");
  pVEdit_ = Named(new QLineEdit(phCoordsGroupBox_), "P_V_Edit");
  addRow(photo, 0, xLabel1_, pUEdit_, xLabel2_);
  addRow(photo, 1, yLabel1_, pVEdit_, yLabel2_);
  layout->addWidget(phCoordsGroupBox_);

  objCoordsGroupBox_ = Named(new QGroupBox(this), "ObjCoordsGroupBox");
  auto* object = new QGridLayout(objCoordsGroupBox_);
  objXLabel1_ = Named(new QLabel(objCoordsGroupBox_), "ObjXLabel1");
  objXLabel2_ = Named(new QLabel(objCoordsGroupBox_), "ObjXLabel2");
  objYLabel1_ = Named(new QLabel(objCoordsGroupBox_), "ObjYLabel1");
  objYLabel2_ = Named(new QLabel(objCoordsGroupBox_), "ObjYLabel2");
  objZLabel1_ = Named(new QLabel(objCoordsGroupBox_), "ObjZLabel1");
  objZLabel2_ = Named(new QLabel(objCoordsGroupBox_), "ObjZLabel2");
  oXEdit_ = Named(new QLineEdit(objCoordsGroupBox_), "O_X_Edit");
  oYEdit_ = Named(new QLineEdit(objCoordsGroupBox_), "O_Y_Edit");
  oZEdit_ = Named(new QLineEdit(objCoordsGroupBox_), "O_Z_Edit");
  addRow(object, 0, objXLabel1_, oXEdit_, objXLabel2_);
  addRow(object, 1, objYLabel1_, oYEdit_, objYLabel2_);
  addRow(object, 2, objZLabel1_, oZEdit_, objZLabel2_);
  layout->addWidget(objCoordsGroupBox_);

  optsGroupBox_ = Named(new QGroupBox(this), "OptsGroupBox");
  auto* options = new QVBoxLayout(optsGroupBox_);
  dontUseInCalcCB_ = Named(new QCheckBox(optsGroupBox_), "DontUseInCalcCB");
  ptRefOfPlaneCB_ = Named(new QCheckBox(optsGroupBox_), "PtRefOfPlaneCB");
  options->addWidget(dontUseInCalcCB_);
  options->addWidget(ptRefOfPlaneCB_);
  layout->addWidget(optsGroupBox_);

  AddOkCancelRow(this, layout, "OkBtn", &okBtn_, &cancelButton_);

  connect(codeComboBox_, &QComboBox::activated, this,
          [this] { VelumoGuard(kClass, "CodeComboBoxClick", [this] { CodeComboBoxClick(); }); });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

void TRctfdGCPointEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) VelumoGuard(kClass, "FormShow", [this] { FormShow(); });
}

void TRctfdGCPointEditDlg::FormShow() {
  setWindowTitle(GetMsg(msg::m5200));
  okBtn_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  codeGroupBox_->setTitle(Padded(GetMsg(msg::m5201)));
  codeLabel_->setText(GetMsg(msg::m5202));
  phCoordsGroupBox_->setTitle(Padded(GetMsg(msg::m5203)));
  xLabel1_->setText(GetMsg(msg::m5204));
  yLabel1_->setText(GetMsg(msg::m5205));
  for (QLabel* unit : {xLabel2_, yLabel2_}) unit->setText(Bracketed(GetMsg(msg::m600)));
  objCoordsGroupBox_->setTitle(Padded(GetMsg(msg::m5206)));
  objXLabel1_->setText(GetMsg(msg::m5207));
  objYLabel1_->setText(GetMsg(msg::m5208));
  objZLabel1_->setText(GetMsg(msg::m5209));
  for (QLabel* unit : {objXLabel2_, objYLabel2_, objZLabel2_})
    unit->setText(Bracketed(GetMsg(msg::m603)));
  optsGroupBox_->setTitle(Padded(GetMsg(msg::m5210)));
  dontUseInCalcCB_->setText(GetMsg(msg::m5211));
  ptRefOfPlaneCB_->hide();

  codeComboBox_->clear();
  if (isNew_ && image_) {
    std::uint32_t count = 0;
    image_->GetGCPointCount(&count);
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoRctfdGCPoint point{};
      point.Size = sizeof point;
      if (image_->GetGCPoint(i, &point) == 0 && (point.Flags & kNotPlaced))
        codeComboBox_->addItem(CodeText(point.Code));
    }
  }
  // The record holds 63 characters and its terminator.
  codeComboBox_->lineEdit()->setMaxLength(int(VelumoLib::kItemCodeChars) - 1);
  codeComboBox_->setEditText(CodeText(record_->Code));
  ShowSixDecimals(pUEdit_, record_->ImagePt.x);
  ShowSixDecimals(pVEdit_, record_->ImagePt.y);
  ShowObjectValues();
  oXEdit_->setFocus();
}

void TRctfdGCPointEditDlg::ShowObjectValues() {
  ShowSixDecimals(oXEdit_, record_->X);
  ShowSixDecimals(oYEdit_, record_->Y);
  ShowSixDecimals(oZEdit_, record_->Z);
  dontUseInCalcCB_->setChecked(record_->Flags & kNotInCalc);
}

bool TRctfdGCPointEditDlg::FindByCode(const QString& code, VelumoLib::VelumoRctfdGCPoint* found) {
  if (!image_) return false;
  char16_t key[VelumoLib::kItemCodeChars];
  StoreCode(code, key, VelumoLib::kItemCodeChars);
  std::uint32_t index = 0;
  if (image_->IndexOfGCPointByCode(key, &index) != 0) return false;
  *found = {};
  found->Size = sizeof *found;
  return image_->GetGCPoint(index, found) == 0;
}

void TRctfdGCPointEditDlg::CodeComboBoxClick() {
  if (!isNew_) return;
  VelumoLib::VelumoRctfdGCPoint point;
  if (!FindByCode(codeComboBox_->currentText().trimmed(), &point)) return;
  *record_ = point;
  ShowObjectValues();
}

bool TRctfdGCPointEditDlg::ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal,
                                      MsgRef<> hint) {
  const auto number = ParseRealStrict(edit->text());
  if (!number) {
    RefuseInput(GetMsg(refusal), GetMsg(hint), nullptr);
    return false;
  }
  *value = *number;
  return true;
}

void TRctfdGCPointEditDlg::OkBtnClick() {
  VelumoGuard(kClass, "OkBtnClick", [this] {
    const QString code = codeComboBox_->currentText().trimmed();
    if (code.isEmpty()) {
      codeComboBox_->setEditText(CodeText(record_->Code));
      RefuseInput(GetMsg(msg::m5212), GetMsg(msg::m5213), codeComboBox_);
      return;
    }
    VelumoLib::VelumoRctfdGCPoint other;
    if (FindByCode(code, &other) && other.ID != record_->ID) {
      if (isNew_ && (other.Flags & kNotPlaced)) {
        record_->ID = other.ID;
        record_->Flags |= kNotPlaced;
      } else {
        RefuseInput(GetMsg(msg::m5214), GetMsg(msg::m5213), codeComboBox_);
        return;
      }
    }
    StoreCode(code, record_->Code, VelumoLib::kItemCodeChars);
    if (!ReadNumber(pUEdit_, &record_->ImagePt.x, msg::m5215, msg::m5216) ||
        !ReadNumber(pVEdit_, &record_->ImagePt.y, msg::m5217, msg::m5216) ||
        !ReadNumber(oXEdit_, &record_->X, msg::m5218, msg::m5219) ||
        !ReadNumber(oYEdit_, &record_->Y, msg::m5220, msg::m5219) ||
        !ReadNumber(oZEdit_, &record_->Z, msg::m5221, msg::m5219))
      return;
    record_->Flags =
        (record_->Flags & ~kNotInCalc) | (dontUseInCalcCB_->isChecked() ? kNotInCalc : 0);
    accept();
  });
}

}  // namespace velumo
