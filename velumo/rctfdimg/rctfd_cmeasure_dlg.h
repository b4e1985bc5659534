#pragma once
// Edits one computed linear measure of a rectified image: code, end points
// on the image and the length, which it recalculates through the image's
// georeference. Works on the caller's copy of the record; the caller writes
// it into the model only after OK.
#include <QDialog>

#include "velumolib/project/image_records.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace VelumoLib {
class IVelumoRectifiedImage;
}

namespace velumo {

// The measure's length from its end points: in space with flag bit 0 set
// when the image has a georeference, else in pixels with the bit clear.
// False (record untouched) when the image cannot be asked.
bool RecalcComputedMeasureLength(VelumoLib::IVelumoRectifiedImage* image,
                                 VelumoLib::VelumoRctfdComputedMeasure* record);

class TRctfdCMeasureEditDlg : public QDialog {
  Q_OBJECT
 public:
  TRctfdCMeasureEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                        VelumoLib::VelumoRctfdComputedMeasure* record);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OkBtnClick();
  void ReCalcButtonClick();
  void ShowLength();
  bool ReadCoordinate(QLineEdit* edit, double* value, const QString& refusal);

  VelumoLib::IVelumoRectifiedImage* image_;
  VelumoLib::VelumoRctfdComputedMeasure* record_;
  QGroupBox *codeGroupBox_, *phCoordsGroupBox_, *lengthGroupBox_;
  QLabel* codeLabel_;
  QLineEdit* codeEdit_;
  QLabel *p1Label1_, *p1Label2_, *p1Label3_, *p1Label4_, *p1Label5_;
  QLabel *p2Label1_, *p2Label2_, *p2Label3_, *p2Label4_, *p2Label5_;
  QLineEdit *p1UEdit_, *p1VEdit_, *p2UEdit_, *p2VEdit_;
  QLabel *lengthLabel1_, *lengthLabel_, *lengthLabel2_;
  QPushButton *okBtn_, *cancelButton_, *reCalcButton_;
};

}  // namespace velumo
