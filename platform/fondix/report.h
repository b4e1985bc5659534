#pragma once
// Where a library reports what would be a message box. Each library keeps
// one channel; the program installs a procedure that shows the text, tests
// install one that records it, and the default writes to standard error.
#include <string_view>

namespace Fondix {

using ReportProc = void (*)(std::u16string_view title, std::u16string_view text, void* user);

class CReportChannel {
 public:
  // Null restores the default.
  void SetReportProc(ReportProc proc, void* user) {
    proc_ = proc;
    user_ = user;
  }
  void Report(std::u16string_view title, std::u16string_view text) const;

 private:
  ReportProc proc_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace Fondix
