#pragma once
// How start-up troubles reach the user before any window can: the main
// window installs a procedure that shows a message box; the default writes
// to standard error. A fatal report ends the process with code 1 once the
// procedure returns.
#include <QString>

namespace velumo {

using TStartupReportProc = void (*)(const QString& text, bool fatal);

void SetStartupReportProc(TStartupReportProc proc);
void ReportStartupProblem(const QString& text);
[[noreturn]] void ReportStartupFailure(const QString& text);

}  // namespace velumo
