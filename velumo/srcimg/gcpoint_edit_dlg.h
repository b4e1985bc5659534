#pragma once
// Edits one control point of a source image: code, photo position, object
// coordinates, weight and options. For a new point the code list offers the
// points not yet placed; choosing one of them makes the record that point
// (flags bit 2 set on return). Works on the caller's copy of the record.
#include <QDialog>

#include "velumo/foundation/msg_ref.h"
#include "velumolib/project/images.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace velumo {

class TGCPointEditDlg : public QDialog {
  Q_OBJECT
 public:
  TGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image,
                  VelumoLib::VelumoSrcGCPoint* record, bool newPoint);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OkBtnClick();
  void CodeComboBoxClick();
  void WeightTrackBarChange();
  void ShowObjectValues();
  bool ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal, MsgRef<> hint);
  // The point with this code: its index and record; false when none.
  bool FindByCode(const QString& code, VelumoLib::VelumoSrcGCPoint* found);

  VelumoLib::IVelumoSrcImage* image_;
  VelumoLib::VelumoSrcGCPoint* record_;
  bool newPoint_;

  QGroupBox *codeGroupBox_, *photoCoordsGroupBox_, *objCoordsGroupBox_, *weightGroupBox_,
      *optionsGroupBox_;
  QLabel* codeLabel_;
  QComboBox* codeComboBox_;
  QLabel *uLabel1_, *vLabel1_, *uLabel2_, *vLabel2_;
  QLineEdit *pUEdit_, *pVEdit_;
  QLabel *xLabel1_, *yLabel1_, *zLabel1_, *xLabel2_, *yLabel2_, *zLabel2_;
  QLineEdit *oXEdit_, *oYEdit_, *oZEdit_;
  QSlider* weightTrackBar_;
  QLabel* weightLabel_;
  QCheckBox *dontUseInCalcCB_, *dontTxToRImgCB_;
  QPushButton *okBtn_, *cancelButton_;
};

}  // namespace velumo
