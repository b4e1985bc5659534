// The command-line frame on its own: contexts per owner, the protected
// prompt, what Enter submits, and the history walked with Up and Down.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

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

// The first columns of the history's last line show ink.
bool LastLineStartsAtTheLeftEdge(QPlainTextEdit* history) {
  QTextCursor last(history->document()->lastBlock());
  const QRect line = history->cursorRect(last);
  const QImage picture =
      history->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb background = picture.pixel(picture.width() - 1, line.center().y());
  const int columns = history->fontMetrics().horizontalAdvance('M');
  for (int y = std::max(0, line.top()); y <= std::min(picture.height() - 1, line.bottom()); ++y)
    for (int x = 0; x < columns + 2 * int(history->document()->documentMargin()); ++x)
      if (picture.pixel(x, y) != background) return true;
  return false;
}

TEST_F(CmdEditorFrameTest, AfterALongLineTheHistoryKeepsItsLeftEdge) {
  frame.resize(420, 160);
  frame.show();
  QCoreApplication::sendPostedEvents();
  frame.PushContext(&first);
  frame.SelectContext(&first);
  QPlainTextEdit* history = frame.HistoryRE();
  // A rectified image's caption, far wider than the history.
  const QString caption =
      "Immagine raddrizzata: " + QString("/rilievi/facciata_nord/").repeated(12) + "prospetto.tif";
  frame.AddOutputLine(caption);
  // Then a line that ends past the middle of the history: "M", blanks, "M".
  const int width = history->viewport()->width();
  QString line = "M";
  while (history->fontMetrics().horizontalAdvance(line + " M") < width * 3 / 4) line += ' ';
  line += 'M';
  frame.AddOutputLine(line);
  QCoreApplication::sendPostedEvents();

  EXPECT_EQ(history->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(history->horizontalScrollBar()->value(), 0);
  EXPECT_FALSE(history->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(LastLineStartsAtTheLeftEdge(history)) << "the line's first M is shown";
  // The caption wraps on screen and stays one line of the output.
  EXPECT_EQ(frame.OutputLines(), (QStringList{caption, line}));
  EXPECT_GT(history->document()->firstBlock().layout()->lineCount(), 1);
}

}  // namespace
}  // namespace velumo
