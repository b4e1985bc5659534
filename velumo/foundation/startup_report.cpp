/*
 * Sends start-up messages through one replaceable function pointer, which is never null because
 * setting null brings back the writer to standard error.
 */
#include "velumo/foundation/startup_report.h"

#include <cstdio>
#include <cstdlib>

namespace velumo {

namespace {

void WriteToStandardError(const QString& text, bool) {
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  std::fflush(stderr);
}

TStartupReportProc g_report = WriteToStandardError;

}  // namespace

void SetStartupReportProc(TStartupReportProc proc) {
  g_report = proc ? proc : WriteToStandardError;
}

void ReportStartupProblem(const QString& text) {
  g_report(text, false);
}

void ReportStartupFailure(const QString& text) {
  g_report(text, true);
  // exit destroys static objects but not the callers' local ones.
  std::exit(1);
}

}  // namespace velumo
