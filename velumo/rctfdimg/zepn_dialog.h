#pragma once
// The 3D parameters dialog: the Z, elevation and solid type given to new
// objects, and, when something is selected, the values to give the
// selection (a Z typed as "@step" numbers the selection progressively).
#include <QDialog>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velumo {

// Bits of ZEPNParms::Flags.
inline constexpr std::uint8_t kZEPNNothingSelected = 0x01;
inline constexpr std::uint8_t kZEPNApplyZ = 0x02;
inline constexpr std::uint8_t kZEPNApplyElevation = 0x04;
inline constexpr std::uint8_t kZEPNApplySign = 0x08;
inline constexpr std::uint8_t kZEPNProgressiveZ = 0x10;

struct ZEPNParms {
  std::uint8_t Flags;
  double DefaultZ;
  double DefaultElevation;
  std::int32_t DefaultSign;  // 1 positive, -1 negative
  double SelectionZ;         // or the step of a progressive Z
  double SelectionElevation;
  std::int32_t SelectionSign;
};

class TZEPNDialog : public QDialog {
  Q_OBJECT
 public:
  TZEPNDialog(QWidget* owner, ZEPNParms* parms);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OkButtonClick();

  ZEPNParms* parms_;
  QGroupBox *zGB_, *eGB_, *pnGB_;
  QLabel *zDefLabel_, *eDefLabel_, *pnDefLabel_, *zSelLabel_, *eSelLabel_, *pnSelLabel_;
  QLineEdit *zDefEdit_, *eDefEdit_, *zSelEdit_, *eSelEdit_;
  QComboBox *pnDefCB_, *pnSelCB_;
  QPushButton *putDefZBtn_, *putDefEBtn_, *putDefPNBtn_;
  QLabel *csgRemarkLabel_, *label8_;
  QPushButton *okButton_, *cancelButton_;
};

}  // namespace velumo
