/*
 * Lets the user choose how an image is printed and closes with a result that tells print from
 * preview; it prints nothing itself. The choices live in one static record, not in the dialog: a
 * click writes to the record, then UpdateControls fills the controls from it again. The typed
 * scale is the exception, stored only when CheckScale accepts it on the way out. Page margins go
 * to the application's globals instead.
 */
#include "velumo/project/print_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/print_setup.h"
#include "velumo/project/sheet_layout.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TVelumoPrintDialog";

QString Framed(const QString& text) {
  return QLatin1Char(' ') + text + QLatin1Char(' ');
}

// The fill must be switched on, or the label would not paint its tooltip-coloured background.
QLabel* InfoLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setAutoFillBackground(true);
  label->setBackgroundRole(QPalette::ToolTipBase);
  label->setForegroundRole(QPalette::ToolTipText);
  return label;
}

// A named printer shows its name; PDF output without one shows its file, or plain "PDF" while no
// file is set. Anything else gives an empty text.
QString PrinterDisplayName(const QPrinter& printer) {
  if (!printer.printerName().isEmpty()) return printer.printerName();
  if (printer.outputFormat() == QPrinter::PdfFormat)
    return printer.outputFileName().isEmpty() ? QStringLiteral("PDF") : printer.outputFileName();
  return {};
}

}  // namespace

// Created with the defaults on the first call. Callers get a reference to the one record, so a
// change made in one dialog is what the next one opens with.
TPrintSettings& PrintSettings() {
  static TPrintSettings settings;
  return settings;
}

TVelumoPrintDialog::TVelumoPrintDialog(QWidget* owner, bool sourceMode, const QString& imagePath)
    : QDialog(owner), sourceMode_(sourceMode), imagePath_(imagePath) {
  setObjectName(QStringLiteral("VelumoPrintDialog"));
  setWindowTitle(GetMsg(msg::m10000));

  auto* printerBox = new QGroupBox(Framed(GetMsg(msg::m10001)), this);
  printerBox->setObjectName(QStringLiteral("PrinterGroupBox"));
  auto* printerGrid = new QGridLayout(printerBox);
  printerGrid->addWidget(new QLabel(GetMsg(msg::m10002), printerBox), 0, 0);
  prnName_ = InfoLabel(printerBox, "PrnNameLabel2");
  printerGrid->addWidget(prnName_, 0, 1, 1, 2);
  prnSetup_ = new QPushButton(GetMsg(msg::m10003), printerBox);
  prnSetup_->setObjectName(QStringLiteral("PrnSetupBtn"));
  pgSetup_ = new QPushButton(GetMsg(msg::m10004), printerBox);
  pgSetup_->setObjectName(QStringLiteral("PgSetupBtn"));
  printerGrid->addWidget(prnSetup_, 1, 1);
  printerGrid->addWidget(pgSetup_, 1, 2);

  auto* imageBox = new QGroupBox(Framed(GetMsg(msg::m10005)), this);
  imageBox->setObjectName(QStringLiteral("ImageGroupBox"));
  auto* imageGrid = new QGridLayout(imageBox);
  imageGrid->addWidget(new QLabel(GetMsg(msg::m10006), imageBox), 0, 0);
  imgPath_ = InfoLabel(imageBox, "ImgPathLabel2");
  imageGrid->addWidget(imgPath_, 0, 1, 1, 3);
  imageGrid->addWidget(new QLabel(GetMsg(msg::m10007), imageBox), 1, 0);
  fitToPage_ = new QRadioButton(GetMsg(msg::m10008), imageBox);
  fitToPage_->setObjectName(QStringLiteral("FitToPageRB"));
  useScale_ = new QRadioButton(GetMsg(msg::m10009), imageBox);
  useScale_->setObjectName(QStringLiteral("UseUserScaleRB"));
  imageGrid->addWidget(fitToPage_, 1, 1, 1, 3);
  imageGrid->addWidget(useScale_, 2, 1, 1, 3);
  scaleLabel_ = new QLabel(GetMsg(msg::m10010), imageBox);
  scaleLabel2_ = new QLabel(GetMsg(msg::m10011), imageBox);
  scaleEdit_ = new QLineEdit(imageBox);
  scaleEdit_->setObjectName(QStringLiteral("ScaleEdit"));
  // The limit also cuts text set by the program: a scale of 123456789 is formatted as 123456789.00
  // and shown as 123456789.
  scaleEdit_->setMaxLength(9);
  imageGrid->addWidget(scaleLabel_, 3, 1);
  imageGrid->addWidget(scaleLabel2_, 3, 2);
  imageGrid->addWidget(scaleEdit_, 3, 3);
  rasterOnly_ = new QCheckBox(GetMsg(msg::m10012), imageBox);
  rasterOnly_->setObjectName(QStringLiteral("RasterOnlyCB"));
  imageGrid->addWidget(rasterOnly_, 4, 0, 1, 4);

  preview_ = new QPushButton(GetMsg(msg::m10013), this);
  preview_->setObjectName(QStringLiteral("PreviewBtn"));
  print_ = new QPushButton(GetMsg(msg::m10014), this);
  print_->setObjectName(QStringLiteral("PrintBtn"));
  print_->setDefault(true);
  close_ = new QPushButton(GetMsg(msg::m10015), this);
  close_->setObjectName(QStringLiteral("CloseBtn"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(preview_);
  buttons->addWidget(print_);
  buttons->addWidget(close_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(printerBox);
  layout->addWidget(imageBox);
  layout->addLayout(buttons);

  // The clicked signal comes from the user or click(), not from setChecked, so UpdateControls can
  // set the buttons without starting these slots.
  connect(fitToPage_, &QRadioButton::clicked, this, &TVelumoPrintDialog::FitToPageRBClick);
  connect(useScale_, &QRadioButton::clicked, this, &TVelumoPrintDialog::UseUserScaleRBClick);
  connect(rasterOnly_, &QCheckBox::clicked, this, &TVelumoPrintDialog::RasterOnlyCBClick);
  connect(prnSetup_, &QPushButton::clicked, this, &TVelumoPrintDialog::PrnSetupBtnClick);
  connect(pgSetup_, &QPushButton::clicked, this, &TVelumoPrintDialog::PgSetupBtnClick);
  connect(preview_, &QPushButton::clicked, this, &TVelumoPrintDialog::PreviewBtnClick);
  connect(print_, &QPushButton::clicked, this, &TVelumoPrintDialog::PrintBtnClick);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // Shown from the first moment, also to a dialog that is never shown.
  ShowPrinterName();
  // Needs every control above to exist already.
  UpdateControls();
}

// Reads printer and settings again, since both may have changed between construction and showing.
void TVelumoPrintDialog::showEvent(QShowEvent* event) {
  VelumoGuard(kClass, "FormShow", [&] {
    ShowPrinterName();
    UpdateControls();
  });
  QDialog::showEvent(event);
}

void TVelumoPrintDialog::ShowPrinterName() {
  prnName_->setText(QLatin1Char(' ') + PrinterDisplayName(AppPrinter()));
}

// Makes the controls match the stored settings; each slot that changes a setting ends here, so
// enabling and checking are decided in one place.
void TVelumoPrintDialog::UpdateControls() {
  const TPrintSettings& s = PrintSettings();
  // While this is set the click slots return at once, so filling the controls cannot write back
  // into the settings.
  updating_ = true;
  imgPath_->setText(QLatin1Char(' ') + imagePath_);
  // A source image is fitted to the page whatever was stored. The stored choice itself is left
  // alone and applies again to the next image that may use a scale.
  const bool fit = sourceMode_ || s.fitToPage;
  useScale_->setEnabled(!sourceMode_);
  // Both set explicitly: an exclusive group cannot clear its checked button.
  fitToPage_->setChecked(fit);
  useScale_->setChecked(!fit);
  const bool scaleOn = !sourceMode_ && useScale_->isChecked();
  scaleLabel_->setEnabled(scaleOn);
  scaleLabel2_->setEnabled(scaleOn);
  scaleEdit_->setEnabled(scaleOn);
  // CheckScale later reads this text, so the two decimals count: a stored 33.333 is shown as
  // 33.33, and that is what gets stored when the dialog is next confirmed.
  scaleEdit_->setText(QString::number(s.scale, 'f', 2));
  rasterOnly_->setChecked(s.rasterOnly);
  updating_ = false;
}

void TVelumoPrintDialog::FitToPageRBClick() {
  if (updating_) return;
  PrintSettings().fitToPage = fitToPage_->isChecked();
  UpdateControls();
}

void TVelumoPrintDialog::UseUserScaleRBClick() {
  if (updating_) return;
  PrintSettings().fitToPage = !useScale_->isChecked();
  UpdateControls();
}

void TVelumoPrintDialog::RasterOnlyCBClick() {
  if (updating_) return;
  PrintSettings().rasterOnly = rasterOnly_->isChecked();
  UpdateControls();
}

// The name is read again after the setup dialog whatever its outcome, as the printer may be
// another one now.
void TVelumoPrintDialog::PrnSetupBtnClick() {
  if (updating_) return;
  VelumoGuard(kClass, "PrnSetupBtnClick", [&] {
    ShowPrinterSetupDialog(this);
    ShowPrinterName();
  });
  UpdateControls();
}

void TVelumoPrintDialog::PgSetupBtnClick() {
  if (updating_) return;
  VelumoGuard(kClass, "PgSetupBtnClick", [&] {
    if (!AppGlobals) return;
    auto& m = AppGlobals->Margins;
    // The page setup works on a copy; the application's margins are written only when it answers
    // true, so a cancelled dialog changes nothing.
    TSheetMargins margins{m.MarginL, m.MarginT, m.MarginR, m.MarginB};
    if (ShowPageSetupDialog(this, margins)) {
      m.MarginL = margins.left;
      m.MarginT = margins.top;
      m.MarginR = margins.right;
      m.MarginB = margins.bottom;
    }
  });
  UpdateControls();
}

// Runs for fit to page too: the disabled field still holds the stored scale, for example 200.00,
// which passes. On a refusal the stored scale stays as it was and the focus goes to the field.
bool TVelumoPrintDialog::CheckScale() {
  const std::optional<double> n = ParseRealPrefix(scaleEdit_->text());
  // Smaller scales would show as 0.00 and lock the user out.
  if (n && *n >= TSheetLayout::kLeastScale) {
    PrintSettings().scale = *n;
    return true;
  }
  TMsgBox::Show(GetMsg(msg::m10016) + QLatin1Char('\n') + GetMsg(msg::m10017), TMsgIcon::kCritical);
  scaleEdit_->setFocus();
  return false;
}

// A refused scale leaves the dialog open for correction; otherwise the result code tells the
// caller to preview rather than print.
void TVelumoPrintDialog::PreviewBtnClick() {
  if (CheckScale()) done(kPreview);
}

void TVelumoPrintDialog::PrintBtnClick() {
  if (CheckScale()) done(kPrint);
}

}  // namespace velumo
