#include "velumo/shell/run_velumo.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/fondix/made_files.h"
#include "velumo/foundation/app_artwork.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/shell/about_box_form.h"
#include "velumo/shell/shell_startup.h"
#include "velumo/shell/stop_signals.h"

namespace velumo {
namespace {

void ShowStartupMessage(const QString& text, bool fatal) {
  QMessageBox box(fatal ? QMessageBox::Critical : QMessageBox::Warning,
                  QApplication::applicationDisplayName(), text, QMessageBox::Ok);
  box.exec();
}

bool SplashWanted(const TVelumoHooks& hooks) {
  const char* env = std::getenv("VELUMO_SPLASH");
  return hooks.showSplash && !(env && std::strcmp(env, "0") == 0);
}

}  // namespace

int RunVelumo(int argc, char** argv, TVelumoHooks hooks) {
  std::unique_ptr<QApplication> ownApp;
  if (!QApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);
  // Numbers are read and written in the C locale whatever the desktop's.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  QApplication::setQuitOnLastWindowClosed(false);
  SetStartupReportProc(hooks.reportProc ? hooks.reportProc : &ShowStartupMessage);
  InitFolders(QApplication::applicationDirPath().toStdU16String());
  // What copies killed while they worked left behind.
  RemoveDeadPrivateTempFolders();
  QApplication::setWindowIcon(AppIcon());
  QApplication::setApplicationDisplayName(QString());

  LoadCursors();
  InitApp();
  if (SplashWanted(hooks)) CreateSplash();

  SetUndoMakers(hooks.undoMakers);
  int code = 0;
  {
    auto form = std::make_unique<TMainForm>(std::move(hooks.mainForm));
    QStringList args;
    // Named against the folder the program starts in, wherever it goes later.
    for (int i = 1; i < argc; ++i) args << AbsoluteFileName(QString::fromLocal8Bit(argv[i]));
    form->SetCommandLine(args);
    form->SetFirstIdleHook(std::move(hooks.firstIdle));
    // Without a splash the window shows at once; otherwise the first idle
    // pass shows it once the splash is gone.
    if (!SplashForm) form->show();
    {
      // Held through the shut-down: a signal then waits for its end.
      const TStopSignals stop([window = form.get()] { window->EndWithoutSaving(); });
      code = QApplication::exec();
      form->ShutDown();
    }
  }
  if (SplashForm) delete SplashForm;
  // What the run made and no save recorded is for the next one to settle.
  Fondix::EndMadeFilesRecord();
  return code;
}

}  // namespace velumo
