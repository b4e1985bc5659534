#pragma once
// Dravio shows no window: what would be a message box goes to this
// library's report channel. The program installs a procedure that shows the
// text; without one it goes to standard error.
#include <string_view>

#include "platform/fondix/report.h"

namespace Dravio {

// Null restores the default (standard error).
void SetReportProc(Fondix::ReportProc proc, void* user);

// Caption used where a message box had no caption of its own.
inline constexpr std::u16string_view kReportDefaultTitle = u"Error";

void Report(std::u16string_view title, std::u16string_view text);
inline void Report(std::u16string_view text) {
  Report(kReportDefaultTitle, text);
}

}  // namespace Dravio
