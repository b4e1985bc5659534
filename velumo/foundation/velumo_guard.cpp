/*
 * Turns a caught exception into one text and gives it to the first outlet that fits: the installed
 * procedure, a message box or stderr.
 */
#include "velumo/foundation/velumo_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "velumo/foundation/app_globals.h"

namespace velumo {
namespace {
TGuardReportProc guardReportProc = nullptr;
}

void SetGuardReportProc(TGuardReportProc proc) {
  guardReportProc = proc;
}

QString GuardMessage(const char* cls, const char* method, const QString& what) {
  // The places are filled in one pass, so a %1 inside the exception's own text stays as it is.
  return QStringLiteral("[%1::%2()]\n\nException: %3")
      .arg(QString::fromUtf8(cls), QString::fromUtf8(method), what);
}

void ReportGuardedException(const char* cls, const char* method, const QString& what) {
  const QString text = GuardMessage(cls, method, what);
  if (guardReportProc) {
    guardReportProc(text);
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::critical(nullptr, AppTitle(), text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace velumo
