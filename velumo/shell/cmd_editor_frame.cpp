/*
 * Runs the command line: a read-only history above one input line that holds the prompt followed
 * by the typed text. Each owner, such as the main window, has a context with its own prompt,
 * output, unfinished input and command history; only the current one is on screen, and switching
 * saves it before loading the next. Keys reach TCmdLineEdit first, which passes view keys to the
 * image window and menu keys back to the menus, then lets the frame handle Enter, Escape and
 * history keys, and finally guards the prompt. An entered line goes to CmdProcessor, whose failure
 * brings the prompt back.
 */
#include "velumo/shell/cmd_editor_frame.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ordix/cmd_interfaces.h"
#include "platform/ordix/cmd_io_target.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/shell/app_commands.h"

namespace velumo {

TCmdEditorFrameType* CmdEditorFrame = nullptr;

namespace {
const char kClass[] = "TCmdEditorFrameType";

// Whether a menu item of the main window has the key as its shortcut.
bool MenuBindsKey(const QKeyEvent& event) {
  const TFenzoMainForm* main = TFenzoMainForm::Instance();
  if (!main) return false;
  // The keypad flag is removed so a keypad key matches a shortcut written without it. Only the key
  // is compared, so disabled actions count too.
  const QKeySequence pressed(
      QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
  for (const TFenzoCmdBinding& binding : main->Bindings())
    if (const auto* action = qobject_cast<const QAction*>(binding.control.data()))
      if (action->shortcuts().contains(pressed)) return true;
  return false;
}

// The numeric pad's view keys: +, - and * zoom, Ctrl+5 centres.
bool IsKeypadViewKey(const QKeyEvent& event) {
  // The same signs on the main keyboard lack this flag and remain text.
  if (!(event.modifiers() & Qt::KeypadModifier)) return false;
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      return held == Qt::NoModifier;
    case Qt::Key_Asterisk:
      return held == Qt::NoModifier || held == Qt::ControlModifier;
    case Qt::Key_5:
      return held == Qt::ControlModifier;
    default:
      return false;
  }
}

// The active image window's surface, which takes the view keys.
QWidget* ActiveViewSurface() {
  TFenzoMainForm* main = TFenzoMainForm::Instance();
  TFenzoMDIChildForm* child = main ? main->ActiveFenzoChild() : nullptr;
  // Takes the first scroll area found inside the child; without one the result is null and the
  // view keys are treated as ordinary keys.
  return child ? child->findChild<QAbstractScrollArea*>() : nullptr;
}

}  // namespace

// ---- the input line ----------------------------------------------------------

TCmdLineEdit::TCmdLineEdit(TCmdEditorFrameType* frame) : QLineEdit(frame), frame_(frame) {
  setObjectName("CmdRE");
  setFrame(false);
}

// Counts the prompt and the blank after it: with the prompt "Command:" the first 9 characters are
// protected. When the line does not start with the prompt the result is 0 and the whole line can
// be edited.
int TCmdLineEdit::ProtectedLength() const {
  const QString prompt = frame_->CurrentPrompt();
  if (prompt.isEmpty() || !text().startsWith(prompt + ' ')) return 0;
  return int(prompt.size()) + 1;
}

bool TCmdLineEdit::ViewKeyForWindow(const QKeyEvent& event) const {
  // Once something is typed the keys are text again: after "12" a keypad minus gives "12-".
  return IsKeypadViewKey(event) && frame_->TypedText().isEmpty() && ActiveViewSurface();
}

bool TCmdLineEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto& key = *static_cast<QKeyEvent*>(event);
    // The window's view keys come to keyPressEvent, which hands them on.
    if (ViewKeyForWindow(key)) {
      event->accept();
      return true;
    }
    // Left unaccepted, the override lets the menu's shortcut run (the line
    // edit would keep Ctrl+Z, Ctrl+A, Ctrl+C and the like for its text).
    if (MenuBindsKey(key)) {
      event->ignore();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TCmdLineEdit::keyPressEvent(QKeyEvent* event) {
  // With nothing typed the numeric pad's view keys are the active window's;
  // one the window hands back (a zoom at its limit) is dropped.
  if (ViewKeyForWindow(*event)) {
    // If the surface passes the key back here while sendEvent is still running, the flag makes the
    // inner call just accept it, which stops an endless exchange.
    if (!handingOn_) {
      handingOn_ = true;
      QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
      QCoreApplication::sendEvent(ActiveViewSurface(), &copy);
      handingOn_ = false;
    }
    event->accept();
    return;
  }
  // A menu's key whose command is disabled does nothing here either.
  if (MenuBindsKey(*event)) {
    event->ignore();
    return;
  }
  int key = event->key();
  // The frame sets key to 0 when it has dealt with it; any other value continues below.
  frame_->CmdREKeyDown(key, event->modifiers());
  if (key == 0) {
    event->accept();
    return;
  }
  // Only plain keys type: with Alt or Meta held a key is a shortcut, never
  // text, whether or not a menu took it.
  if (!event->text().isEmpty() && (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
    event->ignore();
    return;
  }
  // The prompt refuses changes: edits start after it.
  const int fixed = ProtectedLength();
  const bool edits = key == Qt::Key_Backspace || key == Qt::Key_Delete || !event->text().isEmpty();
  if (fixed > 0 && edits) {
    // With 9 protected characters, a selection from 4 to 7 lies inside the prompt and is dropped,
    // the cursor moving to 9 or beyond; one from 4 to 12 is cut down to 9 to 12, so only typed
    // text is replaced.
    if (hasSelectedText() && selectionStart() < fixed) {
      const int end = selectionStart() + int(selectedText().size());
      if (end <= fixed) {
        deselect();
        setCursorPosition(std::max(cursorPosition(), fixed));
      } else {
        setSelection(fixed, end - fixed);
      }
    } else if (!hasSelectedText() && cursorPosition() < fixed) {
      setCursorPosition(fixed);
    }
    // Here Backspace would remove the blank after the prompt, and ProtectedLength would then no
    // longer recognise the prompt.
    if (key == Qt::Key_Backspace && !hasSelectedText() && cursorPosition() <= fixed) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

// ---- the frame ---------------------------------------------------------------

TCmdEditorFrameType::TCmdEditorFrameType(QWidget* parent) : QFrame(parent) {
  setObjectName("TCmdEditorFrameType1");
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  history_ = new QPlainTextEdit(this);
  history_->setObjectName("HistoryRE");
  history_->setReadOnly(true);
  history_->setFrameShape(QFrame::NoFrame);
  history_->setFocusPolicy(Qt::ClickFocus);
  // Long lines (a path, a caption) wrap: the history keeps its left edge.
  history_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  history_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  history_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  history_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto* separator = new QFrame(this);
  separator->setObjectName("StaticText1");
  separator->setFrameShape(QFrame::HLine);
  separator->setFixedHeight(1);
  input_ = new TCmdLineEdit(this);
  layout->addWidget(history_, 1);
  layout->addWidget(separator);
  layout->addWidget(input_);
  // The first frame built becomes the shared one; a later frame leaves both pointers alone, and
  // the destructor clears them only for the frame they name.
  if (!CmdEditorFrame) {
    CmdEditorFrame = this;
    CmdLineContexts = this;
  }
}

TCmdEditorFrameType::~TCmdEditorFrameType() {
  if (CmdEditorFrame == this) {
    CmdEditorFrame = nullptr;
    CmdLineContexts = nullptr;
  }
}

TCmdEditorFrameType::TCmdEditorStatus* TCmdEditorFrameType::FindContext(
    const QObject* owner) const {
  if (!owner) return nullptr;
  for (const auto& status : contexts_)
    if (status->owner == owner) return status.get();
  return nullptr;
}

QString TCmdEditorFrameType::CurrentPrompt() const {
  const TCmdEditorStatus* status = CurrentContext();
  return status ? status->prompt : QString();
}

QStringList TCmdEditorFrameType::OutputLines() const {
  QStringList lines = history_->toPlainText().split('\n');
  // Splitting an empty text yields one empty string, which must count as no output at all.
  if (lines.size() == 1 && lines.front().isEmpty()) lines.clear();
  return lines;
}

// The new context stays in the background until SelectContext names the same owner, which is the
// key for finding it.
bool TCmdEditorFrameType::PushContext(const QObject* owner) {
  auto status = std::make_unique<TCmdEditorStatus>();
  status->owner = owner;
  contexts_.push_back(std::move(status));
  return true;
}

bool TCmdEditorFrameType::PopContext(const QObject* owner) {
  auto at = std::find_if(contexts_.begin(), contexts_.end(),
                         [owner](const auto& s) { return s->owner == owner; });
  if (!owner || at == contexts_.end()) return false;
  // Popping the context on screen first puts it away, which brings the main window's context
  // forward if there is one; the saved contents then go with the erased entry.
  if (current_ == owner) SaveCurrentContext();
  // What the save did may have moved the list.
  at = std::find_if(contexts_.begin(), contexts_.end(),
                    [owner](const auto& s) { return s->owner == owner; });
  if (at != contexts_.end()) contexts_.erase(at);
  return true;
}

bool TCmdEditorFrameType::SelectContext(const QObject* owner) {
  if (!owner) return false;
  if (owner == current_) return true;
  // Saving another window's context may itself select the main one. That does no harm to the main
  // context, since it was only just loaded from its own record and the next line replaces it as
  // current.
  if (current_) SaveCurrentContext();
  current_ = owner;
  TCmdEditorStatus* status = CurrentContext();
  // An owner that was not pushed leaves no context current, although the previous one has already
  // been saved.
  if (!status) {
    current_ = nullptr;
    return false;
  }
  history_->setPlainText(status->output.join('\n'));
  ScrollToEnd();
  // ShowCommandLine copies whatever is on the line into the history, so leftovers of another
  // context must be gone before it runs.
  ClearCommandLine();
  ShowCommandLine(status->prompt, status->input);
  return true;
}

bool TCmdEditorFrameType::SaveCurrentContext() {
  if (!current_) return true;
  TCmdEditorStatus* status = CurrentContext();
  if (!status) return false;
  status->output = OutputLines();
  // Must be read while current_ is still set, because separating the typed text from the prompt
  // needs the current context's prompt.
  status->input = TypedText();
  input_->clear();
  const QObject* main = TFenzoMainForm::Instance();
  // Cleared before the main context is selected; otherwise SelectContext would try to save this
  // same context again.
  current_ = nullptr;
  if (status->owner != main && FindContext(main)) SelectContext(main);
  return true;
}

QString TCmdEditorFrameType::TypedText() const {
  const QString line = input_->text();
  const TCmdEditorStatus* status = CurrentContext();
  if (!status) return line.left(kMaxCommandText);
  return line.mid(input_->ProtectedLength()).left(kMaxCommandText);
}

void TCmdEditorFrameType::ClearCommandLine() {
  input_->clear();
}

// The line being replaced is echoed to the history: with "Command: abc" on the line, a new prompt
// "Point:" adds that text to the output and leaves "Point: " to type after. An empty prompt only
// echoes and clears, and the input argument is then not shown.
void TCmdEditorFrameType::ShowCommandLine(const QString& prompt, const QString& input) {
  const QString line = prompt + ' ' + input;
  if (!input_->text().isEmpty()) AddOutputLine(input_->text());
  ClearCommandLine();
  if (prompt.isEmpty()) return;
  input_->setText(line);
  input_->setCursorPosition(int(line.size()));
  input_->deselect();
}

// The prompt is kept in the context too, so it returns after a switch. Without a context nothing
// changes and the result is false.
bool TCmdEditorFrameType::SetPrompt(const QString& prompt) {
  TCmdEditorStatus* status = CurrentContext();
  if (!status) return false;
  status->prompt = prompt;
  status->input.clear();
  ShowCommandLine(prompt, QString());
  return true;
}

bool TCmdEditorFrameType::AddOutputLine(const QString& text) {
  // One block per line; no empty block after the last one.
  history_->appendPlainText(text);
  ScrollToEnd();
  return true;
}

void TCmdEditorFrameType::ScrollToEnd() {
  QTextCursor end = history_->textCursor();
  end.movePosition(QTextCursor::End);
  history_->setTextCursor(end);
  history_->ensureCursorVisible();
  if (QScrollBar* bar = history_->verticalScrollBar()) bar->setValue(bar->maximum());
}

bool TCmdEditorFrameType::SubmitLine(const QString& text, int flag) {
  // Empty lines and calls with a nonzero flag stay out of the command history. The index is put on
  // the newest entry, which the next Up shows.
  if (flag == 0 && !text.isEmpty())
    if (TCmdEditorStatus* status = CurrentContext()) {
      status->history.append(text);
      status->historyIndex = int(status->history.size()) - 1;
    }
  if (!CmdProcessor) return true;
  const std::u16string line = text.toStdU16String();
  // Enter has already emptied the line, so after a failed input the target has to show a prompt
  // again.
  if (CmdProcessor->HandleUserInput(line.c_str()) != 0 && AppCmdIOTarget)
    AppCmdIOTarget->ShowCommandPrompt();
  return true;
}

void TCmdEditorFrameType::CmdREKeyDown(int& key, Qt::KeyboardModifiers) {
  VelumoGuard(kClass, "CmdREKeyDown", [&] {
    TCmdEditorStatus* status = CurrentContext();
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        key = 0;
        // Read before SetPrompt, which moves the line to the history and clears it; whatever the
        // command prints then follows its own echo.
        const QString text = TypedText().trimmed();
        SetPrompt(QString());
        // Without a context nothing echoes the line: it goes now.
        if (!status) input_->clear();
        SubmitLine(text, 0);
        return;
      }
      case Qt::Key_Escape: {
        TFenzoMainForm* main = TFenzoMainForm::Instance();
        if (TFenzoMDIChildForm* child = main ? main->ActiveFenzoChild() : nullptr) {
          QWidget* target = child->findChild<QAbstractScrollArea*>();
          // Posted rather than sent, so the window handles Escape after this handler returns; the
          // event queue owns and deletes the event. The key is left as it is and still goes on to
          // the line edit.
          QCoreApplication::postEvent(target ? target : static_cast<QWidget*>(child),
                                      new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
        }
        return;
      }
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        key = 0;
        return;
      case Qt::Key_Home:
        // Letting Home through would put the cursor in front of the prompt.
        if (status) key = 0;
        return;
      case Qt::Key_Left:
        // Stops the cursor at the prompt's edge; with a selection the key passes, so the line edit
        // can collapse it.
        if (status && !input_->hasSelectedText() &&
            input_->cursorPosition() <= input_->ProtectedLength())
          key = 0;
        return;
      case Qt::Key_Up: {
        key = 0;
        if (!status || status->history.isEmpty()) return;
        const int count = int(status->history.size());
        // After entering "a" and "b" the index is 1: Up shows "b", then "a", then an empty line at
        // -1. The upper limit matters after Down has run past the end.
        if (status->historyIndex >= count) status->historyIndex = count - 1;
        if (status->historyIndex < 0) {
          ShowCommandLine(status->prompt, QString());
        } else {
          ShowCommandLine(status->prompt, status->history[status->historyIndex]);
          --status->historyIndex;
        }
        return;
      }
      case Qt::Key_Down: {
        key = 0;
        if (!status || status->history.isEmpty()) return;
        const int count = int(status->history.size());
        // From -1 the walk restarts at the oldest entry: with "a" and "b", Down shows "a", then
        // "b", then an empty line once the index reaches 2.
        if (status->historyIndex < 0) status->historyIndex = 0;
        if (status->historyIndex >= count) {
          ShowCommandLine(status->prompt, QString());
        } else {
          ShowCommandLine(status->prompt, status->history[status->historyIndex]);
          ++status->historyIndex;
        }
        return;
      }
      default:
        return;
    }
  });
}

void TCmdEditorFrameType::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A new width wraps the lines afresh, which can move the cursor's line out of view.
  history_->ensureCursorVisible();
}

}  // namespace velumo
