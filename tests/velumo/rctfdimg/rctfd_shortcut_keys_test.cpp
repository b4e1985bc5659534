// Menu shortcuts with the focus in the command line (also after a dialog of
// the rectified window has closed): the key reaches the main window as the
// platform hands it over and starts its command instead of being typed or
// editing the line; the keys no menu item binds stay the line's.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "tests/velumo/harness/typed_input.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/rctfdimg/georef_err_table_dlg.h"
#include "velumo/rctfdimg/georef_wizard_dlg.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo::harness {
namespace {

// Each test builds a project scene in a session, puts the focus where the case needs it, sends key
// events to the main window's native window handle, lets the session settle and then compares the
// command line, the active tool or the drawing's contents. Going through the window lets Qt's
// shortcut map see a key before the focused widget does, which a key sent straight to the line
// edit would bypass. Where the question is who receives a key, not what it does, an event filter
// records the Shortcut events and swallows them, so that pressing dozens of shortcuts in a row
// starts nothing.
constexpr std::uint16_t kFocusCmdEditor = 1309;

class RctfdShortcutKeysTest : public SessionTest {};

// The typed part of the command line, after its prompt.
QString Typed(QLineEdit& input) {
  // The last colon is taken as the prompt's end: "x: ab" gives "ab", and a line without a colon
  // counts as typed text throughout. Trimming also drops trailing blanks, so a typed space at the
  // end would not show up in a comparison.
  const QString text = input.text();
  const int colon = int(text.lastIndexOf(u':'));
  return colon < 0 ? text : text.mid(colon + 1).trimmed();
}

TEST_F(RctfdShortcutKeysTest, AMenuShortcutStartsItsToolAfterADialogClosed) {
  struct TCase {
    const char* dialog;
    std::function<void(TSession&)> open;
  };
  const TCase cases[] = {
      {"no dialog", [](TSession&) {}},
      {"residual table",
       [](TSession& s) {
         // The handler that rejects the dialog is registered before the command is sent, so it is
         // already waiting when the dialog comes up.
         s.Answer<TGeoRefErrTableDialog>([](TGeoRefErrTableDialog& d) { d.reject(); });
         ASSERT_TRUE(s.Command(536));
       }},
      {"georeferencing wizard",
       [](TSession& s) {
         s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& d) { d.reject(); });
         ASSERT_TRUE(s.Command(905));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.dialog);
    // Every case gets a session and scene of its own; a line tool started in one case cannot
    // satisfy the check of the next.
    RunSession([&c](TSession& s) {
      const TScene scene = MakeScene(s);
      ASSERT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      c.open(s);
      auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
      ASSERT_NE(input, nullptr);
      // The focus is put into the line explicitly once the dialog is gone, so all cases press the
      // key from the same starting point.
      ASSERT_TRUE(s.Main().ExecCommand(kFocusCmdEditor));
      s.Settle();
      QTest::keyClick(s.Main().windowHandle(), Qt::Key_L, Qt::ShiftModifier | Qt::AltModifier);
      s.Settle();
      // Both halves matter: the tool shows that the menu item got the key, the empty line that the
      // letter was not typed as well.
      EXPECT_TRUE(form->IsActiveTool(u"_v_line"));
      EXPECT_EQ(Typed(*input).toStdString(), "");
    });
  }
}

TEST_F(RctfdShortcutKeysTest, OnlyPlainPrintableKeysAreTypedIntoTheCommandLine) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(s.Main().ExecCommand(kFocusCmdEditor));
    s.Settle();
    // The rows build on each other, as nothing clears the line between them: "k", then "kK", then
    // "kK2". A row with Alt must leave the text of the row before it, so rows cannot be reordered
    // without changing the expected texts.
    struct TCase {
      char key;
      Qt::KeyboardModifiers shift;
      const char* typed;  // the command line's text after the key
    } cases[] = {
        {'k', Qt::AltModifier, ""},   {'K', Qt::ShiftModifier | Qt::AltModifier, ""},
        {'k', Qt::NoModifier, "k"},   {'K', Qt::ShiftModifier, "kK"},
        {'2', Qt::AltModifier, "kK"}, {'2', Qt::NoModifier, "kK2"},
    };
    for (const TCase& c : cases) {
      QTest::keyClick(s.Main().windowHandle(), c.key, c.shift);
      s.Settle();
      EXPECT_EQ(Typed(*input).toStdString(), c.typed) << c.key << " " << c.shift;
    }
  });
}

// The window of the scene, its image at scale 1 and clicked at the centre:
// the keys go to the image.
TRectifiedImageForm* OpenAndClick(TSession& s, const TScene& scene) {
  TRectifiedImageForm* form = Open(s, scene);
  if (!form) return nullptr;
  s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
  // The click at (500, 350) is what moves the focus to the paint box; opening the window alone is
  // not relied on for that.
  s.Click({kRectW / 2.0, kRectH / 2.0});
  EXPECT_TRUE(form->PaintBox()->hasFocus());
  return form;
}

TEST_F(RctfdShortcutKeysTest, KeysTypedQuicklyOnTheImageReachTheCommandLineInOrder) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenAndClick(s, scene);
    ASSERT_NE(form, nullptr);
    ExpectQuickTypingInOrder(s, *form, {kRectW / 2.0, kRectH / 2.0});
  });
}

// Records which menu items the shortcut map hands a key to, and keeps
// their commands from running.
class TShortcutRecorder : public QObject {
 public:
  // Bindings whose control is gone or is no QAction fail the cast and are skipped, as are actions
  // without a shortcut. Everything in the list therefore had a shortcut when the recorder was
  // made; one assigned later is not watched.
  explicit TShortcutRecorder(TMainForm& main) {
    for (const TFenzoCmdBinding& b : main.Bindings())
      if (auto* action = qobject_cast<QAction*>(b.control.data()))
        if (!action->shortcut().isEmpty()) {
          // Qt drops the filter by itself when the recorder is destroyed, after which the actions
          // respond again.
          action->installEventFilter(this);
          actions.push_back(action);
        }
  }
  std::vector<QAction*> actions;
  // Object names in order of arrival, repeats included; tests that look at single keys clear it
  // before each.
  QStringList reached;

 protected:
  // A QAction triggers from its own handling of the Shortcut event, so returning true here stops
  // the command. Other events pass through, which keeps changes such as enabling working normally.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Shortcut) return false;
    reached.append(watched->objectName());
    return true;
  }
};

void Press(TSession& s, QKeyCombination key) {
  QTest::keyClick(s.Main().windowHandle(), key.key(), key.keyboardModifiers());
  s.Settle();
}

// A command typed and entered: the command line keeps the focus, as after
// any typed command.
QLineEdit* TypeACommand(TSession& s) {
  auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
  // Without a command line nothing is typed and null is returned, for the caller to assert on.
  if (input) s.Type("VERSIONE");
  return input;
}

unsigned SelectedCount(TRectifiedImageForm& form) {
  unsigned n = 0;
  form.Drawing()->GetSelectedCount(&n);
  return n;
}

TEST_F(RctfdShortcutKeysTest, EditKeysFromTheCommandLineActOnTheWindowsObjects) {
  RunSession([](TSession& s) {
    SetClipboardBackendForTesting(MakeSystemClipboardBackend());
    // Emptied first, because the rows before Ctrl+C expect that there is nothing to paste.
    QGuiApplication::clipboard()->clear();
    const TScene scene = MakeScene(s);
    ASSERT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
    for (double y : {100.0, 200.0, 300.0}) AddLineVector(scene.image.get(), {100, y}, {500, y});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    QLineEdit* input = TypeACommand(s);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->hasFocus());
    // Ctrl+A, Ctrl+Z, Ctrl+X and Ctrl+V mean something to a line edit too. Comparing with this
    // text after each key, and checking that nothing in the line is selected, shows that none of
    // them was also handled there.
    const QString line = input->text();
    auto vectors = [&] { return Figures(scene.image.get()).size(); };
    ASSERT_EQ(vectors(), 3u);
    // One continuous run, each row starting from the state the last one left. Deleting takes 3
    // vectors to 0, undo brings back 3 but unselected, redo removes them and undo restores them
    // again. Copying leaves the objects and makes pasting possible; cutting then empties the
    // drawing, and the paste returns 3 vectors, all selected.
    struct TCase {
      QKeyCombination key;
      std::size_t vectors;
      unsigned selected;
      int canPaste;  // the program's clipboard: 1 with objects
    } cases[] = {
        {Qt::CTRL | Qt::Key_A, 3, 3, 0}, {Qt::CTRL | Qt::SHIFT | Qt::Key_A, 3, 0, 0},
        {Qt::CTRL | Qt::Key_A, 3, 3, 0}, {Qt::CTRL | Qt::Key_Delete, 0, 0, 0},
        {Qt::CTRL | Qt::Key_Z, 3, 0, 0}, {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 0, 0, 0},
        {Qt::CTRL | Qt::Key_Z, 3, 0, 0}, {Qt::CTRL | Qt::Key_A, 3, 3, 0},
        {Qt::CTRL | Qt::Key_C, 3, 3, 1}, {Qt::CTRL | Qt::Key_X, 0, 0, 1},
        {Qt::CTRL | Qt::Key_V, 3, 3, 1},
    };
    for (const TCase& c : cases) {
      const std::string name = QKeySequence(c.key).toString().toStdString();
      Press(s, c.key);
      EXPECT_EQ(vectors(), c.vectors) << name;
      EXPECT_EQ(SelectedCount(*form), c.selected) << name;
      EXPECT_EQ(ClipboardMgr()->CanPaste(), c.canPaste) << name;
      EXPECT_EQ(input->text(), line) << name;
      EXPECT_FALSE(input->hasSelectedText()) << name;
      EXPECT_TRUE(input->hasFocus()) << name;
    }
    // The recipe's second half: select all through the menu, then the keys.
    ASSERT_TRUE(s.Command(209));
    // The action is triggered directly, so this selection comes by way of the menu and only the
    // delete and undo after it come from the keyboard.
    s.Main().findChild<QAction*>("EditSelectAllCmd")->trigger();
    s.Settle();
    ASSERT_EQ(SelectedCount(*form), 3u);
    Press(s, Qt::CTRL | Qt::Key_Delete);
    ASSERT_EQ(vectors(), 0u);
    Press(s, Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(vectors(), 3u);
    // The objects copied above are not left on the clipboard when the test ends.
    QGuiApplication::clipboard()->clear();
  });
}

TEST_F(RctfdShortcutKeysTest, EveryMenuShortcutIsTheMenusInTheCommandLine) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NE(Open(s, scene), nullptr);
    QLineEdit* input = TypeACommand(s);
    ASSERT_NE(input, nullptr);
    // Sent to the widget itself, before the recorder exists, to give the line text that a stray
    // editing key would visibly alter.
    QTest::keyClicks(input, "abc");
    const QString line = input->text();
    TShortcutRecorder recorder(s.Main());
    // A floor on the count, so that the loops below cannot pass merely because few or no actions
    // were found.
    ASSERT_GE(recorder.actions.size(), 60u);
    // An enabled item gets its key; a disabled one's key does nothing, in
    // the line neither.
    for (const bool enabled : {true, false}) {
      for (QAction* action : recorder.actions) {
        const std::string name = action->objectName().toStdString() + (enabled ? "" : " disabled");
        recorder.reached.clear();
        input->setFocus();
        // Set just before the key, since the state the program gave the item must not decide the
        // outcome.
        action->setEnabled(enabled);
        // Only the first combination of the primary shortcut is pressed. Indexing it is valid
        // because the recorder keeps no action with an empty shortcut.
        Press(s, action->shortcut()[0]);
        // The whole list is compared: an enabled item must appear exactly once and alone, so a key
        // that lands on another item fails too.
        EXPECT_EQ(recorder.reached, enabled ? QStringList{action->objectName()} : QStringList{})
            << name;
        EXPECT_EQ(input->text(), line) << name;
        EXPECT_FALSE(input->hasSelectedText()) << name;
        EXPECT_TRUE(input->hasFocus()) << name;
      }
    }
  });
}

TEST_F(RctfdShortcutKeysTest, KeysNoMenuBindsEditTheCommandLineAndWalkItsHistory) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NE(Open(s, scene), nullptr);
    QLineEdit* input = TypeACommand(s);
    ASSERT_NE(input, nullptr);
    TShortcutRecorder recorder(s.Main());
    // Home is the line's own too, and leaves the caret where it is.
    struct TCase {
      QKeyCombination key;
      const char* typed;  // the line after the key
    } cases[] = {
        {Qt::Key_A, "a"},
        {Qt::Key_B, "ab"},
        {Qt::Key_C, "abc"},
        {Qt::Key_D, "abcd"},
        {Qt::Key_Left, "abcd"},
        {Qt::Key_Left, "abcd"},
        {Qt::Key_Backspace, "acd"},
        {Qt::Key_Delete, "ad"},
        {Qt::Key_X, "axd"},
        {Qt::Key_Home, "axd"},
        {Qt::Key_End, "axd"},
        {Qt::Key_Y, "axdy"},
        {Qt::CTRL | Qt::Key_Left, "axdy"},
        {Qt::Key_Z, "zaxdy"},
        {Qt::Key_Right, "zaxdy"},
        {Qt::Key_Return, ""},
        {Qt::Key_Up, "zaxdy"},
        {Qt::Key_Up, "VERSIONE"},
        {Qt::Key_Down, "VERSIONE"},
        {Qt::Key_Down, "zaxdy"},
    };
    // The caret carries over from row to row. After "abcd" two Lefts put it between b and c, so
    // Backspace removes b and Delete removes c, and x lands between a and d. Ctrl+Left goes back
    // to the start of the typed part, hence "zaxdy". Return empties the line and makes that text
    // the newest history entry, ahead of VERSIONE; the first Down still shows VERSIONE and the
    // second returns to the newer entry.
    for (const TCase& c : cases) {
      Press(s, c.key);
      EXPECT_EQ(Typed(*input).toStdString(), c.typed)
          << QKeySequence(c.key).toString().toStdString();
    }
    // Checked once for the entire run: no letter, arrow or editing key above was handed to a menu
    // item.
    EXPECT_TRUE(recorder.reached.isEmpty()) << recorder.reached.join(' ').toStdString();
  });
}

// Null when the form's parent is not an MDI frame.
QMdiSubWindow* Frame(QWidget& form) {
  return qobject_cast<QMdiSubWindow*>(form.parentWidget());
}

// Every shortcut the map hands out anywhere in the program, with whether it
// was ambiguous; the commands do not run.
class TShortcutWatch : public QObject {
 public:
  // A filter on the application sees events before their receivers do, whichever object they are
  // for, so menu actions, QShortcut objects and window frames are all covered without being
  // listed.
  TShortcutWatch() { qApp->installEventFilter(this); }
  ~TShortcutWatch() override { qApp->removeEventFilter(this); }
  QStringList reached;
  bool ambiguous = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Shortcut) return false;
    reached.append(watched->objectName());
    // When several enabled bindings match, Qt sends the event to just one of them and marks it
    // ambiguous. Counting receivers would miss such a clash; this flag catches it, and it stays
    // set for the life of the watch.
    ambiguous = ambiguous || static_cast<QShortcutEvent*>(event)->isAmbiguous();
    return true;
  }
};

// Every key that anything in the main window binds (its menus, the image
// windows and their frames), pressed with the focus in each kind of window
// and every binding enabled: one binding at most takes it, never two.
TEST_F(RctfdShortcutKeysTest, NoKeyIsBoundTwiceInAnyWindow) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TSourceImageForm* source = s.OpenSourceFromTree(scene.srcId);
    ASSERT_NE(source, nullptr);
    TRectifiedImageForm* rectified = Open(s, scene);
    ASSERT_NE(rectified, nullptr);
    auto* input = s.Main().findChild<QLineEdit*>("CmdRE");
    ASSERT_NE(input, nullptr);
    // Collected only after both image windows are open, because the search goes down through the
    // main window's children and would otherwise miss their own bindings.
    const QList<QAction*> actions = s.Main().findChildren<QAction*>();
    QList<QKeySequence> keys;
    for (QAction* action : actions)
      for (const QKeySequence& key : action->shortcuts())
        if (!keys.contains(key)) keys.append(key);
    for (QShortcut* shortcut : s.Main().findChildren<QShortcut*>())
      if (!keys.contains(shortcut->key())) keys.append(shortcut->key());
    ASSERT_GE(keys.size(), 60);
    struct TWindow {
      const char* name;
      std::function<void()> focus;
    } windows[] = {
        {"rectified image",
         [&] {
           // The frame is activated before the focus is set, since activation can itself move the
           // focus.
           s.Main().MdiArea()->setActiveSubWindow(Frame(*rectified));
           rectified->PaintBox()->setFocus();
         }},
        {"source image",
         [&] {
           s.Main().MdiArea()->setActiveSubWindow(Frame(*source));
           source->PaintBox()->setFocus();
         }},
        {"command line", [&] { input->setFocus(); }},
    };
    for (const TWindow& w : windows) {
      for (const QKeySequence& key : keys) {
        const std::string name = std::string(w.name) + " " + key.toString().toStdString();
        w.focus();
        // Repeated for every key: a disabled action takes no part in shortcut matching, so a
        // second binding on it would go unnoticed.
        for (QAction* action : actions)
          if (!action->shortcuts().isEmpty()) action->setEnabled(true);
        // A fresh watch per key starts with an empty list and a cleared flag, and is removed again
        // before the next focus change.
        TShortcutWatch watch;
        QTest::keyClick(s.Main().windowHandle(), key[0].key(), key[0].keyboardModifiers());
        EXPECT_FALSE(watch.ambiguous) << name;
        // Zero is allowed, as a key bound in one kind of window need not be bound in the others.
        EXPECT_LE(watch.reached.size(), 1) << name << ": " << watch.reached.join(' ').toStdString();
      }
    }
  });
}

// Ctrl+W in the rectified window starts zooming to a window.
TEST_F(RctfdShortcutKeysTest, CtrlWZoomsToAWindowInTheRectifiedWindow) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenAndClick(s, scene);
    ASSERT_NE(form, nullptr);
    Press(s, Qt::CTRL | Qt::Key_W);
    EXPECT_TRUE(form->IsActiveTool(u"_zoomwindow"));
    // Ctrl+W is a common key for closing a window, so the test also makes sure that the form has
    // stayed open.
    EXPECT_FALSE(form->IsClosed());
  });
}

}  // namespace
}  // namespace velumo::harness
