#pragma once
// The set-up of a point-list import: separator, header rows to skip and the
// meaning of up to eight fields, with predefined layouts. OK writes the
// choices into the CSV manager it was given (not owned).
#include <QDialog>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Colvex {
class CColvexMgr;
}

namespace velumo {

inline constexpr int kCsvImportFields = 8;

class TCSVImportDialog : public QDialog {
  Q_OBJECT
 public:
  TCSVImportDialog(QWidget* owner, Colvex::CColvexMgr* csv);
  ~TCSVImportDialog() override;

  QComboBox* SepCB() const { return sep_; }
  QLineEdit* NoRowsToSkipEdit() const { return rows_; }
  QComboBox* FieldCB(int i) const { return fields_[std::size_t(i)]; }
  QComboBox* PredefCB() const { return predef_; }
  QPushButton* OkBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

 public slots:
  void PredefCBChange();
  void OkBtnClick();

 private:
  void FormCreate();

  Colvex::CColvexMgr* csv_;
  QComboBox* sep_ = nullptr;
  QLineEdit* rows_ = nullptr;
  std::array<QComboBox*, kCsvImportFields> fields_{};
  QComboBox* predef_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velumo
