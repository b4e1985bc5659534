#pragma once
// The project's parameters of the iterative orientation search, shown in
// degrees and millimetres, checked against fixed bounds and stored in the
// project on OK.
#include <QDialog>
#include <QString>
#include <array>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/project.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velumo {

class TRctfParmsDialog : public QDialog {
  Q_OBJECT
 public:
  // The edits in the order their values are checked.
  enum TField {
    kWindow,
    kAngleStep,
    kFocalMin,
    kFocalMax,
    kFocalStep,
    kNextWindow,
    kStepDivisor,
    kMaxError,
    kFieldCount
  };

  TRctfParmsDialog(QWidget* owner, VelumoLib::IVelumoProject* project);
  ~TRctfParmsDialog() override;

  void ShowParms();
  // Reads and checks the edits; on success the private copy holds them.
  bool CheckParms();
  const VelumoLib::VelumoRctfISearchParms& Parms() const { return parms_; }
  double MaxDFoc() const { return maxDFoc_; }

  QLineEdit* Edit(TField f) const { return edits_[f]; }
  QComboBox* MaxCyclesCombo() const { return maxCycles_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* RestoreDefsButton() const { return restore_; }

 public slots:
  void OkButtonClick();
  void RestoreDefsButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetField(TField f, double shownValue, const char* format);
  double ReadField(TField f) const;

  Fondix::StdRef<VelumoLib::IVelumoProject> project_;
  VelumoLib::VelumoRctfISearchParms parms_{};
  double maxDFoc_ = 2.0;  // metres
  std::array<QLineEdit*, kFieldCount> edits_{};
  // What each edit was given, so that an untouched field keeps its exact
  // value instead of the rounded text.
  std::array<QString, kFieldCount> shownText_{};
  std::array<double, kFieldCount> shownValue_{};
  QComboBox* maxCycles_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* restore_ = nullptr;
};

// The largest focal distance the dialog takes, metres: the setting, at
// least 2 m (a smaller setting is written back as 2 m).
double MaxFocalDistanceSetting();

// Checks the project's search parameters as the dialog checks its edits;
// every setting out of range (or leaving a later one no valid value) takes
// its default, and the project keeps the result. The text telling which
// settings were reset, or empty when every one was sound.
QString RepairSearchParms(VelumoLib::IVelumoProject* project);

}  // namespace velumo
