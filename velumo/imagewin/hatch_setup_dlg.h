#pragma once
// The hatch set-up dialog: pattern (by category, with previews), angle,
// scale, associativity and the fill method by which several boundaries
// combine. It works on one record for the whole run of the program, which
// the callers fill before showing it and read after OK.
#include <QDialog>
#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace Trattex {
class IHatchRegistry;
}

namespace velumo {

inline constexpr std::uint32_t kHatchBoolModes = 6;

struct HatchSetupParamsRecord {
  std::uint32_t Pattern;  // registry id
  double Angle;           // radians
  double Scale;           // never 0 after OK
  std::uint32_t Associative;
  std::uint32_t AssociativityFixed;  // the choice is shown but cannot change
  std::uint32_t Mode;                // 0-5
  std::uint32_t CompactView;
};

// The program's record, with its start values until the dialog writes it.
extern HatchSetupParamsRecord HatchSetupParams;
void InitHatchSetupParams();

// The fill mode a hatch stores for each fill method of the dialog, and the
// method of a stored mode (-1 for a mode no method gives).
std::uint32_t HatchFillModeOfChoice(std::uint32_t choice);
int HatchChoiceOfFillMode(std::uint32_t fillMode);

class THatchSetupDlg : public QDialog {
  Q_OBJECT
 public:
  // The registry defaults to the program's.
  explicit THatchSetupDlg(QWidget* owner, Trattex::IHatchRegistry* registry = nullptr);

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void CategoryComboBoxClick();
  void CompactViewCBClick();
  void NegateAngle();
  void OkButtonClick();
  void FillPatternList();

  Trattex::IHatchRegistry* registry_;
  bool filling_ = true;
  QTabWidget* pageControl_;
  QLabel* catLabel_;
  QComboBox* categoryComboBox_;
  QListWidget* hatchesListBox_;
  QCheckBox* compactViewCB_;
  QLabel *angLabel1_, *angLabel2_, *scaleLabel_;
  QLineEdit *angleEdit_, *scaleEdit_;
  QMenu* anglesPopupMenu_;
  QGroupBox* associativeRG_;
  QRadioButton *associativeRB_, *notAssociativeRB_;
  QGroupBox* modeGroupBox_;
  QButtonGroup* modeButtons_;
  QPushButton *okButton_, *cancelButton_, *previewButton_;
};

}  // namespace velumo
