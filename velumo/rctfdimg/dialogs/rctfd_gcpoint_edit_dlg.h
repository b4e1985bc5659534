#pragma once
// Edits one control point of a rectified image: code, position on the
// image, object coordinates and whether it is used in the calculations.
// For a point just placed the code list offers the image's points that have
// no position yet; choosing or typing one of their codes makes the record
// that point (its id, flag bit 2 set on return). Works on the caller's copy.
#include <QDialog>

#include "velumo/foundation/msg_ref.h"
#include "velumolib/project/images.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velumo {

class TRctfdGCPointEditDlg : public QDialog {
  Q_OBJECT
 public:
  TRctfdGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                       VelumoLib::VelumoRctfdGCPoint* record, bool isNew);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OkBtnClick();
  void CodeComboBoxClick();
  void ShowObjectValues();
  bool ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal, MsgRef<> hint);
  bool FindByCode(const QString& code, VelumoLib::VelumoRctfdGCPoint* found);

  VelumoLib::IVelumoRectifiedImage* image_;
  VelumoLib::VelumoRctfdGCPoint* record_;
  bool isNew_;

  QGroupBox *codeGroupBox_, *phCoordsGroupBox_, *objCoordsGroupBox_, *optsGroupBox_;
  QLabel* codeLabel_;
  QComboBox* codeComboBox_;
  QLabel *xLabel1_, *xLabel2_, *yLabel1_, *yLabel2_;
  QLineEdit *pUEdit_, *pVEdit_;
  QLabel *objXLabel1_, *objXLabel2_, *objYLabel1_, *objYLabel2_, *objZLabel1_, *objZLabel2_;
  QLineEdit *oXEdit_, *oYEdit_, *oZEdit_;
  QCheckBox *dontUseInCalcCB_, *ptRefOfPlaneCB_;
  QPushButton *okBtn_, *cancelButton_;
};

}  // namespace velumo
