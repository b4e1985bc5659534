#pragma once
// Edits one plumb line of a source image: code, end points, kind, weight and
// real length. Works on the caller's copy of the record; the caller writes
// it into the model only after OK.
#include <QDialog>

#include "velumo/foundation/msg_ref.h"
#include "velumolib/project/images.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace velumo {

class TCadenteEditDlg : public QDialog {
  Q_OBJECT
 public:
  TCadenteEditDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image,
                  VelumoLib::VelumoSrcCadente* record);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OkBtnClick();
  void KindVertRBClick();
  void LengthUseRBClick();
  void WeightTrackBarChange();
  void Dist2PButtonClick();
  bool ReadCoordinate(QLineEdit* edit, double* value, MsgRef<> refusal);

  VelumoLib::IVelumoSrcImage* image_;
  VelumoLib::VelumoSrcCadente* record_;

  QGroupBox* codeGroupBox_;
  QLabel* codeLabel_;
  QLineEdit* codeEdit_;
  QGroupBox* photoCoordsGroupBox_;
  QLabel *p1Label_, *p2Label_;
  QLabel *p1ULabel_, *p1VLabel_, *p2ULabel_, *p2VLabel_;
  QLabel *p1UUnitLabel_, *p1VUnitLabel_, *p2UUnitLabel_, *p2VUnitLabel_;
  QLineEdit *p1UEdit_, *p1VEdit_, *p2UEdit_, *p2VEdit_;
  QGroupBox* kindGroupBox_;
  QRadioButton *kindIgnoreAngleRB_, *kindVertRB_, *kindHorzRB_, *kindGenRB_;
  QLabel *angleLabel1_, *angleLabel2_;
  QLineEdit* angleEdit_;
  QGroupBox* weightGroupBox_;
  QSlider* weightTrackBar_;
  QLabel* weightLabel_;
  QGroupBox* lengthGroupBox_;
  QRadioButton *lengthIgnoreRB_, *lengthUseRB_;
  QLabel *lengthLabel1_, *lengthLabel2_, *lengthInfoLabel_;
  QLineEdit* lengthEdit_;
  QPushButton* dist2PButton_;
  QPushButton* okBtn_;
  QPushButton* cancelButton_;
};

}  // namespace velumo
