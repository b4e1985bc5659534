/*
 * Lets the user pick two control points of a source image and shows the distance between them,
 * flat or spatial as withZ_ says. The constructor only builds the widgets; FormShow fills both
 * lists with the same points when the dialog is shown and selects a starting pair. A row change in
 * either list leads to PtListBox1Click, which fetches both points from the image again, refreshes
 * the labels and writes the result to the caller's double.
 */
#include "velumo/srcimg/calc_pt_dst_dlg.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

TCalcPtDstDlg::TCalcPtDstDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image, bool withZ,
                             double* distance)
    : QDialog(owner), image_(image), withZ_(withZ), distance_(distance) {
  setObjectName(QStringLiteral("CalcPtDstDlg"));
  auto* layout = new QVBoxLayout(this);
  instructionsLabel_ = new QLabel(this);
  instructionsLabel_->setObjectName(QStringLiteral("InstructionsLabel"));
  instructionsLabel_->setWordWrap(true);
  layout->addWidget(instructionsLabel_);

  auto* lists = new QHBoxLayout;
  // The box and list members are passed by reference because this lambda creates the widgets and
  // sets the members. The handler connected inside captures only this, so it stays valid after the
  // constructor's locals are gone.
  auto makeList = [&](QGroupBox*& box, QListWidget*& list, const char* boxName,
                      const char* listName) {
    box = new QGroupBox(this);
    box->setObjectName(QString::fromLatin1(boxName));
    auto* inner = new QVBoxLayout(box);
    list = new QListWidget(box);
    list->setObjectName(QString::fromLatin1(listName));
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    inner->addWidget(list);
    lists->addWidget(box);
    connect(list, &QListWidget::currentRowChanged, this, [this] {
      VelumoGuard("TCalcPtDstDlg", "PtListBox1Click", [this] { PtListBox1Click(); });
    });
  };
  makeList(groupBox1_, ptListBox1_, "GroupBox1", "PtListBox1");
  makeList(groupBox2_, ptListBox2_, "GroupBox2", "PtListBox2");
  layout->addLayout(lists, 1);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  distLabel_ = new QLabel(this);
  distLabel_->setObjectName(QStringLiteral("DistLabel"));
  deltasLabel_ = new QLabel(this);
  deltasLabel_->setObjectName(QStringLiteral("DeltasLabel"));
  deltasLabel_->setText(QStringLiteral("Delta : dE=%0.4lf, dN=%0.4lf, dZ=%0.4lf"));
  for (QLabel* label : {distLabel_, deltasLabel_}) {
    label->setFont(fixed);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }

  AddOkCancelRow(this, layout, "OkButton", &okButton_, &cancelButton_);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void TCalcPtDstDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Running FormShow on those would refill the lists and lose the user's selection.
  if (!event->spontaneous()) VelumoGuard("TCalcPtDstDlg", "FormShow", [this] { FormShow(); });
}

void TCalcPtDstDlg::FormShow() {
  setWindowTitle(GetMsg(msg::m21000));
  okButton_->setText(GetMsg(msg::m506));
  cancelButton_->setText(GetMsg(msg::m501));
  groupBox1_->setTitle(Padded(GetMsg(msg::m21001)));
  groupBox2_->setTitle(Padded(GetMsg(msg::m21002)));
  instructionsLabel_->setText(GetMsg(msg::m21003));

  // Filling fires row changes: compute once, at the end.
  const QSignalBlocker block1(ptListBox1_), block2(ptListBox2_);
  ptListBox1_->clear();
  ptListBox2_->clear();
  uint32_t count = 0;
  // Without an image the count stays 0, so the loop below never touches the null pointer.
  if (image_) image_->GetGCPointCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoSrcGCPoint point{};
    point.Size = sizeof point;
    if (image_->GetGCPoint(i, &point) != 0) continue;
    const Text code(point.Code);
    const QString line = withZ_ ? FormatMsg(msg::m21005, code, point.X, point.Y, point.Z)
                                : FormatMsg(msg::m21004, code, point.X, point.Y);
    ptListBox1_->addItem(line);
    ptListBox2_->addItem(line);
  }
  const int lines = ptListBox1_->count();
  if (lines > 0) {
    ptListBox1_->setCurrentRow(0);
    // With two or more points the second list starts on row 1, giving two different points; with a
    // single one 1 % 1 is 0 and both lists start on row 0.
    ptListBox2_->setCurrentRow(1 % lines);
  }
  // The blockers still hold here, so the selections above have signalled nothing and the handler
  // must be called directly.
  PtListBox1Click();
}

void TCalcPtDstDlg::PtListBox1Click() {
  const int first = ptListBox1_->currentRow();
  const int second = ptListBox2_->currentRow();
  // An empty list has current row -1, which must not reach the unsigned casts below.
  if (first < 0 || second < 0 || !image_) {
    distLabel_->setText(withZ_ ? GetMsg(msg::m21007) : GetMsg(msg::m21006));
    return;
  }
  VelumoLib::VelumoSrcGCPoint a{}, b{};
  a.Size = b.Size = sizeof a;
  if (image_->GetGCPoint(static_cast<uint32_t>(first), &a) != 0 ||
      image_->GetGCPoint(static_cast<uint32_t>(second), &b) != 0)
    return;
  // The deltas run from the first list's point to the second's. From (10, 20, 5) to (13, 24, 17)
  // they are 3, 4 and 12: the flat distance is 5, the spatial one 13.
  const double dE = b.X - a.X, dN = b.Y - a.Y, dZ = b.Z - a.Z;
  const double distance =
      withZ_ ? std::sqrt(dE * dE + dN * dN + dZ * dZ) : std::sqrt(dE * dE + dN * dN);
  distLabel_->setText(withZ_ ? FormatMsg(msg::m21009, distance) : FormatMsg(msg::m21008, distance));
  deltasLabel_->setText(withZ_ ? FormatMsg(msg::m21011, dE, dN, dZ)
                               : FormatMsg(msg::m21010, dE, dN));
  // Written at every successful computation, the one on show included, so the value follows the
  // selection before OK is pressed. A null pointer is allowed.
  if (distance_) *distance_ = distance;
}

}  // namespace velumo
