#pragma once
// The rectification set-up: how the orientation is obtained, how pixels are
// resampled and where the focal distance comes from. The choices live in
// one program-wide record that every later run starts from.
#include <QDialog>
#include <functional>

#include "velumo/srcimg/source_orientation.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace velumo {

// The last confirmed set-up, for the whole run of the program.
extern TRectificationSetup RectificationSetupDlgLP;

// The entered framing parameters (methods 2 and 3).
struct TFramingParameters {
  double omega = 0.0;
  double phi = 0.0;
  double kappa = 0.0;
  double focalDist = 0.0;
};
// Edits them in place, answering true on OK; the framing-parameters
// dialog installs itself here. Without one the Parameters button does
// nothing for methods 2 and 3.
using TFramingParametersEditor = std::function<bool(QWidget* owner, TFramingParameters& parms)>;
void SetFramingParametersEditor(TFramingParametersEditor editor);

class TRectificationSetupDlg : public QDialog {
  Q_OBJECT
 public:
  TRectificationSetupDlg(QWidget* owner, VelumoLib::IVelumoProject* project,
                         VelumoLib::IVelumoSrcImage* image);
  ~TRectificationSetupDlg() override;

  QComboBox* CalcModeCB() const { return calcMode_; }
  QButtonGroup* DigitalAlgoRG() const { return algo_; }
  QButtonGroup* FocDistOptsRG() const { return focal_; }
  QGroupBox* DigitalAlgoBox() const { return algoBox_; }
  QGroupBox* FocDistOptsBox() const { return focalBox_; }
  QPushButton* ParamsButton() const { return params_; }
  QPushButton* OkBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

 public slots:
  void CalcModeCBChange();
  void OkBtnClick();
  void ParamsButtonClick();

 private:
  Fondix::StdRef<VelumoLib::IVelumoProject> project_;
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> image_;
  QComboBox* calcMode_ = nullptr;
  QGroupBox* algoBox_ = nullptr;
  QGroupBox* focalBox_ = nullptr;
  QButtonGroup* algo_ = nullptr;
  QButtonGroup* focal_ = nullptr;
  QPushButton* params_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velumo
