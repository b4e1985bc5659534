#pragma once
// The entered 3D framing parameters of a rectification: omega, phi and
// kappa in degrees and the focal distance in millimetres, written back to
// the caller's record (radians and metres) only on a valid OK.
#include <QDialog>

#include "velumo/srcimg/rectify_setup_dialog.h"

class QLineEdit;
class QPushButton;

namespace velumo {

class TEditRctfCoeffsDialog : public QDialog {
  Q_OBJECT
 public:
  TEditRctfCoeffsDialog(QWidget* owner, TFramingParameters* parms);
  ~TEditRctfCoeffsDialog() override;

  QLineEdit* OmegaEdit() const { return omega_; }
  QLineEdit* PhiEdit() const { return phi_; }
  QLineEdit* KappaEdit() const { return kappa_; }
  QLineEdit* DFocEdit() const { return dfoc_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // Metres.
  double MaxDFoc() const { return maxDFoc_; }

 public slots:
  void FormShow();
  void OkButtonClick();

 private:
  TFramingParameters* parms_;
  double maxDFoc_ = 0.5;
  QLineEdit* omega_ = nullptr;
  QLineEdit* phi_ = nullptr;
  QLineEdit* kappa_ = nullptr;
  QLineEdit* dfoc_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The set-up dialog's Parameters button opens this dialog for the methods
// that take entered values.
void InstallFramingParametersDialog();

}  // namespace velumo
