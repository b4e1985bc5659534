#include "velumo/rctfdimg/zepn_dialog.h"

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
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TZEPNDialog";
constexpr int kKeepItem = 2;

}  // namespace

TZEPNDialog::TZEPNDialog(QWidget* owner, ZEPNParms* parms) : QDialog(owner), parms_(parms) {
  setObjectName(QStringLiteral("ZEPNDialog"));
  auto* layout = new QVBoxLayout(this);
  auto group = [&](const char* name, const char* defLabel, const char* selLabel, const char* button,
                   QGroupBox** box, QLabel** dl, QLabel** sl, QPushButton** copy) {
    *box = Named(new QGroupBox(this), name);
    auto* grid = new QGridLayout(*box);
    *dl = Named(new QLabel(*box), defLabel);
    *sl = Named(new QLabel(*box), selLabel);
    *copy = Named(new QPushButton(QStringLiteral("\u2192"), *box), button);
    (*copy)->setFixedWidth(32);
    grid->addWidget(*dl, 0, 0);
    grid->addWidget(*copy, 1, 1);
    grid->addWidget(*sl, 0, 2);
    layout->addWidget(*box);
    return grid;
  };
  auto* z = group("ZGB", "ZDefLabel", "ZSelLabel", "PutDefZBtn", &zGB_, &zDefLabel_, &zSelLabel_,
                  &putDefZBtn_);
  zDefEdit_ = Named(new QLineEdit(zGB_), "ZDefEdit");
  zSelEdit_ = Named(new QLineEdit(zGB_), "ZSelEdit");
  z->addWidget(zDefEdit_, 1, 0);
  z->addWidget(zSelEdit_, 1, 2);
  auto* e = group("EGB", "EDefLabel", "ESelLabel", "PutDefEBtn", &eGB_, &eDefLabel_, &eSelLabel_,
                  &putDefEBtn_);
  eDefEdit_ = Named(new QLineEdit(eGB_), "EDefEdit");
  eSelEdit_ = Named(new QLineEdit(eGB_), "ESelEdit");
  e->addWidget(eDefEdit_, 1, 0);
  e->addWidget(eSelEdit_, 1, 2);
  auto* pn = group("PNGB", "PNDefLabel", "PNSelLabel", "PutDefPNBtn", &pnGB_, &pnDefLabel_,
                   &pnSelLabel_, &putDefPNBtn_);
  pnDefCB_ = Named(new QComboBox(pnGB_), "PNDefCB");
  pnSelCB_ = Named(new QComboBox(pnGB_), "PNSelCB");
  pn->addWidget(pnDefCB_, 1, 0);
  pn->addWidget(pnSelCB_, 1, 2);

  label8_ = Named(new QLabel(QStringLiteral("*"), this), "Label8");
  csgRemarkLabel_ = Named(new QLabel(this), "CSGRemarkLabel");
  csgRemarkLabel_->setWordWrap(true);
  layout->addWidget(csgRemarkLabel_);
  AddOkCancelRow(this, layout, "OkButton", &okButton_, &cancelButton_);
  label8_->hide();  // the remark carries its own mark

  connect(putDefZBtn_, &QPushButton::clicked, this,
          [this] { zSelEdit_->setText(zDefEdit_->text().trimmed()); });
  connect(putDefEBtn_, &QPushButton::clicked, this,
          [this] { eSelEdit_->setText(eDefEdit_->text().trimmed()); });
  connect(putDefPNBtn_, &QPushButton::clicked, this,
          [this] { pnSelCB_->setCurrentIndex(pnDefCB_->currentIndex()); });
  connect(okButton_, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

void TZEPNDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) VelumoGuard(kClass, "FormShow", [this] { FormShow(); });
}

void TZEPNDialog::FormShow() {
  okButton_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  setWindowTitle(GetMsg(msg::m17350));
  zGB_->setTitle(Padded(GetMsg(msg::m17351)));
  eGB_->setTitle(Padded(GetMsg(msg::m17352)));
  pnGB_->setTitle(Padded(GetMsg(msg::m17353)));
  csgRemarkLabel_->setText(GetMsg(msg::m17354) + GetMsg(msg::m17355) + GetMsg(msg::m17356));
  zDefLabel_->setText(GetMsg(msg::m17357));
  eDefLabel_->setText(GetMsg(msg::m17358));
  pnDefLabel_->setText(GetMsg(msg::m17359));
  zSelLabel_->setText(GetMsg(msg::m17360));
  eSelLabel_->setText(GetMsg(msg::m17361));
  pnSelLabel_->setText(GetMsg(msg::m17362));
  pnDefCB_->clear();
  pnDefCB_->addItems({GetMsg(msg::m17367), GetMsg(msg::m17368)});
  pnSelCB_->clear();
  pnSelCB_->addItems({GetMsg(msg::m17367), GetMsg(msg::m17368), GetMsg(msg::m17369)});

  const bool selection = !(parms_->Flags & kZEPNNothingSelected);
  for (QWidget* w :
       std::initializer_list<QWidget*>{zSelLabel_, zSelEdit_, eSelLabel_, eSelEdit_, pnSelLabel_,
                                       pnSelCB_, putDefZBtn_, putDefEBtn_, putDefPNBtn_})
    w->setEnabled(selection);
  ShowNumber(zDefEdit_, parms_->DefaultZ, QString::number(parms_->DefaultZ, 'f', 4));
  ShowNumber(eDefEdit_, parms_->DefaultElevation,
             QString::number(parms_->DefaultElevation, 'f', 4));
  pnDefCB_->setCurrentIndex(parms_->DefaultSign > 0 ? 0 : 1);
  zSelEdit_->clear();
  eSelEdit_->clear();
  pnSelCB_->setCurrentIndex(kKeepItem);
  // The texts came after the first layout.
  adjustSize();
}

void TZEPNDialog::OkButtonClick() {
  VelumoGuard(kClass, "OkButtonClick", [this] {
    auto refuse = [](MsgRef<> first, MsgRef<> second, QLineEdit* edit) {
      TMsgBox::Show(GetMsg(first) + GetMsg(second), TMsgIcon::kCritical);
      edit->setFocus();
    };
    // Everything is read into a copy: a refused field leaves the caller's
    // record as it was.
    ZEPNParms out = *parms_;
    const auto z = ShownOrTypedNumber(zDefEdit_);
    if (!z) return refuse(msg::m17373, msg::m17374, zDefEdit_);
    out.DefaultZ = *z;
    const auto elevation = ShownOrTypedNumber(eDefEdit_);
    if (!elevation) return refuse(msg::m17375, msg::m17376, eDefEdit_);
    out.DefaultElevation = *elevation;
    out.DefaultSign = pnDefCB_->currentIndex() == 0 ? 1 : -1;
    if (zSelEdit_->isEnabled()) {
      const QString text = zSelEdit_->text().trimmed();
      out.Flags &= ~(kZEPNApplyZ | kZEPNProgressiveZ);
      if (!text.isEmpty()) {
        const bool step = text.startsWith(QLatin1Char('@'));
        const auto value = ParseRealStrict(step ? QStringView(text).mid(1) : QStringView(text));
        if (!value) return refuse(msg::m17377, msg::m17378, zSelEdit_);
        out.SelectionZ = *value;
        out.Flags |= kZEPNApplyZ | (step ? kZEPNProgressiveZ : 0);
      }
    }
    if (eSelEdit_->isEnabled()) {
      const QString text = eSelEdit_->text().trimmed();
      out.Flags &= ~kZEPNApplyElevation;
      if (!text.isEmpty()) {
        const auto value = ParseRealStrict(text);
        if (!value) return refuse(msg::m17379, msg::m17380, eSelEdit_);
        out.SelectionElevation = *value;
        out.Flags |= kZEPNApplyElevation;
      }
    }
    if (pnSelCB_->isEnabled()) {
      out.Flags &= ~kZEPNApplySign;
      if (pnSelCB_->currentIndex() < kKeepItem) {
        out.Flags |= kZEPNApplySign;
        out.SelectionSign = pnSelCB_->currentIndex() == 0 ? 1 : -1;
      }
    }
    *parms_ = out;
    accept();
  });
}

}  // namespace velumo
