#pragma once
// The distance between two control points of a source image, chosen in two
// lists; on OK the caller's double holds it.
#include <QDialog>

#include "velumolib/project/images.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace velumo {

class TCalcPtDstDlg : public QDialog {
  Q_OBJECT
 public:
  TCalcPtDstDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image, bool withZ, double* distance);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void PtListBox1Click();

  VelumoLib::IVelumoSrcImage* image_;
  bool withZ_;
  double* distance_;

  QGroupBox *groupBox1_, *groupBox2_;
  QListWidget *ptListBox1_, *ptListBox2_;
  QLabel *distLabel_, *deltasLabel_, *instructionsLabel_;
  QPushButton *okButton_, *cancelButton_;
};

}  // namespace velumo
