/*
 * Shows a measure record for editing and puts the accepted values back into it. The constructor
 * only builds and connects the widgets; their texts and the record's values are filled in when the
 * dialog is shown. OK checks the code first and then the four coordinates, and closes the dialog
 * only when all of them pass. OK and the recalculation button share one function for the length,
 * which also sets the flag that decides the unit shown beside it.
 */
#include "velumo/rctfdimg/rctfd_cmeasure_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TRctfdCMeasureEditDlg";
// Bit in the record's Flags that tells which unit Length is in; it must change together with
// Length.
constexpr std::uint32_t kSpaceLength = 1;

}  // namespace

bool RecalcComputedMeasureLength(VelumoLib::IVelumoRectifiedImage* image,
                                 VelumoLib::VelumoRctfdComputedMeasure* record) {
  if (!image || !record) return false;
  Pixara::IGfxRotoTrans* raw = nullptr;
  if (image->GetRotoTrans(&raw) != 0) return false;
  // A call that succeeds without giving a transform is no failure: the length is then taken from
  // the image coordinates as they are.
  const auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  Kartex::T_POINT2D a = record->P1, b = record->P2;
  if (rt) {
    // Both points are mapped into locals before the record is written, so a failure on the second
    // leaves flag and length as they were.
    Kartex::T_POINT2D sa{}, sb{};
    if (rt->MapDrawingToSpace(&record->P1, &sa) != 0 ||
        rt->MapDrawingToSpace(&record->P2, &sb) != 0)
      return false;
    a = sa;
    b = sb;
    record->Flags |= kSpaceLength;
  } else {
    record->Flags &= ~kSpaceLength;
  }
  // The plain distance in whichever coordinates were chosen above: (1, 2) and (4, 6) give 5. The
  // end points in the record stay image coordinates.
  record->Length = std::hypot(b.x - a.x, b.y - a.y);
  return true;
}

// Image and record are kept as bare pointers, so both must outlive the dialog's use of them. The
// image may be null, which the code below checks for; the record may not, as FormShow reads it
// unchecked.
TRctfdCMeasureEditDlg::TRctfdCMeasureEditDlg(QWidget* owner,
                                             VelumoLib::IVelumoRectifiedImage* image,
                                             VelumoLib::VelumoRctfdComputedMeasure* record)
    : QDialog(owner), image_(image), record_(record) {
  setObjectName(QStringLiteral("RctfdCMeasureEditDlg"));
  auto* layout = new QVBoxLayout(this);

  codeGroupBox_ = Named(new QGroupBox(this), "CodeGroupBox");
  auto* codeRow = new QHBoxLayout(codeGroupBox_);
  codeLabel_ = Named(new QLabel(codeGroupBox_), "CodeLabel");
  codeEdit_ = Named(new QLineEdit(codeGroupBox_), "CodeEdit");
  // One character less than the record's array holds, which leaves room for a terminating zero.
  codeEdit_->setMaxLength(int(VelumoLib::kItemCodeChars) - 1);
  codeRow->addWidget(codeLabel_);
  codeRow->addWidget(codeEdit_, 1);
  layout->addWidget(codeGroupBox_);

  phCoordsGroupBox_ = Named(new QGroupBox(this), "PhCoordsGroupBox");
  auto* coords = new QGridLayout(phCoordsGroupBox_);
  // Builds one end point's line of the grid. The seven names stand in column order, so the edits
  // land in columns 2 and 5 with their labels around them; names and pointers must be passed in
  // that same order.
  auto row = [&](int r, const char* names[7], QLabel** l1, QLabel** l2, QLineEdit** u, QLabel** l3,
                 QLabel** l4, QLineEdit** v, QLabel** l5) {
    QWidget* g = phCoordsGroupBox_;
    *l1 = Named(new QLabel(g), names[0]);
    *l2 = Named(new QLabel(g), names[1]);
    *u = Named(new QLineEdit(g), names[2]);
    *l3 = Named(new QLabel(g), names[3]);
    *l4 = Named(new QLabel(g), names[4]);
    *v = Named(new QLineEdit(g), names[5]);
    *l5 = Named(new QLabel(g), names[6]);
    QWidget* cells[] = {*l1, *l2, *u, *l3, *l4, *v, *l5};
    for (int c = 0; c < 7; ++c) coords->addWidget(cells[c], r, c);
  };
  const char* p1[7] = {"P1Label1", "P1Label2",  "P1_U_Edit", "P1Label3",
                       "P1Label4", "P1_V_Edit", "P1Label5"};
  const char* p2[7] = {"P2Label1", "P2Label2",  "P2_U_Edit", "P2Label3",
                       "P2Label4", "P2_V_Edit", "P2Label5"};
  row(0, p1, &p1Label1_, &p1Label2_, &p1UEdit_, &p1Label3_, &p1Label4_, &p1VEdit_, &p1Label5_);
  row(1, p2, &p2Label1_, &p2Label2_, &p2UEdit_, &p2Label3_, &p2Label4_, &p2VEdit_, &p2Label5_);
  layout->addWidget(phCoordsGroupBox_);

  lengthGroupBox_ = Named(new QGroupBox(this), "LengthGroupBox");
  auto* lengths = new QHBoxLayout(lengthGroupBox_);
  lengthLabel1_ = Named(new QLabel(lengthGroupBox_), "LengthLabel1");
  lengthLabel_ = Named(new QLabel(lengthGroupBox_), "LengthLabel");
  lengthLabel2_ = Named(new QLabel(lengthGroupBox_), "LengthLabel2");
  reCalcButton_ = Named(new QPushButton(lengthGroupBox_), "ReCalcButton");
  lengths->addWidget(lengthLabel1_);
  lengths->addWidget(lengthLabel_);
  lengths->addWidget(lengthLabel2_);
  lengths->addStretch(1);
  lengths->addWidget(reCalcButton_);
  layout->addWidget(lengthGroupBox_);

  AddOkCancelRow(this, layout, "OkBtn", &okBtn_, &cancelButton_);
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(reCalcButton_, &QPushButton::clicked, this, [this] { ReCalcButtonClick(); });
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored. Filling the form again then would replace what the user has typed with the record's
// values.
void TRctfdCMeasureEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) VelumoGuard(kClass, "FormShow", [this] { FormShow(); });
}

void TRctfdCMeasureEditDlg::FormShow() {
  okBtn_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));
  setWindowTitle(GetMsg(msg::m5100));
  codeGroupBox_->setTitle(Padded(GetMsg(msg::m5102)));
  codeLabel_->setText(GetMsg(msg::m5103));
  phCoordsGroupBox_->setTitle(Padded(GetMsg(msg::m5104)));
  p1Label1_->setText(GetMsg(msg::m5105));
  p1Label2_->setText(GetMsg(msg::m5106));
  p1Label4_->setText(GetMsg(msg::m5107));
  p2Label1_->setText(GetMsg(msg::m5108));
  p2Label2_->setText(GetMsg(msg::m5109));
  p2Label4_->setText(GetMsg(msg::m5110));
  // Coordinates carry the same unit text that ShowLength uses for a length without the space flag.
  for (QLabel* unit : {p1Label3_, p1Label5_, p2Label3_, p2Label5_})
    unit->setText(Bracketed(GetMsg(msg::m600)));
  lengthGroupBox_->setTitle(Padded(GetMsg(msg::m5111)));
  lengthLabel1_->setText(GetMsg(msg::m5112));
  reCalcButton_->setText(GetMsg(msg::m5101));

  codeEdit_->setText(CodeText(record_->Code));
  ShowSixDecimals(p1UEdit_, record_->P1.x);
  ShowSixDecimals(p1VEdit_, record_->P1.y);
  ShowSixDecimals(p2UEdit_, record_->P2.x);
  ShowSixDecimals(p2VEdit_, record_->P2.y);
  ShowLength();
  // The texts came after the first layout.
  adjustSize();
  okBtn_->setFocus();
}

// Rounds for display only, so 12.34567 reads 12.3457 while the record keeps the full value. It is
// called after each successful recalculation by the button, since the unit can change along with
// the number.
void TRctfdCMeasureEditDlg::ShowLength() {
  lengthLabel_->setText(QString::number(record_->Length, 'f', 4));
  lengthLabel2_->setText(
      Bracketed(GetMsg((record_->Flags & kSpaceLength) ? msg::m603 : msg::m600)));
}

// Takes the number ShownNumber gives for the edit and parses the text only when there is none.
// When neither yields a number, the user is told with `refusal` and `value` is not written.
bool TRctfdCMeasureEditDlg::ReadCoordinate(QLineEdit* edit, double* value, const QString& refusal) {
  // A number followed by other text is taken with that number.
  auto number = ShownNumber(edit);
  if (!number) number = ParseRealPrefix(edit->text());
  if (!number) {
    RefuseInput(refusal, GetMsg(msg::m5117), edit);
    return false;
  }
  *value = *number;
  return true;
}

void TRctfdCMeasureEditDlg::OkBtnClick() {
  VelumoGuard(kClass, "OkBtnClick", [this] {
    const QString code = codeEdit_->text().trimmed();
    // A code of blanks alone counts as empty after trimming. The record's present code is put back
    // into the edit before the refusal, so the user goes on from a valid one.
    if (code.isEmpty()) {
      codeEdit_->setText(CodeText(record_->Code));
      RefuseInput(GetMsg(msg::m5113), GetMsg(msg::m5114), codeEdit_);
      return;
    }
    // The search uses the code in the form it will be stored in, not the text as typed, so that it
    // compares like with like.
    char16_t stored[VelumoLib::kItemCodeChars];
    StoreCode(code, stored, VelumoLib::kItemCodeChars);
    std::uint32_t index = 0;
    VelumoLib::VelumoRctfdComputedMeasure other{};
    other.Size = sizeof other;
    // Finding the code is a clash only when another measure has it. A measure with ID 7 that keeps
    // its code finds itself and passes; the same code found under ID 9 is refused. Without an
    // image there is nothing to compare with and the check is skipped.
    if (image_ && image_->IndexOfComputedMeasureByCode(stored, &index) == 0 &&
        image_->GetComputedMeasure(index, &other) == 0 && other.ID != record_->ID) {
      RefuseInput(GetMsg(msg::m5115), GetMsg(msg::m5114), codeEdit_);
      return;
    }
    std::copy(std::begin(stored), std::end(stored), record_->Code);
    // The chain stops at the first coordinate refused, so the user gets one message at a time and
    // the dialog stays open.
    if (!ReadCoordinate(p1UEdit_, &record_->P1.x, GetMsg(msg::m5116)) ||
        !ReadCoordinate(p1VEdit_, &record_->P1.y, GetMsg(msg::m5118)) ||
        !ReadCoordinate(p2UEdit_, &record_->P2.x, GetMsg(msg::m5119)) ||
        !ReadCoordinate(p2VEdit_, &record_->P2.y, GetMsg(msg::m5120)))
      return;
    // The stored length always belongs to the stored end points.
    RecalcComputedMeasureLength(image_, record_);
    accept();
  });
}

void TRctfdCMeasureEditDlg::ReCalcButtonClick() {
  VelumoGuard(kClass, "ReCalcButtonClick", [this] {
    // When the recalculation fails, the record and the label both keep the length they had.
    if (RecalcComputedMeasureLength(image_, record_)) ShowLength();
  });
}

}  // namespace velumo
