#pragma once
// The program's own scanner dialogs: the choice of the device (kept in the
// settings, since SANE keeps none) and the scan's resolution and mode.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/sanex/sane_device.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace velumo {

// The device chosen last; empty when none was.
QString ChosenScanner();
void SetChosenScanner(const QString& name);

class TScanSourceDlg : public QDialog {
  Q_OBJECT
 public:
  TScanSourceDlg(QWidget* owner, const std::vector<Sanex::TDeviceInfo>& devices);
  QListWidget* DeviceList() const { return list_; }
  QPushButton* OkButton() const { return ok_; }
  // The device selected; empty without one.
  QString Selected() const;

 private:
  QListWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class TScanDlg : public QDialog {
  Q_OBJECT
 public:
  TScanDlg(QWidget* owner, const QString& device);
  QSpinBox* Resolution() const { return resolution_; }
  QComboBox* Mode() const { return mode_; }
  QPushButton* ScanButton() const { return scan_; }
  // SANE's name of the mode chosen.
  std::string ModeName() const;

 private:
  QSpinBox* resolution_ = nullptr;
  QComboBox* mode_ = nullptr;
  QPushButton* scan_ = nullptr;
};

}  // namespace velumo
