// What the project window watches on the main window: the language switch,
// files dropped onto it, its activation and the typing in its panes.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <functional>

#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/language_event.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/project_form.h"
#include "velumolib/project/project_file.h"

namespace velumo {
namespace {

constexpr char kMainClass[] = "TNewMainForm";
constexpr std::uint16_t kFocusCommandLine = 1309;

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// Controls that take typed text keep it.
bool Editable(const QWidget* w) {
  if (!w) return false;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// Sees every key press of the program before its control does.
class TKeyWatcher : public QObject {
 public:
  TKeyWatcher(QObject* parent, std::function<bool(QObject*, QEvent*)> fn)
      : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::KeyPress && fn_(watched, event);
  }

 private:
  std::function<bool(QObject*, QEvent*)> fn_;
};

}  // namespace

void TProjectForm::WatchMainWindow() {
  if (!form_) return;
  form_->installEventFilter(this);
  qApp->installEventFilter(new TKeyWatcher(
      this, [this](QObject* watched, QEvent* event) { return MainWindowEvent(watched, event); }));
}

bool TProjectForm::RefusedDuringWork() {
  if (!TLongWork::Running()) return false;
  TLongWork::SayNotOpened();
  return true;
}

bool TProjectForm::DropFiles(const QStringList& files) {
  return VelumoGuard(
      kMainClass, "OnDropFiles",
      [&]() -> bool {
        if (files.isEmpty() || RefusedDuringWork()) return false;
        if (files.size() == 1 &&
            VelumoLib::CheckIsVelumoPrjFile(files.front().toStdU16String().c_str()) == 1) {
          // The open project goes with its usual question; a refusal keeps it.
          return DoCmd_Open(files.front(), -1) && ProjectOpen() &&
                 fileName_ == AbsoluteFileName(files.front());
        }
        if (!project_) {
          TMsgBox::Beep();
          return false;
        }
        return AddSourceImages(files) > 0;
      },
      false);
}

bool TProjectForm::MainWindowEvent(QObject* watched, QEvent* event) {
  if (!form_) return false;
  const QEvent::Type type = event->type();
  if (watched == form_) {
    if (type == kLanguageChangedEvent) {
      ApplyLanguage();
      return false;
    }
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (LocalFiles(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    if (type == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(drop->mimeData());
      if (files.isEmpty()) return false;
      drop->acceptProposedAction();
      DropFiles(files);
      return true;
    }
    if (type == QEvent::WindowActivate) {
      // Activation sends the keyboard to the command line; failures here
      // are dropped silently.
      try {
        form_->ExecCommand(kFocusCommandLine);
      } catch (...) {
      }
      return false;
    }
    return false;
  }
  if (type != QEvent::KeyPress) return false;
  // Typing in the main window's panes goes to the command line: the first
  // character moves the focus there and is typed into it. Editable
  // controls and the image windows keep their keys.
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != form_ || Editable(target) ||
      (form_->MdiArea() && form_->MdiArea()->isAncestorOf(target)))
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  if (text.isEmpty() || !text.front().isPrint() ||
      (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  auto* input = form_->findChild<QLineEdit*>("CmdRE");
  if (!input || !input->isVisible() || !input->isEnabled() || input == target) return false;
  try {
    form_->ExecCommand(kFocusCommandLine);
  } catch (...) {
    return false;
  }
  if (form_->focusWidget() != input) return false;
  QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), text);
  QApplication::sendEvent(input, &copy);
  return true;
}

}  // namespace velumo
