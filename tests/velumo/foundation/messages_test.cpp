/*
 * Checks the program's messages from the choice of language to the finished text. A test writes
 * the language entry into the settings file, calls InitVelumoGlobals to load the message sets, and
 * then asks for plain, formatted or command messages. The rest covers number grouping, the
 * expansion of %% variables, language codes, and what happens when a file is missing or
 * unreadable: some faults end the process with code 1, another is reported and the start goes on.
 */
#include "velumo/foundation/messages.h"

#include <cstdio>

#include "shell_fixture.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/startup_report.h"

namespace velumo {
namespace {

class MessagesTest : public testing::ShellTest {
 protected:
  void TearDown() override {
    SaveVelumoGlobals();
    ShellTest::TearDown();
  }
  // Writes the number of the language and the entry under that number: n = 2 gives Language=2 and
  // Language2=... The settings are read by InitVelumoGlobals, so this must come before it.
  void Language(const std::string& entryValue, int n = 3) {
    WriteFile(Config() / "Zeffrom.ini", "[StartUp]\nLanguage=" + std::to_string(n) + "\nLanguage" +
                                            std::to_string(n) + "=" + entryValue + "\n");
  }
};

TEST_F(MessagesTest, EnglishByTheLanguageEntryOfItsNumber) {
  Language("English|ENG");
  InitVelumoGlobals();
  EXPECT_EQ(GetMsg(msg::m7115), QStringLiteral("E&xit"));
  EXPECT_EQ(GetCmdMsg(cmd::m110).ToQString(), QStringLiteral("Command:"));
  EXPECT_EQ(FormatMsg(msg::m4460, 32000, 20000),
            QStringLiteral("The image exceeds the largest size allowed, 32000 x 20000 pixels, and "
                           "cannot be added to the project."));
  EXPECT_EQ(FormatCmdMsg(cmd::m121, 2).ToQString(), QStringLiteral("Invalid number in field 2."));
  QString about = GetMsg(msg::m8006);
  EXPECT_EQ(about, QStringLiteral("&About ZEFFROM..."));
}

// Whole numbers in the user's language: groups of three digits apart.
TEST_F(MessagesTest, WholeNumbersAreGroupedAsTheLanguageWritesThem) {
  struct Case {
    long long value;
    const char* english;
    const char* italian;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1,000", "1.000"},
      {50250, "50,250", "50.250"},
      {1000000, "1,000,000", "1.000.000"},
      {-1234567, "-1,234,567", "-1.234.567"},
  };
  for (const bool english : {true, false}) {
    // The language can change within one process: the second pass writes a new entry and
    // initialises again.
    Language(english ? "English|ENG" : "Italiano|ITA");
    InitVelumoGlobals();
    for (const Case& c : cases)
      EXPECT_EQ(GroupedNumber(c.value), QString(english ? c.english : c.italian)) << c.value;
  }
}

TEST_F(MessagesTest, AnEntryWithoutABarIsTheCodeItself) {
  Language("ENG", 2);
  InitVelumoGlobals();
  EXPECT_EQ(GetMsg(msg::m7100), QStringLiteral("&File"));
  EXPECT_EQ(GetMsg(msg::m7201), QStringLiteral("&Undo"));
}

TEST_F(MessagesTest, LookupsAnswerEmptyWithoutSetsOrRows) {
  InitVelumoGlobals();
  EXPECT_TRUE(GetMsg(msg::FromRange(15010, 9)).isEmpty());
  // After this the same calls still have to answer, with empty texts, though no set is loaded.
  FreeMsgSets();
  EXPECT_TRUE(GetMsg(msg::m7100).isEmpty());
  EXPECT_TRUE(GetCmdMsg(cmd::m110).IsEmpty());
  EXPECT_TRUE(FormatMsg(msg::m4460, 1, 2).isEmpty());
}

TEST_F(MessagesTest, VariableExpansionTable) {
  InitVelumoGlobals();
  const std::u16string ver = AppGlobals->AppVersionText;
  // An unknown name between two %% pairs vanishes, and names are case-sensitive, so %%appname%% is
  // unknown too. A lone pair stays, and so does " of %ld" between two pairs, which keeps percent
  // signs in format texts whole.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Versione %%APPVER%%", u"Versione " + ver},
      {u"%%APPNAME%% %%APPNAME%%", u"ZEFFROM ZEFFROM"},
      {u"a%%OTHER%%b", u"ab"},
      {u"%%appname%%", u""},
      {u"only one %% here", u"only one %% here"},
      {u"%ld%% of %ld%%", u"%ld%% of %ld%%"},
      {u"%%APPNAME%%%%APPVER%%", u"ZEFFROM" + ver},
      {u"", u""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ExpandMsgVariable(text), expected) << std::string(text.begin(), text.end());
  // The capacity counts the closing zero: 5 leaves room for four characters, so ZEFFROM! ends as
  // ZEFF.
  EXPECT_EQ(ExpandMsgVariable(u"%%APPNAME%%!", 5), u"ZEFF");
  std::u16string longText(2040, u'x');
  EXPECT_EQ(ExpandMsgVariable(longText + u"%%APPVER%%").size(), kMsgCapacity - 1);
}

TEST_F(MessagesTest, LanguageCodeTakesTheTextAfterTheFirstBar) {
  EXPECT_EQ(LanguageCode(u"Italiano|ITA"), u"ITA");
  EXPECT_EQ(LanguageCode(u"ENG"), u"ENG");
  EXPECT_EQ(LanguageCode(u"a|b|c"), u"b|c");
  EXPECT_EQ(LanguageCode(u"x|" + std::u16string(300, u'Z')).size(), 255u);
}

// The child ends in exit(): its own home goes before, with the report.
std::filesystem::path g_childHome;
void ReportAndClean(const QString& text, bool) {
  // EXPECT_EXIT matches its pattern against the child's stderr, so the report has to be written
  // there.
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  std::filesystem::remove_all(g_childHome);
}

class MessagesDeathTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    // The report procedure is a plain function and cannot hold the fixture, so the path reaches it
    // through a global.
    g_childHome = home_;
    SetStartupReportProc(ReportAndClean);
  }
  void TearDown() override {
    SetStartupReportProc(nullptr);
    MessagesTest::TearDown();
  }
};

TEST_F(MessagesDeathTest, MissingMainMessageFileEndsTheProcessWithCodeOne) {
  Language("Deutsch|DEU");
  EXPECT_EXIT(InitVelumoGlobals(), ::testing::ExitedWithCode(1),
              "Error: file not found \n.*Velumo\\.DEU\\.");
  // A code that is no plain name never reaches the file system.
  Language("Evil|../../etc/passwd");
  // The message is the same as for a missing file, so the start ends in the same way.
  EXPECT_EXIT(InitVelumoGlobals(), ::testing::ExitedWithCode(1), "Error: file not found");
}

TEST_F(MessagesDeathTest, UnreadableCommandTableEndsTheProcessWithCodeOne) {
  // The main file is valid here, so the start gets past it and stops at the command table, which
  // has no XYZ version.
  WriteFile(Data() / "Velumo.XYZ", "#avvix 1\n7100=&Archivio\n");
  Language("Prova|XYZ");
  EXPECT_EXIT(InitVelumoGlobals(), ::testing::ExitedWithCode(1),
              "Error: could not read the file\n.*CMDTABLES\\.XYZ\\.\n\nThe application will now be "
              "terminated\\.");
}

TEST_F(MessagesTest, UnreadableMainFileIsReportedAndTheProgramGoesOn) {
  // This file exists but lacks the "#avvix 1" first line, while the command table has it; one set
  // stays empty and the other works.
  WriteFile(Data() / "Velumo.XYZ", "not a message file\n");
  WriteFile(Data() / "Support/Cmds/CMDTABLES.XYZ", "#avvix 1\n110=Prompt:\n");
  Language("Prova|XYZ");
  // Static, because a lambda that serves as a plain function pointer cannot capture a local.
  static QString reported;
  SetStartupReportProc([](const QString& text, bool) { reported = text; });
  InitVelumoGlobals();
  SetStartupReportProc(nullptr);
  EXPECT_TRUE(reported.endsWith(".\n\nThe application might be unstable."))
      << reported.toStdString();
  EXPECT_TRUE(GetMsg(msg::m7100).isEmpty());
  EXPECT_EQ(GetCmdMsg(cmd::m110).ToQString(), QStringLiteral("Prompt:"));
}

}  // namespace
}  // namespace velumo
