/*
 * Edits a control point of a source image, adding a weight slider and two option boxes to the code
 * and coordinate fields that the base class handles. The base gets its widget names and messages
 * from the two tables here. FormShow sets the captions before it has the record shown,
 * ShowObjectValues moves the record's values into the widgets, and OkBtnClick takes them back once
 * the base has read its own fields.
 */
#include "velumo/srcimg/gcpoint_edit_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

// Designated initializers must follow the order in which TNames declares its members, so a new
// name has to go in at its declared place.
constexpr TGCPointEditBase::TNames kNames = {
    .className = "TGCPointEditDlg",
    .dialog = "GCPointEditDlg",
    .photoGroup = "PhotoCoordsGroupBox",
    .uCaption = "ULabel1",
    .vCaption = "VLabel1",
    .uUnit = "ULabel2",
    .vUnit = "VLabel2",
    .xCaption = "XLabel1",
    .yCaption = "YLabel1",
    .zCaption = "ZLabel1",
    .xUnit = "XLabel2",
    .yUnit = "YLabel2",
    .zUnit = "ZLabel2",
};

// Message numbers do not always follow the order of the fields: codeHint is m1617 and codeTaken
// m1616. Match them by field name when changing the table.
constexpr TGCPointEditBase::TTexts kTexts = {
    .title = msg::m1600,
    .codeGroup = msg::m1601,
    .codeLabel = msg::m1602,
    .photoGroup = msg::m1603,
    .uCaption = msg::m1604,
    .vCaption = msg::m1605,
    .objectGroup = msg::m1606,
    .xCaption = msg::m1607,
    .yCaption = msg::m1608,
    .zCaption = msg::m1609,
    .noCode = msg::m1615,
    .codeHint = msg::m1617,
    .codeTaken = msg::m1616,
    .badU = msg::m1618,
    .badV = msg::m1619,
    .photoHint = msg::m1620,
    .badX = msg::m1621,
    .badY = msg::m1622,
    .badZ = msg::m1623,
    .objectHint = msg::m1624,
};

}  // namespace

TGCPointEditDlg::TGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image,
                                 VelumoLib::VelumoSrcGCPoint* record, bool newPoint)
    : TSrcGCPointEditBase(owner, image, record, newPoint, kNames, kTexts) {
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
  // The row goes into the base's layout before AddButtons is called, so that the buttons come
  // after it.
  Layout()->addLayout(lower);

  AddButtons();
  connect(weightTrackBar_, &QSlider::valueChanged, this, [this] { WeightTrackBarChange(); });
}

void TGCPointEditDlg::FormShow() {
  ShowTexts();
  weightGroupBox_->setTitle(Padded(GetMsg(msg::m1610)));
  optionsGroupBox_->setTitle(Padded(GetMsg(msg::m1612)));
  dontUseInCalcCB_->setText(GetMsg(msg::m1613));
  dontTxToRImgCB_->setText(GetMsg(msg::m1614));
  ShowRecord(127);
}

void TGCPointEditDlg::ShowObjectValues() {
  ShowCoordinates(record_->X, record_->Y, record_->Z);
  weightTrackBar_->setValue(WeightToPosition(record_->Weight));
  // The slider signals only when its value changes. If the record's weight gives the position the
  // slider already has, this direct call is what fills the label.
  WeightTrackBarChange();
  // Bit 0 of Flags belongs to the first box and bit 1 to the second; OkBtnClick must use the same
  // bits.
  dontUseInCalcCB_->setChecked(record_->Flags & 1);
  dontTxToRImgCB_->setChecked(record_->Flags & 2);
}

void TGCPointEditDlg::WeightTrackBarChange() {
  ShowWeight(weightLabel_, GetMsg(msg::m1611), weightTrackBar_->value());
}

void TGCPointEditDlg::OkBtnClick() {
  VelumoGuard(ClassName(), "OkBtnClick", [this] {
    // When the base refuses its fields, the weight and the flags stay untouched and the dialog
    // remains open.
    if (!ReadRecord()) return;
    record_->Weight = WeightOfPosition(weightTrackBar_->value(), record_->Weight);
    // Only the two lowest bits are replaced, the rest pass through unchanged. With Flags 0x0D, the
    // first box cleared and the second ticked, masking leaves 0x0C and the result is 0x0E.
    record_->Flags =
        static_cast<uint8_t>((record_->Flags & ~3u) | (dontUseInCalcCB_->isChecked() ? 1u : 0u) |
                             (dontTxToRImgCB_->isChecked() ? 2u : 0u));
    accept();
  });
}

}  // namespace velumo
