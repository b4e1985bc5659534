/*
 * Checks how the global settings are built from the ini file and the data tables, and what is
 * written back. A fixture test first puts any files it needs in the folders of ShellTest, calls
 * InitVelumoGlobals and reads the outcome through AppGlobals. Startup reports pass through Record
 * into one list shared by the tests, which SetUp empties. SaveVelumoGlobals closes each fixture
 * test in TearDown, so a test that has already saved runs it twice.
 */
#include "velumo/foundation/app_globals.h"

#include <QLocale>
#include <QString>

#include "shell_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/startup_report.h"

namespace velumo {
namespace {

QStringList g_reports;
void Record(const QString& text, bool) {
  g_reports << text;
}

class AppGlobalsTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_reports.clear();
    SetStartupReportProc(Record);
  }
  void TearDown() override {
    // Runs while Record is still installed, so a report raised by the save goes to the list and
    // not to the default procedure.
    SaveVelumoGlobals();
    SetStartupReportProc(nullptr);
    ShellTest::TearDown();
  }
  void Settings(const std::string& text) { WriteFile(Config() / "Zeffrom.ini", text); }
};

TEST_F(AppGlobalsTest, EmptyHomeGivesTheDefaults) {
  InitVelumoGlobals();
  ASSERT_NE(AppGlobals, nullptr);
  const VelumoGlobalsRec& g = *AppGlobals;
  EXPECT_EQ(g.EditionName, u"ZEFFROM");
  EXPECT_EQ(g.AppName, u"ZEFFROM");
  // rfind from position 0 can match only at the very start: a prefix test that leaves the version
  // numbers open.
  EXPECT_EQ(g.AppVersionText.rfind(u"ZEFFROM ", 0), 0u);
  EXPECT_EQ(g.IniFileName, Config() / "Zeffrom.ini");
  EXPECT_EQ(g.DataFolder, Data());
  EXPECT_FALSE(g.MainWindowMaximized);
  // Without settings the corners are -1, which tells a first start from the zeros of a maximized
  // session.
  EXPECT_EQ(g.MainWindowRect.X1, -1);
  EXPECT_EQ(g.MainWindowRect.Y2, -1);
  EXPECT_EQ(g.Margins.MarginL, 0);
  EXPECT_EQ(g.Margins.MarginB, 0);
  EXPECT_EQ(g.MagnifierZoom, 8);
  EXPECT_EQ(g.Language, 1);
  EXPECT_FALSE(g.UseDirectX);
  EXPECT_EQ(g.MaxImageSize.Width, 32000);
  EXPECT_EQ(g.MaxImageSize.Height, 32000);
  EXPECT_EQ(g.JobMRUList->Count(), 0u);
  EXPECT_FALSE(g.DecayTable.isEmpty());
  EXPECT_FALSE(g.MaterialTable.isEmpty());
  EXPECT_TRUE(g_reports.isEmpty()) << g_reports.join("|").toStdString();
  // Italian from the shipped language list.
  EXPECT_EQ(GetMsg(msg::m7100), QStringLiteral("&File"));
  EXPECT_EQ(GetMsg(msg::m9161), QStringLiteral("<<Testo>>"));
  EXPECT_EQ(GetCmdMsg(cmd::m110).ToQString(), QStringLiteral("Comando:"));
  EXPECT_FALSE(std::filesystem::exists(Config() / "Zeffrom.ini")) << "reading writes nothing";
}

TEST_F(AppGlobalsTest, MagnifierZoomIsRaisedToAnEvenValueOfAtLeastEight) {
  // An odd 9 goes up to 10; 7, 0 and -4 are lifted to the minimum of 8, and text that is no number
  // gives 8 too.
  const std::pair<const char*, int> cases[] = {{"7", 8},  {"9", 10},  {"8", 8}, {"0", 8},
                                               {"-4", 8}, {"12", 12}, {"x", 8}};
  for (auto [value, expected] : cases) {
    Settings(std::string("[StartUp]\nMagnifierZoom=") + value + "\n");
    InitVelumoGlobals();
    EXPECT_EQ(AppGlobals->MagnifierZoom, expected) << value;
    SaveVelumoGlobals();
  }
}

TEST_F(AppGlobalsTest, MaximizedLeavesTheRectangleAtZeroAndSavingWritesAllFour) {
  // Section and key are in lower case on purpose: they must still be found as LastSession and
  // MainWindowMaximized.
  Settings(
      "[lastsession]\nmainwindowmaximized=1\nMainWindowX1=5\nMainWindowY1=6\n"
      "MainWindowX2=700\nMainWindowY2=500\n[Printer]\nMarginL=3\n");
  InitVelumoGlobals();
  EXPECT_TRUE(AppGlobals->MainWindowMaximized);
  EXPECT_EQ(AppGlobals->MainWindowRect.X1, 0);
  EXPECT_EQ(AppGlobals->MainWindowRect.Y2, 0);
  EXPECT_EQ(AppGlobals->Margins.MarginL, 3);
  AppGlobals->JobMRUList->Add("/tmp/progetto.vwk");
  SaveVelumoGlobals();
  Varix::TIniFile ini(Config() / "Zeffrom.ini");
  // The file held 5 here. Reading 0 shows it was overwritten, while 99 would mean that the key is
  // gone.
  EXPECT_EQ(ini.ReadInteger(u"LastSession", u"MainWindowX1", 99), 0);
  EXPECT_EQ(ini.ReadInteger(u"LastSession", u"MainWindowY2", 99), 0);
  EXPECT_TRUE(ini.ReadBool(u"LastSession", u"MainWindowMaximized", false));
  EXPECT_EQ(ini.ReadInteger(u"Printer", u"MarginL", 0), 3);
  EXPECT_EQ(ini.ReadInteger(u"JobMRUList", u"Count", 0), 1);
  EXPECT_EQ(ini.ReadString(u"JobMRUList", u"File1", u""), u"/tmp/progetto.vwk");
  EXPECT_FALSE(ini.ValueExists(u"StartUp", u"MagnifierZoom")) << "only read, never written";
}

TEST_F(AppGlobalsTest, UnreadableTablesAreReportedAndLeftEmpty) {
  // The user's data folder wins over the support folder: a folder of that
  // name cannot be read as a file.
  std::filesystem::create_directories(Data() / "DECAY.CSV");
  // Both line endings in one file; the last one must not add an empty third entry.
  WriteFile(Data() / "MATERIAL.CSV", "Marmo\r\nTravertino\n");
  InitVelumoGlobals();
  EXPECT_TRUE(AppGlobals->DecayTable.isEmpty());
  EXPECT_EQ(AppGlobals->MaterialTable, (QStringList{"Marmo", "Travertino"}));
  ASSERT_EQ(g_reports.size(), 1);
  EXPECT_TRUE(g_reports[0].startsWith("[VelumoGlobals::InitVelumoGlobals]\n\nException: "));
  EXPECT_TRUE(g_reports[0].endsWith("\n\n[File DECAY.CSV]"));
}

TEST(AppVersionText, FieldsAreSigned16BitNumbers) {
  EXPECT_EQ(FormatAppVersionText(u"ZEFFROM", {1, 2, 3, 45}), u"ZEFFROM 1.2.3 B45");
  // 40000 does not fit in 16 signed bits: 40000 - 65536 = -25536.
  EXPECT_EQ(FormatAppVersionText(u"ZEFFROM", {0, 0, 0, 40000}), u"ZEFFROM 0.0.0 B-25536");
}

TEST_F(AppGlobalsTest, NumbersUseThePointWhateverTheLocale) {
  InitVelumoGlobals();
  EXPECT_EQ(QString::number(0.5), QStringLiteral("0.5"));
  // QString::number uses the point in any case; a default QLocale follows the program's default
  // locale, so this line shows what InitVelumoGlobals has set.
  EXPECT_EQ(QLocale().toString(1.25), QStringLiteral("1.25"));
}

}  // namespace
}  // namespace velumo
