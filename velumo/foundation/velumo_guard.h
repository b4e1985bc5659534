#pragma once
// Every slot, event override and callback entry of the program runs inside
// VelumoGuard: nothing throws across Qt. What was caught is shown as
// "[<class>::<method>()]\n\nException: <text>" and the entry answers its
// fallback.
#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

namespace velumo {

using TGuardReportProc = void (*)(const QString& text);

// The procedure that shows a caught exception; null restores the message
// box. Tests install their own.
void SetGuardReportProc(TGuardReportProc proc);
void ReportGuardedException(const char* cls, const char* method, const QString& what);
QString GuardMessage(const char* cls, const char* method, const QString& what);

template <class F, class R = std::invoke_result_t<F>>
R VelumoGuard(const char* cls, const char* method, F&& fn, R fallback = R{}) noexcept
    requires(!std::is_void_v<R>) {
  try {
    return std::forward<F>(fn)();
  } catch (const std::exception& e) {
    ReportGuardedException(cls, method, QString::fromUtf8(e.what()));
  } catch (...) {
    ReportGuardedException(cls, method, QString());
  }
  return fallback;
}

// Answers whether the body ran to its end.
template <class F>
bool VelumoGuard(const char* cls, const char* method,
                 F&& fn) noexcept requires std::is_void_v<std::invoke_result_t<F>> {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (const std::exception& e) {
    ReportGuardedException(cls, method, QString::fromUtf8(e.what()));
  } catch (...) {
    ReportGuardedException(cls, method, QString());
  }
  return false;
}

}  // namespace velumo
