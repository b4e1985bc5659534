#include "velumo/srcimg/gcpoint_edit_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr uint8_t kNotPlaced = 4;

}  // namespace

TGCPointEditDlg::TGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image,
                                 VelumoLib::VelumoSrcGCPoint* record, bool newPoint)
    : QDialog(owner), image_(image), record_(record), newPoint_(newPoint) {
  setObjectName(QStringLiteral("GCPointEditDlg"));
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
  photoCoordsGroupBox_ = Named(new QGroupBox(this), "PhotoCoordsGroupBox");
  auto* photo = new QGridLayout(photoCoordsGroupBox_);
  uLabel1_ = Named(new QLabel(photoCoordsGroupBox_), "ULabel1");
  vLabel1_ = Named(new QLabel(photoCoordsGroupBox_), "VLabel1");
  uLabel2_ = Named(new QLabel(photoCoordsGroupBox_), "ULabel2");
  vLabel2_ = Named(new QLabel(photoCoordsGroupBox_), "VLabel2");
  pUEdit_ = Named(new QLineEdit(photoCoordsGroupBox_), "P_U_Edit");
  pVEdit_ = Named(new QLineEdit(photoCoordsGroupBox_), "P_V_Edit");
  addRow(photo, 0, uLabel1_, pUEdit_, uLabel2_);
  addRow(photo, 1, vLabel1_, pVEdit_, vLabel2_);
  layout->addWidget(photoCoordsGroupBox_);

  objCoordsGroupBox_ = Named(new QGroupBox(this), "ObjCoordsGroupBox");
  auto* object = new QGridLayout(objCoordsGroupBox_);
  xLabel1_ = Named(new QLabel(objCoordsGroupBox_), "XLabel1");
  yLabel1_ = Named(new QLabel(objCoordsGroupBox_), "YLabel1");
  zLabel1_ = Named(new QLabel(objCoordsGroupBox_), "ZLabel1");
  xLabel2_ = Named(new QLabel(objCoordsGroupBox_), "XLabel2");
  yLabel2_ = Named(new QLabel(objCoordsGroupBox_), "YLabel2");
  zLabel2_ = Named(new QLabel(objCoordsGroupBox_), "ZLabel2");
  oXEdit_ = Named(new QLineEdit(objCoordsGroupBox_), "O_X_Edit");
  oYEdit_ = Named(new QLineEdit(objCoordsGroupBox_), "O_Y_Edit");
  oZEdit_ = Named(new QLineEdit(objCoordsGroupBox_), "O_Z_Edit");
  addRow(object, 0, xLabel1_, oXEdit_, xLabel2_);
  addRow(object, 1, yLabel1_, oYEdit_, yLabel2_);
  addRow(object, 2, zLabel1_, oZEdit_, zLabel2_);
  layout->addWidget(objCoordsGroupBox_);

  auto* lower = new QHBoxLayout;
  weightGroupBox_ = Named(new QGroupBox(this), "WeightGroupBox");
  auto* weights = new QVBoxLayout(weightGroupBox_);
  weightTrackBar_ = Named(MakeWeightTrackBar(weightGroupBox_), "WeightTrackBar");
  weightLabel_ = Named(new QLabel(weightGroupBox_), "WeightLabel");
  weights->addWidget(weightTrackBar_, 1, Qt::AlignHCenter);
  weights->addWidget(weightLabel_);
  lower->addWidget(weightGroupBox_);
  optionsGroupBox_ = Named(new QGroupBox(this), "OptionsGroupBox");
  auto* options = new QVBoxLayout(optionsGroupBox_);
  dontUseInCalcCB_ = Named(new QCheckBox(optionsGroupBox_), "DontUseInCalcCB");
  dontTxToRImgCB_ = Named(new QCheckBox(optionsGroupBox_), "DontTxToRImgCB");
  options->addWidget(dontUseInCalcCB_);
  options->addWidget(dontTxToRImgCB_);
  options->addStretch(1);
  lower->addWidget(optionsGroupBox_, 1);
  layout->addLayout(lower);

  AddOkCancelRow(this, layout, "OkBtn", &okBtn_, &cancelButton_);

  connect(codeComboBox_, &QComboBox::activated, this, [this] {
    VelumoGuard("TGCPointEditDlg", "CodeComboBoxClick", [this] { CodeComboBoxClick(); });
  });
  connect(weightTrackBar_, &QSlider::valueChanged, this, [this] { WeightTrackBarChange(); });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

void TGCPointEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) VelumoGuard("TGCPointEditDlg", "FormShow", [this] { FormShow(); });
}

void TGCPointEditDlg::FormShow() {
  setWindowTitle(GetMsg(msg::m1600));
  okBtn_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  codeGroupBox_->setTitle(Padded(GetMsg(msg::m1601)));
  codeLabel_->setText(GetMsg(msg::m1602));
  photoCoordsGroupBox_->setTitle(Padded(GetMsg(msg::m1603)));
  uLabel1_->setText(GetMsg(msg::m1604));
  vLabel1_->setText(GetMsg(msg::m1605));
  for (QLabel* unit : {uLabel2_, vLabel2_}) unit->setText(Bracketed(GetMsg(msg::m600)));
  objCoordsGroupBox_->setTitle(Padded(GetMsg(msg::m1606)));
  xLabel1_->setText(GetMsg(msg::m1607));
  yLabel1_->setText(GetMsg(msg::m1608));
  zLabel1_->setText(GetMsg(msg::m1609));
  for (QLabel* unit : {xLabel2_, yLabel2_, zLabel2_}) unit->setText(Bracketed(GetMsg(msg::m603)));
  weightGroupBox_->setTitle(Padded(GetMsg(msg::m1610)));
  optionsGroupBox_->setTitle(Padded(GetMsg(msg::m1612)));
  dontUseInCalcCB_->setText(GetMsg(msg::m1613));
  dontTxToRImgCB_->setText(GetMsg(msg::m1614));

  codeComboBox_->clear();
  if (newPoint_ && image_) {
    uint32_t count = 0;
    image_->GetGCPointCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoSrcGCPoint point{};
      point.Size = sizeof point;
      if (image_->GetGCPoint(i, &point) == 0 && (point.Flags & kNotPlaced))
        codeComboBox_->addItem(CodeText(point.Code));
    }
  }
  codeComboBox_->lineEdit()->setMaxLength(127);
  codeComboBox_->setEditText(CodeText(record_->Code));
  ShowSixDecimals(pUEdit_, record_->Position.x);
  ShowSixDecimals(pVEdit_, record_->Position.y);
  ShowObjectValues();
}

void TGCPointEditDlg::ShowObjectValues() {
  ShowSixDecimals(oXEdit_, record_->X);
  ShowSixDecimals(oYEdit_, record_->Y);
  ShowSixDecimals(oZEdit_, record_->Z);
  weightTrackBar_->setValue(WeightToPosition(record_->Weight));
  WeightTrackBarChange();
  dontUseInCalcCB_->setChecked(record_->Flags & 1);
  dontTxToRImgCB_->setChecked(record_->Flags & 2);
}

bool TGCPointEditDlg::FindByCode(const QString& code, VelumoLib::VelumoSrcGCPoint* found) {
  if (!image_) return false;
  char16_t key[VelumoLib::kItemCodeChars];
  StoreCode(code, key, VelumoLib::kItemCodeChars);
  uint32_t index = 0;
  if (image_->IndexOfGCPointByCode(key, &index) != 0) return false;
  *found = {};
  found->Size = sizeof *found;
  return image_->GetGCPoint(index, found) == 0;
}

void TGCPointEditDlg::CodeComboBoxClick() {
  if (!newPoint_) return;
  VelumoLib::VelumoSrcGCPoint point;
  if (!FindByCode(codeComboBox_->currentText().trimmed(), &point)) return;
  *record_ = point;
  ShowObjectValues();
}

void TGCPointEditDlg::WeightTrackBarChange() {
  ShowWeight(weightLabel_, GetMsg(msg::m1611), weightTrackBar_->value());
}

bool TGCPointEditDlg::ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal, MsgRef<> hint) {
  const auto number = ParseRealStrict(edit->text());
  if (!number) {
    RefuseInput(GetMsg(refusal), GetMsg(hint), nullptr);
    return false;
  }
  *value = *number;
  return true;
}

void TGCPointEditDlg::OkBtnClick() {
  VelumoGuard("TGCPointEditDlg", "OkBtnClick", [this] {
    const QString code = codeComboBox_->currentText().trimmed();
    if (code.isEmpty()) {
      codeComboBox_->setEditText(CodeText(record_->Code));
      RefuseInput(GetMsg(msg::m1615), GetMsg(msg::m1617), codeComboBox_);
      return;
    }
    VelumoLib::VelumoSrcGCPoint other;
    if (FindByCode(code, &other) && other.ID != record_->ID) {
      if (newPoint_ && (other.Flags & kNotPlaced)) {
        record_->ID = other.ID;
        record_->Flags |= kNotPlaced;
      } else {
        RefuseInput(GetMsg(msg::m1616), GetMsg(msg::m1617), codeComboBox_);
        return;
      }
    }
    StoreCode(code, record_->Code, VelumoLib::kItemCodeChars);

    if (!ReadNumber(pUEdit_, &record_->Position.x, msg::m1618, msg::m1620) ||
        !ReadNumber(pVEdit_, &record_->Position.y, msg::m1619, msg::m1620) ||
        !ReadNumber(oXEdit_, &record_->X, msg::m1621, msg::m1624) ||
        !ReadNumber(oYEdit_, &record_->Y, msg::m1622, msg::m1624) ||
        !ReadNumber(oZEdit_, &record_->Z, msg::m1623, msg::m1624))
      return;

    record_->Weight = weightTrackBar_->value() * 0.01;
    record_->Flags =
        static_cast<uint8_t>((record_->Flags & ~3u) | (dontUseInCalcCB_->isChecked() ? 1u : 0u) |
                             (dontTxToRImgCB_->isChecked() ? 2u : 0u));
    accept();
  });
}

}  // namespace velumo
