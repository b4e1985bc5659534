/*
 * Extends the shared control point dialog with the option to leave the point out of the
 * calculations. The base class handles the code and the coordinates; the constructor here adds the
 * options group, FormShow sets the texts and has the record shown, and OkBtnClick writes the
 * fields back and accepts. The option lives in one bit of the record's Flags.
 */
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

// Bit 0 of the record's Flags, set when the point is left out of the calculations.
constexpr std::uint32_t kNotInCalc = 0x1;

constexpr TGCPointEditBase::TNames kNames = {
    .className = "TRctfdGCPointEditDlg",
    .dialog = "RctfdGCPointEditDlg",
    .photoGroup = "PhCoordsGroupBox",
    .uCaption = "XLabel1",
    .vCaption = "YLabel1",
    .uUnit = "XLabel2",
    .vUnit = "YLabel2",
    .xCaption = "ObjXLabel1",
    .yCaption = "ObjYLabel1",
    .zCaption = "ObjZLabel1",
    .xUnit = "ObjXLabel2",
    .yUnit = "ObjYLabel2",
    .zUnit = "ObjZLabel2",
};

constexpr TGCPointEditBase::TTexts kTexts = {
    .title = msg::m5200,
    .codeGroup = msg::m5201,
    .codeLabel = msg::m5202,
    .photoGroup = msg::m5203,
    .uCaption = msg::m5204,
    .vCaption = msg::m5205,
    .objectGroup = msg::m5206,
    .xCaption = msg::m5207,
    .yCaption = msg::m5208,
    .zCaption = msg::m5209,
    .noCode = msg::m5212,
    .codeHint = msg::m5213,
    .codeTaken = msg::m5214,
    .badU = msg::m5215,
    .badV = msg::m5217,
    .photoHint = msg::m5216,
    .badX = msg::m5218,
    .badY = msg::m5220,
    .badZ = msg::m5221,
    .objectHint = msg::m5219,
};

}  // namespace

TRctfdGCPointEditDlg::TRctfdGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                                           VelumoLib::VelumoRctfdGCPoint* record, bool isNew)
    : TRctfdGCPointEditBase(owner, image, record, isNew, kNames, kTexts) {
  optsGroupBox_ = Named(new QGroupBox(this), "OptsGroupBox");
  auto* options = new QVBoxLayout(optsGroupBox_);
  dontUseInCalcCB_ = Named(new QCheckBox(optsGroupBox_), "DontUseInCalcCB");
  ptRefOfPlaneCB_ = Named(new QCheckBox(optsGroupBox_), "PtRefOfPlaneCB");
  options->addWidget(dontUseInCalcCB_);
  options->addWidget(ptRefOfPlaneCB_);
  Layout()->addWidget(optsGroupBox_);

  // Called once the options group is in the layout, so that what it adds comes after the group.
  AddButtons();
}

void TRctfdGCPointEditDlg::FormShow() {
  ShowTexts();
  optsGroupBox_->setTitle(Padded(GetMsg(msg::m5210)));
  dontUseInCalcCB_->setText(GetMsg(msg::m5211));
  // This box gets no caption and is hidden; a hidden widget takes no room in the layout.
  ptRefOfPlaneCB_->hide();
  // The record holds 63 characters and its terminator.
  ShowRecord(int(VelumoLib::kItemCodeChars) - 1);
  oXEdit_->setFocus();
}

void TRctfdGCPointEditDlg::ShowObjectValues() {
  ShowCoordinates(record_->X, record_->Y, record_->Z);
  dontUseInCalcCB_->setChecked(record_->Flags & kNotInCalc);
}

void TRctfdGCPointEditDlg::OkBtnClick() {
  VelumoGuard(ClassName(), "OkBtnClick", [this] {
    // A refused field ends the click here, with the dialog still open and Flags untouched.
    if (!ReadRecord()) return;
    // Only bit 0 is replaced: Flags 0x5 with the box cleared becomes 0x4.
    record_->Flags =
        (record_->Flags & ~kNotInCalc) | (dontUseInCalcCB_->isChecked() ? kNotInCalc : 0);
    accept();
  });
}

}  // namespace velumo
