#pragma once
// The program's one printer, and the two set-up dialogs: the printer with
// its own settings, and the paper with the page margins (hundredths of a
// millimetre, written back only when the user confirms).
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace velumo {

struct TSheetMargins;

// Made on first use; it keeps the chosen printer for the rest of the run.
QPrinter& AppPrinter();
// Qt leaves a printer whose start failed marked active for good, and it
// then refuses every change; such a printer is made anew with the same
// choices. Only while nothing prints on it.
void RecoverAppPrinter();

// A new printer with the choices of `printer`: device or file, paper,
// margins and resolution.
std::unique_ptr<QPrinter> CopyPrinterChoices(const QPrinter& printer);
// PDF output that names no file: printing on it cannot start.
bool NeedsOutputFile(const QPrinter& printer);

// Whether there is a printer to print on (a real one or a file).
bool PrinterAvailable();
// Tests replace the check; null restores it. Answers the one replaced.
std::function<bool()> InstallPrinterCheck(std::function<bool()> check);

// Each answers true when the user confirmed.
bool ShowPrinterSetupDialog(QWidget* owner);
bool ShowPageSetupDialog(QWidget* owner, TSheetMargins& margins);

}  // namespace velumo
