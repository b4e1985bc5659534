/*
 * Checks reading and writing of INI files through TIniFile, using real files in a temporary
 * folder. Tests write raw bytes, go through the class, then compare values or the exact bytes left
 * on disk. A second TIniFile on the same path shows that a write has reached the file and is not
 * just held in memory.
 */
#include "platform/varix/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <iterator>
#include "support/temp_folder.h"

namespace Varix {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  fs::path Write(const char* name, const std::string& bytes) { return temp_.Write(name, bytes); }
  // Binary mode keeps line endings as they are, so the comparisons are byte for byte.
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  velumo::testing::TempFolder temp_{"ini"};
  // Initialised from temp_, so it has to stay declared after it.
  const fs::path& dir_ = temp_.Path();
};

TEST_F(IniFileTest, ReadCaseTable) {
  TIniFile ini(Write("a.ini",
                     "; comment\n[StartUp]\r\nLanguage = 2 \r\nLanguage1=Italiano|ITA\n"
                     "List=a, b,c\nQuoted=\" spaced \"\nHex=0x1F\nNeg=-7\nBad=12abc\n"
                     "Real=0.001\nBig=99999999999\nYes=true\nNo=0\n"
                     "Name=Perch\xC3\xA9\n[startup]\nLanguage=9\n[Altro]\nlanguage=5\n"));
  EXPECT_EQ(ini.ReadInteger(u"startup", u"LANGUAGE", 0), 2) << "first section and key win";
  EXPECT_EQ(ini.ReadString(u"StartUp", u"Language1", u""), u"Italiano|ITA");
  EXPECT_EQ(ini.ReadString(u"StartUp", u"List", u""), u"a, b,c") << "commas are plain text";
  EXPECT_EQ(ini.ReadString(u"StartUp", u"Quoted", u""), u" spaced ");
  EXPECT_EQ(ini.ReadInteger(u"StartUp", u"Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger(u"StartUp", u"Neg", 0), -7);
  // The value 12abc is not taken as 12: trailing text makes the whole value invalid and the
  // default 4 comes back. Big, too large for 32 bits, does the same.
  EXPECT_EQ(ini.ReadInteger(u"StartUp", u"Bad", 4), 4);
  EXPECT_EQ(ini.ReadInteger(u"StartUp", u"Big", 4), 4);
  EXPECT_EQ(ini.ReadFloat(u"StartUp", u"Real", 0), 0.001);
  EXPECT_EQ(ini.ReadFloat(u"StartUp", u"List", 2.5), 2.5);
  EXPECT_TRUE(ini.ReadBool(u"StartUp", u"Yes", false));
  EXPECT_FALSE(ini.ReadBool(u"StartUp", u"No", true));
  EXPECT_EQ(ini.ReadString(u"StartUp", u"Name", u""), u"Perché");
  EXPECT_EQ(ini.ReadString(u"StartUp", u"Missing", u"def"), u"def");
  EXPECT_EQ(ini.ReadInteger(u"Altro", u"Language", 0), 5);
}

TEST_F(IniFileTest, Windows1252FileIsReadToo) {
  // The bytes E0 and 80 do not form valid UTF-8 here, so they must be read as Windows-1252, giving
  // à and €.
  TIniFile ini(Write("b.ini", "[S]\nName=Citt\xE0 \x80\n"));
  EXPECT_EQ(ini.ReadString(u"s", u"name", u""), u"Città €");
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  // The folder sub does not exist yet either, so the first write has to create it along with the
  // file.
  fs::path p = dir_ / "sub" / "Zeffrom.ini";
  TIniFile ini(p);
  EXPECT_EQ(ini.ReadInteger(u"StartUp", u"Language", 1), 1);
  EXPECT_FALSE(fs::exists(p));
  ASSERT_TRUE(ini.WriteInteger(u"StartUp", u"Language", 2));
  EXPECT_EQ(Read(p), "[StartUp]\nLanguage=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The new file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, WritesGoThroughAtOnceKeepingCaseOrderAndOtherLines) {
  fs::path p = Write("c.ini", "[Printer]\nMarginL=1\n[StartUp]\nLanguage=1\n");
  TIniFile ini(p);
  // The names match without regard to case, and the line keeps the spelling already in the file:
  // Language=2 under [StartUp], not LANGUAGE.
  ASSERT_TRUE(ini.WriteInteger(u"startup", u"LANGUAGE", 2));
  ASSERT_TRUE(ini.WriteString(u"Nuova", u"Testo", u"àè, 1"));
  ASSERT_TRUE(ini.WriteBool(u"Printer", u"Flag", true));
  ASSERT_TRUE(ini.WriteFloat(u"Fixes", u"MaxDFoc", 2000.5));
  EXPECT_EQ(
      Read(p),
      "[Printer]\nMarginL=1\nFlag=1\n\n[StartUp]\nLanguage=2\n\n[Nuova]\nTesto=\xC3\xA0\xC3\xA8, "
      "1\n\n[Fixes]\nMaxDFoc=2000.5\n");
  TIniFile again(p);
  EXPECT_EQ(again.ReadString(u"NUOVA", u"testo", u""), u"àè, 1");
  EXPECT_EQ(again.ReadFloat(u"Fixes", u"MaxDFoc", 0), 2000.5);
  // An equals sign in a key or a line break in a value could not be read back as written, so both
  // are refused.
  EXPECT_FALSE(ini.WriteString(u"S", u"bad=key", u"v"));
  EXPECT_FALSE(ini.WriteString(u"S", u"k", u"two\nlines"));
  ASSERT_TRUE(ini.DeleteKey(u"PRINTER", u"flag"));
  ASSERT_TRUE(ini.EraseSection(u"nuova"));
  EXPECT_FALSE(TIniFile(p).SectionExists(u"Nuova"));
  EXPECT_FALSE(TIniFile(p).ValueExists(u"Printer", u"Flag"));
}

TEST_F(IniFileTest, ReadsSeeChangesMadeByOthers) {
  fs::path p = Write("d.ini", "[S]\nK=1\n");
  TIniFile ini(p);
  EXPECT_EQ(ini.ReadInteger(u"S", u"K", 0), 1);
  TIniFile other(p);
  ASSERT_TRUE(other.WriteInteger(u"S", u"K", 22));
  // The first object has already read 1, so it must notice the other object's write instead of
  // answering from what it loaded before.
  EXPECT_EQ(ini.ReadInteger(u"S", u"K", 0), 22);
}

TEST_F(IniFileTest, ReadsFallBackKeyByKeyToTheDefaultsFile) {
  fs::path defaults = Write("defaults.ini", "[StartUp]\nLanguageCount=2\nLanguage1=Italiano|ITA\n");
  fs::path user = Write("user.ini", "[StartUp]\nLanguage1=Deutsch|DEU\n");
  TIniFile ini(user, defaults);
  EXPECT_EQ(ini.ReadString(u"StartUp", u"Language1", u""), u"Deutsch|DEU");
  // The user file has this section but not this key, so the fallback works per key, not per
  // section.
  EXPECT_EQ(ini.ReadInteger(u"StartUp", u"LanguageCount", 0), 2);
  EXPECT_TRUE(ini.SectionExists(u"StartUp"));
  ASSERT_TRUE(ini.WriteInteger(u"StartUp", u"Language", 2));
  EXPECT_EQ(Read(defaults), "[StartUp]\nLanguageCount=2\nLanguage1=Italiano|ITA\n")
      << "the defaults file is never written";
  // Only the written key is added; LanguageCount, read through the fallback, is not copied into
  // the user file.
  EXPECT_EQ(Read(user), "[StartUp]\nLanguage1=Deutsch|DEU\nLanguage=2\n");
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverReplaced) {
  fs::path p = dir_ / "e.ini";
  fs::create_directories(p);  // a folder where the file should be
  TIniFile ini(p);
  EXPECT_FALSE(ini.WriteInteger(u"S", u"K", 1));
  EXPECT_TRUE(fs::is_directory(p));
  // Eight bytes of valid INI text and 5,242,880 semicolons. The valid K=1 comes first, yet the
  // read below gives the default 7, so an oversized file is refused whole and not read in part.
  std::string huge = "[S]\nK=1\n" + std::string(5u << 20, ';');
  fs::path big = Write("big.ini", huge);
  TIniFile bigIni(big);
  EXPECT_EQ(bigIni.ReadInteger(u"S", u"K", 7), 7);
  EXPECT_FALSE(bigIni.WriteInteger(u"S", u"K", 2));
  // An unchanged size shows that the refused write did not replace the file with a short one
  // holding just the new key.
  EXPECT_EQ(fs::file_size(big), huge.size());
}

}  // namespace
}  // namespace Varix
