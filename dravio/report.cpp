/*
 * Passes Dravio's reports to a single channel, created on first use and shared by both functions.
 */
#include "dravio/report.h"

namespace Dravio {
namespace {

Fondix::CReportChannel& Channel() {
  static Fondix::CReportChannel channel;
  return channel;
}

}  // namespace

void SetReportProc(Fondix::ReportProc proc, void* user) {
  Channel().SetReportProc(proc, user);
}

void Report(std::u16string_view title, std::u16string_view text) {
  Channel().Report(title, text);
}

}  // namespace Dravio
