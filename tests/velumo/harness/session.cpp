/*
 * Runs the real program under a test and drives it as a person would. RunSession starts the
 * program with its project window wired to scripted answers, and on the first idle pass builds a
 * TSession and hands it to the test body. The session sends mouse, key and command input to the
 * current target window, settles the event queue after it, and answers message boxes and dialogs
 * from queues filled beforehand. RoundTrip compares text snapshots of the model before and after
 * undo and redo, with LineDiff to show what differs.
 */
#include "tests/velumo/harness/session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "platform/pixara/zoomer.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/project/project_tree.h"
#include "velumo/project/rectified_window_factory.h"
#include "velumo/project/window_hooks.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumo/shell/main_form.h"
#include "velumo/shell/project_wiring.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace fs = std::filesystem;

// Both handlers capture this and stay installed for the session's whole life; the destructor puts
// the previous ones back.
TSession::TSession(TProjectForm& project, const fs::path& work) : project_(project), work_(work) {
  previousBox_ = TMsgBox::Install([this](const QString& text, TMsgIcon, TMsgButtons) {
    boxes_ << text;
    // A box nobody expected fails the test but still gets an answer, so that the run goes on
    // instead of waiting for a user.
    if (boxAnswers_.empty()) {
      ADD_FAILURE() << "unexpected message box: " << text.toStdString();
      return TMsgAnswer::kCancel;
    }
    const TBoxAnswer next = boxAnswers_.front();
    boxAnswers_.pop_front();
    EXPECT_TRUE(next.containing.isEmpty() || text.contains(next.containing))
        << text.toStdString() << " lacks " << next.containing.toStdString();
    return next.answer;
  });
  previousDialog_ = TDialogRunner::Install([this](QDialog& dialog) {
    if (dialogs_.empty()) {
      ADD_FAILURE() << "unexpected dialog: " << dialog.metaObject()->className();
      return int(QDialog::Rejected);
    }
    // Copied and taken off the queue before fill runs, because the answer may open a further
    // dialog, which takes the next entry.
    const TDialogAnswer next = dialogs_.front();
    dialogs_.pop_front();
    // Shown as exec shows it, so that its show handler fills it first; a
    // dialog still open after the answer counts as cancelled.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    next.fill(dialog);
    if (dialog.isVisible()) dialog.hide();
    return dialog.result();
  });
}

TSession::~TSession() {
  // Answers left over mean that an expected box or dialog did not come, which is a failure just as
  // an unexpected one is.
  EXPECT_TRUE(boxAnswers_.empty()) << boxAnswers_.size() << " expected message boxes never came";
  EXPECT_TRUE(dialogs_.empty()) << dialogs_.size() << " expected dialogs never came";
  TMsgBox::Install(previousBox_);
  TDialogRunner::Install(previousDialog_);
}

TMainForm& TSession::Main() const {
  return *MainForm;
}

// ---- fixtures -------------------------------------------------------------

fs::path TSession::SamplePhoto() {
  return velumo::testing::RepositoryRoot() / "samples" / "facade-perspective.jpg";
}

fs::path TSession::WriteGridPicture(const TGridPicture& grid, const std::string& name) {
  QImage image(grid.width, grid.height, QImage::Format_RGB888);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      // The pitch is tested first, so a pitch of 0 gives a picture without lines and no division
      // by zero. The grey below runs from 128 in the top left corner to 255 in the bottom right,
      // where x + y equals width + height - 2; the max keeps a picture of one pixel from dividing
      // by zero.
      const bool line = grid.pitch > 0 && (x % grid.pitch == 0 || y % grid.pitch == 0);
      // Light grey rising to the right and downward: any place is told apart.
      const int grey = 128 + (127 * (x + y)) / std::max(1, grid.width + grid.height - 2);
      image.setPixel(x, y, line ? qRgb(0, 0, 0) : qRgb(grey, grey, grey));
    }
  }
  const fs::path file = work_ / name;
  // PNG loses nothing, so tests can compare exact pixel colours after reading the file back.
  EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
  return file;
}

std::uint32_t TSession::NewProjectWithImage(const fs::path& picture) {
  EXPECT_TRUE(Command(101)) << "File New";
  Settle();
  EXPECT_TRUE(project_.ProjectOpen());
  EXPECT_TRUE(project_.AddSourceImage(QString::fromStdString(picture.string())));
  Settle();
  std::uint32_t count = 0, id = 0;
  VelumoLib::IVelumoProject* prj = project_.GetProject();
  // The new picture is taken to be the last one in the project. The test for a count of 0 must
  // come before count - 1, which would wrap in an unsigned number.
  if (!prj || prj->GetSourceImageCount(&count) != 0 || count == 0 ||
      prj->GetSourceImageID(count - 1, &id) != 0) {
    ADD_FAILURE() << "the picture did not join the project";
    return 0;
  }
  return id;
}

TSourceImageForm* TSession::OpenSourceFromTree(std::uint32_t srcId) {
  QTreeWidget* tree = project_.Tree();
  QTreeWidgetItem* node = tree ? FindTreeNodeByData(tree, {srcId, kNoImageId}) : nullptr;
  if (!node) {
    ADD_FAILURE() << "no tree node for image " << srcId;
    return nullptr;
  }
  // Scrolling comes before the rectangle is read, since visualItemRect answers in viewport
  // coordinates that move with the scroll position.
  tree->scrollToItem(node);
  const QPoint at = tree->visualItemRect(node).center();
  // A person's double click: the first click selects, the second opens.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  // The command states of the new selection, as any later input refreshes them.
  Main().InvalidateCommands(false);
  Settle();
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  Settle();
  auto* form = dynamic_cast<TSourceImageForm*>(Main().ActiveFenzoChild());
  if (!form) {
    // The frame may not be active offscreen; the project window's list knows.
    form = dynamic_cast<TSourceImageForm*>(project_.GetSrcImageForm(srcId));
  }
  // If no form was found, the earlier target stays in place and the caller gets null.
  if (form) target_ = form;
  return form;
}

void TSession::SetView(TBaseImageForm& form, double scale, const Kartex::T_POINT2D& centre) {
  // The form becomes the target even if the zoom is refused, so later input and ClientOf refer to
  // it.
  target_ = &form;
  EXPECT_TRUE(form.SetZoomScale(false, scale, &centre)) << "scale " << scale;
  Settle();
}

// ---- input ------------------------------------------------------------------

QPoint TSession::ClientOf(const Kartex::T_POINT2D& drawing) const {
  if (!target_) return {};
  const Kartex::T_POINT2D c = target_->WorldToClient(drawing);
  // Rounded to the nearest pixel, where a plain cast would cut toward zero: 12.6 becomes 13, not
  // 12. With no target the answer is the point (0, 0).
  return QPoint(int(std::lround(c.x)), int(std::lround(c.y)));
}

// The one road for mouse buttons and moves. It goes to the paint box's viewport, keeps held_ in
// step with presses and releases, and settles after each event, so the next one meets a window
// that has caught up.
void TSession::Mouse(int type, const QPoint& at, Qt::MouseButton button,
                     Qt::KeyboardModifiers shift) {
  if (!target_ || !target_->PaintBox()) {
    ADD_FAILURE() << "no window to send input to";
    return;
  }
  QWidget* viewport = target_->PaintBox()->viewport();
  switch (type) {
    case QEvent::MouseButtonPress:
      held_ |= button;
      QTest::mousePress(viewport, button, shift, at);
      break;
    case QEvent::MouseButtonRelease:
      // Only the released button leaves the set; another one still down goes on being reported by
      // later moves.
      held_ &= ~Qt::MouseButtons(button);
      QTest::mouseRelease(viewport, button, shift, at);
      break;
    case QEvent::MouseButtonDblClick:
      QTest::mouseDClick(viewport, button, shift, at);
      break;
    default: {
      // Moves carry the held buttons, which QTest's move does not.
      QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                       Qt::NoButton, held_, shift);
      QApplication::sendEvent(viewport, &move);
      break;
    }
  }
  Settle();
}

void TSession::PressAt(const QPoint& at, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  Mouse(QEvent::MouseButtonPress, at, b, m);
}
void TSession::MoveAt(const QPoint& at, Qt::KeyboardModifiers m) {
  Mouse(QEvent::MouseMove, at, Qt::NoButton, m);
}
void TSession::ReleaseAt(const QPoint& at, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  Mouse(QEvent::MouseButtonRelease, at, b, m);
}
void TSession::DragAt(const QPoint& a, const QPoint& b, int steps, Qt::MouseButton button,
                      Qt::KeyboardModifiers shift) {
  PressAt(a, button, shift);
  // A step count of 0 or less still gives one move. From x = 0 to x = 100 in 4 steps the moves
  // land on 25, 50, 75 and 100, so the pointer is already at the end when the button is released.
  const int n = std::max(1, steps);
  for (int i = 1; i <= n; ++i) MoveAt(a + (b - a) * i / n, shift);
  ReleaseAt(b, button, shift);
}
void TSession::Press(const Kartex::T_POINT2D& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  PressAt(ClientOf(p), b, m);
}
void TSession::Move(const Kartex::T_POINT2D& p, Qt::KeyboardModifiers m) {
  MoveAt(ClientOf(p), m);
}
void TSession::Release(const Kartex::T_POINT2D& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  ReleaseAt(ClientOf(p), b, m);
}
void TSession::Click(const Kartex::T_POINT2D& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  Press(p, b, m);
  Release(p, b, m);
}
void TSession::DblClick(const Kartex::T_POINT2D& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  Mouse(QEvent::MouseButtonDblClick, ClientOf(p), b, m);
}

void TSession::Drag(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b, int steps,
                    Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  Press(a, button, shift);
  const int n = std::max(1, steps);
  // The points are interpolated in the drawing, and each Move turns its own into pixels with the
  // view of that moment. If the view scrolls during the drag, later points still hit their places
  // in the drawing; DragAt keeps to fixed pixels instead.
  for (int i = 1; i <= n; ++i) Move({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n}, shift);
  Release(b, button, shift);
}

void TSession::Key(int key, Qt::KeyboardModifiers shift, const QString& text) {
  if (!target_ || !target_->PaintBox()) {
    ADD_FAILURE() << "no window to send keys to";
    return;
  }
  // Keys go to the paint box itself, not to its viewport as the mouse does.
  QWidget* surface = target_->PaintBox();
  surface->setFocus();
  QKeyEvent press(QEvent::KeyPress, key, shift, text);
  QApplication::sendEvent(surface, &press);
  QKeyEvent release(QEvent::KeyRelease, key, shift, text);
  QApplication::sendEvent(surface, &release);
  Settle();
}

void TSession::Wheel(int delta, const Kartex::T_POINT2D& p, Qt::KeyboardModifiers shift) {
  if (!target_ || !target_->PaintBox()) return;
  QWidget* viewport = target_->PaintBox()->viewport();
  const QPointF at(ClientOf(p));
  // The delta is the vertical angle delta in eighths of a degree, so 120 is one notch of a common
  // wheel; the pixel delta stays empty.
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), held_, shift,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  Settle();
}

bool TSession::Command(std::uint16_t id) {
  // The idle pass refreshes the enabled commands first, or the check below would judge by the
  // state before the last input. False means that the command was disabled or that ExecCommand did
  // not carry it out.
  Main().RunIdlePassNow();
  if (!Main().EnabledSet().Contains(id)) {
    Settle();
    return false;
  }
  const bool done = Main().ExecCommand(id);
  Settle();
  return done;
}

void TSession::Type(const QString& line) {
  auto* input = Main().findChild<QLineEdit*>("CmdRE");
  if (!input) {
    ADD_FAILURE() << "no command line";
    return;
  }
  input->setFocus();
  QTest::keyClicks(input, line);
  // Return ends the line, as a person would enter it.
  QTest::keyClick(input, Qt::Key_Return);
  Settle();
}

void TSession::TypeQuickly(QWindow* window, const QString& keys) {
  // The platform's key road without the test library's event processing
  // after each key.
  for (const QChar c : keys) {
    // The key code is looked up from the Latin-1 form of the character, so keys should hold plain
    // ASCII; the text of the event carries the character itself.
    const int key = QTest::asciiToKey(char(c.toLatin1()));
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
      qt_handleKeyEvent(window, type, key, Qt::NoModifier, QString(c));
  }
  Settle();
}

void TSession::Advance(std::int64_t ms) {
  time_.Advance(ms);
  Settle();
}

// A fixed three rounds, not a wait for quiet: a chain of events that posts more than that is left
// for the next call. MainForm is tested in each round because handled events may change it.
void TSession::Settle() {
  // Posted events, the idle pass they arm, and what that pass posts.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (MainForm) MainForm->RunIdlePassNow();
  }
}

// Answers are used in the order they were added. An empty text accepts a box with any wording;
// otherwise the box must contain it.
void TSession::ExpectBox(TMsgAnswer answer, const QString& containing) {
  boxAnswers_.push_back({answer, containing});
}

// The key under which the undo stack keeps the target's history. It is -1 when there is no target
// or the target is neither kind of image window, and RoundTrip refuses to start on a negative key.
std::int32_t TSession::DocKey() const {
  if (auto* rectified = dynamic_cast<TRectifiedImageForm*>(target_)) return rectified->DocKey();
  auto* form = dynamic_cast<TSourceImageForm*>(target_);
  return form ? form->DocKey() : -1;
}

// ---- round trip -------------------------------------------------------------

std::string TSession::ModelSnapshot() const {
  // The window snapshot is left out: it prints the counts of undo and redo steps, which differ
  // after an undo even when the model is fully restored.
  return ProjectSnapshot() + DrawingSnapshot(false);
}

// Takes a snapshot, runs the script, and then undoes and redoes exactly the steps the script
// added. If the count goes from 2 to 5, three undos must bring back the first snapshot and three
// redos the second; the two older steps are not touched.
void TSession::RoundTrip(const std::function<void()>& script) {
  const std::int32_t key = DocKey();
  if (!AppUndoStack || key < 0) {
    ADD_FAILURE() << "round trip without an undo stack or a window";
    return;
  }
  const std::string s0 = ModelSnapshot();
  const unsigned before = AppUndoStack->StepCount(key, false);
  script();
  Settle();
  const std::string s1 = ModelSnapshot();
  const unsigned after = AppUndoStack->StepCount(key, false);
  // This leaves the method when steps have vanished; otherwise the unsigned subtraction below
  // would wrap and the loops would run on and on.
  ASSERT_GE(after, before) << "the script removed undo steps";
  const unsigned steps = after - before;
  // Undo and redo go through Command, so a step also fails when the program has not enabled it.
  for (unsigned i = 0; i < steps; ++i) EXPECT_TRUE(Command(201)) << "undo " << i;
  const std::string undone = ModelSnapshot();
  EXPECT_EQ(undone, s0) << "after undo:\n" << LineDiff(s0, undone);
  for (unsigned i = 0; i < steps; ++i) EXPECT_TRUE(Command(202)) << "redo " << i;
  const std::string redone = ModelSnapshot();
  EXPECT_EQ(redone, s1) << "after redo:\n" << LineDiff(s1, redone);
}

// Lists the lines only a has with "- " and those only b has with "+ ", in order, and leaves out
// the common ones. Equal texts give an empty string.
std::string LineDiff(const std::string& a, const std::string& b) {
  auto lines = [](const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A final newline starts no further line, so "x\n" and "x" split alike, and an empty text has
    // no lines.
    while (start < s.size()) {
      const std::size_t end = s.find('\n', start);
      out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  };
  const auto x = lines(a), y = lines(b);
  // Longest common subsequence, then the walk that prints the rest.
  std::vector<std::vector<int>> lcs(x.size() + 1, std::vector<int>(y.size() + 1, 0));
  // Each cell holds the length of the longest common subsequence of x from i on and y from j on.
  // Filling runs from the end because a cell needs its neighbours at i + 1 and j + 1; the extra
  // row and column of zeros stand for an exhausted side.
  for (std::size_t i = x.size(); i-- > 0;)
    for (std::size_t j = y.size(); j-- > 0;)
      lcs[i][j] = x[i] == y[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::string out;
  std::size_t i = 0, j = 0;
  // Follows the larger neighbour, and on a tie prints the added line first. For "a 1", "b" against
  // "a 2", "b" both neighbours are 1, so "+ a 2" comes out, then "- a 1", and the common "b" is
  // passed over. Once x is used up, the test on i keeps the row beyond the table from being read.
  while (i < x.size() || j < y.size()) {
    if (i < x.size() && j < y.size() && x[i] == y[j]) {
      ++i, ++j;
    } else if (j < y.size() && (i == x.size() || lcs[i][j + 1] >= lcs[i + 1][j])) {
      out += "+ " + y[j++] + "\n";
    } else {
      out += "- " + x[i++] + "\n";
    }
  }
  return out;
}

// ---- the fixture --------------------------------------------------------------

void SessionTest::RunSession(const std::function<void(TSession&)>& body) {
  // Whatever the guard reports during the session fails the test; the report procedure is cleared
  // again once the program has returned.
  SetGuardReportProc([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
  if (saveName.isEmpty())
    saveName = QString::fromStdString((work.Path() / "facciata.vwk").string());
  TProjectFormSeams seams;
  seams.askSaveName = [this](const QString&, const QString&) { return saveName; };
  seams.askOpenName = [](const QString&) { return QString(); };
  seams.askImageNames = [this](const QString&) { return images; };
  seams.showError = [this](const QString& text) {
    // The callback can run while no session exists, before the first idle pass or after the body;
    // the message is then not recorded.
    if (session) session->projectMessages_ << text;
    ADD_FAILURE() << "project window error: " << text.toStdString();
  };
  seams.showInfo = [this](const QString& text) {
    if (session) session->projectMessages_ << text;
  };
  seams.showNote = seams.showInfo;
  seams.askYesNoCancel = [this](const QString& text) {
    if (session) session->projectMessages_ << text;
    // Read when the question comes, so a body can change the answer between steps.
    return yesNoCancel;
  };
  // A local that the installed hooks refer to: it must outlive RunVelumo, which it does as the
  // call returns within this function.
  TProjectForm project(std::move(seams));
  // As the program sets itself up.
  TVelumoHooks hooks;
  hooks.showSplash = false;
  InstallProjectWindow(project, hooks);
  InstallRectifiedWindows(project);
  InstallRectifyHooks(project);
  hooks.undoMakers.sourceImage = MakeSrcImgUndoHandler;
  hooks.undoMakers.rectifiedImage = MakeRctfdImgUndoHandler;
  // The earlier firstIdle is moved into the lambda before the new one is assigned, and runs first,
  // so whatever the installers put there still happens.
  hooks.firstIdle = [&, next = std::move(hooks.firstIdle)](TMainForm& form) {
    if (next) next(form);
    form.resize(1200, 800);
    // The session lives on the stack of this hook, so its box and dialog handlers are in place
    // only while the body and the closing run.
    TSession s(project, work.Path());
    session = &s;
    s.Settle();
    body(s);
    // The end of the test drops the project without asking.
    yesNoCancel = TPrjAnswer::kNo;
    if (MainForm) MainForm->CloseAllWindows();
    s.Settle();
    // Cleared before s is destroyed, so that the callbacks above do not reach a dead session.
    session = nullptr;
    ran = true;
    form.close();
  };
  std::vector<std::string> texts{"velumo"};
  for (const QString& a : arguments) texts.push_back(a.toLocal8Bit().toStdString());
  // The pointers are taken only once texts is complete, since a growing vector may move its
  // strings and leave the pointers dangling. The final null follows the argv convention and is not
  // part of the count passed on.
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  ran = false;
  EXPECT_EQ(RunVelumo(int(texts.size()), argv.data(), std::move(hooks)), 0);
  SetGuardReportProc(nullptr);
  // An exit code of 0 alone would also fit a program that ended before its first idle pass; this
  // shows that the body was reached and the hook ran to its end.
  EXPECT_TRUE(ran);
}

}  // namespace velumo::harness
