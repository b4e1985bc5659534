#include "velumo/project/print_setup.h"

#include <QCoreApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <memory>

#include "velumo/foundation/seams.h"
#include "velumo/project/sheet_layout.h"

namespace velumo {

namespace {

std::unique_ptr<QPrinter>& PrinterSlot() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
}

std::function<bool()>& CheckSlot() {
  static std::function<bool()> check;
  return check;
}

// Rounds to the nearest hundredth, because a bare cast would cut products that fall just short:
// 1.15 mm times 100 is slightly under 115 in binary floating point and would become 114.
std::int32_t ToHundredths(double mm) {
  return std::int32_t(std::lround(mm * 100.0));
}

}  // namespace

QPrinter& AppPrinter() {
  auto& slot = PrinterSlot();
  if (!slot) {
    slot = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Painter coordinates start at the paper's corner, as the layout's do.
    slot->setFullPage(true);
    // The printer goes with the application that made it.
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QObject::destroyed, [] { PrinterSlot().reset(); });
  }
  return *slot;
}

void RecoverAppPrinter() {
  auto& slot = PrinterSlot();
  // The copy is complete before the assignment destroys the old printer, so its choices can still
  // be read.
  if (slot && slot->printerState() != QPrinter::Idle) slot = CopyPrinterChoices(*slot);
}

std::unique_ptr<QPrinter> CopyPrinterChoices(const QPrinter& from) {
  auto to = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (from.outputFormat() == QPrinter::NativeFormat) to->setPrinterName(from.printerName());
  to->setOutputFormat(from.outputFormat());
  // Qt takes an empty file name as the end of printing to a file, so a PDF printer with no name
  // yet would lose its format here.
  if (!from.outputFileName().isEmpty()) to->setOutputFileName(from.outputFileName());
  to->setResolution(from.resolution());
  to->setFullPage(from.fullPage());
  to->setPageLayout(from.pageLayout());
  to->setColorMode(from.colorMode());
  to->setDuplex(from.duplex());
  to->setCopyCount(from.copyCount());
  to->setCollateCopies(from.collateCopies());
  to->setPageOrder(from.pageOrder());
  to->setDocName(from.docName());
  return to;
}

bool NeedsOutputFile(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

bool PrinterAvailable() {
  if (const auto& check = CheckSlot()) return check();
  // The shared printer is consulted, and made if need be, only when the system lists none.
  return !QPrinterInfo::availablePrinters().isEmpty() || AppPrinter().isValid();
}

std::function<bool()> InstallPrinterCheck(std::function<bool()> check) {
  std::function<bool()> previous = std::move(CheckSlot());
  // A moved-from std::function has no specified content, so the slot is assigned even when check
  // is null.
  CheckSlot() = std::move(check);
  return previous;
}

bool ShowPrinterSetupDialog(QWidget* owner) {
  RecoverAppPrinter();
  QPrintDialog dialog(&AppPrinter(), owner);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  return TDialogRunner::Exec(dialog) == QDialog::Accepted;
}

bool ShowPageSetupDialog(QWidget* owner, TSheetMargins& margins) {
  RecoverAppPrinter();
  QPrinter& printer = AppPrinter();
  // Hundredths become millimetres, 250 giving 2.5, so the dialog starts from the caller's margins.
  printer.setPageMargins(QMarginsF(margins.left / 100.0, margins.top / 100.0, margins.right / 100.0,
                                   margins.bottom / 100.0),
                         QPageLayout::Millimeter);
  QPageSetupDialog dialog(&printer, owner);
  dialog.setObjectName(QStringLiteral("PageSetupDialog"));
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return false;
  const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
  margins = {ToHundredths(m.left()), ToHundredths(m.top()), ToHundredths(m.right()),
             ToHundredths(m.bottom())};
  return true;
}

}  // namespace velumo
