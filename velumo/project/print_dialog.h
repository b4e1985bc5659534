#pragma once
// The dialog shown before every print or preview: the printer and the
// image, fit to the page or a scale 1:n, and whether the vectors are left
// out. Its choices last for the rest of the run.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velumo {

struct TPrintSettings {
  bool fitToPage = true;
  double scale = 200.0;
  bool rasterOnly = false;
};

// The settings of this run.
TPrintSettings& PrintSettings();

class TVelumoPrintDialog : public QDialog {
  Q_OBJECT
 public:
  // Results besides Rejected (Close, Esc, the close box).
  static constexpr int kPrint = 1;
  static constexpr int kPreview = 6;

  TVelumoPrintDialog(QWidget* owner, bool sourceMode, const QString& imagePath);

  QLabel* PrinterName() const { return prnName_; }
  QLabel* ImagePath() const { return imgPath_; }
  QRadioButton* FitToPage() const { return fitToPage_; }
  QRadioButton* UseUserScale() const { return useScale_; }
  QLineEdit* ScaleEdit() const { return scaleEdit_; }
  QCheckBox* RasterOnly() const { return rasterOnly_; }
  QPushButton* PrinterSetupButton() const { return prnSetup_; }
  QPushButton* PageSetupButton() const { return pgSetup_; }
  QPushButton* PreviewButton() const { return preview_; }
  QPushButton* PrintButton() const { return print_; }
  QPushButton* CloseButton() const { return close_; }

  // Reads the scale typed: a number at the start of the text (what follows
  // it is ignored), finite and at least the least scale; stores it, or
  // tells the user and answers false.
  bool CheckScale();

 public slots:
  void FitToPageRBClick();
  void UseUserScaleRBClick();
  void RasterOnlyCBClick();
  void PrnSetupBtnClick();
  void PgSetupBtnClick();
  void PreviewBtnClick();
  void PrintBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPrinterName();
  void UpdateControls();

  bool sourceMode_;
  bool updating_ = false;
  QString imagePath_;
  QLabel* prnName_ = nullptr;
  QLabel* imgPath_ = nullptr;
  QRadioButton* fitToPage_ = nullptr;
  QRadioButton* useScale_ = nullptr;
  QLabel* scaleLabel_ = nullptr;
  QLabel* scaleLabel2_ = nullptr;
  QLineEdit* scaleEdit_ = nullptr;
  QCheckBox* rasterOnly_ = nullptr;
  QPushButton* prnSetup_ = nullptr;
  QPushButton* pgSetup_ = nullptr;
  QPushButton* preview_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace velumo
