/*
 * Checks where the program looks for its folders and data files, which names it accepts for them,
 * and the life of its private temporary folder. The fixture starts from a test home set through
 * the environment; the first test then takes those variables away and calls InitFolders again to
 * see the XDG rules. Data files are looked up in the user's folder before the support folder.
 */
#include "velumo/foundation/folders.h"

#include <sys/stat.h>

#include "shell_fixture.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

class FoldersTest : public testing::ShellTest {
 protected:
  // The XDG variables belong to the whole process, so they are cleared here lest a later test
  // inherit them.
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    ShellTest::TearDown();
  }
};

TEST_F(FoldersTest, OneHomeForTestsElseTheXdgFolders) {
  EXPECT_EQ(Folders().Config, home_ / "config");
  EXPECT_EQ(Folders().Data, home_ / "data");
  EXPECT_EQ(Folders().Cache, home_ / "cache");
  EXPECT_EQ(Folders().Support, fs::path(VELUMO_STAGED_SUPPORT_DIR));

  ::unsetenv("VELUMO_HOME");
  ::unsetenv("VELUMO_SUPPORT_DIR");
  ::setenv("XDG_CONFIG_HOME", (home_ / "xc").c_str(), 1);
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ::unsetenv("XDG_CACHE_HOME");
  const char* oldHome = std::getenv("HOME");
  // The text is copied because the setenv below may invalidate the pointer that getenv gave.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", (home_ / "user").c_str(), 1);
  // Folders() answers from what the last InitFolders worked out, so the changed environment counts
  // from this call on.
  InitFolders("/opt/velumo/bin");
  EXPECT_EQ(Folders().Config, home_ / "xc" / "VelumoData");
  // A relative XDG_DATA_HOME is passed over in favour of the default under HOME, just as the unset
  // cache variable is.
  EXPECT_EQ(Folders().Data, home_ / "user/.local/share/VelumoData");
  EXPECT_EQ(Folders().Cache, home_ / "user/.cache/VelumoData");
  EXPECT_EQ(Folders().Support, fs::path("/opt/velumo/share/velumo"));
  if (oldHome)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

TEST_F(FoldersTest, DataFilesComeFromTheUserFirstThenTheSupportFolder) {
  EXPECT_EQ(ResolveDataFile(u"MATERIAL.CSV"), fs::path(VELUMO_STAGED_SUPPORT_DIR) / "MATERIAL.CSV");
  WriteFile(Data() / "MATERIAL.CSV", "Pietra\n");
  EXPECT_EQ(ResolveDataFile(u"MATERIAL.CSV"), Data() / "MATERIAL.CSV");
  EXPECT_EQ(ResolveDataFile(u"Support/Cmds/CMDTABLES.ITA"),
            fs::path(VELUMO_STAGED_SUPPORT_DIR) / "Support/Cmds/CMDTABLES.ITA");
  // Refused names give an empty path: empty parts, dot-dot, a leading or trailing slash, spaces
  // and backslashes.
  for (const char16_t* bad :
       {u"", u"..", u"../x", u"a//b", u"/etc/passwd", u"Support/../x", u"a b", u"a\\b", u"x/"})
    EXPECT_TRUE(ResolveDataFile(bad).empty()) << fs::path(std::u16string(bad));
}

TEST(FolderNames, PlainNamesAndLanguageCodes) {
  EXPECT_TRUE(IsPlainName(u"masonry.pat"));
  EXPECT_TRUE(IsPlainName(u"Pat_2-b"));
  EXPECT_FALSE(IsPlainName(u"."));
  EXPECT_FALSE(IsPlainName(u"a/b"));
  EXPECT_FALSE(IsPlainName(u"città"));
  EXPECT_TRUE(IsLanguageCode(u"ITA"));
  EXPECT_TRUE(IsLanguageCode(u"EN"));
  EXPECT_FALSE(IsLanguageCode(u"E"));
  EXPECT_FALSE(IsLanguageCode(u"ABCDEFGHI"));
  EXPECT_FALSE(IsLanguageCode(u"IT.A"));
}

TEST(PrivateTemp, MadeOnceForTheUserAlone) {
  const fs::path& dir = PrivateTempFolder();
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(PrivateTempFolder(), dir);
  // Held while the process runs: another start's cleanup passes it over.
  RemoveDeadPrivateTempFolders();
  EXPECT_TRUE(fs::is_directory(dir));
  // PrivateTempFolder returns a reference, so the path is copied before the folder is removed.
  fs::path kept = dir;
  RemovePrivateTempFolder();
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace velumo
