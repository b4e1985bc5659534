#pragma once
// The command line: an output area listing what was typed and what the
// commands printed, and one input line showing a protected prompt followed
// by what the user types. Each window that takes commands has its own
// context (output, history, prompt, unfinished input); the frame shows the
// context of the active one.
#include <QFrame>
#include <QLineEdit>
#include <QStringList>
#include <memory>
#include <vector>

#include "velumo/foundation/command_line.h"

class QPlainTextEdit;

namespace velumo {

class TCmdEditorFrameType;

// The input line: the prompt and its blank cannot be changed or entered.
// The menus' shortcut keys are not the line's: they run their commands.
class TCmdLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TCmdLineEdit(TCmdEditorFrameType* frame);
  // Characters at the start that belong to the prompt.
  int ProtectedLength() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // A numeric pad key that zooms or centres the active image window.
  bool ViewKeyForWindow(const QKeyEvent& event) const;

  TCmdEditorFrameType* frame_;
  bool handingOn_ = false;
};

class TCmdEditorFrameType : public QFrame, public ICmdLineContexts {
  Q_OBJECT
 public:
  // Longest command text taken from the input line.
  static constexpr int kMaxCommandText = 1024;

  explicit TCmdEditorFrameType(QWidget* parent = nullptr);
  ~TCmdEditorFrameType() override;

  bool PushContext(const QObject* owner) override;
  bool PopContext(const QObject* owner) override;
  bool SelectContext(const QObject* owner) override;
  bool SetPrompt(const QString& prompt);
  bool AddOutputLine(const QString& text) override;
  bool SubmitLine(const QString& text, int flag);
  // The input line's keys; key becomes 0 when consumed.
  void CmdREKeyDown(int& key, Qt::KeyboardModifiers shift);

  QPlainTextEdit* HistoryRE() const { return history_; }
  TCmdLineEdit* CmdRE() const { return input_; }
  const QObject* CurrentOwner() const { return current_; }
  // The shown context's prompt, "" without one.
  QString CurrentPrompt() const;
  QStringList OutputLines() const;
  // What the user typed after the prompt.
  QString TypedText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TCmdEditorStatus {
    const QObject* owner = nullptr;
    QStringList output;
    QStringList history;
    int historyIndex = 0;
    QString prompt;
    QString input;
  };
  TCmdEditorStatus* FindContext(const QObject* owner) const;
  TCmdEditorStatus* CurrentContext() const { return FindContext(current_); }
  void ClearCommandLine();
  void ShowCommandLine(const QString& prompt, const QString& input);
  bool SaveCurrentContext();
  void ScrollToEnd();

  std::vector<std::unique_ptr<TCmdEditorStatus>> contexts_;
  const QObject* current_ = nullptr;
  QPlainTextEdit* history_;
  TCmdLineEdit* input_;
};

// The one frame of the main window, null without one.
extern TCmdEditorFrameType* CmdEditorFrame;

}  // namespace velumo
