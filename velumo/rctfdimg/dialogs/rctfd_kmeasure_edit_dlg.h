#pragma once
// Edits one known measure of a rectified image: its code (unique among the
// image's known measures, whatever the case), the pixel coordinates of its
// two ends, its real length in metres and whether it is used in the
// calculations. Works on the caller's copy of the record.
#include <QDialog>

#include "velumo/foundation/msg_ref.h"
#include "velumolib/project/images.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velumo {

class TRctfdKMeasureEditDlg : public QDialog {
  Q_OBJECT
 public:
  TRctfdKMeasureEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                        VelumoLib::VelumoRctfdKnownMeasure* record);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OkBtnClick();
  bool ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal, MsgRef<> hint);

  VelumoLib::IVelumoRectifiedImage* image_;
  VelumoLib::VelumoRctfdKnownMeasure* record_;

  QGroupBox *codeGroupBox_, *phCoordsGroupBox_, *lenGroupBox_, *optsGroupBox_;
  QLabel* codeLabel_;
  QLineEdit* codeEdit_;
  QLabel* p1Label_[5];
  QLabel* p2Label_[5];
  QLineEdit *p1UEdit_, *p1VEdit_, *p2UEdit_, *p2VEdit_;
  QLabel *lenLabel1_, *lenLabel2_;
  QLineEdit* lengthEdit_;
  QCheckBox* dontUseInCalcCB_;
  QPushButton *okBtn_, *cancelButton_;
};

// Runs the dialog modally on the record; answers QDialog's result.
int RunRctfdKMeasureEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                            VelumoLib::VelumoRctfdKnownMeasure* record);

}  // namespace velumo
