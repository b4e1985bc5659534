// The command line in the running program: the standing prompt and the
// version line at start, application and window commands typed by name,
// points typed into a source window's tools, errors, history, one command
// line per window, the language switch and the help command.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <regex>

#include "platform/avvix/msg_set.h"
#include "platform/ordix/cmd_interfaces.h"
#include "platform/utensa/tool_manager.h"
#include "platform/varix/ini_file.h"
#include "tests/velumo/cmdline/cmd_line_text.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/desktop_open.h"
#include "velumo/foundation/fenzo_mdi_child_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/shell/app_cmd_proc.h"
#include "velumo/shell/app_commands.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_cmd_ctx.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo::harness {
namespace {

// The text comes in the language set at the moment of the call. A test that compares across a
// language switch must therefore keep the earlier string first, as italianVersion does further
// down.
QString CmdText(CmdMsgRef<> id) {
  return GetCmdMsg(id).ToQString();
}

// The model's running ids go on counting after an undo: the records are
// compared without them.
std::string WithoutIds(std::string text) {
  // The word boundary belongs to "id" alone: "id 12" becomes "id #", while a longer word that ends
  // in "id" keeps its number. The word itself stays, so a record that gains or loses an id still
  // shows up as a difference. The pattern is static, so it is built once.
  static const std::regex kIds(R"((\bid|slot0) \d+)");
  return std::regex_replace(text, kIds, "$1 #");
}

// Adds the blank that the frame puts between a prompt and the typed text. The callers pass Italian
// literals, so their expectations hold only while the session runs in Italian.
QString Prompt(const char* text) {
  return QString::fromUtf8(text) + ' ';
}

// Each test does its work in a lambda handed to RunSession. A failed ASSERT_ leaves that lambda
// only, not the whole test, which matters where sessions run in a loop.
class CommandLineTest : public SessionTest {
 protected:
  // Makes a new project with one grid picture, opens it and fixes the view at scale 1.0 on {400,
  // 300}, the middle of the 800 by 600 picture, so that clicks land on the same pixels in each
  // run. Returns null when no window opened; callers check that before they go on.
  static TSourceImageForm* OpenWindow(TSession& s) {
    TSourceImageForm* w = s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture()));
    if (w) s.SetView(*w, 1.0, {400, 300});
    return w;
  }
  // The count starts at zero, so a call that leaves it untouched reads as no lines.
  static std::uint32_t CadentiOf(TSourceImageForm& w) {
    std::uint32_t n = 0;
    w.SourceImage()->GetCadentiCount(&n);
    return n;
  }
  // The keys go straight to the line edit and nothing is settled here. A caller whose key runs or
  // ends a command calls s.Settle() before it looks at the result.
  static void Keys(std::initializer_list<Qt::Key> keys) {
    for (Qt::Key key : keys) QTest::keyClick(CmdEditorFrame->CmdRE(), key);
  }
};

TEST_F(CommandLineTest, StartsWithTheVersionLineAndTheStandingPrompt) {
  RunSession([](TSession& s) {
    ASSERT_NE(CmdEditorFrame, nullptr);
    // Line() and Output() read the global frame, so this ties what they report to the frame the
    // user sees in the dock.
    EXPECT_EQ(s.Main().Dock("CmdEditorDockableWnd")->widget(), CmdEditorFrame);
    const QString version = CmdText(cmd::m101);
    // The comparison below would pass with a raw "%%" on both sides, so the text is checked on its
    // own first.
    EXPECT_FALSE(version.contains("%%")) << version.toStdString();
    EXPECT_EQ(Output(), QStringList{version});
    EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
    EXPECT_TRUE(s.Main()
                    .Dock("CmdEditorDockableWnd")
                    ->grab()
                    .toImage()
                    .save(VELUMO_CMDLINE_PICTURE_DIR "/command_line_start.png"));
    // The system command prints its line the same way.
    s.Type("SISTEMA");
    EXPECT_EQ(LastOutput(), CmdText(cmd::m102));
    EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
  });
}

// The version and system lines name the program once, with its version,
// in either language.
TEST_F(CommandLineTest, VersionAndSystemLinesNameTheProgramOnce) {
  // Each row pairs a language command with the two names that language gives the same commands.
  // The names of one language are unknown in the other, so the switch has to come before anything
  // is typed.
  const struct {
    std::uint16_t language;
    const char* version;
    const char* system;
  } rows[] = {{1421, "VERSIONE", "SISTEMA"}, {1422, "VERSION", "SYSINFO"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    RunSession([&](TSession& s) {
      ASSERT_TRUE(s.Command(row.language));
      ASSERT_TRUE(AppGlobals);
      const QString name = QString::fromStdU16String(AppGlobals->EditionName);
      const QString version = QString::fromStdU16String(AppGlobals->AppVersionText);
      // The version text begins with the name, so a line that holds the version once already holds
      // the name once. The count of one for the name below then leaves no room for a second
      // mention elsewhere in the line.
      ASSERT_TRUE(version.startsWith(name + ' '));
      for (const char* typed : {row.version, row.system}) {
        s.Type(typed);
        const QString line = LastOutput();
        EXPECT_EQ(line.count(name), 1) << typed << ": " << line.toStdString();
        EXPECT_EQ(line.count(version), 1) << typed << ": " << line.toStdString();
      }
    });
  }
}

TEST_F(CommandLineTest, TypingTheItalianNameOfNewRunsIt) {
  RunSession([](TSession& s) {
    // The refusal of "salva" depends on no project being open, so this is made sure of before it
    // is typed.
    ASSERT_FALSE(s.Project().ProjectOpen());
    // Not enabled without a project: nothing happens and the line says so.
    s.Type("salva");
    EXPECT_EQ(LastOutput(), CmdText(cmd::m126));
    s.Type("nuovo");
    EXPECT_TRUE(s.Project().ProjectOpen());
    EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
    // The echo is looked for anywhere in the output, not as its last line, because the command may
    // print more after it.
    EXPECT_TRUE(Output().contains(CmdText(cmd::m110) + " nuovo"));
  });
}

TEST_F(CommandLineTest, TypedPlumbLineEqualsTwoClicks) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenWindow(s);
    ASSERT_NE(w, nullptr);
    // Taken once the window is open, so that a single undo of the plumb line must lead back to
    // exactly this state.
    const std::string before = s.ProjectSnapshot() + s.DrawingSnapshot();
    s.Type("CADENTEV");
    EXPECT_EQ(Line(), Prompt("Primo punto della cadente (x,y in pixel):"));
    s.Type("!600,400");
    EXPECT_EQ(Line(), Prompt("Secondo punto (x,y in pixel):"));
    s.Type("!610,500");
    // The second point completes the line without a further Enter.
    ASSERT_EQ(CadentiOf(*w), 1u);
    // The command goes on for the next line until Enter.
    EXPECT_EQ(Line(), Prompt("Primo punto della cadente (x,y in pixel):"));
    // An empty Enter ends the command and adds no line; the window returns to its selection tool.
    s.Type("");
    EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
    EXPECT_NE(s.WindowSnapshot().find("tool: _select"), std::string::npos);
    const std::string typed = s.ProjectSnapshot() + s.DrawingSnapshot();
    const std::string typedWindow = s.WindowSnapshot();
    // The two typed points together make one undo step. The single undo below relies on this to
    // remove the whole line.
    EXPECT_NE(typedWindow.find("undo steps: 1 "), std::string::npos) << typedWindow;

    ASSERT_TRUE(s.Command(srccmd::kEditUndo));
    EXPECT_EQ(s.ProjectSnapshot() + s.DrawingSnapshot(), before);
    // The same line is now drawn with the mouse, from the state the undo restored and through the
    // same two pixels.
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    s.Click({600, 400});
    s.Click({610, 500});
    // The second line was made after an undo and so carries higher ids. With the ids blanked, an
    // empty difference means that both ways of entry leave the same records.
    EXPECT_EQ(LineDiff(WithoutIds(typed), WithoutIds(s.ProjectSnapshot() + s.DrawingSnapshot())),
              "");
    EXPECT_NE(s.WindowSnapshot().find("undo steps: 1 "), std::string::npos);
  });
}

TEST_F(CommandLineTest, BadInputPrintsItsMessageAndChangesNothing) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenWindow(s);
    ASSERT_NE(w, nullptr);
    const std::string before = s.ProjectSnapshot() + s.DrawingSnapshot();
    // `before` is a command to start first, or null to type at the standing prompt. The number in
    // a message follows the input: "1,2,3,4" reports its 4 values, "!600,4x0" names coordinate 2
    // as the bad one and "nan,1" names coordinate 1. A lone "12" gets a message of its own.
    const struct {
      const char* before;
      const char* typed;
      QString message;
    } cases[] = {
        {nullptr, "PIPPO", CmdText(cmd::m120)},
        // Six zoom commands: the window's own hide the application's of the same id.
        {nullptr, "ZOOM", FormatCmdMsg(cmd::m124, 6).ToQString()},
        {"CADENTEV", "1,2,3,4", FormatCmdMsg(cmd::m122, 4).ToQString()},
        {"CADENTEV", "!600,4x0", FormatCmdMsg(cmd::m121, 2).ToQString()},
        {"CADENTEV", "nan,1", FormatCmdMsg(cmd::m121, 1).ToQString()},
        {"CADENTEV", "12", GetMsg(msg::m23102)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      if (c.before) s.Type(c.before);
      // Read after the command has started, so for the CADENTEV rows this is the question for the
      // first point and for the others the standing prompt.
      const QString prompt = Line();
      s.Type(c.typed);
      EXPECT_EQ(LastOutput(), c.message);
      // The prompt comes back as it was.
      EXPECT_EQ(Line(), prompt);
      // Ends a command that still waits for a point, so that the next case begins at the standing
      // prompt.
      s.Type("");
    }
    EXPECT_EQ(s.ProjectSnapshot() + s.DrawingSnapshot(), before);
    EXPECT_EQ(CadentiOf(*w), 0u);
  });
}

TEST_F(CommandLineTest, MoveOrCopyWithNothingSelectedOnAPhotographSaysSoAndEnds) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenWindow(s);
    ASSERT_NE(w, nullptr);
    const std::string before = s.ProjectSnapshot() + s.DrawingSnapshot();
    // Both commands end by themselves here: the standing prompt is back without an Enter to close
    // them.
    for (const char* command : {"SPOSTA", "COPIA"}) {
      SCOPED_TRACE(command);
      s.Type(command);
      EXPECT_EQ(LastOutput(), GetMsg(msg::m23104));
      EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
    }
    EXPECT_EQ(s.ProjectSnapshot() + s.DrawingSnapshot(), before);
  });
}

TEST_F(CommandLineTest, UpAndDownWalkTheHistory) {
  RunSession([](TSession& s) {
    for (const char* line : {"SISTEMA", "VERSIONE", "PIPPO"}) s.Type(line);
    const QString prompt = CmdText(cmd::m110) + ' ';
    // Three lines are in the history, the unknown PIPPO included. The fourth Up goes past the
    // oldest to an empty line, from which Down starts again at SISTEMA; the fourth Down goes past
    // the newest to an empty line.
    const char* walk[][2] = {{"u", "PIPPO"},   {"u", "VERSIONE"}, {"u", "SISTEMA"}, {"u", ""},
                             {"d", "SISTEMA"}, {"d", "VERSIONE"}, {"d", "PIPPO"},   {"d", ""}};
    for (const auto& step : walk) {
      Keys({*step[0] == 'u' ? Qt::Key_Up : Qt::Key_Down});
      EXPECT_EQ(Line(), prompt + step[1]) << step[0] << step[1];
    }
    // A line from the history runs like a typed one.
    Keys({Qt::Key_Up, Qt::Key_Up});
    // The walk ended past the newest line, so the two Ups passed PIPPO and stopped at VERSIONE,
    // whose answer is the version line.
    Keys({Qt::Key_Return});
    s.Settle();
    EXPECT_EQ(LastOutput(), CmdText(cmd::m101));
  });
}

TEST_F(CommandLineTest, EachWindowKeepsItsCommandLineAndItsRunningCommand) {
  RunSession([](TSession& s) {
    TSourceImageForm* first = OpenWindow(s);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(s.Project().AddSourceImage(
        QString::fromStdString(s.WriteGridPicture({400, 300, 25}, "second.png").string())));
    s.Settle();
    std::uint32_t count = 0, secondId = 0;
    s.Project().GetProject()->GetSourceImageCount(&count);
    // Indexes start at zero and the added picture is the last, so with two pictures it is at index
    // 1.
    s.Project().GetProject()->GetSourceImageID(count - 1, &secondId);

    EXPECT_EQ(Output().front(), first->windowTitle());
    s.Type("cadenteoriz");
    EXPECT_EQ(Line(), Prompt("Primo punto della cadente (x,y in pixel):"));
    // No Enter follows: half a point stays in the line, to be found again when the first window
    // comes back.
    QTest::keyClicks(CmdEditorFrame->CmdRE(), "!600,");
    TSourceImageForm* second = s.OpenSourceFromTree(secondId);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    // The new window starts with its title alone; nothing printed for the first window shows here.
    EXPECT_EQ(Output(), QStringList{second->windowTitle()});
    EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
    // Gives the second window a command of its own, so that coming back to the first must bring
    // back that window's command and not the last one started.
    s.Type("PAN");

    // The form sits inside a QMdiSubWindow, and the area activates that parent, not the form.
    s.Main().MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
    s.Settle();
    EXPECT_EQ(Line(), Prompt("Primo punto della cadente (x,y in pixel):") + "!600,");
    EXPECT_EQ(Output().front(), first->windowTitle());
    // Completes the kept "!600," to "!600,300". The point is accepted only if both the text and
    // the command waiting for it survived the change of window.
    QTest::keyClicks(CmdEditorFrame->CmdRE(), "300");
    QTest::keyClick(CmdEditorFrame->CmdRE(), Qt::Key_Return);
    s.Settle();
    s.Type("!700,310");
    EXPECT_EQ(CadentiOf(*first), 1u);
    EXPECT_EQ(CadentiOf(*second), 0u);

    // Closing the shown window shows the main window's command line again.
    const QStringList mainLines = {CmdText(cmd::m101)};
    ASSERT_TRUE(first->CloseNow());
    s.Settle();
    ASSERT_TRUE(second->CloseNow());
    s.Settle();
    EXPECT_EQ(CmdEditorFrame->CurrentOwner(), &s.Main());
    // Only the first line is compared, as the main window's output may have grown during the
    // session.
    EXPECT_EQ(Output().front(), mainLines.front());
  });
}

// A window that keeps itself open.
class StubbornWindow : public TFenzoMDIChildForm {
 public:
  // A language switch has to close the open windows, so this answer is enough to stop it.
  bool CanClose() override { return false; }
};

TEST_F(CommandLineTest, LanguageSwitchRenamesTheCommandsAndAStubbornWindowStopsIt) {
  RunSession([](TSession& s) {
    ASSERT_TRUE(s.Command(1422));
    s.Type("NUOVO");
    EXPECT_EQ(LastOutput(), "Unknown command.");
    s.Type("NEW");
    EXPECT_TRUE(s.Project().ProjectOpen());

    auto* stubborn = new StubbornWindow();
    // The form becomes a child of its subwindow. Deleting the parent further down therefore
    // destroys both, and the form must not be deleted separately.
    ASSERT_NE(stubborn->AddToMdiArea(), nullptr);
    stubborn->show();
    s.Settle();
    s.Command(1421);
    // 2 is the value that command 1422 set. It must still stand after the refused switch, and the
    // Italian name typed next must still be unknown.
    EXPECT_EQ(AppGlobals->Language, 2);
    s.Type("VERSIONE");
    EXPECT_EQ(LastOutput(), "Unknown command.");
    delete stubborn->parentWidget();
    s.Settle();
    ASSERT_TRUE(s.Command(1421));
    s.Type("VERSIONE");
    EXPECT_EQ(LastOutput(), CmdText(cmd::m101));
  });
}

TEST_F(CommandLineTest, TheMainCommandLineStartsAgainInTheChosenLanguage) {
  RunSession([](TSession& s) {
    const QString italianVersion = CmdText(cmd::m101), italianPrompt = CmdText(cmd::m110) + ' ';
    // Puts an entry in the history and lines in the output, so that the switch has something to
    // clear.
    s.Type("SISTEMA");
    ASSERT_TRUE(s.Command(1422));
    EXPECT_EQ(Line(), "Command: ");
    EXPECT_EQ(Output(), QStringList{CmdText(cmd::m101)});
    EXPECT_NE(Output().value(0), italianVersion);
    EXPECT_TRUE(Output().value(0).contains(" version ")) << Output().value(0).toStdString();
    // The history of the other language is gone with its names.
    Keys({Qt::Key_Up});
    EXPECT_EQ(Line(), "Command: ");
    ASSERT_TRUE(s.Command(1421));
    EXPECT_EQ(Line(), italianPrompt);
    EXPECT_EQ(Output(), QStringList{italianVersion});
  });
}

TEST_F(CommandLineTest, HelpOpensThePageOfTheLanguageAndOnlyADocument) {
  RunSession([](TSession& s) {
    QStringList opened;
    // Replaces the call that opens a document with one that notes the path and reports success, so
    // no real program starts. Install hands back the opener it replaced.
    const auto previous =
        TDesktopOpener::Install([&opened](const QString& path) { return opened << path, true; });
    // The help is reached in three ways, by command id, by typed name and by F1, and each opens
    // the page exactly once.
    ASSERT_TRUE(s.Command(1401));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.back().endsWith("Help/ITA/index.html")) << opened.back().toStdString();
    s.Type("GUIDA");
    EXPECT_EQ(opened.size(), 2);
    QTest::keyClick(&s.Main(), Qt::Key_F1);
    s.Settle();
    EXPECT_EQ(opened.size(), 3);
    // A page that is not there, a path that climbs out of the folder and a file that is not a help
    // page. For each the user gets a box with the name, the command still counts as handled, and
    // the opener is not called, so the count stays at 3.
    for (const char16_t* name : {u"Help/ITA/missing.html", u"../../../bin/sh", u"Zeffrom.ini"}) {
      AppGlobals->IniFile->WriteString(u"HelpSystem", u"1", name);
      s.ExpectBox(TMsgAnswer::kOk, QString::fromStdU16String(name));
      EXPECT_TRUE(s.Command(1401));
    }
    EXPECT_EQ(opened.size(), 3);
    // The installed opener refers to the local list, so the earlier one goes back before the list
    // is destroyed.
    TDesktopOpener::Install(previous);
  });
}

// Where no desktop program opens the help page, the user is told so, and
// where the page is, in the language of the moment.
TEST_F(CommandLineTest, HelpWithoutAProgramForThePageSaysSoInTheUsersLanguage) {
  RunSession([](TSession& s) {
    QStringList opened;
    const auto previous = TDesktopOpener::Install([&opened](const QString& path) {
      opened << path;
      return false;
    });
    // The box has to be announced before the key that brings it up, as it is answered while the
    // command runs.
    s.ExpectBox(TMsgAnswer::kOk, QStringLiteral("Nessun programma apre la guida"));
    QTest::keyClick(&s.Main(), Qt::Key_F1);
    s.Settle();
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(s.Boxes().size(), 1);
    // The box must show the very path that was tried, so that the user can open the page by hand.
    EXPECT_TRUE(s.Boxes().back().contains(opened.back())) << s.Boxes().back().toStdString();
    ASSERT_TRUE(s.Command(1422));
    ASSERT_EQ(AppGlobals->Language, 2);
    s.ExpectBox(TMsgAnswer::kOk, QStringLiteral("No program opens the help"));
    ASSERT_TRUE(s.Command(1401));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.back().endsWith("Help/ENG/index.html")) << opened.back().toStdString();
    ASSERT_EQ(s.Boxes().size(), 2);
    EXPECT_TRUE(s.Boxes().back().contains(opened.back())) << s.Boxes().back().toStdString();
    TDesktopOpener::Install(previous);
  });
}

TEST_F(CommandLineTest, WritesAPictureOfTheCommandLine) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenWindow(s);
    ASSERT_NE(w, nullptr);
    s.Type("CADENTEV");
    s.Type("!600,400");
    // Four values are refused, which puts an error message in the picture; the point typed next
    // has no Enter, so the picture also shows unfinished input.
    s.Type("1,2,3,4");
    QTest::keyClicks(CmdEditorFrame->CmdRE(), "!610,500");
    s.Settle();
    QDockWidget* dock = s.Main().Dock("CmdEditorDockableWnd");
    const QImage shot = dock->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(VELUMO_CMDLINE_PICTURE_DIR "/command_line.png"));
    EXPECT_TRUE(
        s.Main().grab().toImage().save(VELUMO_CMDLINE_PICTURE_DIR "/command_line_window.png"));
  });
}

TEST_F(CommandLineTest, TheRootLoadsPromptSetsOfOurFolderOnly) {
  RunSession([](TSession&) {
    ASSERT_NE(AppCmdCtx, nullptr);
    // An answer of 0 means the set was found, 1 that a well-formed name leads to no set, and
    // kBadArgument that the name itself is not accepted: one with a path in it, or one without the
    // leading asterisk. Blanks around the parts do no harm, and the number after the colon may be
    // left out.
    const struct {
      const char16_t* name;
      int answer;
      std::uint32_t id;  // a message the set must hold
    } cases[] = {
        {u"* CMDTABLES.ITA : 5502 ", 0, 10},
        {u"*CMDTABLES.ITA", 0, 110},
        {u"*CMDTABLES.ITA:9999", 1, 0},
        {u"*NOSUCHFILE", 1, 0},
        {u"*../Cmds/CMDTABLES.ITA", Ordix::kBadArgument, 0},
        {u"Drawing", Ordix::kBadArgument, 0},
    };
    for (const auto& c : cases) {
      // Starts as a non-null value, so the check for null after a refusal proves that the call
      // itself cleared it.
      void* out = reinterpret_cast<void*>(1);
      EXPECT_EQ(AppCmdCtx->QueryInterfaceByName(c.name, &out), c.answer)
          << QString::fromStdU16String(c.name).toStdString();
      if (c.answer != 0) {
        EXPECT_EQ(out, nullptr);
        continue;
      }
      // Adopt takes over the reference the call handed out and releases it at the end of each
      // round.
      auto set = Fondix::StdRef<Avvix::IMsgSet>::Adopt(static_cast<Avvix::IMsgSet*>(out));
      std::u16string text;
      EXPECT_EQ(set->GetMsgText(c.id, text), 0);
    }
  });
}

TEST_F(CommandLineTest, ApplicationRowsAndAMissingDefinition) {
  RunSession([](TSession& s) {
    ASSERT_EQ(AppCmdRows().size(), 108u);
    // Two different ids lead to the same command, 305, while an id without a row gives 0.
    EXPECT_EQ(AppCmdIdOf(5016), 305);
    EXPECT_EQ(AppCmdIdOf(5204), 305);
    EXPECT_EQ(AppCmdIdOf(5000), 101);
    EXPECT_EQ(AppCmdIdOf(1000), 0);
    // A definition whose prompt set is missing: a box each time, and the
    // command still runs.
    Ordix::TCmdCtxRegEntry entry;
    // The box prints these five fields each followed by a semicolon, so the three empty ones show
    // as the run of semicolons after X.
    entry.definition = {u"X", u"", u"", u"", u"*NOSUCHFILE:1"};
    entry.context = AppCmdCtx;
    for (int i = 0; i < 2; ++i) {
      s.ExpectBox(TMsgAnswer::kOk, "Cmd def. is [X;;;;*NOSUCHFILE:1;].");
      // The handler gets the address of the local entry, which therefore has to outlive it; each
      // handler is gone by the end of its round.
      auto handler =
          Fondix::StdRef<ICHAppMenuCmd>::Adopt(new ICHAppMenuCmd(&entry, CmdProcessor, 101));
      EXPECT_EQ(handler->RunMenuCmd(), 0);
    }
    EXPECT_EQ(s.Boxes().size(), 2);
    EXPECT_TRUE(s.Project().ProjectOpen());
  });
}

TEST_F(CommandLineTest, TheSourceContextAnswersTheRasterSizeAndPlainClicks) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenWindow(s);
    ASSERT_NE(w, nullptr);
    ISrcImgCmdCtx* ctx = w->CmdCtx();
    ASSERT_NE(ctx, nullptr);
    std::int32_t value = 0;
    // The names are matched without regard to case: "imagewidth" and "ImageHeight" both answer. An
    // unknown name gives 1 and a null name kBadArgument.
    EXPECT_EQ(ctx->QueryDataValue(u"imagewidth", &value), 0);
    EXPECT_EQ(value, 800);
    EXPECT_EQ(ctx->QueryDataValue(u"ImageHeight", &value), 0);
    EXPECT_EQ(value, 600);
    EXPECT_EQ(ctx->QueryDataValue(u"Depth", &value), 1);
    EXPECT_EQ(ctx->QueryDataValue(nullptr, &value), Ordix::kBadArgument);
    void* out = nullptr;
    EXPECT_EQ(ctx->QueryInterfaceByName(u"RotoTranslation", &out), 1);
    EXPECT_EQ(ctx->QueryInterfaceByName(u"ToolManager", &out), 0);
    // The temporary takes over the returned reference and releases it at once; without it the tool
    // manager would keep one reference too many.
    Fondix::StdRef<Utensa::IToolManager>::Adopt(static_cast<Utensa::IToolManager*>(out));
    EXPECT_EQ(ctx->DispatchAppCmd(305, nullptr, 0), 1);
    // Without a roto-translation a world point lands on the same numbers,
    // and a hostile size reaches the tool clamped, without harm.
    ASSERT_TRUE(s.Command(srccmd::kHCad));
    const Kartex::T_POINT3D a{600, 400, 0}, far{1e300, -1e300, 0};
    EXPECT_EQ(ctx->SimulateClick(&a, 0), 0);
    // The tool moved on to step 1, so the simulated click counted as the first point of the line.
    EXPECT_NE(s.WindowSnapshot().find("_cadenteh step 1"), std::string::npos) << s.WindowSnapshot();
    ctx->SimulateClick(&far, 1);
    EXPECT_EQ(ctx->SimulateClick(nullptr, 0), Ordix::kBadArgument);
  });
}

TEST_F(CommandLineTest, EscapeInTheCommandLineGoesToTheWindowAndEndsItsCommand) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenWindow(s);
    ASSERT_NE(w, nullptr);
    s.Type("CADENTEVERT");
    // With one point given the command is half done, which is the state Escape has to clear.
    s.Type("!600,400");
    ASSERT_EQ(Line(), Prompt("Secondo punto (x,y in pixel):"));
    CmdEditorFrame->CmdRE()->setFocus();
    Keys({Qt::Key_Escape});
    s.Settle();
    EXPECT_EQ(Line(), CmdText(cmd::m110) + ' ');
    // The prompt alone could change while the command went on; a null handler shows that it has
    // really ended, and the zero count that its first point left nothing behind.
    EXPECT_EQ(w->CmdCtx()->RunningHandler(), nullptr);
    EXPECT_EQ(CadentiOf(*w), 0u);
  });
}

}  // namespace
}  // namespace velumo::harness
