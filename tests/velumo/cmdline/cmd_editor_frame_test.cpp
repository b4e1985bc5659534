// The command-line frame on its own: contexts per owner, the protected
// prompt, what Enter submits, and the history walked with Up and Down.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "tests/velumo/qt_test_app.h"
#include "velumo/shell/cmd_editor_frame.h"

VELUMO_QT_TEST_APP("velumo_cmdline_tests");

namespace velumo {
namespace {

class CmdEditorFrameTest : public ::testing::Test {
 protected:
  void Press(int key) { QTest::keyClick(frame.CmdRE(), Qt::Key(key)); }
  void Enter(const QString& text) {
    QTest::keyClicks(frame.CmdRE(), text);
    Press(Qt::Key_Return);
  }
  QString Line() const { return frame.CmdRE()->text(); }

  TCmdEditorFrameType frame;
  QObject first, second;
};

TEST_F(CmdEditorFrameTest, EachOwnerGetsBackItsOutputPromptAndUnfinishedInput) {
  ASSERT_TRUE(frame.PushContext(&first));
  ASSERT_TRUE(frame.PushContext(&second));
  ASSERT_TRUE(frame.SelectContext(&first));
  frame.AddOutputLine("first window");
  ASSERT_TRUE(frame.SetPrompt("Primo punto:"));
  QTest::keyClicks(frame.CmdRE(), "12,3");
  EXPECT_EQ(Line(), "Primo punto: 12,3");

  ASSERT_TRUE(frame.SelectContext(&second));
  EXPECT_TRUE(frame.OutputLines().isEmpty());
  EXPECT_EQ(Line(), "");
  frame.SetPrompt("Comando:");
  frame.AddOutputLine("second window");

  ASSERT_TRUE(frame.SelectContext(&first));
  EXPECT_EQ(frame.OutputLines(), QStringList{"first window"});
  EXPECT_EQ(Line(), "Primo punto: 12,3");
  ASSERT_TRUE(frame.SelectContext(&second));
  EXPECT_EQ(frame.OutputLines(), QStringList{"second window"});
  EXPECT_EQ(Line(), "Comando: ");

  // Without a main window to fall back to, popping the shown context
  // leaves none shown; prompts then change nothing.
  EXPECT_TRUE(frame.PopContext(&second));
  EXPECT_EQ(frame.CurrentOwner(), nullptr);
  EXPECT_FALSE(frame.PopContext(&second));
  EXPECT_FALSE(frame.SetPrompt("?"));
  EXPECT_FALSE(frame.SelectContext(nullptr));
}

TEST_F(CmdEditorFrameTest, ThePromptCannotBeEditedOrEntered) {
  frame.PushContext(&first);
  frame.SelectContext(&first);
  frame.SetPrompt("Comando:");
  QTest::keyClicks(frame.CmdRE(), "ab");
  for (int key : {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Left,
                  Qt::Key_Left, Qt::Key_Home})
    Press(key);
  EXPECT_EQ(Line(), "Comando: ");
  EXPECT_EQ(frame.CmdRE()->cursorPosition(), 9);
  // A selection over the prompt edits only the typed part.
  QTest::keyClicks(frame.CmdRE(), "xyz");
  frame.CmdRE()->selectAll();
  QTest::keyClicks(frame.CmdRE(), "q");
  EXPECT_EQ(Line(), "Comando: q");
}

TEST_F(CmdEditorFrameTest, EnterEchoesTheLineAndUpAndDownWalkTheHistory) {
  frame.PushContext(&first);
  frame.SelectContext(&first);
  frame.SetPrompt("Comando:");
  Enter("  a  ");
  EXPECT_EQ(frame.OutputLines(), QStringList{"Comando:   a  "});
  // Nothing is running: the line stays empty until a prompt is set.
  frame.SetPrompt("Comando:");
  Enter("b");
  frame.SetPrompt("Comando:");
  Enter("c");
  frame.SetPrompt("Comando:");
  // Only the prompt: nothing joins the history.
  Enter("");
  frame.SetPrompt("Comando:");
  const char* walk[][2] = {{"up", "c"},   {"up", "b"},   {"up", "a"},   {"up", ""},
                           {"down", "a"}, {"down", "b"}, {"down", "c"}, {"down", ""}};
  for (const auto& step : walk) {
    Press(std::string(step[0]) == "up" ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(Line(), QString("Comando: ") + step[1]) << step[0] << " " << step[1];
  }
}

}  // namespace
}  // namespace velumo
